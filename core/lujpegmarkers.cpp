#include "lujpegmarkers.h"

#include <algorithm>
#include <cstring>

namespace LuRead {

JpegMarkers::JpegMarkers(BoundedInput *input, const jpeg_decompress_struct &picture,
                         const jpeg_decompress_struct &decoder)
    : input(input), picture(picture), decoder(decoder)
{
}

qint64 JpegMarkers::read(JOCTET *out, qint64 room)
{
    qint64 produced = 0;
    if (step == Step::ScanStart)
        startScan();
    while (produced < room && (queued > 0 || step != Step::Done)) {
        if (queued > 0) {
            out[produced++] = queue[2 - queued];
            --queued;
            continue;
        }
        if (at == end && (produced > 0 || !fill()))
            break;
        switch (step) {
        case Step::Start:
            // The start of image, which the decoder wants first, as it stands.
            out[produced++] = chunk[at++];
            if (--left == 0)
                step = Step::Seek;
            break;
        case Step::Seek: {
            const void *mark = std::memchr(chunk + at, 0xff, size_t(end - at));
            at = mark ? int(static_cast<const uchar *>(mark) - chunk) + 1 : end;
            if (mark)
                step = Step::AfterFf;
            break;
        }
        case Step::AfterFf: {
            const uchar c = chunk[at++];
            if (c == 0)
                step = Step::Seek; // a stuffed data byte
            else if (c != 0xff)
                found(c);
            break;
        }
        case Step::LengthHigh:
            length = chunk[at] << 8;
            out[produced++] = chunk[at++];
            step = Step::LengthLow;
            break;
        case Step::LengthLow:
            length |= chunk[at];
            out[produced++] = chunk[at++];
            // A length below 2 makes the decoder read the length alone.
            left = std::max(length - 2, 0);
            offset = 0;
            step = Step::Segment;
            if (left == 0 && endSegment())
                return produced;
            break;
        case Step::Segment: {
            uchar c = chunk[at++];
            // The height and the width of a frame header: 1 and 1.
            if (frameHeader(marker) && offset >= 1 && offset <= 4)
                c = offset % 2 == 0 ? 1 : 0;
            out[produced++] = c;
            ++offset;
            if (--left == 0 && endSegment())
                return produced;
            break;
        }
        case Step::ScanStart:
        case Step::Done:
            break;
        }
    }
    return produced;
}

bool JpegMarkers::fill()
{
    const qint64 got = input->read(reinterpret_cast<char *>(chunk), sizeof chunk);
    at = 0;
    end = int(std::max<qint64>(got, 0));
    if (end == 0)
        step = Step::Done;
    return end > 0;
}

bool JpegMarkers::endSegment()
{
    if (marker != 0xda) {
        step = Step::Seek;
        return false;
    }
    step = Step::ScanStart;
    return true;
}

void JpegMarkers::startScan()
{
    qint64 units = 0;
    if (decoder.comps_in_scan == 1) {
        const jpeg_component_info &component =
            picture.comp_info[decoder.cur_comp_info[0]->component_index];
        units = qint64(component.width_in_blocks) * component.height_in_blocks;
    } else {
        const qint64 columns = DCTSIZE * picture.max_h_samp_factor;
        units = qint64(picture.total_iMCU_rows) * ((picture.image_width + columns - 1) / columns);
    }
    const qint64 interval = decoder.restart_interval;
    boundaries = interval > 0 && units > 0 ? (units - 1) / interval : 0;
    restartNumber = 0;
    step = Step::Seek;
}

void JpegMarkers::found(int code)
{
    while (boundaries > 0) {
        if (code == restart(0)) {
            passBoundary();
            step = Step::Seek;
            return;
        }
        const bool isRestart = restartMarker(code);
        // Not a marker at all, or a restart already past: looked beyond, at this boundary.
        if (code < 0xc0 || (isRestart && (code == restart(-1) || code == restart(-2)))) {
            step = Step::Seek;
            return;
        }
        if (isRestart && code != restart(1) && code != restart(2)) {
            // Far from the restart expected: dropped, and taken as that restart.
            passBoundary();
            step = Step::Seek;
            return;
        }
        // One of the next restarts, or any other marker: left where it is for the next
        // boundary, and for the decoder once the scan is over. Only a restart can be taken
        // at a later boundary.
        passBoundary();
        if (!isRestart)
            boundaries = 0;
    }
    give(code);
}

void JpegMarkers::passBoundary()
{
    restartNumber = (restartNumber + 1) & 7;
    --boundaries;
}

void JpegMarkers::give(int code)
{
    queue[0] = 0xff;
    queue[1] = uchar(code);
    queued = 2;
    marker = code;
    if (code == 0xd9)
        step = Step::Done; // the read takes nothing after the end of image
    else if (restartMarker(code) || code == 0xd8 || code == 0x01)
        step = Step::Seek; // no segment
    else
        step = Step::LengthHigh;
}

} // namespace LuRead
