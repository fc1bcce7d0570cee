/*
 * Checks that the program survives a missing driver library: the driver singleton still exists but
 * holds an unloaded library and null entry points, enumeration returns zero even with the demo
 * simulation asked for, and a LuCamera built by hand fails to open and afterwards ignores
 * parameter changes and driver events, emits no image and writes no settings.
 */
#include "lucamera.h"
#include "lucameradriver.h"

#include <QLibrary>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

// Runs from a folder without the driver library, as the program would on a machine missing it.
class TestCameraNoDriver : public QObject
{
    Q_OBJECT
private slots:
    void everyEntryPointAbsent();
    void cameraStaysClosed();
};

void TestCameraNoDriver::everyEntryPointAbsent()
{
    // The demo setting would list a camera if the library were there; without it nothing may be
    // listed.
    qputenv("LYRACAM_SIM", "demo");
    const LuCameraDriver &d = LuCameraDriver::instance();
    QVERIFY(d.library);
    QVERIFY(!d.library->isLoaded());
    QVERIFY(!d.Lyracam_set_Option);
    QVERIFY(!d.Lyracam_Enum);
    QVERIFY(!d.Lyracam_Open);
    QVERIFY(!d.Lyracam_Close);
    QVERIFY(!d.Lyracam_PullImage);
    QVERIFY(!d.Lyracam_set_Param);
    QVERIFY(!d.Lyracam_get_Param);
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(LuCameraDriver::instance().enumDevices(devices), 0);
}

void TestCameraNoDriver::cameraStaysClosed()
{
    LyracamDevice device = {};
    std::strcpy(device.id, "sim-demo");
    std::strcpy(device.name, "Demo Microscope");
    LuCamera camera(device);
    QSignalSpy images(&camera, &LuCamera::eventImage);

    // 1 means the open failed; no handle or frame buffer may be left behind.
    QCOMPARE(camera.open(), 1);
    QVERIFY(!camera.handle);
    QVERIFY(!camera.frameBuffer);
    camera.onHueChanged(10);
    // An event delivered by name to the closed camera must produce no image.
    QVERIFY(QMetaObject::invokeMethod(&camera, "onLyracamEvent", Qt::DirectConnection,
                                      Q_ARG(uint, 1u), Q_ARG(uint, 0u), Q_ARG(long, 0L)));
    camera.close();
    QCOMPARE(images.count(), 0);
    QVERIFY(QSettings("Corvantis", "Veltrano").allKeys().isEmpty());
}

QTEST_MAIN(TestCameraNoDriver)
#include "tst_cameranodriver.moc"
