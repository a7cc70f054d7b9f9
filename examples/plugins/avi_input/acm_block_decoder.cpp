#include "acm_block_decoder.hpp"

#include <windows.h>
#include <mmsystem.h>  // WIN32_LEAN_AND_MEAN leaves it out
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <vector>

namespace kestrom::examples::avi {
namespace {

HACMSTREAM AsStream(void* stream) { return static_cast<HACMSTREAM>(stream); }

// acmStreamOpen takes its formats through non-const WAVEFORMATEX pointers;
// it gets copies of its own, aligned as the record needs.
std::vector<std::uint8_t> AlignedCopy(std::span<const std::uint8_t> format) {
    return std::vector<std::uint8_t>(format.begin(), format.end());
}

}  // namespace

std::unique_ptr<AcmBlockDecoder> AcmBlockDecoder::Open(std::span<const std::uint8_t> storedFormat,
                                                       std::span<const std::uint8_t> pcmFormat) {
    if (storedFormat.size() < sizeof(WAVEFORMATEX) || pcmFormat.size() < sizeof(WAVEFORMATEX)) return nullptr;
    std::vector<std::uint8_t> source = AlignedCopy(storedFormat);
    std::vector<std::uint8_t> target = AlignedCopy(pcmFormat);
    HACMSTREAM stream = nullptr;
    const MMRESULT result = ::acmStreamOpen(&stream, nullptr, reinterpret_cast<WAVEFORMATEX*>(source.data()),
                                            reinterpret_cast<WAVEFORMATEX*>(target.data()), nullptr, 0, 0,
                                            ACM_STREAMOPENF_NONREALTIME);
    if (result != MMSYSERR_NOERROR || stream == nullptr) return nullptr;
    return std::unique_ptr<AcmBlockDecoder>(new AcmBlockDecoder(stream));
}

AcmBlockDecoder::~AcmBlockDecoder() { ::acmStreamClose(AsStream(_stream), 0); }

std::size_t AcmBlockDecoder::Decode(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out) {
    if (blocks.empty() || out.empty()) return 0;
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    // The ACM takes a non-const source pointer but only reads through it.
    header.pbSrc = const_cast<LPBYTE>(blocks.data());
    header.cbSrcLength = static_cast<DWORD>(blocks.size());
    header.pbDst = out.data();
    header.cbDstLength = static_cast<DWORD>(out.size());
    if (::acmStreamPrepareHeader(AsStream(_stream), &header, 0) != MMSYSERR_NOERROR) return 0;
    // START: every batch begins at a block boundary, so no state carries
    // over from the batch before; BLOCKALIGN: whole blocks only.
    const MMRESULT converted = ::acmStreamConvert(AsStream(_stream), &header,
                                                  ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START);
    ::acmStreamUnprepareHeader(AsStream(_stream), &header, 0);
    if (converted != MMSYSERR_NOERROR) return 0;
    return std::min<std::size_t>(header.cbDstLengthUsed, out.size());
}

}  // namespace kestrom::examples::avi
