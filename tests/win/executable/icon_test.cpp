// The program's icon as stored in pixelvista.exe: every size Windows asks for, at 32 bits, drawn
// as stored (pixel work, not resampled), and what the system picks and loads for each size.
// Part of resources_test, which runs it (--pv-program=<path of pixelvista.exe>).
#include "harness.h"
#include "resource_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
struct IconDirEntry {
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

// The sizes Windows asks for: the 16 px small and the 32 px large icon at 100, 125, 150, 200,
// 250 and 300 %, and Explorer's large views.
const int kIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One image of the group: its resource and its own pixels as stored.
struct IconImage {
    IconDirEntry entry{};
    std::vector<BYTE> data;            // the RT_ICON resource
    bool png = false;
    int size = 0;
    std::vector<std::uint32_t> argb;   // 0xAARRGGBB, straight alpha, top row first
    std::vector<bool> masked;          // the AND mask's bit per pixel (BMP images)
};

std::uint32_t BigEndian32(const BYTE* p)
{
    return DWORD{p[0]} << 24 | DWORD{p[1]} << 16 | DWORD{p[2]} << 8 | p[3];
}

// Decodes what an icon's PNG image may hold as our generator writes it: 8-bit RGBA, not
// interlaced, any filter. Throws on anything else.
void DecodePngImage(IconImage& image)
{
    const std::vector<BYTE>& png = image.data;
    if (png.size() < 33 || std::memcmp(png.data(), kPngSignature, 8) != 0 ||
        std::memcmp(&png[12], "IHDR", 4) != 0)
        throw std::runtime_error("PNG: no signature and IHDR");
    const std::uint32_t width = BigEndian32(&png[16]), height = BigEndian32(&png[20]);
    if (width != height || static_cast<int>(width) != image.size || png[24] != 8 || png[25] != 6 ||
        png[28] != 0)
        throw std::runtime_error("PNG: not " + std::to_string(image.size) +
                                 " px square 8-bit RGBA, non-interlaced");
    std::vector<BYTE> compressed;
    for (size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian32(&png[at]);
        if (length > png.size() - at - 12)
            throw std::runtime_error("PNG: chunk past the end");
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            compressed.insert(compressed.end(), &png[at + 8], &png[at + 8 + length]);
        at += 12 + length;
    }
    const size_t stride = width * 4;
    std::vector<BYTE> raw((stride + 1) * height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        rawSize != raw.size())
        throw std::runtime_error("PNG: the image data does not inflate to its size");
    std::vector<BYTE> rows(stride * height);
    for (size_t y = 0; y < height; ++y) {
        const BYTE filter = raw[y * (stride + 1)];
        const BYTE* in = &raw[y * (stride + 1) + 1];
        BYTE* out = &rows[y * stride];
        const BYTE* up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= 4 ? out[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            if (filter > 4)
                throw std::runtime_error("PNG: bad filter");
            out[i] = static_cast<BYTE>(in[i] + predictor[filter]);
        }
    }
    image.argb.resize(width * height);
    for (size_t i = 0; i < image.argb.size(); ++i) {
        const BYTE* p = &rows[i * 4];
        image.argb[i] = DWORD{p[3]} << 24 | DWORD{p[0]} << 16 | DWORD{p[1]} << 8 | p[2];
    }
}

// Reads a BMP image's colour rows and AND mask (both stored bottom-up). Throws when the data
// does not hold them at 32 bits per pixel.
void DecodeBmpImage(IconImage& image)
{
    BITMAPINFOHEADER header;
    if (image.data.size() < sizeof(header))
        throw std::runtime_error("no BITMAPINFOHEADER");
    std::memcpy(&header, image.data.data(), sizeof(header));
    const int size = image.size;
    const size_t maskStride = (size + 31) / 32 * 4; // mask rows are 32-bit aligned
    if (header.biSize != sizeof(header) || header.biWidth != size || header.biHeight != 2 * size ||
        header.biBitCount != 32 || header.biCompression != BI_RGB ||
        image.data.size() != sizeof(header) + size * size * 4 + maskStride * size)
        throw std::runtime_error("not a " + std::to_string(size) + " px 32-bit image with its 1-bit mask");
    image.argb.resize(size * size);
    image.masked.resize(size * size);
    const BYTE* colour = image.data.data() + sizeof(header);
    const BYTE* mask = colour + size * size * 4;
    for (int y = 0; y < size; ++y) {
        const int stored = size - 1 - y;
        std::memcpy(&image.argb[y * size], colour + stored * size * 4, size * 4);
        for (int x = 0; x < size; ++x)
            image.masked[y * size + x] = (mask[stored * maskStride + x / 8] >> (7 - x % 8)) & 1;
    }
}

// The group's bytes as stored and each of its images by size.
struct MainIcon {
    std::vector<BYTE> group;
    std::map<int, IconImage> images;
};

class MainIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pvtest::ProgramUnderTest().empty()) << "pass --pv-program=<path of pixelvista.exe>";
        ASSERT_TRUE(file_.Loaded()) << "cannot load as data file, error " << GetLastError();
    }

    // Throws when the group or an image it names is missing or cannot be read.
    MainIcon Read() const
    {
        MainIcon icon;
        icon.group = file_.Read(RT_GROUP_ICON, L"MAINICON");
        if (icon.group.size() < 6)
            throw std::runtime_error("no icon group MAINICON in language 1049");
        WORD count;
        std::memcpy(&count, &icon.group[4], 2);
        if (icon.group.size() != 6 + count * sizeof(IconDirEntry))
            throw std::runtime_error("the group's size does not match its count");
        for (WORD i = 0; i < count; ++i) {
            IconImage image;
            std::memcpy(&image.entry, &icon.group[6 + i * sizeof(IconDirEntry)], sizeof(IconDirEntry));
            image.size = image.entry.width ? image.entry.width : 256;
            image.data = file_.Read(RT_ICON, MAKEINTRESOURCEW(image.entry.id));
            image.png = image.data.size() >= 8 && std::memcmp(image.data.data(), kPngSignature, 8) == 0;
            if (!icon.images.emplace(image.size, std::move(image)).second)
                throw std::runtime_error("two images of " + std::to_string(image.size) + " px");
        }
        for (auto& [size, image] : icon.images) {
            if (image.data.empty())
                throw std::runtime_error("no RT_ICON " + std::to_string(image.entry.id) + " in language 1049");
            image.png ? DecodePngImage(image) : DecodeBmpImage(image);
        }
        return icon;
    }

    const pvtest::ResourceFile file_{pvtest::ProgramUnderTest()};
};

// What DrawIconEx puts at the icon's own size onto a plain background, with a one-pixel margin
// around it: an image stretched or shrunk from another size differs from the stored pixels, and
// one drawn larger than asked reaches the margin.
void ExpectDrawnAsStored(HICON icon, const IconImage& image)
{
    const int size = image.size, side = size + 2;
    const COLORREF background = RGB(0x80, 0x40, 0xA0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        DeleteDC(dc);
        FAIL() << "no DIB section, error " << GetLastError();
    }
    HGDIOBJ old = SelectObject(dc, dib);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::uint32_t bg = GetRValue(background) << 16 | GetGValue(background) << 8 | GetBValue(background);
    std::fill(pixels, pixels + side * side, bg);
    const BOOL drawn = DrawIconEx(dc, 1, 1, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::vector<std::uint32_t> seen(pixels, pixels + side * side);
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    ASSERT_TRUE(drawn);

    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= 1 && y >= 1 && x <= size && y <= size;
            const std::uint32_t stored = inside ? image.argb[(y - 1) * size + (x - 1)] : 0;
            const unsigned alpha = stored >> 24;
            const std::uint32_t got = seen[y * side + x] & 0xFFFFFF;
            bool same = true;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c = (stored >> shift) & 0xFF, b = (bg >> shift) & 0xFF, g = (got >> shift) & 0xFF;
                // Partly transparent pixels (the smooth edges at 256 px) blend within rounding.
                const int expected = (c * alpha + b * (255 - alpha) + 127) / 255;
                same = same && std::abs(g - expected) <= (alpha == 0 || alpha == 255 ? 0 : 2);
            }
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << size << " px: pixel (" << x - 1 << ", " << y - 1 << ") drawn as " << std::hex
                              << got << ", stored " << stored << " over " << bg;
        }
    EXPECT_EQ(wrong, 0) << size << " px: pixels drawn otherwise than stored";
}

// The icon's own width and height, from its colour bitmap.
SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    SIZE size{};
    if (!GetIconInfo(icon, &info))
        return size;
    BITMAP bitmap{};
    if (GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap))
        size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

TEST_F(MainIconTest, HoldsEverySizeAt32BitsDrawnOnWholePixels)
{
    const MainIcon icon = Read();
    WORD type;
    std::memcpy(&type, &icon.group[2], 2);
    EXPECT_EQ(type, 1) << "an icon group, not a cursor's";
    std::vector<int> sizes;
    for (const auto& [size, image] : icon.images)
        sizes.push_back(size);
    EXPECT_EQ(sizes, std::vector<int>(std::begin(kIconSizes), std::end(kIconSizes)));

    for (const auto& [size, image] : icon.images) {
        SCOPED_TRACE(std::to_string(size) + " px");
        EXPECT_EQ(image.entry.width, image.entry.height);
        EXPECT_EQ(image.entry.bitCount, 32);
        EXPECT_EQ(image.entry.planes, 1);
        EXPECT_EQ(image.entry.colorCount, 0);
        EXPECT_EQ(image.data.size(), image.entry.bytesInRes);
        // Vista and later store 256 px compressed; the smaller ones stay bitmaps, which every
        // Windows draws and whose mask serves where alpha does not.
        EXPECT_EQ(image.png, size == 256);
        if (image.png)
            continue;
        int maskWrong = 0;
        for (size_t i = 0; i < image.argb.size(); ++i)
            maskWrong += image.masked[i] != (image.argb[i] >> 24 == 0);
        EXPECT_EQ(maskWrong, 0) << "the AND mask is set exactly where alpha is 0";
        // Pixel work, not a resampled image: no partly transparent edge and only the
        // artwork's few flat colours, where scaling leaves blends of them.
        std::set<std::uint32_t> colours;
        int partial = 0;
        for (std::uint32_t p : image.argb) {
            const unsigned alpha = p >> 24;
            partial += alpha != 0 && alpha != 255;
            if (alpha == 255)
                colours.insert(p & 0xFFFFFF);
        }
        EXPECT_EQ(partial, 0) << "partly transparent pixels";
        EXPECT_LE(colours.size(), 16u) << "colours";
    }
}

TEST_F(MainIconTest, SystemPicksAndDecodesTheExactImageForEverySize)
{
    const MainIcon icon = Read();
    for (int size : kIconSizes) {
        SCOPED_TRACE(std::to_string(size) + " px");
        auto found = icon.images.find(size);
        if (found == icon.images.end()) {
            ADD_FAILURE() << "no image of this size stored";
            continue;
        }
        const IconImage& image = found->second;
        // What LoadImage and the shell do first: pick the image for a size from the group.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE*>(icon.group.data()), TRUE, size, size,
                                              LR_DEFAULTCOLOR),
                  image.entry.id);
        HICON decoded = CreateIconFromResourceEx(const_cast<BYTE*>(image.data.data()),
                                                 static_cast<DWORD>(image.data.size()), TRUE, 0x00030000,
                                                 size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(decoded, nullptr) << "the system cannot decode the image, error " << GetLastError();
        const SIZE got = IconSize(decoded);
        EXPECT_EQ(got.cx, size);
        EXPECT_EQ(got.cy, size);
        ExpectDrawnAsStored(decoded, image);
        DestroyIcon(decoded);
    }
}

// A per-monitor-aware window's caption shows the small icon of its scale and the taskbar the
// large one: LoadImage at those sizes must give the stored image, not another one resampled.
TEST_F(MainIconTest, LoadImageGivesCaptionAndDesktopSizesUnscaled)
{
    const MainIcon icon = Read();
    for (int size : {16, 24, 32, 48}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        HICON loaded =
            static_cast<HICON>(LoadImageW(file_.Module(), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(loaded, nullptr) << "error " << GetLastError();
        const SIZE got = IconSize(loaded);
        EXPECT_EQ(got.cx, size);
        EXPECT_EQ(got.cy, size);
        auto stored = icon.images.find(size);
        if (stored == icon.images.end())
            ADD_FAILURE() << "no image of this size stored";
        else
            ExpectDrawnAsStored(loaded, stored->second);
        DestroyIcon(loaded);
    }
}

} // namespace
