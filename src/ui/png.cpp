#include "ui/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ui {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t kMaxDimension = 0x7FFFFFFF;

[[noreturn]] void Fail(const std::string& what) { throw PngError("PNG: " + what); }

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Where(const std::string& chunk, std::size_t offset) {
    return "chunk '" + chunk + "' at offset " + std::to_string(offset);
}

int Channels(std::uint8_t colorType) {
    switch (colorType) {
    case 0: return 1; // grey
    case 2: return 3; // RGB
    case 3: return 1; // palette index
    case 4: return 2; // grey + alpha
    case 6: return 4; // RGBA
    default: return 0;
    }
}

bool DepthAllowed(std::uint8_t colorType, std::uint8_t depth) {
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// One sub-image of the stored data: the whole image, or one of Adam7's seven passes.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kWholeImage[1] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t PassExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

std::uint64_t RowBytes(std::uint32_t width, unsigned bitsPerPixel) {
    return (std::uint64_t{width} * bitsPerPixel + 7) / 8;
}

// Inflates the IDAT stream into a buffer that grows with the data actually received, so the
// header's claimed size costs nothing until the data is there. One byte beyond the expected size
// is room enough to notice a stream that is too long.
class Inflater {
public:
    explicit Inflater(std::size_t expected) : FExpected(expected) {
        if (inflateInit(&FStream) != Z_OK) Fail("cannot start zlib's inflate");
    }
    ~Inflater() { inflateEnd(&FStream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    void Feed(const std::uint8_t* data, std::uint32_t size) {
        if (FEnded) {
            if (size != 0) Fail("image data continues after the end of its compressed stream");
            return;
        }
        FStream.next_in = const_cast<Bytef*>(data);
        FStream.avail_in = size;
        for (;;) {
            if (FProduced == FRaw.size()) Grow();
            FStream.next_out = FRaw.data() + FProduced;
            FStream.avail_out = static_cast<uInt>(FRaw.size() - FProduced);
            const int result = inflate(&FStream, Z_NO_FLUSH);
            FProduced = FRaw.size() - FStream.avail_out;
            if (FProduced > FExpected) TooMuch();
            switch (result) {
            case Z_STREAM_END:
                FEnded = true;
                if (FStream.avail_in != 0)
                    Fail("image data continues after the end of its compressed stream");
                return;
            case Z_OK:
                if (FStream.avail_in == 0 && FStream.avail_out != 0) return;
                break;                // output full: there may be more pending
            case Z_BUF_ERROR: return; // nothing more without further input
            case Z_NEED_DICT: Fail("compressed image data asks for a preset dictionary");
            case Z_MEM_ERROR: Fail("out of memory while inflating the image data");
            default:
                Fail(std::string("corrupt compressed image data (") +
                     (FStream.msg ? FStream.msg : "zlib error") + ")");
            }
        }
    }

    std::vector<std::uint8_t> Finish() {
        if (!FEnded) Fail("compressed image data is cut short");
        if (FProduced < FExpected)
            Fail("image data holds " + std::to_string(FProduced) + " bytes, the image needs " +
                 std::to_string(FExpected));
        FRaw.resize(FProduced);
        return std::move(FRaw);
    }

private:
    void Grow() {
        const std::size_t limit = FExpected + 1;
        const std::size_t chunk = std::size_t{1} << 16;
        FRaw.resize(std::min(limit, std::max(chunk, FRaw.size() * 2)));
    }
    [[noreturn]] void TooMuch() const {
        Fail("image data is longer than the " + std::to_string(FExpected) +
             " bytes the image needs");
    }

    z_stream FStream{};
    std::size_t FExpected;
    std::size_t FProduced = 0;
    std::vector<std::uint8_t> FRaw;
    bool FEnded = false;
};

std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = int{a} + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Reverses one row's filter in place. prior is the unfiltered previous row of the same pass, or
// null for its first row (which filters against zeros).
void Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
              std::size_t bpp, std::uint32_t y) {
    auto up = [&](std::size_t i) -> std::uint8_t { return prior ? prior[i] : 0; };
    auto left = [&](std::size_t i) -> std::uint8_t { return i >= bpp ? row[i - bpp] : 0; };
    auto upLeft = [&](std::size_t i) -> std::uint8_t {
        return prior && i >= bpp ? prior[i - bpp] : 0;
    };
    switch (filter) {
    case 0: return;
    case 1:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + left(i));
        return;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + up(i));
        return;
    case 3:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + (left(i) + up(i)) / 2);
        return;
    case 4:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = std::uint8_t(row[i] + Paeth(left(i), up(i), upLeft(i)));
        return;
    default:
        Fail("unknown filter type " + std::to_string(filter) + " in row " + std::to_string(y) +
             " of the image data");
    }
}

// Sample number `index` of a row at its stored precision; narrow depths pack MSB first.
std::uint32_t Sample(const std::uint8_t* row, std::size_t index, unsigned depth) {
    switch (depth) {
    case 16: return std::uint32_t{row[2 * index]} << 8 | row[2 * index + 1];
    case 8: return row[index];
    default: {
        const std::size_t bit = index * depth;
        const unsigned shift = 8 - depth - unsigned(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
    }
}

std::uint8_t To8Bits(std::uint32_t sample, unsigned depth) {
    if (depth == 16) return std::uint8_t(sample >> 8);
    if (depth == 8) return std::uint8_t(sample);
    return std::uint8_t(sample * 255 / ((1u << depth) - 1));
}

struct Transparency {
    bool present = false;
    std::uint32_t key[3] = {}; // colour types 0 (key[0]) and 2: the one fully transparent colour
};

void ExpandRow(const std::uint8_t* row, std::uint32_t passWidth, std::uint32_t imageY,
               const Pass& pass, const Transparency& trns, PngPixels& out) {
    const PngInfo& info = out.info;
    const unsigned depth = info.bitDepth;
    for (std::uint32_t x = 0; x < passWidth; ++x) {
        const std::size_t pixel =
            std::size_t(imageY) * info.width + pass.x0 + std::size_t(x) * pass.dx;
        std::uint8_t* rgba = &out.rgba[pixel * 4];
        switch (info.colorType) {
        case 0: {
            const std::uint32_t g = Sample(row, x, depth);
            rgba[0] = rgba[1] = rgba[2] = To8Bits(g, depth);
            rgba[3] = trns.present && g == trns.key[0] ? 0 : 255;
            break;
        }
        case 2: {
            const std::uint32_t r = Sample(row, 3 * std::size_t(x), depth);
            const std::uint32_t g = Sample(row, 3 * std::size_t(x) + 1, depth);
            const std::uint32_t b = Sample(row, 3 * std::size_t(x) + 2, depth);
            rgba[0] = To8Bits(r, depth);
            rgba[1] = To8Bits(g, depth);
            rgba[2] = To8Bits(b, depth);
            const bool keyed =
                trns.present && r == trns.key[0] && g == trns.key[1] && b == trns.key[2];
            rgba[3] = keyed ? 0 : 255;
            break;
        }
        case 3: {
            const std::uint32_t index = Sample(row, x, depth);
            if (index >= info.palette.size())
                Fail("palette index " + std::to_string(index) + " at (" +
                     std::to_string(pass.x0 + std::size_t(x) * pass.dx) + ", " +
                     std::to_string(imageY) + ") is past the palette's " +
                     std::to_string(info.palette.size()) + " entries");
            out.indices[pixel] = std::uint8_t(index);
            std::memcpy(rgba, info.palette[index].data(), 4);
            break;
        }
        case 4:
            rgba[0] = rgba[1] = rgba[2] = To8Bits(Sample(row, 2 * std::size_t(x), depth), depth);
            rgba[3] = To8Bits(Sample(row, 2 * std::size_t(x) + 1, depth), depth);
            break;
        case 6:
            for (unsigned c = 0; c < 4; ++c)
                rgba[c] = To8Bits(Sample(row, 4 * std::size_t(x) + c, depth), depth);
            break;
        }
    }
}

// What the chunks read so far have told: the header, palette and transparency, and the
// image data inflated up to here.
struct DecoderState {
    PngPixels out;
    const Pass* passes = kWholeImage;
    std::size_t passCount = 1;
    unsigned bitsPerPixel = 0;
    std::size_t expectedRaw = 0;
    Transparency trns;
    bool haveHeader = false, havePalette = false, sawImageData = false, imageDataOver = false;
    bool ended = false;
    std::unique_ptr<Inflater> inflater;
};

struct Chunk {
    std::string name; // its four letters, '?' for any other byte
    const std::uint8_t* type;
    const std::uint8_t* body;
    std::uint32_t length;
    std::size_t pos; // offset of its length field, for messages
};

// The chunk at `pos`, after checking that it lies within the data, its CRC and its type.
Chunk ReadChunk(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    if (pos == size)
        Fail("the IEND chunk is missing (the data ends at offset " + std::to_string(pos) + ")");
    if (size - pos < 12) Fail("the chunk at offset " + std::to_string(pos) + " is cut short");
    Chunk c{{}, data + pos + 4, data + pos + 8, ReadU32(data + pos), pos};
    for (int i = 0; i < 4; ++i)
        c.name += IsLetter(c.type[i]) ? char(c.type[i]) : '?';
    if (c.length > kMaxChunkLength || c.length > size - pos - 12)
        Fail(Where(c.name, pos) + ": its length " + std::to_string(c.length) +
             " runs past the end of the data");
    if (ReadU32(c.body + c.length) != crc32(crc32(0, nullptr, 0), c.type, 4 + c.length))
        Fail("bad CRC in " + Where(c.name, pos));
    if (c.name.find('?') != std::string::npos)
        Fail(Where(c.name, pos) + ": a chunk type is four ASCII letters");
    return c;
}

void ReadHeader(DecoderState& s, const Chunk& c) {
    PngInfo& info = s.out.info;
    const std::uint8_t* body = c.body;
    if (s.haveHeader) Fail("repeated " + Where(c.name, c.pos));
    if (c.length != 13) Fail("IHDR is " + std::to_string(c.length) + " bytes long, not 13");
    s.haveHeader = true;
    info.width = ReadU32(body);
    info.height = ReadU32(body + 4);
    info.bitDepth = body[8];
    info.colorType = body[9];
    info.interlace = body[12];
    if (info.width == 0 || info.height == 0 || info.width > kMaxDimension ||
        info.height > kMaxDimension)
        Fail("invalid image size " + std::to_string(info.width) + " x " +
             std::to_string(info.height));
    if (Channels(info.colorType) == 0)
        Fail("unknown colour type " + std::to_string(info.colorType));
    if (!DepthAllowed(info.colorType, info.bitDepth))
        Fail("bit depth " + std::to_string(info.bitDepth) + " is not allowed for colour type " +
             std::to_string(info.colorType));
    if (body[10] != 0) Fail("unknown compression method " + std::to_string(body[10]));
    if (body[11] != 0) Fail("unknown filter method " + std::to_string(body[11]));
    if (info.interlace > 1) Fail("unknown interlace method " + std::to_string(info.interlace));
    if (std::uint64_t{info.width} * info.height > kPngMaxPixels)
        Fail("image of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
             " pixels is larger than this decoder accepts");
    if (info.interlace == 1) {
        s.passes = kAdam7;
        s.passCount = 7;
    }
    s.bitsPerPixel = unsigned(Channels(info.colorType)) * info.bitDepth;
    // Within the pixel limit this stays far below 2^32, so it fits size_t everywhere.
    std::uint64_t raw = 0;
    for (std::size_t p = 0; p < s.passCount; ++p) {
        const std::uint32_t w = PassExtent(info.width, s.passes[p].x0, s.passes[p].dx);
        const std::uint32_t h = PassExtent(info.height, s.passes[p].y0, s.passes[p].dy);
        if (w != 0 && h != 0) raw += std::uint64_t{h} * (1 + RowBytes(w, s.bitsPerPixel));
    }
    s.expectedRaw = std::size_t(raw);
}

void ReadPalette(DecoderState& s, const Chunk& c) {
    PngInfo& info = s.out.info;
    if (s.havePalette) Fail("repeated " + Where(c.name, c.pos));
    if (s.sawImageData) Fail(Where(c.name, c.pos) + " follows the image data");
    if (info.colorType == 0 || info.colorType == 4)
        Fail("a greyscale image has a " + Where(c.name, c.pos));
    const std::uint32_t entries = c.length / 3;
    if (c.length % 3 != 0 || entries == 0 || entries > 256)
        Fail("PLTE of " + std::to_string(c.length) +
             " bytes: a palette is 1 to 256 entries of 3 bytes");
    if (info.colorType == 3 && entries > (1u << info.bitDepth))
        Fail("PLTE has " + std::to_string(entries) + " entries, more than bit depth " +
             std::to_string(info.bitDepth) + " can index");
    s.havePalette = true;
    if (info.colorType == 3) // in RGB images it is only a suggestion, which we do not need
        for (std::uint32_t i = 0; i < entries; ++i)
            info.palette.push_back({c.body[3 * i], c.body[3 * i + 1], c.body[3 * i + 2], 255});
}

void ReadTransparency(DecoderState& s, const Chunk& c) {
    PngInfo& info = s.out.info;
    if (s.trns.present) Fail("repeated " + Where(c.name, c.pos));
    if (s.sawImageData) Fail(Where(c.name, c.pos) + " follows the image data");
    switch (info.colorType) {
    case 0:
    case 2: {
        const std::uint32_t samples = info.colorType == 0 ? 1 : 3;
        if (c.length != 2 * samples)
            Fail("tRNS is " + std::to_string(c.length) + " bytes long, colour type " +
                 std::to_string(info.colorType) + " needs " + std::to_string(2 * samples));
        for (std::uint32_t i = 0; i < samples; ++i)
            s.trns.key[i] = std::uint32_t{c.body[2 * i]} << 8 | c.body[2 * i + 1];
        break;
    }
    case 3:
        if (!s.havePalette) Fail(Where(c.name, c.pos) + " comes before PLTE");
        if (c.length > info.palette.size())
            Fail("tRNS has " + std::to_string(c.length) + " alpha values for a palette of " +
                 std::to_string(info.palette.size()));
        for (std::uint32_t i = 0; i < c.length; ++i)
            info.palette[i][3] = c.body[i];
        break;
    default:
        Fail("tRNS in an image with an alpha channel (colour type " +
             std::to_string(info.colorType) + ")");
    }
    s.trns.present = true;
}

void ReadImageData(DecoderState& s, const Chunk& c) {
    if (s.imageDataOver) Fail(Where(c.name, c.pos) + " is apart from the other IDAT chunks");
    if (s.out.info.colorType == 3 && !s.havePalette)
        Fail("an indexed-colour image has no PLTE chunk before its image data");
    if (!s.inflater) s.inflater = std::make_unique<Inflater>(s.expectedRaw);
    s.sawImageData = true;
    s.inflater->Feed(c.body, c.length);
}

void ReadEnd(DecoderState& s, const Chunk& c) {
    if (c.length != 0) Fail("IEND is " + std::to_string(c.length) + " bytes long, not 0");
    if (!s.sawImageData) Fail("there is no IDAT chunk");
    s.ended = true; // anything after IEND is not part of the image
}

void ReadChunkBody(DecoderState& s, const Chunk& c) {
    if (!s.haveHeader && c.name != "IHDR")
        Fail("the first chunk is '" + c.name + "', it must be IHDR");
    if (s.sawImageData && c.name != "IDAT") s.imageDataOver = true;
    if (c.name == "IHDR") ReadHeader(s, c);
    else if (c.name == "PLTE") ReadPalette(s, c);
    else if (c.name == "tRNS") ReadTransparency(s, c);
    else if (c.name == "IDAT") ReadImageData(s, c);
    else if (c.name == "IEND") ReadEnd(s, c);
    else if ((c.type[0] & 0x20) == 0) Fail("unknown critical " + Where(c.name, c.pos));
    // unknown ancillary chunks carry nothing we need
}

// Unfilters the inflated rows pass by pass and expands them to RGBA.
void Reconstruct(DecoderState& s) {
    std::vector<std::uint8_t> raw = s.inflater->Finish();
    PngPixels& out = s.out;
    const PngInfo& info = out.info;
    out.rgba.resize(std::size_t(info.width) * info.height * 4);
    if (info.colorType == 3) out.indices.resize(std::size_t(info.width) * info.height);
    const std::size_t filterBpp = std::max(1u, s.bitsPerPixel / 8);
    std::size_t offset = 0;
    for (std::size_t p = 0; p < s.passCount; ++p) {
        const Pass& pass = s.passes[p];
        const std::uint32_t w = PassExtent(info.width, pass.x0, pass.dx);
        const std::uint32_t h = PassExtent(info.height, pass.y0, pass.dy);
        if (w == 0 || h == 0) continue;
        const std::size_t rowBytes = std::size_t(RowBytes(w, s.bitsPerPixel));
        const std::uint8_t* prior = nullptr;
        for (std::uint32_t y = 0; y < h; ++y) {
            std::uint8_t* row = raw.data() + offset + 1;
            Unfilter(raw[offset], row, prior, rowBytes, filterBpp, y);
            ExpandRow(row, w, pass.y0 + y * pass.dy, pass, s.trns, out);
            prior = row;
            offset += 1 + rowBytes;
        }
    }
}

} // namespace

PngPixels DecodePng(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < sizeof kSignature ||
        std::memcmp(data, kSignature, sizeof kSignature) != 0)
        Fail("not a PNG image (the signature is missing)");
    DecoderState state;
    for (std::size_t pos = sizeof kSignature; !state.ended;) {
        const Chunk chunk = ReadChunk(data, size, pos);
        ReadChunkBody(state, chunk);
        pos += std::size_t{12} + chunk.length;
    }
    Reconstruct(state);
    return std::move(state.out);
}

} // namespace ui
