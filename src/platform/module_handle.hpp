#pragma once

// RAII ownership of a loaded DLL: FreeLibrary once, at reset or destruction.

#include <windows.h>

#include <string>
#include <utility>

namespace kestrom::aviutl::plugins::platform {

class ModuleHandle {
public:
    ModuleHandle() noexcept = default;
    explicit ModuleHandle(HMODULE module) noexcept : _module(module) {}
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    ModuleHandle(ModuleHandle&& other) noexcept : _module(std::exchange(other._module, nullptr)) {}
    ModuleHandle& operator=(ModuleHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other._module, nullptr));
        return *this;
    }
    ~ModuleHandle() { reset(); }

    // The path goes to the loader as UTF-16, over its whole length.
    static ModuleHandle Load(const std::wstring& path) noexcept { return ModuleHandle(::LoadLibraryW(path.c_str())); }

    // Unloads the module held (result ignored) and takes `module` instead.
    void reset(HMODULE module = nullptr) noexcept {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = module;
    }

    HMODULE get() const noexcept { return _module; }
    explicit operator bool() const noexcept { return _module != nullptr; }

    // Looks up an export; null when it is missing or nothing is loaded.
    template <typename Function>
    Function Export(const char* name) const noexcept {
        if (_module == nullptr) return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(_module, name)));
    }

private:
    HMODULE _module = nullptr;
};

}  // namespace kestrom::aviutl::plugins::platform
