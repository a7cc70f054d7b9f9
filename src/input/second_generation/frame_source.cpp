/*
 * Holds the format, size and two buffers of an open video, and converts frames between those
 * buffers. SetUp reads a bitmap header and allocates both buffers; the caller then fills the raw
 * one through Raw(), and Convert writes the BGRA result into the other. Describe instead reports
 * the same format and size, so that ConvertRawFrame can do the work on pixels stored elsewhere.
 * Reset returns the object to its empty state, in which Convert gives null.
 */
#include "input/second_generation/frame_source.hpp"

#include <climits>
#include <cstring>

#include "pixels/dib_to_bgra.hpp"
#include "pixels/frame_layouts.hpp"
#include "pixels/hf64_to_bgra.hpp"
#include "pixels/pa64_to_bgra.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"
#include "plugin_abi/second_generation_input_abi.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

constexpr std::uint32_t kBiRgb = 0;

// Copies the bytes because the header may not be aligned for a 32-bit read. Nothing is checked
// here: the caller must make sure that at + 4 bytes exist.
std::int32_t Read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint16_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Bytes of one source row; 0 for None.
std::int64_t SourceStride(SourceFrameFormat format, std::int64_t width) {
    switch (format) {
        case SourceFrameFormat::Rgb24: return kernels::DibStride(24, width);
        case SourceFrameFormat::Rgba32: return kernels::DibStride(32, width);
        case SourceFrameFormat::Pa64:
        // Four channels of 16 bits with no row padding: 1920 pixels take 15360 bytes.
        case SourceFrameFormat::Hf64: return width * 8;
        case SourceFrameFormat::Yuy2: return kernels::Yuy2Stride(width);
        case SourceFrameFormat::Yc48: return kernels::Yc48Stride(width);
        case SourceFrameFormat::None: break;
    }
    return 0;
}

// The vector starts zero-filled. The size must be positive and in range before the cast, which
// SetUp's checks ensure.
Buffer MakeFrameBuffer(std::int64_t bytes) { return std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(bytes)); }

}  // namespace

// The bit count decides only for BI_RGB; the four FourCC formats are accepted whatever it says.
SourceFrameFormat ClassifySourceFrame(std::uint32_t compression, std::uint16_t bitCount) noexcept {
    switch (compression) {
        case kBiRgb:
            if (bitCount == 24) return SourceFrameFormat::Rgb24;
            if (bitCount == 32) return SourceFrameFormat::Rgba32;
            return SourceFrameFormat::None;
        case abi2::kFourccPa64: return SourceFrameFormat::Pa64;
        case abi2::kFourccHf64: return SourceFrameFormat::Hf64;
        case abi2::kFourccYuy2: return SourceFrameFormat::Yuy2;
        case abi2::kFourccYc48: return SourceFrameFormat::Yc48;
        default: return SourceFrameFormat::None;
    }
}

bool FrameSource::SetUp(std::span<const std::uint8_t> header) {
    // Done before any check, so a refused header leaves the object empty rather than still
    // describing the previous video.
    Reset();
    // The fields read below end at byte 19, so this length covers every read.
    if (header.size() < 40) return false;
    // BITMAPINFOHEADER: biWidth @4, biHeight @8, biBitCount @14, biCompression @16.
    const std::int64_t width = Read32(header, 4);
    const std::int64_t height = Read32(header, 8);
    const auto compression = static_cast<std::uint32_t>(Read32(header, 16));
    const SourceFrameFormat format = ClassifySourceFrame(compression, Read16(header, 14));
    if (format == SourceFrameFormat::None) return false;
    // The values were widened to 64 bits first, so negating -2147483648 gives 2147483648 without
    // overflow, and the INT32_MAX test below then refuses it.
    const std::int64_t w = width < 0 ? -width : width;
    const std::int64_t h = height < 0 ? -height : height;
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return false;
    // biSizeImage is often 0: the sizes come from the layout alone.
    const std::int64_t sourceStride = SourceStride(format, w);
    const std::int64_t outputStride = kernels::BgraStride(w);
    // Both frames must stay within INT32_MAX bytes, tested before anything is allocated. A 32768 x
    // 16384 picture needs 2147483648 bytes of BGRA, one too many, even if its source is smaller.
    if (!kernels::FrameFits(INT32_MAX, sourceStride, h) || !kernels::FrameFits(INT32_MAX, outputStride, h)) return false;

    _raw = MakeFrameBuffer(sourceStride * h);
    _frame = MakeFrameBuffer(outputStride * h);
    _format = format;
    _width = static_cast<std::int32_t>(w);
    _height = static_cast<std::int32_t>(h);
    // Only the two RGB forms follow the sign of biHeight; the others are
    // top-down by definition.
    _topDown = (format != SourceFrameFormat::Rgb24 && format != SourceFrameFormat::Rgba32) || height < 0;
    return true;
}

// Gives up only this object's share of the buffers: a frame that Convert returned earlier lives on
// while its holder keeps it.
void FrameSource::Reset() noexcept {
    _format = SourceFrameFormat::None;
    _width = _height = 0;
    _topDown = true;
    _raw.reset();
    _frame.reset();
}

Buffer FrameSource::Convert(Yuy2ScaleType yuy2Scale) {
    // True before a successful SetUp and after Reset.
    if (_raw == nullptr || _frame == nullptr) return nullptr;
    const std::span<const std::uint8_t> src(*_raw);
    const std::span<std::uint8_t> dst(*_frame);
    // Stays false when the format is None, so the result is then null.
    bool converted = false;
    switch (_format) {
        case SourceFrameFormat::Rgb24:
        case SourceFrameFormat::Rgba32: {
            kernels::DibSource source;
            // The palette is left unset, since neither of the two RGB formats looks one up.
            source.pixels = src;
            source.width = _width;
            source.height = _height;
            source.topDown = _topDown;
            // 32 bits carry straight alpha here, kept as it is.
            source.format = _format == SourceFrameFormat::Rgb24 ? kernels::DibPixelFormat::Rgb24
                                                                 : kernels::DibPixelFormat::Argb32;
            converted = kernels::DibToBgra(source, dst);
            break;
        }
        case SourceFrameFormat::Pa64: converted = kernels::Pa64ToBgra(src, dst, _width, _height); break;
        case SourceFrameFormat::Hf64: converted = kernels::Hf64ToBgra(src, dst, _width, _height); break;
        case SourceFrameFormat::Yuy2:
            converted = kernels::Yuy2ToBgra(src, dst, _width, _height,
                                            kernels::ToYuy2Range(static_cast<std::int32_t>(yuy2Scale)));
            break;
        case SourceFrameFormat::Yc48: converted = kernels::Yc48ToBgra(src, dst, _width, _height); break;
        case SourceFrameFormat::None: break;
    }
    // A failed conversion gives null but keeps _frame for the next try. On success the caller
    // shares _frame itself, so an image needed beyond the next Convert must be copied.
    return converted ? _frame : nullptr;
}

// Must keep the same pairing of formats as Convert, or a frame converted from this description
// would differ from one converted here.
RawFrame FrameSource::Describe() const {
    RawFrame frame;
    frame.width = _width;
    frame.height = _height;
    frame.topDown = _topDown;
    switch (_format) {
        case SourceFrameFormat::Rgb24:
        case SourceFrameFormat::Rgba32:
            frame.kind = RawFrameKind::Dib;
            // The 32-bit form must be named Argb32: the Rgb32 routine would overwrite its alpha
            // with 255.
            frame.dibFormat = _format == SourceFrameFormat::Rgb24 ? kernels::DibPixelFormat::Rgb24
                                                                   : kernels::DibPixelFormat::Argb32;
            break;
        case SourceFrameFormat::Pa64: frame.kind = RawFrameKind::Pa64; break;
        case SourceFrameFormat::Hf64: frame.kind = RawFrameKind::Hf64; break;
        case SourceFrameFormat::Yuy2: frame.kind = RawFrameKind::Yuy2; break;
        case SourceFrameFormat::Yc48: frame.kind = RawFrameKind::Yc48; break;
        // The kind keeps its default, Dib, but the zero size makes ConvertRawFrame refuse the
        // description.
        case SourceFrameFormat::None: frame.width = frame.height = 0; break;
    }
    return frame;
}

}  // namespace kestrom::aviutl::plugins::input
