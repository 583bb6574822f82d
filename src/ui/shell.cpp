#include "ui/shell.h"

#include "ui/system_library.h"

#include <objbase.h>
#include <shellapi.h>

namespace ui {

HINSTANCE ShellExecuteW(HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show)
{
    static bool comInitialised = false;
    if (!comInitialised) {
        // S_FALSE or RPC_E_CHANGED_MODE: COM was already there, which serves as well.
        RequiredSystemFunction<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx")(
            nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        comInitialised = true;
    }
    static const auto shellExecute = RequiredSystemFunction<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    return shellExecute(owner, operation, file, parameters, directory, show);
}

} // namespace ui
