#include "ui/placement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ui {

namespace {

constexpr int kDesignPPI = 96;

TSize SizeOf(const TRect& r) { return TSize{r.Width(), r.Height()}; }

} // namespace

int MulDivRound(int value, int numerator, int denominator)
{
    if (denominator <= 0)
        return 0;
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

int LayoutPPI(int ppi) { return std::max(ppi, kDesignPPI); }

int ScaleToPPI(int value, int ppi) { return MulDivRound(value, ppi, kDesignPPI); }

TSize ScaleToPPI(TSize size, int ppi) { return TSize{ScaleToPPI(size.Width, ppi), ScaleToPPI(size.Height, ppi)}; }

int FittingPPI(TSize design, int ppi, TSize room)
{
    auto fits = [&](int at) {
        const TSize s = ScaleToPPI(design, at);
        return s.Width <= room.Width && s.Height <= room.Height;
    };
    ppi = LayoutPPI(ppi);
    while (ppi > kDesignPPI && !fits(ppi))
        --ppi;
    return ppi;
}

TRect InsideArea(const TRect& bounds, const TRect& area)
{
    const int w = bounds.Width(), h = bounds.Height();
    // The top-left corner's limit last, so it wins where the window is the larger.
    const int left = std::max<int>(area.Left, std::min<int>(bounds.Left, area.Right - w));
    const int top = std::max<int>(area.Top, std::min<int>(bounds.Top, area.Bottom - h));
    return Bounds(left, top, w, h);
}

TRect CentredOnMonitor(TSize size, const TRect& monitor, const TRect& work)
{
    const TRect centred = Bounds(monitor.Left + (monitor.Width() - size.Width) / 2,
                                 monitor.Top + (monitor.Height() - size.Height) / 2, size.Width, size.Height);
    return InsideArea(centred, work);
}

TSize FramedSize(TSize design, int at, int ppi, TSize frame)
{
    const TSize scaled = ScaleToPPI(design, at);
    return TSize{scaled.Width - MulDivRound(frame.Width, at, ppi) + frame.Width,
                 scaled.Height - MulDivRound(frame.Height, at, ppi) + frame.Height};
}

namespace {

// The window's scale and outer size on a work area of `room`.
std::pair<int, TSize> FramedFit(TSize design, int ppi, TSize frame, TSize room)
{
    // Below 96 dpi as at 96: the stored outer size, whatever frame the system draws there.
    ppi = LayoutPPI(ppi);
    int at = ppi;
    TSize size = FramedSize(design, at, ppi, frame);
    while (at > kDesignPPI && (size.Width > room.Width || size.Height > room.Height))
        size = FramedSize(design, --at, ppi, frame);
    return {at, size};
}

} // namespace

TScaledBounds WindowAtStart(TSize design, int ppi, TSize frame, const TRect& monitor, const TRect& work)
{
    const auto [at, size] = FramedFit(design, ppi, frame, SizeOf(work));
    return TScaledBounds{at, CentredOnMonitor(size, monitor, work)};
}

TScaledBounds WindowAfterScaleChange(TSize design, int ppi, TSize frame, const TRect& work, int left, int top)
{
    const auto [at, size] = FramedFit(design, ppi, frame, SizeOf(work));
    return TScaledBounds{at, InsideArea(Bounds(left, top, size.Width, size.Height), work)};
}

TScaledBounds PanelOnMonitor(TSize design, int ppi, TSize monitor)
{
    // The ring rounded up: at least a sixteenth on every side.
    const int ringX = (monitor.Width + 15) / 16, ringY = (monitor.Height + 15) / 16;
    const int at = FittingPPI(design, ppi, TSize{monitor.Width - 2 * ringX, monitor.Height - 2 * ringY});
    const TSize size = ScaleToPPI(design, at);
    return TScaledBounds{at, Bounds((monitor.Width - size.Width) / 2, (monitor.Height - size.Height) / 2,
                                    size.Width, size.Height)};
}

} // namespace ui
