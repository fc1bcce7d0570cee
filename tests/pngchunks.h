#pragma once

#include <QByteArray>
#include <QDataStream>

// PNG files put together chunk by chunk, for pictures no encoder would write: sizes and chunks
// that declare far more than the file holds.
inline const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

inline quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &payload)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(payload.size());
    out.writeRawData(type.constData(), type.size());
    out.writeRawData(payload.constData(), payload.size());
    out << pngCrc(type + payload);
    return chunk;
}
