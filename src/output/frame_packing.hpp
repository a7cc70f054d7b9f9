#pragma once

// Turns the caller's 24-bit BGR hand-over frame (top row first, rows of
// BgrStride(w) bytes) into the frame an output plug-in asked for, in the
// job's frame buffer: bottom-up BGR, YUY2, YC48, and for the second
// generation PA64 and HF64.

#include <cstdint>
#include <span>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/hand_over_buffer.hpp"

namespace kestrom::aviutl::plugins::output {

inline constexpr std::uint32_t kFourccYuy2 = 0x32595559;  // "YUY2"
inline constexpr std::uint32_t kFourccYc48 = 0x38344359;  // "YC48"
inline constexpr std::uint32_t kFourccPa64 = 0x34364150;  // "PA64"
inline constexpr std::uint32_t kFourccHf64 = 0x34364648;  // "HF64"

enum class FrameFormat { Bgr, Yuy2, Yc48, Pa64, Hf64 };

// "YUY2" and "YC48" name their formats; every other code, 0 among them,
// asks for bottom-up BGR.
FrameFormat FrameFormatFor(std::uint32_t fourcc) noexcept;

// A frame from GetOutputImage that holds a whole w x h hand-over frame.
struct CallerFrame {
    std::span<const std::uint8_t> bytes;
    std::int32_t width;
    std::int32_t height;
};

// Whether a w x h hand-over frame, and so every packing of it, stays within
// the 32-bit sizes of the plug-in's record and of the frame buffer; `wide`
// counts the 8-byte pixels of PA64 and HF64 in.
bool FrameFitsHandOver(std::int32_t width, std::int32_t height, bool wide = false) noexcept;

// The bytes a plug-in may read from a w x h frame in `format`: the whole
// `frameSize` for bottom-up BGR (what ReserveFrame makes it), the rows for
// the others; -1 for negative sizes. A host process checks a frame the
// caller's side packed against it.
std::int64_t PackedFrameBytes(FrameFormat format, std::int32_t width, std::int32_t height,
                              std::int32_t frameSize) noexcept;
// The most bytes the rows of any format take at that size (`wide`: with
// PA64 and HF64), so that a job's frames, whatever their formats, fit in
// one place. What a larger OutputImageFrameSize adds to a BGR frame is
// padding behind the rows.
std::int64_t LargestFrameRowBytes(std::int32_t width, std::int32_t height, bool wide) noexcept;

// Checks the caller's buffer against its frame size. Raises
// InvalidOutputDataException for negative sizes, frames whose byte size
// leaves the 32-bit range and buffers shorter than BgrStride(w) x h.
CallerFrame TakeCallerFrame(std::span<const std::uint8_t> bytes, std::int32_t width, std::int32_t height,
                            std::int32_t frame);

// Sizes `buffer` for the frame in `format`: bottom-up BGR of whole rows,
// padding included, in a buffer of `frameSize` bytes (OutputImageFrameSize,
// which must hold the frame, else InvalidOutputDataException); YUY2, YC48,
// PA64 (16-bit R, G, B, A; alpha 65535) and HF64 (half-float R, G, B, A;
// alpha 1), top row first. Returns the bytes the rows fill.
std::uint32_t ReserveFrame(const CallerFrame& src, FrameFormat format, std::int32_t frameSize,
                           HandOverBuffer& buffer);
// Rows [first, first + count) of `src` converted into their place in a
// buffer ReserveFrame has sized, so that bands of one frame can be
// converted on several threads at once. YUY2 settings out of range act as
// Full and LeftOrigin.
void PutFrameRows(const CallerFrame& src, FrameFormat format, Yuy2ScaleType scale, Yuy2UVType uv,
                  std::int32_t first, std::int32_t count, HandOverBuffer& buffer);
// A zero-filled frame of the format and size, for a job whose caller
// failed: the plug-in still gets a buffer it may read whole. Never raises;
// when the frame cannot be allocated the buffer keeps what it has.
void PutZeroFrame(FrameFormat format, std::int32_t width, std::int32_t height, std::int32_t frameSize,
                  HandOverBuffer& buffer) noexcept;

}  // namespace kestrom::aviutl::plugins::output
