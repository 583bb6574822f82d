#include "ui/system_library.h"

#include <stdexcept>
#include <string>

namespace ui {

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32 and SetDefaultDllDirectories came with Windows 8; Windows 7 has
// them only with KB2533623. AddDllDirectory tells, as the update's documentation says.
bool SearchFlagsKnown()
{
    static const bool known = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr;
    return known;
}

// `name` in the System32 folder, as a full path in `path`; false where it does not fit.
bool SystemPath(const wchar_t* name, wchar_t (&path)[MAX_PATH])
{
    UINT at = GetSystemDirectoryW(path, MAX_PATH);
    if (at == 0 || at >= MAX_PATH)
        return false;
    if (path[at - 1] != L'\\')
        path[at++] = L'\\';
    for (const wchar_t* p = name; *p; ++p) {
        if (at + 1 >= MAX_PATH)
            return false;
        path[at++] = *p;
    }
    path[at] = L'\0';
    return true;
}

std::string Utf8(const wchar_t* s)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 1 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, s, -1, &out[0], n, nullptr, nullptr);
    return out;
}

[[noreturn]] void ThrowLibraryMissing(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    throw std::runtime_error("the system library " + Utf8(SystemPath(name, path) ? path : name) +
                             " could not be loaded");
}

} // namespace

void RestrictDllSearch()
{
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = SystemFunction<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L""); // the program's folder stays first: LoadSystemLibrary names full paths
}

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    // By name where the search can be held to System32: the side-by-side assembly that the
    // manifest names (Common Controls 6) is still found, and the DLL's own imports come from
    // System32 too.
    if (SearchFlagsKnown())
        return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadSystemLibraryWithoutSearchFlags(name);
}

HMODULE LoadSystemLibraryWithoutSearchFlags(const wchar_t* name)
{
    // Common Controls by its bare name all the same: the manifest's side-by-side redirection
    // comes before the program's folder in the search, and gives version 6. A full path would
    // bypass the redirection and load System32's version 5.82, without visual styles.
    if (lstrcmpiW(name, L"comctl32.dll") == 0)
        return LoadLibraryW(name);
    // The others by full path, so the search order never comes into it; the DLL's dependencies
    // are then looked up beside it, in System32, first.
    wchar_t path[MAX_PATH];
    return SystemPath(name, path) ? LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : nullptr;
}

HMODULE RequireSystemLibrary(const wchar_t* name)
{
    if (HMODULE module = GetModuleHandleW(name))
        return module;
    if (HMODULE module = LoadSystemLibrary(name))
        return module;
    ThrowLibraryMissing(name);
}

void ThrowSystemFunctionMissing(const wchar_t* dll, const char* function)
{
    if (!GetModuleHandleW(dll))
        ThrowLibraryMissing(dll);
    throw std::runtime_error(std::string(function) + " is missing from the system library " + Utf8(dll));
}

} // namespace ui
