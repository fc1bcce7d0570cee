#pragma once

#include <QLocale>
#include <QMap>
#include <QString>

// The user-visible texts of the current language, looked up by key ("id_title", ...). Loaded once
// at start-up from "<program folder>/../i18n/<code>.xml", with English filling any gap.
class LuStringTable
{
public:
    // A language file larger than this is taken as missing. The English file has some ten
    // thousand bytes; every text of the program in any language fits many times over, while a
    // file of a hundred megabytes would take gigabytes to read and keep them.
    static constexpr qint64 maxFileBytes = 2 * 1024 * 1024;
    // A language file nested deeper than this is taken as malformed. Its texts stand two levels
    // deep; each open level costs the reader memory of its own, and the file size alone allows
    // hundreds of thousands of them.
    static constexpr int maxDepth = 32 * 1024;
    // Nor may an element have more attributes than this: a text has two, and the reader's check
    // that no attribute of an element comes twice takes time that grows with their square.
    static constexpr int maxAttributes = 256;

    static LuStringTable &instance();

    // Fills the table for the system locale.
    void load();
    // Fills the table from the language files of `folder` for `locale`.
    void load(const QString &folder, const QLocale &locale);
    // Reads one language file. With `fillMissing` set, only keys the table lacks are taken. Only a
    // regular file of at most maxFileBytes is read.
    void loadFile(const QString &path, bool fillMissing);

    // The text of `key`, or an empty string (always the same object) when no file supplies it.
    // The reference stays valid for the rest of the run.
    const QString &text(const char *key) const;

    // The language file's name (without ".xml") for a locale.
    static QString languageCode(const QLocale &locale);

private:
    QMap<QString, QString> m_texts;
};
