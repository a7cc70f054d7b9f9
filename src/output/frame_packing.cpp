/*
 * Turns a caller's BGR frame into the layout a plug-in asked for, inside a HandOverBuffer.
 * TakeCallerFrame checks the size and the byte count and yields a view of the frame; ReserveFrame
 * then sizes the buffer for the chosen format, and PutFrameRows converts rows into it, in one go
 * or band by band. PutFrameRows neither reserves nor checks room, so the same format and size must
 * have gone through ReserveFrame first. PutZeroFrame stands apart: it needs no caller frame,
 * accepts sizes the others refuse and fills the buffer with zeros.
 */
#include "output/frame_packing.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "pixels/frame_layouts.hpp"
#include "pixels/bgr_to_bottom_up.hpp"
#include "pixels/bgr_to_hf64.hpp"
#include "pixels/bgr_to_pa64.hpp"
#include "pixels/bgr_to_yc48.hpp"
#include "pixels/bgr_to_yuy2.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// 2,147,483,647, held as a 64-bit value so that sizes are compared before they are narrowed.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

std::wstring SizeText(std::int32_t width, std::int32_t height) {
    return std::to_wstring(width) + L" x " + std::to_wstring(height);
}

std::int64_t BgrFrameBytes(std::int32_t width, std::int32_t height) { return kernels::BgrStride(width) * height; }

// Sizes are computed in 64 bits and refused when they leave the 32-bit range
// the plug-in's record and the buffer capacity use.
std::uint32_t FrameBytes(std::int64_t stride, const CallerFrame& src) {
    const std::int64_t bytes = stride * src.height;
    if (bytes > kMaxBytes) {
        throw InvalidOutputDataException(L"A " + SizeText(src.width, src.height) + L" frame is too large to hand over.");
    }
    // The cast loses nothing: a frame from TakeCallerFrame has no negative size, and the check
    // above caps the product.
    return static_cast<std::uint32_t>(bytes);
}

// The kernels refuse only what TakeCallerFrame and the sizing above have
// already ruled out; a refusal here is a fault of the library.
void RequireConverted(bool converted) {
    if (!converted) throw std::logic_error("frame conversion refused a checked frame");
}

}  // namespace

// Any unknown code falls back to BGR, so this never fails; Pa64 and Hf64 cannot be reached through
// a code.
FrameFormat FrameFormatFor(std::uint32_t fourcc) noexcept {
    if (fourcc == kFourccYuy2) return FrameFormat::Yuy2;
    if (fourcc == kFourccYc48) return FrameFormat::Yc48;
    return FrameFormat::Bgr;
}

bool FrameFitsHandOver(std::int32_t width, std::int32_t height, bool wide) noexcept {
    // A negative size counts as empty here and therefore fits; a caller that must refuse it tests
    // the sign itself, as TakeCallerFrame does.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Every packed format but the 8-byte ones is at most twice the BGR
    // frame, so this bound keeps all of them within the 32-bit range too.
    if (BgrFrameBytes(width, height) > kMaxBytes / 2) return false;
    // The 8-byte formats need their own test. A 16384 x 16384 frame has 805,306,368 BGR bytes and
    // passes the bound above, but at 8 bytes a pixel it takes 2,147,483,648, one more than
    // kMaxBytes.
    return !wide || kernels::Rgba64Stride(width) * height <= kMaxBytes;
}

// Gives -1 for a size that cannot be used, because 0 is the valid answer for an empty frame. For
// BGR the answer is the announced frame size, which is also what ReserveFrame reserves, and not
// the bytes of the rows.
std::int64_t PackedFrameBytes(FrameFormat format, std::int32_t width, std::int32_t height,
                              std::int32_t frameSize) noexcept {
    if (width < 0 || height < 0) return -1;
    switch (format) {
        case FrameFormat::Bgr: return frameSize < 0 ? -1 : frameSize;
        case FrameFormat::Yuy2: return kernels::Yuy2Stride(width) * height;
        case FrameFormat::Yc48: return kernels::Yc48Stride(width) * height;
        case FrameFormat::Pa64:
        case FrameFormat::Hf64: return kernels::Rgba64Stride(width) * height;
    }
    return -1;
}

// Covers the rows only: an announced BGR frame size larger than its rows is not taken into
// account.
std::int64_t LargestFrameRowBytes(std::int32_t width, std::int32_t height, bool wide) noexcept {
    if (width < 0 || height < 0) return 0;
    const std::int64_t stride = std::max({kernels::BgrStride(width), kernels::Yuy2Stride(width),
                                          kernels::Yc48Stride(width), wide ? kernels::Rgba64Stride(width) : 0});
    return stride * height;
}

CallerFrame TakeCallerFrame(std::span<const std::uint8_t> bytes, std::int32_t width, std::int32_t height,
                            std::int32_t frame) {
    if (width < 0 || height < 0) {
        throw InvalidOutputDataException(L"OutputImageWidth and OutputImageHeight must not be negative (they are " +
                                         SizeText(width, height) + L").");
    }
    const std::int64_t needed = BgrFrameBytes(width, height);
    // Tested before the length, so that an oversized frame is reported as too large and not as
    // short of bytes.
    if (!FrameFitsHandOver(width, height)) {
        throw InvalidOutputDataException(L"A " + SizeText(width, height) + L" frame is too large to hand over.");
    }
    if (static_cast<std::int64_t>(bytes.size()) < needed) {
        throw InvalidOutputDataException(L"GetOutputImage returned " + std::to_wstring(bytes.size()) +
                                         L" bytes for frame " + std::to_wstring(frame) + L", less than the " +
                                         std::to_wstring(needed) + L" bytes of a " + SizeText(width, height) +
                                         L" 24-bit BGR frame.");
    }
    // Surplus bytes are accepted and cut off here. The result only views the caller's memory,
    // which must stay valid until the last PutFrameRows on it has returned.
    return CallerFrame{bytes.first(static_cast<std::size_t>(needed)), width, height};
}

std::uint32_t ReserveFrame(const CallerFrame& src, FrameFormat format, std::int32_t frameSize,
                           HandOverBuffer& buffer) {
    std::uint32_t bytes = 0;
    switch (format) {
        case FrameFormat::Bgr:
            bytes = FrameBytes(kernels::BgrStride(src.width), src);
            // The announced size may exceed the rows but not fall below them. For 640 x 480 the
            // rows take 921,600 bytes; an announced 1,000,000 passes and leaves 78,400 bytes to be
            // zeroed below.
            if (frameSize < 0 || static_cast<std::uint32_t>(frameSize) < bytes) {
                throw InvalidOutputDataException(L"OutputImageFrameSize is " + std::to_wstring(frameSize) +
                                                 L", less than the " + std::to_wstring(bytes) + L" bytes of a " +
                                                 SizeText(src.width, src.height) + L" 24-bit BGR frame.");
            }
            buffer.Reserve(static_cast<std::uint32_t>(frameSize));
            // The plug-in may write the whole frame size into its file: what
            // lies past the rows is zeros, not an earlier frame or the heap's.
            std::memset(buffer.Data() + bytes, 0, static_cast<std::uint32_t>(frameSize) - bytes);
            // The bytes of the rows alone, which can be fewer than were reserved.
            return bytes;
        case FrameFormat::Yuy2: bytes = FrameBytes(kernels::Yuy2Stride(src.width), src); break;
        case FrameFormat::Yc48: bytes = FrameBytes(kernels::Yc48Stride(src.width), src); break;
        case FrameFormat::Pa64:
        case FrameFormat::Hf64: bytes = FrameBytes(kernels::Rgba64Stride(src.width), src); break;
    }
    buffer.Reserve(bytes);
    return bytes;
}

void PutFrameRows(const CallerFrame& src, FrameFormat format, Yuy2ScaleType scale, Yuy2UVType uv,
                  std::int32_t first, std::int32_t count, HandOverBuffer& buffer) {
    // No rows, or rows of no pixels: nothing to walk through.
    if (count <= 0 || src.width == 0) return;
    const std::int32_t w = src.width;
    const std::int64_t srcStride = kernels::BgrStride(w);
    // The band must lie within the frame, first >= 0 and first + count <= height, as subspan does
    // not check it.
    const std::span<const std::uint8_t> in = src.bytes.subspan(static_cast<std::size_t>(srcStride * first),
                                                               static_cast<std::size_t>(srcStride * count));
    // The band's place in the buffer: the same rows, or for bottom-up BGR
    // the rows counted from the bottom.
    const auto out = [&](std::int64_t stride, std::int64_t row) {
        // Bands of different rows get separate parts of the buffer, so they do not overwrite each
        // other.
        return std::span<std::uint8_t>(buffer.Data() + stride * row, static_cast<std::size_t>(stride * count));
    };
    switch (format) {
        case FrameFormat::Bgr:
            // With 480 rows, the band of rows 0 to 15 starts at output row 480 - 0 - 16 = 464, and
            // source row 0 ends up last, at 479.
            RequireConverted(kernels::BgrToBottomUpBgr(in, out(srcStride, src.height - first - count), w, count));
            break;
        case FrameFormat::Yuy2:
            // Only this format uses scale and uv.
            RequireConverted(kernels::BgrToYuy2(in, out(kernels::Yuy2Stride(w), first), w, count,
                                                kernels::ToYuy2Range(static_cast<std::int32_t>(scale)),
                                                kernels::ToYuy2Chroma(static_cast<std::int32_t>(uv))));
            break;
        case FrameFormat::Yc48:
            RequireConverted(kernels::BgrToYc48(in, out(kernels::Yc48Stride(w), first), w, count));
            break;
        case FrameFormat::Pa64:
            RequireConverted(kernels::BgrToPa64(in, out(kernels::Rgba64Stride(w), first), w, count));
            break;
        case FrameFormat::Hf64:
            RequireConverted(kernels::BgrToHf64(in, out(kernels::Rgba64Stride(w), first), w, count));
            break;
    }
}

void PutZeroFrame(FrameFormat format, std::int32_t width, std::int32_t height, std::int32_t frameSize,
                  HandOverBuffer& buffer) noexcept {
    const std::int64_t w = std::max(width, 0);
    const std::int64_t h = std::max(height, 0);
    std::int64_t bytes = 0;
    switch (format) {
        // The larger of the two, since the announced size may be smaller than the rows, or
        // negative, and is not refused here.
        case FrameFormat::Bgr: bytes = std::max<std::int64_t>(kernels::BgrStride(w) * h, frameSize); break;
        case FrameFormat::Yuy2: bytes = kernels::Yuy2Stride(w) * h; break;
        case FrameFormat::Yc48: bytes = kernels::Yc48Stride(w) * h; break;
        case FrameFormat::Pa64:
        case FrameFormat::Hf64: bytes = kernels::Rgba64Stride(w) * h; break;
    }
    // A size beyond the limit is cut to it instead of raising, as this function must not throw.
    const auto size = static_cast<std::uint32_t>(std::clamp<std::int64_t>(bytes, 0, kMaxBytes));
    try {
        buffer.Reserve(size);
        if (size > 0) std::memset(buffer.Data(), 0, size);
    } catch (const std::bad_alloc&) {
        // The plug-in is told to abort anyway; it still gets a valid pointer.
        try {
            buffer.Reserve(0);
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace kestrom::aviutl::plugins::output
