#include "ui/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;
using ui::DecodePng;
using ui::PngError;

// ---- a small PNG writer for fixtures ----

void PutU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

Bytes Chunk(const std::string& type, const Bytes& body) {
    Bytes out;
    PutU32(out, std::uint32_t(body.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    PutU32(out, std::uint32_t(crc32(0, out.data() + 4, uInt(out.size() - 4))));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSignature = {137, 'P', 'N', 'G', 13, 10, 26, 10};

Bytes Ihdr(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
           std::uint8_t interlace = 0, std::uint8_t compression = 0, std::uint8_t filter = 0) {
    Bytes body;
    PutU32(body, w);
    PutU32(body, h);
    body.insert(body.end(), {depth, type, compression, filter, interlace});
    return Chunk("IHDR", body);
}

Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

Bytes Idat(const Bytes& raw) { return Chunk("IDAT", Deflate(raw)); }
const Bytes kIend = Chunk("IEND", {});

int Channels(std::uint8_t type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

// Samples at their stored precision, channels interleaved, top row first.
struct Image {
    std::uint32_t width, height;
    std::uint8_t type, depth;
    std::vector<std::uint32_t> samples;
};

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filter 0..4 on every row, or 5: row y of each pass gets filter y % 5.
Bytes RawData(const Image& img, int filter, bool interlaced) {
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    const int channels = Channels(img.type);
    const std::size_t bpp = std::max(1, channels * img.depth / 8);
    Bytes out;
    for (const Pass& p : passes) {
        Bytes prior;
        for (std::uint32_t y = p.y0; y < img.height; y += p.dy) {
            Bytes row;
            int bits = 0;
            for (std::uint32_t x = p.x0; x < img.width; x += p.dx) {
                for (int c = 0; c < channels; ++c) {
                    const std::uint32_t s =
                        img.samples[(std::size_t(y) * img.width + x) * channels + c];
                    if (img.depth == 16) {
                        row.push_back(std::uint8_t(s >> 8));
                        row.push_back(std::uint8_t(s));
                    } else if (img.depth == 8) {
                        row.push_back(std::uint8_t(s));
                    } else {
                        if (bits % 8 == 0) row.push_back(0);
                        row.back() |= std::uint8_t(s << (8 - img.depth - bits % 8));
                        bits += img.depth;
                    }
                }
            }
            if (row.empty()) break; // a pass with no columns has no rows either
            if (prior.empty()) prior.assign(row.size(), 0);
            const int f = filter == 5 ? int((y - p.y0) / p.dy % 5) : filter;
            out.push_back(std::uint8_t(f));
            for (std::size_t i = 0; i < row.size(); ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i],
                          c = i >= bpp ? prior[i - bpp] : 0;
                const int predictor = f == 1   ? a
                                      : f == 2 ? b
                                      : f == 3 ? (a + b) / 2
                                      : f == 4 ? Paeth(a, b, c)
                                               : 0;
                out.push_back(std::uint8_t(row[i] - predictor));
            }
            prior = row;
        }
    }
    return out;
}

Bytes Encode(const Image& img, int filter = 0, bool interlaced = false, const Bytes& plte = {},
             const Bytes& trns = {}) {
    Bytes out = Cat({kSignature, Ihdr(img.width, img.height, img.depth, img.type, interlaced)});
    if (!plte.empty()) out = Cat({out, Chunk("PLTE", plte)});
    if (!trns.empty()) out = Cat({out, Chunk("tRNS", trns)});
    return Cat({out, Idat(RawData(img, filter, interlaced)), kIend});
}

ui::PngPixels Decode(const Bytes& png) { return DecodePng(png.data(), png.size()); }

// ---- every colour type and depth, converted to 8-bit RGBA ----

struct ConversionCase {
    const char* name;
    Image image; // one row
    Bytes plte, trns;
    Bytes rgba;
    // Built member by member: aggregate initialization of this table trips GCC 12's
    // -Wmaybe-uninitialized in the vectors' destructors under the sanitizers.
    ConversionCase(const char* n, Image i, Bytes p, Bytes t, Bytes r)
        : name(n), image(std::move(i)), plte(std::move(p)), trns(std::move(t)), rgba(std::move(r)) {}
};

const ConversionCase kConversions[] = {
    {"grey1",
     {3, 1, 0, 1, {1, 0, 1}},
     {},
     {},
     {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
    {"grey2",
     {4, 1, 0, 2, {0, 1, 2, 3}},
     {},
     {},
     {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    {"grey4",
     {3, 1, 0, 4, {0, 5, 15}},
     {},
     {},
     {0, 0, 0, 255, 85, 85, 85, 255, 255, 255, 255, 255}},
    {"grey8Key",
     {2, 1, 0, 8, {0x7F, 0x80}},
     {},
     {0, 0x7F},
     {0x7F, 0x7F, 0x7F, 0, 0x80, 0x80, 0x80, 255}},
    // The key compares all 16 bits, not only the high byte that is kept.
    {"grey16Key",
     {2, 1, 0, 16, {0x1234, 0x12FF}},
     {},
     {0x12, 0x34},
     {0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255}},
    {"rgb8Key",
     {2, 1, 2, 8, {1, 2, 3, 1, 2, 4}},
     {},
     {0, 1, 0, 2, 0, 3},
     {1, 2, 3, 0, 1, 2, 4, 255}},
    {"rgb16", {1, 1, 2, 16, {0xAB01, 0xCD02, 0xEF03}}, {}, {}, {0xAB, 0xCD, 0xEF, 255}},
    {"palette1",
     {3, 1, 3, 1, {1, 0, 1}},
     {10, 20, 30, 40, 50, 60},
     {},
     {40, 50, 60, 255, 10, 20, 30, 255, 40, 50, 60, 255}},
    // tRNS shorter than the palette: the entries it does not cover stay opaque.
    {"palette2Alpha",
     {3, 1, 3, 2, {2, 0, 1}},
     {1, 1, 1, 2, 2, 2, 3, 3, 3},
     {7, 8},
     {3, 3, 3, 255, 1, 1, 1, 7, 2, 2, 2, 8}},
    {"palette4", {2, 1, 3, 4, {15, 0}}, Bytes(48, 9), {}, {9, 9, 9, 255, 9, 9, 9, 255}},
    {"palette8", {1, 1, 3, 8, {1}}, {0, 0, 0, 200, 100, 50}, {}, {200, 100, 50, 255}},
    {"greyAlpha8", {1, 1, 4, 8, {0x40, 0x80}}, {}, {}, {0x40, 0x40, 0x40, 0x80}},
    {"greyAlpha16", {1, 1, 4, 16, {0x40FF, 0x8001}}, {}, {}, {0x40, 0x40, 0x40, 0x80}},
    {"rgba8", {1, 1, 6, 8, {1, 2, 3, 4}}, {}, {}, {1, 2, 3, 4}},
    {"rgba16", {1, 1, 6, 16, {0x0102, 0x0304, 0x0506, 0x0708}}, {}, {}, {1, 3, 5, 7}},
};

TEST(PngDecode, ConvertsEveryColourTypeAndDepthToRgba) {
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.name);
        const ui::PngPixels px = Decode(Encode(c.image, 0, false, c.plte, c.trns));
        EXPECT_EQ(px.info.width, c.image.width);
        EXPECT_EQ(px.info.height, 1u);
        EXPECT_EQ(px.info.colorType, c.image.type);
        EXPECT_EQ(px.info.bitDepth, c.image.depth);
        EXPECT_EQ(px.rgba, c.rgba);
        if (c.image.type == 3) {
            EXPECT_EQ(px.indices, Bytes(c.image.samples.begin(), c.image.samples.end()));
            EXPECT_EQ(px.info.palette.size(), c.plte.size() / 3);
        } else {
            EXPECT_TRUE(px.indices.empty());
        }
    }
}

// ---- filters and interlacing do not change the pixels ----

TEST(PngDecode, EveryFilterAndInterlacingGiveTheSamePixels) {
    const std::pair<std::uint8_t, std::uint8_t> kinds[] = {
        {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // 13 x 9 leaves every Adam7 pass ragged; 1 x 1 and 3 x 2 leave some passes empty.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{13, 9}, {1, 1}, {3, 2}};
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (auto [type, depth] : kinds) {
        for (auto [w, h] : sizes) {
            Image img{w, h, type, depth, {}};
            const std::uint32_t range = type == 3 ? (1u << std::min<int>(depth, 4)) : 1u << depth;
            for (std::size_t i = 0; i < std::size_t(w) * h * Channels(type); ++i)
                img.samples.push_back(next() % range);
            Bytes palette(type == 3 ? 3 * range : 0);
            for (std::size_t i = 0; i < palette.size(); ++i)
                palette[i] = std::uint8_t(i * 17 + 3);
            const ui::PngPixels reference = Decode(Encode(img, 0, false, palette));
            for (bool interlaced : {false, true}) {
                for (int filter = 0; filter <= 5; ++filter) {
                    SCOPED_TRACE("type " + std::to_string(type) + " depth " +
                                 std::to_string(depth) + " size " + std::to_string(w) + "x" +
                                 std::to_string(h) + " filter " + std::to_string(filter) +
                                 (interlaced ? " interlaced" : ""));
                    const ui::PngPixels px = Decode(Encode(img, filter, interlaced, palette));
                    EXPECT_EQ(px.info.interlace, interlaced ? 1 : 0);
                    EXPECT_EQ(px.rgba, reference.rgba);
                    EXPECT_EQ(px.indices, reference.indices);
                }
            }
        }
    }
}

// ---- legal files with unusual chunk layouts ----

const Image kGrey2x2{2, 2, 0, 8, {10, 20, 30, 40}};
const Bytes kGrey2x2Raw = {0, 10, 20, 0, 30, 40};
const Bytes kGrey2x2Rgba = {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255};

TEST(PngDecode, AcceptsSplitImageDataAndSkipsAncillaryChunks) {
    const Bytes z = Deflate(kGrey2x2Raw);
    const Bytes head = Cat({kSignature, Ihdr(2, 2, 8, 0)});
    const struct {
        const char* name;
        Bytes png;
    } cases[] = {
        {"one byte per IDAT, an empty one between",
         [&] {
             Bytes png = Cat({head, Chunk("IDAT", {})});
             for (std::uint8_t b : z)
                 png = Cat({png, Chunk("IDAT", {b})});
             return Cat({png, kIend});
         }()},
        {"unknown ancillary chunks", Cat({head, Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", z),
                                          Chunk("zzZz", {1, 2, 3}), kIend})},
        {"suggested palette in an RGB image",
         Cat({kSignature, Ihdr(1, 1, 8, 2), Chunk("PLTE", {1, 2, 3}), Idat({0, 7, 8, 9}), kIend})},
        {"bytes after IEND", Cat({head, Chunk("IDAT", z), kIend, {0xDE, 0xAD}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::PngPixels px = Decode(c.png);
        if (px.info.colorType == 0)
            EXPECT_EQ(px.rgba, kGrey2x2Rgba);
        else
            EXPECT_EQ(px.rgba, (Bytes{7, 8, 9, 255}));
    }
}

// ---- malformed input ----

Bytes WithByte(Bytes png, std::size_t at, std::uint8_t value) {
    png.at(at) = value;
    return png;
}

TEST(PngDecode, RejectsMalformedInput) {
    const Bytes ihdr = Ihdr(2, 2, 8, 0);
    const Bytes good = Cat({kSignature, ihdr, Idat(kGrey2x2Raw), kIend});
    const Bytes head = Cat({kSignature, ihdr});
    const Bytes zlibEnd = Deflate(kGrey2x2Raw);
    const Bytes pal1 = Cat({kSignature, Ihdr(2, 1, 8, 3), Chunk("PLTE", {0, 0, 0, 9, 9, 9})});
    const struct {
        const char* name;
        Bytes png;
        const char* message;
    } cases[] = {
        {"empty", {}, "signature"},
        {"bad signature", WithByte(good, 1, 'p'), "signature"},
        {"bad CRC", WithByte(good, good.size() - 14, good[good.size() - 14] ^ 1),
         "bad CRC in chunk 'IDAT'"},
        {"truncated in IDAT", Bytes(good.begin(), good.end() - 16), "runs past the end"},
        {"truncated chunk header", Bytes(good.begin(), good.begin() + 8 + 25 + 6), "cut short"},
        {"length past the end", WithByte(good, 8 + 2, 0xFF), "runs past the end"},
        {"length over 2^31", WithByte(good, 8, 0x80), "runs past the end"},
        {"missing IHDR", Cat({kSignature, Idat(kGrey2x2Raw), kIend}), "must be IHDR"},
        {"missing IDAT", Cat({head, kIend}), "no IDAT"},
        {"missing IEND", Cat({head, Idat(kGrey2x2Raw)}), "IEND chunk is missing"},
        {"IEND with data", Cat({head, Idat(kGrey2x2Raw), Chunk("IEND", {0})}), "IEND is 1 bytes"},
        {"second IHDR", Cat({head, ihdr, Idat(kGrey2x2Raw), kIend}), "repeated chunk 'IHDR'"},
        {"IHDR too short", Cat({kSignature, Chunk("IHDR", Bytes(12, 1)), kIend}), "not 13"},
        {"zero width", Cat({kSignature, Ihdr(0, 2, 8, 0), kIend}), "invalid image size"},
        {"width over 2^31", Cat({kSignature, Ihdr(0x80000000u, 1, 8, 0), kIend}),
         "invalid image size"},
        {"huge dimensions", Cat({kSignature, Ihdr(100000, 100000, 8, 6), Idat({0}), kIend}),
         "larger than"},
        {"colour type 5", Cat({kSignature, Ihdr(2, 2, 8, 5), kIend}), "unknown colour type"},
        {"RGB at depth 4", Cat({kSignature, Ihdr(2, 2, 4, 2), kIend}),
         "bit depth 4 is not allowed"},
        {"palette at depth 16", Cat({kSignature, Ihdr(2, 2, 16, 3), kIend}),
         "bit depth 16 is not allowed"},
        {"grey at depth 3", Cat({kSignature, Ihdr(2, 2, 3, 0), kIend}),
         "bit depth 3 is not allowed"},
        {"compression method", Cat({kSignature, Ihdr(2, 2, 8, 0, 0, 1), kIend}),
         "compression method"},
        {"filter method", Cat({kSignature, Ihdr(2, 2, 8, 0, 0, 0, 1), kIend}), "filter method"},
        {"interlace method", Cat({kSignature, Ihdr(2, 2, 8, 0, 2), kIend}), "interlace method"},
        {"no PLTE for indexed", Cat({kSignature, Ihdr(2, 1, 8, 3), Idat({0, 0, 0}), kIend}),
         "no PLTE"},
        {"palette index out of range", Cat({pal1, Idat({0, 1, 2}), kIend}),
         "palette index 2 at (1, 0)"},
        {"PLTE larger than depth allows",
         Cat({kSignature, Ihdr(2, 1, 1, 3), Chunk("PLTE", Bytes(9, 0)), Idat({0, 0}), kIend}),
         "more than bit depth 1"},
        {"PLTE length not a multiple of 3",
         Cat({kSignature, Ihdr(2, 1, 8, 3), Chunk("PLTE", Bytes(4, 0)), kIend}), "PLTE of 4 bytes"},
        {"PLTE in greyscale", Cat({head, Chunk("PLTE", Bytes(3, 0)), Idat(kGrey2x2Raw), kIend}),
         "greyscale"},
        {"PLTE after IDAT",
         Cat({kSignature, Ihdr(1, 1, 8, 2), Idat({0, 1, 2, 3}), Chunk("PLTE", Bytes(3, 0)), kIend}),
         "follows the image data"},
        {"tRNS longer than palette", Cat({pal1, Chunk("tRNS", {1, 2, 3}), Idat({0, 0, 1}), kIend}),
         "tRNS has 3"},
        {"tRNS of wrong length for grey", Cat({head, Chunk("tRNS", {0}), Idat(kGrey2x2Raw), kIend}),
         "needs 2"},
        {"tRNS with alpha channel",
         Cat({kSignature, Ihdr(1, 1, 8, 4), Chunk("tRNS", {0, 0}), Idat({0, 1, 2}), kIend}),
         "alpha channel"},
        {"too little image data", Cat({head, Idat({0, 10, 20, 0, 30}), kIend}),
         "holds 5 bytes, the image needs 6"},
        {"too much image data", Cat({head, Idat({0, 10, 20, 0, 30, 40, 0}), kIend}),
         "longer than the 6 bytes"},
        {"stream cut short",
         Cat({head, Chunk("IDAT", Bytes(zlibEnd.begin(), zlibEnd.end() - 4)), kIend}), "cut short"},
        {"corrupt stream", Cat({head, Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}), kIend}), "corrupt"},
        {"data after the stream", Cat({head, Chunk("IDAT", Cat({zlibEnd, {0}})), kIend}),
         "continues after"},
        {"IDAT after the stream", Cat({head, Chunk("IDAT", zlibEnd), Chunk("IDAT", {0}), kIend}),
         "continues after"},
        {"IDAT not contiguous",
         Cat({head, Chunk("IDAT", Bytes(zlibEnd.begin(), zlibEnd.begin() + 4)),
              Chunk("tEXt", {'a', 0}), Chunk("IDAT", Bytes(zlibEnd.begin() + 4, zlibEnd.end())),
              kIend}),
         "apart from the other IDAT"},
        {"unknown filter type", Cat({head, Idat({0, 10, 20, 5, 30, 40}), kIend}),
         "filter type 5 in row 1"},
        {"unknown critical chunk", Cat({head, Chunk("ABCD", {}), Idat(kGrey2x2Raw), kIend}),
         "unknown critical chunk 'ABCD'"},
        {"chunk type not letters", Cat({head, Chunk("ab1d", {}), Idat(kGrey2x2Raw), kIend}),
         "four ASCII letters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Decode(c.png);
            ADD_FAILURE() << "accepted";
        } catch (const PngError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PngDecode, RejectsEveryTruncation) {
    const Bytes good = Encode(kGrey2x2);
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(DecodePng(good.data(), n), PngError) << "prefix of " << n << " bytes";
}

} // namespace
