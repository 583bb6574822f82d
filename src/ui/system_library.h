// DLLs the program loads itself come from System32 only, never from the program's folder
// (which may be a Downloads folder holding anything), nor from the current directory.
#pragma once

#include "ui/win.h"

namespace ui {

// Takes the program's folder and the current directory out of the DLL search of this process:
// System32 only where the system can (Windows 8, Windows 7 with KB2533623), else at least no
// current directory. The program's first statement, before anything loads a DLL by name.
void RestrictDllSearch();

// Loads `name` (e.g. L"shcore.dll") from the System32 folder, or from the side-by-side store
// where the manifest names it (Common Controls 6); null if it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);
// What LoadSystemLibrary does where the system lacks LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7
// without KB2533623): Common Controls by name, through the manifest; every other DLL by its
// full System32 path.
HMODULE LoadSystemLibraryWithoutSearchFlags(const wchar_t* name);

// A function of a System32 DLL, looked up at run time, or null where this Windows lacks it.
// The DLL is loaded on first use and stays loaded.
template <class F> F SystemFunction(const wchar_t* dll, const char* function)
{
    HMODULE module = GetModuleHandleW(dll); // already in the process: no search at all
    if (!module)
        module = LoadSystemLibrary(dll);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, function))) : nullptr;
}

// For what the program cannot do without, the same, but a missing DLL or function throws a
// std::runtime_error that says which. There is no other folder to fall back to.
HMODULE RequireSystemLibrary(const wchar_t* name);
[[noreturn]] void ThrowSystemFunctionMissing(const wchar_t* dll, const char* function);
template <class F> F RequiredSystemFunction(const wchar_t* dll, const char* function)
{
    if (F f = SystemFunction<F>(dll, function))
        return f;
    ThrowSystemFunctionMissing(dll, function);
}

} // namespace ui
