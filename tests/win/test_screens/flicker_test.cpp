// Flicker-free test screens, watched from inside the window procedure: each advance is one
// paint of the whole screen in the new colour, nothing is ever erased first, and a start
// paints the checkerboard and the finished panel straight away.
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using pvtest::MainFormTest;

// A memory surface filled with a colour no screen of the test uses; it tells whether
// anything was drawn on it.
class SentinelSurface {
public:
    static constexpr std::uint32_t kSentinel = 0x123456;

    SentinelSurface(int width, int height) : FWidth(width), FHeight(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        FDC = CreateCompatibleDC(nullptr);
        FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
        FOld = SelectObject(FDC, FBitmap);
        std::fill(FBits, FBits + Size(), kSentinel);
    }
    ~SentinelSurface()
    {
        SelectObject(FDC, FOld);
        DeleteObject(FBitmap);
        DeleteDC(FDC);
    }
    SentinelSurface(const SentinelSurface&) = delete;
    SentinelSurface& operator=(const SentinelSurface&) = delete;

    HDC Dc() const { return FDC; }
    int DrawnPixels() const
    {
        GdiFlush();
        return static_cast<int>(std::count_if(FBits, FBits + Size(), [](std::uint32_t v) {
            return (v & 0xFFFFFF) != kSentinel;
        }));
    }

    // Pixels drawn in `colour` (a COLORREF).
    int CountColour(COLORREF colour) const
    {
        GdiFlush();
        const std::uint32_t rgb = GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
        return static_cast<int>(std::count_if(FBits, FBits + Size(), [rgb](std::uint32_t v) {
            return (v & 0xFFFFFF) == rgb;
        }));
    }

private:
    std::size_t Size() const { return static_cast<std::size_t>(FWidth) * FHeight; }
    int FWidth, FHeight;
    HDC FDC = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOld = nullptr;
    std::uint32_t* FBits = nullptr;
};

// Watches one window's paints and erases through a subclass of its window procedure.
class PaintSpy {
public:
    struct Paint {
        RECT updateBox;
        int regionKind; // SIMPLEREGION for one rectangle
    };
    std::vector<Paint> paints;
    int erases = 0;
    int erasesThatDrew = 0;
    // Runs at each paint, before the window paints: the state the paint will show.
    std::function<void()> atPaint;

    void Attach(HWND wnd)
    {
        FWnd = wnd;
        ASSERT_TRUE(SetWindowSubclass(wnd, Proc, kId, reinterpret_cast<DWORD_PTR>(this)));
    }
    void Detach()
    {
        if (FWnd && IsWindow(FWnd))
            RemoveWindowSubclass(FWnd, Proc, kId);
        FWnd = nullptr;
    }
    ~PaintSpy() { Detach(); }
    void Reset()
    {
        paints.clear();
        erases = erasesThatDrew = 0;
    }

private:
    static constexpr UINT_PTR kId = 0xF11C;

    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
    {
        auto* self = reinterpret_cast<PaintSpy*>(data);
        switch (msg) {
        case WM_PAINT: {
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            Paint p{};
            p.regionKind = GetUpdateRgn(wnd, region, FALSE);
            GetRgnBox(region, &p.updateBox);
            DeleteObject(region);
            self->paints.push_back(p);
            if (self->atPaint)
                self->atPaint();
            break;
        }
        case WM_ERASEBKGND: {
            // Whatever the window would erase with lands on a sentinel surface instead.
            RECT client;
            GetClientRect(wnd, &client);
            SentinelSurface surface(std::max(1L, client.right), std::max(1L, client.bottom));
            const LRESULT result = DefSubclassProc(wnd, msg, reinterpret_cast<WPARAM>(surface.Dc()), lParam);
            ++self->erases;
            if (surface.DrawnPixels() != 0 || result == 0) // 0: left for someone else to erase
                ++self->erasesThatDrew;
            return result;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(wnd, Proc, kId);
            self->FWnd = nullptr;
            break;
        }
        return DefSubclassProc(wnd, msg, wParam, lParam);
    }

    HWND FWnd = nullptr;
};

// What the screen is about to show when a paint begins.
struct Scene {
    bool dialogShown;
    bool areaVisible;
    bool patternFill;
    ui::TColor fill;
    bool panelVisible;
    RECT panel;
    RECT window;
    int colorIndex;
};

class Flicker : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        FScreen = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        FForm.atPaint = [this] { FFormScenes.push_back(Now()); };
        FPanel.atPaint = [this] { FPanelCaptions.push_back(Captions()); };
        FForm.Attach(Wnd());
        FPanel.Attach(Form().pnPrepare->Handle());
    }
    void TearDown() override
    {
        FForm.Detach();
        FPanel.Detach();
        MainFormTest::TearDown();
    }

    void ResetLogs()
    {
        FForm.Reset();
        FPanel.Reset();
        FFormScenes.clear();
        FPanelCaptions.clear();
    }

    Scene Now()
    {
        TMainForm& f = Form();
        Scene s{};
        s.dialogShown = f.pnControl->Visible();
        s.areaVisible = f.spArea->Visible();
        s.patternFill = f.spArea->Brush()->Bitmap() != nullptr && f.spArea->Brush()->Bitmap() == f.PatternTile();
        s.fill = f.spArea->Brush()->Color();
        s.panelVisible = f.pnPrepare->Visible() && IsWindowVisible(f.pnPrepare->Handle());
        GetWindowRect(f.pnPrepare->Handle(), &s.panel);
        GetWindowRect(Wnd(), &s.window);
        s.colorIndex = f.ColorIndex();
        return s;
    }

    std::vector<ui::UnicodeString> Captions()
    {
        TMainForm& f = Form();
        return {f.lbReolution->Caption(), f.lbPrepareTopText->Caption(), f.lbMainText->Caption(),
                f.lbPrepareBottomText->Caption()};
    }

    // The instruction screen as it must be painted from the first paint on.
    void ExpectInstructionScene(const Scene& s)
    {
        EXPECT_FALSE(s.dialogShown);
        EXPECT_TRUE(s.areaVisible);
        EXPECT_TRUE(s.patternFill) << "painted with the fill " << std::hex << s.fill;
        EXPECT_TRUE(s.panelVisible);
        const RECT centred = pvtest::CentredIn(FScreen, 640, 480);
        EXPECT_TRUE(EqualRect(&centred, &s.panel)) << "panel at " << s.panel.left << ", " << s.panel.top;
        EXPECT_TRUE(EqualRect(&FScreen, &s.window));
        EXPECT_EQ(-1, s.colorIndex);
    }

    void ExpectWholeScreenPaintedOnce(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_EQ(1u, FForm.paints.size()) << "paints of the form";
        const PaintSpy::Paint& p = FForm.paints[0];
        EXPECT_EQ(SIMPLEREGION, p.regionKind);
        EXPECT_TRUE(EqualRect(&FScreen, &p.updateBox))
            << "update box " << p.updateBox.left << ", " << p.updateBox.top << " - " << p.updateBox.right << ", "
            << p.updateBox.bottom;
        EXPECT_EQ(0, FForm.erasesThatDrew);
        EXPECT_TRUE(FPanel.paints.empty()) << "the hidden panel painted";
    }

    void ExpectColourScene(const Scene& s, ui::TColor colour, int nextIndex)
    {
        EXPECT_TRUE(s.areaVisible);
        EXPECT_FALSE(s.patternFill);
        EXPECT_EQ(colour, s.fill);
        EXPECT_FALSE(s.panelVisible);
        EXPECT_EQ(nextIndex, s.colorIndex);
    }

    PaintSpy FForm, FPanel;
    std::vector<Scene> FFormScenes;
    std::vector<std::vector<ui::UnicodeString>> FPanelCaptions;
    RECT FScreen{};
};

TEST_F(Flicker, EachAdvanceRepaintsTheWholeScreenOnceInTheNewColour)
{
    StartTest();
    for (int step = 0; step < 9; ++step) { // the ninth is black again
        const int index = step % pixelvista::kTestColorCount;
        SCOPED_TRACE("advance " + std::to_string(step + 1));
        ResetLogs();
        Key(VK_SPACE);
        ExpectWholeScreenPaintedOnce("space");
        if (!FFormScenes.empty())
            ExpectColourScene(FFormScenes[0], pixelvista::TestColors[index], index + 1);
    }
}

// Leaving the instruction screen also hides the panel: still one paint, by every input.
TEST_F(Flicker, FirstAdvanceIsOnePaintWhateverTheInput)
{
    const struct {
        const char* name;
        std::function<void()> advance;
    } inputs[] = {
        {"space", [&] { Key(VK_SPACE); }},
        {"enter", [&] { Key(VK_RETURN); }},
        {"click on the area", [&] { Click(100, 100); }},
        {"click on the button", [&] { ClickControl(*Form().BStart); }},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        StartTest();
        ResetLogs();
        input.advance();
        ExpectWholeScreenPaintedOnce(input.name);
        if (!FFormScenes.empty())
            ExpectColourScene(FFormScenes[0], ui::clBlack, 1);
        Key(VK_ESCAPE);
        ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
        Settle();
    }
}

// From the click on, every paint already shows the checkerboard and the centred panel, and
// the panel's first paint already has its four texts: no frame of the dialog's size, of
// the last colour, or of the stored captions. The second start follows a colour screen.
TEST_F(Flicker, EveryStartPaintsTheCheckerboardAndTheFinishedPanelFirst)
{
    const std::vector<ui::UnicodeString> texts = {
        pixelvista::ResolutionLine(FScreen.right, FScreen.bottom), pixelvista::PrepareTopText,
        pixelvista::MainText, pixelvista::KeyHelpText};
    for (const char* start : {"first start", "start after red"}) {
        SCOPED_TRACE(start);
        ResetLogs();
        StartTest();
        ASSERT_FALSE(FFormScenes.empty()) << "the form never painted";
        const PaintSpy::Paint& first = FForm.paints[0];
        EXPECT_TRUE(EqualRect(&FScreen, &first.updateBox)) << "the first paint leaves part of the screen for later";
        for (const Scene& s : FFormScenes)
            ExpectInstructionScene(s);
        EXPECT_EQ(0, FForm.erasesThatDrew);
        ASSERT_FALSE(FPanelCaptions.empty()) << "the panel never painted";
        for (const auto& captions : FPanelCaptions)
            EXPECT_EQ(texts, captions);
        EXPECT_EQ(0, FPanel.erasesThatDrew);

        for (int i = 0; i < 3; ++i) // black, white, red
            Key(VK_SPACE);
        Key(VK_ESCAPE);
        ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
        Settle();
    }
}

// Neither window has a class brush, and asked to erase, neither draws: the paint that
// follows is the only one.
TEST_F(Flicker, ErasingDrawsNothing)
{
    EXPECT_EQ(0u, GetClassLongPtrW(Wnd(), GCLP_HBRBACKGROUND));
    EXPECT_EQ(0u, GetClassLongPtrW(Form().pnPrepare->Handle(), GCLP_HBRBACKGROUND));

    StartTest();
    const auto askToErase = [&](const char* when) {
        SCOPED_TRACE(when);
        for (PaintSpy* spy : {&FForm, &FPanel}) {
            spy->Reset();
            HWND wnd = spy == &FForm ? Wnd() : Form().pnPrepare->Handle();
            HDC dc = GetDC(wnd);
            SendMessageW(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(wnd, dc);
            EXPECT_EQ(1, spy->erases);
            EXPECT_EQ(0, spy->erasesThatDrew) << (spy == &FForm ? "the form" : "the panel");
        }
        // Printed (WM_PRINTCLIENT, as themed children and screenshot tools ask), the form is
        // its opaque test area all over: its own background shows nowhere.
        SentinelSurface surface(FScreen.right, FScreen.bottom);
        SendMessageW(Wnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.Dc()), PRF_CLIENT);
        EXPECT_EQ(FScreen.right * FScreen.bottom, surface.DrawnPixels()) << "the test area";
        EXPECT_EQ(0, surface.CountColour(GetSysColor(COLOR_BTNFACE))) << "the form's background";
    };
    askToErase("instruction screen");
    Key(VK_SPACE);
    askToErase("black screen");
    Key(VK_SPACE);
    askToErase("white screen");
}

} // namespace
