#include "lustringtable.h"

#include "luregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextCodec>
#include <QVector>
#include <QXmlStreamReader>

#include <cstring>
#include <vector>

namespace {

bool startsAt(const QByteArray &bytes, int at, const char *text)
{
    const int length = int(qstrlen(text));
    return at + length <= bytes.size() &&
           std::memcmp(bytes.constData() + at, text, size_t(length)) == 0;
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || uchar(c) >= 0x80;
}

// The name that the entity declaration at `at` (its "<!ENTITY") declares, with `end` just past it;
// empty when none follows.
QByteArray declaredName(const QByteArray &xml, int at, int *end)
{
    int name = at + 8;
    while (name < xml.size() && QChar::isSpace(uchar(xml.at(name))))
        ++name;
    int stop = name;
    while (stop < xml.size() && isNameByte(xml.at(stop)))
        ++stop;
    *end = stop;
    return xml.mid(name, stop - name);
}

// The character that the reference "&#...;" at `at` stands for (past the last one, 0x110000, for
// any larger number), with `end` at its ';'; -1 when the text there is no such reference (no
// digits, another character before the ';', or none).
qint64 characterReference(const QByteArray &xml, int at, int *end)
{
    const bool hex = startsAt(xml, at, "&#x");
    const int digits = at + (hex ? 3 : 2);
    qint64 code = 0;
    int i = digits;
    for (; i < xml.size() && xml.at(i) != ';'; ++i) {
        const char d = xml.at(i);
        int digit = -1;
        if (d >= '0' && d <= '9')
            digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            digit = d - 'A' + 10;
        if (digit < 0)
            return -1;
        code = qMin<qint64>(code * (hex ? 16 : 10) + digit, 0x110000);
    }
    *end = i;
    return i < xml.size() && i > digits ? code : -1;
}

// The length of a reference at `at` that the earlier parser dropped or took as it came where the
// standard one refuses the file: to a general entity that the document does not declare (the
// markup's own five aside), or to a character that XML does not allow (a control character, half
// a surrogate pair). 0 for any other reference, or none.
int droppedReference(const QByteArray &xml, int at, const QSet<QByteArray> &declared)
{
    if (startsAt(xml, at, "&#")) {
        int end = 0;
        const qint64 code = characterReference(xml, at, &end);
        const bool allowed =
            code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff) ||
            (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
        return code >= 0 && !allowed ? end + 1 - at : 0;
    }
    int end = at + 1;
    while (end < xml.size() && isNameByte(xml.at(end)))
        ++end;
    if (end == at + 1 || end >= xml.size() || xml.at(end) != ';')
        return 0;
    static const QSet<QByteArray> predefined = {"amp", "lt", "gt", "quot", "apos"};
    const QByteArray name = xml.mid(at + 1, end - at - 1);
    return predefined.contains(name) || declared.contains(name) ? 0 : end + 1 - at;
}

// A start tag with only the last of attributes of the same name, which the earlier parser took;
// the tag as it is when it has none, or cannot be taken apart. Null for a tag of more than
// maxAttributes attributes.
QByteArray lastOfEachAttribute(const QByteArray &tag)
{
    int at = 1;
    while (at < tag.size() && isNameByte(tag.at(at)))
        ++at;
    if (at == 1)
        return tag;
    const QByteArray head = tag.left(at);
    QList<QPair<QByteArray, QByteArray>> attributes; // name, the attribute as written
    QHash<QByteArray, int> last;
    for (;;) {
        while (at < tag.size() && QChar::isSpace(uchar(tag.at(at))))
            ++at;
        if (at >= tag.size() || !isNameByte(tag.at(at)))
            break;
        if (attributes.size() == LuStringTable::maxAttributes)
            return QByteArray();
        const int start = at;
        while (at < tag.size() && isNameByte(tag.at(at)))
            ++at;
        const QByteArray name = tag.mid(start, at - start);
        while (at < tag.size() && QChar::isSpace(uchar(tag.at(at))))
            ++at;
        if (at >= tag.size() || tag.at(at) != '=')
            return tag;
        ++at;
        while (at < tag.size() && QChar::isSpace(uchar(tag.at(at))))
            ++at;
        if (at >= tag.size() || (tag.at(at) != '"' && tag.at(at) != '\''))
            return tag;
        const int close = tag.indexOf(tag.at(at), at + 1);
        if (close < 0)
            return tag;
        at = close + 1;
        last.insert(name, attributes.size());
        attributes.append({name, tag.mid(start, at - start)});
    }
    if (last.size() == attributes.size())
        return tag;
    QByteArray kept = head;
    for (int i = 0; i < attributes.size(); ++i) {
        if (last.value(attributes.at(i).first) == i)
            kept.append(' ').append(attributes.at(i).second);
    }
    return kept + tag.mid(at);
}

// Copies `xml` from `at` to the end of the first `end` after it, or to its end.
int copyThrough(const QByteArray &xml, int at, const char *end, QByteArray &out)
{
    const int found = xml.indexOf(end, at);
    const int stop = found < 0 ? xml.size() : found + int(qstrlen(end));
    out.append(xml.constData() + at, stop - at);
    return stop;
}

// Language files were read for years by a parser that keeps the white space written in an
// attribute value (a line break in a text stays a line break) and drops a reference to an entity
// that nothing declares (an "&nbsp;" taken from a web page), where the standard reader makes
// blanks of the one and refuses the whole file for the other. So before the file is read, such
// white space is written as character references and such references are taken out, and every
// file that was read before gives the same texts. `xml` is in UTF-8. Null for a file refused
// before it is read.
QByteArray keptAsWritten(const QByteArray &xml)
{
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 16);
    QSet<QByteArray> declared;
    int at = 0;
    // It took any version; the standard reader takes the one there is.
    if (startsAt(xml, 0, "<?xml")) {
        const int end = xml.indexOf("?>");
        const int version = xml.indexOf("version", 5);
        int open = version;
        while (open > 0 && open < end && xml.at(open) != '"' && xml.at(open) != '\'')
            ++open;
        if (end > 0 && version > 0 && open > 0 && open < end) {
            const int close = xml.indexOf(xml.at(open), open + 1);
            if (close > open && close < end) {
                out.append(xml.constData(), open + 1).append("1.0");
                at = close;
            }
        }
    }
    while (at < xml.size()) {
        const char c = xml.at(at);
        if (c == '&') {
            if (const int skip = droppedReference(xml, at, declared)) {
                at += skip;
                continue;
            }
        }
        if (c != '<') {
            out.append(c);
            ++at;
            continue;
        }
        if (startsAt(xml, at, "<!--")) {
            at = copyThrough(xml, at, "-->", out);
        } else if (startsAt(xml, at, "<![CDATA[")) {
            at = copyThrough(xml, at, "]]>", out);
        } else if (startsAt(xml, at, "<?")) {
            at = copyThrough(xml, at, "?>", out);
        } else if (startsAt(xml, at, "<!")) {
            // The document type with its declarations, up to the '>' outside of brackets and
            // quotes; the general entities it declares are known from here on.
            const int start = at;
            int brackets = 0;
            char quote = 0;
            for (++at; at < xml.size(); ++at) {
                const char d = xml.at(at);
                if (quote) {
                    quote = d == quote ? 0 : quote;
                } else if (startsAt(xml, at, "<!--") || startsAt(xml, at, "<?")) {
                    // An apostrophe in a comment opens no quote.
                    const char *close = xml.at(at + 1) == '!' ? "-->" : "?>";
                    const int found = xml.indexOf(close, at + 2);
                    at = found < 0 ? xml.size() - 1 : found + int(qstrlen(close)) - 1;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '[') {
                    ++brackets;
                } else if (d == ']') {
                    --brackets;
                } else if (d == '>' && brackets <= 0) {
                    ++at;
                    break;
                } else if (startsAt(xml, at, "<!ENTITY")) {
                    int end = 0;
                    declared.insert(declaredName(xml, at, &end));
                }
            }
            // Copied with the references in its literals (the values of the entities) that the
            // earlier parser dropped taken out, as in the document's own text: that parser
            // dropped them wherever the entity was used. All the entities of the document type
            // are declared by now, so one may use another declared after it.
            char literal = 0;
            for (int i = start; i < at; ++i) {
                const char d = xml.at(i);
                if (literal) {
                    const int skip = d == '&' ? droppedReference(xml, i, declared) : 0;
                    if (skip > 0) {
                        i += skip - 1;
                        continue;
                    }
                    literal = d == literal ? 0 : literal;
                } else if (startsAt(xml, i, "<!--") || startsAt(xml, i, "<?")) {
                    const char *close = xml.at(i + 1) == '!' ? "-->" : "?>";
                    const int found = xml.indexOf(close, i + 2);
                    const int stop = qMin(at, found < 0 ? at : found + int(qstrlen(close)));
                    out.append(xml.constData() + i, stop - i);
                    i = stop - 1;
                    continue;
                } else if (d == '"' || d == '\'') {
                    literal = d;
                }
                out.append(d);
            }
        } else {
            // A tag, its attribute values in quotes.
            QByteArray tag(1, c);
            char quote = 0;
            for (++at; at < xml.size(); ++at) {
                const char d = xml.at(at);
                if (!quote) {
                    tag.append(d);
                    if (d == '"' || d == '\'')
                        quote = d;
                    else if (d == '>' && ++at)
                        break;
                } else if (d == quote) {
                    tag.append(d);
                    quote = 0;
                } else if (d == '\t' || d == '\n' || d == '\r') {
                    tag.append("&#").append(QByteArray::number(int(d))).append(';');
                } else if (const int skip = d == '&' ? droppedReference(xml, at, declared) : 0) {
                    at += skip - 1;
                } else {
                    tag.append(d);
                }
            }
            const QByteArray kept = lastOfEachAttribute(tag);
            if (kept.isNull())
                return QByteArray();
            out.append(kept);
        }
    }
    return out;
}

// The name of the encoding that the XML declaration at the start of `xml` gives, or empty when
// it gives none; `from` and `to` are set to where the name stands.
QByteArray declaredEncoding(const QByteArray &xml, int *from = nullptr, int *to = nullptr)
{
    if (!startsAt(xml, 0, "<?xml"))
        return QByteArray();
    const int end = xml.indexOf("?>");
    int at = xml.indexOf("encoding", 5);
    if (end < 0 || at < 0 || at > end)
        return QByteArray();
    at += 8;
    while (at < end && QChar::isSpace(uchar(xml.at(at))))
        ++at;
    if (at >= end || xml.at(at) != '=')
        return QByteArray();
    ++at;
    while (at < end && QChar::isSpace(uchar(xml.at(at))))
        ++at;
    if (at >= end || (xml.at(at) != '"' && xml.at(at) != '\''))
        return QByteArray();
    const int close = xml.indexOf(xml.at(at), at + 1);
    if (close < 0 || close > end)
        return QByteArray();
    if (from && to) {
        *from = at + 1;
        *to = close;
    }
    return xml.mid(at + 1, close - at - 1);
}

// How long the text of entities may grow in all as the document is read: many times the largest
// file, far more than all the texts of the program, and far less than a document whose entities
// expand to gigabytes (the "billion laughs").
constexpr qint64 maxExpandedText = 16 * LuStringTable::maxFileBytes;

// The replacement text of an entity as the reader takes it from the literal `value`, as far as
// its length and the references in it go: a character reference counts as one character, and one
// to an ampersand becomes one, so that "&#38;e;" is the reference to e it turns into when the
// entity is used.
QByteArray replacementText(const QByteArray &value)
{
    QByteArray text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        if (!startsAt(value, i, "&#")) {
            text.append(value.at(i));
            continue;
        }
        int end = 0;
        const qint64 code = characterReference(value, i, &end);
        if (code < 0) {
            text.append(value.at(i));
            continue;
        }
        text.append(code == '&' ? '&' : 'c');
        i = end;
    }
    return text;
}

// The length of the longest text that one reference to an entity of `xml` expands to, when every
// reference of the document together expands to no more than maxExpandedText; -1 when they expand
// to more, 0 when the document declares no entity. The earlier parser took an entity of any
// length, where the standard reader refuses one of more than a few thousand characters unless
// told the most it may take; that bound alone would take a bomb of many references to an entity
// just under it. Counted generously: a reference or declaration in a comment counts too.
qint64 longestEntityText(const QByteArray &xml)
{
    // The replacement texts of the internal entities, the first declaration of a name counting.
    QHash<QByteArray, QByteArray> values;
    for (int at = xml.indexOf("<!ENTITY"); at >= 0; at = xml.indexOf("<!ENTITY", at + 8)) {
        int end = 0;
        const QByteArray key = declaredName(xml, at, &end);
        int value = end;
        while (value < xml.size() && QChar::isSpace(uchar(xml.at(value))))
            ++value;
        if (key.isEmpty() || value >= xml.size() || (xml.at(value) != '"' && xml.at(value) != '\''))
            continue;
        const int close = xml.indexOf(xml.at(value), value + 1);
        if (close > value && !values.contains(key))
            values.insert(key, replacementText(xml.mid(value + 1, close - value - 1)));
    }
    if (values.isEmpty())
        return 0;

    // The name of the entity that `text` refers to at `at`, when it is a declared one; `end` is
    // set to its closing semicolon.
    const auto referenceAt = [&values](const QByteArray &text, int at, int *end) {
        int stop = at + 1;
        while (stop < text.size() && isNameByte(text.at(stop)))
            ++stop;
        *end = stop;
        if (stop == at + 1 || stop >= text.size() || text.at(stop) != ';')
            return QByteArray();
        const QByteArray name = text.mid(at + 1, stop - at - 1);
        return values.contains(name) ? name : QByteArray();
    };

    // The length each entity expands to, capped just past the bound; an entity met again while
    // it is being expanded (a loop) counts as past it. Followed on a stack of its own: a chain of
    // entities each the value of the next is as long as the file allows.
    QHash<QByteArray, qint64> lengths;
    QSet<QByteArray> expanding;
    const auto lengthOf = [&](const QByteArray &entity) {
        const auto known = lengths.constFind(entity);
        if (known != lengths.constEnd())
            return known.value();
        struct Step
        {
            QByteArray key;
            int at;
            qint64 length;
        };
        std::vector<Step> steps{{entity, 0, 0}};
        expanding.insert(entity);
        qint64 result = 0;
        while (!steps.empty()) {
            const QByteArray value = values.value(steps.back().key);
            bool deeper = false;
            while (!deeper && steps.back().at < value.size() &&
                   steps.back().length <= maxExpandedText) {
                Step &step = steps.back();
                int end = step.at;
                const QByteArray name =
                    value.at(step.at) == '&' ? referenceAt(value, step.at, &end) : QByteArray();
                if (name.isEmpty()) {
                    ++step.at;
                    ++step.length;
                    continue;
                }
                step.at = end + 1;
                const auto done = lengths.constFind(name);
                if (done != lengths.constEnd()) {
                    step.length += done.value();
                } else if (expanding.contains(name)) {
                    step.length = maxExpandedText + 1;
                } else {
                    expanding.insert(name);
                    steps.push_back({name, 0, 0});
                    deeper = true;
                }
            }
            if (deeper)
                continue;
            const qint64 length = qMin(steps.back().length, maxExpandedText + 1);
            lengths.insert(steps.back().key, length);
            expanding.remove(steps.back().key);
            steps.pop_back();
            if (steps.empty())
                result = length;
            else
                steps.back().length += length;
        }
        return result;
    };

    qint64 longest = 0;
    qint64 total = 0;
    for (int at = xml.indexOf('&'); at >= 0 && total <= maxExpandedText;
         at = xml.indexOf('&', at + 1)) {
        int end = at;
        const QByteArray name = referenceAt(xml, at, &end);
        if (name.isEmpty())
            continue;
        const qint64 length = lengthOf(name);
        longest = qMax(longest, length);
        total += length;
    }
    return total <= maxExpandedText ? longest : -1;
}

// The text of a language file as the earlier parser took it, in UTF-8. It read UTF-8 where the
// file named no encoding or one it did not know, took bytes that are not UTF-8 for replacement
// characters and control characters as they came, where the standard reader refuses the whole
// file for any of them: one stray byte of another encoding, or a control character pasted in with
// a translation, would leave every text of the program empty. The control characters are left
// out, as references to them are. A file in UTF-16 (or UTF-32) is decoded as such, whatever it
// declares.
QByteArray readableText(const QByteArray &bytes)
{
    const bool wide =
        bytes.size() >= 2 && (bytes.at(0) == '\0' || bytes.at(1) == '\0' ||
                              startsAt(bytes, 0, "\xfe\xff") || startsAt(bytes, 0, "\xff\xfe"));
    QTextCodec *codec = nullptr;
    if (wide) {
        codec = QTextCodec::codecForUtfText(bytes, nullptr);
        if (!codec)
            codec = QTextCodec::codecForName(bytes.at(0) == '\0' ? "UTF-16BE" : "UTF-16LE");
    } else {
        const QByteArray name = declaredEncoding(bytes);
        codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
        if (!codec)
            codec = QTextCodec::codecForMib(106); // UTF-8
    }
    const QString decoded = codec->toUnicode(bytes);
    QString text;
    text.reserve(decoded.size());
    for (const QChar c : decoded) {
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            text.append(c);
    }
    QByteArray utf8 = text.toUtf8();
    // Now UTF-8 whatever the declaration says, and the name given there may be one the standard
    // reader does not know.
    int from = 0;
    int to = 0;
    if (!declaredEncoding(utf8, &from, &to).isEmpty())
        utf8.replace(from, to - from, "UTF-8");
    return utf8;
}

} // namespace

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
    const QByteArray bytes = keptAsWritten(readableText(file.readAll()));
    file.close();
    if (bytes.isNull())
        return;
    // Read as a stream, which keeps no tree of the document and follows no nesting on the stack.
    // Names are taken as written, prefixes and all, and attributes looked up by them. Given as
    // text, already decoded.
    QXmlStreamReader reader;
    reader.addData(QString::fromUtf8(bytes));
    reader.setNamespaceProcessing(false);
    // The reader's own bound holds each reference to an entity, not all of them together.
    const qint64 longest = longestEntityText(bytes);
    if (longest < 0)
        return;
    if (longest > 0)
        reader.setEntityExpansionLimit(int(qMax<qint64>(longest, reader.entityExpansionLimit())));
    // The entries of the first element "string" in document order: its children "str". Taken
    // only once the whole file has turned out well-formed.
    QVector<QPair<QString, QString>> entries;
    int depth = 0;
    int stringDepth = 0; // while inside that element
    bool stringFound = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > maxDepth) {
                reader.raiseError(QStringLiteral("nested too deeply"));
                break;
            }
            const QStringRef name = reader.qualifiedName();
            if (stringDepth > 0 && depth == stringDepth + 1 && name == QLatin1String("str")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                entries.append({attributes.value(QLatin1String("id")).toString(),
                                attributes.value(QLatin1String("val")).toString()});
            } else if (!stringFound && name == QLatin1String("string")) {
                stringFound = true;
                stringDepth = depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == stringDepth)
                stringDepth = 0;
            --depth;
        }
    }
    if (reader.hasError())
        return;

    for (const QPair<QString, QString> &entry : qAsConst(entries)) {
        if (fillMissing && m_texts.contains(entry.first))
            continue;
        m_texts.insert(entry.first, entry.second);
    }
}

const QString &LuStringTable::text(const char *key) const
{
    static const QString missing;
    const auto it = m_texts.constFind(QString::fromUtf8(key));
    return it == m_texts.constEnd() ? missing : it.value();
}
