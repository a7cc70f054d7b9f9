/*
 * Holds one handle and closes it when it is replaced or destroyed. Null is the single empty state,
 * and moving hands the handle over and leaves null behind.
 */
#pragma once

// RAII ownership of a Win32 kernel object handle (process, thread, job,
// pipe, event, file mapping): CloseHandle once.

#include <windows.h>

#include <utility>

namespace kestrom::aviutl::plugins::platform {

class KernelHandle {
public:
    KernelHandle() noexcept = default;
    // Some Win32 calls report failure as INVALID_HANDLE_VALUE and others as null; folding both
    // into null lets one test serve for either kind.
    explicit KernelHandle(HANDLE handle) noexcept : _handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    KernelHandle(const KernelHandle&) = delete;
    KernelHandle& operator=(const KernelHandle&) = delete;
    KernelHandle(KernelHandle&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
    KernelHandle& operator=(KernelHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other._handle, nullptr));
        return *this;
    }
    ~KernelHandle() { reset(); }

    void reset(HANDLE handle = nullptr) noexcept {
        if (_handle != nullptr) ::CloseHandle(_handle);
        _handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }
    // The caller must close the handle from here on.
    HANDLE release() noexcept { return std::exchange(_handle, nullptr); }

    HANDLE get() const noexcept { return _handle; }
    explicit operator bool() const noexcept { return _handle != nullptr; }

private:
    HANDLE _handle = nullptr;
};

}  // namespace kestrom::aviutl::plugins::platform
