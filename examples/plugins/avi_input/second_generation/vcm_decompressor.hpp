#pragma once

// A video decompressor of the system's Video Compression Manager, found for
// a stream's format and begun for 24- or 32-bit RGB output, bottom row first:
// the forms a second-generation host takes (or for 16-bit RGB555, widened to
// 24 bits). Closed (ICDecompressEnd, ICClose) with the object.

#include <cstdint>
#include <memory>
#include <span>
#include <optional>
#include <vector>

#include "dib_to_bgr24.hpp"

namespace kestrom::examples::avi {

class VcmDecompressor {
public:
    // `streamFormat` is the stream's 'strf' (BITMAPINFOHEADER, codec data
    // may follow). Empty when no installed decompressor gives 24- or 32-bit
    // RGB of the stream's size.
    static std::unique_ptr<VcmDecompressor> Open(std::span<const std::uint8_t> streamFormat);

    VcmDecompressor(const VcmDecompressor&) = delete;
    VcmDecompressor& operator=(const VcmDecompressor&) = delete;
    ~VcmDecompressor();

    // The output BITMAPINFOHEADER (40 bytes): BI_RGB, 24 or 32 bits,
    // positive height, biSizeImage the frame's bytes.
    const std::vector<std::uint8_t>& OutputFormat() const { return _declaredFormat; }
    std::uint32_t FrameBytes() const { return _frameBytes; }

    // Decompresses one stored chunk into `out` (FrameBytes() bytes). At 32
    // bits the fourth byte is set to 255: a decompressor's fourth byte is
    // its own, and the host reads it as alpha. False when the decompressor
    // reports an error.
    bool Decompress(std::span<const std::uint8_t> chunk, bool keyFrame, std::span<std::uint8_t> out);

private:
    VcmDecompressor(void* ic, std::vector<std::uint8_t> input, std::vector<std::uint8_t> output);

    void* _ic;                               // HIC
    std::vector<std::uint8_t> _inputFormat;  // the stream's format; biSizeImage set per chunk
    std::vector<std::uint8_t> _outputFormat;    // the decompressor's
    std::vector<std::uint8_t> _declaredFormat;  // the host's
    std::optional<DibToBgr24> _widen;           // 16-bit output only
    std::vector<std::uint8_t> _decoded;         // 16-bit output only: the decompressor's frame
    std::uint32_t _frameBytes = 0;
};

}  // namespace kestrom::examples::avi
