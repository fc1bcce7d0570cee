#include "lulaunchwidget.h"
#include "startup.h"

#include <QtTest>

#include <QPainter>
#include <QPixmapCache>
#include <QPlatformSurfaceEvent>
#include <QRegularExpression>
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
    void picturesAheadAsTheLoaderDecodes_data();
    void picturesAheadAsTheLoaderDecodes();
    void launchBorderPicturesListed();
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

void TestStartup::picturesAheadAsTheLoaderDecodes_data()
{
    QTest::addColumn<QImage>("picture");

    QImage opaque(61, 37, QImage::Format_RGB32);
    opaque.fill(QColor(200, 120, 40));
    QImage seeThrough(61, 37, QImage::Format_ARGB32);
    seeThrough.fill(Qt::transparent);
    {
        QPainter painter(&seeThrough);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(20, 90, 200, 160));
        painter.drawEllipse(3, 3, 50, 30);
    }
    QImage opaqueWithAlpha = opaque.convertToFormat(QImage::Format_ARGB32);
    QImage grey = seeThrough.convertToFormat(QImage::Format_Grayscale8);
    QImage indexed = seeThrough.convertToFormat(QImage::Format_Indexed8);

    QTest::newRow("opaque") << opaque;
    QTest::newRow("see-through") << seeThrough;
    QTest::newRow("alpha channel, every pixel opaque") << opaqueWithAlpha;
    QTest::newRow("grey") << grey;
    QTest::newRow("palette with alpha") << indexed;
    QTest::newRow("not a picture") << QImage();
}

// A picture decoded ahead is the one the toolkit's loader then hands out, pixel for pixel and in
// the same form as it would have decoded it itself. The file is blanked after the picture went
// into the cache (same size and time): the loader finds the picture only if it looked up the key
// the pictures were filed under.
void TestStartup::picturesAheadAsTheLoaderDecodes()
{
    QFETCH(QImage, picture);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("picture.png"));
    if (picture.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no picture here") > 0);
    } else {
        QVERIFY(picture.save(path));
    }

    QPixmapCache::clear();
    const QImage ownDecoding = QPixmap(path).toImage();
    QPixmapCache::clear();
    {
        PicturesAhead ahead({path});
        ahead.intoPixmapCache();
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime written = file.fileTime(QFileDevice::FileModificationTime);
    QVERIFY(file.write(QByteArray(int(file.size()), '\0')) == file.size());
    QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();

    const QImage fromLoader = QPixmap(path).toImage();
    QCOMPARE(fromLoader.isNull(), picture.isNull());
    QCOMPARE(fromLoader.format(), ownDecoding.format());
    QCOMPARE(fromLoader, ownDecoding);
    QPixmapCache::clear();
}

// The start decodes ahead exactly the pictures the launch screen's style sheets draw as border
// images.
void TestStartup::launchBorderPicturesListed()
{
    LuLaunchWidget page;
    QStringList drawn;
    const QRegularExpression borderImage(QStringLiteral("border-image:url\\(([^)]*)\\)"));
    QList<QWidget *> widgets = page.findChildren<QWidget *>();
    widgets.prepend(&page);
    for (const QWidget *widget : widgets) {
        auto match = borderImage.globalMatch(widget->styleSheet());
        while (match.hasNext())
            drawn += match.next().captured(1);
    }
    QStringList listed = LuLaunchWidget::borderPictures();
    drawn.sort();
    listed.sort();
    QCOMPARE(drawn, listed);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
