#pragma once

namespace kestrom::aviutl::plugins::platform {

// Makes sure COM is initialised on the calling thread before a plug-in runs
// there: readers built on Video for Windows call AVIFileOpen without
// AVIFileInit. The first call on a thread enters a single-threaded apartment
// unless the thread is in one already; the library leaves it again when the
// thread ends. Cheap after the first call.
void EnsureComOnThisThread() noexcept;

}  // namespace kestrom::aviutl::plugins::platform
