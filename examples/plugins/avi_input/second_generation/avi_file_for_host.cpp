/*
 * Presents an opened AVI in formats the host takes. Opening picks one of three paths for video:
 * frames passed on as stored, DIBs converted to BGR24, or chunks decoded by a VCM decompressor.
 * ReadVideo later follows that choice by testing which of _decoded and _dib is set. Audio goes
 * through an AudioConversion, or straight into the host's buffer when nothing has to change. The
 * reads reuse the buffers _stored and _samples, so two reads of the same kind on one object must
 * not run at once.
 */
#include "avi_file_for_host.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kFourccYuy2 = 0x32595559;
constexpr std::uint32_t kFourccYc48 = 0x38344359;
constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Caps a count at 2147483647, so that a larger one does not turn negative in the cast.
std::int32_t ClampToInt32(std::uint64_t value) { return static_cast<std::int32_t>(std::min(value, kInt32Max)); }

struct StoredLayout {
    std::uint32_t rowBytes;        // declared row, padded as the host expects
    std::uint32_t storedRowBytes;  // the same row without padding
    std::uint32_t frameBytes;
};

// The layout of frames the host takes as stored: 24- and 32-bit BI_RGB rows
// padded to 4 bytes, YUY2 pixel pairs, YC48 pixels of 6 bytes. Empty for any
// other format, or sizes past the host's 32-bit counts.
std::optional<StoredLayout> PassedThrough(std::span<const std::uint8_t> format) {
    // The fields are loaded without a bounds check; DescribeVideo has made sure of the 40 header
    // bytes.
    const std::uint32_t compression = LoadU32(format, 16);
    const std::uint16_t bits = LoadU16(format, 14);
    const std::int64_t width = static_cast<std::int32_t>(LoadU32(format, 4));
    const std::int64_t height = std::llabs(static_cast<std::int32_t>(LoadU32(format, 8)));
    // A negative height passes, since its absolute value was taken; its sign survives in the
    // header that DescribeVideo copies.
    if (width <= 0 || height <= 0) return std::nullopt;
    std::int64_t row = 0;
    std::int64_t storedRow = 0;
    if (compression == kBiRgb && (bits == 24 || bits == 32)) {
        storedRow = width * (bits / 8);
        // At 24 bits a width of 5 takes 15 bytes stored and 16 padded; at 32 bits the two are
        // always equal.
        row = (storedRow + 3) / 4 * 4;
    } else if (compression == kFourccYuy2 && bits == 16) {
        // Two pixels share 4 bytes, so an odd width is rounded up to a whole pair: 5 pixels take
        // 12 bytes.
        row = storedRow = (width + 1) / 2 * 4;
    } else if (compression == kFourccYc48 && bits == 48) {
        row = storedRow = width * 6;
    } else {
        return std::nullopt;
    }
    if (row * height > static_cast<std::int64_t>(kInt32Max)) return std::nullopt;
    return StoredLayout{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(storedRow),
                        static_cast<std::uint32_t>(row * height)};
}

}  // namespace

std::unique_ptr<AviFileForHost> AviFileForHost::Open(const wchar_t* path) {
    std::unique_ptr<OpenAviFile> open = OpenAviFile::Open(path);
    if (!open) return nullptr;
    std::unique_ptr<AviFileForHost> file(new AviFileForHost(std::move(open)));
    if (file->_open->hasVideo) file->DescribeVideo();
    if (file->_open->audio) {
        file->_audio = AudioConversion::For(file->_open->audio->Layout().deliveredFormat);
        if (file->_audio) file->_audioFormat = file->_audio->Format();
    }
    // Either part may have been dropped above, so what counts is what can be delivered, not what
    // the file contains.
    if (!file->HasVideo() && !file->HasAudio()) return nullptr;
    return file;
}

void AviFileForHost::DescribeVideo() {
    const std::vector<std::uint8_t>& stored = _open->imageFormat;
    if (stored.size() < kHeaderBytes) return;
    // Tried from the cheapest path to the dearest; a decompressor is opened only for formats that
    // neither other path takes.
    if (const std::optional<StoredLayout> layout = PassedThrough(stored)) {
        // Only the 40-byte header is kept. Whatever follows it in the stored format is dropped, so
        // biSize and the colour counts are rewritten to match.
        _videoFormat.assign(stored.begin(), stored.begin() + kHeaderBytes);
        StoreU32(_videoFormat, 0, kHeaderBytes);
        StoreU32(_videoFormat, 20, layout->frameBytes);  // biSizeImage
        StoreU32(_videoFormat, 32, 0);                   // biClrUsed
        StoreU32(_videoFormat, 36, 0);                   // biClrImportant
        _rowBytes = layout->rowBytes;
        _storedRowBytes = layout->storedRowBytes;
        _frameBytes = layout->frameBytes;
        return;
    }
    if ((_dib = DibToBgr24::For(stored))) {
        _videoFormat = _dib->OutputFormat();
        _frameBytes = _dib->FrameBytes();
        return;
    }
    // A video stream no decompressor here reads is left out; the file still
    // opens with its audio.
    if (std::unique_ptr<VcmDecompressor> decompressor = VcmDecompressor::Open(stored)) {
        _decoded.emplace(*_open->file, std::move(decompressor), _open->maxFrameBytes);
        _videoFormat = _decoded->OutputFormat();
        _frameBytes = _decoded->FrameBytes();
    }
}

// Call only when there is video: the stream pointer is dereferenced unchecked. AudioSampleCount
// has the same need for audio.
std::int32_t AviFileForHost::FrameCount() const { return ClampToInt32(_open->file->Video()->frames.size()); }

std::int32_t AviFileForHost::AudioSampleCount() const { return ClampToInt32(_open->audio->SampleCount()); }

std::uint32_t AviFileForHost::ReadVideo(std::size_t n, std::span<std::uint8_t> out) {
    // Either a whole frame is delivered or 0 is returned, so a buffer too small for one is turned
    // down before anything is read.
    if (!HasVideo() || out.size() < _frameBytes) return 0;
    if (_decoded) return _decoded->Read(n, out) ? _frameBytes : 0;

    const std::optional<std::uint32_t> size = _open->file->FrameSize(n);
    // Tested before the resize, so a huge size in the file cannot cause a huge allocation.
    if (!size || *size > _open->maxFrameBytes) return 0;
    _stored.resize(*size);
    const std::optional<std::uint32_t> read = _open->file->ReadFrame(n, _stored);
    if (!read) return 0;
    if (_dib) return _dib->Convert(std::span(_stored).first(*read), out) ? _frameBytes : 0;
    // Bytes beyond the declared frame are ignored.
    if (*read >= _frameBytes) {
        std::memcpy(out.data(), _stored.data(), _frameBytes);
        return _frameBytes;
    }
    // Rows stored without their padding: spread them out.
    const std::uint32_t rows = _frameBytes / _rowBytes;
    // A 5 x 2 frame at 24 bits has 32 bytes padded and 30 unpadded: a chunk of 30 is spread out,
    // one of 29 is refused. When rows have no padding, a short chunk is simply incomplete.
    if (_storedRowBytes == _rowBytes || *read < std::uint64_t{_storedRowBytes} * rows) return 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = out.data() + std::size_t{y} * _rowBytes;
        std::memcpy(row, _stored.data() + std::size_t{y} * _storedRowBytes, _storedRowBytes);
        // The padding is cleared so the host does not get old contents of its buffer.
        std::memset(row + _storedRowBytes, 0, _rowBytes - _storedRowBytes);
    }
    return _frameBytes;
}

std::uint64_t AviFileForHost::ReadAudio(std::uint64_t start, std::uint64_t length, std::span<std::uint8_t> out) {
    if (!HasAudio()) return 0;
    // Lengths count sample frames, and the request is cut to what `out` can hold in the host's
    // format.
    length = std::min<std::uint64_t>(length, out.size() / _audio->BlockAlign());
    if (_audio->IsCopy()) return _open->audio->Read(start, length, out);
    _samples.resize(static_cast<std::size_t>(length * _audio->SourceBlockAlign()));
    const std::uint64_t got = _open->audio->Read(start, length, _samples);
    // Only the frames actually read are converted; the rest of _samples holds no data of this
    // read, and the rest of `out` is left as it was.
    _audio->Convert(_samples, out, static_cast<std::size_t>(got));
    return got;
}

}  // namespace kestrom::examples::avi
