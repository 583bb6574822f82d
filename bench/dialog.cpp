// The yardstick for launch time: the dialog page of Pixelvista written the plain Win32 way. The
// same manifest (Common Controls 6, per-monitor DPI aware), a window of the dialog's frame and
// size, and the page's five controls at their places, made with CreateWindowEx and given the
// same fonts with WM_SETFONT: three labels, the check button (focused) and the read-only link
// edit in blue underlined Tahoma. No form description, no picture, no control library.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>

namespace {

const DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
const DWORD kDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_APPWINDOW;

int gPPI = 96;
HFONT gFont = nullptr, gLinkFont = nullptr;
HWND gLink = nullptr;

int Scale(int v) { return MulDiv(v, gPPI, 96); }

HFONT MakeFont(BYTE charset, BOOL underline)
{
    return CreateFontW(-Scale(11), 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, HFONT font)
{
    HWND wnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y), Scale(w), Scale(h),
                               parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return wnd;
}

LRESULT CALLBACK WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CTLCOLORSTATIC: // labels and the read-only edit: the dialog's face, the link in blue
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        if (reinterpret_cast<HWND>(lParam) == gLink)
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    HDC screen = GetDC(nullptr);
    gPPI = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    gFont = MakeFont(RUSSIAN_CHARSET, FALSE);
    gLinkFont = MakeFont(DEFAULT_CHARSET, TRUE);

    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"YardstickDialog";
    RegisterClassW(&wc);

    const int width = Scale(480), height = Scale(320);
    HWND wnd = CreateWindowExW(kDialogExStyle, wc.lpszClassName, L"Pixelvista v0.91", kDialogStyle,
                               (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr,
                               instance, nullptr);
    // Labels one line each, wide enough for their text in any Tahoma (ours size themselves to it).
    const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    Child(wnd, L"STATIC", L"v0.91 © 2026 Pixelvista Project", label, 18, 202, 300, 13, gFont);
    Child(wnd, L"STATIC", L"Подробнее о проверке на дефектные пиксели:", label, 18, 234, 300, 13, gFont);
    Child(wnd, L"STATIC", L"Утилита для проверки ЖК-монитора", label, 18, 185, 300, 13, gFont);
    HWND button = Child(wnd, L"BUTTON", L"Проверка на дефектные пиксели", WS_TABSTOP | BS_PUSHBUTTON, 18, 18, 203,
                        25, gFont);
    gLink = Child(wnd, L"EDIT", L"http://pv.test/notes/lcd/dead_pixels/",
                  WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT | ES_READONLY, 19, 251, 212, 18, gLinkFont);
    ShowWindow(wnd, show);
    SetFocus(button);
    UpdateWindow(wnd);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(wnd, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DeleteObject(gFont);
    DeleteObject(gLinkFont);
    return 0;
}
