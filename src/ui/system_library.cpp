#include "ui/system_library.h"

namespace ui {

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    // A full path: the search order never comes into it, with or without the search
    // restrictions of newer systems (Windows 7 has LOAD_LIBRARY_SEARCH_SYSTEM32 only with an update).
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    UINT at = n;
    if (path[at - 1] != L'\\')
        path[at++] = L'\\';
    for (const wchar_t* p = name; *p; ++p) {
        if (at + 1 >= MAX_PATH)
            return nullptr;
        path[at++] = *p;
    }
    path[at] = L'\0';
    // Its own dependencies are looked up beside it, in System32, first.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace ui
