#pragma once

// RAII ownership of a Win32 file handle: CloseHandle once.

#include <windows.h>

#include <utility>

namespace kestrom::aviutl::plugins::platform {

class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE handle) noexcept : _handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : _handle(std::exchange(other._handle, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Close();
            _handle = std::exchange(other._handle, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~FileHandle() { Close(); }

    // Closes the handle; false when the system reports a failure (a write it
    // could not complete may show only here).
    bool Close() noexcept {
        if (_handle == INVALID_HANDLE_VALUE || _handle == nullptr) return true;
        const BOOL closed = ::CloseHandle(_handle);
        _handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }

    HANDLE get() const noexcept { return _handle; }
    explicit operator bool() const noexcept { return _handle != INVALID_HANDLE_VALUE && _handle != nullptr; }

private:
    HANDLE _handle = INVALID_HANDLE_VALUE;
};

}  // namespace kestrom::aviutl::plugins::platform
