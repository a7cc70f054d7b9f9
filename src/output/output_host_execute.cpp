// The output job: registration, the plug-in's output call and the clean-up.

#include <exception>

#include "output/output_host.hpp"

namespace kestrom::aviutl::plugins::output {

bool OutputHost::Execute(IOutputInfo* info) {
    // The settings as they are now; changes made while the job runs count
    // from the next job on.
    const Yuy2ScaleType yuy2Scale = _yuy2Scale.load();
    const Yuy2UVType yuy2UV = _yuy2UV.load();
    OutputJob* job = BeginOutput(info);
    if (job == nullptr) return false;

    bool result = false;
    std::exception_ptr failure;
    try {
        job->Prepare(yuy2Scale, yuy2UV);
        result = RunOutput(*job);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure the caller's object raised inside a callback was kept there
    // rather than thrown through the plug-in's frames.
    if (failure == nullptr) failure = job->Failure();
    EndOutput();
    if (failure != nullptr) std::rethrow_exception(failure);
    return result;
}

OutputJob* OutputHost::BeginOutput(IOutputInfo* info) {
    std::lock_guard lock(_jobMutex);
    // A running job is not disturbed, whatever `info` is.
    if (_nowJob != nullptr) return nullptr;
    if (info == nullptr) throw ArgumentNullException(L"info");
    _nowJob = std::make_unique<OutputJob>(*info);
    _jobThread = std::this_thread::get_id();
    ++_jobSerial;
    return _nowJob.get();
}

bool OutputHost::RunOutput(OutputJob& job) {
    PluginUse use(*this);
    // Nested in the job's use, so the settings reach the copy that runs.
    LoadPluginConfig();
    abi::OutputFunc outputFunc;
    {
        std::lock_guard lock(_moduleMutex);
        outputFunc = _module.Table()->outputFunc;
    }
    job.MarkOutputing();
    const int result = outputFunc(job.Record());
    job.MarkOutputed();
    return result != 0;
}

void OutputHost::EndOutput() noexcept {
    std::unique_ptr<OutputJob> ended;
    {
        std::lock_guard lock(_jobMutex);
        ended = std::move(_nowJob);
        _jobThread = std::thread::id();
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
