#pragma once

// An Audio Compression Manager conversion stream, closed at reset.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdint>
#include <utility>

namespace kestrom::aviutl::plugins::platform {

class AudioStream {
public:
    AudioStream() noexcept = default;
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;
    AudioStream(AudioStream&& other) noexcept : _stream(std::exchange(other._stream, nullptr)) {}
    AudioStream& operator=(AudioStream&& other) noexcept {
        if (this != &other) {
            reset();
            _stream = std::exchange(other._stream, nullptr);
        }
        return *this;
    }
    ~AudioStream() { reset(); }

    // Opens a non-real-time stream from `source` to `target` with any
    // suitable driver; an empty stream when none accepts the pair.
    static AudioStream Open(WAVEFORMATEX* source, WAVEFORMATEX* target) noexcept {
        AudioStream stream;
        HACMSTREAM handle = nullptr;
        if (::acmStreamOpen(&handle, nullptr, source, target, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) == 0) {
            stream._stream = handle;
        }
        return stream;
    }

    // What one conversion took and gave.
    struct Converted {
        std::uint32_t sourceUsed = 0;
        std::uint32_t produced = 0;
    };

    // Converts `sourceBytes` from `source` into at most `targetBytes` at
    // `target`. With `fresh` the converter starts anew (no state, a
    // resampler's position and last samples, from conversions before), and
    // gives what it holds back at the end: the source is a whole run.
    // Returns false when the stream refuses.
    bool Convert(std::uint8_t* source, std::uint32_t sourceBytes, std::uint8_t* target, std::uint32_t targetBytes,
                 bool fresh, Converted& converted) noexcept {
        if (_stream == nullptr) return false;
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(ACMSTREAMHEADER);
        header.pbSrc = source;
        header.cbSrcLength = sourceBytes;
        header.pbDst = target;
        header.cbDstLength = targetBytes;
        if (::acmStreamPrepareHeader(_stream, &header, 0) != 0) return false;
        const DWORD flags = fresh ? ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END : 0;
        if (::acmStreamConvert(_stream, &header, flags) != 0) {
            ::acmStreamUnprepareHeader(_stream, &header, 0);
            return false;
        }
        ::acmStreamUnprepareHeader(_stream, &header, 0);
        converted.sourceUsed = header.cbSrcLengthUsed <= sourceBytes ? header.cbSrcLengthUsed : sourceBytes;
        converted.produced = header.cbDstLengthUsed <= targetBytes ? header.cbDstLengthUsed : targetBytes;
        return true;
    }

    void reset() noexcept {
        if (_stream != nullptr) ::acmStreamClose(_stream, 0);
        _stream = nullptr;
    }

    explicit operator bool() const noexcept { return _stream != nullptr; }

private:
    HACMSTREAM _stream = nullptr;
};

}  // namespace kestrom::aviutl::plugins::platform
