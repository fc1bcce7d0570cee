#include "lufonttable.h"

#include "luregularfile.h"
#include "uiscale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>

namespace {

// Rounds a scaled size the way every text of the interface is sized: the scaled value formed in
// single precision, 0.5 added in double precision, then truncated. Never below one pixel, since
// the toolkit ignores a smaller size and would fall back to its default.
int roundedPixels(float scaled)
{
    return std::max(1, static_cast<int>(double(scaled) + 0.5));
}

} // namespace

LuFontTable &LuFontTable::instance()
{
    static LuFontTable table;
    return table;
}

void LuFontTable::load()
{
    for (const char *family :
         {"Arial", "Brush Script MT", "Comic Sans MS", "Helvetica", "Symbol", "Times New Roman"}) {
        m_fonts.append(QFont(QString::fromLatin1(family)));
        m_unregistered.append(FontFile());
    }

    const QFileInfoList files =
        QDir(QStringLiteral(":/fonts"))
            .entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        const QString baseName = file.baseName();
        const QString weightWord = baseName.mid(baseName.lastIndexOf(QLatin1Char(' ')) + 1);
        m_fonts.append(QFont());
        m_unregistered.append(
            {file.filePath(), weightWord, baseName.section(QLatin1Char(' '), 0, 0)});
    }

    m_sizes = {16, 18, 24, 30, 36, 54, 72};
}

const QFont &LuFontTable::familyFont(int family) const
{
    const QString group = m_unregistered.at(family).group;
    if (!m_unregistered.at(family).path.isEmpty()) {
        // The toolkit matches a weight among the faces of a family it knows, so the files of one
        // family come in together, in table order, as they did when every file came in at once.
        for (int i = 0; i < m_unregistered.size(); ++i) {
            FontFile &file = m_unregistered[i];
            if (file.path.isEmpty() || file.group != group)
                continue;
            m_fonts[i] = loadResourceFont(file.path, file.weightWord);
            file = FontFile();
        }
    }
    return m_fonts.at(family);
}

QFont LuFontTable::loadResourceFont(const QString &path, const QString &weightWord)
{
    QFont font;
    QFile file;
    if (!luOpenRegularFile(file, path))
        return font;

    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty())
        font.setFamily(families.first());

    if (weightWord == QLatin1String("Regular"))
        font.setWeight(50);
    else if (weightWord == QLatin1String("Light"))
        font.setWeight(25);
    else if (weightWord == QLatin1String("Bold"))
        font.setWeight(75);
    else if (weightWord == QLatin1String("SemiBold"))
        font.setWeight(63);
    else
        font.setWeight(57);
    return font;
}

QFont LuFontTable::font(const int &family, const int &size, const int &delta) const
{
    if (family < 0 || family >= m_fonts.size())
        return QFont();
    QFont result = familyFont(family);
    if (m_sizes.isEmpty())
        return result;
    // Callers pass 0 to 6; anything else takes the nearest size rather than reading past the list.
    const int index = std::clamp(size, 0, int(m_sizes.size()) - 1);
    float scaled = float(m_sizes.at(index)) * uiScale;
    scaled += float(delta);
    result.setPixelSize(roundedPixels(scaled));
    return result;
}

QFont LuFontTable::pixelFont(const int &family, const int &pixelSize) const
{
    if (family < 0 || family >= m_fonts.size())
        return QFont();
    QFont result = familyFont(family);
    result.setPixelSize(roundedPixels(float(pixelSize) * uiScale));
    return result;
}
