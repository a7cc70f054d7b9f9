#include "bridge/host_start.hpp"
#include "output/host_process/hosted_output.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "bridge/error_transfer.hpp"
#include "bridge/host_fault_text.hpp"
#include "output/config_location.hpp"
#include "output/host_process/output_answers.hpp"
#include "output/load_messages.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::output {

namespace {

using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::Message;
using bridge::MessageKind;

constexpr DWORD kAbortRefreshMilliseconds = 10;

// Audio waits in the section behind the largest frame, at an offset of
// this alignment.
constexpr std::uint64_t kAudioAlignment = 64;
// The most bytes of audio the section is made ready for at a job's start
// (one second of the job's audio, at most this); larger blocks grow it.
constexpr std::int64_t kMostAudioAhead = 16 << 20;

// The caller's side of a job: the caller's description read once, as in
// process, each frame and audio block packed here in the format the
// plug-in asked for, straight into the section, read ahead when the job
// reads ahead, and the first failure of the caller's code in a callback.
class HostedJob final : public OutputJobCore {
public:
    HostedJob(IOutputInfo& info, bool wide) : OutputJobCore(info), _wide(wide) {}

    void Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) override {
        const CallerDescription d = ReadCallerDescription(_wide);
        values = bridge::OutputJobValues{d.types,      d.width,    d.height,      d.rateBase,
                                         d.rateScale,  d.frameCount, d.frameSize, d.sampleRate,
                                         d.channels,   d.sampleCount, d.sampleSize, _nowInfo.OutputFilePath(),
                                         yuy2Scale,    yuy2UV};
        // Refused before the plug-in loads, as in process.
        if (!_wide && values.path && !platform::AnsiPathFor(*values.path, true)) {
            throw ArgumentException(kOutputPathNotAnsi, L"info");
        }
        FixYuy2(yuy2Scale, yuy2UV);
        // The rows of frames of every format at the told size fit at the
        // section's front (ReadCallerDescription refused those that could
        // not), so audio behind them never touches a frame the plug-in
        // still reads; a BGR frame's padding may reach under it.
        std::int64_t frames = 0;
        if ((d.types & static_cast<std::int32_t>(OutputFlags::Video)) != 0)
            frames = LargestFrameRowBytes(d.width, d.height, _wide);
        audioOffset = (static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0)) + kAudioAlignment - 1) /
                      kAudioAlignment * kAudioAlignment;
        if ((d.types & static_cast<std::int32_t>(OutputFlags::Audio)) != 0 && d.sampleRate > 0 && d.sampleSize > 0)
            audioAhead = static_cast<std::uint64_t>(
                std::min(std::int64_t{d.sampleRate} * d.sampleSize, kMostAudioAhead));
    }
    // The formats the host's generation may ask for.
    bool Serves(std::uint32_t format) const noexcept {
        return format <= static_cast<std::uint32_t>(_wide ? FrameFormat::Hf64 : FrameFormat::Yc48);
    }
    bool ServesAudio(std::uint32_t format) const noexcept {
        return format <= static_cast<std::uint32_t>(_wide ? AudioFormat::Float : AudioFormat::Pcm16);
    }
    bool Forced() const noexcept { return ForcedAbort(); }
    // The caller as the job calls it: one call at a time while it reads
    // ahead.
    IOutputInfo& Caller() const noexcept { return _nowInfo; }
    using OutputJobCore::CallerTurn;
    using OutputJobCore::HintReadAhead;
    std::int32_t FrameInto(int frame, FrameFormat format, HandOverBuffer& target) {
        return PackFrameInto(frame, format, target);
    }
    PackedAudio AudioInto(int start, int length, bool counted, AudioFormat format, HandOverBuffer& target) {
        return PackAudioInto(start, length, counted, format, target);
    }
    OutputVideoFrameFlags Flags(int frame) { return static_cast<OutputVideoFrameFlags>(FrameFlags(frame)); }
    // From the output request on: the host's count of returned output
    // calls moves past the one seen before it. Only while a callback is
    // being answered: one then comes from a thread the plug-in left
    // running, and the job ends when it returns; otherwise the host's
    // answer comes soon, and the job ends as in process, with its module
    // use.
    void WatchOutputCall(const bridge::HostConnection& connection) noexcept {
        _returnedBefore = connection.OutputCallsReturned();
        _connection.store(&connection);
    }
    bool OutputCallReturned() const noexcept override {
        const bridge::HostConnection* connection = _connection.load();
        return serving.load() && connection != nullptr && connection->OutputCallsReturned() != _returnedBefore;
    }
    bool OutputCallHandedOver() const noexcept override { return watch.HandedOver(); }
    // Set while a callback is being answered.
    std::atomic<bool> serving{false};
    bridge::JobCallbackState watch;
    // The caller's code failed; the job answers the aborting way from now
    // on. Its failure is raised by Execute unless it came in a callback
    // answered after the plug-in's output call returned (one a thread of the
    // plug-in left running): in process the job's result is taken by then,
    // and a failure after it is dropped.
    void Failed(std::exception_ptr failure) noexcept {
        if (failed) return;
        failed = true;
        if (OutputCallReturned()) return;
        callerFailure = failure;
        KeepFailure(std::move(failure));
    }

    bridge::OutputJobValues values{};
    bool failed = false;
    std::exception_ptr callerFailure;
    std::uint64_t audioOffset = 0;
    std::uint64_t audioAhead = 0;
    // The section's front, lent for each frame, and the part behind the
    // largest frame, for each audio block.
    HandOverBuffer sectionFrame;
    HandOverBuffer sectionAudio;

private:
    bool _wide;
    std::uint32_t _returnedBefore = 0;
    std::atomic<const bridge::HostConnection*> _connection{nullptr};
};

// Packs with `pack` straight into the section from `offset` on. Only what
// does not fit there (the section could not be made ready at the job's
// start, or a larger audio block) is packed apart and copied into a larger
// section. Returns the bytes packed.
template <typename Pack>
std::uint64_t PutInSection(bridge::HostConnection& connection, HandOverBuffer& target, std::uint64_t offset,
                           BodyWriter& reply, Pack pack) {
    const std::span<std::uint8_t> data = connection.CallbackSectionData();
    target.Lend(offset <= data.size() ? data.subspan(static_cast<std::size_t>(offset)) : std::span<std::uint8_t>());
    const std::uint64_t bytes = pack();
    const bool inPlace = !target.Owned();
    if (!connection.PrepareCallbackData(offset + bytes, reply)) throw std::bad_alloc();
    if (!inPlace && bytes > 0)
        std::memcpy(connection.CallbackSectionData().data() + offset, target.Data(), static_cast<std::size_t>(bytes));
    return bytes;
}

// The frame at the section's front.
void PutFrame(bridge::HostConnection& connection, HostedJob& job, int frame, FrameFormat format, BodyWriter& reply) {
    const std::uint64_t bytes = PutInSection(connection, job.sectionFrame, 0, reply, [&] {
        return static_cast<std::uint64_t>(std::max(job.FrameInto(frame, format, job.sectionFrame), 0));
    });
    reply.Put<std::uint64_t>(bytes);
}

// The audio behind the largest frame, and its sample frames.
void PutAudio(bridge::HostConnection& connection, HostedJob& job, int start, int length, bool counted,
              AudioFormat format, BodyWriter& reply) {
    std::int32_t sampleFrames = 0;
    const std::uint64_t bytes = PutInSection(connection, job.sectionAudio, job.audioOffset, reply, [&] {
        const PackedAudio packed = job.AudioInto(start, length, counted, format, job.sectionAudio);
        sampleFrames = packed.sampleFrames;
        return std::uint64_t{packed.bytes};
    });
    reply.Put<std::uint64_t>(job.audioOffset).Put<std::uint64_t>(bytes).Put<std::int32_t>(sampleFrames);
}

}  // namespace

HostedOutput::HostedOutput(std::wstring filePath, std::wstring fileName, bridge::HostBitness bitness,
                           const PluginHostOptions& options)
    : _filePath(std::move(filePath)), _fileName(std::move(fileName)), _bitness(bitness), _options(options) {}

HostedOutput::~HostedOutput() {
    if (_connection) _connection->Shutdown();
}

[[noreturn]] void HostedOutput::RaiseFault() const {
    throw ApplicationException(bridge::DescribeHostFault(_fileName, _bitness, _program, *_connection));
}

void HostedOutput::RefuseInsideJob() const {
    // The job's thread holds the connection while it serves the plug-in's
    // callbacks, and the host, inside the plug-in, answers nothing else:
    // caller code there that asks the plug-in for more (its settings, its
    // dialog) would wait for itself. It fails as such a step fails.
    if (_jobThread.load() == std::this_thread::get_id()) throw ApplicationException(_fileName);
}

Message HostedOutput::Call(MessageKind kind, const BodyWriter& body, bool unlimited) const {
    RefuseInsideJob();
    if (!_connection) throw ApplicationException(_fileName);
    Message answer;
    if (!_connection->Request(kind, body.Bytes(), answer, unlimited)) RaiseFault();
    if (answer.status == AnswerStatus::Failed) bridge::RaiseDescribedError(answer.body, _fileName);
    if (answer.status != AnswerStatus::Ok) {
        _connection->RefuseAnswer();
        RaiseFault();
    }
    return answer;
}

[[noreturn]] void HostedOutput::Refuse() const {
    _connection->RefuseAnswer();
    RaiseFault();
}

bool HostedOutput::CallBool(MessageKind kind, const BodyWriter& body) const {
    const Message answer = Call(kind, body);
    const std::optional<bool> value = CheckBoolAnswer(answer.body);
    if (!value) Refuse();
    return *value;
}

void HostedOutput::Load() {
    if (!_connection) {
        // One host for the object's life; the plug-in in it is loaded and
        // unloaded with the front's uses.
        _program = bridge::FindHostProgram(_bitness, _options.hostFolder);
        _connection = std::make_unique<bridge::HostConnection>();
        _connection->ForwardPluginLog(_filePath);
        // The load limit runs until the description is read.
        if (!bridge::StartWithLimits(*_connection, _program, _options)) RaiseFault();
        if (_connection->HostIs64Bit() != (_bitness == bridge::HostBitness::Bits64)) {
            _connection->RefuseAnswer();
            RaiseFault();
        }
    }
    BodyWriter body;
    body.PutText(_filePath).PutText(_fileName);
    _loaded = true;  // recorded for Unload, also when the load fails
    Call(MessageKind::OutputLoad, body);
}

void HostedOutput::Unload() noexcept {
    if (!_loaded || !_connection) return;
    _loaded = false;
    try {
        Call(MessageKind::OutputUnload);
    } catch (...) {
    }
}

PluginDescription HostedOutput::Describe() {
    const Message answer = Call(MessageKind::OutputDescribe);
    std::optional<PluginDescription> d = CheckDescribeAnswer(answer.body);
    if (!d) Refuse();
    _keepsProjectConfig = d->keepsProjectConfig;
    _connection->EndLoadLimit();
    return std::move(*d);
}

void HostedOutput::EndCalls() noexcept {
    // The running call (a job's included) ends as ShutDown; the host gets
    // its grace period to let the plug-in go, and is then ended.
    if (_connection) _connection->Shutdown();
}

std::wstring HostedOutput::ConfigFilePath() const {
    // The rule of the generation the host runs, applied here: the file is
    // this process's.
    return _bitness == bridge::HostBitness::Bits64 ? SecondGenerationConfigFilePathFor(_fileName)
                                                   : ConfigFilePathFor(_fileName);
}

bool HostedOutput::StoresConfig() const noexcept {
    return _bitness == bridge::HostBitness::Bits32 || _keepsProjectConfig;
}

bool HostedOutput::TakesConfig() { return CallBool(MessageKind::OutputCanSetConfig); }

bool HostedOutput::GiveConfig(std::span<std::uint8_t> stored) {
    RefuseInsideJob();
    // Held from the copy to the answer: a job on another thread would
    // write its frames where the bytes wait.
    const auto hold = _connection->HoldLane();
    if (!hold) RaiseFault();
    if (!_connection->FitSectionData(stored.size())) {
        if (_connection->Broken()) RaiseFault();
        return false;  // no memory for them: as a file that cannot be read
    }
    if (!stored.empty()) std::memcpy(_connection->WritableSectionData().data(), stored.data(), stored.size());
    BodyWriter body;
    body.Put<std::uint64_t>(stored.size());
    const bool taken = CallBool(MessageKind::OutputSetConfig, body);
    ShrinkSection();
    return taken;
}

void HostedOutput::ShrinkSection() {
    // A section grown for large settings shrinks back at once.
    if (!_connection->FitSectionData(0) && _connection->Broken()) RaiseFault();
}

std::optional<std::vector<std::uint8_t>> HostedOutput::TakeConfig() {
    RefuseInsideJob();
    const auto hold = _connection->HoldLane();
    if (!hold) RaiseFault();
    const Message given = Call(MessageKind::OutputGetConfig);
    // What a plug-in can give: at least a byte, at most the stated limit.
    const std::optional<ConfigSize> size = CheckConfigSizeAnswer(given.body);
    if (!size) Refuse();
    if (!size->has) return std::nullopt;
    if (!_connection->FitSectionData(size->bytes)) {
        if (_connection->Broken()) RaiseFault();
        throw std::bad_alloc();
    }
    const Message placed = Call(MessageKind::OutputGetConfigBytes);
    const auto bytes = CheckConfigBytesAnswer(placed.body, _connection->SectionData(), size->bytes);
    if (!bytes) Refuse();
    std::vector<std::uint8_t> taken(bytes->begin(), bytes->end());
    ShrinkSection();
    return taken;
}

bool HostedOutput::CallConfig(void* ownerWindow) {
    BodyWriter body;
    // Window handles hold across the processes of a session.
    body.Put<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ownerWindow));
    const Message answer = Call(MessageKind::OutputShowConfig, body, true);
    return CheckBoolAnswer(answer.body).value_or(false);
}

std::optional<std::wstring> HostedOutput::CallConfigText() {
    const Message answer = Call(MessageKind::OutputConfigText);
    std::optional<std::optional<std::wstring>> text = CheckConfigTextAnswer(answer.body);
    if (!text) Refuse();
    return std::move(*text);
}

std::unique_ptr<OutputJobCore> HostedOutput::NewJob(IOutputInfo& info) {
    return std::make_unique<HostedJob>(info, _bitness == bridge::HostBitness::Bits64);
}

bool HostedOutput::CallOutput(OutputJobCore& core) {
    // The section is the job's, until a callback of its plug-in's threads
    // is handed over after its output call returned.
    const auto hold = _connection->HoldLane();
    if (!hold) RaiseFault();
    const std::thread::id self = std::this_thread::get_id();
    _jobThread = self;
    const struct JobThreadEnd {
        std::atomic<std::thread::id>& thread;
        std::thread::id self;
        // Unless the next job runs already.
        ~JobThreadEnd() { thread.compare_exchange_strong(self, std::thread::id()); }
    } jobThreadEnd{_jobThread, self};
    auto& job = static_cast<HostedJob&>(core);
    IOutputInfo& info = job.Caller();
    bridge::HostConnection& connection = *_connection;
    // The caller's abort state, written where the plug-in's queries read it.
    // After a callback, only if no worker of the read-ahead is in the
    // caller: the callback's answer does not wait for one, and the next
    // refresh comes soon.
    const auto refreshAbort = [&](bool wait) {
        bool abort = job.Forced() || job.failed;
        if (!abort) {
            const auto turn = job.CallerTurn(wait);
            if (!turn) return;
            try {
                abort = info.IsOutputAborted();
            } catch (...) {
                job.Failed(std::current_exception());
                abort = true;
            }
        }
        // None once the connection broke and its memory went.
        if (bridge::SectionControl* const control = connection.Control())
            std::atomic_ref<std::uint32_t>(control->abortRequested).store(abort ? 1 : 0, std::memory_order_release);
    };
    // An end from another thread that the plug-in does not heed within the
    // grace period ends the host.
    ULONGLONG forcedSince = 0;
    const auto idle = [&] {
        refreshAbort(true);
        if (!job.Forced()) return true;
        const ULONGLONG now = ::GetTickCount64();
        if (forcedSince == 0) forcedSince = now;
        return now - forcedSince < connection.GraceMilliseconds();
    };
    const auto serve = [&](const Message& callback, BodyWriter& reply, AnswerStatus& status) {
        job.serving.store(true);
        const struct ServingEnd {
            std::atomic<bool>& serving;
            ~ServingEnd() { serving.store(false); }
        } servingEnd{job.serving};
        BodyReader reader(callback.body);
        // After a failure the host's job answers for itself; a callback
        // then only learns that the caller's side cannot help.
        if (job.failed) {
            status = AnswerStatus::Failed;
            return;
        }
        try {
            switch (callback.kind) {
                case MessageKind::CallbackImage: {
                    const auto frame = reader.Get<std::int32_t>();
                    const auto format = reader.Get<std::uint32_t>();
                    if (!reader.Complete()) break;
                    // No host of the job's generation asks for another.
                    if (!job.Serves(format)) {
                        connection.RefuseAnswer();
                        return;
                    }
                    PutFrame(connection, job, frame, static_cast<FrameFormat>(format), reply);
                    break;
                }
                case MessageKind::CallbackAudio: {
                    const auto start = reader.Get<std::int32_t>();
                    const auto length = reader.Get<std::int32_t>();
                    const bool counted = reader.GetBool();
                    const auto format = reader.Get<std::uint32_t>();
                    if (!reader.Complete()) break;
                    if (!job.ServesAudio(format)) {
                        connection.RefuseAnswer();
                        return;
                    }
                    PutAudio(connection, job, start, length, counted, static_cast<AudioFormat>(format), reply);
                    break;
                }
                case MessageKind::CallbackProgress: {
                    const auto now = reader.Get<std::int32_t>();
                    const auto total = reader.Get<std::int32_t>();
                    if (!reader.Complete()) break;
                    const FrameProgressDelegate progress = info.FrameProgress();
                    reply.PutBool(!progress || progress(now, total));
                    break;
                }
                case MessageKind::CallbackPreview: {
                    if (!reader.Complete()) break;
                    const UpdatePreviewDelegate preview = info.UpdatePreview();
                    reply.PutBool(!preview || preview());
                    break;
                }
                case MessageKind::CallbackSampleSize:
                    if (!reader.Complete()) break;
                    reply.Put(info.OutputAudioSampleSize());
                    break;
                case MessageKind::CallbackFrameSize:
                    if (!reader.Complete()) break;
                    reply.Put(info.OutputImageFrameSize());
                    break;
                case MessageKind::CallbackReadAheadHint: {
                    // Taken as the plug-in's own hint in process is: clamped
                    // to what read-ahead allows, and only when the caller
                    // left the depth to the plug-in.
                    const auto videoFrames = reader.Get<std::int32_t>();
                    const auto audioBlocks = reader.Get<std::int32_t>();
                    if (!reader.Complete()) break;
                    job.HintReadAhead(videoFrames, audioBlocks);
                    break;
                }
                case MessageKind::CallbackFrameFlags: {
                    const auto frame = reader.Get<std::int32_t>();
                    if (!reader.Complete()) break;
                    reply.Put(job.Flags(frame));
                    break;
                }
                default:
                    // No real host sends a callback of another kind...
                    connection.RefuseAnswer();
                    return;
            }
            // ...or one cut short or too long: the host is not followed
            // further.
            if (!reader.Complete()) {
                connection.RefuseAnswer();
                return;
            }
        } catch (...) {
            job.Failed(std::current_exception());
            status = AnswerStatus::Failed;
        }
        refreshAbort(false);
    };
    // Room for the largest frame and a second of audio before the plug-in
    // asks: frames are then packed in place from the first one on. Without
    // the memory the callbacks grow the section as they need.
    if (!connection.FitSectionData(job.audioOffset + job.audioAhead) && connection.Broken()) RaiseFault();
    refreshAbort(true);
    BodyWriter request;
    bridge::PutJobValues(request, job.values);
    Message answer;
    job.WatchOutputCall(connection);
    const bool answered =
        connection.RequestServing(MessageKind::OutputExecute, request.Bytes(), answer, serve, idle,
                                  kAbortRefreshMilliseconds, job.watch);
    // The caller's own failure first, as in process.
    if (job.callerFailure != nullptr) std::rethrow_exception(job.callerFailure);
    if (!answered) {
        if (connection.Fault() == bridge::HostFault::ShutDown) return false;
        RaiseFault();
    }
    if (answer.status == AnswerStatus::Failed) bridge::RaiseDescribedError(answer.body, _fileName);
    const std::optional<bool> result = answer.status == AnswerStatus::Ok ? CheckBoolAnswer(answer.body) : std::nullopt;
    if (!result) Refuse();
    // A section grown for the job's frames and audio goes with the job; the
    // job's result stands whatever comes of that.
    connection.FitSectionData(0);
    return *result;
}

}  // namespace kestrom::aviutl::plugins::output
