/*
 * Answers filter requests arriving as messages, by running a filter backend in this process.
 * Handle picks the method; Load makes the backend that later processing requests use, so it must
 * succeed before them. A processing request carries a full set of values in its body and its
 * pixels or samples in the session's section, where the result replaces them. TakeValues sets the
 * values before the call, and PutWritten reports the data blocks that differ after it.
 */
#include "host/filter_service.hpp"

// Only the 64-bit host hosts filters so far: the 32-bit build has no
// in-process filter backend yet.
#if defined(_WIN64)

#include <cstring>

#include "bridge/filter_messages.hpp"
#include "filter/setting_values.hpp"
#include "platform/gdiplus_startup.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

namespace {

// Load and Names both start their answers with these fields, so a reader must take them in this
// same order.
void PutLoadFailure(BodyWriter& body, const filter::LoadResult& loaded) {
    body.Put(static_cast<std::uint32_t>(loaded.failure)).Put(loaded.requiredVersion).Put(loaded.hostVersion);
    body.Put(loaded.filterCount);
}

}  // namespace

void FilterService::Release() noexcept {
    // The backend object itself stays after a release, which is why Handle tests IsLoaded as well
    // as the pointer.
    if (_backend) _backend->Release();
    _image = {};
}

bool FilterService::Handle(const Message& request) {
    const MessageKind kind = request.kind;
    try {
        if (kind == MessageKind::FilterLoad) return Load(request);
        if (kind == MessageKind::FilterNames) return Names(request);
        // Release comes before the test for a loaded filter, so releasing twice is answered
        // normally.
        if (kind == MessageKind::FilterRelease) {
            Release();
            return _session.Answer(kind, BodyWriter());
        }
        // Nothing loaded: a caller that asks anyway gets a refusal.
        if (!_backend || !_backend->IsLoaded()) return _session.Answer(kind, AnswerStatus::Refused, {});
        if (kind == MessageKind::FilterProcessImage) return ProcessImage(request);
        if (kind == MessageKind::FilterProcessAudio) return ProcessAudio(request);
        return _session.Answer(kind, AnswerStatus::Unknown, {});
    } catch (...) {
        return _session.AnswerFailure(kind);
    }
}

bool FilterService::Load(const Message& request) {
    BodyReader reader(request.body);
    const std::wstring path = reader.GetText();
    const auto index = reader.Get<std::int32_t>();
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    // The earlier filter goes before the new one is tried, so a failed load leaves nothing loaded.
    Release();
    // As the editor does, GDI+ runs before any plug-in loads.
    platform::StartGdiplusForPlugins();
    _backend = filter::MakeInProcessBackend();
    const filter::LoadResult loaded = _backend->Load(path, index);
    BodyWriter body;
    PutLoadFailure(body, loaded);
    const filter::FilterDescription& description = _backend->Description();
    // A failed load writes the same fields in the same order, only empty: no types, empty texts, a
    // count of 0 and no values.
    const bool ok = loaded.failure == filter::LoadFailure::None;
    body.Put(ok ? description.types : FilterFlags::None).PutText(ok ? description.name : L"");
    body.PutText(ok ? description.info : L"");
    const std::uint32_t count = ok ? static_cast<std::uint32_t>(description.settings.size()) : 0;
    body.Put(count);
    std::vector<FilterValue> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        PutFilterSetting(body, description.settings[i]);
        // Settings without a value get false as a filler, so that position i in the list still
        // belongs to setting i.
        values.push_back(filter::HoldsValue(description.settings[i].kind) ? _backend->Value(static_cast<std::int32_t>(i))
                                                                          : FilterValue(false));
    }
    PutFilterValues(body, values);
    // This must come after the body is filled, because description refers into the backend.
    if (!ok) Release();
    return _session.Answer(request.kind, body);
}

bool FilterService::Names(const Message& request) {
    BodyReader reader(request.body);
    const std::wstring path = reader.GetText();
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    platform::StartGdiplusForPlugins();
    // A backend of its own lists the names, so the filter already loaded in _backend stays as it
    // is.
    const auto backend = filter::MakeInProcessBackend();
    std::vector<std::wstring> names;
    const filter::LoadResult listed = backend->ListNames(path, names);
    BodyWriter body;
    PutLoadFailure(body, listed);
    body.Put(static_cast<std::uint32_t>(names.size()));
    for (const auto& name : names) body.PutText(name);
    return _session.Answer(request.kind, body);
}

// Returns false, with nothing set, when the count differs from the settings. A value that
// CheckedValue refuses throws instead, and the values before it are then already set; Handle turns
// the exception into an answer.
bool FilterService::TakeValues(const std::vector<FilterValue>& values) {
    const auto& settings = _backend->Description().settings;
    if (values.size() != settings.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!filter::HoldsValue(settings[i].kind)) continue;
        // The caller's side checked them; checked again, as anything from the pipe.
        _backend->SetValue(static_cast<std::int32_t>(i), filter::CheckedValue(settings[i], values[i], L"value"));
    }
    return true;
}

void FilterService::PutWritten(BodyWriter& body, const std::vector<FilterValue>& sent) const {
    WrittenData written;
    const auto& settings = _backend->Description().settings;
    for (std::size_t i = 0; i < settings.size() && i < sent.size(); ++i) {
        if (settings[i].kind != FilterSettingKind::Data) continue;
        FilterValue now = _backend->Value(static_cast<std::int32_t>(i));
        // Only blocks that changed during the call are listed, by setting index, so an untouched
        // block costs nothing in the answer.
        if (now != sent[i]) written.emplace_back(static_cast<std::int32_t>(i), std::get<std::vector<std::uint8_t>>(now));
    }
    PutWrittenData(body, written);
}

bool FilterService::ProcessImage(const Message& request) {
    BodyReader reader(request.body);
    const std::vector<FilterValue> values = GetFilterValues(reader);
    const auto width = reader.Get<std::int32_t>();
    const auto height = reader.Get<std::int32_t>();
    const FilterFrameContext context = GetFilterContext(reader);
    const std::span<std::uint8_t> data = _session.SectionData();
    // Four bytes a pixel: 1920 x 1080 gives 8294400. A negative size wraps here, but the tests
    // below refuse it before the number is used.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    // TakeValues stands last in the chain, so a request with a bad size or an incomplete body
    // changes no value.
    if (!reader.Complete() || width <= 0 || height <= 0 || width > 65536 || height > 65536 || bytes > data.size() ||
        !TakeValues(values)) {
        return _session.Answer(request.kind, AnswerStatus::Refused, {});
    }
    // The result straight into the section when it fits: no copy of the frame on this side.
    FilterImage& image = _image;
    // The section is both input and room: the frame fills its first bytes, and the result may use
    // all of it. On false, the pixels are in image.bgra and still have to be copied.
    if (!_backend->ProcessImageToRoom(data.first(static_cast<std::size_t>(bytes)), width, height, context, data, image)) {
        if (image.bgra.size() > data.size()) {
            BodyWriter body;
            // This refusal carries the byte count the result needs, unlike the refusals with an
            // empty body.
            body.Put<std::uint64_t>(image.bgra.size());
            return _session.Answer(request.kind, AnswerStatus::Refused, body.Bytes());
        }
        std::memcpy(data.data(), image.bgra.data(), image.bgra.size());
    }
    BodyWriter body;
    // The size comes from the result, not from the request, as the two may differ.
    body.Put(image.width).Put(image.height);
    PutWritten(body, values);
    return _session.Answer(request.kind, body);
}

bool FilterService::ProcessAudio(const Message& request) {
    BodyReader reader(request.body);
    const std::vector<FilterValue> values = GetFilterValues(reader);
    const auto channels = reader.Get<std::int32_t>();
    const auto count = reader.Get<std::int32_t>();
    const auto firstSample = reader.Get<std::int64_t>();
    const FilterFrameContext context = GetFilterContext(reader);
    const std::span<std::uint8_t> data = _session.SectionData();
    // Four bytes a sample, over all channels: 2 channels of 1024 make 8192 bytes. Even the largest
    // positive int32 for both stays below 2^64, so the product cannot wrap.
    const std::uint64_t bytes = static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(count) * 4;
    if (!reader.Complete() || channels <= 0 || count < 0 || firstSample < 0 || bytes > data.size() || !TakeValues(values)) {
        return _session.Answer(request.kind, AnswerStatus::Refused, {});
    }
    std::vector<float> samples(static_cast<std::size_t>(bytes / 4));
    // A count of 0 is allowed and still reaches the backend; only the copies are skipped, as an
    // empty vector's pointer may be null.
    if (bytes != 0) std::memcpy(samples.data(), data.data(), static_cast<std::size_t>(bytes));
    const std::vector<float> out = _backend->ProcessAudio(samples, channels, firstSample, context);
    // Audio must keep its length, since the copy back uses the request's byte count and the answer
    // carries no new one.
    if (out.size() != samples.size()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    if (bytes != 0) std::memcpy(data.data(), out.data(), static_cast<std::size_t>(bytes));
    BodyWriter body;
    PutWritten(body, values);
    return _session.Answer(request.kind, body);
}

}  // namespace kestrom::aviutl::plugins::bridge::host

#else

namespace kestrom::aviutl::plugins::bridge::host {

void FilterService::Release() noexcept {}

// Without a backend in this build, every kind of request gets the same Unknown answer, loading and
// releasing included.
bool FilterService::Handle(const Message& request) { return _session.Answer(request.kind, AnswerStatus::Unknown, {}); }

}  // namespace kestrom::aviutl::plugins::bridge::host

#endif
