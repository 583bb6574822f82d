#include "main.h"

#include "main_texts.h"

#include <shellapi.h>

using namespace ui;
using pixelvista::TestColors;

TMainForm* MainForm = nullptr;

namespace {
template <class T> std::function<bool(TComponent*)> Field(T*& field)
{
    return [&field](TComponent* c) { return (field = dynamic_cast<T*>(c)) != nullptr; };
}
} // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner)
{
    LoadFromResource(L"MAINFORM", "TMainForm", Publish());
}

form::Published TMainForm::Publish()
{
    form::Published p;
    p.fields = {
        {"pnControl", Field(pnControl)}, {"BDeadPixel", Field(BDeadPixel)}, {"spArea", Field(spArea)},
        {"Label1", Field(Label1)}, {"Label2", Field(Label2)}, {"edWeb", Field(edWeb)},
        {"pnPrepare", Field(pnPrepare)}, {"Image1", Field(Image1)},
        {"lbPrepareTopText", Field(lbPrepareTopText)}, {"lbPrepareBottomText", Field(lbPrepareBottomText)},
        {"Label3", Field(Label3)}, {"lbMainText", Field(lbMainText)}, {"lbReolution", Field(lbReolution)},
        {"BStart", Field(BStart)}, {"pmExit", Field(pmExit)}, {"miExit", Field(miExit)},
    };
    p.methods = {
        {"FormCreate", TNotifyEvent([this](TObject* s) { FormCreate(s); })},
        {"FormDestroy", TNotifyEvent([this](TObject* s) { FormDestroy(s); })},
        {"FormKeyDown", TKeyEvent([this](TObject* s, std::uint16_t& k, TShiftState sh) { FormKeyDown(s, k, sh); })},
        {"FormDisplayChange", TNotifyEvent([this](TObject* s) { FormDisplayChange(s); })},
        {"BDeadPixelClick", TNotifyEvent([this](TObject* s) { BDeadPixelClick(s); })},
        {"spAreaMouseDown", TMouseEvent([this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
             spAreaMouseDown(s, b, sh, x, y);
         })},
        {"BStartClick", TNotifyEvent([this](TObject* s) { BStartClick(s); })},
        {"miExitClick", TNotifyEvent([this](TObject* s) { miExitClick(s); })},
        {"edWebClick", TNotifyEvent([this](TObject* s) { edWebClick(s); })},
    };
    return p;
}

// ---- handlers: dispatch only ----

void TMainForm::FormCreate(TObject*)
{
    SetWidth(480);
    SetHeight(320);
    CreatePatternTile();
}

void TMainForm::FormDestroy(TObject*) { FreePatternTile(); }

void TMainForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState)
{
    if (!FTestActive)
        return;
    if (Key == VK_ESCAPE) {
        LeaveFullScreen();
        Key = 0;
    } else if (Key == VK_SPACE || Key == VK_RETURN) {
        ShowNextScreen();
        Key = 0;
    }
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

void TMainForm::BStartClick(TObject*) { ShowNextScreen(); }

void TMainForm::miExitClick(TObject*) { LeaveFullScreen(); }

void TMainForm::edWebClick(TObject*)
{
    // The edit's text can be set by any program on the desktop: open web addresses only.
    const UnicodeString address = edWeb->Text();
    if (pixelvista::IsWebAddress(address))
        ShellExecuteW(Handle(), L"OPEN", W(address), L"", L"", SW_SHOWNORMAL);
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
}

void TMainForm::EnterFullScreen()
{
    SetPopupMenu(pmExit);
    pnControl->SetVisible(false);
    SetBorderStyle(TFormBorderStyle::bsNone);
    FSavedBounds = BoundsRect();
    SetBoundsRect(NearestMonitorRect());
    FColorIndex = -1;
    FTestActive = true;
    KeepDisplayOn(true);
}

void TMainForm::LeaveFullScreen()
{
    {
        // Laid out and painted once, at the dialog's size. The dialog page, shown while the
        // window still covers the screen, made Wine's shrinking of the window cost some 10 ms
        // at 3840 x 2160: the leave took 15 ms there, a bare window's 3 ms.
        const TUpdateScope once(*this);
        SetPopupMenu(nullptr);
        pnControl->SetVisible(true);
        SetBoundsRect(FSavedBounds);
        SetBorderStyle(TFormBorderStyle::bsDialog);
        FTestActive = false;
        spArea->SetVisible(false);
        pnPrepare->SetVisible(false);
    }
    KeepDisplayOn(false);
    SetActiveControl(BDeadPixel);
}

// A new resolution or monitor layout during the test: cover the nearest monitor again, as the
// start did, and keep the colour shown. A dialog place left on no monitor moves onto one.
void TMainForm::FollowDisplayChange()
{
    FSavedBounds = ReachableBounds(FSavedBounds);
    SetBoundsRect(NearestMonitorRect());
    CentrePanel();
    lbReolution->SetCaption(pixelvista::ResolutionLine(Width(), Height()));
}

void TMainForm::CentrePanel()
{
    pnPrepare->SetLeft((spArea->Width() - pnPrepare->Width()) / 2);
    pnPrepare->SetTop((spArea->Height() - pnPrepare->Height()) / 2);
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
