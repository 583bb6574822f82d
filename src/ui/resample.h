// Resizing of 4-byte pixels by area averaging, with no window system: each target pixel is the
// mean of the source area it covers. At whole scales that is a plain copy of each source pixel
// into an n x n block (nearest neighbour, crisp); at fractional ones the pixels on an edge
// blend the two sides (smooth).
#pragma once

#include <cstdint>
#include <vector>

namespace ui {

// `pixels`: width * height * 4 bytes, top row first, each byte a channel. Returns
// newWidth * newHeight * 4 bytes in the same layout; empty when any size is not positive.
std::vector<std::uint8_t> ResizeByArea(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       int newWidth, int newHeight);

} // namespace ui
