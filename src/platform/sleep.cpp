/*
 * Passes the wait to the system, blocking only the calling thread.
 */
#include "platform/sleep.hpp"

#include <windows.h>

namespace kestrom::aviutl::plugins::platform {

void SleepMilliseconds(unsigned milliseconds) noexcept { ::Sleep(milliseconds); }

}  // namespace kestrom::aviutl::plugins::platform
