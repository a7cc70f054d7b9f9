#pragma once

// What a host process serves: the requests of an input, output or filter
// plug-in object, over the in-process backends.

#include <memory>

#include "bridge/channel.hpp"
#include "host/host_session.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

class FilterService;
class InputService;
class OutputService;

class Services {
public:
    explicit Services(HostSession& session);
    ~Services();
    // Answers one request; false when the answer could not be sent.
    bool Handle(const Message& request);
    // Lets every plug-in go.
    void Release() noexcept;

private:
    HostSession& _session;
    std::unique_ptr<InputService> _input;
    std::unique_ptr<OutputService> _output;
    std::unique_ptr<FilterService> _filter;
};

}  // namespace kestrom::aviutl::plugins::bridge::host
