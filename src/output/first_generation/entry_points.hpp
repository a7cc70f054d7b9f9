#pragma once

// The callbacks of the first generation's OUTPUT_INFO take no context
// argument, yet each must reach the job that installed it: a running job
// claims one of the fixed entry-point sets of entry_point_slots.hpp and
// binds its handlers to it.

#include <cstddef>
#include <optional>

#include "output/entry_point_slots.hpp"
#include "output/first_generation/callback_handlers.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

// How many jobs can run at once, over all OutputPlugin objects.
inline constexpr std::size_t kEntryPointSetCount = 64;

// One claimed entry-point set, bound to its handlers until destruction.
class EntryPointLease {
public:
    // Claims a free set for `handlers`, the sets taken in turn so that a
    // given-back one is reused last. Raises ApplicationException when every
    // set is in use by a running job. Video requests run one at a time, and
    // so do audio requests.
    explicit EntryPointLease(CallbackHandlers& handlers);
    EntryPointLease(const EntryPointLease&) = delete;
    EntryPointLease& operator=(const EntryPointLease&) = delete;
    // Unbinds the set, waits for a call through it that is still running,
    // and gives it back; a plug-in that calls one of its entry points
    // afterwards is told to abort and gets no data.
    ~EntryPointLease() = default;

    // Writes the seven entry points into the record, in slot order.
    void Install(abi::OUTPUT_INFO& record) const noexcept;

private:
    EntryPointSlots<CallbackHandlers, kEntryPointSetCount, 2>::Lease _lease;
};

}  // namespace kestrom::aviutl::plugins::output::first_generation
