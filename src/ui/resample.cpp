#include "ui/resample.h"

#include <cstddef>

namespace ui {

namespace {

// One target pixel's share of the source along one axis: source pixels [first, first + count)
// with integer weights (in 1/target units of a source pixel) summing to the source size.
struct Span {
    int first = 0;
    std::vector<int> weights;
};

std::vector<Span> Spans(int source, int target)
{
    // Target pixel i covers [i * source, (i + 1) * source) and source pixel j covers
    // [j * target, (j + 1) * target), both in units of 1 / (source * target) of the image.
    std::vector<Span> spans(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i) {
        const long long from = static_cast<long long>(i) * source, to = from + source;
        Span& span = spans[static_cast<std::size_t>(i)];
        span.first = static_cast<int>(from / target);
        for (int j = span.first; static_cast<long long>(j) * target < to; ++j) {
            const long long lo = static_cast<long long>(j) * target, hi = lo + target;
            span.weights.push_back(static_cast<int>((hi < to ? hi : to) - (lo > from ? lo : from)));
        }
    }
    return spans;
}

} // namespace

std::vector<std::uint8_t> ResizeByArea(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       int newWidth, int newHeight)
{
    if (width <= 0 || height <= 0 || newWidth <= 0 || newHeight <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * height * 4)
        return {};
    const std::vector<Span> columns = Spans(width, newWidth), rows = Spans(height, newHeight);

    // Across first, keeping the sums (each up to width * 255), then down: one rounding only.
    std::vector<std::uint32_t> across(static_cast<std::size_t>(newWidth) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < newWidth; ++x) {
            const Span& s = columns[static_cast<std::size_t>(x)];
            for (int c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (std::size_t k = 0; k < s.weights.size(); ++k)
                    sum += static_cast<std::uint32_t>(s.weights[k]) *
                           pixels[(static_cast<std::size_t>(y) * width + s.first + k) * 4 + c];
                across[(static_cast<std::size_t>(y) * newWidth + x) * 4 + c] = sum;
            }
        }

    std::vector<std::uint8_t> out(static_cast<std::size_t>(newWidth) * newHeight * 4);
    const std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    for (int y = 0; y < newHeight; ++y) {
        const Span& s = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < newWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                std::uint64_t sum = 0;
                for (std::size_t k = 0; k < s.weights.size(); ++k)
                    sum += static_cast<std::uint64_t>(s.weights[k]) *
                           across[((s.first + k) * newWidth + x) * 4 + c];
                out[(static_cast<std::size_t>(y) * newWidth + x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + total / 2) / total);
            }
    }
    return out;
}

} // namespace ui
