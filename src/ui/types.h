// Plain value types shared by the whole control library; no window system here.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// $00BBGGRR, or a system colour: kSystemColor | the system colour index.
using TColor = std::uint32_t;
constexpr TColor kSystemColor = 0x80000000u;

constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clLime = 0x00FF00,
                 clBlue = 0xFF0000, clAqua = 0xFFFF00, clFuchsia = 0xFF00FF, clYellow = 0x00FFFF,
                 clGray = 0x808080, clSilver = 0xC0C0C0;
constexpr TColor clWindowText = kSystemColor | 8;  // COLOR_WINDOWTEXT
constexpr TColor clBtnFace = kSystemColor | 15;    // COLOR_BTNFACE
constexpr TColor clWindow = kSystemColor | 5;      // COLOR_WINDOW

struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool operator==(const TRect& o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

struct TSize {
    std::int32_t Width = 0, Height = 0;
    bool operator==(const TSize& o) const { return Width == o.Width && Height == o.Height; }
};

inline TRect Bounds(int left, int top, int width, int height)
{
    return TRect{left, top, left + width, top + height};
}

using UnicodeString = std::u16string;

} // namespace ui
