// InputPlugin, path Others: the system video decompressor, located for the
// first output form it accepts, and frame reads that give the right picture
// of inter-frame video at any position.

#include "input/first_generation/first_generation_input.hpp"
#include "input/decoded_forms.hpp"
#include "pixels/frame_layouts.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kestrom::aviutl::plugins::input {

namespace {

// An uncompressed bottom-up DIB of `bits` per pixel (BI_RGB; 16 bits is RGB555).
void MakeDecodedFormat(std::int32_t width, std::int32_t height, std::uint16_t bits, BITMAPINFOHEADER* format) {
    *format = BITMAPINFOHEADER{};
    format->biSize = sizeof(BITMAPINFOHEADER);
    format->biWidth = width;
    format->biHeight = height;
    format->biPlanes = 1;
    format->biBitCount = bits;
    format->biCompression = BI_RGB;
    format->biSizeImage = static_cast<DWORD>(kernels::DibStride(bits, width) * height);
}

}  // namespace

bool FirstGenerationInput::LocateVideoDecompressor(std::uint32_t handler, BITMAPINFOHEADER* format,
                                                 std::int32_t width, std::int32_t height) {
    // The forms of decoded_forms.hpp (Wine's MS Video 1 refuses every
    // 32-bit one). The 32-bit fourth byte is whatever the decompressor writes.
    DecodedForm forms[std::size(kDecodedForms)];
    std::copy(std::begin(kDecodedForms), std::end(kDecodedForms), forms);
    BITMAPV4HEADER* output = _mediaImageDecompressFormat.get();
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        // Of 24 and 16 bits, the one the decompressor names as its own comes
        // first: it decodes without a conversion of its own and loses
        // nothing (Wine's MS Video 1 names 16 bits for 16-bit frames, and
        // its 24-bit output has red and blue swapped).
        if (i == 2 && platform::VideoDecompressor::SuggestedRgbBits(handler, format) == 16) {
            std::swap(forms[2], forms[3]);
        }
        const DecodedForm& form = forms[i];
        BITMAPINFOHEADER* candidate = &_mediaImageDecodedFormat;
        if (form.bits == 32) {
            // After every refusal the output format stays in its bottom-up form.
            MakeStandardImageFormat(width, height, form.topDown, output);
            candidate = reinterpret_cast<BITMAPINFOHEADER*>(output);
        } else {
            MakeDecodedFormat(width, height, form.bits, candidate);
        }
        _mediaImageCodecHandle = platform::VideoDecompressor::Locate(handler, format, candidate);
        if (!_mediaImageCodecHandle) continue;

        _mediaImageDecodedOutput = candidate;
        _mediaImageDecodedLayout = {};
        _mediaImageDecodedLayout.width = width;
        _mediaImageDecodedLayout.height = height;
        _mediaImageDecodedLayout.topDown = form.topDown;
        _mediaImageDecodedLayout.format = form.pixels;
        _mediaImageDecodedBytes = static_cast<std::size_t>(kernels::DibStride(form.bits, width) * height);
        _mediaImageDecodedFresh = true;
        _mediaImageLastDecodedFrame = -1;
        return true;
    }
    return false;
}

void FirstGenerationInput::CloseVideoDecompressor() noexcept {
    _mediaImageCodecHandle.reset();
    _mediaImageDecodedOutput = nullptr;
    _mediaImageDecodedBytes = 0;
    std::vector<std::uint8_t>().swap(_mediaImageDecodedBuffer);
    std::vector<std::uint8_t>().swap(_mediaImageLastCodedFrame);
    _mediaImageLastDecodedFrame = -1;
}

// The plug-in hands over coded frames, of which only key frames decode on
// their own; a delta frame needs the decoder to have seen every frame since
// the last key frame. So the decoder is sent the frames it needs in order,
// and the frames before the one asked for go only as far as the library's
// own buffer.
InputPlugin::Buffer FirstGenerationInput::ReadOthersImage(std::int32_t frame) {
    // The picture is allocated at the first read: a host process keeps it
    // in shared memory instead (ReadDecodedImage).
    if (_mediaImageDecodedBuffer.size() != _mediaImageDecodedBytes)
        _mediaImageDecodedBuffer.assign(_mediaImageDecodedBytes, 0);
    if (!DecodeOthersImage(frame, _mediaImageDecodedBuffer)) return nullptr;
    return PutDecodedImage() ? _mediaImageDecompressBuffer : nullptr;
}

std::int64_t FirstGenerationInput::DecodedImageBytes() const {
    if (!HasOpenMedia(InputMediaFlags::Video) || _mediaImageBuffer == nullptr ||
        _mediaImageDecompressBuffer == nullptr || _mediaImageCodec != VideoCodec::Others ||
        _mediaImageDecodedOutput == nullptr)
        return 0;
    return static_cast<std::int64_t>(_mediaImageDecodedBytes);
}

// As ReadOthersImage, but the picture is the host's (in the shared section)
// and the caller's side converts it: the same decode, the same rules.
RawRead FirstGenerationInput::ReadDecodedImage(std::int32_t frame, std::span<std::uint8_t> picture,
                                               RawFrame& description) {
    const std::int64_t bytes = DecodedImageBytes();
    if (bytes == 0 || picture.size() < static_cast<std::uint64_t>(bytes)) return RawRead::NotOffered;
    if (frame < 0) return RawRead::Failed;
    if (!DecodeOthersImage(frame, picture.first(static_cast<std::size_t>(bytes)))) return RawRead::Failed;
    description = RawFrame{};
    description.kind = RawFrameKind::Dib;
    description.width = _mediaImageDecodedLayout.width;
    description.height = _mediaImageDecodedLayout.height;
    description.topDown = _mediaImageDecodedLayout.topDown;
    description.dibFormat = _mediaImageDecodedLayout.format;
    return RawRead::Read;
}

bool FirstGenerationInput::DecodeOthersImage(std::int32_t frame, std::span<std::uint8_t> picture) {
    // A decompressor located afresh starts from a black picture.
    if (_mediaImageDecodedFresh) {
        std::fill(picture.begin(), picture.end(), std::uint8_t{0});
        _mediaImageDecodedFresh = false;
    }
    // Decoding a delta frame twice would corrupt it: the same frame again
    // comes from the library's own copy.
    if (frame == _mediaImageLastDecodedFrame) return true;

    for (std::int32_t n = FirstFrameToDecode(frame);; ++n) {
        // The decoder has not seen this frame: its state is still that of n - 1.
        if (_pi->readVideoFunc(_mediaHandle, n, _mediaImageBuffer->data()) <= 0) return false;
        const bool repeated = _mediaImageLastDecodedFrame >= 0 && n == _mediaImageLastDecodedFrame + 1 &&
                              RepeatsLastCodedFrame();
        if (!repeated && !DecompressOthersImage(picture)) {
            _mediaImageLastDecodedFrame = -1;
            return false;
        }
        _mediaImageLastDecodedFrame = n;
        if (n == frame) return true;
    }
}

// The nearest key frame at or before `frame`, or the frame after the last
// decoded one when no key frame lies between them: the decoder goes on
// from there at the same cost, and the next frame costs one decode.
std::int32_t FirstGenerationInput::FirstFrameToDecode(std::int32_t frame) {
    // Past the frames the file declares there is nothing known to build on;
    // the plug-in decides about such a frame alone (and a read of frame
    // 2^31 - 1 does not walk through two billion frames).
    if (frame >= _mediaInfo->InputImageFrameCount()) return frame;
    const std::int32_t last = _mediaImageLastDecodedFrame;
    const std::int32_t lowest = last >= 0 && frame > last ? last + 1 : 0;
    const abi::InputIsKeyFrameFunc isKeyFrame = _pi->isKeyFrameFunc;
    // Without the plug-in's word, frame 0 is the only key frame known.
    if (isKeyFrame == nullptr) return lowest;
    for (std::int32_t n = frame; n > lowest; --n) {
        if (isKeyFrame(_mediaHandle, n) != 0) return n;
    }
    return lowest;
}

// An empty ("drop") chunk of an AVI file means "the picture before, again",
// and readers hand it over as the chunk before it once more: decoding that
// delta frame a second time would spoil the picture of codecs whose delta
// frames build on the picture they change. So input the decompressor has
// just been given (the same biSizeImage bytes, the length it reads) shows the
// picture it gave, without a decode. The input is kept only up to a quarter
// of the room a raw frame has (1.5 bytes a pixel): delta frames are far
// smaller, and frames near raw size (intra-frame codecs, which decode twice
// without harm) cost no copy. Readers that leave biSizeImage 0 get every
// frame decoded.
std::size_t FirstGenerationInput::KeptCodedFrameSize() const {
    const std::size_t size = _mediaInfoBase->imageFormat->biSizeImage;
    return size <= _mediaImageBuffer->size() / 4 ? size : 0;
}

bool FirstGenerationInput::RepeatsLastCodedFrame() const {
    const std::size_t size = KeptCodedFrameSize();
    return size != 0 && size == _mediaImageLastCodedFrame.size() &&
           std::equal(_mediaImageLastCodedFrame.begin(), _mediaImageLastCodedFrame.end(), _mediaImageBuffer->begin());
}

// Decodes the raw frame in full (flags 0) into the library's own buffer, and
// keeps the bytes the decompressor read, for RepeatsLastCodedFrame.
bool FirstGenerationInput::DecompressOthersImage(std::span<std::uint8_t> picture) {
    _mediaImageLastCodedFrame.assign(_mediaImageBuffer->begin(), _mediaImageBuffer->begin() + KeptCodedFrameSize());
    return _mediaImageCodecHandle.Decompress(_mediaInfoBase->imageFormat, _mediaImageBuffer->data(),
                                             _mediaImageDecodedOutput, picture.data());
}

// The caller's frame is written only here, after a successful decode: the
// row flip or the 24- and 16-bit conversion is that write, as the path Rgb
// converts the same bytes.
bool FirstGenerationInput::PutDecodedImage() {
    kernels::DibSource source = _mediaImageDecodedLayout;
    source.pixels = _mediaImageDecodedBuffer;
    return kernels::DibToBgra(source, *_mediaImageDecompressBuffer);
}

}  // namespace kestrom::aviutl::plugins::input
