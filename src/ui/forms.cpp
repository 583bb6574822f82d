#include "ui/forms.h"

#include "ui/placement.h"
#include "ui/system_library.h"

#include <commctrl.h>

#include <algorithm>

namespace ui {

namespace {

TApplication gApplication;

// WM_GETDPISCALEDSIZE, of Windows 10 1703: above the WINVER the program is built for.
constexpr UINT kGetDpiScaledSize = 0x02E4;

} // namespace

TApplication* Application = &gApplication;

int ScreenPPI(HWND wnd)
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (wnd) {
        static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
        if (getDpiForWindow)
            if (const UINT dpi = getDpiForWindow(wnd))
                return static_cast<int>(dpi);
        // only where user32 lacks the above: no shcore.dll to load on Windows 10
        static const auto getDpiForMonitor = SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
        UINT x = 0, y = 0;
        if (getDpiForMonitor &&
            SUCCEEDED(getDpiForMonitor(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) &&
            y > 0)
            return static_cast<int>(y);
    }
    const int dpi = GetDeviceCaps(ClientDC().Get(), LOGPIXELSY);
    return dpi > 0 ? dpi : TControl::kDesignPPI;
}

// ---------------- TForm ----------------

TForm::TForm(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetVisible(false);
}

TForm::~TForm() { Application->FormDestroyed(this); }

void TForm::Free()
{
    if (!FDestroyed) {
        FDestroyed = true;
        if (OnDestroy)
            OnDestroy(this);
    }
    delete this;
}

void TForm::FrameStyles(DWORD& style, DWORD& exStyle) const
{
    style = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    exStyle = Application->MainFormOnTaskBar ? WS_EX_APPWINDOW : 0;
    if (FBorderStyle == TFormBorderStyle::bsDialog) {
        style |= WS_CAPTION | WS_SYSMENU;
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    }
}

void TForm::FillCreateParams(CreateParams& p)
{
    FrameStyles(p.style, p.exStyle);
    p.caption = FCaption;
    p.x = FLeft;
    p.y = FTop;
    p.width = FWidth;
    p.height = FHeight;
}

TRect TForm::OuterForClient(int clientWidth, int clientHeight, int ppi) const
{
    DWORD style, exStyle;
    FrameStyles(style, exStyle);
    RECT r{0, 0, clientWidth, clientHeight};
    // Caption and frame at the window's own DPI (Windows 10 1607 and later); older systems draw
    // them at the system DPI, which is what AdjustWindowRectEx gives.
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = SystemFunction<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    const int dpi = ppi > 0 ? ppi : ScreenPPI(HandleAllocated() ? Handle() : nullptr);
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return TRect{r.left, r.top, r.right, r.bottom};
}

void TForm::RememberDesign()
{
    TCustomControl::RememberDesign();
    FDesignClientWidth = ClientWidth();
    FDesignClientHeight = ClientHeight();
}

void TForm::ScaleBounds()
{
    if (HandleAllocated())
        return;
    SetClientWidth(ScaleValue(FDesignClientWidth));
    SetClientHeight(ScaleValue(FDesignClientHeight));
}

// The window's own caption and taskbar icons at its monitor's scale, each from the image of that
// size: the class's icons are the system scale's, which a monitor of another scale would stretch.
// They follow the DPI Windows gives the window, whatever scale the form is laid out at.
void TForm::MonitorPPIChanged(int ppi)
{
    if (ppi == FMonitorPPI)
        return;
    FMonitorPPI = ppi;
    if (!HandleAllocated())
        return;
    using MetricsForDpiFn = int(WINAPI*)(int, UINT);
    static const auto metricsForDpi = SystemFunction<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
    auto size = [&](int index, int at96) { return metricsForDpi ? metricsForDpi(index, static_cast<UINT>(ppi)) : ScaleToPPI(at96, ppi); };
    GdiObject<HICON> caption(ApplicationIcon(size(SM_CXSMICON, 16))), large(ApplicationIcon(size(SM_CXICON, 32)));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(caption.Get()));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.Get()));
    FSmallIcon = std::move(caption); // the ones replaced are freed only now
    FBigIcon = std::move(large);
}

TSize TForm::FrameSize(int ppi) const
{
    const TRect frame = OuterForClient(0, 0, ppi);
    return TSize{frame.Width(), frame.Height()};
}

TRect TForm::ClientRect() const
{
    if (HandleAllocated()) {
        RECT r;
        GetClientRect(Handle(), &r);
        return TRect{0, 0, r.right, r.bottom};
    }
    const TRect frame = OuterForClient(0, 0);
    return TRect{0, 0, std::max(0, FWidth - frame.Width()), std::max(0, FHeight - frame.Height())};
}

void TForm::SetClientWidth(int v)
{
    SetWidth(v + OuterForClient(0, 0).Width());
}

void TForm::SetClientHeight(int v)
{
    SetHeight(v + OuterForClient(0, 0).Height());
}

void TForm::SetCaption(const UnicodeString& v)
{
    FCaption = v;
    if (HandleAllocated())
        SetWindowTextW(Handle(), W(v));
}

void TForm::SetBorderStyle(TFormBorderStyle v)
{
    if (v == FBorderStyle)
        return;
    FBorderStyle = v;
    if (!HandleAllocated())
        return;
    DWORD style, exStyle;
    FrameStyles(style, exStyle);
    if (IsWindowVisible(Handle()))
        style |= WS_VISIBLE;
    SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
    SetWindowLongPtrW(Handle(), GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
    // The outer rectangle stays where it is; only the frame is redrawn around a new client area.
    // In an update, with the next move or at its end: a frame changed on a window about to
    // shrink would cost a reshape of the large one first.
    FFrameChanged = true;
    if (!FUpdating)
        PlaceWindow();
}

void TForm::PlaceWindow()
{
    const UINT frame = std::exchange(FFrameChanged, false) ? SWP_FRAMECHANGED : 0;
    SetWindowPos(Handle(), nullptr, FLeft, FTop, FWidth, FHeight, frame | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::BoundsChanged(const TRect& old)
{
    if (FSyncing)
        return;
    if (HandleAllocated())
        PlaceWindow();
    else if (old.Width() != FWidth || old.Height() != FHeight)
        Realign();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    // Under Wine, after a change of the monitor layout, the X server can hold the window
    // elsewhere than Wine's record of it, and a move to the same rectangle puts it right.
    // Windows never differs from its record, so there it changes nothing.
    if (HandleAllocated() && Bounds(left, top, width, height) == BoundsRect()) {
        PlaceWindow();
        return;
    }
    TCustomControl::SetBounds(left, top, width, height);
}

void TForm::SyncBoundsFromWindow()
{
    RECT r;
    GetWindowRect(Handle(), &r);
    FSyncing = true;
    TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    FSyncing = false;
}

void TForm::VisibleChanged()
{
    if (HandleAllocated() && !Visible())
        ShowWindow(Handle(), SW_HIDE);
}

namespace {

MONITORINFO InfoOf(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    return info;
}

TRect ToTRect(const RECT& r) { return TRect{r.left, r.top, r.right, r.bottom}; }

} // namespace

TRect TForm::NearestMonitorRect() const
{
    return ToTRect(InfoOf(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST)).rcMonitor);
}

TRect TForm::NearestWorkArea() const
{
    return ToTRect(InfoOf(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST)).rcWork);
}

TRect TForm::DestinationWorkArea() const
{
    POINT pointer;
    if (FSizeMoving && GetCursorPos(&pointer))
        return ToTRect(InfoOf(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST)).rcWork);
    return NearestWorkArea();
}

TForm* GetParentForm(const TControl& control)
{
    const TControl* c = &control;
    while (c->Parent())
        c = c->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

TRect ReachableBounds(const TRect& bounds)
{
    const RECT r{bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
    if (MonitorFromRect(&r, MONITOR_DEFAULTTONULL))
        return bounds;
    return InsideArea(bounds, WorkAreaOf(bounds));
}

TRect WorkAreaOf(const TRect& place)
{
    const RECT r{place.Left, place.Top, place.Right, place.Bottom};
    return ToTRect(InfoOf(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST)).rcWork);
}

void TForm::Show()
{
    HandleNeeded();
    if (!FShownOnce && FPosition == TPosition::poScreenCenter)
        SetBoundsRect(CentredOnMonitor(TSize{FWidth, FHeight}, NearestMonitorRect(), NearestWorkArea()));
    FShownOnce = true;
    TControl::SetVisible(true);
    ShowWindow(Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(Handle());
    if (!FActiveControl || !FActiveControl->CanFocus())
        SelectNext(true);
    else
        FActiveControl->SetFocus();
    UpdateWindow(Handle());
}

void TForm::BeginUpdate()
{
    DisableAlign();
    // Only a shown window: WM_SETREDRAW TRUE would show a hidden one.
    if (FUpdating++ == 0 && HandleAllocated() && IsWindowVisible(Handle())) {
        GetWindowRect(Handle(), &FHeldArea);
        SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
        FRedrawHeld = true;
    }
}

void TForm::EndUpdate()
{
    const bool last = --FUpdating == 0;
    if (last && FFrameChanged && HandleAllocated())
        PlaceWindow();
    EnableAlign();
    if (last && std::exchange(FRedrawHeld, false) && HandleAllocated()) {
        SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        // While the window was marked hidden, nothing beneath it was told to repaint what it
        // uncovered; without desktop composition the old pixels would stay there.
        HWND desktop = GetDesktopWindow();
        MapWindowPoints(nullptr, desktop, reinterpret_cast<POINT*>(&FHeldArea), 2);
        RedrawWindow(desktop, &FHeldArea, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void TForm::Close()
{
    SetVisible(false);
    if (Application->MainForm() == this)
        Application->Terminate();
}

void TForm::SetActiveControl(TWinControl* v)
{
    FActiveControl = v;
    if (v && HandleAllocated() && IsWindowVisible(Handle()) && v->CanFocus())
        v->SetFocus();
}

void TForm::FocusChanged(TWinControl* control)
{
    if (control != this)
        FActiveControl = control;
}

std::vector<TWinControl*> TForm::TabList() const
{
    std::vector<TWinControl*> list;
    std::function<void(const TWinControl&)> collect = [&](const TWinControl& parent) {
        std::vector<TWinControl*> children;
        for (TControl* c : parent.Controls())
            if (auto* w = dynamic_cast<TWinControl*>(c))
                children.push_back(w);
        std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
            return unsigned(a->TabOrder()) < unsigned(b->TabOrder()); // unset (-1) last
        });
        for (TWinControl* w : children) {
            if (!w->Showing())
                continue;
            if (w->CanFocus())
                list.push_back(w);
            collect(*w);
        }
    };
    collect(*this);
    return list;
}

void TForm::SelectNext(bool forward)
{
    const auto list = TabList();
    if (list.empty())
        return;
    const auto it = std::find(list.begin(), list.end(), FindControl(GetFocus()));
    std::size_t index;
    if (it == list.end())
        index = forward ? 0 : list.size() - 1;
    else {
        const std::size_t at = static_cast<std::size_t>(it - list.begin());
        index = forward ? (at + 1) % list.size() : (at + list.size() - 1) % list.size();
    }
    list[index]->SetFocus();
}

bool TForm::PreviewKey(MSG& msg)
{
    TShiftState shift = KeyShift();
    if (HIWORD(msg.lParam) & KF_REPEAT) // the key was already down: auto-repeat
        shift |= ssRepeat;
    if (FKeyPreview && OnKeyDown) {
        std::uint16_t key = static_cast<std::uint16_t>(msg.wParam);
        OnKeyDown(this, key, shift);
        if (key == 0)
            return true;
        msg.wParam = key;
    }
    if (msg.message != WM_KEYDOWN || (shift & (ssCtrl | ssAlt)))
        return false;
    if (msg.wParam == VK_TAB) {
        SelectNext((shift & ssShift) == 0);
        return true;
    }
    const auto key = static_cast<std::uint16_t>(msg.wParam);
    for (TWinControl* c = FindControl(GetFocus()); c; c = c->Parent())
        if (c->DialogKey(key, shift))
            return true;
    return false;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            if (FActiveControl && FActiveControl->CanFocus())
                FActiveControl->SetFocus();
            else
                SelectNext(true);
            return 0;
        }
        if (OnDeactivate)
            OnDeactivate(this);
        break;
    case WM_WINDOWPOSCHANGED:
        SyncBoundsFromWindow();
        break; // the default sends WM_SIZE, which realigns
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
        FSizeMoving = msg == WM_ENTERSIZEMOVE;
        break;
    case kGetDpiScaledSize: // before WM_DPICHANGED: the size its rectangle will have
        if (OnGetDpiScaledSize && FBorderStyle != TFormBorderStyle::bsNone) {
            auto& pending = *reinterpret_cast<SIZE*>(lParam);
            TSize size{pending.cx, pending.cy};
            const int dpi = static_cast<int>(wParam);
            int at = dpi;
            OnGetDpiScaledSize(this, dpi, size, at);
            pending = SIZE{size.Width, size.Height};
            return TRUE;
        }
        break;
    case WM_DPICHANGED: { // e.g. dragged onto a monitor of another scale
        const int old = FMonitorPPI, dpi = HIWORD(wParam);
        MonitorPPIChanged(dpi);
        {
            // Laid out once and painted once, with what the program's handler changes.
            const TUpdateScope once(*this);
            // A framed window takes the rectangle Windows suggests, which keeps it under the
            // mouse while it is dragged across; there it is laid out at the scale its program
            // names. A borderless one is placed by its program (a full-screen view covers its
            // monitor): the suggestion would show it shrunk first.
            const bool framed = FBorderStyle != TFormBorderStyle::bsNone;
            if (framed) {
                const RECT& r = *reinterpret_cast<const RECT*>(lParam);
                SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            if (FScaled) {
                int at = dpi;
                if (framed && OnGetDpiScaledSize) {
                    TSize size{FWidth, FHeight};
                    OnGetDpiScaledSize(this, dpi, size, at);
                }
                ScaleForPPI(at);
            }
            if (OnAfterMonitorDpiChanged)
                OnAfterMonitorDpiChanged(this, old, dpi);
        }
        return 0;
    }
    case WM_DISPLAYCHANGE:
        if (OnDisplayChange)
            OnDisplayChange(this);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_SCREENSAVE && !FAllowScreenSaver)
            return 0;
        break;
    }
    return TCustomControl::WndProc(msg, wParam, lParam);
}

// ---------------- TApplication ----------------

TApplication::TApplication() : TComponent(nullptr)
{
    ApplicationHandleException = [](const std::exception& e) { Application->HandleException(e); };
}

TApplication::~TApplication()
{
    while (!Components().empty()) {
        if (auto* form = dynamic_cast<TForm*>(Components().back()))
            form->Free();
        else
            delete Components().back();
    }
}

void TApplication::Initialize()
{
    // Wine's uxtheme loads msimg32 by its bare name, which would search the program's folder;
    // already in the process, it is found there.
    RequireSystemLibrary(L"msimg32.dll");
    // By name, so the manifest's Common Controls 6 answers; the program does not import comctl32.
    const auto initCommonControls =
        RequiredSystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    initCommonControls(&icc);
}

void TApplication::Terminate()
{
    FTerminated = true;
    PostQuitMessage(0);
}

void TApplication::HandleException(const std::exception& e)
{
    HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : nullptr;
    // Before the title is set (start-up fails early), the system's own caption for errors.
    MessageBoxW(owner, W(Widen(e.what())), Title.empty() ? nullptr : W(Title), MB_OK | MB_ICONERROR);
}

bool TApplication::ProcessMessage(MSG& msg)
{
    try {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            TWinControl* target = FindControl(msg.hwnd);
            TForm* form = target ? GetParentForm(*target) : nullptr;
            if (form && form->PreviewKey(msg))
                return true;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) { // a handler may throw anything; the loop must go on all the same
        HandleException(std::runtime_error("unknown error"));
    }
    return true;
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        ProcessMessage(msg);
    }
}

void TApplication::Run()
{
    if (!FMainForm)
        return;
    FMainForm->Show();
    MSG msg;
    while (!FTerminated && GetMessageW(&msg, nullptr, 0, 0) > 0)
        ProcessMessage(msg);
    while (!Components().empty()) {
        if (auto* form = dynamic_cast<TForm*>(Components().back()))
            form->Free();
        else
            delete Components().back();
    }
    FMainForm = nullptr;
}

} // namespace ui
