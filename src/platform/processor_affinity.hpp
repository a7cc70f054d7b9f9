#pragma once

// Which processor a thread runs on, and keeping a thread on the processor
// another thread runs on. A host process runs each read on the caller's
// processor: what the plug-in writes into shared memory is then in that
// processor's caches when the caller converts it, and the plug-in's writes
// do not have to take the lines of the frame before out of the caller's
// caches one by one (on another core that makes a 1920x1080 frame's fill
// several times slower than the fill in process; the benchmark of the
// bridge shows both).

#include <cstdint>
#include <optional>

namespace kestrom::aviutl::plugins::platform {

struct ProcessorNumber {
    std::uint16_t group = 0;
    std::uint8_t number = 0;
    bool operator==(const ProcessorNumber&) const = default;
};

// The processor the calling thread runs on now.
ProcessorNumber CurrentProcessor() noexcept;

// How many processors this process may run on: those of its affinity mask
// (at least 1), read once. The system's processor count says how many the
// machine has, also when the process was started on fewer (Wine shows a
// start under taskset in the mask only).
int UsableProcessorCount() noexcept;

// Keeps the calling thread on the processor it was last asked for. Moving
// a thread is a system call (under Wine a round trip through its server,
// about 40 us), so it moves only when asked for another processor, and a
// processor it could not move to is not tried again at once. Threads the
// plug-in starts get the process's processors, as always. One thread's own.
class ProcessorFollower {
public:
    // False when the thread could not be moved there (it stays where it is).
    bool Follow(ProcessorNumber processor) noexcept;

private:
    std::optional<ProcessorNumber> _asked;
    bool _moved = false;
};

}  // namespace kestrom::aviutl::plugins::platform
