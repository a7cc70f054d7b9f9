#include "vcm_decompressor.hpp"

#include <windows.h>
#include <vfw.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "riff.hpp"

namespace kestrom::examples::avi {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kSizeImageAt = 20;

HIC AsIc(void* ic) { return static_cast<HIC>(ic); }

BITMAPINFOHEADER* Header(std::vector<std::uint8_t>& bytes) {
    return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data());
}

std::vector<std::uint8_t> RgbFormat(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    std::vector<std::uint8_t> bytes(kHeaderBytes, 0);
    BITMAPINFOHEADER* h = Header(bytes);
    h->biSize = kHeaderBytes;
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = bits;
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>((std::uint64_t{bits} * width + 31) / 32 * 4 * height);
    return bytes;
}

// A decompressor that takes `input` to `output` and has been begun for it,
// or null. A decompressor that refuses ICDecompressBegin counts as none:
// real ones answer ICDecompress with an error until begun.
HIC Begin(std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& output) {
    HIC ic = ::ICLocate(ICTYPE_VIDEO, 0, Header(input), Header(output), ICMODE_DECOMPRESS);
    if (ic == nullptr) return nullptr;
    if (ICDecompressBegin(ic, Header(input), Header(output)) != ICERR_OK) {
        ::ICClose(ic);
        return nullptr;
    }
    return ic;
}

// The output the decompressor names as its own, when it is 16-, 24- or 32-bit
// RGB of the stream's size, bottom row first. Some decompressors give their
// best picture in that form only (Wine's MS Video 1 swaps red and blue at 24
// bits, refuses 32 and names 16).
std::vector<std::uint8_t> SuggestedFormat(std::vector<std::uint8_t>& input, std::int32_t width, std::int32_t height) {
    HIC ic = ::ICLocate(ICTYPE_VIDEO, 0, Header(input), nullptr, ICMODE_DECOMPRESS);
    if (ic == nullptr) return {};
    std::vector<std::uint8_t> suggested;
    const LRESULT size = ICDecompressGetFormatSize(ic, Header(input));
    if (size >= static_cast<LRESULT>(kHeaderBytes) && size < 4096) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
        if (ICDecompressGetFormat(ic, Header(input), Header(bytes)) == ICERR_OK) {
            const BITMAPINFOHEADER* h = Header(bytes);
            if (h->biCompression == BI_RGB && (h->biBitCount == 16 || h->biBitCount == 24 || h->biBitCount == 32) &&
                h->biWidth == width && h->biHeight == height) {
                suggested = RgbFormat(width, height, h->biBitCount);
            }
        }
    }
    ::ICClose(ic);
    return suggested;
}

}  // namespace

std::unique_ptr<VcmDecompressor> VcmDecompressor::Open(std::span<const std::uint8_t> streamFormat) {
    if (streamFormat.size() < kHeaderBytes || LoadU32(streamFormat, 0) < kHeaderBytes) return nullptr;
    const auto width = static_cast<std::int32_t>(LoadU32(streamFormat, 4));
    const std::int32_t height = std::abs(static_cast<std::int32_t>(LoadU32(streamFormat, 8)));
    // The frame's bytes must fit the host's 32-bit counts.
    if (width <= 0 || height <= 0 ||
        (std::uint64_t{32} * width + 31) / 32 * 4 * height > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) {
        return nullptr;
    }
    std::vector<std::uint8_t> input(streamFormat.begin(), streamFormat.end());

    std::vector<std::vector<std::uint8_t>> candidates;
    if (std::vector<std::uint8_t> suggested = SuggestedFormat(input, width, height); !suggested.empty()) {
        candidates.push_back(std::move(suggested));
    }
    candidates.push_back(RgbFormat(width, height, 32));
    candidates.push_back(RgbFormat(width, height, 24));
    candidates.push_back(RgbFormat(width, height, 16));
    for (std::vector<std::uint8_t>& output : candidates) {
        if (HIC ic = Begin(input, output)) {
            return std::unique_ptr<VcmDecompressor>(new VcmDecompressor(ic, std::move(input), std::move(output)));
        }
    }
    return nullptr;
}

VcmDecompressor::VcmDecompressor(void* ic, std::vector<std::uint8_t> input, std::vector<std::uint8_t> output)
    : _ic(ic), _inputFormat(std::move(input)), _outputFormat(std::move(output)) {
    _declaredFormat = _outputFormat;
    _frameBytes = Header(_outputFormat)->biSizeImage;
    // The host takes 24 or 32 bits: 16-bit RGB555 is widened to 24 bits. The
    // decompressor writes delta frames over the picture before, so its own
    // 16-bit frame is kept from one decode to the next.
    if (Header(_outputFormat)->biBitCount == 16) {
        _widen = DibToBgr24::For(_outputFormat);
        _decoded.assign(_frameBytes, 0);
        _declaredFormat = _widen->OutputFormat();
        _frameBytes = _widen->FrameBytes();
    }
}

VcmDecompressor::~VcmDecompressor() {
    ICDecompressEnd(AsIc(_ic));
    ::ICClose(AsIc(_ic));
}

bool VcmDecompressor::Decompress(std::span<const std::uint8_t> chunk, bool keyFrame, std::span<std::uint8_t> out) {
    if (out.size() < _frameBytes || chunk.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    // Decompressors read biSizeImage bytes of the chunk: never more than it has.
    StoreU32(_inputFormat, kSizeImageAt, static_cast<std::uint32_t>(chunk.size()));
    // Never ICDECOMPRESS_HURRYUP: that lets a decompressor skip drawing, and
    // a read must deliver the frame asked for.
    const DWORD flags = keyFrame ? 0 : ICDECOMPRESS_NOTKEYFRAME;
    std::span<std::uint8_t> decoded = _widen ? std::span(_decoded) : out;
    const DWORD result = ::ICDecompress(AsIc(_ic), flags, Header(_inputFormat), const_cast<std::uint8_t*>(chunk.data()),
                                        Header(_outputFormat), decoded.data());
    if (result != ICERR_OK) return false;
    if (_widen) return _widen->Convert(_decoded, out);
    if (Header(_outputFormat)->biBitCount == 32) {
        for (std::size_t i = 3; i < _frameBytes; i += 4) out[i] = 255;
    }
    return true;
}

}  // namespace kestrom::examples::avi
