// Resizing the colour-order picture for the display's scale: whole scales copy each pixel into
// a block, fractional ones blend only where colours meet.
#include "ui/png.h"
#include "ui/resample.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Picture(int& width, int& height)
{
    std::ifstream in(std::string(PV_SOURCE_DIR) + "/resources/prepare.png", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ui::PngPixels png = ui::DecodePng(file.data(), file.size());
    width = static_cast<int>(png.info.width);
    height = static_cast<int>(png.info.height);
    return png.rgba;
}

std::uint32_t At(const Bytes& p, int width, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return std::uint32_t{p[i]} << 24 | std::uint32_t{p[i + 1]} << 16 | std::uint32_t{p[i + 2]} << 8 | p[i + 3];
}

TEST(ResizeByArea, WholeScalesCopyEveryPixelIntoABlock)
{
    int w = 0, h = 0;
    const Bytes source = Picture(w, h);
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const Bytes big = ui::ResizeByArea(source, w, h, w * n, h * n);
        ASSERT_EQ(static_cast<std::size_t>(w * n) * h * n * 4, big.size());
        int wrong = 0;
        for (int y = 0; y < h * n; ++y)
            for (int x = 0; x < w * n; ++x)
                wrong += At(big, w * n, x, y) != At(source, w, x / n, y / n);
        EXPECT_EQ(0, wrong);
    }
}

TEST(ResizeByArea, FractionalScalesBlendOnlyAcrossEdges)
{
    // Two columns, black then white, made 5 wide: 2.5 pixels each side, so the middle one is grey.
    const Bytes source = {0, 0, 0, 255, 255, 255, 255, 255};
    const Bytes out = ui::ResizeByArea(source, 2, 1, 5, 1);
    const std::uint32_t expected[] = {0x000000FF, 0x000000FF, 0x808080FF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(expected[x], At(out, 5, x, 0)) << "x = " << x;

    // The picture at 1.25 and 1.5: every target pixel inside a square's fill keeps its colour.
    int w = 0, h = 0;
    const Bytes picture = Picture(w, h);
    for (const auto& [num, den] : {std::pair{5, 4}, std::pair{3, 2}}) {
        const int nw = w * num / den, nh = h * num / den;
        const Bytes scaled = ui::ResizeByArea(picture, w, h, nw, nh);
        // The red square's fill (source 186..233 in x, 26..73 in y), well inside its outline.
        const int x0 = (186 * num + den - 1) / den + 1, x1 = 234 * num / den - 1;
        const int y0 = (26 * num + den - 1) / den + 1, y1 = 74 * num / den - 1;
        int wrong = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                wrong += At(scaled, nw, x, y) != 0xFF0000FF;
        EXPECT_EQ(0, wrong) << num << "/" << den;
    }
}

TEST(ResizeByArea, RefusesEmptyOrShortInput)
{
    EXPECT_TRUE(ui::ResizeByArea({}, 0, 0, 4, 4).empty());
    EXPECT_TRUE(ui::ResizeByArea(Bytes(4), 1, 1, 0, 3).empty());
    EXPECT_TRUE(ui::ResizeByArea(Bytes(4), 2, 1, 4, 2).empty()) << "fewer bytes than 2 x 1 pixels";
}

} // namespace
