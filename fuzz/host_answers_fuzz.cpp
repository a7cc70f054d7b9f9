// The caller's side of the conversation with a host process: the checks of
// every answer a host gives (load, state, frame, audio, the output plug-in's
// description and settings, an error's text) against the section and what
// the caller holds. Whatever the host wrote, an answer is refused or what it
// yields lies inside the section and is of the size the caller expects; a
// frame taken is converted into a buffer of exactly the described size, so
// the address sanitizer sees any read or write past either.
//
// Input: a selector byte; the caller's values (status, dimensions, sizes);
// a body of a length the input gives; the rest is the section's data area.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bridge/error_transfer.hpp"
#include "fuzz_bytes.hpp"
#include "input/host_process/input_answers.hpp"
#include "output/host_process/output_answers.hpp"
#include "pixels/frame_layouts.hpp"

namespace {

namespace in = kestrom::aviutl::plugins::input;
namespace out = kestrom::aviutl::plugins::output;
namespace bridge = kestrom::aviutl::plugins::bridge;
using kestrom::fuzz::Fail;
using kestrom::fuzz::FuzzBytes;

bool Inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckImage(FuzzBytes& input, bridge::AnswerStatus status) {
    const std::int32_t width = input.TakeDimension();
    const std::int32_t height = input.TakeDimension();
    const std::uint64_t room = input.TakeUInt32();
    const auto yuy2 = static_cast<kestrom::aviutl::plugins::Yuy2ScaleType>(input.TakeByte() & 1);
    const std::vector<std::uint8_t> body = input.TakeBytes(input.TakeUInt16());
    const std::vector<std::uint8_t> section = input.TakeRest();
    // The caller asks only for files of a sound size (hosted_input.cpp).
    if (width <= 0 || height <= 0 || std::int64_t{width} * height > INT32_MAX / 4) return;
    const in::ReadAnswer read = in::CheckImageAnswer(status, body, section, width, height, room);
    const std::uint64_t bound = in::LargestFrameBytes(width, height);
    if (read.verdict == in::ReadVerdict::NeedRoom && (read.room <= room || read.room > bound))
        Fail("a frame's room beyond the bound is asked for");
    if (read.verdict != in::ReadVerdict::Frame) return;
    if (!Inside(read.bytes, section) || read.bytes.size() > bound) Fail("a frame outside the section is taken");
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kestrom::aviutl::plugins::kernels::BgraStride(width)) *
                                    static_cast<std::size_t>(height));
    if (read.form == bridge::FrameForm::Converted) {
        if (read.bytes.size() != frame.size()) Fail("a converted frame of another size is taken");
        return;
    }
    if (read.raw.width != width || read.raw.height != height) Fail("a frame of another size is taken");
    in::ConvertRawFrame(read.raw, read.bytes, frame, yuy2);
}

void CheckAudio(FuzzBytes& input, bridge::AnswerStatus status) {
    const std::uint64_t expected = input.TakeUInt16();
    const std::uint64_t front = input.TakeUInt16();
    const std::uint64_t room = input.TakeUInt32();
    const std::vector<std::uint8_t> body = input.TakeBytes(input.TakeUInt16());
    const std::vector<std::uint8_t> section = input.TakeRest();
    const in::ReadAnswer read = in::CheckAudioAnswer(status, body, section, expected, front, room);
    if (read.verdict == in::ReadVerdict::NeedRoom && (read.room <= room || read.room > front + expected))
        Fail("audio room beyond the bound is asked for");
    if (read.verdict == in::ReadVerdict::Audio && (!Inside(read.bytes, section) || read.bytes.size() != expected))
        Fail("audio outside the section or of another length is taken");
}

void CheckState(std::span<const std::uint8_t> body, bool withResult) {
    const std::optional<in::StateAnswer> taken = in::CheckStateAnswer(body, withResult);
    if (!taken) return;
    // A state always leaves a close of itself sound.
    if (!in::CloseLeaves(taken->state, taken->state) || !in::CloseLeaves(taken->state, {}))
        Fail("a close of the same state is refused");
}

void CheckConfigBytes(FuzzBytes& input) {
    const std::vector<std::uint8_t> sizeBody = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> body = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> section = input.TakeRest();
    const std::optional<out::ConfigSize> size = out::CheckConfigSizeAnswer(sizeBody);
    if (!size) return;
    if (size->has ? size->bytes == 0 || size->bytes > out::kMaxHostedConfigBytes : size->bytes != 0)
        Fail("a settings size beyond the bound is taken");
    const auto bytes = out::CheckConfigBytesAnswer(body, section, size->bytes);
    if (bytes && (!Inside(*bytes, section) || bytes->size() != size->bytes))
        Fail("settings outside the section or of another length are taken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes input(data, size);
    const std::uint8_t which = input.TakeByte();
    const auto status = static_cast<bridge::AnswerStatus>(input.TakeByte() & 3);
    switch (which % 10) {
        case 0: CheckImage(input, status); break;
        case 1: CheckAudio(input, status); break;
        case 2: CheckState(input.TakeRest(), true); break;
        case 3: CheckState(input.TakeRest(), false); break;
        case 4: in::CheckLoadAnswer(status, input.TakeRest()); break;
        case 5: in::CheckBoolAnswer(status, input.TakeRest()); break;
        case 6: out::CheckDescribeAnswer(input.TakeRest()); break;
        case 7: out::CheckConfigTextAnswer(input.TakeRest()); break;
        case 8: CheckConfigBytes(input); break;
        case 9:
            if (bridge::DescribedErrorText(input.TakeRest(), L"fallback").empty()) Fail("an error without a text");
            break;
    }
    return 0;
}
