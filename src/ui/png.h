// PNG decoding to 8-bit RGBA, with no window system: the form's picture is decoded here and the
// platform side only turns the pixels into a bitmap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ui {

// Every reason an image is refused; the message says what is wrong and where:
// "PNG: bad CRC in chunk 'IDAT' at offset 57".
class PngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PngInfo {
    std::uint32_t width = 0, height = 0;
    std::uint8_t bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<std::array<std::uint8_t, 4>> palette; // colour type 3: RGBA, alpha from tRNS
};

struct PngPixels {
    PngInfo info;
    std::vector<std::uint8_t> rgba;    // width * height * 4 bytes, R, G, B, A, top row first
    std::vector<std::uint8_t> indices; // colour type 3 only: one palette index per pixel
};

// Larger images are refused before anything is allocated for them, so a hostile header cannot
// make the decoder ask for gigabytes.
inline constexpr std::uint64_t kPngMaxPixels = std::uint64_t{64} << 20;

// Throws PngError. Never reads outside [data, data + size).
PngPixels DecodePng(const std::uint8_t* data, std::size_t size);

} // namespace ui
