#pragma once

// The audio of an open media file as the library delivers it, whichever
// generation the plug-in is: 48,000 Hz 16-bit stereo PCM, positions and
// lengths counted at that rate. Has the plug-in deliver source samples and
// converts them: through the system converter (ACM), with the library's own
// conversion to 16-bit PCM of the source rate first for formats the
// converter refuses.
//
// Reads in any blocks give the samples of one read of the whole. At 48 kHz
// a read asks the plug-in for its own samples and converts them alone (a
// change of channels or sample size remembers nothing). At any other rate
// the output is cut into fixed pieces of whole grid periods (source and
// output grids meet every rate / gcd(rate, 48000) source samples), each
// converted as a run of its own (the converter started anew, and made to
// give what it holds back) from its first source sample, with a margin
// of source samples on both sides that settles the resampler and gives it
// the samples after the piece's end; a read copies exactly `length` samples
// out of the pieces it covers, keeping the last piece for the next read.
// Every read, in any blocks and in any order, so takes the same samples,
// whatever the converter keeps between conversions. Silence only past the
// end of the stream (or of what the plug-in delivered).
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
    // The last piece made: output samples [index x piece size, ...).
    struct Piece {
        std::int64_t index = -1;
        std::vector<std::uint8_t> samples;
    };

    // The read into `output` (4 x length bytes).
    bool Fill(std::int64_t start, std::int64_t length, const Deliver& deliver, std::uint8_t* output);
    bool FillAtOutputRate(std::int64_t start, std::int64_t length, const Deliver& deliver, std::uint8_t* output);
    // Makes piece `index` of `pieceOutput` samples into `_piece`; false
    // when the plug-in delivers nothing or the converter refuses.
    bool MakePiece(std::int64_t index, std::int64_t pieceOutput, const Deliver& deliver);
    // Has the plug-in deliver `frames` source frames at `start` into the
    // source buffer: what it returns, -1 when a size leaves 32 bits.
    int DeliverSource(std::int64_t start, std::int64_t frames, const Deliver& deliver);
    // Converts `frames` delivered frames into at most `room` samples at
    // `output`: the samples made, -1 when the converter refuses.
    std::int64_t ConvertDelivered(std::int64_t frames, std::uint8_t* output, std::int64_t room);
    bool OpenThroughPcm16();

    const WAVEFORMATEX* _source = nullptr;
    std::int64_t _sourceSamples = 0;
    WAVEFORMATEX _target{};
    Piece _piece;
    std::vector<std::uint8_t> _made;  // a piece with its margins, as converted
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
