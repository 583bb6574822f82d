// The form at the display's scale, registered for several system DPIs: the dialog and the
// instruction panel grow by s = DPI / 96 (the dialog less where its work area is too small for
// it at s, the panel where it would leave less than a sixteenth of checkerboard on a side) with
// every text still inside its control, while the test itself stays in physical pixels. Also
// screenshots at each DPI, and the built program started as a user starts it. The move to a
// monitor of another scale is in dpi_change_test.cpp, in the same program.
#include "scale_fixture.h"

namespace {

using namespace scale_test;

// At the display's scale, or where the dialog would not fit its work area at that, at the
// largest scale at which it does (at 288 dpi on 800 x 600: 160, 800 x 533); centred on the
// screen and inside the work area, the address with it.
TEST_F(Scale, DialogIsTheStoredSizeTimesItsScaleCentredOnItsWorkArea)
{
    const DialogLayout dialog = DialogAt(pvtest::ScreenDpi(), Wnd());
    const int dpi = dialog.dpi, w = dialog.width, h = dialog.height;
    EXPECT_EQ(dpi, Form().CurrentPPI());
    auto at = [dpi](int v) { return MulDiv(v, dpi, 96); };
    const RECT screen = Screen(), work = WorkArea();
    const RECT centred{(screen.right - w) / 2, (screen.bottom - h) / 2, (screen.right - w) / 2 + w,
                       (screen.bottom - h) / 2 + h};
    EXPECT_EQ(MovedInside(centred, work), WindowRect());
    EXPECT_TRUE(Inside(WindowRect(), work)) << "the dialog at " << ::testing::PrintToString(WindowRect()) << " on the work area " << ::testing::PrintToString(work);
    EXPECT_TRUE(Inside(ScreenRect(*Form().edWeb), work)) << "the address at " << ::testing::PrintToString(ScreenRect(*Form().edWeb));
    std::printf("dialog at %d dpi (the display's %d): %s, client %d x %d\n", dpi, pvtest::ScreenDpi(), ::testing::PrintToString(WindowRect()).c_str(),
                Form().ClientWidth(), Form().ClientHeight());

    // The stored 96-dpi layout, times that scale; the address's edit no narrower.
    EXPECT_EQ(ui::Bounds(at(18), at(18), at(203), at(25)), Form().BDeadPixel->BoundsRect());
    const ui::TEdit& web = *Form().edWeb;
    EXPECT_EQ(ui::Bounds(at(19), at(251), web.Width(), at(18)), web.BoundsRect());
    EXPECT_LE(at(212), web.Width());
    for (ui::TLabel* label : {Form().Label1, Form().Label2, Form().Label3}) {
        EXPECT_EQ(at(18), label->Left()) << label->Name;
        EXPECT_EQ(at(-11), label->Font()->Height()) << label->Name;
    }
    EXPECT_EQ(at(185), Form().Label3->Top());
    EXPECT_EQ(at(202), Form().Label1->Top());
    EXPECT_EQ(at(234), Form().Label2->Top());
    EXPECT_EQ(at(-11), Form().edWeb->Font()->Height());
}

TEST_F(Scale, DialogControlsAndTheirTextsFit)
{
    ExpectInsideParents(Form());
    EXPECT_EQ(Form().ClientRect(), Form().pnControl->BoundsRect());
    ExpectCaptionFits(*Form().BDeadPixel);
    for (ui::TLabel* label : {Form().Label1, Form().Label2, Form().Label3})
        ExpectTextFits(*label);
    // the address, in the edit's own font, within the edit
    ui::TEdit& web = *Form().edWeb;
    const SIZE need = TextSize(FontOf(web), web.Text(), 0, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_LE(need.cx, web.Width());
    EXPECT_LE(need.cy, web.Height());
    // and on screen: the edit's window is within the dialog's client area
    RECT client;
    GetClientRect(Wnd(), &client);
    MapWindowPoints(Wnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT edit = ScreenRect(web);
    RECT both;
    IntersectRect(&both, &edit, &client);
    EXPECT_EQ(edit, both) << "the address row is cut off";
}

// The address within its edit at each scale of the list, measured as the edit draws it: in its
// own font on its own DC, against its formatting rectangle (the edit less its margins). So it
// holds for whatever Tahoma the system has. The edit is never narrower than its stored width at
// the scale, and where it is wider, by just what the text needed. (At 150 % the width rounds to
// 318 while the font rounds up to 17 pixels, and Windows' Tahoma lost the last "/".) Wine's
// faces are narrower, so the same table runs again with a text longer than the edit at any
// scale, which it must widen to.
TEST_F(Scale, AddressFitsItsEditAtEveryScale)
{
    ui::TEdit& web = *Form().edWeb;
    const int start = Form().CurrentPPI();
    const ui::UnicodeString address = web.Text();
    const ui::TRect before = web.BoundsRect();
    for (const ui::UnicodeString& text : {address, address + u"index.html#checkerboard"}) {
        web.SetText(text);
        const bool longer = text != address;
        for (int dpi : {96, 120, 144, 168, 192, 240, 288}) {
            SCOPED_TRACE(std::to_string(dpi) + " dpi" + (longer ? ", the longer text" : ""));
            Form().ScaleForPPI(dpi);
            ASSERT_EQ(web.Font()->Handle(), FontOf(web)) << "the edit draws in the font of the scale";
            const std::wstring shown = WindowText(web.Handle());
            SIZE extent{};
            HDC dc = GetDC(web.Handle());
            HGDIOBJ old = SelectObject(dc, FontOf(web));
            GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
            SelectObject(dc, old);
            ReleaseDC(web.Handle(), dc);
            RECT format{};
            SendMessageW(web.Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            const auto margins = static_cast<DWORD>(SendMessageW(web.Handle(), EM_GETMARGINS, 0, 0));
            const int stored = MulDiv(212, dpi, 96), room = format.right - format.left;
            std::printf("%s at %d dpi: %ld wide, formatting rectangle %d, edit %d (stored %d), margins %u + %u\n",
                        longer ? "longer text" : "address", dpi, extent.cx, room, web.Width(), stored,
                        LOWORD(margins), HIWORD(margins));
            EXPECT_LE(extent.cx, room);
            EXPECT_LE(stored, web.Width());
            if (web.Width() > stored || longer) {
                EXPECT_EQ(extent.cx, room) << "widened by other than what was missing";
            }
        }
    }
    // The address again, at the scale the test began at: the edit as it was, the longer text's
    // widening gone.
    web.SetText(address);
    Form().ScaleForPPI(start);
    EXPECT_EQ(before, web.BoundsRect());
}

// At the display's scale where the panel leaves a sixteenth of the monitor on each side at it,
// else at the largest scale at which it does (at 192 dpi on 1366 x 767: 134).
TEST_F(Scale, PanelIsScaledCentredInPhysicalPixelsAndItsTextsFit)
{
    StartTest();
    const RECT screen = Screen();
    EXPECT_EQ(screen, WindowRect()) << "full screen covers the monitor";
    ui::TPanel& panel = *Form().pnPrepare;
    const int dpi = PanelDpi(pvtest::ScreenDpi(), screen.right, screen.bottom);
    auto at = [&](int v) { return MulDiv(v, dpi, 96); };
    EXPECT_EQ(dpi, panel.CurrentPPI());
    const int w = at(640), h = at(480);
    EXPECT_EQ(w, panel.Width());
    EXPECT_EQ(h, panel.Height());
    const RECT expected{(screen.right - w) / 2, (screen.bottom - h) / 2, (screen.right - w) / 2 + w,
                        (screen.bottom - h) / 2 + h};
    EXPECT_EQ(expected, ScreenRect(panel));
    std::printf("panel at %d dpi (the display's %d): %d x %d at (%ld, %ld) on %ld x %ld\n", dpi, pvtest::ScreenDpi(), w, h,
                expected.left, expected.top, screen.right, screen.bottom);
    EXPECT_EQ(pixelvista::ResolutionLine(screen.right, screen.bottom), Form().lbReolution->Caption());

    ExpectInsideParents(panel);
    ExpectCaptionFits(*Form().BStart);
    EXPECT_EQ(ui::Bounds(at(512), at(430), at(101), at(25)), Form().BStart->BoundsRect());
    EXPECT_EQ(at(-12), Form().BStart->Font()->Height());
    EXPECT_EQ(at(-15), Form().lbReolution->Font()->Height());
    const int pad = at(25);
    ui::TControl* const stack[] = {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText, Form().Image1};
    int top = pad;
    for (ui::TControl* c : stack) {
        EXPECT_EQ(ui::Bounds(pad, top, w - 2 * pad, c->Height()), c->BoundsRect()) << c->Name;
        top += c->Height();
    }
    EXPECT_EQ(at(177), Form().Image1->Height());
    ui::TLabel& help = *Form().lbPrepareBottomText;
    EXPECT_EQ(h - pad, help.Top() + help.Height());
    EXPECT_LE(top, help.Top()) << "the picture ends above the key help";
    for (ui::TLabel* label : {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText, &help})
        ExpectTextFits(*label);
}

// Outside the panel the checkerboard is one monitor pixel: (x, y) black when x + y is even,
// inside a one-pixel black ring, whatever the scale. A panel drawn larger than stored leaves at
// least a sixteenth of the monitor's width and height of it in view on every side.
TEST_F(Scale, CheckerboardAndRingArePhysicalPixels)
{
    StartTest();
    const RECT screen = Screen(), panel = ScreenRect(*Form().pnPrepare);
    if (Form().pnPrepare->CurrentPPI() > 96) {
        EXPECT_GE(16 * std::min(panel.left, screen.right - panel.right), screen.right) << ::testing::PrintToString(panel);
        EXPECT_GE(16 * std::min(panel.top, screen.bottom - panel.bottom), screen.bottom) << ::testing::PrintToString(panel);
    }
    auto wrongPixels = [&](const ScreenCapture& c, std::string* where) {
        int wrong = 0;
        for (int y = 0; y < screen.bottom; ++y)
            for (int x = 0; x < screen.right; ++x) {
                const POINT pt{x, y};
                if (PtInRect(&panel, pt))
                    continue;
                const bool ring = x == 0 || y == 0 || x == screen.right - 1 || y == screen.bottom - 1;
                const COLORREF want = ring || (x + y) % 2 == 0 ? kBlack : kWhite;
                if (c.Pixel(x, y) != want && ++wrong <= 3 && where)
                    *where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        return wrong;
    };
    ScreenCapture c;
    WaitFor([&] {
        c = pvtest::CaptureRect(screen);
        return wrongPixels(c, nullptr) == 0;
    });
    std::string where;
    EXPECT_EQ(0, wrongPixels(c, &where)) << "wrong at" << where;
    // and the panel itself where its rectangle says: white at its corners
    for (const POINT& p : {POINT{panel.left, panel.top}, POINT{panel.right - 1, panel.bottom - 1}})
        if (PtInRect(&screen, p)) {
            EXPECT_EQ(pvtest::Rgb(kWhite), pvtest::Rgb(c.Pixel(p.x, p.y))) << "(" << p.x << ", " << p.y << ")";
        }
}

// The colour-order picture at s times its size, s the panel's scale: at whole scales every
// picture pixel is an s x s block (the one-pixel outline of each square is s pixels wide); at
// fractional ones the fill of each square keeps its colour.
TEST_F(Scale, PictureIsDrawnAtTheScale)
{
    StartTest();
    ui::TImage& image = *Form().Image1;
    const RECT box = ScreenRect(image), screen = Screen();
    RECT shown;
    IntersectRect(&shown, &box, &screen);
    if (!EqualRect(&shown, &box))
        GTEST_SKIP() << "the picture is not wholly on this display";
    const int dpi = Form().pnPrepare->CurrentPPI();
    auto at = [dpi](int v) { return MulDiv(v, dpi, 96); };
    const int pw = at(340), ph = at(177);
    const int left = box.left + (image.Width() - pw) / 2, top = box.top;
    ScreenCapture c;
    ASSERT_TRUE(WaitFor([&] {
        c = pvtest::CaptureRect(box);
        return c.Pixel(left + at(50), top + at(50)) == kBlack; // inside the black square
    }));
    const struct {
        int left, top;
        COLORREF fill;
    } squares[] = {{25, 25, RGB(0, 0, 0)},      {105, 25, RGB(255, 255, 255)}, {185, 25, RGB(255, 0, 0)},
                   {265, 25, RGB(0, 255, 0)},   {25, 102, RGB(255, 255, 0)},   {105, 102, RGB(255, 0, 255)},
                   {185, 102, RGB(0, 255, 255)}, {265, 102, RGB(0, 0, 255)}};
    const COLORREF outline = RGB(0x88, 0x88, 0x88);
    for (const auto& s : squares) {
        SCOPED_TRACE("square at " + std::to_string(s.left) + ", " + std::to_string(s.top));
        int wrongFill = 0, wrongOutline = 0;
        if (dpi % 96 == 0) {
            const int n = dpi / 96;
            for (int y = 0; y < 50 * n; ++y)
                for (int x = 0; x < 50 * n; ++x) {
                    const bool edge = x < n || y < n || x >= 49 * n || y >= 49 * n;
                    const COLORREF p = c.Pixel(left + s.left * n + x, top + s.top * n + y);
                    (edge ? wrongOutline : wrongFill) += p != (edge ? outline : s.fill);
                }
        } else {
            // Inside the outline by a pixel of the target, all the fill's colour.
            const int x0 = left + MulDiv(s.left + 1, dpi, 96) + 1, x1 = left + MulDiv(s.left + 49, dpi, 96) - 1;
            const int y0 = top + MulDiv(s.top + 1, dpi, 96) + 1, y1 = top + MulDiv(s.top + 49, dpi, 96) - 1;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    wrongFill += c.Pixel(x, y) != s.fill;
        }
        EXPECT_EQ(0, wrongFill);
        EXPECT_EQ(0, wrongOutline);
    }
    // white all round the picture
    int notWhite = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const bool inPicture = x >= left + at(20) && x < left + pw - at(20) && y >= top + at(20) &&
                                   y < top + ph - at(20);
            notWhite += !inPicture && c.Pixel(x, y) != kWhite;
        }
    EXPECT_EQ(0, notWhite);
}

TEST_F(Scale, LeavesScreenshotsOfTheDialogAndTheInstructionScreen)
{
    const RECT screen = Screen();
    const std::wstring name = L"scale-" + std::to_wstring(pvtest::ScreenDpi()) + L"dpi-" + std::to_wstring(screen.right) + L"x" +
                              std::to_wstring(screen.bottom);
    SaveScreenshot((name + L"-dialog").c_str(), WindowRect());
    StartTest();
    const RECT whole = ScreenRect(*Form().pnPrepare);
    RECT panel; // what of it the display shows
    IntersectRect(&panel, &whole, &screen);
    ASSERT_TRUE(WaitFor([&] {
        const ScreenCapture c = pvtest::CaptureRect(panel);
        return c.Pixel(panel.left, panel.top) == kWhite && c.Pixel(panel.right - 1, panel.bottom - 1) == kWhite;
    }));
    SaveScreenshot((name + L"-instructions").c_str(), screen);
    SaveScreenshot((name + L"-instructions-panel").c_str(), panel);
}

} // namespace

// ---- the real program, started as a user starts it ----

namespace {
BOOL CALLBACK CollectChildren(HWND w, LPARAM p)
{
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}
} // namespace

// pixelvista.exe itself, with its own manifest: the dialog at its scale on the work area, and
// every one of its windows (the page, the button, the address) inside the dialog's client area.
TEST(Program, StartsAtTheDisplaysScaleWithEveryControlInside)
{
    ASSERT_EQ(ExpectedDpi(), pvtest::ScreenDpi());
    const std::wstring program = pvtest::ProgramUnderTest();
    ASSERT_FALSE(program.empty()) << "usage: scale_test --pv-program=EXE";
    pvtest::Launched launched(program);
    ASSERT_TRUE(launched.Started()) << "cannot start " << GetLastError();
    HWND found = nullptr;
    EXPECT_TRUE(pvtest::WaitUntil([&] {
        const pvtest::ProcessWindows w = pvtest::WindowsOf(launched.Pid());
        found = !w.others.empty() ? w.others.front() : !w.boxes.empty() ? w.boxes.front() : nullptr;
        return found != nullptr;
    }, 20000));
    if (found) {
        RECT window, client;
        GetWindowRect(found, &window);
        GetClientRect(found, &client);
        MapWindowPoints(found, nullptr, reinterpret_cast<POINT*>(&client), 2);
        const DialogLayout dialog = DialogAt(pvtest::ScreenDpi(), found);
        const int w = dialog.width, h = dialog.height;
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        EXPECT_EQ(MovedInside(RECT{(sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h}, WorkArea()), window);
        std::vector<HWND> children;
        EnumChildWindows(found, CollectChildren, reinterpret_cast<LPARAM>(&children));
        int shown = 0;
        for (HWND child : children) {
            if (!IsWindowVisible(child))
                continue;
            ++shown;
            RECT r, both;
            GetWindowRect(child, &r);
            IntersectRect(&both, &r, &client);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            EXPECT_EQ(r, both) << "a window of class " << name << " is cut off";
        }
        EXPECT_EQ(3, shown) << "the page, the check button and the address";
        PostMessageW(found, WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(launched.WaitExit(10000)) << "the program did not end on WM_CLOSE";
}
