#include "output/output_host.hpp"

#include <stdexcept>

#include "output/module_use.hpp"
#include "platform/sleep.hpp"

namespace kestrom::aviutl::plugins::output {

OutputHost::OutputHost(std::wstring filePath, std::wstring fileName, std::unique_ptr<OutputBackend> backend)
    : _filePath(std::move(filePath)), _fileName(std::move(fileName)), _backend(std::move(backend)), _module(*_backend) {
    ModuleUse use(*this);
    std::lock_guard lock(_moduleMutex);
    _description = _backend->Describe();
}

void OutputHost::BeginPlugin() {
    std::lock_guard lock(_moduleMutex);
    _module.Begin();
}

void OutputHost::EndPlugin() noexcept {
    std::lock_guard lock(_moduleMutex);
    _module.End();
}

bool OutputHost::IsJobCurrent(std::uint64_t serial) const {
    std::lock_guard lock(_jobMutex);
    return _nowJob != nullptr && _jobSerial == serial && !_nowJob->OutputCallReturned();
}

void OutputHost::CleanUp(bool disposing) {
    std::uint64_t runningJob = 0;
    {
        std::lock_guard lock(_jobMutex);
        if (_nowJob != nullptr) {
            if (_jobThread == std::this_thread::get_id() || _nowJob->IsInHandlerOnThisThread()) {
                // Waiting here would wait for this very thread. A destructor
                // cannot raise: it tells the job to abort, and the job's own
                // Execute, which keeps the host alive, ends it.
                if (disposing) {
                    throw std::logic_error(
                        "OutputPlugin::Dispose was called on the thread of its own running job; dispose the "
                        "object after Execute has returned, or from another thread");
                }
                _nowJob->ForceAbort();
                return;
            }
            _nowJob->ForceAbort();
            runningJob = _jobSerial;
        }
    }
    // A host process ends every call still running in it (a job's too)
    // within its grace period; in process nothing can end a call.
    _backend->EndCalls();
    // No time limit: the job ends when the plug-in returns from outputFunc,
    // which a plug-in that polls its abort query does soon.
    if (runningJob != 0) {
        while (IsJobCurrent(runningJob)) platform::SleepMilliseconds(1);
    }
    // Nothing else to release: every use of the module is paired through
    // ModuleUse and ends with its operation, the job's included, so none is
    // left over. Releasing uses of an operation still running (a dialog
    // that disposes its own object, say) would unload code on the stack.
}

}  // namespace kestrom::aviutl::plugins::output
