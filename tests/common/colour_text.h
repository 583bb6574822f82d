// Colours in test messages. The program and GDI hold a colour as 0x00BBGGRR (ui::TColor,
// COLORREF), which GoogleTest prints as a decimal number (255 against 65280); these print it as
// RRGGBB, as colours are written everywhere else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace pvtest {

// RRGGBB; a value with its high byte set (a system colour, CLR_INVALID) as all its 8 digits.
inline std::string RgbText(std::uint32_t bgr)
{
    char text[16];
    if (bgr >> 24)
        std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(bgr));
    else
        std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(bgr & 0xFF),
                      static_cast<unsigned>(bgr >> 8 & 0xFF), static_cast<unsigned>(bgr >> 16 & 0xFF));
    return text;
}

// A colour compared as its value and printed as RRGGBB: EXPECT_EQ(Rgb(want), Rgb(got)).
struct Rgb {
    explicit Rgb(std::uint32_t value) : bgr(value) {}
    std::uint32_t bgr;
};
inline bool operator==(Rgb a, Rgb b) { return a.bgr == b.bgr; }
inline bool operator!=(Rgb a, Rgb b) { return a.bgr != b.bgr; }
inline std::ostream& operator<<(std::ostream& os, Rgb c) { return os << RgbText(c.bgr); }

} // namespace pvtest
