// The test screen on a desktop of two monitors: it covers the monitor nearest to the dialog
// and the resolution line gives that monitor's size. Needs two monitors, a 1280x1024 one
// beside the primary: tests/blackbox/with_two_monitors.py provides them (Xorg's dummy
// driver), left of the primary (negative coordinates) or right of it.
#include "form_fixture.h"

#include <string>
#include <vector>

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM found)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    reinterpret_cast<std::vector<MONITORINFO>*>(found)->push_back(info);
    return TRUE;
}

std::vector<MONITORINFO> Monitors()
{
    std::vector<MONITORINFO> found;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
    return found;
}

class TwoMonitorsTest : public pvtest::MainFormTest {
protected:
    void SetUp() override
    {
        const std::vector<MONITORINFO> monitors = Monitors();
        ASSERT_EQ(2u, monitors.size()) << "run by tests/blackbox/with_two_monitors.py";
        for (const MONITORINFO& m : monitors)
            (m.dwFlags & MONITORINFOF_PRIMARY ? FPrimary : FOther) = m.rcMonitor;
        ASSERT_EQ(1280, FOther.right - FOther.left);
        ASSERT_EQ(1024, FOther.bottom - FOther.top);
        MainFormTest::SetUp();
    }

    // Puts the dialog at `dialog`, starts the test from the keyboard and expects it to cover
    // `monitor` exactly, with the panel centred on it; Esc then brings the dialog back.
    void StartAndExpect(const RECT& dialog, const RECT& monitor)
    {
        Form().SetBounds(dialog.left, dialog.top, dialog.right - dialog.left, dialog.bottom - dialog.top);
        ASSERT_TRUE(WaitFor([&] { return WindowRect() == dialog; })) << WindowRect();
        Key(VK_SPACE);
        ASSERT_TRUE(WaitFor([&] { return Form().TestActive(); }));
        Settle();
        const int width = monitor.right - monitor.left, height = monitor.bottom - monitor.top;
        EXPECT_EQ(monitor, WindowRect()) << "the window and the monitor";
        EXPECT_EQ(width, Form().spArea->Width());
        EXPECT_EQ(height, Form().spArea->Height());
        EXPECT_EQ((width - 640) / 2, Form().pnPrepare->Left());
        EXPECT_EQ((height - 480) / 2, Form().pnPrepare->Top());
        EXPECT_TRUE(Form().lbReolution->Caption() == pvtest::ExpectedResolutionLine(width, height));
        Key(VK_ESCAPE);
        ASSERT_TRUE(WaitFor([&] { return !Form().TestActive(); }));
        Settle();
        EXPECT_EQ(dialog, WindowRect());
        EXPECT_EQ(GetFocus(), Form().BDeadPixel->Handle());
    }

    RECT Dialog(int left, int top) { return RECT{left, top, left + 480, top + 320}; }
    // Left of the dialog when `onOther` of its 480 pixels lie on the other monitor, across
    // the edge it shares with the primary.
    int AcrossSharedEdge(int onOther)
    {
        return FOther.right <= FPrimary.left ? FOther.right - onOther : FOther.left - (480 - onOther);
    }

    // Top of a dialog on no monitor: 10 pixels off the other monitor's top or bottom edge,
    // where the two differ in height. The spot stays inside the desktop's bounding box:
    // Wine hides a window (of its unmanaged kind) that lies wholly outside it.
    int BesideTheOther()
    {
        return FOther.top > FPrimary.top ? FOther.top - 10 - 320 : FOther.bottom + 10;
    }

    RECT FPrimary{}, FOther{};
};

TEST_F(TwoMonitorsTest, CoversTheMonitorNearestTheDialog)
{
    const int middle = FOther.top + 352;
    struct Case {
        const char* where;
        RECT dialog;
        RECT monitor;
    } cases[] = {
        {"on the primary", Dialog(FPrimary.left + 720, FPrimary.top + 380), FPrimary},
        {"inside the other", Dialog(FOther.left + 400, middle), FOther},
        {"across the edge, mostly on the other", Dialog(AcrossSharedEdge(300), middle), FOther},
        {"across the edge, mostly on the primary", Dialog(AcrossSharedEdge(180), middle), FPrimary},
        {"in the other's top-left corner", Dialog(FOther.left, FOther.top), FOther},
        {"on no monitor, nearest the other", Dialog(FOther.left + 400, BesideTheOther()), FOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        StartAndExpect(c.dialog, c.monitor);
    }
    // Each start measures again: back on the primary after the other monitor.
    SCOPED_TRACE("the primary again");
    StartAndExpect(cases[0].dialog, FPrimary);
}

} // namespace
