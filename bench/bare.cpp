// The yardstick for launch and leave times: the least a Win32 program does to show a
// dialog-sized window of the same frame and size as Pixelvista's dialog, painted in the
// button-face colour. Enter makes it cover its monitor without a frame, Esc puts frame and
// bounds back: the same changes of window state as Pixelvista's start and leave.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static const DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
static const DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_APPWINDOW;
static RECT gSaved;
static bool gFull = false;

static void SetFrame(HWND wnd, DWORD style, DWORD exStyle, const RECT& r)
{
    SetWindowLongPtrW(wnd, GWL_STYLE, static_cast<LONG_PTR>(style | WS_VISIBLE));
    SetWindowLongPtrW(wnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    SetWindowPos(wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
}

static LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && !gFull) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info);
        GetWindowRect(wnd, &gSaved);
        SetFrame(wnd, WS_POPUP, WS_EX_APPWINDOW, info.rcMonitor);
        gFull = true;
        return 0;
    }
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE && gFull) {
        SetFrame(wnd, kDialogStyle, kDialogExStyle, gSaved);
        gFull = false;
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"BareWindow";
    RegisterClassW(&wc);

    const int width = 480, height = 320;
    HWND wnd = CreateWindowExW(kDialogExStyle, wc.lpszClassName, L"Bare window", kDialogStyle,
                               (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr,
                               nullptr, instance, nullptr);
    ShowWindow(wnd, show);
    UpdateWindow(wnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
