// DLLs the program loads itself come from System32 only, never from the program's folder
// (which may be a Downloads folder holding anything), nor from the current directory.
#pragma once

#include "ui/win.h"

namespace ui {

// Loads `name` (e.g. L"shcore.dll") from the System32 folder; null if it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);

// A function of a System32 DLL, looked up at run time, or null where this Windows lacks it.
// The DLL is loaded on first use and stays loaded.
template <class F> F SystemFunction(const wchar_t* dll, const char* function)
{
    HMODULE module = GetModuleHandleW(dll); // already in the process: no search at all
    if (!module)
        module = LoadSystemLibrary(dll);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, function))) : nullptr;
}

} // namespace ui
