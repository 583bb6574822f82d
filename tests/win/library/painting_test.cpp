// How the library paints, seen in real pixels: a paint that throws, a change of the system
// colours, and PrintWindow (WM_PRINT / WM_PRINTCLIENT), which must give what the screen shows.
#include "form_fixture.h"
#include "harness.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pvtest::MainFormTest;
using pvtest::ModalWatcher;
using pvtest::ScreenCapture;

// A square whose first paint throws; later ones fill it black.
class PaintThrowsOnce : public ui::TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int Paints() const { return FPaints; }
    void Paint(HDC dc) override
    {
        if (FPaints++ == 0)
            throw std::runtime_error("paint failed on purpose");
        RECT r{Left(), Top(), Left() + Width(), Top() + Height()};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }

private:
    int FPaints = 0;
};

TEST_F(MainFormTest, PaintThatThrowsGivesOneErrorBoxAndPaintingGoesOn)
{
    PaintThrowsOnce* square = nullptr;
    {
        ModalWatcher boxes(L"#32770");
        square = new PaintThrowsOnce(&Form()); // owned and freed by the form
        square->SetBounds(300, 60, 40, 40);
        square->SetParent(Form().pnControl);
        ASSERT_TRUE(WaitFor([&] { return !boxes.Windows().empty(); }));
        // Let the box go and whatever it may have left pending come through.
        ASSERT_TRUE(WaitFor([&] { return FindWindowW(L"#32770", nullptr) == nullptr; }));
        Settle();
        ASSERT_EQ(1u, boxes.Windows().size()) << "one error box";
        EXPECT_EQ(L"Pixelvista", boxes.Windows()[0].caption);
        EXPECT_FALSE(boxes.Forced());
    }
    // The window was left validated: the next request repaints it, once.
    const int paints = square->Paints();
    square->Invalidate();
    ASSERT_TRUE(WaitFor([&] { return square->Paints() > paints; }));
    Settle();
    // Once that paint's frame has reached the screen.
    const RECT r = ScreenRect(*square);
    std::string where;
    EXPECT_EQ(0, pvtest::WaitForPixels(r, [](int, int, COLORREF& want) {
                  want = RGB(0, 0, 0);
                  return true;
              }, where))
        << "the square is not painted black:" << where;
    // and the form still takes input
    ClickControl(*Form().BDeadPixel);
    ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
    Key(VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
}

// Sets one system colour for the scope, as the display settings would, and puts it back.
class SystemColour {
public:
    SystemColour(int index, COLORREF colour) : FIndex(index), FOld(GetSysColor(index))
    {
        SetSysColors(1, &FIndex, &colour);
    }
    ~SystemColour() { SetSysColors(1, &FIndex, &FOld); }
    SystemColour(const SystemColour&) = delete;
    SystemColour& operator=(const SystemColour&) = delete;

private:
    int FIndex;
    COLORREF FOld;
};

// Pixels of `area` (screen coordinates) that are `colour`.
int CountColour(const ScreenCapture& c, const RECT& area, COLORREF colour)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += c.Pixel(x, y) == colour;
    return n;
}

TEST_F(MainFormTest, SystemColourChangeRepaintsPageEditAndLabelsInTheNewColour)
{
    const COLORREF original = GetSysColor(COLOR_BTNFACE), changed = RGB(0x20, 0x80, 0x40);
    ASSERT_NE(original, changed);
    struct Area {
        const char* name;
        RECT rect;
    };
    // Where the background shows: the page's empty right half, the link's edit right of its
    // text, and a label's rectangle (text pixels are neither colour).
    const RECT page = ScreenRect(*Form().pnControl);
    const RECT edit = ScreenRect(*Form().edWeb), label = ScreenRect(*Form().Label3);
    const Area areas[] = {
        {"page", RECT{page.left + 300, page.top + 100, page.right - 20, page.bottom - 20}},
        {"edit", RECT{edit.right - 8, edit.top, edit.right, edit.bottom}},
        {"label", label},
    };
    auto expectAll = [&](COLORREF colour, const char* when) {
        ScreenCapture c;
        const bool done = WaitFor([&] {
            c = pvtest::CaptureRect(page);
            for (const Area& a : areas)
                if (CountColour(c, a.rect, colour) == 0 || CountColour(c, a.rect, colour == changed ? original : changed))
                    return false;
            return true;
        });
        for (const Area& a : areas) {
            SCOPED_TRACE(std::string(a.name) + ", " + when);
            EXPECT_EQ(0, CountColour(c, a.rect, colour == changed ? original : changed)) << "pixels of the other colour";
            EXPECT_GT(CountColour(c, a.rect, colour), 0);
        }
        return done;
    };
    {
        SystemColour face(COLOR_BTNFACE, changed);
        EXPECT_TRUE(expectAll(changed, "changed"));
        SaveScreenshot(L"system-colour-changed", WindowRect());
    }
    EXPECT_TRUE(expectAll(original, "restored"));
}

// The window as PrintWindow draws it (client area only), as screen pixels of the client.
ScreenCapture PrintClientArea(HWND wnd)
{
    RECT client;
    GetClientRect(wnd, &client);
    POINT origin{0, 0};
    ClientToScreen(wnd, &origin);
    ScreenCapture c;
    c.bounds = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = -client.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, client.right, client.bottom, BLACKNESS);
    EXPECT_TRUE(PrintWindow(wnd, mem, PW_CLIENTONLY));
    GdiFlush();
    const auto* px = static_cast<const std::uint32_t*>(bits);
    c.bgr.assign(px, px + std::size_t(client.right) * client.bottom);
    for (std::uint32_t& p : c.bgr)
        p &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return c;
}

// The colour of the brush a control's parent answers WM_CTLCOLORBTN with: what a themed button
// fills its transparent corners with, after drawing the parent's background. Wine's default
// theme draws opaque corners, so the screen cannot show it; the answer itself can.
COLORREF ButtonCornerColour(ui::TButton& button, HBRUSH* brush = nullptr)
{
    HDC dc = GetDC(button.Handle());
    const auto answer = reinterpret_cast<HBRUSH>(SendMessageW(
        button.Parent()->Handle(), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(button.Handle())));
    ReleaseDC(button.Handle(), dc);
    if (brush)
        *brush = answer;
    LOGBRUSH lb{};
    return answer && GetObjectW(answer, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID ? lb.lbColor : CLR_INVALID;
}

TEST_F(MainFormTest, ButtonCornersTakeTheParentsColourAndFollowASystemColourChange)
{
    EXPECT_EQ(pvtest::Rgb(RGB(255, 255, 255)), pvtest::Rgb(ButtonCornerColour(*Form().BStart))) << "on the white panel";
    HBRUSH first = nullptr, again = nullptr;
    EXPECT_EQ(pvtest::Rgb(GetSysColor(COLOR_BTNFACE)), pvtest::Rgb(ButtonCornerColour(*Form().BDeadPixel, &first)))
        << "on the page";
    ButtonCornerColour(*Form().BDeadPixel, &again);
    EXPECT_EQ(first, again) << "one brush, made once";

    const COLORREF changed = RGB(0x20, 0x80, 0x40);
    ASSERT_NE(GetSysColor(COLOR_BTNFACE), changed);
    SystemColour face(COLOR_BTNFACE, changed);
    ASSERT_TRUE(WaitFor([&] { return ButtonCornerColour(*Form().BDeadPixel) == changed; }));
    EXPECT_EQ(pvtest::Rgb(RGB(255, 255, 255)), pvtest::Rgb(ButtonCornerColour(*Form().BStart)));
}

class PrintWindowTest : public MainFormTest {
protected:
    // PrintWindow's picture of the client area equals the screen's, pixel for pixel, once
    // painting and composition are done (two captures in a row agree).
    void ExpectPrintEqualsScreen(const wchar_t* name)
    {
        Settle();
        const ScreenCapture printed = PrintClientArea(Wnd());
        bool settled = false;
        const ScreenCapture shown = pvtest::SteadyCapture(printed.bounds, 5000, &settled);
        EXPECT_TRUE(settled) << "the screen kept changing";
        int wrong = 0;
        std::string where;
        for (int y = printed.bounds.top; y < printed.bounds.bottom; ++y)
            for (int x = printed.bounds.left; x < printed.bounds.right; ++x)
                if (printed.Pixel(x, y) != shown.Pixel(x, y) && ++wrong <= 5)
                    where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        EXPECT_EQ(0, wrong) << "pixels that differ, first at" << where;
        pvtest::SavePng(printed, pvtest::OutputPath(std::wstring(name) + L".png"));
    }
};

TEST_F(PrintWindowTest, DialogPrintsAsShown)
{
    ExpectPrintEqualsScreen(L"print-dialog");
}

TEST_F(PrintWindowTest, CheckerboardWithItsPanelPrintsAsShown)
{
    StartTest();
    ExpectPrintEqualsScreen(L"print-checkerboard");
}

TEST_F(PrintWindowTest, ColourScreenPrintsAsShown)
{
    StartTest();
    for (int i = 0; i < 3; ++i) // black, white, red
        Key(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Form().ColorIndex() == 3; }));
    ExpectPrintEqualsScreen(L"print-red");
}

} // namespace
