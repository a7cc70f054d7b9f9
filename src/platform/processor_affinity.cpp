#include "platform/processor_affinity.hpp"

#include <windows.h>

namespace kestrom::aviutl::plugins::platform {

ProcessorNumber CurrentProcessor() noexcept {
    PROCESSOR_NUMBER number{};
    ::GetCurrentProcessorNumberEx(&number);
    return {number.Group, number.Number};
}

bool ProcessorFollower::Follow(ProcessorNumber processor) noexcept {
    if (_asked == processor) return _moved;
    _asked = processor;
    _moved = false;
    if (processor.number >= sizeof(KAFFINITY) * 8) return false;
    GROUP_AFFINITY affinity{};
    affinity.Group = processor.group;
    affinity.Mask = KAFFINITY{1} << processor.number;
    _moved = ::SetThreadGroupAffinity(::GetCurrentThread(), &affinity, nullptr) != FALSE;
    return _moved;
}

}  // namespace kestrom::aviutl::plugins::platform
