// Opening things through the Windows shell.
#pragma once

#include "ui/win.h"

namespace ui {

// ShellExecuteW of System32's shell32, which is loaded on the first call: starting the program
// needs none of it. Before that first call, COM is initialised on this (the one GUI) thread,
// apartment-threaded, as the shell's documentation asks of its callers; it stays so.
// Throws std::runtime_error where shell32 or ole32 cannot be loaded from System32.
HINSTANCE ShellExecuteW(HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show);

} // namespace ui
