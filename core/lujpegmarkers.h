#pragma once

#include "lureadlimits.h"

#include <cstdio>

#include <jpeglib.h>

namespace LuRead {

// A JPEG stream as its markers alone: what a decoder is given to judge a picture without decoding
// it. Every marker and its segment go through as the file has them, except that the frame header
// says the picture is a single pixel; the entropy-coded data of the scans, and anything else
// between the markers, is left out. The decoder then checks every table, scan header and marker
// as it does in a read, but decodes a single block of each scan, from no data.
//
// What a read takes from the file is the same: in a picture of several scans every byte up to the
// end marker is read, by the entropy decoder or on the way to the next marker, and the bytes are
// taken through the same bounded input, only when the decoder needs the next marker. The restart
// markers inside a scan, which the read checks every restart interval of the picture's true size,
// are followed here as the library follows them, and only those it would leave for later reach
// the decoder.
class JpegMarkers
{
public:
    // `picture` is the header of the picture read from the file, `decoder` the decompressor that
    // reads this stream.
    JpegMarkers(BoundedInput *input, const jpeg_decompress_struct &picture,
                const jpeg_decompress_struct &decoder);

    // Up to `room` bytes of the stream, or 0 once the file has ended (or the input refused to
    // give more): the decoder then takes it as an end marker, as a read does.
    qint64 read(JOCTET *out, qint64 room);

private:
    enum class Step
    {
        Start,      // the first two bytes
        Seek,       // looking for the next marker
        AfterFf,    // after a 0xff byte
        LengthHigh, // the length of a marker's segment
        LengthLow,
        Segment,   // the rest of the segment
        ScanStart, // a scan header has been given; its data follows
        Done,      // after the end of image, or the file
    };

    static bool frameHeader(int code)
    {
        return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
    }
    static bool restartMarker(int code) { return code >= 0xd0 && code <= 0xd7; }
    int restart(int ahead) const { return 0xd0 + ((restartNumber + ahead) & 7); }

    bool fill();
    // True when the call must end here: after a scan header, so that the decoder has read it
    // before its data is asked for.
    bool endSegment();

    // Sets out to follow the data of the scan whose header the decoder has just read: its restart
    // markers are checked after every restart interval of the picture's true size.
    void startScan();

    // A marker found in the file: given to the decoder, or, inside a scan, first checked at the
    // next restart boundary as the library checks it.
    void found(int code);

    void passBoundary();
    void give(int code);

    BoundedInput *input;
    const jpeg_decompress_struct &picture;
    const jpeg_decompress_struct &decoder;
    Step step = Step::Start;
    uchar chunk[16 * 1024];
    int at = 0;
    int end = 0;
    uchar queue[2] = {};
    int queued = 0;
    int marker = 0;
    int length = 0;
    int left = 2; // bytes of the start of image, then of the segment
    int offset = 0;
    qint64 boundaries = 0;
    int restartNumber = 0;
};

} // namespace LuRead
