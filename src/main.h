// The main window: the dialog page, the full-screen dead-pixel test and its instruction panel.
#pragma once

#include "ui/extctrls.h"
#include "ui/forms.h"
#include "ui/menus.h"
#include "ui/placement.h"
#include "ui/stdctrls.h"

#include <memory>

class TMainForm : public ui::TForm {
public:
    explicit TMainForm(ui::TComponent* AOwner);

    // published: created by the stored form description
    ui::TPanel* pnControl = nullptr;
    ui::TButton* BDeadPixel = nullptr;
    ui::TShape* spArea = nullptr;
    ui::TLabel* Label1 = nullptr;
    ui::TLabel* Label2 = nullptr;
    ui::TEdit* edWeb = nullptr;
    ui::TPanel* pnPrepare = nullptr;
    ui::TImage* Image1 = nullptr;
    ui::TLabel* lbPrepareTopText = nullptr;
    ui::TLabel* lbPrepareBottomText = nullptr;
    ui::TLabel* Label3 = nullptr;
    ui::TLabel* lbMainText = nullptr;
    ui::TLabel* lbReolution = nullptr;
    ui::TButton* BStart = nullptr;
    ui::TPopupMenu* pmExit = nullptr;
    ui::TMenuItem* miExit = nullptr;

    // published handlers, bound by name from the stored form description
    void FormCreate(ui::TObject* Sender);
    void FormDestroy(ui::TObject* Sender);
    void FormKeyDown(ui::TObject* Sender, std::uint16_t& Key, ui::TShiftState Shift);
    void FormDeactivate(ui::TObject* Sender);
    void FormGetDpiScaledSize(ui::TObject* Sender, int NewDPI, ui::TSize& NewSize, int& LayoutDPI);
    void FormAfterMonitorDpiChanged(ui::TObject* Sender, int OldDPI, int NewDPI);
    void FormDisplayChange(ui::TObject* Sender);
    void BDeadPixelClick(ui::TObject* Sender);
    void spAreaMouseDown(ui::TObject* Sender, ui::TMouseButton Button, ui::TShiftState Shift, int X, int Y);
    void spAreaMouseMove(ui::TObject* Sender, ui::TShiftState Shift, int X, int Y);
    void BStartClick(ui::TObject* Sender);
    void pmExitPopup(ui::TObject* Sender);
    void miExitClick(ui::TObject* Sender);
    void edWebClick(ui::TObject* Sender);

    // Read-only views of the state, for tests.
    const ui::TBitmap* PatternTile() const { return FPatternTile.get(); }
    bool TestActive() const { return FTestActive; }
    int ColorIndex() const { return FColorIndex; }
    ui::TRect SavedBounds() const { return FSavedBounds; }

private:
    ui::form::Published Publish();

    void StartDeadPixelTest();
    void ShowNextScreen();
    void EnterFullScreen();
    void LeaveFullScreen();
    void HidePointer();
    void ShowPointer();
    ui::TScaledBounds DialogBounds() const;
    ui::TScaledBounds DialogAt(int ppi) const;
    void PlaceDialog(const ui::TScaledBounds& dialog);
    void SizeDialog(const ui::TScaledBounds& dialog);
    void FitDialog();
    void CentrePanel();
    void FitToMonitor();
    void FollowDisplayChange();
    void KeepDisplayOn(bool on);
    void CreatePatternTile();
    void FreePatternTile();

    std::unique_ptr<ui::TBitmap> FPatternTile;
    ui::TRect FSavedBounds{};
    int FSavedPPI = 0;       // the monitor's scale when FSavedBounds were taken
    int FSavedDialogPPI = 0; // and the dialog's, smaller where it did not fit at the monitor's
    bool FTestActive = false;
    std::int32_t FColorIndex = 0;
};

extern TMainForm* MainForm;
