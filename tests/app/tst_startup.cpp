#include "lulaunchwidget.h"
#include "startup.h"

#include <QtTest>

#include <QPlatformSurfaceEvent>
#include <QWidget>

namespace {

const char glIntegration[] = "QT_XCB_GL_INTEGRATION";

// What the platform would read for its GL integration at the moment a window's surface is made.
class SurfaceWatch : public QObject
{
public:
    QByteArray seen = "<no surface>";

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface && object->isWindowType() &&
            static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated)
            seen = qEnvironmentVariableIsSet(glIntegration) ? qgetenv(glIntegration)
                                                            : QByteArray("<unset>");
        return false;
    }
};

// Counts the paint events each widget receives.
class PaintCount : public QObject
{
public:
    QHash<QObject *, int> paints;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[object];
        return false;
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv(glIntegration); }
    void launchScreenWithoutOpenGl();
    void usersChoiceKept();
    void launchScreenPaintedOnce();
};

// The first window is made without the GL integration, and programs started afterwards (a
// browser for a link) do not inherit the program's choice.
void TestStartup::launchScreenWithoutOpenGl()
{
    SurfaceWatch watch;
    qApp->installEventFilter(&watch);
    const std::unique_ptr<MainWindow> window = showMainWindow(*qApp);
    qApp->removeEventFilter(&watch);

    QCOMPARE(watch.seen, QByteArray("none"));
    QVERIFY(!qEnvironmentVariableIsSet(glIntegration));
    QVERIFY(window->isVisible());
    QVERIFY(window->findChild<LuLaunchWidget *>());
}

void TestStartup::usersChoiceKept()
{
    qputenv(glIntegration, "xcb_glx");
    SurfaceWatch watch;
    qApp->installEventFilter(&watch);
    {
        const RasterOnlyWindows rasterOnly;
        QWidget window;
        window.show();
    }
    qApp->removeEventFilter(&watch);

    QCOMPARE(watch.seen, QByteArray("xcb_glx"));
    QCOMPARE(qgetenv(glIntegration), QByteArray("xcb_glx"));
}

// The launch screen stands complete after one paint: no widget asks to be painted again once it
// has been painted, so the child does not wait for a second round through the window system.
void TestStartup::launchScreenPaintedOnce()
{
    PaintCount count;
    qApp->installEventFilter(&count);
    const std::unique_ptr<MainWindow> window = showMainWindow(*qApp);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(count.paints.value(window.get()) > 0);
    // Long enough for any repaint asked for during the first paint to come through.
    QTest::qWait(200);
    qApp->removeEventFilter(&count);

    for (auto it = count.paints.cbegin(); it != count.paints.cend(); ++it)
        QVERIFY2(it.value() == 1, it.key()->metaObject()->className());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
