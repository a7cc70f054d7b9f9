/*
 * Routes each request by its number to the input, output or filter service, which is made on the
 * first request in its range. For example, 33 goes to output, while 50 falls between the ranges
 * and is answered as unknown.
 */
#include "host/services.hpp"

#include "host/filter_service.hpp"
#include "host/input_service.hpp"
#include "host/output_service.hpp"

namespace kestrom::aviutl::plugins::bridge::host {

Services::Services(HostSession& session) : _session(session) {}
// Defined here because the header only declares the three services, and unique_ptr needs their
// full types to delete them.
Services::~Services() = default;

bool Services::Handle(const Message& request) {
    const auto kind = static_cast<std::uint16_t>(request.kind);
    if (kind >= 16 && kind < 32) {
        if (!_input) _input = std::make_unique<InputService>(_session);
        return _input->Handle(request);
    }
    if (kind >= 32 && kind < 48) {
        if (!_output) _output = std::make_unique<OutputService>(_session);
        return _output->Handle(request);
    }
    if (kind >= 64 && kind < 80) {
        if (!_filter) _filter = std::make_unique<FilterService>(_session);
        return _filter->Handle(request);
    }
    return _session.Answer(request.kind, AnswerStatus::Unknown, {});
}

void Services::Release() noexcept {
    if (_input) _input->Release();
    if (_output) _output->Release();
    if (_filter) _filter->Release();
}

}  // namespace kestrom::aviutl::plugins::bridge::host
