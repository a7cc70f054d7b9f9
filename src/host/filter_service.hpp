#pragma once

// The host's side of a filter object: the in-process filter backend of this
// build, driven by the library's requests (bridge/filter_messages.hpp).

#include <memory>
#include <vector>

#include "bridge/channel.hpp"
#include "filter/filter_backend.hpp"
#include "host/host_session.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class FilterService {
public:
    explicit FilterService(HostSession& session) noexcept : _session(session) {}
    ~FilterService() { Release(); }

    bool Handle(const Message& request);
    void Release() noexcept;

private:
    bool Load(const Message& request);
    bool Names(const Message& request);
    bool ProcessImage(const Message& request);
    bool ProcessAudio(const Message& request);
    // The caller's values into the backend; false when they do not fit
    // the settings.
    bool TakeValues(const std::vector<FilterValue>& values);
    // The data blocks that differ from what the caller sent.
    void PutWritten(BodyWriter& body, const std::vector<FilterValue>& sent) const;

    HostSession& _session;
    std::unique_ptr<filter::FilterBackend> _backend;
    // The last frame's result, kept: its buffer, already mapped, takes the next.
    FilterImage _image;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
