// InputPlugin: reading a frame and converting it into the output frame
// (32-bit BGRA, top row first) by the file's conversion path.

#include "input/first_generation/first_generation_input.hpp"
#include "pixels/dib_pixel_format.hpp"
#include "pixels/dib_to_bgra.hpp"
#include "pixels/yc48_to_bgra.hpp"
#include "pixels/yuy2_to_bgra.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

std::int32_t OutputWidth(const BITMAPV4HEADER& format) { return format.bV4Width; }
// MakeStandardImageFormat stores a top-down height as negative, so 1080 rows stand in the header
// as -1080 and come back here as 1080.
std::int32_t OutputHeight(const BITMAPV4HEADER& format) {
    return format.bV4Height < 0 ? -format.bV4Height : format.bV4Height;
}

}  // namespace

// On the paths converted here the result shares _mediaImageDecompressBuffer, so the next
// successful conversion writes into the same bytes that an earlier caller may still hold.
InputPlugin::Buffer FirstGenerationInput::ReadImage(std::int32_t frame) {
    // This test also guards _pi below, because Release clears _mediaInfo before it gives up the
    // table.
    if (!HasOpenMedia(InputMediaFlags::Video)) return nullptr;
    if (frame < 0) return nullptr;
    // A file whose close was refused, or whose open raised, counts as open
    // without its buffers; nothing can be read into them.
    if (_mediaImageBuffer == nullptr || _mediaImageDecompressBuffer == nullptr) return nullptr;
    // Decoding depends on the frames decoded before (decoded_frame_read.cpp).
    if (_mediaImageCodec == VideoCodec::Others) return ReadOthersImage(frame);

    // The call passes no buffer size. OpenMediaFileVideo reserved at least 48 bits per pixel: a
    // row of 1920 24-bit pixels needs 5760 bytes and has 11520.
    if (_pi->readVideoFunc(_mediaHandle, frame, _mediaImageBuffer->data()) <= 0) return nullptr;

    bool converted = false;
    switch (_mediaImageCodec) {
        case VideoCodec::Rgb: converted = DecompressRgbImage(); break;
        case VideoCodec::Yuy2: converted = DecompressYuy2Image(); break;
        case VideoCodec::PixelYc: converted = DecompressPixelYcImage(); break;
        case VideoCodec::Others: break;
    }
    return converted ? _mediaImageDecompressBuffer : nullptr;
}

// Size comes from the output header and direction from the plug-in's own, so a biHeight of -480
// gives height 480 and topDown true. The pixels are left for the caller to set.
bool FirstGenerationInput::DescribeRgbImage(kernels::DibSource& source) const {
    const BITMAPINFOHEADER* header = _mediaInfoBase->imageFormat;
    const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(header);
    const std::uint32_t infoSize = static_cast<std::uint32_t>(_mediaInfoBase->imageFormatSize);
    const kernels::DibPixelFormat format = kernels::CalcPixelFormat(headerBytes, infoSize);
    if (format == kernels::DibPixelFormat::Undefined) return false;
    source.width = OutputWidth(*_mediaImageDecompressFormat);
    source.height = OutputHeight(*_mediaImageDecompressFormat);
    source.topDown = IsTopDownImageFormat(header);
    source.format = format;
    if (header->biBitCount == 1 || header->biBitCount == 4 || header->biBitCount == 8) {
        // The classification made sure the whole palette lies in the block.
        source.palette = std::span(headerBytes + header->biSize, std::size_t{4} << header->biBitCount);
    }
    return true;
}

bool FirstGenerationInput::DecompressRgbImage() {
    kernels::DibSource source;
    if (!DescribeRgbImage(source)) return false;
    source.pixels = *_mediaImageBuffer;
    return kernels::DibToBgra(source, *_mediaImageDecompressBuffer);
}

// The size is that of the whole read buffer, not of one frame's data; 0 tells ReadRawImage that no
// raw frame can be had.
std::int64_t FirstGenerationInput::RawImageBytes() const {
    if (!HasOpenMedia(InputMediaFlags::Video) || _mediaImageBuffer == nullptr ||
        _mediaImageDecompressBuffer == nullptr || _mediaImageCodec == VideoCodec::Others)
        return 0;
    return static_cast<std::int64_t>(_mediaImageBuffer->size());
}

// The plug-in writes straight into the caller's memory and nothing is converted; the description
// tells the receiver how to do that.
RawRead FirstGenerationInput::ReadRawImage(std::int32_t frame, std::span<std::uint8_t> out, RawFrame& description) {
    const std::int64_t bytes = RawImageBytes();
    // The room is checked before the plug-in runs, since it is given only a pointer.
    if (bytes == 0 || out.size() < static_cast<std::uint64_t>(bytes)) return RawRead::NotOffered;
    if (frame < 0) return RawRead::Failed;
    // The plug-in is asked first, as on the way in process.
    if (_pi->readVideoFunc(_mediaHandle, frame, out.data()) <= 0) return RawRead::Failed;
    // Clears what an earlier frame left, such as a palette, because the YUY2 and YC48 cases set
    // only the kind.
    description = RawFrame{};
    description.width = OutputWidth(*_mediaImageDecompressFormat);
    description.height = OutputHeight(*_mediaImageDecompressFormat);
    switch (_mediaImageCodec) {
        case VideoCodec::Rgb: {
            kernels::DibSource source;
            if (!DescribeRgbImage(source)) return RawRead::Failed;
            description.kind = RawFrameKind::Dib;
            description.topDown = source.topDown;
            description.dibFormat = source.format;
            // Copied, because the span points into the plug-in's own format block.
            description.palette.assign(source.palette.begin(), source.palette.end());
            return RawRead::Read;
        }
        case VideoCodec::Yuy2: description.kind = RawFrameKind::Yuy2; return RawRead::Read;
        case VideoCodec::PixelYc: description.kind = RawFrameKind::Yc48; return RawRead::Read;
        // Not reached: RawImageBytes gives 0 for this codec, so the call has already returned.
        case VideoCodec::Others: break;
    }
    return RawRead::NotOffered;
}

bool FirstGenerationInput::DecompressYuy2Image() {
    // Read at every frame: a change of Yuy2Scale applies to the next read.
    return kernels::Yuy2ToBgra(*_mediaImageBuffer, *_mediaImageDecompressBuffer,
                               OutputWidth(*_mediaImageDecompressFormat),
                               OutputHeight(*_mediaImageDecompressFormat),
                               kernels::ToYuy2Range(static_cast<std::int32_t>(_yuy2Scale)));
}

// Unlike the RGB path, no row direction is passed on; the sign of the plug-in's biHeight has no
// effect here.
bool FirstGenerationInput::DecompressPixelYcImage() {
    return kernels::Yc48ToBgra(*_mediaImageBuffer, *_mediaImageDecompressBuffer,
                               OutputWidth(*_mediaImageDecompressFormat),
                               OutputHeight(*_mediaImageDecompressFormat));
}

}  // namespace kestrom::aviutl::plugins::input
