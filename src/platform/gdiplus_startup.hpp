#pragma once

// The editor starts GDI+ for every plug-in it loads, and real plug-ins rely
// on it: image writers call GDI+ encoders without ever starting it, which on
// Windows fails with GdiplusNotInitialized. The library does the same once
// per process, before it loads its first plug-in, and never shuts GDI+ down:
// a plug-in may hold GDI+ objects until it is unloaded, and some are never
// unloaded before the process ends, so GDI+ stays started for the process's
// lifetime. Not for use inside DllMain (GDI+ refuses start-up under the
// loader lock).

namespace kestrom::aviutl::plugins::platform {

// Starts GDI+ on the first call; later calls do nothing. A failed start-up
// is not retried and does not stop the plug-in from loading (it then fails
// at its own GDI+ calls, as it would have).
void StartGdiplusForPlugins() noexcept;

}  // namespace kestrom::aviutl::plugins::platform
