#include "lumeasurepropwidget.h"

#include "lumeasurecolorwidget.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinestylewidget.h"
#include "lumeasurelinewidthwidget.h"
#include "uiscale.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

// Keeps the editor's reports from reaching a page that is being destroyed. A field that loses
// the focus while its window is torn down (the window gives up the focus before its children go)
// reports its number, and the page's slots would then run on an object already half destroyed.
// The page can be any ancestor, and the editor changes parent when a panel takes it in, so the
// ancestors are noted anew on each move. An ancestor is being destroyed once its destructor has
// left its own class (its meta-object is no longer the one noted), or once it reports its end.
class LuPageWatch : public QObject
{
public:
    explicit LuPageWatch(LuMeasurePropWidget *editor) : QObject(editor), editor(editor)
    {
        editor->installEventFilter(this);
        noteAncestors();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == editor && event->type() == QEvent::ParentChange)
            noteAncestors();
        return false;
    }

    // True once the editor has been cut off from its page for good.
    bool pageGoing()
    {
        if (!detached) {
            for (const Ancestor &a : qAsConst(ancestors)) {
                if (a.object && a.object->metaObject() != a.type) {
                    detach();
                    break;
                }
            }
        }
        return detached;
    }

private:
    struct Ancestor
    {
        QPointer<QObject> object;
        const QMetaObject *type;
    };

    void noteAncestors()
    {
        for (const QMetaObject::Connection &watch : qAsConst(watches))
            disconnect(watch);
        watches.clear();
        ancestors.clear();
        for (QObject *a = editor->parent(); a; a = a->parent()) {
            ancestors.append({a, a->metaObject()});
            watches << connect(a, &QObject::destroyed, this, [this] { detach(); });
        }
    }

    void detach()
    {
        detached = true;
        disconnect(editor, &LuMeasurePropWidget::colorChanged, nullptr, nullptr);
        disconnect(editor, &LuMeasurePropWidget::lineStyleChanged, nullptr, nullptr);
        disconnect(editor, &LuMeasurePropWidget::lineWidthChanged, nullptr, nullptr);
        disconnect(editor, &LuMeasurePropWidget::fontFamilyChanged, nullptr, nullptr);
        disconnect(editor, &LuMeasurePropWidget::fontSizeChanged, nullptr, nullptr);
    }

    LuMeasurePropWidget *editor;
    QList<Ancestor> ancestors;
    QList<QMetaObject::Connection> watches;
    bool detached = false;
};

LuMeasurePropWidget::LuMeasurePropWidget(QWidget *parent) : QWidget(parent)
{
    pageWatch = new LuPageWatch(this);

    colorWidget = new LuMeasureColorWidget(this);
    lineStyleWidget = new LuMeasureLineStyleWidget(this);
    lineWidthWidget = new LuMeasureLineWidthWidget(this);
    fontWidget = new LuMeasureFontWidget(this);

    connect(colorWidget, &LuMeasureColorWidget::colorChanged, this,
            &LuMeasurePropWidget::onColorChanged);
    connect(lineStyleWidget, &LuMeasureLineStyleWidget::styleChanged, this,
            &LuMeasurePropWidget::onLineStyleChanged);
    connect(lineWidthWidget, &LuMeasureLineWidthWidget::widthChanged, this,
            &LuMeasurePropWidget::onLineWidthChanged);
    connect(fontWidget, &LuMeasureFontWidget::familyChanged, this,
            &LuMeasurePropWidget::onFontFamilyChanged);
    connect(fontWidget, &LuMeasureFontWidget::sizeChanged, this,
            &LuMeasurePropWidget::onFontSizeChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(colorWidget);
    layout->addWidget(lineStyleWidget);
    layout->addWidget(lineWidthWidget);
    layout->addWidget(fontWidget);
    layout->addStretch(0);
    layout->setSpacing(WRT(15));
    layout->setContentsMargins(0, 0, 0, 0);
}

// The sections go after this object's own part: what they report then must not reach it.
LuMeasurePropWidget::~LuMeasurePropWidget()
{
    colorWidget->disconnect(this);
    lineStyleWidget->disconnect(this);
    lineWidthWidget->disconnect(this);
    fontWidget->disconnect(this);
}

void LuMeasurePropWidget::setColor(const QColor &value)
{
    color = value;
    colorWidget->showColor(value);
}

void LuMeasurePropWidget::setLineStyle(const int &value)
{
    lineStyle = value;
    lineStyleWidget->showStyle(value);
}

void LuMeasurePropWidget::setLineWidth(const int &value)
{
    lineWidth = value;
    lineWidthWidget->showWidth(value);
}

void LuMeasurePropWidget::setFontFamily(const int &value)
{
    fontFamily = value;
    fontWidget->showFamily(value);
}

void LuMeasurePropWidget::setFontSize(const int &value)
{
    fontSize = value;
    fontWidget->showSize(value);
}

void LuMeasurePropWidget::onColorChanged(QColor value)
{
    color = value;
    if (!pageWatch->pageGoing())
        emit colorChanged(value);
}

void LuMeasurePropWidget::onLineStyleChanged(int value)
{
    lineStyle = value;
    if (!pageWatch->pageGoing())
        emit lineStyleChanged(value);
}

void LuMeasurePropWidget::onLineWidthChanged(int value)
{
    lineWidth = value;
    if (!pageWatch->pageGoing())
        emit lineWidthChanged(value);
}

void LuMeasurePropWidget::onFontFamilyChanged(int value)
{
    fontFamily = value;
    if (!pageWatch->pageGoing())
        emit fontFamilyChanged(value);
}

void LuMeasurePropWidget::onFontSizeChanged(int value)
{
    fontSize = value;
    if (!pageWatch->pageGoing())
        emit fontSizeChanged(value);
}
