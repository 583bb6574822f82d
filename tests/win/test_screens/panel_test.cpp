// The instruction panel, centred on a display that shows all of it (640 x 480 at least): how
// its controls stack, what its labels say, and what of it reaches the screen (texts, the
// colour-order picture, the button).
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using pvtest::MainFormTest;
using pvtest::ScreenCapture;

constexpr COLORREF kWhite = RGB(255, 255, 255);

std::string Units(const ui::UnicodeString& s)
{
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// The colour-order picture: 340 x 177, squares 50 x 50 with a one-pixel grey outline.
constexpr int kPictureWidth = 340, kPictureHeight = 177;
constexpr COLORREF kOutline = RGB(0x88, 0x88, 0x88);
struct Square {
    int left, top;
    COLORREF fill;
};
const Square kSquares[] = {
    {25, 25, RGB(0, 0, 0)},       {105, 25, RGB(255, 255, 255)}, {185, 25, RGB(255, 0, 0)},
    {265, 25, RGB(0, 255, 0)},    {25, 102, RGB(255, 255, 0)},   {105, 102, RGB(255, 0, 255)},
    {185, 102, RGB(0, 255, 255)}, {265, 102, RGB(0, 0, 255)},
};

class InstructionPanel : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        const RECT screen = pvtest::PrimaryScreen();
        if (screen.right < 640 || screen.bottom < 480)
            GTEST_SKIP() << "needs a display of at least 640 x 480 to see the whole panel; this one is "
                         << screen.right << " x " << screen.bottom;
    }

    void StartTest()
    {
        MainFormTest::StartTest();
        if (HasFatalFailure())
            return;
        const RECT actual = ScreenRect(*Form().pnPrepare), expected = PanelRect();
        ASSERT_TRUE(EqualRect(&expected, &actual)) << "the panel is at " << actual.left << ", " << actual.top;
        // The panel is composed off screen and put on it in one piece: once its corners are
        // white, all of it has reached the display.
        const RECT panel = PanelRect();
        ASSERT_TRUE(WaitFor([&] {
            const ScreenCapture c = pvtest::CaptureRect(panel);
            return c.Pixel(panel.left, panel.top) == kWhite && c.Pixel(panel.right - 1, panel.bottom - 1) == kWhite;
        }));
    }

    // Where the panel must be: centred on the screen ((640, 300) on 1920 x 1080).
    static RECT PanelRect() { return pvtest::CentredIn(pvtest::PrimaryScreen(), 640, 480); }

    // A rectangle in the panel's coordinates, on the screen.
    static RECT OnScreen(int left, int top, int right, int bottom)
    {
        const RECT p = PanelRect();
        return RECT{p.left + left, p.top + top, p.left + right, p.top + bottom};
    }

    static int CountIs(const ScreenCapture& c, const RECT& r, COLORREF colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += c.Pixel(x, y) == colour;
        return n;
    }

    static int CountNot(const ScreenCapture& c, const RECT& r, COLORREF colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += c.Pixel(x, y) != colour;
        return n;
    }

    // The height of one line of text in a label's font.
    static int LineHeight(ui::TLabel& label)
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, label.Font()->Handle());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return tm.tmHeight;
    }
};

TEST_F(InstructionPanel, CaptionsAreExactAfterStart)
{
    StartTest();
    // The resolution line is this display's; the three texts are the program's own, whose code
    // units the native texts test pins down.
    const RECT screen = pvtest::PrimaryScreen();
    const std::u16string resolution = pvtest::ExpectedResolutionLine(screen.right, screen.bottom);
    const struct {
        const char* name;
        ui::TLabel* label;
        const char16_t* expected;
    } cases[] = {
        {"lbReolution", Form().lbReolution, resolution.c_str()},
        {"lbPrepareTopText", Form().lbPrepareTopText, pixelvista::PrepareTopText},
        {"lbMainText", Form().lbMainText, pixelvista::MainText},
        {"lbPrepareBottomText", Form().lbPrepareBottomText, pixelvista::KeyHelpText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Units(c.expected), Units(c.label->Caption()));
    }
}

TEST_F(InstructionPanel, TopAlignedControlsStackInStoredOrderAcrossTheContentWidth)
{
    StartTest();
    ui::TControl* const stack[] = {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText,
                                   Form().Image1};
    int top = 25;
    for (ui::TControl* c : stack) {
        SCOPED_TRACE(c->Name);
        EXPECT_EQ(Form().pnPrepare, c->Parent());
        EXPECT_EQ(25, c->Left());
        EXPECT_EQ(590, c->Width());
        EXPECT_EQ(top, c->Top());
        EXPECT_GT(c->Height(), 0);
        top = c->Top() + c->Height();
    }
    EXPECT_EQ(177, Form().Image1->Height());
    // The long texts wrap over several lines; the main text opens with three empty ones.
    EXPECT_GE(Form().lbPrepareTopText->Height(), 4 * LineHeight(*Form().lbPrepareTopText));
    EXPECT_GE(Form().lbMainText->Height(), 5 * LineHeight(*Form().lbMainText));
    // The picture ends above the key help.
    EXPECT_LE(top, Form().lbPrepareBottomText->Top());
}

TEST_F(InstructionPanel, KeyHelpSitsAtTheBottomUnderTheButton)
{
    StartTest();
    ui::TLabel& help = *Form().lbPrepareBottomText;
    EXPECT_EQ(25, help.Left());
    EXPECT_EQ(590, help.Width());
    EXPECT_EQ(455, help.Top() + help.Height());
    EXPECT_EQ(LineHeight(help), help.Height());

    ui::TButton& start = *Form().BStart;
    EXPECT_EQ(Form().pnPrepare, start.Parent());
    EXPECT_EQ((ui::TRect{512, 430, 613, 455}), start.BoundsRect());
    const RECT window = ScreenRect(start), expected = OnScreen(512, 430, 613, 455);
    EXPECT_TRUE(EqualRect(&expected, &window));
    EXPECT_TRUE(IsWindowVisible(start.Handle()));
    // The button's frame is seen there, over the label's line: its straight edges are drawn
    // and the panel's white lies just outside them.
    const ScreenCapture c = pvtest::CaptureRect(OnScreen(500, 420, 625, 465));
    const int x0 = window.left, x1 = window.right - 1, y0 = window.top, y1 = window.bottom - 1;
    EXPECT_EQ(0, CountNot(c, RECT{x0 - 1, y0 + 4, x0, y1 - 4}, kWhite)) << "left of the button";
    EXPECT_EQ(0, CountNot(c, RECT{x1 + 1, y0 + 4, x1 + 2, y1 - 4}, kWhite)) << "right of the button";
    EXPECT_EQ(0, CountNot(c, RECT{x0 + 4, y0 - 1, x1 - 4, y0}, kWhite)) << "above the button";
    EXPECT_EQ(0, CountNot(c, RECT{x0 + 4, y1 + 1, x1 - 4, y1 + 2}, kWhite)) << "below the button";
    for (const RECT& edge : {RECT{x0, y0 + 4, x0 + 1, y1 - 4}, RECT{x1, y0 + 4, x1 + 1, y1 - 4},
                             RECT{x0 + 4, y0, x1 - 4, y0 + 1}, RECT{x0 + 4, y1, x1 - 4, y1 + 1}})
        EXPECT_EQ(0, CountIs(c, edge, kWhite)) << "a frame edge at " << edge.left << ", " << edge.top;
}

TEST_F(InstructionPanel, PictureIsDrawnCentredUnderTheMainText)
{
    StartTest();
    ui::TImage& image = *Form().Image1;
    const RECT box = OnScreen(image.Left(), image.Top(), image.Left() + image.Width(), image.Top() + image.Height());
    const int left = box.left + (590 - kPictureWidth) / 2, top = box.top;
    const ScreenCapture c = pvtest::CaptureRect(box);

    for (const Square& s : kSquares) {
        SCOPED_TRACE("square at " + std::to_string(s.left) + ", " + std::to_string(s.top));
        const int x = left + s.left, y = top + s.top;
        EXPECT_EQ(0, CountNot(c, RECT{x + 1, y + 1, x + 49, y + 49}, s.fill)) << "fill";
        EXPECT_EQ(0, CountNot(c, RECT{x, y, x + 50, y + 1}, kOutline)) << "top edge";
        EXPECT_EQ(0, CountNot(c, RECT{x, y + 49, x + 50, y + 50}, kOutline)) << "bottom edge";
        EXPECT_EQ(0, CountNot(c, RECT{x, y, x + 1, y + 50}, kOutline)) << "left edge";
        EXPECT_EQ(0, CountNot(c, RECT{x + 49, y, x + 50, y + 50}, kOutline)) << "right edge";
    }
    // Centred: white on both sides of the picture, and its own white margin all round.
    EXPECT_EQ(0, CountNot(c, RECT{box.left, box.top, left + 25, box.bottom}, kWhite));
    EXPECT_EQ(0, CountNot(c, RECT{left + kPictureWidth - 25, box.top, box.right, box.bottom}, kWhite));
    EXPECT_EQ(0, CountNot(c, RECT{box.left, box.top, box.right, top + 25}, kWhite));
    EXPECT_EQ(0, CountNot(c, RECT{box.left, top + kPictureHeight - 25, box.right, box.bottom}, kWhite));
}

TEST_F(InstructionPanel, LabelsShowTheirTextsInTheFontColourDownToTheLastLine)
{
    StartTest();
    const ScreenCapture c = pvtest::CaptureRect(PanelRect());
    const COLORREF ink = RGB(0x33, 0x33, 0x33);
    const RECT button = ScreenRect(*Form().BStart);
    for (ui::TLabel* label : {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText,
                              Form().lbPrepareBottomText}) {
        SCOPED_TRACE(label->Name);
        const int line = LineHeight(*label);
        const RECT r = OnScreen(label->Left(), label->Top(), label->Left() + label->Width(),
                                label->Top() + label->Height());
        const RECT first{r.left, r.top, r.right, r.top + line};
        const RECT last{r.left, r.bottom - line, r.right, r.bottom};
        // The main text opens with line breaks: nothing of them may show as a glyph.
        if (label == Form().lbMainText)
            EXPECT_EQ(0, CountNot(c, first, kWhite)) << "first line";
        else
            EXPECT_GT(CountNot(c, first, kWhite), 0) << "first line";
        EXPECT_GT(CountNot(c, last, kWhite), 0) << "last line";
        // Transparent labels over the white panel, in their font colour $333333: with the
        // system's font smoothing (grey or ClearType) an edge pixel lies between the two, channel
        // by channel; any other colour is not this text.
        int other = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const POINT pt{x, y};
                other += !pvtest::Between(c.Pixel(x, y), kWhite, ink) && !PtInRect(&button, pt);
            }
        EXPECT_EQ(0, other) << "pixels not between the panel's white and the font colour";
    }
    // The texts lie inside their labels: outside them, the picture and the button, the panel is white.
    std::vector<RECT> drawn = {button};
    ui::TControl* const content[] = {Form().lbReolution, Form().lbPrepareTopText, Form().lbMainText,
                                     Form().lbPrepareBottomText, Form().Image1};
    for (ui::TControl* control : content)
        drawn.push_back(OnScreen(control->Left(), control->Top(), control->Left() + control->Width(),
                                 control->Top() + control->Height()));
    int outside = 0;
    const RECT panel = PanelRect();
    for (int y = panel.top; y < panel.bottom; ++y)
        for (int x = panel.left; x < panel.right; ++x) {
            const POINT pt{x, y};
            const bool inside = std::any_of(drawn.begin(), drawn.end(), [&](const RECT& d) { return PtInRect(&d, pt); });
            outside += !inside && c.Pixel(x, y) != kWhite;
        }
    EXPECT_EQ(0, outside) << "pixels drawn outside the labels, the picture and the button";
}

TEST_F(InstructionPanel, LeavesScreenshotsOfTheInstructionAndRedScreens)
{
    StartTest();
    const RECT screen = pvtest::PrimaryScreen();
    SaveScreenshot(L"instructions", screen);
    SaveScreenshot(L"instructions-panel", PanelRect());
    // The panel with a margin of the checkerboard around it, at 1:1: the README's picture (a
    // whole screen scaled down turns the checkerboard into moire).
    RECT around = PanelRect();
    InflateRect(&around, 64, 48);
    IntersectRect(&around, &around, &screen);
    SaveScreenshot(L"instructions-screen", around);
    for (int i = 0; i < 3; ++i) // black, white, red
        Key(VK_SPACE);
    const int cx = screen.right / 2, cy = screen.bottom / 2;
    ASSERT_TRUE(WaitFor([&] {
        const ScreenCapture c = pvtest::CaptureRect(RECT{cx, cy, cx + 1, cy + 1});
        return c.Pixel(cx, cy) == RGB(255, 0, 0);
    }));
    SaveScreenshot(L"colour-red", screen);
}

} // namespace

namespace {

// With a main text four times as long, the top stack runs past the panel's bottom: the picture
// still follows the text directly, drawn where it now is, and the key help stays at the
// bottom, over the stack, where the button is.
TEST_F(InstructionPanel, OverlongMainTextPushesThePictureDownButNotTheKeyHelp)
{
    StartTest();
    ui::TLabel& text = *Form().lbMainText;
    ui::TImage& image = *Form().Image1;
    const int shortHeight = text.Height();
    const std::u16string main = pixelvista::MainText;
    text.SetCaption(main + main + main + main);
    Settle();

    EXPECT_GE(text.Height(), 4 * shortHeight - 3 * LineHeight(text)) << "the text wraps over four times the lines";
    EXPECT_EQ(Form().lbPrepareTopText->Top() + Form().lbPrepareTopText->Height(), text.Top());
    EXPECT_EQ(text.Top() + text.Height(), image.Top()) << "the picture sits right under the text";
    EXPECT_EQ((ui::TRect{25, image.Top(), 615, image.Top() + kPictureHeight}), image.BoundsRect());
    EXPECT_GT(image.Top() + image.Height(), 455) << "the stack now runs past the key help";

    ui::TLabel& help = *Form().lbPrepareBottomText;
    EXPECT_EQ((ui::TRect{25, 455 - LineHeight(help), 615, 455}), help.BoundsRect());
    EXPECT_EQ((ui::TRect{512, 430, 613, 455}), Form().BStart->BoundsRect());

    // On screen: the picture's first row of squares begins 25 pixels under its top edge, as
    // far as the panel shows it.
    const int left = PanelRect().left + 25 + (590 - kPictureWidth) / 2;
    const int top = PanelRect().top + image.Top() + 25;
    ASSERT_LT(top + 1, PanelRect().bottom) << "the picture's squares lie below the panel";
    const int helpTop = PanelRect().top + help.Top();
    const RECT margin{left + 25, top - 25, left + kPictureWidth - 25, std::min(top, helpTop)};
    const RECT edge{left + 25, top, left + 75, top + 1};
    // Once the repaint's frame has reached the screen.
    const ScreenCapture c = pvtest::WaitForScreen(PanelRect(), [&](const ScreenCapture& shot) {
        return CountNot(shot, margin, kWhite) == 0 && CountNot(shot, edge, kOutline) == 0;
    });
    EXPECT_EQ(0, CountNot(c, margin, kWhite)) << "the picture's margin, above the key help";
    EXPECT_EQ(0, CountNot(c, edge, kOutline)) << "the first square's top edge";
    SaveScreenshot(L"instructions-panel-long-text", PanelRect());
}

} // namespace
