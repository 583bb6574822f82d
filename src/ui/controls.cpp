#include "ui/controls.h"

#include "ui/system_library.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <new>
#include <unordered_map>

namespace ui {

TShiftState KeyShift()
{
    // One read of the whole state: under Wine each GetKeyState is a round trip to wineserver.
    BYTE keys[256];
    if (!GetKeyboardState(keys))
        return 0;
    TShiftState s = 0;
    if (keys[VK_SHIFT] & 0x80) s |= ssShift;
    if (keys[VK_CONTROL] & 0x80) s |= ssCtrl;
    if (keys[VK_MENU] & 0x80) s |= ssAlt;
    return s;
}

namespace {

// The subclassing functions of Common Controls, from the copy the manifest selects, looked up
// once: the program does not import comctl32.
struct Subclassing {
    decltype(&SetWindowSubclass) set;
    decltype(&DefSubclassProc) def;
    decltype(&RemoveWindowSubclass) remove;
};

const Subclassing& CommonControls()
{
    static const Subclassing s{
        RequiredSystemFunction<decltype(&SetWindowSubclass)>(L"comctl32.dll", "SetWindowSubclass"),
        RequiredSystemFunction<decltype(&DefSubclassProc)>(L"comctl32.dll", "DefSubclassProc"),
        RequiredSystemFunction<decltype(&RemoveWindowSubclass)>(L"comctl32.dll", "RemoveWindowSubclass")};
    return s;
}

const wchar_t kOwnClass[] = L"PixelvistaWindow";

// The windows this thread made for controls, and the one way from a window handle to its
// control: for every message to a window of our own class, and for the handles that messages
// name (WM_COMMAND's and WM_CTLCOLOR*'s lParam). What it closes: a named handle may be any
// program's window, and whatever a window carries (its extra bytes, its properties) any program
// can write with SetWindowLongPtrW or SetPropW. Only this thread writes here: on WM_NCCREATE
// (for a system control, right after CreateWindowEx) and on WM_NCDESTROY. A system control's
// messages reach their control through Common Controls' subclassing, whose window property is
// comctl32's to guard.
// Never destroyed: a window can outlive every static object (a form freed after Run, at exit),
// and it still takes itself out on WM_NCDESTROY.
std::unordered_map<HWND, TWinControl*>& OwnWindows()
{
    static auto* const windows = new std::unordered_map<HWND, TWinControl*>;
    return *windows;
}

// Where our windows last saw the pointer, in screen pixels. Windows sends WM_MOUSEMOVE also
// when a window appears, moves or repaints under a pointer that stays put: only a message from
// another place is a move of the mouse. First taken before the first window exists, so that
// the program's own window appearing under a resting pointer is no move either.
POINT& LastPointer()
{
    static POINT last = [] {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }();
    return last;
}

// Records the pointer at client point (x, y) of `wnd`; true when that is somewhere new.
bool PointerMovedTo(HWND wnd, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(wnd, &p);
    POINT& last = LastPointer();
    const bool moved = p.x != last.x || p.y != last.y;
    last = p;
    return moved;
}

void RegisterOwnClass(WNDPROC proc)
{
    static bool registered = false;
    if (registered)
        return;
    LastPointer(); // where the pointer rests before the program's first window shows
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr; // every pixel is painted once, by WM_PAINT: no erase, no flash
    wc.lpszClassName = kOwnClass;
    // Each size from its own image: LoadIcon gives only the large one, and the system would
    // shrink it for the caption.
    wc.hIcon = ApplicationIcon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = ApplicationIcon(GetSystemMetrics(SM_CXSMICON));
    if (!RegisterClassExW(&wc))
        throw std::runtime_error("cannot register the window class (error " + std::to_string(GetLastError()) + ")");
    registered = true;
}

TShiftState MouseShift(WPARAM wParam)
{
    TShiftState s = KeyShift();
    if (wParam & MK_LBUTTON) s |= ssLeft;
    if (wParam & MK_RBUTTON) s |= ssRight;
    if (wParam & MK_MBUTTON) s |= ssMiddle;
    return s;
}

} // namespace

TWinControl* FindControl(HWND wnd)
{
    const auto& windows = OwnWindows();
    const auto found = windows.find(wnd);
    return found != windows.end() ? found->second : nullptr;
}

void (*ApplicationHandleException)(const std::exception& e) = nullptr;

LRESULT GuardedWndProc(TWinControl* control, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    try {
        return control->WndProc(msg, wParam, lParam);
    } catch (const std::exception& e) {
        if (ApplicationHandleException)
            ApplicationHandleException(e);
    } catch (...) {
        if (ApplicationHandleException)
            ApplicationHandleException(std::runtime_error("unknown error"));
    }
    (void)wnd;
    return 0;
}

// ---------------- TControl ----------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    FFont.OnChange = [this] {
        if (!FSettingParentFont)
            FParentFont = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    FFont.OnChange = nullptr;
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::SetParentComponent(TComponent* Parent)
{
    if (auto* p = dynamic_cast<TWinControl*>(Parent))
        SetParent(p);
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    if (FParent)
        FParent->RemoveControl(this);
    FParent = AParent;
    if (FParent) {
        FParent->InsertControl(this);
        ParentFontChanged();
        ParentColorChanged();
    }
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight)
        return;
    const TRect old = BoundsRect();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    BoundsChanged(old);
}

void TControl::BoundsChanged(const TRect& old)
{
    if (FParent && FParent->HandleAllocated() && FVisible) {
        RECT r{old.Left, old.Top, old.Right, old.Bottom};
        InvalidateRect(FParent->Handle(), &r, FALSE);
        Invalidate();
    }
    if (FAlign != TAlign::alNone)
        RequestRealign();
}

void TControl::SetAlign(TAlign v)
{
    if (v == FAlign)
        return;
    FAlign = v;
    RequestRealign();
}

void TControl::RequestRealign()
{
    if (FParent)
        FParent->Realign();
}

void TControl::SetVisible(bool v)
{
    if (v == FVisible)
        return;
    FVisible = v;
    VisibleChanged();
}

void TControl::VisibleChanged()
{
    if (FParent && FParent->HandleAllocated()) {
        RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        InvalidateRect(FParent->Handle(), &r, FALSE);
    }
    if (FAlign != TAlign::alNone)
        RequestRealign();
}

bool TControl::Showing() const
{
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible)
            return false;
    return true;
}

void TControl::SetParentFont(bool v)
{
    FParentFont = v;
    if (v)
        ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!FParentFont || !FParent)
        return;
    FSettingParentFont = true;
    FFont.Assign(*FParent->Font());
    FSettingParentFont = false;
}

void TControl::FontChanged()
{
    AdjustSize();
    Invalidate();
}

void TControl::SetColor(TColor v)
{
    FParentColor = false;
    if (v == FColor)
        return;
    FColor = v;
    ColorChanged();
}

void TControl::SetParentColor(bool v)
{
    FParentColor = v;
    if (v)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!FParentColor || !FParent || FParent->Color() == FColor)
        return;
    FColor = FParent->Color();
    ColorChanged();
}

void TControl::SystemColorsChanged()
{
    FBackground.SystemColorsChanged();
    Invalidate();
}

void TControl::Invalidate()
{
    if (FParent && FParent->HandleAllocated() && Showing()) {
        RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        InvalidateRect(FParent->Handle(), &r, FALSE);
    }
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

bool ShowCursorOf(TCursor cursor)
{
    switch (cursor) {
    case TCursor::crDefault:
        return false;
    case TCursor::crArrow:
        ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return true;
    case TCursor::crHandPoint:
        ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return true;
    case TCursor::crNone:
        ::SetCursor(nullptr);
        return true;
    }
    return false;
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TControl::SetCursor(TCursor v)
{
    if (v == FCursor)
        return;
    FCursor = v;
    auto* own = dynamic_cast<TWinControl*>(this);
    if (TWinControl* wnd = own ? own : FParent)
        wnd->UpdateCursor();
}

IPopupMenu* TControl::EffectivePopupMenu() const
{
    for (const TControl* c = this; c; c = c->FParent)
        if (c->FPopupMenu)
            return c->FPopupMenu;
    return nullptr;
}

void TControl::ScaleForPPI(int ppi)
{
    if (ppi <= 0)
        return;
    ppi = LayoutPPI(ppi);
    if (ppi == FCurrentPPI)
        return;
    if (FCurrentPPI == kDesignPPI)
        RememberDesign();
    ChangeScale(ppi);
}

void TControl::RememberDesign()
{
    FDesignBounds = ReferenceBounds();
    FDesignFontHeight = FFont.Height();
}

void TControl::ChangeScale(int ppi)
{
    FCurrentPPI = ppi;
    if (!FParentFont || !FParent) // the others follow their parent's font
        FFont.SetHeight(ScaleToPPI(FDesignFontHeight, ppi));
    ScaleBounds();
}

void TControl::ScaleBounds()
{
    const TRect& d = FDesignBounds;
    SetBounds(ScaleValue(d.Left), ScaleValue(d.Top), ScaleValue(d.Width()), ScaleValue(d.Height()));
}

// ---------------- TWinControl ----------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() { DetachChildren(); }

void TWinControl::DetachChildren()
{
    for (TControl* c : FControls)
        c->FParent = nullptr;
    FControls.clear();
}

void TWinControl::DestroyHandle()
{
    DetachChildren();
    if (FHandle)
        DestroyWindow(FHandle);
}

void TWinControl::InsertControl(TControl* c)
{
    FControls.push_back(c);
    if (HandleAllocated()) {
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->HandleNeeded();
        c->Invalidate();
    }
    if (c->Align() != TAlign::alNone)
        Realign();
}

void TWinControl::RemoveControl(TControl* c)
{
    auto it = std::find(FControls.begin(), FControls.end(), c);
    if (it == FControls.end())
        return;
    c->Invalidate();
    FControls.erase(it);
    if (c->Align() != TAlign::alNone)
        Realign();
}

void TWinControl::FillCreateParams(CreateParams& p)
{
    p.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    if (Visible())
        p.style |= WS_VISIBLE;
    if (FTabStop)
        p.style |= WS_TABSTOP;
    p.parent = FParent ? FParent->Handle() : nullptr;
    p.x = FLeft;
    p.y = FTop;
    p.width = FWidth;
    p.height = FHeight;
}

void TWinControl::HandleNeeded()
{
    if (!FHandle) {
        if (FParent && !FParent->HandleAllocated()) {
            FParent->HandleNeeded(); // creates ours too
            if (FHandle)
                return;
        }
        CreateParams p;
        FillCreateParams(p);
        HWND wnd = CreateHandle(p);
        if (!wnd)
            throw std::runtime_error("cannot create the window of " + Name + " (error " +
                                     std::to_string(GetLastError()) + ")");
        if (p.parent) // stored order is back to front
            SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ApplyFont();
        HandleCreated();
    }
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->HandleNeeded();
}

void TWinControl::FontChanged()
{
    ApplyFont();
    for (TControl* c : FControls)
        c->ParentFontChanged();
    TControl::FontChanged();
}

void TWinControl::ColorChanged()
{
    for (TControl* c : FControls)
        c->ParentColorChanged();
    Invalidate();
}

void TWinControl::SystemColorsChanged()
{
    // Windows sends the change to top-level windows only: each window passes it on.
    for (TControl* c : FControls) {
        auto* w = dynamic_cast<TWinControl*>(c);
        if (!w)
            c->SystemColorsChanged();
        else if (w->FHandle)
            SendMessageW(w->FHandle, WM_SYSCOLORCHANGE, 0, 0);
    }
    TControl::SystemColorsChanged();
}

void TWinControl::RememberDesign()
{
    TControl::RememberDesign();
    FDesignPadding = FPadding;
    for (TControl* c : FControls)
        c->RememberDesign();
}

void TWinControl::ChangeScale(int ppi)
{
    // One realignment at the end, not one for every child placed.
    FRealigning = true;
    TControl::ChangeScale(ppi);
    FPadding = TPadding{ScaleValue(FDesignPadding.Left), ScaleValue(FDesignPadding.Top),
                        ScaleValue(FDesignPadding.Right), ScaleValue(FDesignPadding.Bottom)};
    for (TControl* c : FControls)
        c->ChangeScale(ppi);
    FRealigning = false;
    Realign();
}

void TWinControl::SetPadding(const TPadding& p)
{
    FPadding = p;
    Realign();
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
}

void TWinControl::BoundsChanged(const TRect& old)
{
    if (FHandle)
        SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (old.Width() != FWidth || old.Height() != FHeight)
        Realign();
    if (Align() != TAlign::alNone)
        RequestRealign();
}

void TWinControl::VisibleChanged()
{
    if (FHandle && !Visible()) {
        // The focus must not stay in a window nobody sees: the keys and the Apps key's menu
        // would go there. It goes to the form, the top of the parent chain.
        HWND focus = GetFocus();
        if (focus && (focus == FHandle || IsChild(FHandle, focus))) {
            const TWinControl* top = this;
            while (top->FParent)
                top = top->FParent;
            if (top != this && top->FHandle)
                ::SetFocus(top->FHandle);
        }
    }
    if (FHandle)
        ShowWindow(FHandle, Visible() ? SW_SHOWNA : SW_HIDE);
    if (Align() != TAlign::alNone)
        RequestRealign();
}

void TWinControl::Invalidate()
{
    if (FHandle)
        InvalidateRect(FHandle, nullptr, FALSE);
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

bool TWinControl::CanFocus() const
{
    return FTabStop && Showing() && FHandle && IsWindowEnabled(FHandle);
}

void TWinControl::SetFocus()
{
    if (FHandle)
        ::SetFocus(FHandle);
}

namespace {

// The visible controls aligned to `align`, in the order they are placed: by `key` (top or left)
// ascending or descending, ties in stored order; without a key, in stored order. An insertion
// sort: the lists are a few controls long, and one function serves every side where
// std::stable_sort would bring its merge machinery once per comparator.
std::vector<TControl*> AlignedInOrder(const std::vector<TControl*>& controls, TAlign align,
                                      int (TControl::*key)() const, bool descending)
{
    std::vector<TControl*> list;
    for (TControl* c : controls) {
        if (!c->Visible() || c->Align() != align)
            continue;
        auto at = list.end();
        if (key)
            for (; at != list.begin(); --at) {
                const int before = ((*(at - 1))->*key)(), mine = (c->*key)();
                if (descending ? before >= mine : before <= mine)
                    break;
            }
        list.insert(at, c);
    }
    return list;
}

} // namespace

void TWinControl::EnableAlign()
{
    if (--FAlignDisabled == 0 && std::exchange(FAlignPending, false))
        Realign();
}

void TWinControl::Realign()
{
    if (FAlignDisabled > 0) {
        FAlignPending = true;
        return;
    }
    if (FRealigning || (ComponentState() & csLoading))
        return;
    FRealigning = true;
    TRect area = ClientRect();
    area.Left += FPadding.Left;
    area.Top += FPadding.Top;
    area.Right -= FPadding.Right;
    area.Bottom -= FPadding.Bottom;

    auto tops = AlignedInOrder(FControls, TAlign::alTop, &TControl::Top, false);
    for (TControl* c : tops) {
        c->SetBounds(area.Left, area.Top, area.Width(), c->Height());
        area.Top += c->Height();
    }
    auto bottoms = AlignedInOrder(FControls, TAlign::alBottom, &TControl::Top, true);
    for (TControl* c : bottoms) {
        c->SetBounds(area.Left, area.Bottom - c->Height(), area.Width(), c->Height());
        // a label whose height follows the new width: keep its bottom edge in place
        c->SetBounds(area.Left, area.Bottom - c->Height(), area.Width(), c->Height());
        area.Bottom -= c->Height();
    }
    auto lefts = AlignedInOrder(FControls, TAlign::alLeft, &TControl::Left, false);
    for (TControl* c : lefts) {
        c->SetBounds(area.Left, area.Top, c->Width(), area.Height());
        area.Left += c->Width();
    }
    auto rights = AlignedInOrder(FControls, TAlign::alRight, &TControl::Left, true);
    for (TControl* c : rights) {
        c->SetBounds(area.Right - c->Width(), area.Top, c->Width(), area.Height());
        area.Right -= c->Width();
    }
    for (TControl* c : AlignedInOrder(FControls, TAlign::alClient, nullptr, false))
        c->SetBounds(area.Left, area.Top, std::max(0, area.Width()), std::max(0, area.Height()));
    FRealigning = false;
}

TControl* TWinControl::ControlAt(int, int) const { return const_cast<TWinControl*>(this); }

// Presses and releases: a press reaches the control under the mouse, and a left press and
// release on the same control is its click.
void TWinControl::MouseButton(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    PointerMovedTo(FHandle, x, y); // a press or release moves nothing, but says where it is
    TControl* target = ControlAt(x, y);
    if (msg == WM_LBUTTONUP) {
        TControl* pressed = std::exchange(FMouseDownOn, nullptr);
        // System controls capture the mouse on a press: their release may land outside.
        RECT client;
        GetClientRect(FHandle, &client);
        const bool inside = PtInRect(&client, POINT{x, y}) != FALSE;
        if (pressed && pressed == target && inside)
            target->Click();
        return;
    }
    // The class has CS_DBLCLKS: the second press of a quick double click comes as ..DBLCLK.
    // It is a press like any other (each one advances the test), but it starts no second
    // click: the first press and release already made the double click's one click.
    const TMouseButton button = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK   ? TMouseButton::mbLeft
                                : msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ? TMouseButton::mbRight
                                                                                   : TMouseButton::mbMiddle;
    FMouseDownOn = msg == WM_LBUTTONDOWN ? target : nullptr;
    const POINT origin = target == this ? POINT{0, 0} : POINT{target->Left(), target->Top()};
    target->MouseDown(button, MouseShift(wParam), x - origin.x, y - origin.y);
}

void TWinControl::MouseMoved(WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (!PointerMovedTo(FHandle, x, y))
        return;
    TControl* target = ControlAt(x, y);
    const POINT origin = target == this ? POINT{0, 0} : POINT{target->Left(), target->Top()};
    target->MouseMove(MouseShift(wParam), x - origin.x, y - origin.y);
}

// WM_SETCURSOR over the client area: the cursor of the control under the pointer (ShowCursorOf).
bool TWinControl::MouseCursor(LPARAM lParam)
{
    if (LOWORD(lParam) != HTCLIENT)
        return false;
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(FHandle, &pt);
    return ShowCursorOf(ControlAt(pt.x, pt.y)->Cursor());
}

// Windows asks a window for its cursor (WM_SETCURSOR) when the mouse moves over it. A new
// cursor under a resting pointer is asked for here as that move would ask. Not while a window
// of this thread has the mouse captured: the cursor is then that window's to set.
void TWinControl::UpdateCursor()
{
    POINT pt;
    if (!FHandle || GetCapture() || !GetCursorPos(&pt) || WindowFromPoint(pt) != FHandle)
        return;
    const LRESULT hit = SendMessageW(FHandle, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    SendMessageW(FHandle, WM_SETCURSOR, reinterpret_cast<WPARAM>(FHandle), MAKELPARAM(hit, WM_MOUSEMOVE));
}

void TWinControl::ContextMenu(LPARAM lParam)
{
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (lParam == -1) { // from the keyboard: at the control's corner
        pt = POINT{0, 0};
        ClientToScreen(FHandle, &pt);
    }
    POINT client = pt;
    ScreenToClient(FHandle, &client);
    IPopupMenu* menu = ControlAt(client.x, client.y)->EffectivePopupMenu();
    if (menu && menu->AutoPopup())
        menu->Popup(pt.x, pt.y, GetAncestor(FHandle, GA_ROOT));
}

LRESULT TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SYSCOLORCHANGE:
        SystemColorsChanged();
        break;
    case WM_COMMAND:
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(lParam)))
            if (HIWORD(wParam) == BN_CLICKED) {
                c->Click();
                return 0;
            }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(lParam)))
            return c->WndProc(kReflected + msg, wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
        MouseButton(msg, wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        MouseMoved(wParam, lParam);
        break;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == FHandle && MouseCursor(lParam))
            return TRUE;
        break;
    case WM_CONTEXTMENU: // without a menu of ours, the class's own (an edit's) opens
        if (EffectivePopupMenu()) {
            ContextMenu(lParam);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        FocusChanged(this);
        break;
    }
    return DefaultHandler(msg, wParam, lParam);
}

bool TWinControl::DialogKey(std::uint16_t, TShiftState) { return false; }

void TWinControl::FocusChanged(TWinControl* control)
{
    if (FParent)
        FParent->FocusChanged(control);
}

void TWinControl::AttachHandle(HWND wnd)
{
    OwnWindows()[wnd] = this; // first: when the table cannot grow, the control keeps no handle
    FHandle = wnd;
}

LRESULT TWinControl::Dispatch(TWinControl* self, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_NCDESTROY)
        return GuardedWndProc(self, wnd, msg, wParam, lParam);
    self->HandleDestroying();
    OwnWindows().erase(wnd);
    const LRESULT result = self->DefaultHandler(msg, wParam, lParam);
    self->FHandle = nullptr;
    return result;
}

// ---------------- TCustomControl ----------------

TCustomControl::~TCustomControl() { DestroyHandle(); }

void TCustomControl::PaintBackground(HDC dc, const RECT& area)
{
    // Leave out what opaque graphic children cover, so no pixel is painted twice.
    SavedDC saved(dc);
    for (TControl* c : Controls()) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (g && g->Visible() && g->Opaque())
            ExcludeClipRect(dc, g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height());
    }
    FillRect(dc, &area, BackgroundBrush());
}

void TCustomControl::PaintGraphicChildren(HDC dc, const RECT& area)
{
    for (TControl* c : Controls()) {
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible() || g->Width() <= 0 || g->Height() <= 0)
            continue;
        RECT r{g->Left(), g->Top(), g->Left() + g->Width(), g->Top() + g->Height()}, hit;
        if (IntersectRect(&hit, &r, &area))
            g->Paint(dc);
    }
}

void TCustomControl::PaintClient(HDC dc, const RECT& area)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return;
    if (!FDoubleBuffered) {
        PaintBackground(dc, area);
        PaintGraphicChildren(dc, area);
        return;
    }
    MemoryDC mem(dc);
    GdiObject<HBITMAP> buffer(CreateCompatibleBitmap(dc, w, h));
    SelectIn select(mem.Get(), buffer.Get());
    SetViewportOrgEx(mem.Get(), -area.left, -area.top, nullptr);
    // patterns keep tiling from the client origin, not from the buffer's
    SetBrushOrgEx(mem.Get(), -area.left, -area.top, nullptr);
    PaintBackground(mem.Get(), area);
    PaintGraphicChildren(mem.Get(), area);
    BitBlt(dc, area.left, area.top, w, h, mem.Get(), area.left, area.top, SRCCOPY);
}

// WM_PRINTCLIENT: what WM_PAINT would show, into `dc`. Only the part inside the DC's clipping
// is painted: a themed child asks for the background under itself alone.
void TCustomControl::PrintClient(HDC dc, LPARAM flags)
{
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
        return;
    RECT area, clip;
    GetClientRect(Handle(), &area);
    if (GetClipBox(dc, &clip) != ERROR && !IntersectRect(&area, &area, &clip))
        return;
    PaintClient(dc, area);
}

// WM_PRINT's PRF_CHILDREN, which Wine's default handling leaves out: the visible child windows,
// bottom of the z-order first, each printed whole at its place. `dc` starts at the window's
// origin when the frame was printed too, else at the client's.
void TCustomControl::PrintChildren(HDC dc, bool withFrame)
{
    POINT client{0, 0};
    if (withFrame) {
        RECT window;
        GetWindowRect(Handle(), &window);
        ClientToScreen(Handle(), &client);
        client.x -= window.left;
        client.y -= window.top;
    }
    HWND child = GetWindow(Handle(), GW_CHILD);
    for (child = child ? GetWindow(child, GW_HWNDLAST) : nullptr; child; child = GetWindow(child, GW_HWNDPREV)) {
        if (!IsWindowVisible(child))
            continue;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&r), 2);
        SavedDC saved(dc);
        OffsetViewportOrgEx(dc, client.x + r.left, client.y + r.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    }
}

TGraphicControl* TCustomControl::GraphicChildAt(int x, int y) const
{
    for (auto it = Controls().rbegin(); it != Controls().rend(); ++it) {
        auto* g = dynamic_cast<TGraphicControl*>(*it);
        if (g && g->Visible() && x >= g->Left() && x < g->Left() + g->Width() && y >= g->Top() &&
            y < g->Top() + g->Height())
            return g;
    }
    return nullptr;
}

TControl* TCustomControl::ControlAt(int x, int y) const
{
    if (TGraphicControl* g = GraphicChildAt(x, y))
        return g;
    return TWinControl::ControlAt(x, y);
}

HWND TCustomControl::CreateHandle(const CreateParams& p)
{
    RegisterOwnClass(OwnClassProc);
    // The handle comes with WM_NCCREATE, the first message (OwnClassProc).
    return CreateWindowExW(p.exStyle, kOwnClass, W(p.caption), p.style, p.x, p.y, p.width, p.height,
                           p.parent, nullptr, GetModuleHandleW(nullptr), this);
}

LRESULT TCustomControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(Handle(), msg, wParam, lParam);
}

LRESULT TCustomControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintDC paint(Handle());
        PaintClient(paint.Get(), paint.Area());
        return 0;
    }
    case WM_PRINT: // the frame and the client by default, then the child windows
        if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
            return 0;
        DefaultHandler(msg, wParam, lParam & ~PRF_CHILDREN);
        if (lParam & PRF_CHILDREN)
            PrintChildren(reinterpret_cast<HDC>(wParam), (lParam & PRF_NONCLIENT) != 0);
        return 0;
    case WM_PRINTCLIENT: // screenshots, and themed children asking for the parent's background
        PrintClient(reinterpret_cast<HDC>(wParam), lParam);
        return 0;
    case WM_CONTEXTMENU: // a graphic child under the point may have a menu of its own
        ContextMenu(lParam);
        return 0;
    case WM_SIZE:
        Realign();
        break;
    }
    return TWinControl::WndProc(msg, wParam, lParam);
}

LRESULT CALLBACK TCustomControl::OwnClassProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) { // the object arrives with the first message it can own
        auto* control = static_cast<TCustomControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        try {
            control->AttachHandle(wnd);
        } catch (const std::bad_alloc&) {
            // No exception may leave a window procedure. FALSE fails CreateWindowEx, and the
            // window goes without ever reaching the control.
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // Not yet in the table for the WM_GETMINMAXINFO that comes before WM_NCCREATE.
    TWinControl* self = FindControl(wnd);
    if (!self)
        return DefWindowProcW(wnd, msg, wParam, lParam);
    return Dispatch(self, wnd, msg, wParam, lParam);
}

// ---------------- TSystemControl ----------------

TSystemControl::~TSystemControl() { DestroyHandle(); }

HWND TSystemControl::CreateHandle(const CreateParams& p)
{
    HWND wnd = CreateWindowExW(p.exStyle, p.className, W(p.caption), p.style, p.x, p.y, p.width,
                               p.height, p.parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!wnd)
        return nullptr;
    try {
        AttachHandle(wnd);
    } catch (const std::bad_alloc&) { // as for our own class: no window rather than an orphan
        DestroyWindow(wnd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // hook the class's procedure to ours
    CommonControls().set(wnd, SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    return wnd;
}

LRESULT TSystemControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return CommonControls().def(Handle(), msg, wParam, lParam);
}

void TSystemControl::HandleDestroying() { CommonControls().remove(Handle(), SubclassProc, 1); }

void TSystemControl::ApplyFont()
{
    if (HandleAllocated())
        SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
}

LRESULT CALLBACK TSystemControl::SubclassProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR data)
{
    return Dispatch(reinterpret_cast<TSystemControl*>(data), wnd, msg, wParam, lParam);
}

} // namespace ui
