#pragma once

#include <string>

namespace kestrom::bench {

// Prints the parts of a frame read through a host process of this build's
// bitness beside the same parts in process, YUY2 and 24-bit DIB.
void RunBridgeReadParts(const std::wstring& folder, const std::wstring& plugin, bool is64, int rounds);

}  // namespace kestrom::bench
