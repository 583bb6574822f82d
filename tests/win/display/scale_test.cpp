// The form at the display's scale, registered for several system DPIs: the dialog and the
// instruction panel grow by s = DPI / 96 (the dialog less where its work area is too small for
// it at s, the panel where it would leave less than a sixteenth of checkerboard on a side) with
// every text still inside its control, while the test itself stays in physical pixels. Also the move to a monitor of another scale (WM_DPICHANGED, sent in-process),
// screenshots at each DPI, and the built program started as a user starts it.
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ui {
inline void PrintTo(const TRect& r, std::ostream* os)
{
    *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}
} // namespace ui

namespace {

using pvtest::MainFormTest;
using pvtest::ScreenCapture;

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

int Dpi()
{
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return d;
    }();
    return dpi;
}

// The DPI the run was set up for (--pv-dpi=N, under Wine); on a desktop of its own, whatever it has.
int ExpectedDpi()
{
    const std::wstring asked = pvtest::CommandLineOption(L"pv-dpi");
    return asked.empty() ? Dpi() : std::stoi(asked);
}

std::string Describe(const ui::TRect& r)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)", r.Left, r.Top, r.Right, r.Bottom);
    return text;
}

std::string Describe(const RECT& r) { return Describe(ui::TRect{r.left, r.top, r.right, r.bottom}); }

bool Inside(const ui::TRect& inner, const ui::TRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    return Inside(ui::TRect{inner.left, inner.top, inner.right, inner.bottom},
                  ui::TRect{outer.left, outer.top, outer.right, outer.bottom});
}

// The scale the instruction panel takes on a width x height monitor at `dpi`: that one, or the
// largest below it at which the 640 x 480 panel leaves a sixteenth of the monitor's width (and
// height) on each side, but never less than 96.
int PanelDpi(int dpi, int width, int height)
{
    auto leaves = [](int size, int room) { return 16 * ((room - size) / 2) >= room; };
    while (dpi > 96 && !(leaves(MulDiv(640, dpi, 96), width) && leaves(MulDiv(480, dpi, 96), height)))
        --dpi;
    return dpi;
}

RECT WorkArea()
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The scale and outer size the dialog takes at `dpi`, in the caption and borders `wnd` has now:
// that scale and 480 x 320 times it, or the largest scale below at which it fits the work area,
// but never less than 96. Below `dpi` its client area is as at that scale, and the frame stays
// as Windows draws it (taken as growing with the scale: at `dpi` it is the one measured).
struct DialogLayout {
    int dpi, width, height;
};

DialogLayout DialogAt(int dpi, HWND wnd)
{
    RECT window, client;
    GetWindowRect(wnd, &window);
    GetClientRect(wnd, &client);
    const int frameX = (window.right - window.left) - client.right, frameY = (window.bottom - window.top) - client.bottom;
    const RECT work = WorkArea();
    for (int at = dpi;; --at) {
        const DialogLayout d{at, MulDiv(480, at, 96) - MulDiv(frameX, at, dpi) + frameX,
                             MulDiv(320, at, 96) - MulDiv(frameY, at, dpi) + frameY};
        if (at <= 96 || (d.width <= work.right - work.left && d.height <= work.bottom - work.top))
            return d;
    }
}

// `r` moved the least that puts it inside `area`; its top-left at the area's where it is larger.
RECT MovedInside(const RECT& r, const RECT& area)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int left = std::max<int>(area.left, std::min<int>(r.left, area.right - w));
    const int top = std::max<int>(area.top, std::min<int>(r.top, area.bottom - h));
    return RECT{left, top, left + w, top + h};
}

// The size a text takes in a font, as DrawText lays it out (wrapped at `wrapWidth` if not 0).
SIZE TextSize(HFONT font, const ui::UnicodeString& text, int wrapWidth, UINT flags)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, wrapWidth, 0};
    DrawTextW(dc, ui::W(text), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The font a system control draws with: the one it was given, read back from the window.
HFONT FontOf(ui::TWinControl& control)
{
    return reinterpret_cast<HFONT>(SendMessageW(control.Handle(), WM_GETFONT, 0, 0));
}

std::wstring WindowText(HWND wnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(wnd, text, 256);
    return text;
}

class Scale : public MainFormTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ExpectedDpi(), Dpi()) << "the prefix's DPI did not take";
        MainFormTest::SetUp();
    }


    static RECT Screen() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

    // Every control under `parent` lies wholly inside its parent's client area.
    void ExpectInsideParents(ui::TWinControl& parent)
    {
        for (ui::TControl* c : parent.Controls()) {
            if (!c->Visible())
                continue;
            EXPECT_TRUE(Inside(c->BoundsRect(), parent.ClientRect()))
                << c->Name << " at " << Describe(c->BoundsRect()) << " in " << parent.Name << "'s "
                << Describe(parent.ClientRect());
            if (auto* w = dynamic_cast<ui::TWinControl*>(c))
                ExpectInsideParents(*w);
        }
    }

    // A label's text, drawn as the label draws it, fits its bounds.
    static void ExpectTextFits(ui::TLabel& label)
    {
        const SIZE need = TextSize(label.Font()->Handle(), label.Caption(), label.WordWrap() ? label.Width() : 0,
                                   DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | (label.WordWrap() ? DT_WORDBREAK : 0));
        EXPECT_LE(need.cx, label.Width()) << label.Name;
        EXPECT_LE(need.cy, label.Height()) << label.Name;
    }

    // A button's caption fits inside its frame: the themed frame and focus rectangle take about
    // 3 pixels a side at 96 dpi.
    void ExpectCaptionFits(ui::TButton& button)
    {
        auto at = [&](int v) { return MulDiv(v, button.CurrentPPI(), 96); };
        const SIZE need = TextSize(FontOf(button), button.Caption(), 0, DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_LE(need.cx + 2 * at(4), button.Width()) << button.Name;
        EXPECT_LE(need.cy + 2 * at(3), button.Height()) << button.Name;
        EXPECT_EQ(std::wstring(ui::W(button.Caption())), WindowText(button.Handle()));
    }
};

// At the display's scale, or where the dialog would not fit its work area at that, at the
// largest scale at which it does (at 288 dpi on 800 x 600: 160, 800 x 533); centred on the
// screen and inside the work area, the address with it.
TEST_F(Scale, DialogIsTheStoredSizeTimesItsScaleCentredOnItsWorkArea)
{
    const DialogLayout dialog = DialogAt(Dpi(), Wnd());
    const int dpi = dialog.dpi, w = dialog.width, h = dialog.height;
    EXPECT_EQ(dpi, Form().CurrentPPI());
    auto at = [dpi](int v) { return MulDiv(v, dpi, 96); };
    const RECT screen = Screen(), work = WorkArea();
    const RECT centred{(screen.right - w) / 2, (screen.bottom - h) / 2, (screen.right - w) / 2 + w,
                       (screen.bottom - h) / 2 + h};
    EXPECT_EQ(MovedInside(centred, work), WindowRect());
    EXPECT_TRUE(Inside(WindowRect(), work)) << "the dialog at " << Describe(WindowRect()) << " on the work area " << Describe(work);
    EXPECT_TRUE(Inside(ScreenRect(*Form().edWeb), work)) << "the address at " << Describe(ScreenRect(*Form().edWeb));
    std::printf("dialog at %d dpi (the display's %d): %s, client %d x %d\n", dpi, Dpi(), Describe(WindowRect()).c_str(),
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
    const int dpi = PanelDpi(Dpi(), screen.right, screen.bottom);
    auto at = [&](int v) { return MulDiv(v, dpi, 96); };
    EXPECT_EQ(dpi, panel.CurrentPPI());
    const int w = at(640), h = at(480);
    EXPECT_EQ(w, panel.Width());
    EXPECT_EQ(h, panel.Height());
    const RECT expected{(screen.right - w) / 2, (screen.bottom - h) / 2, (screen.right - w) / 2 + w,
                        (screen.bottom - h) / 2 + h};
    EXPECT_EQ(expected, ScreenRect(panel));
    std::printf("panel at %d dpi (the display's %d): %d x %d at (%ld, %ld) on %ld x %ld\n", dpi, Dpi(), w, h,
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
        EXPECT_GE(16 * std::min(panel.left, screen.right - panel.right), screen.right) << Describe(panel);
        EXPECT_GE(16 * std::min(panel.top, screen.bottom - panel.bottom), screen.bottom) << Describe(panel);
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
            EXPECT_EQ(kWhite, c.Pixel(p.x, p.y)) << "(" << p.x << ", " << p.y << ")";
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
    const std::wstring name = L"scale-" + std::to_wstring(Dpi()) + L"dpi-" + std::to_wstring(screen.right) + L"x" +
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
        os << " " << Describe(l.bounds[i]) << " font " << l.fontHeights[i] << ";";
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

    // A scale for the dialog to be laid out at, where the system draws its frame at Dpi(): a
    // larger one, so that frame leaves the client area at least the room of the new scale's
    // (under Wine 10, as on Windows, a per-monitor aware window's frame is at its monitor's DPI).
    static int ToScale() { return 2 * Dpi(); }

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
    const int from = Dpi(), to = from == 192 || DialogAt(192, Wnd()).dpi < 192 ? 96 : 192; // one where the dialog fits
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
        EXPECT_TRUE(Inside(WindowRect(), WorkArea())) << "at " << dpi << " dpi: " << Describe(WindowRect());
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
        // 1440 x 960 at 288 would not fit: the dialog at 269, 1345 x 899 in Wine's frame at 96 dpi
        // (6 x 25)
        {"300 % on 1600 x 900", 1600, 900, 96, 288, {560, 290}, 157, {276, 57, 1323, 842}, {255, 1, 1600, 900}},
    };
    const RECT screen = Screen(), start = WindowRect();
    int ran = 0;
    for (const auto& c : cases) {
        if (c.screenWidth != screen.right || c.screenHeight != screen.bottom || c.from != Dpi() || !(screen == WorkArea()))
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
                    Describe(onScreen).c_str(), Describe(forward).c_str());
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
        std::printf("%s: dialog back at %s\n", c.name, Describe(dialog).c_str());
        EXPECT_EQ(c.dialog, dialog);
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
        if (c.dpi == Form().CurrentPPI())
            continue; // the class's icons, already at that scale
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        SendDpiChanged(c.dpi, RECT{0, 0, MulDiv(480, c.dpi, 96), MulDiv(320, c.dpi, 96)});
        EXPECT_EQ(c.small, IconWidth(Wnd(), ICON_SMALL));
        EXPECT_EQ(c.big, IconWidth(Wnd(), ICON_BIG));
    }
}

// Where the form window went, move by move, while a hook is installed on this thread.
class WindowMoves {
public:
    explicit WindowMoves(HWND wnd) : FWnd(wnd)
    {
        gCurrent = this;
        FHook = SetWindowsHookExW(WH_CALLWNDPROCRET, Record, nullptr, GetCurrentThreadId());
    }
    ~WindowMoves()
    {
        UnhookWindowsHookEx(FHook);
        gCurrent = nullptr;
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
        if (code == HC_ACTION && gCurrent && m->hwnd == gCurrent->FWnd && m->message == WM_WINDOWPOSCHANGED) {
            RECT r;
            GetWindowRect(m->hwnd, &r);
            gCurrent->FRects.push_back(r);
            if (gCurrent->OnMoved)
                gCurrent->OnMoved(r);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static WindowMoves* gCurrent;
    HWND FWnd;
    HHOOK FHook = nullptr;
    std::vector<RECT> FRects;
};
WindowMoves* WindowMoves::gCurrent = nullptr;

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
    SendDpiChanged(Dpi(), suggested);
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
    const int from = Dpi(), to = ToScale();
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
    ASSERT_EQ(ExpectedDpi(), Dpi());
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
        const DialogLayout dialog = DialogAt(Dpi(), found);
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
