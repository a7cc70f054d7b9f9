#pragma once

// exec_multi_thread_func: the function runs once for every thread id
// 0..n-1 at once, n being the processors the process may use, and the call
// returns when all have returned. A pool of n-1 threads made on first use
// runs ids 1..n-1 while the caller runs id 0; a second call that comes while
// the pool is busy (another filter object on another thread) gets threads of
// its own for that call.

#include "plugin_abi/filter_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

int MultiThreadCount() noexcept;
bool ExecMultiThread(abi::MultiThreadFunc func, void* param1, void* param2) noexcept;

}  // namespace kestrom::aviutl::plugins::filter::first_generation
