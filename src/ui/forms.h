// The application object and top-level forms: creation from a stored description, the
// message loop, keyboard preview and focus, border styles, and the error box.
#pragma once

#include "ui/controls.h"
#include "ui/form_reader.h"

#include <exception>
#include <string>

namespace ui {

enum class TFormBorderStyle { bsNone, bsDialog };
enum class TPosition { poDesigned, poScreenCenter };

// The DPI Windows gives the window: its own on Windows 10, its monitor's on 8.1, the system DPI
// on 7 and 8 (and for null, before a window exists).
int ScreenPPI(HWND wnd);

class TForm : public TCustomControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Runs OnDestroy while the whole object is still alive, then frees it.
    void Free();

    UnicodeString Caption() const { return FCaption; }
    void SetCaption(const UnicodeString& v);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    // Keeps the window's outer bounds; only the frame changes.
    void SetBorderStyle(TFormBorderStyle v);
    // poScreenCenter: at its first show centred on its monitor, and inside the work area.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition v) { FPosition = v; }
    // Scaled: laid out at the DPI of its monitor, once loaded and on every change of it.
    bool Scaled() const { return FScaled; }
    void SetScaled(bool v) { FScaled = v; }
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool v) { FKeyPreview = v; }
    // Whether a screen saver may start while this form is active: false refuses the system's
    // SC_SCREENSAVE command.
    bool AllowScreenSaver() const { return FAllowScreenSaver; }
    void SetAllowScreenSaver(bool v) { FAllowScreenSaver = v; }
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* v);

    // Outer bounds, frame and caption included, in screen pixels. Bounds equal to the form's
    // own still go to Windows (see SetBounds in forms.cpp).
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    void SetBounds(int left, int top, int width, int height) override;
    // What the caption and the borders add to the client area, as Windows draws them for a
    // window at `ppi` (the system's DPI on Windows 7 to 8.1); 0: at the window's own DPI.
    TSize FrameSize(int ppi) const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    TRect ClientRect() const override;

    // The full rectangle (taskbar included) of the monitor nearest to the window, and its work
    // area (without the taskbar).
    TRect NearestMonitorRect() const;
    TRect NearestWorkArea() const;
    // The work area a change of scale takes the window onto: while the user moves it, that of
    // the monitor under the pointer (Windows keeps the window there under it); else the nearest.
    TRect DestinationWorkArea() const;
    // The DPI Windows gives the window (its monitor's on Windows 10), from the last WM_DPICHANGED.
    // A Scaled form takes it; its program may then lay it out at a smaller one (CurrentPPI).
    int MonitorPPI() const { return FMonitorPPI; }

    void Show();
    void Close();

    // Between these two, changes to the form are neither laid out nor drawn (its alignment is
    // held, and WM_SETREDRAW is off while it is shown): it is laid out once and painted once, at
    // its final size, when the outermost EndUpdate comes. Set the keyboard focus after
    // EndUpdate: it needs a visible window.
    void BeginUpdate();
    void EndUpdate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;
    // Another window, of this program or another, became the active one.
    TNotifyEvent OnDeactivate;
    // A framed form's outer size at a new DPI, and the scale it is laid out at there. Windows
    // asks for the size before it suggests the rectangle of the change (WM_GETDPISCALEDSIZE,
    // Windows 10 1703 and later; unassigned, it scales the size linearly); the form asks for the
    // scale once it is at that rectangle, and is laid out at it (unassigned: the new DPI).
    TGetDpiScaledSizeEvent OnGetDpiScaledSize;
    // After the form took a new DPI from Windows (WM_DPICHANGED): rescaled (a framed one at the
    // scale OnGetDpiScaledSize names) and, when it has a frame, at the bounds Windows suggested;
    // a borderless form is where it was, for its program to place. Inside the change's one
    // layout and paint: what it changes is laid out and painted with the rest.
    TMonitorDpiChangedEvent OnAfterMonitorDpiChanged;
    // The display's resolution or the layout of the monitors changed.
    TNotifyEvent OnDisplayChange;

    // Called by the message loop for a key-down aimed at any window of this form;
    // returns true when the key was taken.
    bool PreviewKey(MSG& msg);
    void FocusChanged(TWinControl* control) override;
    // Moves the focus to the next (or previous) control in tab order.
    void SelectNext(bool forward);

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Reads the stored description `resourceName` (an RCDATA resource in `language`, or else in
    // any) into this form, then runs OnCreate. Errors name the description `source`
    // ("main form, line 42: ..."); the resources it refers to are looked up in `language` too.
    void LoadFromResource(const wchar_t* resourceName, LANGID language, std::string_view source,
                          std::string_view className, const form::Published& published);
    void FillCreateParams(CreateParams& params) override;
    void BoundsChanged(const TRect& old) override;
    void VisibleChanged() override;
    void RememberDesign() override;
    // Before the window exists, the client size; afterwards Windows says where the window goes.
    void ScaleBounds() override;

private:
    void MonitorPPIChanged(int ppi);
    void FrameStyles(DWORD& style, DWORD& exStyle) const;
    TRect OuterForClient(int clientWidth, int clientHeight, int ppi = 0) const;
    void SyncBoundsFromWindow();
    // Tells Windows the bounds, with the frame if it changed.
    void PlaceWindow();
    std::vector<TWinControl*> TabList() const;

    UnicodeString FCaption;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsDialog;
    TPosition FPosition = TPosition::poDesigned;
    bool FKeyPreview = false;
    bool FScaled = true;
    int FDesignClientWidth = 0, FDesignClientHeight = 0;
    bool FShownOnce = false;
    bool FDestroyed = false;
    bool FSyncing = false;
    bool FSizeMoving = false; // in the system's loop of a move or resize by the user
    bool FAllowScreenSaver = true;
    int FUpdating = 0;
    bool FRedrawHeld = false;
    bool FFrameChanged = false; // the styles are set, the frame not yet recomputed
    RECT FHeldArea{}; // the window's bounds when redraw was turned off
    TWinControl* FActiveControl = nullptr;
    int FMonitorPPI = kDesignPPI;
    GdiObject<HICON> FSmallIcon, FBigIcon; // at a scale other than the system's
};

// BeginUpdate ... EndUpdate of a form, for one scope.
class TUpdateScope {
public:
    explicit TUpdateScope(TForm& form) : FForm(form) { FForm.BeginUpdate(); }
    ~TUpdateScope() { FForm.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TForm& FForm;
};

// The form at the top of the control's parents, or null.
TForm* GetParentForm(const TControl& control);

// `bounds` itself while some part of it lies on a monitor; otherwise its size moved wholly
// onto the work area of the nearest monitor, where the user can see and reach it.
TRect ReachableBounds(const TRect& bounds);
// The work area of the monitor that `place` lies on (or is nearest to).
TRect WorkAreaOf(const TRect& place);

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar = false;
    UnicodeString Title;

    template <class F> void CreateForm(F*& reference)
    {
        auto* form = new F(this);
        reference = form;
        if (!FMainForm)
            FMainForm = form;
    }
    TForm* MainForm() const { return FMainForm; }
    void FormDestroyed(TForm* form)
    {
        if (form == FMainForm)
            FMainForm = nullptr;
    }

    // Shows the main form and runs the message loop until the main form is closed.
    void Run();
    // Handles the messages waiting now, then returns (for tests and long operations).
    void ProcessMessages();
    void Terminate();

    // The default handler of exceptions that escape an event: a message box captioned with
    // the title; the loop carries on.
    void HandleException(const std::exception& e);

private:
    bool ProcessMessage(MSG& msg);

    TForm* FMainForm = nullptr;
    bool FTerminated = false;
};

extern TApplication* Application;

} // namespace ui
