#pragma once

#include "plugin_abi/second_generation_host_abi.hpp"

namespace kestrom::aviutl::plugins::second_generation {

// The configuration handle every second-generation plug-in of the process
// gets. The library has no user interface of its own: texts come back
// untranslated, fonts are the system's dialog font, colours and layout
// sizes 0. app_data_path is the library's per-user folder.
abi2::CONFIG_HANDLE* HostConfig() noexcept;

}  // namespace kestrom::aviutl::plugins::second_generation
