#pragma once

// The audio of an open media file as the library delivers it, whichever
// generation the plug-in is: 48,000 Hz 16-bit stereo PCM, positions and
// lengths counted at that rate. Has the plug-in deliver source samples and
// converts them: through the system converter (ACM), with the library's own
// conversion to 16-bit PCM of the source rate first for formats the
// converter refuses.
//
// Reads in any blocks give the samples of one read of the whole: the
// conversion is one run that consecutive reads continue. Each read asks the
// plug-in for the source samples after those already converted, up to the
// one that covers its end (rounded up, and one more for a resampler that
// holds its last sample back), keeps what the converter made past the read
// for the next one, and hands over exactly `length` samples; silence only
// past the end of the stream (or of what the plug-in delivered). A read
// that does not continue the last one starts a fresh run, on a fresh
// stream, at a source sample whose 48 kHz position is whole (source and
// output grids meet every rate / gcd(rate, 48000) source samples), a little
// before the read so that the resampler has settled, and drops the samples
// before `start`: a fresh read gives what a run from the start gives there.
#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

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
    // `sourceSamples`, the stream's length in source sample frames, is never
    // read past (0 or less: not known, the plug-in's delivery tells).
    bool Open(const WAVEFORMATEX* source, bool libraryFirst, std::int32_t sourceSamples);
    // Drops both buffers, then the stream; a second call does nothing.
    void Close() noexcept;
    bool IsOpen() const noexcept { return static_cast<bool>(_stream); }

    // `length` > 0 and `start` >= 0. Null when a size leaves the 32-bit
    // range, the plug-in delivers nothing, or the converter refuses. The
    // result's first 4 x length bytes are this read's; what the stream does
    // not hold is silence.
    Buffer Read(std::int32_t start, std::int32_t length, const Deliver& deliver);
    // The same read written into `out` (a host process's section) instead
    // of the conversion's own buffer: the bytes it takes (4 x length),
    // nothing read when `out` is shorter; nothing when Read gives null.
    std::optional<std::uint64_t> ReadInto(std::int32_t start, std::int32_t length, const Deliver& deliver,
                                          std::span<std::uint8_t> out);

    // A count of source sample frames as a count at 48,000 Hz (low 32 bits).
    static std::int32_t ToOutputSamples(std::int32_t sourceSamples, std::uint32_t sourceRate);

private:
    // The conversion's run: what consecutive reads continue.
    struct Run {
        bool valid = false;
        // Whether the stream has converted anything since it was opened.
        bool streamUsed = false;
        // The next source sample frame to convert.
        std::int64_t nextSource = 0;
        // 48 kHz samples made and not yet read, from `madeStart` on.
        std::int64_t madeStart = 0;
        std::vector<std::uint8_t> made;
        std::int64_t MadeEnd() const { return madeStart + static_cast<std::int64_t>(made.size() / 4); }
    };

    // The read into `output` (4 x length bytes).
    bool Fill(std::int64_t start, std::int64_t length, const Deliver& deliver, std::uint8_t* output);
    // Starts a run that reaches `start` from a whole 48 kHz position.
    bool Restart(std::int64_t start);
    // Converts source samples until the run has made `end` (or the stream
    // ends); false when the plug-in delivers nothing or the converter refuses.
    bool MakeUpTo(std::int64_t end, const Deliver& deliver);
    // Converts `frames` delivered source frames onto the run's made samples.
    bool ConvertDelivered(std::int64_t frames);
    bool OpenStream();
    bool OpenThroughPcm16();

    const WAVEFORMATEX* _source = nullptr;
    std::int64_t _sourceSamples = 0;
    WAVEFORMATEX _target{};
    Run _run;
    platform::AudioStream _stream;
    Buffer _sourceBuffer;
    Buffer _outputBuffer;
    // For a format the converter refuses: the library turns the delivered
    // samples into 16-bit PCM of the source rate with one or two channels
    // (`_pcm16Format`, in `_pcm16Buffer`) and the stream converts that.
    std::optional<kernels::AudioSampleFormat> _sampleFormat;
    WAVEFORMATEX _pcm16Format{};
    Buffer _pcm16Buffer;
};

}  // namespace kestrom::aviutl::plugins::input
