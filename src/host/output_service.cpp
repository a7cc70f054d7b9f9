/*
 * Runs an output plug-in for requests that arrive as messages. Handle first takes load and unload,
 * which move a use count that decides when the backend is loaded and let go. The remaining
 * requests need a backend; a case either answers by itself or breaks out to the refusal at the
 * end. Execute runs a whole job inside one request, its callbacks going over the job's own lane,
 * and may leave the job's end and the answer to the `_ending` thread.
 */
#include "host/output_service.hpp"

#include <algorithm>

#include "bridge/error_transfer.hpp"
#include "host/remote_output_info.hpp"
#include "bridge/output_messages.hpp"

#if defined(_WIN64)
#include "output/second_generation/backend.hpp"
namespace generation = kestrom::aviutl::plugins::output::second_generation;
#else
#include "output/first_generation/backend.hpp"
namespace generation = kestrom::aviutl::plugins::output::first_generation;
#endif

namespace kestrom::aviutl::plugins::bridge::host {

// The count is raised before Load, so on a throw EndPlugin takes it from 1 back to 0 and unloads.
// Further loads only count: load, load, unload, unload reaches the backend's Load and Unload once
// each.
void OutputService::BeginPlugin() {
    if (_backend == nullptr) throw ApplicationException(L"");
    if (_uses++ == 0) {
        try {
            _backend->Load();
        } catch (...) {
            // What was loaded stays recorded for the unload, which follows.
            EndPlugin();
            throw;
        }
    }
}

// The count stops at 0, so an unload too many, or one after a failed load, does nothing. The
// backend object stays and can be loaded again.
void OutputService::EndPlugin() noexcept {
    if (_uses > 0 && --_uses == 0 && _backend) _backend->Unload();
}

void OutputService::Release() noexcept {
    // A handed-over job ends before its plug-in goes.
    if (_ending.joinable()) _ending.join();
    while (_uses > 0) EndPlugin();
}

bool OutputService::Handle(const Message& request) {
    const MessageKind kind = request.kind;
    try {
        BodyReader reader(request.body);
        BodyWriter body;
        switch (kind) {
            case MessageKind::OutputLoad: {
                const std::wstring path = reader.GetText();
                const std::wstring fileName = reader.GetText();
                if (!reader.Complete()) break;
                // Path and file name matter only for the first load; later ones reuse the backend
                // made then.
                if (_backend == nullptr) _backend = std::make_unique<generation::Backend>(path, fileName);
                BeginPlugin();
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputUnload:
                EndPlugin();
                return _session.Answer(kind, body);
            default: break;
        }
        if (_backend == nullptr) return _session.Answer(kind, AnswerStatus::Refused, {});
        switch (kind) {
            case MessageKind::OutputDescribe: {
                const output::PluginDescription d = _backend->Describe();
                body.Put(d.types).PutText(d.pluginName).PutText(d.fileFilter).PutText(d.pluginInfo);
                body.PutBool(d.hasConfig).PutBool(d.hasConfigText).PutBool(d.keepsProjectConfig);
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputCanSetConfig:
                body.PutBool(_backend->TakesConfig());
                return _session.Answer(kind, body);
            case MessageKind::OutputSetConfig: {
                const auto size = reader.Get<std::uint64_t>();
                const std::span<std::uint8_t> data = _session.SectionData();
                // `size` comes from the other process and is held against the section first,
                // because `first` must not be given more than the span holds.
                if (!reader.Complete() || size > data.size()) break;
                body.PutBool(_backend->GiveConfig(data.first(static_cast<std::size_t>(size))));
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputGetConfig:
                _keptConfig = _backend->TakeConfig();
                // The flag tells no configuration (false, 0) from an empty one (true, 0). Only the
                // size goes out here; the bytes wait for a request of their own.
                body.PutBool(_keptConfig.has_value()).Put<std::uint64_t>(_keptConfig ? _keptConfig->size() : 0);
                return _session.Answer(kind, body);
            case MessageKind::OutputGetConfigBytes: {
                const std::span<std::uint8_t> data = _session.SectionData();
                // A section still too small is refused with the bytes kept, so they can be asked
                // for again; they are dropped once copied.
                if (!_keptConfig || _keptConfig->size() > data.size()) break;
                std::copy(_keptConfig->begin(), _keptConfig->end(), data.begin());
                body.Put<std::uint64_t>(_keptConfig->size());
                _keptConfig.reset();
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputShowConfig: {
                const auto owner = reader.Get<std::uint64_t>();
                if (!reader.Complete()) break;
                body.PutBool(_backend->CallConfig(reinterpret_cast<void*>(static_cast<std::uintptr_t>(owner))));
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputConfigText: {
                const std::optional<std::wstring> text = _backend->CallConfigText();
                body.PutBool(text.has_value());
                if (text) body.PutText(*text);
                return _session.Answer(kind, body);
            }
            case MessageKind::OutputExecute: return Execute(request);
            default: return _session.Answer(kind, AnswerStatus::Unknown, {});
        }
    } catch (...) {
        return _session.AnswerFailure(kind);
    }
    return _session.Answer(kind, AnswerStatus::Refused, {});
}

bool OutputService::Execute(const Message& request) {
    BodyReader reader(request.body);
    const OutputJobValues values = GetJobValues(reader);
    if (!reader.Complete()) return _session.Answer(request.kind, AnswerStatus::Refused, {});
    // On the heap because the hint callback below holds a pointer into it, which must stay valid
    // when ownership moves to the `_ending` thread.
    auto info = std::make_unique<RemoteOutputInfo>(_session, values);
    bool result = false;
    std::exception_ptr failure;
    std::unique_ptr<output::OutputJobCore> job = _backend->NewJob(*info);
    // The job on the caller's side reads ahead, so the hint is its.
    job->ForwardReadAheadHints([this, lane = &info->Lane()](std::int32_t videoFrames, std::int32_t audioBlocks) {
        BodyWriter body;
        body.Put(videoFrames).Put(audioBlocks);
        Message answer;
        // Neither the return value nor the answer's status is looked at, so a hint that fails does
        // not stop the job.
        _session.Call(MessageKind::CallbackReadAheadHint, body, answer, *lane);
    });
    // Frames and audio come packed from the caller's side, straight
    // into the section, where the plug-in reads them.
    job->TakePackedFrom(*info);
    try {
        _session.KeepReplacedSections(true);
        job->Prepare(values.yuy2Scale, values.yuy2UV);
        // Until here the frame and sample sizes come from the values sent with the request.
        // Marking only after Prepare keeps its questions local; later ones become round trips to
        // the caller.
        info->MarkRecordRead();
        job->MarkOutputing();
        result = _backend->CallOutput(*job);
        job->MarkOutputed();
    } catch (...) {
        // Kept rather than answered at once, since the steps below must run on both paths. It also
        // takes precedence over a failure the job recorded.
        failure = std::current_exception();
    }
    // Before the job's end waits for calls the plug-in's threads left
    // running: caller code inside one of them may dispose of the object
    // from another thread, which waits for this.
    _session.NoteOutputCallReturned();
    // The failure a callback kept rather than throw through the plug-in.
    if (failure == nullptr) failure = job->Failure();
    if (_session.HandOverLeftovers(info->Lane())) {
        // The library answers one of those calls now, and may ask for the
        // next job meanwhile: the job ends on a thread of its own, which
        // answers the request once it has.
        if (_ending.joinable()) _ending.join();
        // Assigning to a thread that is still joinable would terminate the process, hence the join
        // above. The lambda owns job and info and resets the job first, because the job takes its
        // frames and audio from info.
        _ending = std::thread([this, kind = request.kind, result, failure, job = std::move(job),
                               info = std::move(info)]() mutable {
            job.reset();
            info.reset();
            AnswerJob(kind, result, failure, [this](MessageKind k, AnswerStatus status, std::span<const std::uint8_t> body) {
                return _session.AnswerLeftover(k, status, body);
            });
        });
        _session.KeepReplacedSections(false);
        return true;
    }
    // The job goes before replaced sections stop being kept, and before `info`, which is destroyed
    // when this function returns.
    job.reset();
    _session.KeepReplacedSections(false);
    return AnswerJob(request.kind, result, failure, [this](MessageKind k, AnswerStatus status, std::span<const std::uint8_t> body) {
        return _session.Answer(k, status, body);
    });
}

// The failure is thrown again only to make it the current exception, which
// DescribeCurrentException needs. A plug-in that merely returned false is no failure: the answer
// is Ok with false in its body.
template <typename Send>
bool OutputService::AnswerJob(MessageKind kind, bool result, const std::exception_ptr& failure, Send send) {
    if (failure != nullptr) {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            return send(kind, AnswerStatus::Failed, DescribeCurrentException());
        }
    }
    BodyWriter body;
    body.PutBool(result);
    return send(kind, AnswerStatus::Ok, body.Bytes());
}

}  // namespace kestrom::aviutl::plugins::bridge::host
