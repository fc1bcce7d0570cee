#include "lustringtable.h"

#include "luregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

LuStringTable &LuStringTable::instance()
{
    static LuStringTable table;
    return table;
}

QString LuStringTable::languageCode(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Catalan:
        return QStringLiteral("ca");
    case QLocale::Chinese:
        switch (locale.country()) {
        case QLocale::HongKong:
        case QLocale::Macau:
        case QLocale::Taiwan:
            return QStringLiteral("hant");
        default:
            return QStringLiteral("hans");
        }
    case QLocale::Dutch:
        return QStringLiteral("du");
    case QLocale::French:
        return QStringLiteral("fr");
    case QLocale::German:
        return QStringLiteral("de");
    case QLocale::Indonesian:
        return QStringLiteral("id");
    case QLocale::Italian:
        return QStringLiteral("it");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    case QLocale::Korean:
        return QStringLiteral("ko");
    case QLocale::Polish:
        return QStringLiteral("pl");
    case QLocale::Portuguese:
        return locale.country() == QLocale::Brazil ? QStringLiteral("ptbr") : QStringLiteral("pt");
    case QLocale::Russian:
        return QStringLiteral("ru");
    case QLocale::Spanish:
        return QStringLiteral("es");
    case QLocale::Thai:
        return QStringLiteral("th");
    case QLocale::Turkish:
        return QStringLiteral("tr");
    case QLocale::Ukrainian:
        return QStringLiteral("uk");
    default:
        return QStringLiteral("en");
    }
}

void LuStringTable::load()
{
    // Each step only moves when its target exists; without an "i18n" folder the files are sought
    // one level up from the program.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.cd(QStringLiteral("i18n"));
    load(dir.path(), QLocale());
}

void LuStringTable::load(const QString &folder, const QLocale &locale)
{
    const QDir dir(folder);
    const QString code = languageCode(locale);
    loadFile(dir.filePath(code + QStringLiteral(".xml")), false);
    if (code != QLatin1String("en"))
        loadFile(dir.filePath(QStringLiteral("en.xml")), true);
}

void LuStringTable::loadFile(const QString &path, bool fillMissing)
{
    QFile file;
    if (!luOpenRegularFile(file, path, maxFileBytes))
        return;
    QDomDocument doc;
    const bool wellFormed = doc.setContent(&file);
    file.close();
    if (!wellFormed)
        return;

    const QDomElement strings = doc.elementsByTagName(QStringLiteral("string")).item(0).toElement();
    if (strings.isNull())
        return;

    for (QDomElement entry = strings.firstChildElement(QStringLiteral("str")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("str"))) {
        const QString key = entry.attribute(QStringLiteral("id"));
        if (fillMissing && m_texts.contains(key))
            continue;
        m_texts.insert(key, entry.attribute(QStringLiteral("val")));
    }
}

const QString &LuStringTable::text(const char *key) const
{
    static const QString missing;
    const auto it = m_texts.constFind(QString::fromUtf8(key));
    return it == m_texts.constEnd() ? missing : it.value();
}
