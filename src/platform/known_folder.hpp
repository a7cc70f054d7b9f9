#pragma once

#include <string>

namespace kestrom::aviutl::plugins::platform {

// The current user's local (non-roaming) application-data folder, without a
// trailing separator. Raises std::runtime_error when the system has none.
std::wstring LocalAppDataFolder();

}  // namespace kestrom::aviutl::plugins::platform
