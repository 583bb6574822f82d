// What reaches the screen on the test's screens, pixel for pixel: the one-pixel checkerboard
// with the centred instruction panel, then each solid colour, always inside a black ring.
// Run on several display sizes, each taken from the system: the panel may be clipped by a
// small display.
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"

#include <string>

namespace {

using pvtest::MainFormTest;
using pvtest::ScreenCapture;

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// The display under test, from the system. The panel is centred with each half of the
// difference truncated toward zero: (640, 300) on 1920 x 1080, (-19, 110) on 601 x 700,
// (80, -40) on 800 x 400, (-20, -40) on 600 x 400, (192, 144) on 1024 x 768.
struct Display {
    int width, height;
    RECT panel; // before clipping
    std::u16string resolution;
};

const struct {
    const char* name;
    COLORREF colour;
} kColourScreens[] = {
    {"black", RGB(0, 0, 0)},   {"white", RGB(255, 255, 255)}, {"red", RGB(255, 0, 0)},
    {"green", RGB(0, 255, 0)}, {"blue", RGB(0, 0, 255)},      {"cyan", RGB(0, 255, 255)},
    {"magenta", RGB(255, 0, 255)}, {"yellow", RGB(255, 255, 0)},
    {"black again", RGB(0, 0, 0)},
};

class TestScreens : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        const RECT screen = pvtest::PrimaryScreen();
        FDisplay = Display{screen.right, screen.bottom, pvtest::CentredIn(screen, 640, 480),
                           pvtest::ExpectedResolutionLine(screen.right, screen.bottom)};
    }

    const Display& Shown() const { return FDisplay; }
    RECT ScreenBounds() const { return RECT{0, 0, FDisplay.width, FDisplay.height}; }
    RECT ExpectedPanel() const { return FDisplay.panel; }

    // Waits until the whole screen is as `expected` says (null: a pixel need not be checked),
    // then returns the pixels that differ, with the first few described in `where`.
    template <class Expected> int WaitForScreen(Expected expected, std::string& where)
    {
        return pvtest::WaitForPixels(ScreenBounds(), expected, where);
    }

    bool OnRing(int x, int y) const
    {
        return x == 0 || y == 0 || x == FDisplay.width - 1 || y == FDisplay.height - 1;
    }

private:
    Display FDisplay{};
};

TEST_F(TestScreens, PanelIsCentredWithTruncatedHalvesAndShowsTheDisplaysResolution)
{
    StartTest();
    EXPECT_EQ(Shown().panel.left, Form().pnPrepare->Left());
    EXPECT_EQ(Shown().panel.top, Form().pnPrepare->Top());
    EXPECT_EQ(640, Form().pnPrepare->Width());
    EXPECT_EQ(480, Form().pnPrepare->Height());
    RECT window{};
    GetWindowRect(Form().pnPrepare->Handle(), &window);
    const RECT expected = ExpectedPanel();
    EXPECT_TRUE(EqualRect(&expected, &window)) << "the panel's window is at " << window.left << ", " << window.top;
    EXPECT_TRUE(IsWindowVisible(Form().pnPrepare->Handle()));

    EXPECT_EQ(Shown().resolution, Form().lbReolution->Caption());
    EXPECT_EQ(pixelvista::ResolutionLine(Shown().width, Shown().height), Form().lbReolution->Caption());
}

// Outside the panel: the black ring, and inside it monitor pixel (x, y) black where x + y is
// even, white where it is odd. The panel's 25-pixel margin is plain white.
TEST_F(TestScreens, InstructionScreenIsCheckerboardInsideTheRingAroundTheWhitePanel)
{
    StartTest();
    const RECT panel = ExpectedPanel();
    RECT margin = panel;
    InflateRect(&margin, -25, -25);
    std::string where;
    const int wrong = WaitForScreen(
        [&](int x, int y, COLORREF& want) {
            const POINT pt{x, y};
            if (PtInRect(&panel, pt)) {
                want = kWhite;
                return !PtInRect(&margin, pt); // the panel's content is another test's business
            }
            want = OnRing(x, y) || (x + y) % 2 == 0 ? kBlack : kWhite;
            return true;
        },
        where);
    EXPECT_EQ(0, wrong) << where;
}

TEST_F(TestScreens, EveryColourScreenIsASolidFillInsideTheBlackRing)
{
    StartTest();
    for (const auto& screen : kColourScreens) {
        SCOPED_TRACE(screen.name);
        Key(VK_SPACE);
        std::string where;
        const int wrong = WaitForScreen(
            [&](int x, int y, COLORREF& want) {
                want = OnRing(x, y) ? kBlack : screen.colour;
                return true;
            },
            where);
        EXPECT_EQ(0, wrong) << where;
    }
}

// A second start after some colours shows the checkerboard again, not the last colour.
TEST_F(TestScreens, RestartShowsTheCheckerboardAgain)
{
    StartTest();
    for (int i = 0; i < 3; ++i)
        Key(VK_SPACE);
    Key(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
    StartTest();
    const RECT panel = ExpectedPanel();
    std::string where;
    const int wrong = WaitForScreen(
        [&](int x, int y, COLORREF& want) {
            const POINT pt{x, y};
            want = OnRing(x, y) || (x + y) % 2 == 0 ? kBlack : kWhite;
            return !PtInRect(&panel, pt);
        },
        where);
    EXPECT_EQ(0, wrong) << where;
}

} // namespace
