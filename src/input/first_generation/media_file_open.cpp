// InputPlugin: opening and closing a media file, and setting up its video
// conversion path and audio conversion stream.

#include <climits>
#include <cstring>

#include "input/first_generation/first_generation_input.hpp"
#include "pixels/frame_layouts.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

// |value| as a 32-bit value; -2147483648 has no such magnitude and stays
// negative, which callers refuse.
std::int32_t Magnitude(std::int32_t value) {
    return value < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
}

}  // namespace

InputInfo::InputInfo(const abi::INPUT_INFO* info) {
    if (info == nullptr) throw ArgumentNullException(L"info");
    _types = static_cast<InputMediaFlags>(info->typeFlags);
    _imageWidth = info->imageFormat != nullptr ? Magnitude(info->imageFormat->biWidth) : 0;
    _imageHeight = info->imageFormat != nullptr ? Magnitude(info->imageFormat->biHeight) : 0;
    _imageFrameRateBase = info->frameRateBase;
    _imageFrameRateScale = info->frameRateScale;
    _imageFrameCount = info->frameCount;
    // A rate of 0 gives 0; such audio is refused at open anyway.
    _audioSampleCount = info->audioFormat != nullptr
                            ? AudioConversion::ToOutputSamples(info->audioSampleCount, info->audioFormat->nSamplesPerSec)
                            : 0;
}

VideoCodec GetVideoCodec(std::uint32_t handler) noexcept {
    switch (handler) {
        case 0: return VideoCodec::Rgb;
        case kFourccYuy2: return VideoCodec::Yuy2;
        case kFourccYc48: return VideoCodec::PixelYc;
        default: return VideoCodec::Others;
    }
}

void MakeStandardImageFormat(std::int32_t width, std::int32_t height, bool topDown, BITMAPV4HEADER* format) {
    if (format == nullptr) throw ArgumentNullException(L"format");
    if (width <= 0) throw ArgumentOutOfRangeException(L"width", width, L"width が 0 以下です。");
    if (height <= 0) throw ArgumentOutOfRangeException(L"height", height, L"height が 0 以下です。");
    std::memset(format, 0, sizeof(BITMAPV4HEADER));
    format->bV4Size = sizeof(BITMAPV4HEADER);
    format->bV4Width = width;
    format->bV4Height = topDown ? -height : height;
    format->bV4Planes = 1;
    format->bV4BitCount = 32;
    format->bV4V4Compression = BI_BITFIELDS;
    format->bV4SizeImage = static_cast<DWORD>(static_cast<std::int64_t>(width) * height * 4);
    format->bV4RedMask = 0x00FF0000;
    format->bV4GreenMask = 0x0000FF00;
    format->bV4BlueMask = 0x000000FF;
    format->bV4AlphaMask = 0xFF000000;
    format->bV4CSType = 0x73524742;  // LCS_sRGB
}

bool IsTopDownImageFormat(const BITMAPV4HEADER* format) {
    if (format == nullptr) throw ArgumentNullException(L"format");
    return format->bV4Height < 0;
}

bool IsTopDownImageFormat(const BITMAPINFOHEADER* format) {
    if (format == nullptr) throw ArgumentNullException(L"format");
    return format->biHeight < 0;
}

bool FirstGenerationInput::HasOpenMedia(InputMediaFlags kind) const noexcept {
    return _mediaInfo != nullptr && HasFlag(_mediaInfo->InputTypes(), kind);
}

bool FirstGenerationInput::OpenFile(const wchar_t* filePath) {
    if (filePath == nullptr) throw ArgumentNullException(L"filePath");
    if (_pi == nullptr) return false;  // released

    CloseMediaFile();
    // A file whose close the plug-in refused is abandoned here.
    _mediaHandle = nullptr;
    _mediaInfo.reset();

    auto fail = [this] {
        CloseMediaFile();
        _mediaFilePath.reset();
        return false;
    };

    const std::wstring path(filePath);
    // Never hand the plug-in a path with '?' in place of characters.
    const auto ansiPath = platform::AnsiPathFor(path, false);
    if (!ansiPath) {
        _mediaFilePath.reset();
        return false;
    }
    _mediaHandle = _pi->openFunc(ansiPath->c_str());
    if (_mediaHandle == nullptr) return fail();
    _mediaFilePath = platform::FullPath(path);

    // Plug-ins fill only the members their file uses; whatever an earlier
    // file left in the rest would send us through stale pointers.
    std::memset(_mediaInfoBase.get(), 0, sizeof(abi::INPUT_INFO));
    if (_pi->infoGetFunc(_mediaHandle, _mediaInfoBase.get()) == 0) return fail();
    _mediaInfo = std::make_shared<const InputInfo>(_mediaInfoBase.get());

    bool opened = true;
    if (HasFlag(_mediaInfo->InputTypes(), InputMediaFlags::Video)) opened = OpenMediaFileVideo();
    if (opened && HasFlag(_mediaInfo->InputTypes(), InputMediaFlags::Audio)) opened = OpenMediaFileAudio();
    return opened ? true : fail();
}

bool FirstGenerationInput::CloseMediaFile() {
    if (_mediaHandle == nullptr) return false;
    // Both are no-ops for a stream the file did not set up.
    CloseMediaFileVideo();
    CloseMediaFileAudio();
    if (_pi->closeFunc(_mediaHandle) == 0) return false;
    _mediaInfo.reset();
    _mediaFilePath.reset();
    _mediaHandle = nullptr;
    return true;
}

bool FirstGenerationInput::OpenMediaFileVideo() {
    BITMAPINFOHEADER* format = _mediaInfoBase->imageFormat;
    if (format == nullptr || _pi->readVideoFunc == nullptr) return false;
    const std::int32_t width = Magnitude(format->biWidth);
    const std::int32_t height = Magnitude(format->biHeight);
    if (width < 0 || height < 0) return false;

    std::uint32_t handler = _mediaInfoBase->codecHandler;
    VideoCodec codec = GetVideoCodec(handler);
    // biCompression 0 to 5 are the DIB compressions; anything above is a FOURCC.
    if (handler == 0 && format->biCompression > 5) {
        handler = format->biCompression;
        codec = GetVideoCodec(handler);
    }
    // Readers that pass the stream header's handler through name frames
    // stored uncompressed 'DIB ', 'RAW ' or 'RGB '; no decompressor is meant.
    if ((handler == kFourccDib || handler == kFourccRaw || handler == kFourccRgb) &&
        (format->biCompression == BI_RGB || format->biCompression == BI_BITFIELDS)) {
        codec = VideoCodec::Rgb;
    }
    _mediaImageCodec = codec;

    // Refuse sizes whose buffers leave the 32-bit range. Compared row by row,
    // because the products themselves can leave even the 64-bit range (a
    // 65535-bit row of 2^31 - 1 pixels times as many rows).
    const std::int32_t sourceBits = format->biBitCount > 48 ? format->biBitCount : 48;
    const std::int64_t sourceStride = kernels::DibStride(sourceBits, width);
    const std::int64_t outputStride = kernels::BgraStride(width);
    if (!kernels::FrameFits(INT32_MAX, sourceStride, height) || !kernels::FrameFits(INT32_MAX, outputStride, height)) {
        return false;
    }
    const std::int64_t sourceBytes = sourceStride * height;
    const std::int64_t outputBytes = outputStride * height;

    BITMAPV4HEADER* output = _mediaImageDecompressFormat.get();
    MakeStandardImageFormat(width, height, true, output);

    if (codec == VideoCodec::Others && !LocateVideoDecompressor(handler, format, width, height)) return false;

    _mediaImageBuffer = MakeBuffer(static_cast<std::size_t>(sourceBytes));
    _mediaImageDecompressBuffer = MakeBuffer(static_cast<std::size_t>(outputBytes));
    return true;
}

void FirstGenerationInput::CloseMediaFileVideo() noexcept {
    _mediaImageDecompressBuffer.reset();
    _mediaImageBuffer.reset();
    CloseVideoDecompressor();
}

bool FirstGenerationInput::OpenMediaFileAudio() {
    WAVEFORMATEX* source = _mediaInfoBase->audioFormat;
    if (source == nullptr || _pi->readAudioFunc == nullptr) return false;
    // The plug-in's record stays valid while the file is open.
    return _mediaAudio.Open(source, false, _mediaInfoBase->audioSampleCount);
}

void FirstGenerationInput::CloseMediaFileAudio() noexcept { _mediaAudio.Close(); }

}  // namespace kestrom::aviutl::plugins::input
