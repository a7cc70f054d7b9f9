#pragma once

// The host's side of an output plug-in object: the in-process backend of
// this build, loaded and unloaded as the library's counted uses say, its
// jobs run against the caller's IOutputInfo across the boundary. Its
// configuration bytes come and go through the section; the file that keeps
// them is the library's, and this process never touches it.

#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <optional>
#include <vector>

#include "bridge/channel.hpp"
#include "host/host_session.hpp"
#include "output/output_backend.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class OutputService final {
public:
    explicit OutputService(HostSession& session) noexcept : _session(session) {}
    ~OutputService() { Release(); }

    bool Handle(const Message& request);
    void Release() noexcept;

private:
    // The library's counted uses: the first loads the plug-in, the last's
    // end unloads it.
    void BeginPlugin();
    void EndPlugin() noexcept;
    bool Execute(const Message& request);
    // The job's answer (its result, or its failure) through `send`.
    template <typename Send>
    bool AnswerJob(MessageKind kind, bool result, const std::exception_ptr& failure, Send send);

    HostSession& _session;
    std::unique_ptr<output::OutputBackend> _backend;
    int _uses = 0;
    // The configuration the plug-in gave, until the library has room for it
    // in the section.
    std::optional<std::vector<std::uint8_t>> _keptConfig;
    // The end of a job that was handed over with a call of its plug-in's
    // threads still running; joined before the next and at the release.
    std::thread _ending;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
