#pragma once

// The audio of an open media file as the library delivers it, whichever
// generation the plug-in is: 48,000 Hz 16-bit stereo PCM, positions and
// lengths counted at that rate. Scales positions to the source rate, grows
// the buffers, has the plug-in deliver source samples and converts them:
// through the system converter (ACM), with the library's own conversion to
// 16-bit PCM of the source rate first for formats the converter refuses.

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "input/input_backend.hpp"
#include "pixels/audio_sample_format.hpp"
#include "platform/audio_stream.hpp"

namespace kestrom::aviutl::plugins::input {

class AudioConversion {
public:
    // Has the plug-in write `length` source sample frames from `start` into
    // `buffer`; answers how many it wrote (0 or less: failure).
    using Deliver = std::function<int(std::int32_t start, std::int32_t length, void* buffer)>;

    // Opens the conversion from `source`, which must stay valid and
    // unchanged-in-place until Close (the plug-in's record, or a copy).
    // With `libraryFirst` the library's conversion to 16-bit PCM runs first
    // even when the converter would take the format itself. False for a
    // rate or block size of 0 and for formats neither path converts.
    bool Open(const WAVEFORMATEX* source, bool libraryFirst);
    // Drops both buffers, then the stream; a second call does nothing.
    void Close() noexcept;
    bool IsOpen() const noexcept { return static_cast<bool>(_stream); }

    // `length` > 0 and `start` >= 0. Null when a size leaves the 32-bit
    // range, the plug-in delivers nothing, or the converter refuses. The
    // result's first 4 x length bytes are this read's; what the plug-in or
    // the converter did not produce is silence.
    Buffer Read(std::int32_t start, std::int32_t length, const Deliver& deliver);
    // The same read written into `out` (a host process's section) instead
    // of the conversion's own buffer: the bytes it takes (4 x length),
    // nothing read when `out` is shorter; nothing when Read gives null.
    std::optional<std::uint64_t> ReadInto(std::int32_t start, std::int32_t length, const Deliver& deliver,
                                          std::span<std::uint8_t> out);

    // A count of source sample frames as a count at 48,000 Hz (low 32 bits).
    static std::int32_t ToOutputSamples(std::int32_t sourceSamples, std::uint32_t sourceRate);

private:
    std::optional<std::int32_t> ToSourceSamples(std::int32_t outputSamples) const;
    // Sizes the source buffers for `length`, and the output buffer too
    // when `withOutput`.
    bool UpdateBuffers(std::int32_t length, bool withOutput);
    // Has the plug-in deliver the read and converts it into `output`
    // (4 x length bytes), silence where nothing came.
    bool Convert(std::int32_t start, std::int32_t length, const Deliver& deliver, std::uint8_t* output);
    bool OpenThroughPcm16();

    const WAVEFORMATEX* _source = nullptr;
    WAVEFORMATEX _target{};
    platform::AudioStream _stream;
    Buffer _sourceBuffer;
    Buffer _outputBuffer;
    // For a format the converter refuses: the library turns the delivered
    // samples into 16-bit PCM of the source rate with one or two channels
    // (`_pcm16Format`, in `_pcm16Buffer`) and the stream converts that.
    std::optional<kernels::AudioSampleFormat> _sourceSamples;
    WAVEFORMATEX _pcm16Format{};
    Buffer _pcm16Buffer;
};

}  // namespace kestrom::aviutl::plugins::input
