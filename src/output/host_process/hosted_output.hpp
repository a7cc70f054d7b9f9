#pragma once

// The backend that hosts an output plug-in in a host process. The front
// (OutputHost) keeps its counted uses, job states and configuration steps;
// each step here is a request the host carries out with its in-process
// backend. During a job the host's callbacks come back as requests that run
// the caller's IOutputInfo on the job's own thread and pack its frames and
// audio, in the formats the plug-in asked for, straight into the shared
// section, where the plug-in reads them (with read-ahead, copied once from
// what the job's workers packed ahead of the request); the abort state is a
// flag in the section, refreshed at every callback and every 10 ms while
// the plug-in works.
// The plug-in's settings file is read and written here, by the front, under
// the same per-user path and with the same steps as in process; the host
// only hands its bytes to the plug-in and back, through the section.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/host_connection.hpp"
#include "bridge/output_messages.hpp"
#include "output/output_backend.hpp"

namespace kestrom::aviutl::plugins::output {

class HostedOutput final : public OutputBackend {
public:
    HostedOutput(std::wstring filePath, std::wstring fileName, bridge::HostBitness bitness,
                 const PluginHostOptions& options);
    ~HostedOutput() override;

    void Load() override;
    void Unload() noexcept override;
    PluginDescription Describe() override;
    std::wstring ConfigFilePath() const override;
    bool StoresConfig() const noexcept override;
    bool TakesConfig() override;
    bool GiveConfig(std::span<std::uint8_t> stored) override;
    std::optional<std::vector<std::uint8_t>> TakeConfig() override;
    bool CallConfig(void* ownerWindow) override;
    std::optional<std::wstring> CallConfigText() override;
    std::unique_ptr<OutputJobCore> NewJob(IOutputInfo& info) override;
    bool CallOutput(OutputJobCore& job) override;
    void EndCalls() noexcept override;

private:
    [[noreturn]] void RaiseFault() const;
    // An answer found unsound: the host is ended and the fault raised.
    [[noreturn]] void Refuse() const;
    // The section back to its first size after a large transfer.
    void ShrinkSection();
    // Raises ApplicationException on the thread of a running job.
    void RefuseInsideJob() const;
    // One request; raises the host's fault or the error its backend raised.
    bridge::Message Call(bridge::MessageKind kind, const bridge::BodyWriter& body = {}, bool unlimited = false) const;
    bool CallBool(bridge::MessageKind kind, const bridge::BodyWriter& body = {}) const;

    std::wstring _filePath;
    std::wstring _fileName;
    bridge::HostBitness _bitness;
    PluginHostOptions _options;
    std::wstring _program;
    std::unique_ptr<bridge::HostConnection> _connection;
    bool _loaded = false;
    bool _keepsProjectConfig = false;  // from the description: second generation only
    // The thread that runs a job now, while it does.
    std::atomic<std::thread::id> _jobThread{};
};

}  // namespace kestrom::aviutl::plugins::output
