// libFuzzer target for the PNG decoder: any input must be decoded or refused with PngError,
// never crash, hang or touch memory outside the input.
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//       src/ui/png.cpp tests/fuzz/png_fuzz.cpp -lz -o png_fuzz
//   ./png_fuzz -max_total_time=60 corpus/ resources/
//
// Random mutations almost never keep a chunk's CRC or a zlib stream valid, so besides the input
// itself each run also decodes two repaired copies: one with every CRC recomputed, and one where
// IDAT bodies are taken as the uncompressed image data and deflated here. That lets mutations
// reach the header checks, filters and pixel expansion.
#include "ui/png.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutU32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void PutChunk(Bytes& out, const std::uint8_t* type, const std::uint8_t* body, std::size_t length) {
    const std::size_t start = out.size();
    PutU32(out, std::uint32_t(length));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + length);
    PutU32(out, std::uint32_t(crc32(0, out.data() + start + 4, uInt(length + 4))));
}

// Rewrites the chunks that fit in the input with correct CRCs; the rest is copied as it is.
Bytes Repaired(const std::uint8_t* data, std::size_t size, bool deflateImageData) {
    Bytes out(data, data + (size < 8 ? size : 8));
    std::size_t pos = 8;
    Bytes raw;
    while (pos + 12 <= size) {
        const std::uint32_t length = ReadU32(data + pos);
        if (length > size - pos - 12) break;
        const std::uint8_t* type = data + pos + 4;
        const std::uint8_t* body = data + pos + 8;
        const bool isImageData =
            type[0] == 'I' && type[1] == 'D' && type[2] == 'A' && type[3] == 'T';
        if (deflateImageData && isImageData) {
            raw.insert(raw.end(), body, body + length);
        } else {
            if (!raw.empty()) {
                uLongf packedSize = compressBound(uLong(raw.size()));
                Bytes packed(packedSize);
                compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 1);
                PutChunk(out, reinterpret_cast<const std::uint8_t*>("IDAT"), packed.data(),
                         packedSize);
                raw.clear();
            }
            PutChunk(out, type, body, length);
        }
        pos += 12 + std::size_t{length};
    }
    if (pos < size) out.insert(out.end(), data + pos, data + size);
    return out;
}

void Decode(const std::uint8_t* data, std::size_t size) {
    try {
        const ui::PngPixels pixels = ui::DecodePng(data, size);
        // A decoded image always carries exactly the pixels its header promises.
        const std::size_t count = std::size_t(pixels.info.width) * pixels.info.height;
        if (pixels.rgba.size() != count * 4) __builtin_trap();
        if (pixels.info.colorType == 3 && pixels.indices.size() != count) __builtin_trap();
    } catch (const ui::PngError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decode(data, size);
    for (bool deflateImageData : {false, true}) {
        const Bytes copy = Repaired(data, size, deflateImageData);
        Decode(copy.data(), copy.size());
    }
    return 0;
}
