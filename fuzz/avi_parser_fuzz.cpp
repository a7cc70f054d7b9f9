// The AVI input plug-in's portable reader over any file (AVI 1.0 and OpenDML,
// with idx1, OpenDML indexes or none): opening, the frame
// rate, the room a host gives a frame of the declared dimensions, every
// frame's size and bytes, the audio stream's layout and its
// samples read at positions the input picks. A malformed file must be
// refused or read within its bounds, never past them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio_layout.hpp"
#include "audio_sample_reader.hpp"
#include "avi_file.hpp"
#include "byte_source.hpp"
#include "fuzz_bytes.hpp"
#include "host_frame_bytes.hpp"

namespace {

using namespace kestrom::examples::avi;
using kestrom::fuzz::Fail;

// Bounds on the work one input may cause, so that a file claiming huge
// counts tries the checks without making the run slow.
constexpr std::size_t kMaxFrames = 2048;
constexpr std::uint64_t kMaxFrameBytesRead = 1 << 22;
constexpr std::uint64_t kMaxAudioSamples = 1 << 16;

// Stands in for the system's decoder: fills what it is given room for, from
// the blocks' own bytes, and says how much it wrote.
class FillingDecoder final : public AudioBlockDecoder {
public:
    std::size_t Decode(std::span<const std::uint8_t> blocks, std::span<std::uint8_t> out) override {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = blocks.empty() ? 0 : blocks[i % blocks.size()];
        return out.size();
    }
};

void ReadFrames(AviFile& file) {
    const std::size_t frames = std::min(file.Video()->frames.size(), kMaxFrames);
    std::uint64_t bytesRead = 0;
    for (std::size_t n = 0; n <= frames && bytesRead < kMaxFrameBytesRead; ++n) {
        const std::optional<std::uint32_t> size = file.FrameSize(n);
        if (file.IsKeyFrame(n) && n >= file.Video()->frames.size()) Fail("a frame past the end is a key frame");
        if (!size) {
            std::vector<std::uint8_t> out(16);
            if (file.ReadFrame(n, out)) Fail("a frame without a size was read");
            continue;
        }
        if (*size > kMaxFrameBytesRead) continue;
        std::vector<std::uint8_t> out(*size);
        const std::optional<std::uint32_t> read = file.ReadFrame(n, out);
        if (read && *read != *size) Fail("a frame read gave another size than FrameSize");
        bytesRead += *size;
        if (*size > 0) {
            std::vector<std::uint8_t> shorter(*size - 1);
            if (file.ReadFrame(n, shorter)) Fail("a frame was read into a buffer too short for it");
        }
    }
}

void ReadAudio(AviFile& file, kestrom::fuzz::FuzzBytes& in) {
    const AviAudioStream& stream = *file.Audio();
    std::vector<std::uint8_t> raw(in.TakeUInt16() % 4096);
    const std::uint64_t position = stream.totalBytes == 0 ? 0 : in.TakeUInt32() % (stream.totalBytes + 16);
    if (file.ReadAudio(position, raw) > raw.size()) Fail("an audio read copied more than asked");

    const std::optional<AudioLayout> layout = DescribeAudio(stream.format);
    if (!layout) return;
    if (layout->deliveredFormat.size() < 18) Fail("a delivered format is shorter than a WAVEFORMATEX");
    AudioSampleReader reader(file, *layout, std::make_unique<FillingDecoder>());
    const std::uint64_t count = reader.SampleCount();
    const std::uint64_t frameBytes = layout->deliveredBlockAlign;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t start = count == 0 ? in.TakeUInt32() : in.TakeUInt32() % (count + 2);
        const std::uint64_t length = in.TakeUInt16() % kMaxAudioSamples;
        // Room for fewer samples than asked now and then.
        const std::uint64_t room = (in.TakeByte() & 1) != 0 ? length / 2 : length;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min<std::uint64_t>(room * frameBytes, 1 << 22)));
        const std::uint64_t delivered = reader.Read(start, length, out);
        if (delivered > length) Fail("more samples were delivered than asked for");
        if (frameBytes != 0 && delivered * frameBytes > out.size()) Fail("samples were delivered past the buffer");
        if (start >= count && delivered != 0) Fail("samples were delivered past the end of the stream");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes steer the reads; the rest is the file.
    kestrom::fuzz::FuzzBytes steer(data, std::min<std::size_t>(size, 32));
    const std::size_t steerBytes = std::min<std::size_t>(size, 32);
    std::vector<std::uint8_t> fileBytes(data + steerBytes, data + size);

    AviOpenResult opened = AviFile::Open(std::make_unique<MemoryByteSource>(std::move(fileBytes)));
    if (!opened.file) {
        if (opened.error == AviError::None) Fail("a refused file gave no reason");
        return 0;
    }
    AviFile& file = *opened.file;
    if (!file.Video() && !file.Audio()) Fail("an opened file has no stream");
    if (file.Video()) {
        if (const auto rate = file.VideoFrameRate(); rate && (rate->base <= 0 || rate->scale <= 0)) {
            Fail("a frame rate is not positive");
        }
        // Any declared dimensions: a whole number of 4-byte rows, or the
        // most 64 bits hold, never a product that overflowed.
        const std::uint64_t room = HostFrameBufferBytes(file.Video()->format);
        if (room != UINT64_MAX && room % 4 != 0) Fail("a frame's room is not whole 4-byte rows");
        ReadFrames(file);
    }
    if (file.Audio()) ReadAudio(file, steer);
    return 0;
}
