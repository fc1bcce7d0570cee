// A library picture whose EXIF thumbnail the gallery reads.

#include "fuzzsupport.h"
#include "luexifthumbnail.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size, "picture.jpg");
    LuExifThumbnail::instance().read(path);
    return 0;
}
