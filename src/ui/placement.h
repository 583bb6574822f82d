// Where a window and a full-screen view's panel go on a monitor, and at which scale: the rules
// alone, in plain numbers and with no window system, so that every layout can be tried natively.
// Stored layouts are at 96 dpi; a scale is given in pixels per inch (120 is 125 %).
#pragma once

#include "ui/types.h"

namespace ui {

// A layout: the scale it is drawn at and where it lies.
struct TScaledBounds {
    int PPI = 96;
    TRect Bounds;
    bool operator==(const TScaledBounds& o) const { return PPI == o.PPI && Bounds == o.Bounds; }
};

// The scale layouts are drawn at on a monitor at `ppi`: never below 96 dpi, where everything
// keeps its stored size. Windows never goes below 100 %; a Wine prefix can be set to 72 dpi,
// where a smaller layout would leave its texts unreadable and blur the picture.
int LayoutPPI(int ppi);

// value * numerator / denominator, rounded as Windows' MulDiv rounds (halves away from zero).
int MulDivRound(int value, int numerator, int denominator);
// A stored size at `ppi`: how every control is scaled.
int ScaleToPPI(int value, int ppi);
TSize ScaleToPPI(TSize size, int ppi);

// The largest scale up to `ppi` at which `design` fits in `room`; never below 96 dpi, where the
// stored size stays however small the room.
int FittingPPI(TSize design, int ppi, TSize room);

// `bounds` moved by the least that puts it wholly inside `area`; where it is larger, with its
// top-left corner at the area's, so that a caption there can be reached.
TRect InsideArea(const TRect& bounds, const TRect& area);

// A window of `size` centred on `monitor` (halves truncated toward zero), then moved inside the
// monitor's work area `work`.
TRect CentredOnMonitor(TSize size, const TRect& monitor, const TRect& work);

// The outer size of a framed window whose outer size at 96 dpi is `design`, laid out at `at` on
// a monitor at `ppi`, where Windows draws its caption and borders `frame` large: its client area
// as at `at` (the frame taken as growing with the scale), inside the frame of `ppi`. At `ppi`
// itself, `design` at that scale.
TSize FramedSize(TSize design, int at, int ppi, TSize frame);

// That window on a monitor at `ppi`: at that scale, or where it would not fit the work area at
// it, at the largest scale at which it does (never below 96 dpi). At its first show, centred on
// the monitor and inside the work area.
TScaledBounds WindowAtStart(TSize design, int ppi, TSize frame, const TRect& monitor, const TRect& work);
// After a change of scale: from its top-left corner (left, top), moved inside the work area.
TScaledBounds WindowAfterScaleChange(TSize design, int ppi, TSize frame, const TRect& work, int left, int top);

// A panel of `design` at 96 dpi over a full-screen view of a `monitor`-sized monitor at `ppi`,
// centred; its bounds are in the view's coordinates. Drawn larger than stored only as far as
// leaves at least 1/16 of the monitor's width on the left and the right and of its height above
// and below, for the view around it to be seen; at 96 dpi its stored size whatever is left.
TScaledBounds PanelOnMonitor(TSize design, int ppi, TSize monitor);

} // namespace ui
