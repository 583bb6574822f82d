#include "main.h"

#include "main_texts.h"
#include "web_address.h"

#include "ui/shell.h"

using namespace ui;
using pixelvista::TestColors;

TMainForm* MainForm = nullptr;

namespace {

// The dialog's outer size at 96 dpi; the window takes it at its scale.
constexpr TSize kDialogSize{480, 320};

template <class T> std::function<bool(TComponent*)> Field(T*& field)
{
    return [&field](TComponent* c) { return (field = dynamic_cast<T*>(c)) != nullptr; };
}

// A published handler as the event it fits: its signature is the event's, so it is not
// written again. One adapter per signature, not one lambda per handler.
template <class... Args> form::Method Handler(TMainForm* form, void (TMainForm::*handler)(TObject*, Args...))
{
    return std::function<void(TObject*, Args...)>(
        [form, handler](TObject* sender, Args... args) { (form->*handler)(sender, args...); });
}

} // namespace

// Each published member is named once: the stored form finds it under the member's own name.
#define PUBLISHED_FIELD(name) {#name, Field(name)}
#define PUBLISHED_HANDLER(name) {#name, Handler(this, &TMainForm::name)}

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner)
{
    LoadFromResource(L"MAINFORM", MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), "main form", "TMainForm", Publish());
}

form::Published TMainForm::Publish()
{
    form::Published p;
    p.fields = {
        PUBLISHED_FIELD(pnControl), PUBLISHED_FIELD(BDeadPixel), PUBLISHED_FIELD(spArea),
        PUBLISHED_FIELD(Label1), PUBLISHED_FIELD(Label2), PUBLISHED_FIELD(edWeb),
        PUBLISHED_FIELD(pnPrepare), PUBLISHED_FIELD(Image1),
        PUBLISHED_FIELD(lbPrepareTopText), PUBLISHED_FIELD(lbPrepareBottomText),
        PUBLISHED_FIELD(Label3), PUBLISHED_FIELD(lbMainText), PUBLISHED_FIELD(lbReolution),
        PUBLISHED_FIELD(BStart), PUBLISHED_FIELD(pmExit), PUBLISHED_FIELD(miExit),
    };
    p.methods = {
        PUBLISHED_HANDLER(FormCreate), PUBLISHED_HANDLER(FormDestroy), PUBLISHED_HANDLER(FormKeyDown),
        PUBLISHED_HANDLER(FormDeactivate), PUBLISHED_HANDLER(FormGetDpiScaledSize),
        PUBLISHED_HANDLER(FormAfterMonitorDpiChanged), PUBLISHED_HANDLER(FormDisplayChange),
        PUBLISHED_HANDLER(BDeadPixelClick), PUBLISHED_HANDLER(spAreaMouseDown), PUBLISHED_HANDLER(spAreaMouseMove),
        PUBLISHED_HANDLER(BStartClick), PUBLISHED_HANDLER(pmExitPopup), PUBLISHED_HANDLER(miExitClick),
        PUBLISHED_HANDLER(edWebClick),
    };
    return p;
}

#undef PUBLISHED_FIELD
#undef PUBLISHED_HANDLER

// ---- handlers: dispatch only ----

// The dialog's scale and size at start. Its place is the first show's alone (the stored
// Position, poScreenCenter), by the same rule: centred on the monitor, inside the work area.
void TMainForm::FormCreate(TObject*)
{
    SizeDialog(WindowAtStart(kDialogSize, MonitorPPI(), FrameSize(MonitorPPI()), NearestMonitorRect(), NearestWorkArea()));
    CreatePatternTile();
}

void TMainForm::FormDestroy(TObject*) { FreePatternTile(); }

void TMainForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift)
{
    if (!FTestActive)
        return;
    // A held key repeats: only its press acts, and its repeats are taken all the same.
    const bool press = !(Shift & ssRepeat);
    if (Key == VK_ESCAPE) {
        if (press)
            LeaveFullScreen();
        Key = 0;
    } else if (Key == VK_SPACE || Key == VK_RETURN) {
        if (press)
            ShowNextScreen();
        Key = 0;
    }
}

// Behind another window the pointer over the test is the user's again (Alt+Tab, the Win key).
void TMainForm::FormDeactivate(TObject*) { ShowPointer(); }

// A change of scale: the dialog's size and scale there, so that the rectangle Windows suggests is
// the one FitDialog keeps (the dialog stays under the mouse as it is dragged), and the form is
// laid out once, at that scale.
void TMainForm::FormGetDpiScaledSize(TObject*, int NewDPI, TSize& NewSize, int& LayoutDPI)
{
    const TScaledBounds dialog = DialogAt(NewDPI);
    NewSize = TSize{dialog.Bounds.Width(), dialog.Bounds.Height()};
    LayoutDPI = dialog.PPI;
}

// The form has taken the new scale; a framed one also the bounds Windows suggests. In full
// screen (from EnterFullScreen's change of frame on) it covers its monitor, in one move.
void TMainForm::FormAfterMonitorDpiChanged(TObject*, int, int)
{
    if (BorderStyle() == TFormBorderStyle::bsNone)
        FitToMonitor();
    else
        FitDialog();
}

void TMainForm::FormDisplayChange(TObject*)
{
    if (FTestActive)
        FollowDisplayChange();
}

void TMainForm::BDeadPixelClick(TObject*) { StartDeadPixelTest(); }

void TMainForm::spAreaMouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button == TMouseButton::mbLeft)
        ShowNextScreen();
}

// Moved, the pointer comes back: to show a defect, or to reach the menu.
void TMainForm::spAreaMouseMove(TObject*, TShiftState, int, int) { ShowPointer(); }

void TMainForm::BStartClick(TObject*) { ShowNextScreen(); }

// The menu is pointed at, and the pointer stays once it is closed, until the next colour.
void TMainForm::pmExitPopup(TObject*) { ShowPointer(); }

void TMainForm::miExitClick(TObject*) { LeaveFullScreen(); }

void TMainForm::edWebClick(TObject*)
{
    // The edit's text can be set by any program on the desktop: open web addresses only.
    const UnicodeString address = edWeb->Text();
    if (pixelvista::IsWebAddress(address))
        ui::ShellExecuteW(Handle(), L"OPEN", W(address), L"", L"", SW_SHOWNORMAL);
}

// ---- the test ----

void TMainForm::StartDeadPixelTest()
{
    EnterFullScreen();
    spArea->Brush()->SetBitmap(FPatternTile.get());
    spArea->SetVisible(true);
    CentrePanel();
    pnPrepare->SetVisible(true);
    SetActiveControl(BStart);
    lbReolution->SetCaption(pixelvista::ResolutionLine(Width(), Height()));
    lbPrepareTopText->SetCaption(pixelvista::PrepareTopText);
    lbMainText->SetCaption(pixelvista::MainText);
    lbPrepareBottomText->SetCaption(pixelvista::KeyHelpText);
}

void TMainForm::ShowNextScreen()
{
    pnPrepare->SetVisible(false);
    if (FColorIndex == -1 || FColorIndex >= pixelvista::kTestColorCount)
        FColorIndex = 0;
    spArea->Brush()->SetColor(TestColors[FColorIndex]);
    ++FColorIndex;
    HidePointer();
}

void TMainForm::EnterFullScreen()
{
    SetPopupMenu(pmExit);
    pnControl->SetVisible(false);
    SetBorderStyle(TFormBorderStyle::bsNone);
    FSavedBounds = BoundsRect();
    FSavedPPI = MonitorPPI();
    FSavedDialogPPI = CurrentPPI();
    SetBoundsRect(NearestMonitorRect());
    FColorIndex = -1;
    FTestActive = true;
    KeepDisplayOn(true);
}

void TMainForm::LeaveFullScreen()
{
    // First, while the window shows under the pointer: held from drawing, the window is hidden
    // from the system's hit tests, and the pointer would keep no cursor over the dialog.
    ShowPointer();
    {
        // Laid out and painted once, at the dialog's size. The dialog page, shown while the
        // window still covers the screen, made Wine's shrinking of the window cost some 10 ms
        // at 3840 x 2160: the leave took 15 ms there, a bare window's 3 ms.
        const TUpdateScope once(*this);
        SetPopupMenu(nullptr);
        // The test is over and the frame is back before the window moves: when the saved place
        // is on a monitor of another scale, Windows sends WM_DPICHANGED during the move, and
        // that then lays out the dialog, not the test.
        FTestActive = false;
        SetBorderStyle(TFormBorderStyle::bsDialog);
        pnControl->SetVisible(true);
        const int ppi = MonitorPPI();
        PlaceDialog(DialogBounds());
        if (MonitorPPI() != ppi) // the move itself changed the scale
            PlaceDialog(DialogBounds());
        // Hidden at the dialog's size: hidden over the whole monitor, they made the leave 20 %
        // slower under Wine.
        spArea->SetVisible(false);
        pnPrepare->SetVisible(false);
    }
    KeepDisplayOn(false);
    SetActiveControl(BDeadPixel);
}

// A pointer resting on a solid colour would look like the very defect looked for: a bright dot
// on black, a dark one on white. Only the test area's cursor goes, never the process's show
// count, so nothing is left hidden elsewhere.
void TMainForm::HidePointer() { spArea->SetCursor(TCursor::crNone); }

void TMainForm::ShowPointer() { spArea->SetCursor(TCursor::crDefault); }

// The saved bounds at the saved scale; after a change of scale, the dialog at the new scale (or
// the largest at which it fits the work area) from the saved top-left corner, moved the least
// that puts it wholly on the work area of the monitor it was on.
TScaledBounds TMainForm::DialogBounds() const
{
    if (MonitorPPI() == FSavedPPI)
        return TScaledBounds{FSavedDialogPPI, FSavedBounds};
    return WindowAfterScaleChange(kDialogSize, MonitorPPI(), FrameSize(MonitorPPI()), WorkAreaOf(FSavedBounds),
                                  FSavedBounds.Left, FSavedBounds.Top);
}

// The dialog after a change to `ppi`, by the rule FitDialog then follows, in the frame Windows
// draws at that scale, on the work area the change takes it onto.
TScaledBounds TMainForm::DialogAt(int ppi) const
{
    return WindowAfterScaleChange(kDialogSize, ppi, FrameSize(ppi), DestinationWorkArea(), Left(), Top());
}

void TMainForm::PlaceDialog(const TScaledBounds& dialog)
{
    ScaleForPPI(dialog.PPI);
    SetBoundsRect(dialog.Bounds);
}

void TMainForm::SizeDialog(const TScaledBounds& dialog)
{
    ScaleForPPI(dialog.PPI);
    SetBounds(Left(), Top(), dialog.Bounds.Width(), dialog.Bounds.Height());
}

// A new scale in the dialog. Where the dialog fits its work area at it, it stays where Windows
// put it (dragged across, under the mouse), at its own size there, which the suggestion has
// where Windows asked for it (DialogAt) and misses where it scaled the size itself. Where it
// would not fit, it takes the largest scale at which it does, inside the work area.
void TMainForm::FitDialog()
{
    const TScaledBounds dialog =
        WindowAfterScaleChange(kDialogSize, MonitorPPI(), FrameSize(MonitorPPI()), NearestWorkArea(), Left(), Top());
    if (dialog.PPI != CurrentPPI())
        PlaceDialog(dialog);
    else if (dialog.Bounds.Width() != Width() || dialog.Bounds.Height() != Height())
        SetBounds(Left(), Top(), dialog.Bounds.Width(), dialog.Bounds.Height());
}

// A new resolution or monitor layout during the test: cover the nearest monitor again, as the
// start did, and keep the colour shown. A dialog place left on no monitor moves onto one.
void TMainForm::FollowDisplayChange()
{
    FSavedBounds = ReachableBounds(FSavedBounds);
    FitToMonitor();
    lbReolution->SetCaption(pixelvista::ResolutionLine(Width(), Height()));
}

// The test is physical: the panel is centred in monitor pixels. It is at the monitor's scale,
// or, where that would not leave a sixteenth of the checkerboard on each side, at the largest
// scale that does (not below its stored size). The window's client area is the monitor: the
// test area, aligned to it, may not be yet (in a change of scale it is at the end).
void TMainForm::CentrePanel()
{
    const TRect design = pnPrepare->DesignBounds();
    const TScaledBounds panel = PanelOnMonitor(TSize{design.Width(), design.Height()}, MonitorPPI(),
                                               TSize{ClientWidth(), ClientHeight()});
    pnPrepare->ScaleForPPI(panel.PPI);
    pnPrepare->SetBounds(panel.Bounds.Left, panel.Bounds.Top, panel.Bounds.Width(), panel.Bounds.Height());
}

void TMainForm::FitToMonitor()
{
    SetBoundsRect(NearestMonitorRect());
    CentrePanel();
}

// While the test shows, neither the power plan's display time-out nor a screen saver ends it.
void TMainForm::KeepDisplayOn(bool on)
{
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    SetAllowScreenSaver(!on);
}

// ---- the tile ----

void TMainForm::CreatePatternTile()
{
    FPatternTile = std::make_unique<TBitmap>();
    FPatternTile->SetWidth(2);
    FPatternTile->SetHeight(2);
    TCanvas* canvas = FPatternTile->Canvas();
    canvas->Pixels(0, 0) = clBlack;
    canvas->Pixels(1, 0) = clWhite;
    canvas->Pixels(0, 1) = clWhite;
    canvas->Pixels(1, 1) = clBlack;
}

void TMainForm::FreePatternTile()
{
    std::unique_ptr<TBitmap> tile = std::move(FPatternTile);
    FPatternTile = nullptr;
    tile.reset();
}
