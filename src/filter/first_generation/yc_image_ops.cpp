/*
 * Works on rectangles of YC48 pixels in place: each operation first trims its rectangles to both
 * buffers, gives up if nothing is left, then walks rows through At. Limits come from pitch and
 * rows, so padding pixels at a row's end count as part of the picture.
 */
#include "filter/first_generation/yc_image_ops.hpp"

#include <algorithm>
#include <cstddef>

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

abi::PIXEL_YC* At(const YcImage& image, std::int32_t x, std::int32_t y) noexcept {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.pitch + x;
}

// Weighted mean in 4096ths: target 200, source 1000 and transparency 1024 give (1000 * 3072 + 200
// * 1024) / 4096 = 800. The transparency must lie in 0 to 4096, or the result could leave the
// 16-bit range.
std::int16_t Blend(std::int16_t target, std::int16_t source, std::int32_t transparency) noexcept {
    return static_cast<std::int16_t>((source * (4096 - transparency) + target * transparency) / 4096);
}

}  // namespace

void CopyYcRectangle(const YcImage& dst, std::int32_t x, std::int32_t y, const YcImage& src, std::int32_t sx,
                     std::int32_t sy, std::int32_t sw, std::int32_t sh, std::int32_t transparency) noexcept {
    if (dst.pixels == nullptr || src.pixels == nullptr) return;
    transparency = std::clamp(transparency, 0, 4096);
    // Clip the source rectangle to the source, then the target to the target.
    if (sx < 0) { x -= sx; sw += sx; sx = 0; }
    if (sy < 0) { y -= sy; sh += sy; sy = 0; }
    // Target columns left of the edge also skip source columns: x = -3 with sw = 10 becomes x = 0,
    // sx + 3 and sw = 7.
    if (x < 0) { sx -= x; sw += x; x = 0; }
    if (y < 0) { sy -= y; sh += y; y = 0; }
    sw = std::min({sw, src.pitch - sx, dst.pitch - x});
    sh = std::min({sh, src.rows - sy, dst.rows - y});
    if (sw <= 0 || sh <= 0) return;
    for (std::int32_t row = 0; row < sh; ++row) {
        const abi::PIXEL_YC* s = At(src, sx, sy + row);
        abi::PIXEL_YC* d = At(dst, x, y + row);
        for (std::int32_t i = 0; i < sw; ++i) {
            d[i].y = Blend(d[i].y, s[i].y, transparency);
            d[i].cb = Blend(d[i].cb, s[i].cb, transparency);
            d[i].cr = Blend(d[i].cr, s[i].cr, transparency);
        }
    }
}

void ResizeYcRectangle(const YcImage& dst, std::int32_t w, std::int32_t h, const YcImage& src, std::int32_t sx,
                       std::int32_t sy, std::int32_t sw, std::int32_t sh) noexcept {
    if (dst.pixels == nullptr || src.pixels == nullptr) return;
    sx = std::clamp(sx, 0, src.pitch);
    sy = std::clamp(sy, 0, src.rows);
    sw = std::min(sw, src.pitch - sx);
    sh = std::min(sh, src.rows - sy);
    // Cut before scaling, so a target too large gets the whole source rectangle squeezed in, not
    // cropped.
    w = std::min(w, dst.pitch);
    h = std::min(h, dst.rows);
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    for (std::int32_t y = 0; y < h; ++y) {
        // The product is taken in 64 bits to avoid overflow. Rounding down keeps it below sh: with
        // sh = 4 and h = 8, row 5 reads source row 2.
        const auto fromY = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * sh / h);
        abi::PIXEL_YC* d = At(dst, 0, y);
        for (std::int32_t x = 0; x < w; ++x) {
            const auto fromX = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * sw / w);
            d[x] = *At(src, sx + fromX, sy + fromY);
        }
    }
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
