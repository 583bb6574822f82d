// A long run of the real form: many enter/leave cycles of the full-screen test with advances in
// between, all through the application's message loop (key preview, button clicks, mouse presses
// on the test area, now and then real input and the right-click menu), with paints pumped after
// every step. Every cycle must give back the exact dialog bounds and a consistent state, and the
// run must not grow GDI or USER objects, the program's own C++ allocations, the heaps or private
// memory (process_meters.h counts them).
//   PV_SOAK_CYCLES (default 1000) cycles of PV_SOAK_ADVANCES (default 10) advances each.
#include "form_fixture.h"
#include "harness.h"
#include "main_texts.h"
#include "process_meters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using pixelvista::kTestColorCount;
using pixelvista::TestColors;

namespace {

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// (1, 1), (2, 1) / (2, 2) of the test area: neighbours differ, alternate pixels match.
bool IsCheckerboard(const pvtest::ScreenCapture& shot)
{
    const COLORREF a = shot.Pixel(1, 1), b = shot.Pixel(2, 1), c = shot.Pixel(2, 2);
    return a != b && a == c && (a == RGB(0, 0, 0) || a == RGB(255, 255, 255));
}

class SoakTest : public pvtest::MainFormTest {
protected:
    // Runs the loop until nothing is waiting and the form has nothing left to paint.
    void Pump()
    {
        ui::Application->ProcessMessages();
        GdiFlush();
    }

    // Keys go where the system would send them: to the window with the focus.
    void PostKey(WORD vk)
    {
        HWND target = GetFocus() ? GetFocus() : Wnd();
        PostMessageW(target, WM_KEYDOWN, vk, 1);
        PostMessageW(target, WM_KEYUP, vk, 0xC0000001);
        Pump();
    }

    void PostLeftClick(int x, int y)
    {
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(Wnd(), WM_LBUTTONUP, 0, at);
        Pump();
    }

    void PostButtonClick(ui::TButton& button)
    {
        PostMessageW(button.Handle(), BM_CLICK, 0, 0);
        Pump();
    }

    // The ways a user starts the test; `real` uses SendInput.
    void Enter(int cycle, bool real)
    {
        if (real)
            cycle % 2 ? ClickControl(*Form().BDeadPixel) : Key(VK_SPACE);
        else if (cycle % 2)
            PostButtonClick(*Form().BDeadPixel);
        else
            PostKey(VK_SPACE);
    }

    // The ways a user advances; the panel's button only while the panel is up.
    void Advance(int cycle, int step, bool real)
    {
        const int way = (cycle + step) % 4;
        if (step == 0 && way == 3) {
            real ? ClickControl(*Form().BStart) : PostButtonClick(*Form().BStart);
        } else if (way == 0 || way == 3) {
            real ? Key(VK_SPACE) : PostKey(VK_SPACE);
        } else if (way == 1) {
            real ? Key(VK_RETURN) : PostKey(VK_RETURN);
        } else {
            // A corner of the test area, clear of the instruction panel.
            real ? Click(5, 5) : PostLeftClick(5, 5);
        }
    }

    void Leave(bool real, bool menu)
    {
        if (menu)
            RightClickThenKeys(9, 9, {VK_DOWN, VK_RETURN});
        else if (real)
            Key(VK_ESCAPE);
        else
            PostKey(VK_ESCAPE);
    }

    std::string CheckFullScreen(const RECT& monitor)
    {
        TMainForm& f = Form();
        if (!f.TestActive())
            return "the test did not start";
        if (!(WindowRect() == monitor))
            return "full-screen bounds " + ::testing::PrintToString(WindowRect()) + ", monitor " +
                   ::testing::PrintToString(monitor);
        if (!f.spArea->Visible() || !f.pnPrepare->Visible() || f.pnControl->Visible())
            return "test area or instruction panel hidden, or dialog page shown, in full screen";
        if (f.ColorIndex() != -1 || f.spArea->Brush()->Bitmap() != f.PatternTile() || !f.PatternTile())
            return "the test did not start on the checkerboard";
        if (GetWindowLongW(Wnd(), GWL_STYLE) & WS_CAPTION)
            return "full screen still has a caption";
        return {};
    }

    std::string CheckAdvanced(int advances)
    {
        TMainForm& f = Form();
        const int expected = (advances - 1) % kTestColorCount;
        if (f.ColorIndex() != expected + 1)
            return "colour index " + std::to_string(f.ColorIndex()) + " after " + std::to_string(advances) +
                   " advances, expected " + std::to_string(expected + 1);
        if (f.spArea->Brush()->Color() != TestColors[expected] || f.spArea->Brush()->Bitmap())
            return "test area not filled with colour " + std::to_string(expected);
        if (f.pnPrepare->Visible())
            return "instruction panel still shown after an advance";
        if (GetUpdateRect(Wnd(), nullptr, FALSE))
            return "a paint is still pending";
        return {};
    }

    std::string CheckDialog(const RECT& dialog)
    {
        TMainForm& f = Form();
        if (f.TestActive())
            return "the test did not end";
        if (!(WindowRect() == dialog))
            return "dialog bounds " + ::testing::PrintToString(WindowRect()) + ", expected " +
                   ::testing::PrintToString(dialog);
        if (f.spArea->Visible() || f.pnPrepare->Visible() || !f.pnControl->Visible())
            return "dialog page not restored (test area or panel shown)";
        if (!IsWindowVisible(Wnd()) || !(GetWindowLongW(Wnd(), GWL_STYLE) & WS_CAPTION))
            return "dialog hidden or without its caption";
        if (GetFocus() != f.BDeadPixel->Handle())
            return "the dialog's button lost the focus";
        return {};
    }
};

// Every 50th cycle by real input, every 100th left through the right-click menu.
bool RealInput(int cycle) { return cycle % 50 == 5; }
bool LeftByMenu(int cycle) { return cycle % 100 == 3; }

TEST_F(SoakTest, ManyCyclesKeepBoundsStateAndResources)
{
    const int cycles = EnvInt("PV_SOAK_CYCLES", 1000);
    const int advances = EnvInt("PV_SOAK_ADVANCES", 10);

    const pvtest::Meter meters[] = {pvtest::GdiObjects(), pvtest::UserObjects(), pvtest::PrivateBytes(),
                                    pvtest::HeapBytes(), pvtest::CppBlocks()};
    for (const pvtest::Meter& m : meters) {
        ASSERT_TRUE(m.read) << "no way to count " << m.what << " here";
        std::printf("counting %s by %s\n", m.what, m.how);
    }

    const RECT dialog = WindowRect();
    const ui::TRect m = Form().NearestMonitorRect();
    const RECT monitor{m.Left, m.Top, m.Right, m.Bottom};
    int totalAdvances = 0;
    auto runCycle = [&](int cycle) {
        const bool real = RealInput(cycle);
        Enter(cycle, real);
        ASSERT_EQ("", CheckFullScreen(monitor)) << "cycle " << cycle;
        // The checkerboard reaches the screen (at the compositor's next frame): neighbours
        // differ, alternate pixels match.
        if (cycle % 10 == 0) {
            const pvtest::ScreenCapture shot = pvtest::WaitForScreen(RECT{1, 1, 3, 3}, IsCheckerboard);
            ASSERT_TRUE(IsCheckerboard(shot)) << "cycle " << cycle << ": no checkerboard on screen, but "
                                              << pvtest::RgbText(shot.Pixel(1, 1)) << " " << pvtest::RgbText(shot.Pixel(2, 1))
                                              << " / " << pvtest::RgbText(shot.Pixel(2, 2));
        }
        for (int step = 0; step < advances; ++step) {
            Advance(cycle, step, real);
            ++totalAdvances;
            ASSERT_EQ("", CheckAdvanced(step + 1)) << "cycle " << cycle << ", advance " << step + 1;
        }
        // The last colour reaches the screen, down to its bottom rows (on Windows the taskbar
        // covers them until the shell sees the full-screen window in front).
        if (cycle % 10 == 0) {
            const COLORREF last = TestColors[(advances - 1) % kTestColorCount];
            ASSERT_EQ(pvtest::Rgb(last), pvtest::Rgb(pvtest::WaitForPixel(monitor.right / 2, monitor.bottom - 3, last)))
                << "cycle " << cycle << ": the last colour did not reach the screen";
        }
        Leave(real, LeftByMenu(cycle));
        ASSERT_EQ("", CheckDialog(dialog)) << "cycle " << cycle;
    };

    // Before the baseline, every path the cycles take, twice: both posted ways in and every way
    // of advancing (the panel's button in cycle 3), real input in (cycle 5) and by the panel's
    // button (cycle 55), and the right-click menu (cycle 3). The first of each makes what the
    // system keeps for the life of the process: Wine's menu fonts and bitmaps (ten GDI objects),
    // on Windows the theme's parts and the text services' state for the menu and for real input.
    for (int round = 0; round < 2; ++round)
        for (int cycle : {0, 1, 2, 3, 4, 5, 6, 7, 55})
            ASSERT_NO_FATAL_FAILURE(runCycle(cycle)) << "warming up";
    pvtest::SettlePools();

    // About 100 readings of every meter over the run, the first before cycle 0.
    const int every = std::max(1, cycles / 100);
    struct Sample {
        int cycle;
        SIZE_T values[5];
        SIZE_T cppBytes;
    };
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(cycles / every + 2)); // no growth of our own during the run
    auto sample = [&](int cycle) {
        Sample s{cycle, {}, pvtest::CppBytes()};
        for (std::size_t i = 0; i < std::size(meters); ++i)
            s.values[i] = meters[i].read();
        samples.push_back(s);
    };
    totalAdvances = 0;
    DWORD sampling = 0;
    const DWORD started = GetTickCount();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle % every == 0) {
            const DWORD from = GetTickCount();
            sample(cycle);
            sampling += GetTickCount() - from;
        }
        ASSERT_NO_FATAL_FAILURE(runCycle(cycle));
    }
    sample(cycles);
    const DWORD elapsed = GetTickCount() - started;
    std::printf("%d cycles, %d advances in %lu ms (%lu ms of it reading the meters %u times)\n", cycles,
                totalAdvances, static_cast<unsigned long>(elapsed), static_cast<unsigned long>(sampling),
                unsigned(samples.size()));
    for (const Sample& s : samples)
        if (s.cycle % 100 == 0 || s.cycle == cycles)
            std::printf("  before cycle %4d: %u GDI, %u USER objects, %u KiB private, %u bytes of heap, "
                        "%u C++ blocks of %u bytes\n",
                        s.cycle, unsigned(s.values[0]), unsigned(s.values[1]), unsigned(s.values[2] / 1024),
                        unsigned(s.values[3]), unsigned(s.values[4]), unsigned(s.cppBytes));

    ASSERT_GE(samples.size(), 5u) << "too few readings to see a trend: run more cycles";
    pvtest::Growth growth[5];
    for (std::size_t i = 0; i < std::size(meters); ++i) {
        std::vector<pvtest::Reading> readings;
        for (const Sample& s : samples)
            readings.push_back({s.cycle, static_cast<double>(s.values[i])});
        growth[i] = pvtest::GrowthOf(readings);
        std::printf("%s: %s\n", meters[i].what, pvtest::Describe(growth[i], readings).c_str());
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();

    // The program's own allocations are counted exactly, and after the warm-up not one block may
    // be left over.
    EXPECT_EQ(first.values[4], last.values[4]) << "C++ allocations left alive";
    EXPECT_EQ(first.cppBytes, last.cppBytes) << "bytes of C++ allocations left alive";
    // What the system holds for the program is judged by its trend (process_meters.h): the
    // theme, the text services and the heaps may still make something once, late in the run,
    // but a leak grows throughout. Objects: less than one over the run, so one lost in every
    // 100th cycle (ten in the run) fails.
    EXPECT_LT(growth[0].SustainedOverRun(), 1.0) << "GDI objects grow: " << first.values[0] << " -> " << last.values[0];
    EXPECT_LT(growth[1].SustainedOverRun(), 1.0) << "USER objects grow: " << first.values[1] << " -> " << last.values[1];
    // The limits below are set by what they must catch, not by what a run measured (under both
    // Wines both counts are flat after the warm-up). Private memory moves by whole pages and heap
    // chunks: 256 bytes a cycle is a page every 16 cycles, so a buffer or a thread's stack lost
    // every few cycles fails; smaller blocks are the heaps' count's to catch.
    EXPECT_LT(growth[2].sustained, 256.0) << "private bytes grow by " << growth[2].sustained << " a cycle";
    // The heaps' count takes in what the system allocates for the program and its malloc: 4
    // bytes a cycle fails a block (of 4 bytes or more) lost in every cycle, or half a kilobyte
    // lost with every menu.
    EXPECT_LT(growth[3].sustained, 4.0) << "heap use grows by " << growth[3].sustained << " bytes a cycle";
}

} // namespace
