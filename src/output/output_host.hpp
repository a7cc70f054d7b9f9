#pragma once

// The whole of one OutputPlugin: its generation's backend, the counted uses
// of its module, its description, its YUY2 settings and the job now running
// on it; what the two generations share is done here once. OutputPlugin
// owns it through a shared pointer, and Execute, the three configuration
// operations and ConfigText each hold a second one while they run, so the
// object (and with it the module the running call uses) outlives a
// destruction that comes from another thread, from inside the job or from
// the dialog's message loop, until that call has returned.
//
// Two mutexes guard the job state and the module count. They close the four
// windows in which a job and its ending from another thread could collide:
// the job thread always frees its own job, so an end that comes while the
// module or the configuration is still loading cannot free what the job is
// about to hand over, and the job is never freed twice; the job thread
// releases its own module use before the job stops being current, and the
// ending thread releases none, so no use is released twice; and a job is
// registered by a test-and-set under its lock, so two Execute calls never
// both start one. Neither is held while the caller's code or the plug-in's
// outputFunc, configFunc, configGetFunc or configSetFunc runs; the job's
// lock is not held while the plug-in loads either, so an end that comes
// during initFunc marks the job aborting at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/output_backend.hpp"
#include "output/output_job_core.hpp"
#include "output/output_module.hpp"
#include "output/plugin_description.hpp"

namespace kestrom::aviutl::plugins::output {

class OutputHost final : public ModuleUses {
public:
    // Loads the plug-in through `backend`, copies its description and
    // unloads it again; raises the backend's ApplicationException after the
    // module is released.
    OutputHost(std::wstring filePath, std::wstring fileName, std::unique_ptr<OutputBackend> backend);
    OutputHost(const OutputHost&) = delete;
    OutputHost& operator=(const OutputHost&) = delete;
    ~OutputHost() = default;

    const std::wstring& FilePath() const noexcept { return _filePath; }
    const std::wstring& FileName() const noexcept { return _fileName; }
    const PluginDescription& Description() const noexcept { return _description; }

    Yuy2ScaleType Yuy2Scale() const noexcept { return _yuy2Scale.load(); }
    void Yuy2Scale(Yuy2ScaleType value) noexcept { _yuy2Scale.store(value); }
    Yuy2UVType Yuy2UV() const noexcept { return _yuy2UV.load(); }
    void Yuy2UV(Yuy2UVType value) noexcept { _yuy2UV.store(value); }
    // The read-ahead depth of the next job, as OutputPlugin takes it.
    std::int32_t ReadAheadDepth() const noexcept { return _readAheadDepth.load(); }
    void ReadAheadDepth(std::int32_t value) noexcept { _readAheadDepth.store(value); }

    // Configuration (output_host_config.cpp); none of them raises.
    std::wstring PluginConfigFilePath() const;
    bool LoadPluginConfig() noexcept;
    bool SavePluginConfig() noexcept;
    bool ShowConfig(void* ownerWindow) noexcept;
    // The plug-in's summary of its settings, after the stored configuration
    // was handed to it; nothing when it has none or cannot be loaded.
    std::optional<std::wstring> ConfigText() noexcept;

    // The output job (output_host_execute.cpp).
    bool Execute(IOutputInfo* info);

    // The release routine: ends a job running on another thread (abort, then
    // 1 ms waits until it has left outputFunc, released its module use and
    // stopped being current; calls a plug-in's leftover threads still make
    // through its entry points are waited for by the job's own thread).
    // On the job's own thread, or inside one of its handlers, it raises
    // std::logic_error when `disposing`, else only tells the job to abort
    // (the job's Execute then ends it).
    void CleanUp(bool disposing);

    // One use of the module, under the module's lock; pair them through
    // ModuleUse.
    void BeginPlugin() override;
    void EndPlugin() noexcept override;

private:
    // Registers a job for `info`; null when one is current. Raises
    // ArgumentNullException ("info") for a null info on an idle object.
    OutputJobCore* BeginOutput(IOutputInfo* info);
    // Frees the job's state; called by the job's own thread only.
    void EndOutput(OutputJobCore* job) noexcept;
    // Loads the module and the configuration and runs outputFunc.
    bool RunOutput(OutputJobCore& job);
    bool IsJobCurrent(std::uint64_t serial) const;

    // Held only for short steps, never while plug-in or caller code runs nor
    // while an ended job waits for calls still running through its entry
    // points, so that an ending thread reaches the job at once.
    mutable std::mutex _jobMutex;
    // Held across loading, initialising, exiting and unloading, so that a
    // nested use never sees a half-loaded module. Never held together with
    // _jobMutex.
    std::mutex _moduleMutex;
    std::wstring _filePath;
    std::wstring _fileName;
    std::unique_ptr<OutputBackend> _backend;
    OutputModule _module;
    PluginDescription _description;
    std::atomic<Yuy2ScaleType> _yuy2Scale{Yuy2ScaleType::Full};
    std::atomic<Yuy2UVType> _yuy2UV{Yuy2UVType::LeftOrigin};
    std::atomic<std::int32_t> _readAheadDepth{0};
    std::unique_ptr<OutputJobCore> _nowJob;
    // A job that stopped being current while its runner still answers
    // calls its plug-in's threads left running (OutputCallHandedOver).
    std::unique_ptr<OutputJobCore> _endingJob;
    std::thread::id _jobThread;
    std::uint64_t _jobSerial = 0;
};

}  // namespace kestrom::aviutl::plugins::output
