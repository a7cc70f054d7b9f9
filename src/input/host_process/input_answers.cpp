/*
 * Decodes the answers an input host sends back and turns each into a value the caller can act on.
 * A checker runs a BodyReader over the body in wire order, asks at the end whether it came out
 * complete, and only then lets the decoded fields count. Read answers start with the verdict Bad
 * and are raised from it once their checks have passed, so an early return means rejection.
 * Nothing is copied from the section: accepted bytes are a span into it, valid only while that
 * memory is. No state is kept between calls.
 */
#include "input/host_process/input_answers.hpp"

#include "input/decoded_forms.hpp"
#include "pixels/frame_layouts.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::FrameForm;

bool SameValues(const bridge::MediaValues& a, const bridge::MediaValues& b) noexcept {
    return a.types == b.types && a.width == b.width && a.height == b.height && a.frameRateBase == b.frameRateBase &&
           a.frameRateScale == b.frameRateScale && a.frameCount == b.frameCount &&
           a.audioSampleCount == b.audioSampleCount;
}

// A Refused read answer: the room it needs, if that is more than was made
// and no more than `bound`.
ReadAnswer CheckRefused(std::span<const std::uint8_t> body, std::uint64_t room, std::uint64_t bound) {
    BodyReader reader(body);
    const auto needed = reader.Get<std::uint64_t>();
    ReadAnswer answer;
    // The answer is still Bad here. With room 1000 and bound 5000, a request for 3000 becomes
    // NeedRoom, while 800 (already there) and 6000 (over the bound) stay Bad.
    if (!reader.Complete() || needed <= room || needed > bound) return answer;
    answer.verdict = ReadVerdict::NeedRoom;
    answer.room = needed;
    return answer;
}

}  // namespace

std::uint64_t LargestFrameBytes(std::int32_t width, std::int32_t height) noexcept {
    if (width <= 0 || height <= 0) return 0;
    // Below 2^35 a row, 2^31 rows: the product may pass 64 bits, then it is
    // the largest of them.
    const auto row = static_cast<std::uint64_t>(kernels::DibStride(64, width));
    const auto rows = static_cast<std::uint64_t>(height);
    // Dividing first finds an overflow without causing one; row is above 0 because width is. For
    // 1920 x 1080 a row is 15360 bytes and the result 16588800.
    return rows > UINT64_MAX / row ? UINT64_MAX : row * rows;
}

bool SameOpenFile(const bridge::MediaState& a, const bridge::MediaState& b) noexcept {
    // Once both sides are known to agree on having info, testing a.info alone allows both to be
    // dereferenced below.
    if (a.path != b.path || a.info.has_value() != b.info.has_value()) return false;
    if (a.info && !SameValues(*a.info, *b.info)) return false;
    return a.videoTracks == b.videoTracks && a.audioTracks == b.audioTracks;
}

bool CloseLeaves(const bridge::MediaState& before, const bridge::MediaState& after) noexcept {
    // No file means info and path are both gone; a state that lost just one of them passes only if
    // it equals the one before.
    return (!after.info && !after.path) || SameOpenFile(before, after);
}

std::optional<LoadAnswer> CheckLoadAnswer(AnswerStatus status, std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    LoadAnswer answer;
    answer.result.failure = static_cast<LoadFailure>(reader.Get<std::uint32_t>());
    answer.result.requiredVersion = reader.Get<std::uint32_t>();
    answer.result.hostVersion = reader.Get<std::uint32_t>();
    answer.description.types = reader.Get<InputFlags>();
    answer.description.name = reader.GetText();
    answer.description.fileFilter = reader.GetText();
    answer.description.info = reader.GetText();
    // A plug-in that failed to load still comes with status Ok, its failure being carried in the
    // body; another status means there is no load result to use.
    if (status != AnswerStatus::Ok || !reader.Complete() || answer.result.failure > LoadFailure::NoneRegistered)
        return std::nullopt;
    return answer;
}

// The status is not looked at here, so the caller has to judge it. A wrong `withResult` would
// shift every later field by the leading bool.
std::optional<StateAnswer> CheckStateAnswer(std::span<const std::uint8_t> body, bool withResult) {
    BodyReader reader(body);
    StateAnswer answer;
    if (withResult) answer.result = reader.GetBool();
    answer.state = bridge::GetMediaState(reader);
    if (!reader.Complete()) return std::nullopt;
    return answer;
}

std::optional<bool> CheckBoolAnswer(AnswerStatus status, std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    const bool value = reader.GetBool();
    if (status != AnswerStatus::Ok || !reader.Complete()) return std::nullopt;
    return value;
}

ReadAnswer CheckImageAnswer(AnswerStatus status, std::span<const std::uint8_t> body,
                            std::span<const std::uint8_t> section, std::int32_t width, std::int32_t height,
                            std::uint64_t room) {
    ReadAnswer answer;
    const std::uint64_t bound = LargestFrameBytes(width, height);
    // A bound of 0 means width or height is not positive; past this line both are above 0, which
    // the unsigned size arithmetic below relies on.
    if (bound == 0) return answer;
    if (status == AnswerStatus::Refused) return CheckRefused(body, room, bound);
    if (status != AnswerStatus::Ok) return answer;
    BodyReader reader(body);
    answer.form = reader.Get<FrameForm>();
    const auto bytes = reader.Get<std::uint64_t>();
    // Failed, not Complete, because the fields of the form are still unread. The size test must
    // precede `first`, which requires a count within the span.
    if (reader.Failed() || bytes > section.size() || bytes > bound) return answer;
    // Set before the form is checked, so these bytes mean something only with the verdict Frame.
    answer.bytes = section.first(static_cast<std::size_t>(bytes));
    RawFrame& raw = answer.raw;
    switch (answer.form) {
        case FrameForm::None:
            if (reader.Complete()) answer.verdict = ReadVerdict::Nothing;
            return answer;
        case FrameForm::Converted:
            // The output frame itself: exactly width x height x 4.
            if (reader.Complete() && bytes == static_cast<std::uint64_t>(kernels::BgraStride(width)) * height)
                answer.verdict = ReadVerdict::Frame;
            return answer;
        case FrameForm::Decoded: {
            raw.kind = RawFrameKind::Dib;
            raw.width = reader.Get<std::int32_t>();
            raw.height = reader.Get<std::int32_t>();
            raw.topDown = reader.GetBool();
            raw.dibFormat = reader.Get<kernels::DibPixelFormat>();
            // One of the forms a decompressor is offered, of the file's
            // size, exactly as large as that form is.
            const std::int64_t expected = DecodedPictureBytes(raw.dibFormat, raw.topDown, width, height);
            // `expected` is tested for above 0 before its cast, as a negative value would turn
            // into a huge unsigned one.
            if (reader.Complete() && raw.width == width && raw.height == height && expected > 0 &&
                bytes == static_cast<std::uint64_t>(expected))
                answer.verdict = ReadVerdict::Frame;
            return answer;
        }
        // Unlike the other two picture forms, the byte count is not matched to an exact size here,
        // only held to the bound and the section.
        case FrameForm::Raw: {
            raw.kind = reader.Get<RawFrameKind>();
            raw.width = reader.Get<std::int32_t>();
            raw.height = reader.Get<std::int32_t>();
            raw.topDown = reader.GetBool();
            raw.dibFormat = reader.Get<kernels::DibPixelFormat>();
            raw.palette = reader.GetBytes();
            // The frame must be the file's size; the kernels check every
            // span against the sizes they are given.
            if (reader.Complete() && raw.width == width && raw.height == height && raw.palette.size() <= 1024 &&
                raw.kind >= RawFrameKind::Dib && raw.kind <= RawFrameKind::Yc48)
                answer.verdict = ReadVerdict::Frame;
            return answer;
        }
    }
    // Reached by a form value that matches no case; the verdict is still Bad.
    return answer;
}

ReadAnswer CheckAudioAnswer(AnswerStatus status, std::span<const std::uint8_t> body,
                            std::span<const std::uint8_t> section, std::uint64_t expected, std::uint64_t front,
                            std::uint64_t room) {
    ReadAnswer answer;
    if (status == AnswerStatus::Refused) return CheckRefused(body, room, front + expected);
    if (status != AnswerStatus::Ok) return answer;
    BodyReader reader(body);
    const bool read = reader.GetBool();
    const auto bytes = reader.Get<std::uint64_t>();
    const auto offset = reader.Get<std::uint64_t>();
    if (!reader.Complete()) return answer;
    // Size and offset must be present in the body even when nothing was read, but their values are
    // then ignored.
    if (!read) {
        answer.verdict = ReadVerdict::Nothing;
        return answer;
    }
    // Exactly the length asked for, anywhere in the section.
    if (bytes != expected || offset > section.size() || bytes > section.size() - offset) return answer;
    // The offset was compared first, so the subtraction above cannot wrap: in a section of 1000,
    // offset 900 leaves 100 and an expected 200 is rejected. Both casts are lossless, as neither
    // value exceeds the section's size.
    answer.bytes = section.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(bytes));
    answer.verdict = ReadVerdict::Audio;
    return answer;
}

}  // namespace kestrom::aviutl::plugins::input
