// The instruction panel's colour-order picture, decoded from the committed file.
#include "ui/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kSourceDir = PV_SOURCE_DIR;
const std::string kPicture = kSourceDir + "/resources/prepare.png";

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00,
                        kBlue = 0x0000FF, kCyan = 0x00FFFF, kMagenta = 0xFF00FF, kYellow = 0xFFFF00,
                        kOutline = 0x888888, kArrow = 0xBFBFBF;

struct Square {
    int left, top;
    std::uint32_t fill;
};
const Square kSquares[] = {
    {25, 25, kBlack},   {105, 25, kWhite},    {185, 25, kRed},   {265, 25, kGreen},
    {25, 102, kYellow}, {105, 102, kMagenta}, {185, 102, kCyan}, {265, 102, kBlue},
};

enum class Direction { Right, Down, Left };
struct ArrowBox {
    int left, top, right, bottom; // inclusive
    Direction points;
};
const ArrowBox kArrows[] = {
    {81, 47, 97, 51, Direction::Right},    {162, 47, 178, 51, Direction::Right},
    {242, 47, 258, 51, Direction::Right},  {288, 80, 292, 96, Direction::Down},
    {81, 124, 97, 128, Direction::Left},   {162, 124, 178, 128, Direction::Left},
    {242, 124, 258, 128, Direction::Left},
};

class PreparePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const Bytes file = ReadFile(kPicture);
        ASSERT_FALSE(file.empty()) << "cannot read " << kPicture;
        FPixels = new ui::PngPixels(ui::DecodePng(file.data(), file.size()));
    }
    static void TearDownTestSuite() {
        delete FPixels;
        FPixels = nullptr;
    }
    static std::uint32_t At(int x, int y) {
        const std::uint8_t* p = &FPixels->rgba[(std::size_t(y) * FPixels->info.width + x) * 4];
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
    static ui::PngPixels* FPixels;
};
ui::PngPixels* PreparePicture::FPixels = nullptr;

TEST_F(PreparePicture, IsIndexedWithTheTenColours) {
    const ui::PngInfo& info = FPixels->info;
    EXPECT_EQ(info.width, 340u);
    EXPECT_EQ(info.height, 177u);
    EXPECT_EQ(info.colorType, 3);
    EXPECT_EQ(info.bitDepth, 8);
    std::multiset<std::uint32_t> colours;
    for (const auto& entry : info.palette) {
        EXPECT_EQ(entry[3], 255);
        colours.insert(std::uint32_t{entry[0]} << 16 | std::uint32_t{entry[1]} << 8 | entry[2]);
    }
    EXPECT_EQ(colours, (std::multiset<std::uint32_t>{kBlack, kWhite, kRed, kGreen, kBlue, kCyan,
                                                     kMagenta, kYellow, kOutline, kArrow}));
}

// Every pixel: squares with their outline and fill, arrows only inside their boxes, white
// elsewhere.
TEST_F(PreparePicture, DrawsSquaresAndArrowsOnWhite) {
    for (int y = 0; y < 177; ++y) {
        for (int x = 0; x < 340; ++x) {
            std::uint32_t expected = kWhite;
            bool arrowAllowed = false;
            for (const Square& s : kSquares) {
                if (x < s.left || x > s.left + 49 || y < s.top || y > s.top + 49) continue;
                const bool frame = x == s.left || x == s.left + 49 || y == s.top || y == s.top + 49;
                expected = frame ? kOutline : s.fill;
            }
            for (const ArrowBox& a : kArrows)
                arrowAllowed |= x >= a.left && x <= a.right && y >= a.top && y <= a.bottom;
            const std::uint32_t actual = At(x, y);
            if (arrowAllowed && actual == kArrow) continue;
            ASSERT_EQ(actual, expected) << "at (" << x << ", " << y << ")";
        }
    }
}

// Each arrow fills its box's length and width and is widest towards the end it points at.
TEST_F(PreparePicture, ArrowsPointAlongTheColourOrder) {
    for (const ArrowBox& a : kArrows) {
        SCOPED_TRACE("arrow at (" + std::to_string(a.left) + ", " + std::to_string(a.top) + ")");
        const bool vertical = a.points == Direction::Down;
        const int length = vertical ? a.bottom - a.top + 1 : a.right - a.left + 1;
        const int width = vertical ? a.right - a.left + 1 : a.bottom - a.top + 1;
        EXPECT_EQ(length, 17);
        EXPECT_EQ(width, 5);
        // Cross-section widths from the tail towards the tip.
        std::vector<int> widths;
        for (int along = 0; along < length; ++along) {
            int count = 0;
            for (int across = 0; across < width; ++across) {
                const int x = vertical                       ? a.left + across
                              : a.points == Direction::Right ? a.left + along
                                                             : a.right - along;
                const int y = vertical ? a.top + along : a.top + across;
                count += At(x, y) == kArrow;
            }
            widths.push_back(count);
        }
        EXPECT_EQ(std::count(widths.begin(), widths.end(), 0), 0) << "gap in the arrow";
        const auto widest = std::max_element(widths.begin(), widths.end());
        EXPECT_EQ(*widest, width);
        EXPECT_GT(widest - widths.begin(), length / 2) << "widest part is not at the head";
        EXPECT_LT(widths.front(), width) << "the tail is as wide as the head";
    }
}

TEST(PreparePictureGenerator, ReproducesTheCommittedFile) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string output = ::testing::TempDir() + "prepare_regenerated.png";
    const std::string command =
        "python3 \"" + kSourceDir + "/resources/gen_prepare_png.py\" \"" + output + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes regenerated = ReadFile(output);
    std::remove(output.c_str());
    EXPECT_EQ(regenerated, ReadFile(kPicture));
}

} // namespace
