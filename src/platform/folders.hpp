#pragma once

#include <string>

namespace kestrom::aviutl::plugins::platform {

// True when `path` names an existing folder.
bool FolderExists(const std::wstring& path) noexcept;

// Creates the folder and any missing parent folders. Raises std::system_error
// when a folder of the chain cannot be created.
void CreateFolderChain(const std::wstring& path);

}  // namespace kestrom::aviutl::plugins::platform
