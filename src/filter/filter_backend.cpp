/*
 * Runs a YC48 frame through the BGRA filter call and converts the answer back. The result takes
 * its size from the filter's image, which may differ from the input's.
 */
#include "filter/filter_backend.hpp"

#include "pixels/bgr_to_yc48.hpp"
#include "pixels/yc48_to_bgra.hpp"

namespace kestrom::aviutl::plugins::filter {

// The caller must have checked the dimensions: they size the BGRA buffer here unchecked.
FilterImageYc48 FilterBackend::ProcessImageYc48(std::span<const std::int16_t> yc48, std::int32_t width,
                                                std::int32_t height, const FilterFrameContext& context) {
    const std::span<const std::uint8_t> yc48Bytes(reinterpret_cast<const std::uint8_t*>(yc48.data()), yc48.size_bytes());
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    kernels::Yc48ToBgra(yc48Bytes, bgra, width, height);
    const FilterImage image = ProcessImage(bgra, width, height, context);
    // Nothing from a filter that could not run (disposed, its host gone).
    if (image.bgra.empty()) return {};
    FilterImageYc48 converted{image.width, image.height,
                              std::vector<std::int16_t>(static_cast<std::size_t>(image.width) * image.height * 3)};
    const std::span<std::uint8_t> outBytes(reinterpret_cast<std::uint8_t*>(converted.yc48.data()),
                                           converted.yc48.size() * sizeof(std::int16_t));
    // The last argument is the row length in bytes: three 16-bit values per pixel without padding,
    // so 1920 pixels give 11520.
    kernels::BgraToYc48(image.bgra, outBytes, image.width, image.height, std::int64_t{image.width} * 6);
    return converted;
}

}  // namespace kestrom::aviutl::plugins::filter
