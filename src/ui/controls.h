// Controls: placement, alignment, visibility, fonts and colours, mouse and popup menus.
// TWinControl owns a real window: one of the library's own class (TCustomControl) or of a
// system class (TSystemControl). TGraphicControl is painted on its parent's surface, below the
// parent's windowed children.
#pragma once

#include "ui/component.h"
#include "ui/graphics.h"
#include "ui/placement.h"
#include "ui/win.h"

#include <exception>
#include <vector>

namespace ui {

class TWinControl;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// crDefault: the window class's own (the arrow over the library's windows); crNone: no pointer
// at all over the control.
enum class TCursor { crDefault, crArrow, crHandPoint, crNone };
// Answers WM_SETCURSOR over the client area with `cursor`'s pointer; false for crDefault, which
// leaves it to the window (its class's cursor, or a system control's own). Only this window's
// pointer: no show count is touched.
bool ShowCursorOf(TCursor cursor);

// Notifications a parent passes back to the child they concern (colours of system controls).
constexpr UINT kReflected = 0x2000;

struct TPadding {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What a right click or the Apps key opens over a control: a popup menu (TPopupMenu).
class IPopupMenu {
public:
    virtual bool AutoPopup() const = 0;
    // Shows the menu at screen point (x, y) for the window `owner`.
    virtual void Popup(int x, int y, HWND owner) = 0;

protected:
    ~IPopupMenu() = default;
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    void SetParentComponent(TComponent* Parent) override;

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    // Visible, and so are all its parents.
    bool Showing() const;

    TFont* Font() { return &FFont; }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool v);
    TCursor Cursor() const { return FCursor; }
    // Takes effect at once where the pointer rests over the control, not at its next move.
    void SetCursor(TCursor v);
    IPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(IPopupMenu* v) { FPopupMenu = v; }

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    // The mouse moved over the control. Windows also sends a move when a window appears,
    // moves or repaints under a pointer that stays put; those are left out.
    TMouseMoveEvent OnMouseMove;

    // The solid brush of Color(), that the control fills its background with (and a themed
    // button on it its corners); made once per colour, remade after a system colour change.
    HBRUSH BackgroundBrush() { return FBackground.Get(FColor); }

    // Repaints the control's area (for a graphic control, that part of its parent).
    virtual void Invalidate();
    // Makes the control's size follow its content, where it has AutoSize on.
    virtual void AdjustSize() {}

    // Called by the window procedures.
    virtual void Click();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);
    // The popup menu that a right click on this control opens: its own, else its parent's.
    IPopupMenu* EffectivePopupMenu() const;

    // Display scale. Stored layouts are at 96 dpi. ScaleForPPI lays the control and its children
    // out for `ppi`: positions, sizes, padding and font heights by ScaleToPPI (placement.h), always
    // from the values they had at 96 dpi, so rounding never builds up from one scale to the next
    // and a return to 96 gives back exactly that layout; below 96 dpi, the layout of 96
    // (LayoutPPI). Bounds the program sets at another scale are its own to set again after a
    // change (as a panel centred on the monitor is).
    int CurrentPPI() const { return FCurrentPPI; }
    int ScaleValue(int value) const { return ScaleToPPI(value, FCurrentPPI); }
    void ScaleForPPI(int ppi);
    // The bounds it has at 96 dpi, from which every scale is laid out.
    TRect DesignBounds() const { return FCurrentPPI == kDesignPPI ? ReferenceBounds() : FDesignBounds; }
    static constexpr int kDesignPPI = 96;

protected:
    // At 96 dpi: the control's values become the reference for other scales.
    virtual void RememberDesign();
    // The bounds taken as that reference: its own, less what it grew by for its content.
    virtual TRect ReferenceBounds() const { return BoundsRect(); }
    // Sets CurrentPPI and lays the control out for it from the reference values.
    virtual void ChangeScale(int ppi);
    // The reference bounds at CurrentPPI.
    virtual void ScaleBounds();

    // Font or colour of this control changed: repaint, re-measure.
    virtual void FontChanged();
    virtual void ColorChanged() { Invalidate(); }
    // The system colours changed: drop what was made of them and repaint.
    virtual void SystemColorsChanged();
    virtual void BoundsChanged(const TRect& old);
    virtual void VisibleChanged();
    void RequestRealign();

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;

private:
    friend class TWinControl;
    void ParentFontChanged();
    void ParentColorChanged();

    TAlign FAlign = TAlign::alNone;
    bool FVisible = true;
    TFont FFont;
    bool FParentFont = true;
    bool FSettingParentFont = false;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    TCursor FCursor = TCursor::crDefault;
    IPopupMenu* FPopupMenu = nullptr;
    CachedBrush FBackground;
    int FCurrentPPI = kDesignPPI;
    TRect FDesignBounds{};
    int FDesignFontHeight = 0;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    // Paints in the parent's client coordinates; `dc` belongs to the parent.
    virtual void Paint(HDC dc) = 0;
    // True when Paint covers its whole rectangle, so the parent need not fill under it.
    virtual bool Opaque() const { return false; }
};

// What every window of ours shares: the handle, the children and their layout, focus and tab
// order, and the messages both kinds of window answer alike.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    HWND Handle() const { return FHandle; }
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Creates the window, then those of all windowed children.
    void HandleNeeded();

    const std::vector<TControl*>& Controls() const { return FControls; }
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool v) { FTabStop = v; }
    TPadding& Padding() { return FPadding; }
    void SetPadding(const TPadding& p);

    void SetBounds(int left, int top, int width, int height) override;
    void Invalidate() override;
    bool Focused() const;
    bool CanFocus() const;
    void SetFocus();

    // Places the aligned children inside the client area less the padding.
    void Realign();
    // Holds Realign back until the matching EnableAlign, which then realigns once if anything
    // asked for it meanwhile: a sequence of changes is laid out only at its final size.
    void DisableAlign() { ++FAlignDisabled; }
    void EnableAlign();
    virtual TRect ClientRect() const { return Bounds(0, 0, FWidth, FHeight); }

    // The window procedure's body; exceptions are caught by the caller.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // Offered a key-down (without Ctrl or Alt) by the form's key preview before any window
    // sees it: first the focused control, then each of its parents. Returns true when this
    // control takes the key (a button takes Enter as a click).
    virtual bool DialogKey(std::uint16_t Key, TShiftState Shift);
    // `control`, this one or a child, got the keyboard focus; passed up to the form.
    virtual void FocusChanged(TWinControl* control);

protected:
    struct CreateParams {
        const wchar_t* className = nullptr; // a system control's class
        DWORD style = 0, exStyle = 0;
        UnicodeString caption;
        HWND parent = nullptr;
        int x = 0, y = 0, width = 0, height = 0;
    };
    virtual void FillCreateParams(CreateParams& params);
    // Makes the window and ties it to this control; null when Windows refuses.
    virtual HWND CreateHandle(const CreateParams& params) = 0;
    virtual void HandleCreated() {}
    // The message's processing by the window's class.
    virtual LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The window is being destroyed: its messages stop coming to this control (a system
    // control's subclassing is removed; every window leaves the table of FindControl).
    virtual void HandleDestroying() {}
    // Sets the window of this control; FindControl finds the control from then on.
    void AttachHandle(HWND wnd);
    // Lets go of the children, then destroys the window (theirs go with it). Called by the
    // destructor of each kind of window, while the object still answers the last messages.
    void DestroyHandle();
    // The one way in for the messages of both kinds of window: the teardown on WM_NCDESTROY,
    // once, else WndProc, with no exception let through.
    static LRESULT Dispatch(TWinControl* self, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // The control under client point (x, y): this window, or a graphic child there.
    virtual TControl* ControlAt(int x, int y) const;
    // Opens the popup menu of the control under the point of WM_CONTEXTMENU.
    void ContextMenu(LPARAM lParam);

    void FontChanged() override;
    void ColorChanged() override;
    void SystemColorsChanged() override;
    void BoundsChanged(const TRect& old) override;
    void VisibleChanged() override;
    // Gives the window the control's font, where its class draws text with it.
    virtual void ApplyFont() {}
    void RememberDesign() override;
    void ChangeScale(int ppi) override;

private:
    friend class TControl;
    void DetachChildren();
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    void MouseButton(UINT msg, WPARAM wParam, LPARAM lParam);
    void MouseMoved(WPARAM wParam, LPARAM lParam);
    bool MouseCursor(LPARAM lParam);
    // Asks this window for its cursor again where the pointer rests over it.
    void UpdateCursor();

    HWND FHandle = nullptr;
    std::vector<TControl*> FControls;
    int FTabOrder = -1;
    bool FTabStop = false;
    TPadding FPadding;
    TPadding FDesignPadding;
    bool FRealigning = false;
    int FAlignDisabled = 0;
    bool FAlignPending = false;
    TControl* FMouseDownOn = nullptr; // for clicks: press and release on the same control
};

// A window of the library's own class: it paints itself and its graphic children, gives the
// mouse to the graphic child under it, and lays its children out again when resized.
class TCustomControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    ~TCustomControl() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    HWND CreateHandle(const CreateParams& params) override;
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) override;
    TControl* ControlAt(int x, int y) const override;

    virtual void PaintBackground(HDC dc, const RECT& area);
    void PaintGraphicChildren(HDC dc, const RECT& area);
    bool FDoubleBuffered = false;

private:
    // The one paint of the client area, for WM_PAINT and WM_PRINTCLIENT alike: `area` of
    // the background and of the graphic children, composed off screen where double buffered.
    void PaintClient(HDC dc, const RECT& area);
    void PrintClient(HDC dc, LPARAM flags);
    void PrintChildren(HDC dc, bool withFrame);
    TGraphicControl* GraphicChildAt(int x, int y) const;

    static LRESULT CALLBACK OwnClassProc(HWND, UINT, WPARAM, LPARAM);
};

// A window of a system class (CreateParams::className) under our procedure, by Common
// Controls' subclassing: it draws itself, takes our font, and answers the notifications its
// parent reflects to it (kReflected).
class TSystemControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    ~TSystemControl() override;

protected:
    HWND CreateHandle(const CreateParams& params) override;
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void HandleDestroying() override;
    void ApplyFont() override;

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
};

// The control of a window of ours, or null.
TWinControl* FindControl(HWND wnd);
// Shift, Ctrl and Alt held now.
TShiftState KeyShift();

// Reports an exception that a window procedure caught; the application sets it to its error
// box. None may cross a window procedure: without a handler, it is dropped there.
extern void (*ApplicationHandleException)(const std::exception& e);

// Runs a window procedure body; an exception goes to ApplicationHandleException.
LRESULT GuardedWndProc(TWinControl* control, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace ui
