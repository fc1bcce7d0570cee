// A library picture whose EXIF thumbnail the gallery reads.

#include "fuzzsupport.h"
#include "luexifthumbnail.h"

#include <exiv2/exiv2.hpp>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::ensureApplication();
    // The metadata library's own warnings about damaged files would drown the fuzzer's output.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size, "picture.jpg");
    LuExifThumbnail::instance().read(path);
    return 0;
}
