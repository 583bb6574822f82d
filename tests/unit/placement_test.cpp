// Where the dialog and the instruction panel go on a monitor, and at which scale: the dialog
// (480 x 320 outside at 96 dpi) at its monitor's scale or the largest that fits the work area
// (its client area as at that scale, in the frame of the monitor's), centred at start and moved
// inside the work area after a change of scale; the panel (640 x 480)
// at the scale that leaves a sixteenth of the monitor on every side. One table: taskbars on each
// side, monitors left of and above the primary, a monitor smaller than the dialog, 125 % and
// 175 %, layouts where the scale is large for the monitor, and 72 dpi, which gives 96's.
#include "ui/placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

namespace ui {
inline void PrintTo(const TScaledBounds& b, std::ostream* os)
{
    *os << b.PPI << " dpi (" << b.Bounds.Left << ", " << b.Bounds.Top << ")-(" << b.Bounds.Right << ", "
        << b.Bounds.Bottom << ")";
}
} // namespace ui

namespace {

using ui::TRect;
using ui::TScaledBounds;

constexpr ui::TSize kDialog{480, 320}, kPanel{640, 480};
// The dialog's caption and borders as Windows 10 draws them: 8 pixels a side and a 23-pixel
// caption at 96 dpi, growing with the monitor's scale.
constexpr ui::TSize kFrame{16, 39};

struct From {
    int left, top;
};

bool Inside(const TRect& inner, const TRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

TEST(Placement, DialogFitsItsWorkAreaAndThePanelLeavesTheCheckerboardInView)
{
    const struct {
        const char* name;
        TRect monitor, work;
        int ppi;
        std::optional<From> from; // the dialog's top-left before a change of scale; none: at start
        TScaledBounds dialog, panel;
    } cases[] = {
        // 100 %: the stored sizes, centred, whatever the taskbar
        {"100 % on 1920 x 1080, taskbar below", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, {},
         {96, {720, 380, 1200, 700}}, {96, {640, 300, 1280, 780}}},
        {"100 % on 601 x 700: the panel's left truncated", {0, 0, 601, 700}, {0, 0, 601, 700}, 96, {},
         {96, {60, 190, 540, 510}}, {96, {-19, 110, 621, 590}}},
        // a taskbar on each side
        {"225 % on 1366 x 768, taskbar below: centred, then lifted off it", {0, 0, 1366, 768}, {0, 0, 1366, 720}, 216, {},
         {216, {143, 0, 1223, 720}}, {134, {236, 49, 1129, 719}}},
        {"200 % on 1024 x 768, taskbar on the right: centred, then moved left of it", {0, 0, 1024, 768},
         {0, 0, 960, 768}, 192, {}, {192, {0, 64, 960, 704}}, {134, {65, 49, 958, 719}}},
        {"96 -> 125 %, at the bottom-right corner above the taskbar", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120,
         From{1440, 720}, {120, {1320, 640, 1920, 1040}}, {120, {560, 240, 1360, 840}}},
        {"96 -> 175 %, at the top-left corner below a taskbar at the top", {0, 0, 1920, 1080}, {0, 40, 1920, 1080}, 168,
         From{0, 40}, {168, {0, 40, 840, 600}}, {168, {400, 120, 1520, 960}}},
        {"96 -> 250 %, right of a taskbar on the left", {0, 0, 1366, 768}, {62, 0, 1366, 768}, 240, From{62, 100},
         {229, {62, 1, 1209, 768}}, {134, {236, 49, 1129, 719}}},
        {"125 % on the runner's 1024 x 768 with its 1024 x 720 work area", {0, 0, 1024, 768}, {0, 0, 1024, 720}, 120, {},
         {120, {212, 184, 812, 584}}, {120, {112, 84, 912, 684}}},
        // negative coordinates
        {"96 -> 125 % on a monitor left of the primary", {-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, 120, From{-500, 800},
         {120, {-600, 584, 0, 984}}, {120, {240, 212, 1040, 812}}},
        {"150 % on a monitor above the primary", {0, -1080, 1920, 0}, {0, -1080, 1920, -40}, 144, {},
         {144, {600, -780, 1320, -300}}, {144, {480, 180, 1440, 900}}},
        // below 96 dpi (a Wine prefix; Windows never goes there): everything as at 96
        {"72 dpi on 1024 x 768 at start", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 72, {},
         {96, {272, 224, 752, 544}}, {96, {192, 144, 832, 624}}},
        {"125 % -> 72 dpi, near the bottom-right corner", {0, 0, 1024, 768}, {0, 0, 1024, 728}, 72, From{600, 500},
         {96, {544, 408, 1024, 728}}, {96, {192, 144, 832, 624}}},
        // a monitor smaller than the dialog: 96 dpi, its top-left at the work area's
        {"400 x 300 at start", {0, 0, 400, 300}, {0, 0, 400, 300}, 96, {}, {96, {0, 0, 480, 320}},
         {96, {-120, -90, 520, 390}}},
        {"400 x 300 after a change to 125 %", {0, 0, 400, 300}, {0, 0, 400, 300}, 120, From{-40, -10},
         {96, {0, 0, 484, 330}}, {96, {-120, -90, 520, 390}}},
        // scales large for the monitor
        {"200 % on 800 x 600", {0, 0, 800, 600}, {0, 0, 800, 600}, 192, {}, {159, {0, 28, 800, 571}},
         {104, {53, 40, 746, 560}}},
        {"300 % on 800 x 600", {0, 0, 800, 600}, {0, 0, 800, 600}, 288, {}, {155, {1, 14, 798, 585}},
         {104, {53, 40, 746, 560}}},
        {"300 % on 1024 x 768", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 288, {}, {202, {0, 30, 1024, 738}},
         {134, {65, 49, 958, 719}}},
        {"250 % on 1366 x 768", {0, 0, 1366, 768}, {0, 0, 1366, 768}, 240, {}, {229, {109, 0, 1256, 767}},
         {134, {236, 49, 1129, 719}}},
        {"300 % on 1600 x 900", {0, 0, 1600, 900}, {0, 0, 1600, 900}, 288, {}, {267, {131, 0, 1469, 899}},
         {157, {276, 57, 1323, 842}}},
        {"96 -> 300 % during the test on 1366 x 768", {0, 0, 1366, 768}, {0, 0, 1366, 768}, 288, From{443, 224},
         {222, {245, 1, 1366, 768}}, {134, {236, 49, 1129, 719}}},
        {"96 -> 300 % during the test on 1024 x 768", {0, 0, 1024, 768}, {0, 0, 1024, 768}, 288, From{272, 224},
         {202, {0, 60, 1024, 768}}, {134, {65, 49, 958, 719}}},
        // the panel's ring of a sixteenth
        {"125 % on 800 x 600", {0, 0, 800, 600}, {0, 0, 800, 600}, 120, {}, {120, {100, 100, 700, 500}},
         {104, {53, 40, 746, 560}}},
        {"150 % on 1280 x 720", {0, 0, 1280, 720}, {0, 0, 1280, 720}, 144, {}, {144, {280, 120, 1000, 600}},
         {126, {220, 45, 1060, 675}}},
        {"225 % on 1920 x 1080", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 216, {}, {216, {420, 180, 1500, 900}},
         {188, {333, 70, 1586, 1010}}},
        {"125 % on 700 x 500: the stored size, though it leaves less", {0, 0, 700, 500}, {0, 0, 700, 500}, 120, {},
         {120, {50, 50, 650, 450}}, {96, {30, 10, 670, 490}}},
        // where everything fits, the monitor's scale
        {"150 % on 1920 x 1080", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 144, {}, {144, {600, 300, 1320, 780}},
         {144, {480, 180, 1440, 900}}},
        {"300 % on 3840 x 2160", {0, 0, 3840, 2160}, {0, 0, 3840, 2160}, 288, {}, {288, {1200, 600, 2640, 1560}},
         {288, {960, 360, 2880, 1800}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::TSize frame = ui::ScaleToPPI(kFrame, c.ppi);
        const TScaledBounds dialog =
            c.from ? ui::WindowAfterScaleChange(kDialog, c.ppi, frame, c.work, c.from->left, c.from->top)
                   : ui::WindowAtStart(kDialog, c.ppi, frame, c.monitor, c.work);
        EXPECT_EQ(c.dialog, dialog);
        const ui::TSize size{c.monitor.Width(), c.monitor.Height()};
        const TScaledBounds panel = ui::PanelOnMonitor(kPanel, c.ppi, size);
        EXPECT_EQ(c.panel, panel);

        // What the rows show, said once: the dialog on its work area wherever it fits there at
        // 96 dpi; a panel drawn larger than stored keeps a sixteenth of the monitor on each side.
        if (kDialog.Width <= c.work.Width() && kDialog.Height <= c.work.Height()) {
            EXPECT_TRUE(Inside(dialog.Bounds, c.work));
        }
        if (panel.PPI > 96) {
            const TRect& p = panel.Bounds;
            EXPECT_GE(16 * std::min(p.Left, size.Width - p.Right), size.Width);
            EXPECT_GE(16 * std::min(p.Top, size.Height - p.Bottom), size.Height);
        }
    }
}

} // namespace
