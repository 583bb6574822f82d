// pixelvista.exe's load configuration. Its one setting: the DLLs the program imports, and
// theirs, are looked up in System32 only (DependentLoadFlags, Windows 10 1607 and later),
// never in the program's folder. GNU ld does not point the image's load-config directory at
// this object; cmake/pe_load_config.py does that after the link.
#include <windows.h>

#include <cstddef>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY32 LoadConfig()
{
    IMAGE_LOAD_CONFIG_DIRECTORY32 c{};
    c.Size = sizeof(c); // 0x48: the 32-bit layout up to SEHandlerCount, as Windows 7 has it
    c.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32; // DependentLoadFlags in newer headers
    // No SafeSEH table (SEHandlerTable 0): the image states nothing about its handlers.
    return c;
}

static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32) == 0x48, "the 32-bit layout up to SEHandlerCount");
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, Reserved1) == 0x36, "DependentLoadFlags' place");

} // namespace

// The name MSVC's loader-config object has; newer linkers fill the directory from it themselves.
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = LoadConfig();
