// The output job: registration, the plug-in's output call and the clean-up.

#include <exception>

#include "output/module_use.hpp"
#include "output/output_host.hpp"

namespace kestrom::aviutl::plugins::output {

bool OutputHost::Execute(IOutputInfo* info) {
    // The settings as they are now; changes made while the job runs count
    // from the next job on.
    const Yuy2ScaleType yuy2Scale = _yuy2Scale.load();
    const Yuy2UVType yuy2UV = _yuy2UV.load();
    const std::int32_t readAheadDepth = _readAheadDepth.load();
    OutputJobCore* job = BeginOutput(info);
    if (job == nullptr) return false;

    bool result = false;
    std::exception_ptr failure;
    try {
        job->Prepare(yuy2Scale, yuy2UV);
        job->EnableReadAhead(readAheadDepth);
        result = RunOutput(*job);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also after a failure: the read-ahead's worker has ended when the job
    // is freed.
    job->MarkOutputed();
    // A failure the caller's object raised inside a callback was kept there
    // rather than thrown through the plug-in's frames.
    if (failure == nullptr) failure = job->Failure();
    EndOutput(job);
    if (failure != nullptr) std::rethrow_exception(failure);
    return result;
}

OutputJobCore* OutputHost::BeginOutput(IOutputInfo* info) {
    std::lock_guard lock(_jobMutex);
    // A running job is not disturbed, whatever `info` is. One that only
    // answers calls its plug-in's threads left running is no longer
    // current, as in process, where it has ended by then; its own thread
    // still ends it.
    if (_nowJob != nullptr && (_endingJob != nullptr || !_nowJob->OutputCallHandedOver())) return nullptr;
    if (info == nullptr) throw ArgumentNullException(L"info");
    if (_nowJob != nullptr) _endingJob = std::move(_nowJob);
    _nowJob = _backend->NewJob(*info);
    _jobThread = std::this_thread::get_id();
    ++_jobSerial;
    return _nowJob.get();
}

bool OutputHost::RunOutput(OutputJobCore& job) {
    ModuleUse use(*this);
    // Nested in the job's use, so the settings reach the copy that runs.
    LoadPluginConfig();
    job.MarkOutputing();
    const bool result = _backend->CallOutput(job);
    job.MarkOutputed();
    return result;
}

void OutputHost::EndOutput(OutputJobCore* job) noexcept {
    std::unique_ptr<OutputJobCore> ended;
    {
        std::lock_guard lock(_jobMutex);
        if (_nowJob.get() == job) {
            ended = std::move(_nowJob);
            _jobThread = std::thread::id();
        } else if (_endingJob.get() == job) {
            ended = std::move(_endingJob);
        }
    }
    // Freed without the lock: the job's end waits for calls still running
    // through its entry points (from threads the plug-in left calling), and
    // such a call may be inside caller code that waits for another thread's
    // Dispose or Execute on this object, which need the lock. The job is no
    // longer current, so they go ahead: Dispose finds no job to wait for,
    // Execute may start the next one on other entry points.
    ended.reset();
}

}  // namespace kestrom::aviutl::plugins::output
