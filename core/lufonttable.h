#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QVector>

// Family indices of the font table: six system families, then the compiled-in font files in
// case-insensitive name order.
enum LuFontFamily
{
    FontArial = 0,
    FontBrushScript = 1,
    FontComicSans = 2,
    FontHelvetica = 3,
    FontSymbol = 4,
    FontTimesNewRoman = 5,
    FontAwesomeBrandsRegular = 6,
    FontAwesomeProLight = 7,
    FontAwesomeProRegular = 8,
    FontAwesomeProSolid = 9,
    FontLilitaOneRegular = 10, // titles and buttons
    FontQuicksandBold = 11,
    FontQuicksandLight = 12,
    FontQuicksandMedium = 13,
    FontQuicksandRegular = 14,
    FontQuicksandSemiBold = 15, // footers, labels and most texts
};

// Design pixel sizes 16, 18, 24, 30, 36, 54 and 72.
enum LuTextSize
{
    TextSize16 = 0,
    TextSize18 = 1,
    TextSize24 = 2,
    TextSize30 = 3,
    TextSize36 = 4,
    TextSize54 = 5,
    TextSize72 = 6,
};

// Every text of the interface takes its font from here, scaled by uiScale.
class LuFontTable
{
public:
    static LuFontTable &instance();

    // Lists the system families and the font files under ":/fonts". The files of a family are
    // registered when one of them is first asked for: the launch screen needs two of the three.
    void load();
    // Registers one font file; its weight follows the last word of its name.
    static QFont loadResourceFont(const QString &path, const QString &weightWord);

    // The family's font at the scaled size of a size index; `delta` is in device pixels.
    QFont font(const int &family, const int &size, const int &delta) const;
    // The family's font at a scaled design pixel size.
    QFont pixelFont(const int &family, const int &pixelSize) const;

    int familyCount() const { return m_fonts.size(); }

private:
    // The family's font, its file registered on first use.
    const QFont &familyFont(int family) const;

    struct FontFile
    {
        QString path;
        QString weightWord;
        QString group; // the first word of the file name, which names the family's files
    };

    mutable QList<QFont> m_fonts;
    // Per family, the font file still to be registered; none for the system families and once
    // registered.
    mutable QVector<FontFile> m_unregistered;
    QList<int> m_sizes;
};
