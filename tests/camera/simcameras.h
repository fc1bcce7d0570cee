#pragma once

#include "lucameradriver.h"

#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <QTemporaryDir>

// The simulated driver as the tests drive it: a device file named by LYRACAM_SIM, rewritten to plug
// and unplug cameras, and the driver's record of what it was asked.
class SimCameras
{
public:
    SimCameras() : m_path(m_dir.filePath("cameras.txt")) { activate(); }

    // Points LYRACAM_SIM at this device file.
    void activate() const { qputenv("LYRACAM_SIM", QFile::encodeName(m_path)); }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_path; }

    void write(const QByteArray &text) const
    {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    // Lists exactly one camera and returns its record as the driver enumerates it.
    LyracamDevice plug(const QByteArray &line) const
    {
        write(line + "\n");
        LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
        LuCameraDriver::instance().enumDevices(devices);
        return devices[0];
    }

    static void beginLog()
    {
        auto begin = reinterpret_cast<decltype(&Lyracam_Test_BeginLog)>(
            LuCameraDriver::instance().library->resolve("Lyracam_Test_BeginLog"));
        if (begin)
            begin();
    }

    static QStringList log()
    {
        auto read = reinterpret_cast<decltype(&Lyracam_Test_ReadLog)>(
            LuCameraDriver::instance().library->resolve("Lyracam_Test_ReadLog"));
        if (!read)
            return {};
        QByteArray text(read(nullptr, 0), '\0');
        text.truncate(qMin(text.size(), read(text.data(), text.size())));
        return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
    }

    // The logged calls that begin with `prefix`.
    static QStringList calls(const QString &prefix)
    {
        QStringList found;
        for (const QString &line : log()) {
            if (line == prefix || line.startsWith(prefix + ' '))
                found << line;
        }
        return found;
    }

    // The program's calls, without the events the driver's thread sent in between.
    static QStringList requests()
    {
        QStringList found;
        for (const QString &line : log()) {
            if (!line.startsWith("event "))
                found << line;
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
