// The move to a monitor of another scale: WM_DPICHANGED as Windows sends it, sent in-process
// (Wine sends none), to the dialog and to the full-screen test.
#include "scale_fixture.h"

namespace {

using namespace scale_test;

// ---- a new DPI from Windows, as when the dialog is dragged onto a monitor of another scale ----

struct Layout {
    RECT window;
    std::vector<ui::TRect> bounds;
    std::vector<int> fontHeights;
    ui::TPadding padding;
    bool operator==(const Layout& o) const
    {
        return EqualRect(&window, &o.window) && bounds == o.bounds && fontHeights == o.fontHeights &&
               padding.Left == o.padding.Left && padding.Top == o.padding.Top &&
               padding.Right == o.padding.Right && padding.Bottom == o.padding.Bottom;
    }
};

std::ostream& operator<<(std::ostream& os, const Layout& l)
{
    os << "window " << l.window << ";";
    for (std::size_t i = 0; i < l.bounds.size(); ++i)
        os << " " << ::testing::PrintToString(l.bounds[i]) << " font " << l.fontHeights[i] << ";";
    return os << " padding " << l.padding.Left;
}

class DpiChange : public Scale {
protected:
    std::vector<ui::TControl*> Controls()
    {
        TMainForm& f = Form();
        return {f.pnControl, f.BDeadPixel, f.Label1, f.Label2, f.Label3, f.edWeb, f.spArea, f.pnPrepare,
                f.Image1, f.lbReolution, f.lbPrepareTopText, f.lbMainText, f.lbPrepareBottomText, f.BStart};
    }

    Layout Snapshot()
    {
        Layout l{WindowRect(), {}, {}, Form().pnPrepare->Padding()};
        for (ui::TControl* c : Controls()) {
            l.bounds.push_back(c->BoundsRect());
            l.fontHeights.push_back(c->Font()->Height());
        }
        return l;
    }

    // A scale for the dialog to be laid out at, where the system draws its frame at pvtest::ScreenDpi(): a
    // larger one, so that frame leaves the client area at least the room of the new scale's
    // (under Wine 10, as on Windows, a per-monitor aware window's frame is at its monitor's DPI).
    static int ToScale() { return 2 * pvtest::ScreenDpi(); }

    // What Windows sends: the new DPI in both halves of wParam, the suggested window rectangle.
    void SendDpiChanged(int dpi, RECT suggested)
    {
        SendMessageW(Wnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        Settle();
    }
};

TEST_F(DpiChange, DialogTakesTheSuggestedRectangleAndTheNewScaleAndComesBackExactly)
{
    const Layout before = Snapshot();
    const int from = pvtest::ScreenDpi(), to = from == 192 || DialogAt(192, Wnd()).dpi < 192 ? 96 : 192; // one where the dialog fits
    const RECT suggested{50, 40, 50 + MulDiv(480, to, 96), 40 + MulDiv(320, to, 96)};
    SendDpiChanged(to, suggested);
    EXPECT_EQ(suggested, WindowRect());
    EXPECT_EQ(to, Form().CurrentPPI());
    auto at = [&](int v) { return MulDiv(v, to, 96); };
    EXPECT_EQ(ui::Bounds(at(18), at(18), at(203), at(25)), Form().BDeadPixel->BoundsRect());
    EXPECT_EQ(ui::Bounds(at(19), at(251), Form().edWeb->Width(), at(18)), Form().edWeb->BoundsRect());
    EXPECT_LE(at(212), Form().edWeb->Width());
    EXPECT_EQ(at(-11), Form().BDeadPixel->Font()->Height());
    EXPECT_EQ(at(-11), Form().edWeb->Font()->Height());
    EXPECT_EQ(at(-11), Form().Label2->Font()->Height());
    EXPECT_EQ(at(-12), Form().BStart->Font()->Height());
    EXPECT_EQ(at(640), Form().pnPrepare->Width());
    EXPECT_EQ(at(25), Form().pnPrepare->Padding().Left);
    EXPECT_EQ(Form().ClientRect(), Form().pnControl->BoundsRect()) << "the page fills the new client area";
    // the system controls draw with the new fonts
    EXPECT_EQ(Form().BDeadPixel->Font()->Handle(), FontOf(*Form().BDeadPixel));
    EXPECT_EQ(Form().edWeb->Font()->Handle(), FontOf(*Form().edWeb));

    // Through scales whose roundings differ, then back: exactly the layout it started with.
    // Where the dialog would not fit its work area at a scale, it takes the largest that does.
    for (int dpi : {144, 120, 288, from}) {
        SendDpiChanged(dpi, dpi == from ? before.window : RECT{0, 0, MulDiv(480, dpi, 96), MulDiv(320, dpi, 96)});
        EXPECT_EQ(DialogAt(dpi, Wnd()).dpi, Form().CurrentPPI());
        EXPECT_TRUE(Inside(WindowRect(), WorkArea())) << "at " << dpi << " dpi: " << ::testing::PrintToString(WindowRect());
    }
    EXPECT_EQ(before, Snapshot());
}

// A rise in scale under the test where the new scale is large for the monitor. The panel is at
// that scale, or where it would not leave its ring of checkerboard, at the largest that does,
// with its fonts, picture and button; the dialog comes back at the new size (or the largest its
// work area holds), moved the least onto the monitor's work area.
// Each case runs where its display and starting DPI are this run's, on a work area that is the
// whole screen (as under Wine).
TEST_F(DpiChange, AfterARiseInScaleThePanelFitsItsMonitorAndTheDialogItsWorkArea)
{
    const struct {
        const char* name;
        int screenWidth, screenHeight, from, to;
        POINT dialogAt;
        int panelDpi;
        RECT panel, dialog;
    } cases[] = {
        {"dialog at the bottom-right corner", 1920, 1080, 96, 192, {1440, 760}, 188, {333, 70, 1586, 1010},
         {960, 440, 1920, 1080}},
        {"300 % on 1920 x 1080", 1920, 1080, 96, 288, {720, 380}, 188, {333, 70, 1586, 1010}, {480, 120, 1920, 1080}},
        {"200 % on 1600 x 900", 1600, 900, 96, 192, {560, 290}, 157, {276, 57, 1323, 842}, {560, 260, 1520, 900}},
        // 1440 x 960 at 288 would not fit: the dialog at the largest scale at which it does in the
        // frame drawn at 288 dpi, which each Wine draws differently (Wine 8's is 6 x 61: 268 dpi,
        // 1340 x 897 at (260, 3)); none given: the rule's, from the place
        {"300 % on 1600 x 900", 1600, 900, 96, 288, {560, 290}, 157, {276, 57, 1323, 842}, {}},
    };
    const RECT screen = Screen(), start = WindowRect();
    int ran = 0;
    for (const auto& c : cases) {
        if (c.screenWidth != screen.right || c.screenHeight != screen.bottom || c.from != pvtest::ScreenDpi() || !(screen == WorkArea()))
            continue;
        SCOPED_TRACE(c.name);
        ++ran;
        SetWindowPos(Wnd(), nullptr, c.dialogAt.x, c.dialogAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Settle();
        StartTest();
        SendDpiChanged(c.to, screen);

        ui::TPanel& panel = *Form().pnPrepare;
        auto at = [&](int v) { return MulDiv(v, c.panelDpi, 96); };
        const RECT onScreen = ScreenRect(panel), forward = ScreenRect(*Form().BStart);
        std::printf("%s: panel at %d dpi %s, forward button %s\n", c.name, panel.CurrentPPI(),
                    ::testing::PrintToString(onScreen).c_str(), ::testing::PrintToString(forward).c_str());
        EXPECT_EQ(c.panelDpi, panel.CurrentPPI());
        EXPECT_EQ(c.panel, onScreen);
        EXPECT_TRUE(Inside(onScreen, screen)) << "the panel lies on the monitor";
        EXPECT_TRUE(Inside(forward, onScreen)) << "the forward button lies on the panel";
        EXPECT_EQ(ui::Bounds(at(512), at(430), at(101), at(25)), Form().BStart->BoundsRect());
        EXPECT_EQ(at(-12), Form().BStart->Font()->Height());
        EXPECT_EQ(Form().BStart->Font()->Handle(), FontOf(*Form().BStart));
        EXPECT_EQ(at(-15), Form().lbReolution->Font()->Height());
        EXPECT_EQ(at(-11), Form().lbPrepareTopText->Font()->Height());
        EXPECT_EQ(at(177), Form().Image1->Height());
        EXPECT_EQ(at(25), panel.Padding().Left);
        ExpectInsideParents(panel);
        for (ui::TLabel* label : {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText, Form().lbPrepareBottomText})
            ExpectTextFits(*label);
        EXPECT_EQ(Form().ClientRect(), Form().spArea->BoundsRect()) << "the test still covers the monitor";
        ASSERT_TRUE(WaitFor([&] {
            const ScreenCapture shot = pvtest::CaptureRect(onScreen);
            return shot.Pixel(onScreen.left, onScreen.top) == kWhite && shot.Pixel(onScreen.right - 1, onScreen.bottom - 1) == kWhite;
        }));
        const std::wstring name = L"dpichange-" + std::to_wstring(c.to) + L"dpi-" + std::to_wstring(screen.right) +
                                  L"x" + std::to_wstring(screen.bottom);
        SaveScreenshot((name + L"-instructions").c_str(), screen);

        Key(VK_ESCAPE);
        ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
        const RECT dialog = WindowRect(), link = ScreenRect(*Form().edWeb);
        std::printf("%s: dialog back at %s\n", c.name, ::testing::PrintToString(dialog).c_str());
        const DialogLayout rule = DialogAt(c.to, Wnd());
        const RECT expected = c.dialog.right ? c.dialog
                                             : MovedInside(RECT{c.dialogAt.x, c.dialogAt.y, c.dialogAt.x + rule.width,
                                                                c.dialogAt.y + rule.height}, screen);
        EXPECT_EQ(expected, dialog);
        EXPECT_TRUE(Inside(link, screen)) << "the link is on the screen";
        ExpectInsideParents(Form());
        SaveScreenshot((name + L"-dialog").c_str(), dialog);

        SendDpiChanged(c.from, start); // back as the run began, for the next case
        ASSERT_EQ(start, WindowRect());
    }
    if (!ran)
        GTEST_SKIP() << "no case for this display, DPI and work area";
}

// The width of the icon a window shows for `which` (ICON_SMALL: the caption; ICON_BIG: Alt+Tab).
int IconWidth(HWND wnd, WPARAM which)
{
    const auto icon = reinterpret_cast<HICON>(SendMessageW(wnd, WM_GETICON, which, 0));
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return 0;
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bm.bmWidth;
}

// On a monitor of another scale the window's own icons are the images of that scale's sizes
// (the icon holds 16, 20, 24, 32, 40, 48 and 64): none is stretched from the system scale's.
TEST_F(DpiChange, CaptionAndTaskbarIconsAreTheImagesOfTheNewScale)
{
    const struct {
        int dpi, small, big;
    } cases[] = {{120, 20, 40}, {144, 24, 48}, {192, 32, 64}, {96, 16, 32}};
    for (const auto& c : cases) {
        if (c.dpi == pvtest::ScreenDpi())
            continue; // the class's icons, already at that scale
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        SendDpiChanged(c.dpi, RECT{0, 0, MulDiv(480, c.dpi, 96), MulDiv(320, c.dpi, 96)});
        EXPECT_EQ(c.small, IconWidth(Wnd(), ICON_SMALL));
        EXPECT_EQ(c.big, IconWidth(Wnd(), ICON_BIG));
    }
}

// Where a window of this thread went, move by move, while one hook on this thread watches every
// window asked for.
class WindowMoves {
public:
    explicit WindowMoves(HWND wnd) : FWnd(wnd)
    {
        if (gWatching.empty())
            gHook = SetWindowsHookExW(WH_CALLWNDPROCRET, Record, nullptr, GetCurrentThreadId());
        gWatching.push_back(this);
    }
    ~WindowMoves()
    {
        gWatching.erase(std::find(gWatching.begin(), gWatching.end(), this));
        if (gWatching.empty())
            UnhookWindowsHookEx(gHook);
    }
    WindowMoves(const WindowMoves&) = delete;
    WindowMoves& operator=(const WindowMoves&) = delete;

    const std::vector<RECT>& Rects() const { return FRects; }
    // Called after each WM_WINDOWPOSCHANGED of the window, with its new rectangle.
    std::function<void(const RECT&)> OnMoved;

private:
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && m->message == WM_WINDOWPOSCHANGED)
            for (WindowMoves* w : std::vector<WindowMoves*>(gWatching)) // OnMoved may send more
                if (m->hwnd == w->FWnd) {
                    RECT r;
                    GetWindowRect(m->hwnd, &r);
                    w->FRects.push_back(r);
                    if (w->OnMoved)
                        w->OnMoved(r);
                }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static std::vector<WindowMoves*> gWatching;
    static HHOOK gHook;
    HWND FWnd;
    std::vector<RECT> FRects;
};
std::vector<WindowMoves*> WindowMoves::gWatching;
HHOOK WindowMoves::gHook = nullptr;

// The form window's paints (WM_PAINT taken from this thread's queue), while a hook is installed.
class Paints {
public:
    explicit Paints(HWND wnd)
    {
        gWnd = wnd;
        gCount = 0;
        FHook = SetWindowsHookExW(WH_GETMESSAGE, Record, nullptr, GetCurrentThreadId());
    }
    ~Paints() { UnhookWindowsHookEx(FHook); }
    Paints(const Paints&) = delete;
    Paints& operator=(const Paints&) = delete;
    int Count() const { return gCount; }

private:
    static LRESULT CALLBACK Record(int code, WPARAM removed, LPARAM lParam)
    {
        const auto* m = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && (removed & PM_REMOVE) && m->hwnd == gWnd && m->message == WM_PAINT)
            ++gCount;
        return CallNextHookEx(nullptr, code, removed, lParam);
    }

    static HWND gWnd;
    static int gCount;
    HHOOK FHook = nullptr;
};
HWND Paints::gWnd = nullptr;
int Paints::gCount = 0;

// WM_GETDPISCALEDSIZE, of Windows 10 1703: above the WINVER the tests are built for.
constexpr UINT kGetDpiScaledSize = 0x02E4;

// Before it suggests the rectangle of a change of scale, Windows asks a per-monitor (v2) window
// its size at the new scale; unanswered, it scales the present size linearly, which is wrong for
// a dialog drawn below its monitor's scale, and the dialog then resized itself again, away from
// the mouse. Wine asks nothing: the test asks as Windows would, at each scale of the list (72
// as Wine's prefix can be set, though Windows never sends it). The answer is the placement
// rule's size there, in the frame drawn at that scale; the change with that rectangle then puts
// the dialog there in one move, lays it out once, at the rule's scale, and paints it once.
TEST_F(DpiChange, AnswersItsSizeAtANewScaleAndTakesThatRectangleInOneMoveAndOnePaint)
{
    const RECT work = WorkArea();
    for (int dpi : {120, 144, 168, 192, 240, 288, 72, pvtest::ScreenDpi()}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const DialogLayout rule = DialogAt(dpi, Wnd());
        const RECT now = WindowRect();
        SIZE size{MulDiv(now.right - now.left, dpi, Form().MonitorPPI()), MulDiv(now.bottom - now.top, dpi, Form().MonitorPPI())};
        ASSERT_EQ(TRUE, SendMessageW(Wnd(), kGetDpiScaledSize, dpi, reinterpret_cast<LPARAM>(&size)));
        EXPECT_EQ(rule.width, size.cx);
        EXPECT_EQ(rule.height, size.cy);

        // At the work area's top-left corner, where the rule keeps it.
        const RECT suggested{work.left, work.top, work.left + size.cx, work.top + size.cy};
        const WindowMoves moves(Wnd()), button(Form().BDeadPixel->Handle()), address(Form().edWeb->Handle());
        const Paints paints(Wnd());
        SendDpiChanged(dpi, suggested);
        EXPECT_EQ(rule.dpi, Form().CurrentPPI());
        EXPECT_EQ(suggested, WindowRect());
        EXPECT_LE(moves.Rects().size(), 1u) << "moved more than once"; // none where it was there already
        for (const RECT& r : moves.Rects())
            EXPECT_EQ(suggested, r) << "moved elsewhere on the way";
        // Laid out once: each control moved once at most, straight to its place at the scale.
        EXPECT_LE(button.Rects().size(), 1u) << "the check button";
        EXPECT_LE(address.Rects().size(), 1u) << "the address";
        EXPECT_EQ(1, paints.Count());
        EXPECT_EQ(Form().ClientRect(), Form().pnControl->BoundsRect());
    }
}

// A scale change under the test: the panel takes the new scale (or the largest at which it fits
// the monitor) and stays centred on the covered monitor, in one move without the suggested
// rectangle. Leaving then gives the dialog at the new scale from the saved place, moved the least
// onto the work area, every control inside it; a change and back restores the saved bounds.
TEST_F(DpiChange, UnderTheTestTheScaleFollowsAndTheDialogComesBackAtIt)
{
    const RECT dialog = WindowRect();
    StartTest();
    const int to = ToScale();
    const RECT screen = Screen(), suggested{100, 100, 900, 700};
    {
        const WindowMoves moves(Wnd());
        SendDpiChanged(to, suggested);
        for (const RECT& r : moves.Rects())
            EXPECT_EQ(screen, r) << "the window took another place on the way (a flash)";
    }
    EXPECT_EQ(screen, WindowRect()) << "still covering the monitor";
    ui::TPanel& panel = *Form().pnPrepare;
    const int panelDpi = PanelDpi(to, screen.right, screen.bottom);
    EXPECT_EQ(panelDpi, panel.CurrentPPI());
    const int w = MulDiv(640, panelDpi, 96), h = MulDiv(480, panelDpi, 96);
    EXPECT_EQ(w, panel.Width());
    EXPECT_EQ(h, panel.Height());
    const RECT centred{(screen.right - w) / 2, (screen.bottom - h) / 2, (screen.right - w) / 2 + w,
                       (screen.bottom - h) / 2 + h};
    EXPECT_EQ(centred, ScreenRect(panel));
    EXPECT_EQ(Form().ClientRect(), Form().spArea->BoundsRect());
    EXPECT_TRUE(Form().TestActive());

    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    // at the new scale, or the largest at which the dialog fits its work area
    const DialogLayout back = DialogAt(to, Wnd());
    const int dialogDpi = back.dpi, dw = back.width, dh = back.height;
    EXPECT_EQ(dialogDpi, Form().CurrentPPI());
    EXPECT_EQ(MovedInside(RECT{dialog.left, dialog.top, dialog.left + dw, dialog.top + dh}, WorkArea()), WindowRect())
        << "the dialog's size at its new scale, from the saved place onto the work area";
    EXPECT_EQ(ui::TFormBorderStyle::bsDialog, Form().BorderStyle());
    EXPECT_EQ(Form().ClientRect(), Form().pnControl->BoundsRect());
    ExpectInsideParents(Form());
    EXPECT_EQ(ui::Bounds(MulDiv(19, dialogDpi, 96), MulDiv(251, dialogDpi, 96), Form().edWeb->Width(), MulDiv(18, dialogDpi, 96)),
              Form().edWeb->BoundsRect());
    EXPECT_LE(MulDiv(212, dialogDpi, 96), Form().edWeb->Width());
    EXPECT_EQ(Form().BDeadPixel->Handle(), GetFocus());

    // There and back under one test: the bounds saved on entering, exactly.
    const RECT scaled = WindowRect();
    StartTest();
    SendDpiChanged(pvtest::ScreenDpi(), suggested);
    SendDpiChanged(to, suggested);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    EXPECT_EQ(scaled, WindowRect());
}

// The saved place on a monitor of another scale: Windows sends WM_DPICHANGED while the leave
// moves the window there (Wine never does; here a hook sends it after the move, as Windows
// would). The dialog is laid out at that scale; no monitor is covered again.
TEST_F(DpiChange, LeavingOntoAMonitorOfAnotherScaleGivesTheDialogAtThatScale)
{
    const RECT dialog = WindowRect();
    StartTest();
    const RECT screen = Screen();
    const int from = pvtest::ScreenDpi(), to = ToScale();
    WindowMoves moves(Wnd());
    bool sent = false;
    moves.OnMoved = [&](const RECT& r) {
        if (sent || EqualRect(&r, &screen))
            return; // only the move off the monitor
        sent = true;
        RECT suggested{r.left, r.top, r.left + MulDiv(r.right - r.left, to, from), r.top + MulDiv(r.bottom - r.top, to, from)};
        SendMessageW(Wnd(), WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    };
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    Settle();
    ASSERT_TRUE(sent);
    const DialogLayout back = DialogAt(to, Wnd()); // where it would not fit its work area at `to`, less
    const int dw = back.width, dh = back.height;
    EXPECT_EQ(back.dpi, Form().CurrentPPI());
    EXPECT_EQ(MovedInside(RECT{dialog.left, dialog.top, dialog.left + dw, dialog.top + dh}, WorkArea()), WindowRect());
    EXPECT_NE(0, GetWindowLongPtrW(Wnd(), GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(Form().ClientRect(), Form().pnControl->BoundsRect());
    ExpectInsideParents(Form());
    EXPECT_FALSE(Form().spArea->Visible());
    EXPECT_FALSE(Form().pnPrepare->Visible());
}


} // namespace
