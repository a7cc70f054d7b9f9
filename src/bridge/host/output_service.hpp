#pragma once

// The host's side of an output plug-in object: the in-process backend of
// this build, loaded and unloaded as the library's counted uses say, its
// jobs run against the caller's IOutputInfo across the boundary.

#include <memory>

#include "bridge/channel.hpp"
#include "bridge/host/host_session.hpp"
#include "output/output_backend.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class OutputService final : public output::ModuleUses {
public:
    explicit OutputService(HostSession& session) noexcept : _session(session) {}
    ~OutputService() { Release(); }

    bool Handle(const Message& request);
    void Release() noexcept;

    // The uses the backend's configuration steps take; they nest in the
    // library's own.
    void BeginPlugin() override;
    void EndPlugin() noexcept override;

private:
    bool Execute(const Message& request);

    HostSession& _session;
    std::unique_ptr<output::OutputBackend> _backend;
    int _uses = 0;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
