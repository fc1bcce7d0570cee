// A language file as the program reads it from its i18n folder, taken first as the locale's
// file and then as the English file that fills the gaps.

#include "fuzzsupport.h"
#include "lustringtable.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzsupport::writeInput(data, size, "xx.xml");
    LuStringTable table;
    table.loadFile(path, false);
    table.loadFile(path, true);
    // An unknown key must keep reading as the one shared empty text.
    const QString &missing = table.text("id_no_such_key_anywhere");
    if (!missing.isEmpty() || &missing != &table.text("id_no_such_key_anywhere"))
        __builtin_trap();
    (void)table.text("id_title").size();
    return 0;
}
