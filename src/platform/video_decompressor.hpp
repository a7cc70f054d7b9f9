#pragma once

// A Video Compression Manager decompressor, located for one input and one
// output format and begun for them; ended and closed at reset.

#include <windows.h>
#include <vfw.h>

#include <utility>

namespace kestrom::aviutl::plugins::platform {

class VideoDecompressor {
public:
    VideoDecompressor() noexcept = default;
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;
    VideoDecompressor(VideoDecompressor&& other) noexcept
        : _hic(std::exchange(other._hic, nullptr)), _begun(std::exchange(other._begun, false)) {}
    VideoDecompressor& operator=(VideoDecompressor&& other) noexcept {
        if (this != &other) {
            reset();
            _hic = std::exchange(other._hic, nullptr);
            _begun = std::exchange(other._begun, false);
        }
        return *this;
    }
    ~VideoDecompressor() { reset(); }

    // Finds a decompressor for `handler` that turns `input` into `output` and
    // begins it. Real decompressors refuse to decode until they are begun,
    // so one that refuses the begin counts as not found.
    static VideoDecompressor Locate(DWORD handler, BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) noexcept {
        VideoDecompressor found;
        found._hic = ::ICLocate(ICTYPE_VIDEO, handler, input, output, ICMODE_DECOMPRESS);
        if (found._hic == nullptr) return found;
        if (ICDecompressBegin(found._hic, input, output) != ICERR_OK) {
            found.reset();
            return found;
        }
        found._begun = true;
        return found;
    }

    // The bits per pixel of the uncompressed (BI_RGB) form that a
    // decompressor for `handler` names as its own output for `input`, or 0
    // when none is found or it names none or another kind.
    static WORD SuggestedRgbBits(DWORD handler, BITMAPINFOHEADER* input) noexcept {
        HIC hic = ::ICLocate(ICTYPE_VIDEO, handler, input, nullptr, ICMODE_DECOMPRESS);
        if (hic == nullptr) return 0;
        WORD bits = 0;
        // Room for a header with masks or a full palette, and then some.
        alignas(BITMAPINFOHEADER) unsigned char format[4096] = {};
        const LRESULT size = ICDecompressGetFormatSize(hic, input);
        if (size >= static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)) && size <= static_cast<LRESULT>(sizeof format) &&
            ICDecompressGetFormat(hic, input, format) == ICERR_OK) {
            const auto* suggested = reinterpret_cast<const BITMAPINFOHEADER*>(format);
            if (suggested->biCompression == BI_RGB) bits = suggested->biBitCount;
        }
        ::ICClose(hic);
        return bits;
    }

    // Decodes one frame in full (no hurry-up flag: every frame asked for is
    // drawn). True when the decompressor reports success.
    bool Decompress(BITMAPINFOHEADER* input, void* data, BITMAPINFOHEADER* output, void* bits) noexcept {
        if (_hic == nullptr) return false;
        return ::ICDecompress(_hic, 0, input, data, output, bits) == ICERR_OK;
    }

    void reset() noexcept {
        if (_hic == nullptr) return;
        if (_begun) ICDecompressEnd(_hic);
        ::ICClose(_hic);
        _hic = nullptr;
        _begun = false;
    }

    explicit operator bool() const noexcept { return _hic != nullptr; }

private:
    HIC _hic = nullptr;
    bool _begun = false;
};

}  // namespace kestrom::aviutl::plugins::platform
