#pragma once

// The callbacks of OUTPUT_INFO take no context argument, yet each must reach
// the job that installed it. The library has a fixed table of entry-point
// sets, plain functions generated at compile time, each set bound to one
// slot; a running job claims a free slot and binds its handlers to it. No
// code is generated at run time, so no memory is ever writable and
// executable at once.

#include <cstddef>

#include "output/callback_handlers.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output {

// How many jobs can run at once, over all OutputPlugin objects.
inline constexpr std::size_t kEntryPointSetCount = 64;

// One claimed entry-point set, bound to its handlers until destruction.
class EntryPointLease {
public:
    // Claims a free set for `handlers`, the sets taken in turn so that a
    // given-back one is reused last. Raises ApplicationException when every
    // set is in use by a running job. Calls through one set run one at a
    // time.
    explicit EntryPointLease(CallbackHandlers& handlers);
    EntryPointLease(const EntryPointLease&) = delete;
    EntryPointLease& operator=(const EntryPointLease&) = delete;
    // Unbinds the set, waits for a call through it that is still running,
    // and gives it back; a plug-in that calls one of its entry points
    // afterwards is told to abort and gets no data.
    ~EntryPointLease();

    // Writes the seven entry points into the record, in slot order.
    void Install(abi::OUTPUT_INFO& record) const noexcept;

private:
    std::size_t _slot;
};

}  // namespace kestrom::aviutl::plugins::output
