#include "lumeasurecolorwidget.h"

#include "lufonttable.h"
#include "luthumbimage.h"
#include "uiscale.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int swatchesPerRow = 5;

// Alpha plays no part: a half-transparent blue is still the blue swatch. An invalid colour would
// read as black, so it matches nothing.
bool sameRgb(const QColor &a, const QColor &b)
{
    return a.isValid() && b.isValid() && a.red() == b.red() && a.green() == b.green() &&
           a.blue() == b.blue();
}

} // namespace

LuMeasureColorWidget::LuMeasureColorWidget(QWidget *parent) : QWidget(parent)
{
    const QFont captionFont = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);
    auto *caption = new QLabel(QStringLiteral("Color"), this);
    caption->setFont(captionFont);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    const char *names[] = {"red",    "green", "blue",  "orange", "yellow",
                           "purple", "pink",  "black", "white",  "gray"};
    for (const char *name : names) {
        auto *swatch = new LuThumbImage(this);
        swatch->setFixedSize(WRT(36), WRT(36));
        swatch->backgroundColor = QColor(QLatin1String(name));
        swatch->frameColor = Qt::white;
        swatch->selectable = true;
        connect(swatch, &LuThumbImage::imageClicked, this, &LuMeasureColorWidget::onColorSelected);
        const int position = swatches.size();
        grid->addWidget(swatch, position / swatchesPerRow, position % swatchesPerRow);
        swatches.append(swatch);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption, 0, Qt::AlignLeft);
    layout->addLayout(grid);
    layout->setSpacing(WRT(8));
    layout->setContentsMargins(0, 0, 0, 0);
}

void LuMeasureColorWidget::showColor(const QColor &color)
{
    if (currentSwatch && sameRgb(currentSwatch->backgroundColor, color))
        return;
    if (currentSwatch)
        currentSwatch->setSelected(false);
    // A colour that no swatch has leaves no swatch current, so a later click on the swatch that
    // was current still counts as a change.
    currentSwatch = nullptr;
    for (LuThumbImage *swatch : qAsConst(swatches)) {
        if (sameRgb(swatch->backgroundColor, color)) {
            swatch->setSelected(true);
            currentSwatch = swatch;
            return;
        }
    }
}

void LuMeasureColorWidget::onColorSelected()
{
    auto *swatch = qobject_cast<LuThumbImage *>(sender());
    if (!swatch || swatch == currentSwatch)
        return;
    if (currentSwatch)
        currentSwatch->setSelected(false);
    currentSwatch = swatch;
    emit colorChanged(swatch->backgroundColor);
}
