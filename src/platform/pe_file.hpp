#pragma once

#include <string>

#include "plugin_abi/pe_machine.hpp"

namespace kestrom::aviutl::plugins::platform {

// The machine a DLL's PE header names, read from the file without loading
// it. Unknown when the file cannot be read or is no PE image; the loader
// then has its say.
abi::PeMachine ReadFileMachine(const std::wstring& path) noexcept;

}  // namespace kestrom::aviutl::plugins::platform
