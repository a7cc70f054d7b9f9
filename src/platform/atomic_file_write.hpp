#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrom::aviutl::plugins::platform {

// Replaces (or creates) the file at `path` with exactly `bytes`. The bytes
// go to a new temporary file in the same folder, which is flushed and then
// moved over the old file, so that readers see either the old or the new
// file whole and a crash never leaves a torn one. Raises std::system_error
// on failure; the temporary file is removed then.
void WriteWholeFileAtomically(const std::wstring& path, std::span<const std::uint8_t> bytes);

}  // namespace kestrom::aviutl::plugins::platform
