#include "lutoolbutton.h"

#include "lufonttable.h"
#include "lumeasurebar.h"
#include "uiscale.h"

#include <QLabel>
#include <QPointer>
#include <QShortcutEvent>
#include <QVBoxLayout>

namespace {

// How long a button shows the press of its shortcut, as long as the toolkit's animated click.
constexpr int shortcutPressMs = 100;

} // namespace

LuToolButton::LuToolButton(int index, const QString &iconPath, const QString &caption,
                           LuMeasureBar *parent)
    : QPushButton(parent), index(index)
{
    setFixedWidth(WRT(75));
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton{border:none;background-color:transparent;}"
                                 "QPushButton:pressed{background-color:%1;}"
                                 "QPushButton:checked{background-color:%1;}")
                      .arg(QStringLiteral("rgb(93, 78, 141)")));

    auto *icon = new QLabel(this);
    icon->setFixedSize(WRT(32), WRT(32));
    icon->setStyleSheet(QStringLiteral("image:url(%1);").arg(iconPath));

    auto *label = new QLabel(caption, this);
    label->setStyleSheet(QStringLiteral("color:white;"));
    label->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize16, 0));
    label->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->setSpacing(WRT(3));
    layout->setContentsMargins(0, 0, 0, 0);

    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);

    m_shortcutPress.setSingleShot(true);
    m_shortcutPress.setInterval(shortcutPressMs);
    connect(&m_shortcutPress, &QTimer::timeout, this, [this] { setDown(false); });
}

bool LuToolButton::event(QEvent *event)
{
    // The toolkit answers a button's shortcut with an animated click, which clicks only once the
    // press has been shown for 100 ms: the key would change the picture that much later than a
    // click of the pointer. Here the click comes at once and the press is shown after it. The
    // shortcut of a disabled button never arrives; an ambiguous one is left to the toolkit, which
    // then only moves the focus.
    if (event->type() == QEvent::Shortcut) {
        const auto *shortcutEvent = static_cast<QShortcutEvent *>(event);
        if (!shortcutEvent->isAmbiguous() && shortcutEvent->key() == shortcut()) {
            const QPointer<LuToolButton> alive(this);
            click();
            // A click that switched the button off (the last undo) leaves nothing to show.
            if (alive && isEnabled()) {
                setDown(true);
                m_shortcutPress.start();
            }
            return true;
        }
    }
    return QPushButton::event(event);
}

void LuToolButton::mousePressEvent(QMouseEvent *event)
{
    // The pointer's own press takes over the look; letting it go later would lose its click.
    m_shortcutPress.stop();
    QPushButton::mousePressEvent(event);
}
