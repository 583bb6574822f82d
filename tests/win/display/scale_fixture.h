// What the scale tests share: the form checked at the display's scale (the Scale fixture), and
// the expected layouts of the dialog and the panel there, worked out from the display and its
// work area.
#pragma once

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

namespace scale_test {

using pvtest::MainFormTest;
using pvtest::ScreenCapture;

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// The DPI the run was set up for (--pv-dpi=N, under Wine); on a desktop of its own, whatever it has.
inline int ExpectedDpi()
{
    const std::wstring asked = pvtest::CommandLineOption(L"pv-dpi");
    return asked.empty() ? pvtest::ScreenDpi() : std::stoi(asked);
}

inline bool Inside(const ui::TRect& inner, const ui::TRect& outer)
{
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

inline bool Inside(const RECT& inner, const RECT& outer)
{
    return Inside(ui::TRect{inner.left, inner.top, inner.right, inner.bottom},
                  ui::TRect{outer.left, outer.top, outer.right, outer.bottom});
}

// The scale the instruction panel takes on a width x height monitor at `dpi`: that one, or the
// largest below it at which the 640 x 480 panel leaves a sixteenth of the monitor's width (and
// height) on each side, but never less than 96 (below 96 dpi, 96).
inline int PanelDpi(int dpi, int width, int height)
{
    dpi = std::max(dpi, 96);
    auto leaves = [](int size, int room) { return 16 * ((room - size) / 2) >= room; };
    while (dpi > 96 && !(leaves(MulDiv(640, dpi, 96), width) && leaves(MulDiv(480, dpi, 96), height)))
        --dpi;
    return dpi;
}

inline RECT WorkArea()
{
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The caption and borders the system draws around `wnd` at `dpi`: for its styles at that DPI
// where the system says (AdjustWindowRectExForDpi, Windows 10 1607 and later; Wine too), else
// the ones it has now.
inline SIZE FrameAt(int dpi, HWND wnd)
{
    RECT window, client;
    GetWindowRect(wnd, &window);
    GetClientRect(wnd, &client);
    SIZE frame{(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    const auto adjust = reinterpret_cast<AdjustForDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    RECT r{};
    if (adjust && adjust(&r, static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(GetWindowLongPtrW(wnd, GWL_EXSTYLE)), static_cast<UINT>(dpi)))
        frame = SIZE{r.right - r.left, r.bottom - r.top};
    return frame;
}

// The scale and outer size the dialog takes at `dpi`, in the caption and borders drawn at `dpi`:
// that scale and 480 x 320 times it, or the largest scale below at which it fits the work area,
// but never less than 96. Below `dpi` its client area is as at that scale, and the frame stays
// the one of `dpi`. Below 96 dpi as at 96: 480 x 320, whatever frame is drawn there.
struct DialogLayout {
    int dpi, width, height;
};

inline DialogLayout DialogAt(int dpi, HWND wnd)
{
    const SIZE frame = FrameAt(dpi, wnd);
    const int frameX = frame.cx, frameY = frame.cy;
    dpi = std::max(dpi, 96);
    const RECT work = WorkArea();
    for (int at = dpi;; --at) {
        const DialogLayout d{at, MulDiv(480, at, 96) - MulDiv(frameX, at, dpi) + frameX,
                             MulDiv(320, at, 96) - MulDiv(frameY, at, dpi) + frameY};
        if (at <= 96 || (d.width <= work.right - work.left && d.height <= work.bottom - work.top))
            return d;
    }
}

// `r` moved the least that puts it inside `area`; its top-left at the area's where it is larger.
inline RECT MovedInside(const RECT& r, const RECT& area)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int left = std::max<int>(area.left, std::min<int>(r.left, area.right - w));
    const int top = std::max<int>(area.top, std::min<int>(r.top, area.bottom - h));
    return RECT{left, top, left + w, top + h};
}

// The size a text takes in a font, as DrawText lays it out (wrapped at `wrapWidth` if not 0).
inline SIZE TextSize(HFONT font, const ui::UnicodeString& text, int wrapWidth, UINT flags)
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
inline HFONT FontOf(ui::TWinControl& control)
{
    return reinterpret_cast<HFONT>(SendMessageW(control.Handle(), WM_GETFONT, 0, 0));
}

inline std::wstring WindowText(HWND wnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(wnd, text, 256);
    return text;
}

class Scale : public MainFormTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ExpectedDpi(), pvtest::ScreenDpi()) << "the prefix's DPI did not take";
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
                << c->Name << " at " << ::testing::PrintToString(c->BoundsRect()) << " in " << parent.Name << "'s "
                << ::testing::PrintToString(parent.ClientRect());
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

} // namespace scale_test
