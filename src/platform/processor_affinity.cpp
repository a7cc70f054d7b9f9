/*
 * Finds the calling thread's processor as a group and a number within it, counts the processors
 * open to the process, and pins a thread to one processor. A number from CurrentProcessor can go
 * to another thread, whose ProcessorFollower moves that thread there and keeps the outcome for
 * repeated requests.
 */
#include "platform/processor_affinity.hpp"

#include <windows.h>

#include <bit>

namespace kestrom::aviutl::plugins::platform {

ProcessorNumber CurrentProcessor() noexcept {
    PROCESSOR_NUMBER number{};
    ::GetCurrentProcessorNumberEx(&number);
    return {number.Group, number.Number};
}

int UsableProcessorCount() noexcept {
    static const int count = [] {
        DWORD_PTR process = 0, system = 0;
        if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) {
            // A mask the system cannot give (processes over several groups of
            // processors have none): the processors of the machine.
            return static_cast<int>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        }
        return std::popcount(static_cast<std::uint64_t>(process));
    }();
    return count > 0 ? count : 1;
}

bool ProcessorFollower::Follow(ProcessorNumber processor) noexcept {
    if (_asked == processor) return _moved;
    _asked = processor;
    _moved = false;
    // The mask has one bit per processor of the group, and shifting by its width or more is
    // undefined: with 32 bits, number 32 is refused.
    if (processor.number >= sizeof(KAFFINITY) * 8) return false;
    GROUP_AFFINITY affinity{};
    affinity.Group = processor.group;
    affinity.Mask = KAFFINITY{1} << processor.number;
    _moved = ::SetThreadGroupAffinity(::GetCurrentThread(), &affinity, nullptr) != FALSE;
    return _moved;
}

}  // namespace kestrom::aviutl::plugins::platform
