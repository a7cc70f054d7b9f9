#pragma once

namespace kestrom::aviutl::plugins::platform {

// Gives up the processor for about `milliseconds` (the system's Sleep).
void SleepMilliseconds(unsigned milliseconds) noexcept;

}  // namespace kestrom::aviutl::plugins::platform
