// The dead-pixel test as a user drives it: dialog, instructions, the colour cycle and back,
// by every key and mouse binding, and the inputs that must change nothing. Each state is
// checked in full (window, frame, focus, visibility, fill, popup menu) and the fill on screen.
#include "form_fixture.h"

#include "harness.h"
#include "main_texts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using pvtest::MainFormTest;
using pvtest::ModalWatcher;

namespace {

// The dialog's 480 x 320, centred on the primary screen.
RECT Dialog() { return pvtest::CentredIn(pvtest::PrimaryScreen(), 480, 320); }
// The instruction panel's 640 x 480, centred there.
RECT Panel() { return pvtest::CentredIn(pvtest::PrimaryScreen(), 640, 480); }

// The colours in the order the instruction panel names them, as $00BBGGRR.
const ui::TColor kColourCycle[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF, 0x00FFFF};

RECT AsRECT(const ui::TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

enum class Input {
    Space, Enter, ShiftSpace, CtrlSpace, AltSpace, ShiftEnter, CtrlEnter, AltEnter,
    ClickArea, ClickStart, ClickCheck, // left clicks: on the test area, on BStart, on BDeadPixel
    KeyA, Tab, Down, Backspace,
    Esc, MenuExit,
};

const char* Name(Input i)
{
    switch (i) {
    case Input::Space: return "Space";
    case Input::Enter: return "Enter";
    case Input::ShiftSpace: return "ShiftSpace";
    case Input::CtrlSpace: return "CtrlSpace";
    case Input::AltSpace: return "AltSpace";
    case Input::ShiftEnter: return "ShiftEnter";
    case Input::CtrlEnter: return "CtrlEnter";
    case Input::AltEnter: return "AltEnter";
    case Input::ClickArea: return "ClickOnArea";
    case Input::ClickStart: return "ClickOnStartButton";
    case Input::ClickCheck: return "ClickOnCheckButton";
    case Input::KeyA: return "KeyA";
    case Input::Tab: return "Tab";
    case Input::Down: return "Down";
    case Input::Backspace: return "Backspace";
    case Input::Esc: return "Esc";
    case Input::MenuExit: return "MenuExit";
    }
    return "?";
}

void PrintTo(Input i, std::ostream* os) { *os << Name(i); }

class TestStates : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        ASSERT_EQ(Dialog(), WindowRect());
    }

    RECT Monitor()
    {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        GetMonitorInfoW(MonitorFromWindow(Wnd(), MONITOR_DEFAULTTONEAREST), &info);
        return info.rcMonitor;
    }

    // The screen shows `expected` at (x, y) once the frame that the last paint went into has
    // reached it (a compositor presents it later); on a timeout, fails with what it showed.
    void ExpectPixel(int x, int y, COLORREF expected, const char* what = "")
    {
        Settle();
        EXPECT_EQ(pvtest::Rgb(expected), pvtest::Rgb(pvtest::WaitForPixel(x, y, expected))) << "on screen at (" << x << ", " << y << ") " << what;
    }

    // A point of the test area that the instruction panel does not cover.
    POINT AreaPoint() { return POINT{100, 100}; }

    void Give(Input input)
    {
        switch (input) {
        case Input::Space: Key(VK_SPACE); break;
        case Input::Enter: Key(VK_RETURN); break;
        case Input::ShiftSpace: Chord(VK_SHIFT, VK_SPACE); break;
        case Input::CtrlSpace: Chord(VK_CONTROL, VK_SPACE); break;
        case Input::AltSpace: Chord(VK_MENU, VK_SPACE); break;
        case Input::ShiftEnter: Chord(VK_SHIFT, VK_RETURN); break;
        case Input::CtrlEnter: Chord(VK_CONTROL, VK_RETURN); break;
        case Input::AltEnter: Chord(VK_MENU, VK_RETURN); break;
        case Input::ClickArea: Click(AreaPoint().x, AreaPoint().y); break;
        case Input::ClickStart: ClickControl(*Form().BStart); break;
        case Input::ClickCheck: ClickControl(*Form().BDeadPixel); break;
        case Input::KeyA: Key('A'); break;
        case Input::Tab: Key(VK_TAB); break;
        case Input::Down: Key(VK_DOWN); break;
        case Input::Backspace: Key(VK_BACK); break;
        case Input::Esc: Key(VK_ESCAPE); break;
        case Input::MenuExit: RightClickThenKeys(AreaPoint().x, AreaPoint().y, {VK_DOWN, VK_RETURN}); break;
        }
    }

    void Start()
    {
        Key(VK_SPACE);
        ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
        Settle();
    }

    void ExpectDialog(const RECT& bounds = Dialog())
    {
        TMainForm& f = Form();
        EXPECT_FALSE(f.TestActive());
        EXPECT_EQ(bounds, WindowRect());
        EXPECT_EQ(WS_CAPTION, GetWindowLongPtrW(Wnd(), GWL_STYLE) & WS_CAPTION);
        EXPECT_TRUE(IsWindowVisible(Wnd()));
        EXPECT_TRUE(IsWindowVisible(f.pnControl->Handle()));
        EXPECT_FALSE(f.spArea->Visible());
        EXPECT_FALSE(f.pnPrepare->Visible());
        EXPECT_FALSE(IsWindowVisible(f.pnPrepare->Handle()));
        EXPECT_EQ(nullptr, f.PopupMenu());
        EXPECT_EQ(f.BDeadPixel->Handle(), GetFocus());
        // repainted as the dialog page, with nothing left of the test's screens
        const RECT page = ScreenRect(*f.pnControl);
        ExpectPixel(page.right - 20, page.bottom - 20, GetSysColor(COLOR_BTNFACE), "the page's face");
    }

    // What every full-screen state shares.
    void ExpectFullScreen(const RECT& saved = Dialog())
    {
        TMainForm& f = Form();
        EXPECT_TRUE(f.TestActive());
        EXPECT_EQ(Monitor(), WindowRect());
        EXPECT_EQ(saved, AsRECT(f.SavedBounds()));
        EXPECT_EQ(0, GetWindowLongPtrW(Wnd(), GWL_STYLE) & WS_CAPTION);
        EXPECT_FALSE(IsWindowVisible(f.pnControl->Handle()));
        EXPECT_TRUE(f.spArea->Visible());
        EXPECT_EQ(pvtest::PrimaryScreen(), AsRECT(f.spArea->BoundsRect()));
        EXPECT_EQ(f.pmExit, f.PopupMenu());
    }

    void ExpectInstructions(const RECT& saved = Dialog())
    {
        TMainForm& f = Form();
        ExpectFullScreen(saved);
        EXPECT_EQ(f.PatternTile(), f.spArea->Brush()->Bitmap());
        EXPECT_TRUE(f.pnPrepare->Visible());
        EXPECT_TRUE(IsWindowVisible(f.pnPrepare->Handle()));
        EXPECT_EQ(-1, f.ColorIndex());
        EXPECT_EQ(f.BStart->Handle(), GetFocus());
        // on screen: the checkerboard inside the black outline, the white panel over it
        ExpectPixel(1, 1, RGB(0, 0, 0), "the checkerboard");
        ExpectPixel(2, 1, RGB(255, 255, 255), "the checkerboard");
        ExpectPixel(Panel().left + 5, Panel().top + 5, RGB(255, 255, 255), "the panel");
    }

    // Colour k of the cycle is shown.
    void ExpectColour(int k, const RECT& saved = Dialog())
    {
        TMainForm& f = Form();
        ExpectFullScreen(saved);
        EXPECT_EQ(k + 1, f.ColorIndex());
        EXPECT_EQ(pvtest::Rgb(kColourCycle[k]), pvtest::Rgb(f.spArea->Brush()->Color()));
        EXPECT_EQ(pvtest::Rgb(pixelvista::TestColors[k]), pvtest::Rgb(f.spArea->Brush()->Color()));
        EXPECT_EQ(nullptr, f.spArea->Brush()->Bitmap());
        EXPECT_FALSE(f.pnPrepare->Visible());
        EXPECT_FALSE(IsWindowVisible(f.pnPrepare->Handle()));
        const RECT screen = pvtest::PrimaryScreen();
        ExpectPixel(screen.right / 2, screen.bottom / 2, ui::ColorToRGB(kColourCycle[k]), "the fill");
        ExpectPixel(0, 0, RGB(0, 0, 0), "the outline stays black");
    }
};

// ---- dialog -> instructions ----

class StartInput : public TestStates, public ::testing::WithParamInterface<Input> {};

TEST_P(StartInput, CheckButtonShowsInstructionsOverTheWholeMonitor)
{
    Give(GetParam());
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    EXPECT_EQ(pvtest::PrimaryScreen(), Monitor());
    ExpectInstructions();
}

INSTANTIATE_TEST_SUITE_P(Dialog, StartInput, ::testing::Values(Input::Space, Input::Enter, Input::ClickCheck),
                         [](const auto& info) { return std::string(Name(info.param)); });

// ---- advances ----

TEST_F(TestStates, NineAdvancesGoFromBlackRoundToBlack)
{
    Start();
    ExpectInstructions();
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("advance " + std::to_string(i + 1));
        Key(VK_SPACE);
        ExpectColour(i % 8);
    }
}

struct AdvanceCase {
    Input input;
    bool alsoOnColour; // BStart is hidden once a colour shows
};

void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << Name(c.input); }

class AdvanceInput : public TestStates, public ::testing::WithParamInterface<AdvanceCase> {};

// Exactly one advance per input, whichever of the form and the focused button sees it first.
TEST_P(AdvanceInput, AdvancesExactlyOnce)
{
    Start();
    ASSERT_EQ(Form().BStart->Handle(), GetFocus());
    Give(GetParam().input);
    {
        SCOPED_TRACE("from the instructions");
        ExpectColour(0);
    }
    if (GetParam().alsoOnColour) {
        SCOPED_TRACE("from black");
        Give(GetParam().input);
        ExpectColour(1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Test, AdvanceInput,
    ::testing::Values(AdvanceCase{Input::Space, true}, AdvanceCase{Input::Enter, true},
                      AdvanceCase{Input::ShiftSpace, true}, AdvanceCase{Input::CtrlSpace, true},
                      AdvanceCase{Input::AltSpace, true}, AdvanceCase{Input::ShiftEnter, true},
                      AdvanceCase{Input::CtrlEnter, true}, AdvanceCase{Input::AltEnter, true},
                      AdvanceCase{Input::ClickArea, true}, AdvanceCase{Input::ClickStart, false}),
    [](const auto& info) { return std::string(Name(info.param.input)); });

TEST_F(TestStates, DoubleClickOnTheAreaIsTwoAdvances)
{
    Start();
    DoubleClick(AreaPoint().x, AreaPoint().y);
    ExpectColour(1);
}

// ---- a key held down ----

enum class From { Dialog, Instructions, Black };

struct HeldCase {
    From from;
    WORD vk;
    int advancesAfter; // -1: the dialog; 0: the instructions; k > 0: colour k - 1
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << int(c.from) << "/" << c.vk; }

std::string HeldName(const HeldCase& c)
{
    const char* from = c.from == From::Dialog ? "Dialog" : c.from == From::Instructions ? "Instructions" : "Black";
    const char* key = c.vk == VK_RETURN ? "Enter" : c.vk == VK_SPACE ? "Space" : "Esc";
    return std::string(key) + "HeldOn" + from;
}

class HeldKey : public TestStates, public ::testing::WithParamInterface<HeldCase> {};

// Held down, a key repeats: every key-down after the first has the previous-state bit set.
// One press starts, advances or leaves once, however long the key is held.
TEST_P(HeldKey, ActsOnceHoweverLongItIsHeld)
{
    const HeldCase& c = GetParam();
    if (c.from != From::Dialog)
        Start();
    if (c.from == From::Black)
        Key(VK_SPACE);
    int repeats = 0;
    const ui::TKeyEvent preview = Form().OnKeyDown;
    Form().OnKeyDown = [&](ui::TObject* sender, std::uint16_t& key, ui::TShiftState shift) {
        repeats += (shift & ui::ssRepeat) != 0;
        preview(sender, key, shift);
    };
    HoldKey(c.vk, 25); // a second at the usual 25 a second
    EXPECT_EQ(25, repeats) << "the repeats reached the form as repeats";
    if (c.advancesAfter < 0)
        ExpectDialog();
    else if (c.advancesAfter == 0)
        ExpectInstructions();
    else
        ExpectColour(c.advancesAfter - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Test, HeldKey,
    ::testing::Values(HeldCase{From::Dialog, VK_RETURN, 0}, HeldCase{From::Dialog, VK_SPACE, 0},
                      HeldCase{From::Instructions, VK_SPACE, 1}, HeldCase{From::Instructions, VK_RETURN, 1},
                      HeldCase{From::Instructions, VK_ESCAPE, -1}, HeldCase{From::Black, VK_SPACE, 2},
                      HeldCase{From::Black, VK_RETURN, 2}, HeldCase{From::Black, VK_ESCAPE, -1}),
    [](const auto& info) { return HeldName(info.param); });

// Held Tab still moves the focus on each repeat, as the system's own dialogs do.
TEST_F(TestStates, HeldTabKeepsMovingTheFocus)
{
    Key(VK_TAB);
    ASSERT_EQ(Form().edWeb->Handle(), GetFocus());
    HoldKey(VK_TAB, 1); // to the check button, and on round to the address
    EXPECT_EQ(Form().edWeb->Handle(), GetFocus());
    EXPECT_FALSE(Form().TestActive());
}

// A colour screen shows no control: the focus is on the form, and the Apps key opens the
// menu at the form's corner, not where the hidden forward button was.
TEST_F(TestStates, ColourScreenFocusesTheFormAndItsMenuOpensThere)
{
    Start();
    ASSERT_EQ(Form().BStart->Handle(), GetFocus());
    Key(VK_SPACE);
    ExpectColour(0);
    EXPECT_EQ(Wnd(), GetFocus());
    {
        ModalWatcher menus(L"#32768");
        Key(VK_APPS);
        ASSERT_EQ(1u, menus.Windows().size());
        POINT corner{0, 0};
        ClientToScreen(Wnd(), &corner);
        EXPECT_EQ(corner.x, menus.Windows()[0].rect.left);
        EXPECT_EQ(corner.y, menus.Windows()[0].rect.top);
        EXPECT_FALSE(menus.Forced()) << "Esc closes the menu";
    }
    ExpectColour(0);
    EXPECT_EQ(Wnd(), GetFocus());
}

class OtherKey : public TestStates, public ::testing::WithParamInterface<Input> {};

TEST_P(OtherKey, DoesNotAdvance)
{
    Start();
    Give(GetParam());
    {
        SCOPED_TRACE("on the instructions");
        ExpectInstructions();
    }
    Key(VK_SPACE);
    Give(GetParam());
    SCOPED_TRACE("on black");
    ExpectColour(0);
}

INSTANTIATE_TEST_SUITE_P(Test, OtherKey, ::testing::Values(Input::KeyA, Input::Tab, Input::Down, Input::Backspace),
                         [](const auto& info) { return std::string(Name(info.param)); });

// ---- back to the dialog ----

struct ExitCase {
    Input input;
    int advances; // 0: from the instructions
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << Name(c.input) << " after " << c.advances << " advances"; }

class ExitInput : public TestStates, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitInput, ReturnsToTheDialogAtItsPlace)
{
    Start();
    for (int i = 0; i < GetParam().advances; ++i)
        Key(VK_SPACE);
    ASSERT_EQ(GetParam().advances == 0 ? -1 : (GetParam().advances - 1) % 8 + 1, Form().ColorIndex());
    Give(GetParam().input);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    Settle();
    ExpectDialog();
}

INSTANTIATE_TEST_SUITE_P(Test, ExitInput,
                         ::testing::Values(ExitCase{Input::Esc, 0}, ExitCase{Input::Esc, 1}, ExitCase{Input::Esc, 9},
                                           ExitCase{Input::MenuExit, 0}, ExitCase{Input::MenuExit, 1},
                                           ExitCase{Input::MenuExit, 9}),
                         [](const auto& info) {
                             return std::string(Name(info.param.input)) + "After" + std::to_string(info.param.advances);
                         });

TEST_F(TestStates, MenuHoldsTheOneExitItem)
{
    ASSERT_EQ(1u, Form().pmExit->Items().size());
    EXPECT_EQ(Form().miExit, Form().pmExit->Items()[0]);
    EXPECT_EQ(u"Выход", Form().miExit->Caption);
}

TEST_F(TestStates, MovedDialogComesBackWhereTheUserLeftIt)
{
    const RECT moved{100, 50, 580, 370};
    SetWindowPos(Wnd(), nullptr, moved.left, moved.top, 480, 320, SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    ASSERT_EQ(moved, WindowRect());
    Start();
    ExpectInstructions(moved);
    Key(VK_SPACE);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    ExpectDialog(moved);
}

TEST_F(TestStates, SecondStartShowsTheCheckerboardAndStartsAtBlack)
{
    Start();
    Key(VK_SPACE);
    Key(VK_SPACE);
    Key(VK_SPACE);
    ExpectColour(2);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    ExpectDialog();

    ClickControl(*Form().BDeadPixel);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    {
        SCOPED_TRACE("second start");
        ExpectInstructions();
    }
    Key(VK_RETURN);
    ExpectColour(0);
}

// ---- input that changes nothing ----

enum class Spot { Area, PanelBackground, Resolution, TopText, MainText, BottomText, Picture, StartButton };

const char* Name(Spot s)
{
    switch (s) {
    case Spot::Area: return "Area";
    case Spot::PanelBackground: return "PanelBackground";
    case Spot::Resolution: return "ResolutionLine";
    case Spot::TopText: return "PreparationText";
    case Spot::MainText: return "MainText";
    case Spot::BottomText: return "KeyHelp";
    case Spot::Picture: return "Picture";
    case Spot::StartButton: return "StartButton";
    }
    return "?";
}

void PrintTo(Spot s, std::ostream* os) { *os << Name(s); }

class SpotOnInstructions : public TestStates, public ::testing::WithParamInterface<Spot> {
protected:
    POINT Where()
    {
        auto centre = [&](ui::TControl& c) {
            const RECT r = ScreenRect(c);
            return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        };
        TMainForm& f = Form();
        switch (GetParam()) {
        case Spot::Area: return AreaPoint();
        case Spot::PanelBackground: {
            const RECT r = ScreenRect(*f.pnPrepare);
            return POINT{r.left + 5, r.top + 5}; // inside the panel's padding
        }
        case Spot::Resolution: return centre(*f.lbReolution);
        case Spot::TopText: return centre(*f.lbPrepareTopText);
        case Spot::MainText: return centre(*f.lbMainText);
        case Spot::BottomText: return centre(*f.lbPrepareBottomText);
        case Spot::Picture: return centre(*f.Image1);
        case Spot::StartButton: return centre(*f.BStart);
        }
        return POINT{};
    }
};

using LeftClickOnPanel = SpotOnInstructions;

TEST_P(LeftClickOnPanel, DoesNothing)
{
    Start();
    const POINT p = Where();
    ModalWatcher menus(L"#32768");
    Click(p.x, p.y);
    EXPECT_TRUE(menus.Windows().empty());
    ExpectInstructions();
}

INSTANTIATE_TEST_SUITE_P(Instructions, LeftClickOnPanel,
                         ::testing::Values(Spot::PanelBackground, Spot::Resolution, Spot::TopText, Spot::MainText,
                                           Spot::BottomText, Spot::Picture),
                         [](const auto& info) { return std::string(Name(info.param)); });

using RightPress = SpotOnInstructions;

// The form's menu opens wherever the test shows; closing it with Esc changes nothing.
TEST_P(RightPress, OnlyOpensTheMenu)
{
    Start();
    const POINT p = Where();
    {
        ModalWatcher menus(L"#32768");
        Click(p.x, p.y, true);
        ASSERT_EQ(1u, menus.Windows().size());
        EXPECT_EQ(std::vector<std::wstring>{L"Выход"}, menus.Windows()[0].texts);
        EXPECT_FALSE(menus.Forced()) << "Esc closes the menu";
    }
    {
        SCOPED_TRACE("on the instructions");
        ExpectInstructions();
    }
    if (GetParam() == Spot::Area) { // the same on a colour
        Key(VK_SPACE);
        ModalWatcher menus(L"#32768");
        Click(p.x, p.y, true);
        EXPECT_EQ(1u, menus.Windows().size());
        SCOPED_TRACE("on black");
        ExpectColour(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Instructions, RightPress,
                         ::testing::Values(Spot::Area, Spot::PanelBackground, Spot::MainText, Spot::Picture,
                                           Spot::StartButton),
                         [](const auto& info) { return std::string(Name(info.param)); });

// The watcher's own way out: an answer that leaves the menu open (Down only moves to the item)
// gets it shut by force once taken, rather than a test stuck in the menu's loop.
TEST_F(TestStates, MenuThatItsAnswerLeavesOpenIsShutByForce)
{
    Start();
    {
        ModalWatcher menus(L"#32768", {pvtest::KeyInput(VK_DOWN, false), pvtest::KeyInput(VK_DOWN, true)});
        Click(AreaPoint().x, AreaPoint().y, /*right=*/true);
        ASSERT_EQ(1u, menus.Windows().size());
        EXPECT_TRUE(menus.Forced());
        EXPECT_TRUE(menus.AnswerTaken());
    }
    const HWND menu = FindWindowW(L"#32768", nullptr);
    EXPECT_FALSE(menu && IsWindowVisible(menu));
    ExpectInstructions();
}

// ---- the menu closed without its item ----

enum class Closer { ClickOnArea, ClickOnStartButton, Cancelled };

const char* Name(Closer c)
{
    switch (c) {
    case Closer::ClickOnArea: return "ClickOnArea";
    case Closer::ClickOnStartButton: return "ClickOnStartButton";
    case Closer::Cancelled: return "Cancelled";
    }
    return "?";
}

void PrintTo(Closer c, std::ostream* os) { *os << Name(c); }

// Runs from a timer, which also fires inside the menu's own loop: once the menu shows, closes it
// with gCloseMenu, which gives gAnswer; a menu still open once that answer is overdue is shut by
// force.
std::function<void()> gCloseMenu;
pvtest::ModalAnswer gAnswer;
bool gForced = false;

void CALLBACK CloseMenuTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu))
        return;
    if (gCloseMenu) {
        const auto close = std::move(gCloseMenu);
        gCloseMenu = nullptr;
        close();
    } else if (gAnswer.Overdue()) {
        gForced = true;
        EndMenu();
    }
}

class MenuClosedBy : public TestStates, public ::testing::WithParamInterface<Closer> {
protected:
    void LeftClickAt(POINT p)
    {
        // From the timer inside the menu's loop, which takes the click itself: no wait here.
        EXPECT_EQ("", gAnswer.Give({pvtest::MouseInput(p.x, p.y, 0), pvtest::MouseInput(p.x, p.y, MOUSEEVENTF_LEFTDOWN),
                                    pvtest::MouseInput(p.x, p.y, MOUSEEVENTF_LEFTUP)}));
    }
};

// A click that only closes the menu is no advance, and leaves no control half pressed: the
// next click advances once.
TEST_P(MenuClosedBy, DoesNothingAndTheNextClickAdvancesOnce)
{
    Start();
    const RECT button = ScreenRect(*Form().BStart);
    gForced = false;
    gAnswer = pvtest::ModalAnswer();
    gCloseMenu = [&] {
        switch (GetParam()) {
        case Closer::ClickOnArea: LeftClickAt(POINT{20, pvtest::PrimaryScreen().bottom - 20}); break; // below the panel
        case Closer::ClickOnStartButton: LeftClickAt(POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2}); break;
        // What the system does when the focus moves to another program. (Under Wine, another
        // window of this program taking the focus leaves the menu open.)
        case Closer::Cancelled: EndMenu(); gAnswer.Give({}); break;
        }
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, CloseMenuTick);
    Click(AreaPoint().x, AreaPoint().y, /*right=*/true); // opens the menu; returns once all is handled
    KillTimer(nullptr, timer);
    EXPECT_FALSE(gCloseMenu) << "the menu never showed";
    EXPECT_FALSE(gForced) << "the menu stayed open";
    // The rest of the closing click, if the menu left it, goes to the form before the test looks.
    EXPECT_TRUE(gAnswer.WaitTaken()) << "the closing click never arrived";
    Settle();
    ExpectInstructions();
    EXPECT_EQ(0, SendMessageW(Form().BStart->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_EQ(nullptr, GetCapture());
    Click(AreaPoint().x, AreaPoint().y);
    ExpectColour(0);
}

INSTANTIATE_TEST_SUITE_P(Instructions, MenuClosedBy,
                         ::testing::Values(Closer::ClickOnArea, Closer::ClickOnStartButton, Closer::Cancelled),
                         [](const auto& info) { return std::string(Name(info.param)); });

// In the dialog the test takes no key: Esc does nothing, Space and Enter go to the focused
// control, which need not be the check button.
TEST_F(TestStates, DialogLeavesKeysToTheFocusedControl)
{
    Key(VK_ESCAPE);
    {
        SCOPED_TRACE("Esc");
        ExpectDialog();
    }
    Key(VK_TAB);
    ASSERT_EQ(Form().edWeb->Handle(), GetFocus());
    for (WORD vk : {VK_SPACE, VK_RETURN, VK_ESCAPE}) {
        SCOPED_TRACE("key " + std::to_string(vk) + " on the link");
        Key(vk);
        EXPECT_FALSE(Form().TestActive());
        EXPECT_EQ(Dialog(), WindowRect());
        EXPECT_EQ(Form().edWeb->Handle(), GetFocus());
        EXPECT_FALSE(Form().pnPrepare->Visible());
    }
}

// ---- the display: kept on during the test; a display message without a change ----

// The calling thread's execution state: SetThreadExecutionState answers with the one before.
EXECUTION_STATE ExecutionState()
{
    const EXECUTION_STATE state = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(state);
    return state;
}

// Counts the screen saver commands that reach the default window procedure: it calls the CBT
// hook with HCBT_SYSCOMMAND before it carries a system command out.
int gScreenSaverCommands = 0;
LRESULT CALLBACK CountScreenSaverCommands(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_SCREENSAVE)
        ++gScreenSaverCommands;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TestStates, DisplayStaysOnAndNoScreenSaverStartsWhileTheTestShows)
{
    HHOOK hook = SetWindowsHookExW(WH_CBT, CountScreenSaverCommands, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    const auto screenSaverPassedOn = [&] {
        const int before = gScreenSaverCommands;
        SendMessageW(Wnd(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        return gScreenSaverCommands > before;
    };
    EXPECT_TRUE(screenSaverPassedOn()) << "in the dialog, before the test";

    Start();
    EXPECT_EQ(ES_CONTINUOUS | ES_DISPLAY_REQUIRED,
              ExecutionState() & (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED));
    EXPECT_FALSE(screenSaverPassedOn()) << "on the checkerboard";
    Key(VK_SPACE);
    EXPECT_FALSE(screenSaverPassedOn()) << "on a colour";
    ExpectColour(0);

    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    EXPECT_EQ(ES_CONTINUOUS, ExecutionState());
    EXPECT_TRUE(screenSaverPassedOn()) << "in the dialog, after the test";
    ExpectDialog();
    UnhookWindowsHookEx(hook);
}

// The display message when nothing changed: every state stays as it was.
TEST_F(TestStates, DisplayMessageWithoutAChangeChangesNothing)
{
    const auto displayMessage = [&] {
        const RECT screen = pvtest::PrimaryScreen();
        SendMessageW(Wnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
        Settle();
    };
    displayMessage();
    {
        SCOPED_TRACE("dialog");
        ExpectDialog();
    }
    Start();
    displayMessage();
    {
        SCOPED_TRACE("instructions");
        ExpectInstructions();
        EXPECT_EQ(Panel().left, Form().pnPrepare->Left());
        EXPECT_EQ(Panel().top, Form().pnPrepare->Top());
    }
    Key(VK_SPACE);
    Key(VK_SPACE);
    displayMessage();
    {
        SCOPED_TRACE("white");
        ExpectColour(1);
    }
    Key(VK_SPACE);
    ExpectColour(2);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    ExpectDialog();
}


// ---- the pointer over the screens ----

// The cursor the system shows now. The program hides the pointer by the window's cursor (none),
// never by the show count, so CURSOR_SHOWING stays set throughout.
CURSORINFO ShownCursor()
{
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    GetCursorInfo(&info);
    return info;
}

// Read from a timer, which also fires inside the menu's own loop: the cursor shown while the
// popup menu is open, until it is gWantedInMenu or a second has passed; then the menu is closed.
HCURSOR gWantedInMenu = nullptr;
CURSORINFO gSeenInMenu{};
DWORD gMenuSeenAt = 0;

void CALLBACK ReadCursorInMenu(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (!menu || !IsWindowVisible(menu))
        return;
    if (!gMenuSeenAt)
        gMenuSeenAt = GetTickCount();
    gSeenInMenu = ShownCursor();
    if (gSeenInMenu.hCursor == gWantedInMenu || GetTickCount() - gMenuSeenAt > 1000)
        EndMenu();
}

// A top-level window of this thread, away from the pointer, to take the foreground.
struct WindowInFront {
    HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 40, 40,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ~WindowInFront() { DestroyWindow(wnd); }
};

class PointerOverTheTest : public TestStates {
protected:
    void ExpectShown(HCURSOR expected, const CURSORINFO& shown, const char* what)
    {
        EXPECT_EQ(expected, shown.hCursor) << what << (expected ? ": the arrow" : ": no pointer");
        EXPECT_TRUE(shown.flags & CURSOR_SHOWING) << what << ": the show count is left alone";
    }

    // The pointer rests over the window and shows `expected` (null: none), and the window sets
    // the same when the system asks it as a move does (WM_SETCURSOR). Windows asks when a
    // window shows, hides or closes under the pointer; Wine often does not, and the pointer
    // keeps the last cursor set: the question is asked here as Windows asks it.
    void ExpectOverTheWindow(HCURSOR expected)
    {
        WaitFor([&] { return ShownCursor().hCursor == expected; }, 2000);
        ExpectShown(expected, ShownCursor(), "shown");
        POINT at{};
        GetCursorPos(&at);
        HWND under = WindowFromPoint(at);
        ASSERT_EQ(Wnd(), GetAncestor(under, GA_ROOT)) << "the pointer rests over the window";
        const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
        EXPECT_EQ(expected, GetCursor()) << "set when asked" << (expected ? ": the arrow" : ": none");
    }

    void RightClickAndReadTheMenusCursor(POINT at, HCURSOR wanted)
    {
        gWantedInMenu = wanted;
        gSeenInMenu = CURSORINFO{};
        gMenuSeenAt = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, ReadCursorInMenu);
        Click(at.x, at.y, /*right=*/true); // returns once the menu has closed
        KillTimer(nullptr, timer);
        EXPECT_NE(0u, gMenuSeenAt) << "the menu never showed";
    }

    // The mouse move Windows sends when a window shows or repaints under a pointer at rest.
    void MoveMessageWhereItRests()
    {
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(Wnd(), &at);
        PostMessageW(Wnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        Settle();
    }
};

// Each row: an input, then the cursor shown where the pointer is. Hidden on each colour at
// once, without a move; back with a real move (neither a click that advances nor a move
// message from where it rests is one), over the menu and after it until the next colour,
// behind another window, on the dialog and on the checkerboard of the next start.
TEST_F(PointerOverTheTest, HiddenOnEachColourUntilTheMouseMoves)
{
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // The dialog where part of it lies above the instruction panel's place, and the pointer
    // there on its page, away from its controls: over the checkerboard in full screen.
    SetWindowPos(Wnd(), nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    const RECT page = ScreenRect(*Form().pnControl);
    const POINT rest{page.right - 40, page.top + 20}, moved{rest.x - 30, rest.y + 10};
    ASSERT_LT(moved.y + 5, Panel().top) << "above the panel";
    std::unique_ptr<WindowInFront> other;

    struct Row {
        const char* state;
        std::function<void()> input;
        HCURSOR expected;
        bool inMenu; // read while the menu is open; else over the window, after the input
    };
    const Row rows[] = {
        {"dialog", [&] { MoveMouse(rest.x, rest.y); }, arrow, false},
        {"checkerboard", [&] { Start(); }, arrow, false},
        {"first colour, resting", [&] { Key(VK_SPACE); }, nullptr, false},
        {"a move message where it rests", [&] { MoveMessageWhereItRests(); }, nullptr, false},
        {"moved", [&] { MoveMouse(moved.x, moved.y); }, arrow, false},
        {"next colour", [&] { Key(VK_RETURN); }, nullptr, false},
        {"next colour by a click where it rests", [&] { Click(moved.x, moved.y); }, nullptr, false},
        {"behind another window",
         [&] {
             other = std::make_unique<WindowInFront>();
             EXPECT_EQ("", pvtest::BringToForeground(other->wnd));
             Settle();
         },
         arrow, false},
        {"in front again, until the next colour",
         [&] {
             EXPECT_EQ("", pvtest::BringToForeground(Wnd()));
             other.reset();
             Settle();
         },
         arrow, false},
        {"next colour after that", [&] { Key(VK_SPACE); }, nullptr, false},
        {"menu open", [&] { RightClickAndReadTheMenusCursor(moved, arrow); }, arrow, true},
        {"menu closed", [&] { Settle(); }, arrow, false},
        {"next colour after the menu", [&] { Key(VK_SPACE); }, nullptr, false},
        {"back on the dialog",
         [&] {
             Key(VK_ESCAPE);
             ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
             Settle();
         },
         arrow, false},
        {"checkerboard of the next start", [&] { Start(); }, arrow, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        row.input();
        if (row.inMenu)
            ExpectShown(row.expected, gSeenInMenu, "shown over the menu");
        else
            ExpectOverTheWindow(row.expected);
    }
}

} // namespace
