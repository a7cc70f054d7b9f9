/*
 * Runs a filter in another process by sending it requests and passing pictures and samples through
 * one shared section. Load or ListNames must come first, since their Start makes the connection
 * that the processing calls use without a check. A processing call takes the call lock, then the
 * lane, fills the section, sends the mirrored values along, and checks the answer before copying
 * anything out. Release may come from another thread; a request it cuts short yields an empty
 * result, not an exception.
 */
#include "bridge/host_start.hpp"
#include "filter/host_process/hosted_filter.hpp"

#include <algorithm>
#include <cstring>

#include "bridge/error_transfer.hpp"
#include "bridge/filter_messages.hpp"
#include "bridge/host_fault_text.hpp"
#include "filter/setting_values.hpp"

namespace kestrom::aviutl::plugins::filter {

namespace {

using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::HostFault;
using bridge::Message;
using bridge::MessageKind;

// Upper limit in bytes (4 GiB) for the section a refused frame may ask for.
constexpr std::uint64_t kLargestFrame = std::uint64_t{1} << 32;

// Reads the fields that open both the load and the name list answers, so the order here must match
// what the host writes.
LoadResult TakeLoadFailure(BodyReader& reader) {
    LoadResult result;
    result.failure = static_cast<LoadFailure>(reader.Get<std::uint32_t>());
    result.requiredVersion = reader.Get<std::uint32_t>();
    result.hostVersion = reader.Get<std::uint32_t>();
    result.filterCount = reader.Get<std::int32_t>();
    // An unknown failure code only marks the reader as failed; the callers' Complete() check then
    // turns the answer down.
    if (result.failure > LoadFailure::NoneRegistered) reader.Fail();
    return result;
}

}  // namespace

HostedFilter::HostedFilter(bridge::HostBitness bitness, const PluginHostOptions& options)
    : _bitness(bitness), _options(options) {}

HostedFilter::~HostedFilter() { Release(); }

[[noreturn]] void HostedFilter::RaiseFault() const {
    throw ApplicationException(bridge::DescribeHostFault(_path, _bitness, _program, *_connection));
}

// The answer is refused first because the text of the exception is drawn from the connection's
// state.
[[noreturn]] void HostedFilter::RaiseUnsound() const {
    _connection->RefuseAnswer();
    RaiseFault();
}

// True means only that an answer came: its status may still be Refused or something else, so
// callers must test it before reading the body.
bool HostedFilter::Call(MessageKind kind, const BodyWriter& body, Message& answer) const {
    if (_released) return false;
    if (!_connection->Request(kind, body.Bytes(), answer)) {
        // Tested again because Release may have run while the request was waiting; a deliberate
        // shutdown is not reported as a fault.
        if (_released || _connection->Fault() == HostFault::ShutDown) return false;
        RaiseFault();
    }
    if (answer.status == AnswerStatus::Failed) bridge::RaiseDescribedError(answer.body, _path);
    return true;
}

// The path and program are stored before anything can fail, as RaiseFault puts both into its text.
void HostedFilter::Start(const std::wstring& path) {
    _path = path;
    _program = bridge::FindHostProgram(_bitness, _options.hostFolder);
    _connection = std::make_unique<bridge::HostConnection>();
    _connection->ForwardPluginLog(path);
    // The load limit runs until the filter's description is read.
    if (!bridge::StartWithLimits(*_connection, _program, _options)) RaiseFault();
    // A host of the wrong bitness is treated like an unsound answer.
    if (_connection->HostIs64Bit() != (_bitness == bridge::HostBitness::Bits64)) RaiseUnsound();
}

LoadResult HostedFilter::Load(const std::wstring& path, std::int32_t index) {
    Start(path);
    BodyWriter request;
    request.PutText(path).Put(index);
    Message answer;
    // Reached when the object was released during the load; the caller sees an ordinary load
    // failure.
    if (!Call(MessageKind::FilterLoad, request, answer)) return {LoadFailure::NotAPlugin, 0, 0, 0, {}};
    if (answer.status != AnswerStatus::Ok) RaiseUnsound();
    BodyReader reader(answer.body);
    const LoadResult result = TakeLoadFailure(reader);
    FilterDescription description;
    description.types = reader.Get<FilterFlags>();
    description.name = reader.GetText();
    description.info = reader.GetText();
    const auto count = reader.Get<std::uint32_t>();
    // Caps the count before the loop, which also stops at the first failed read, so a wrong count
    // cannot grow the list without end.
    if (count > bridge::kMaxFilterItems) reader.Fail();
    for (std::uint32_t i = 0; i < count && !reader.Failed(); ++i) description.settings.push_back(bridge::GetFilterSetting(reader));
    std::vector<FilterValue> values = bridge::GetFilterValues(reader);
    // One value per setting is required, since the same index is later used in both lists.
    if (!reader.Complete() || values.size() != description.settings.size()) RaiseUnsound();
    // The values must be of the kinds their settings hold.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!HoldsValue(description.settings[i].kind)) continue;
        try {
            values[i] = CheckedValue(description.settings[i], values[i], L"value");
        } catch (const ArgumentException&) {
            // A default outside its track's range is the filter's own: kept as it is.
            if (description.settings[i].kind != FilterSettingKind::Track || values[i].index() != 0) RaiseUnsound();
        }
    }
    // Stored only after every check has passed, so a rejected answer leaves the members as they
    // were.
    _description = std::move(description);
    {
        std::lock_guard guard(_valuesLock);
        _values = std::move(values);
    }
    // A failure the host reported is returned, not raised, and IsLoaded() stays false.
    _loaded = result.failure == LoadFailure::None;
    _connection->EndLoadLimit();
    return result;
}

LoadResult HostedFilter::ListNames(const std::wstring& path, std::vector<std::wstring>& names) {
    Start(path);
    BodyWriter request;
    request.PutText(path);
    Message answer;
    if (!Call(MessageKind::FilterNames, request, answer)) return {LoadFailure::NotAPlugin, 0, 0, 0, {}};
    if (answer.status != AnswerStatus::Ok) RaiseUnsound();
    BodyReader reader(answer.body);
    const LoadResult result = TakeLoadFailure(reader);
    const auto count = reader.Get<std::uint32_t>();
    if (count > bridge::kMaxFilterItems) reader.Fail();
    for (std::uint32_t i = 0; i < count && !reader.Failed(); ++i) names.push_back(reader.GetText());
    if (!reader.Complete()) RaiseUnsound();
    // Listing uses up the object: once released, Call sends nothing more. If an exception skips
    // this line, the destructor releases instead.
    Release();
    return result;
}

void HostedFilter::Release() noexcept {
    // The flag is set before the shutdown so that an interrupted Call finds it and returns false.
    // The call lock is not taken here, as that would wait for the very call this is meant to end.
    if (_released.exchange(true)) return;
    // Ends a call still running on another thread too; the host gets a
    // short grace period to let its filter go.
    if (_connection) _connection->Shutdown();
}

// Returns a copy made under the lock, as another call may be storing data blocks meanwhile. A
// negative item turns into a huge index, so at() throws for it too.
FilterValue HostedFilter::Value(std::int32_t item) const {
    std::lock_guard guard(_valuesLock);
    return _values.at(static_cast<std::size_t>(item));
}

void HostedFilter::SetValue(std::int32_t item, const FilterValue& value) {
    std::lock_guard guard(_valuesLock);
    _values.at(static_cast<std::size_t>(item)) = value;
}

std::vector<FilterValue> HostedFilter::Values() const {
    std::lock_guard guard(_valuesLock);
    return _values;
}

// Must read the last part of an answer, because it demands that nothing follows. Blocks are stored
// one by one, so those before a bad one are already kept when this returns false; both callers
// then raise.
bool HostedFilter::TakeWritten(BodyReader& reader) {
    const bridge::WrittenData written = bridge::GetWrittenData(reader);
    if (!reader.Complete()) return false;
    std::lock_guard guard(_valuesLock);
    for (const auto& [index, bytes] : written) {
        if (index < 0 || static_cast<std::size_t>(index) >= _values.size() ||
            _description.settings[static_cast<std::size_t>(index)].kind != FilterSettingKind::Data ||
            bytes.size() > kDataLimit) {
            return false;
        }
        _values[static_cast<std::size_t>(index)] = bytes;
    }
    return true;
}

// False means the host was shut down on purpose. A broken connection raises its fault, while a
// sound one that could not supply the memory raises the shared memory error.
bool HostedFilter::EnsureSection(std::uint64_t bytes) {
    if (_connection->EnsureSectionData(bytes)) return true;
    if (_connection->Broken()) {
        if (_released || _connection->Fault() == HostFault::ShutDown) return false;
        RaiseFault();
    }
    throw ApplicationException(_path + L" : 共有メモリを確保できませんでした。");
}

void HostedFilter::ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                                const FilterFrameContext& context, FilterImage& result) {
    // A host that has gone away leaves an empty image. Cleared only then:
    // `bgra` may be result.bgra itself, and its size kept spares resize()
    // its zero fill.
    const auto gone = [&result] {
        result.width = result.height = 0;
        result.bgra.clear();
    };
    std::lock_guard call(_callLock);
    const auto hold = _connection->HoldLane();
    if (!hold) RaiseFault();
    // Starts from the largest frame handed back so far, to spare a refused round. If a 100 x 100
    // frame (40000 bytes) comes back as 200 x 200, the first call is refused and repeated with
    // 160000, and later calls begin there.
    std::uint64_t room = std::max<std::uint64_t>(bgra.size(), _largestImage);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!EnsureSection(room)) return gone();
        // Written again on each attempt, as the section may have been enlarged in between. Once it
        // is copied, `bgra` is no longer needed for this attempt, which lets the result overwrite
        // the same buffer at the end.
        std::memcpy(_connection->WritableSectionData().data(), bgra.data(), bgra.size());
        BodyWriter request;
        bridge::PutFilterValues(request, Values());
        request.Put(width).Put(height);
        bridge::PutFilterContext(request, context);
        Message answer;
        if (!Call(MessageKind::FilterProcessImage, request, answer)) return gone();
        BodyReader reader(answer.body);
        if (answer.status == AnswerStatus::Refused) {
            // The filtered frame needs a larger section: once more with one.
            const auto needed = reader.Get<std::uint64_t>();
            // A second refusal, or a size that is no larger than the room already given, ends the
            // loop and raises, so the host cannot keep this going.
            if (!reader.Complete() || needed <= room || needed > kLargestFrame || attempt == 1) break;
            room = _largestImage = needed;
            continue;
        }
        if (answer.status != AnswerStatus::Ok) break;
        const auto outWidth = reader.Get<std::int32_t>();
        const auto outHeight = reader.Get<std::int32_t>();
        const std::span<const std::uint8_t> data = _connection->SectionData();
        // Negative sizes give a meaningless product here, but the range check below rejects them.
        // At the limit of 65536 x 65536 the product is 2^34, well within 64 bits.
        const std::uint64_t bytes = static_cast<std::uint64_t>(outWidth) * static_cast<std::uint64_t>(outHeight) * 4;
        // TakeWritten stands last because it changes the stored values, which should happen only
        // once the picture's size has been accepted.
        if (reader.Failed() || outWidth <= 0 || outHeight <= 0 || outWidth > 65536 || outHeight > 65536 ||
            bytes > data.size() || !TakeWritten(reader)) {
            break;
        }
        _largestImage = std::max(_largestImage, bytes);
        // resize() fills only what the buffer grows by; the copy writes every byte.
        result.bgra.resize(static_cast<std::size_t>(bytes));
        std::memcpy(result.bgra.data(), data.data(), static_cast<std::size_t>(bytes));
        result.width = outWidth;
        result.height = outHeight;
        return;
    }
    // Every break above ends here: a bad status, size, data block or repeated refusal.
    RaiseUnsound();
}

// The host gives back as many samples as it was sent, so one section size serves both ways and no
// retry is needed. An empty vector means the object was released.
std::vector<float> HostedFilter::ProcessAudio(std::span<const float> samples, std::int32_t channels,
                                              std::int64_t firstSample, const FilterFrameContext& context) {
    std::lock_guard call(_callLock);
    const auto hold = _connection->HoldLane();
    if (!hold) RaiseFault();
    const std::uint64_t bytes = samples.size_bytes();
    if (!EnsureSection(bytes)) return {};
    std::memcpy(_connection->WritableSectionData().data(), samples.data(), static_cast<std::size_t>(bytes));
    BodyWriter request;
    bridge::PutFilterValues(request, Values());
    // Sends the count per channel: 2048 floats in 2 channels are 1024. The channel count must not
    // be zero.
    request.Put(channels).Put(static_cast<std::int32_t>(samples.size() / static_cast<std::size_t>(channels))).Put(firstSample);
    bridge::PutFilterContext(request, context);
    Message answer;
    if (!Call(MessageKind::FilterProcessAudio, request, answer)) return {};
    BodyReader reader(answer.body);
    const std::span<const std::uint8_t> data = _connection->SectionData();
    // The status is tested first, so data blocks are taken only from an Ok answer.
    if (answer.status != AnswerStatus::Ok || !TakeWritten(reader) || bytes > data.size()) RaiseUnsound();
    std::vector<float> out(samples.size());
    std::memcpy(out.data(), data.data(), static_cast<std::size_t>(bytes));
    return out;
}

}  // namespace kestrom::aviutl::plugins::filter
