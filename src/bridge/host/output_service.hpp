#pragma once

// The host's side of an output plug-in object: the in-process backend of
// this build, loaded and unloaded as the library's counted uses say, its
// jobs run against the caller's IOutputInfo across the boundary. Its
// configuration bytes come and go through the section; the file that keeps
// them is the library's, and this process never touches it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/host/host_session.hpp"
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

    HostSession& _session;
    std::unique_ptr<output::OutputBackend> _backend;
    int _uses = 0;
    // The configuration the plug-in gave, until the library has room for it
    // in the section.
    std::optional<std::vector<std::uint8_t>> _keptConfig;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
