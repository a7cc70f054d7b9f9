#pragma once

// A block of memory shared between two processes: a file mapping backed by
// the paging file, mapped whole into this process. The side that creates it
// decides its size; the other side maps a handle it was given.

#include <windows.h>

#include <cstdint>
#include <span>

#include "platform/kernel_handle.hpp"

namespace kestrom::aviutl::plugins::platform {

class SharedSection {
public:
    SharedSection() noexcept = default;
    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;
    SharedSection(SharedSection&& other) noexcept;
    SharedSection& operator=(SharedSection&& other) noexcept;
    ~SharedSection() { Reset(); }

    // A new, zero-filled section of `size` bytes; empty on failure.
    static SharedSection Create(std::uint64_t size) noexcept;
    // Maps a section handle this process owns (received from the creator),
    // taking ownership of it; empty on failure (the handle is closed).
    // `size` is what the creator announced; a view shorter than that fails.
    static SharedSection Map(HANDLE section, std::uint64_t size) noexcept;

    void Reset() noexcept;
    explicit operator bool() const noexcept { return _view != nullptr; }
    HANDLE Handle() const noexcept { return _section.get(); }
    std::uint8_t* Data() const noexcept { return _view; }
    std::uint64_t Size() const noexcept { return _size; }
    std::span<std::uint8_t> Bytes() const noexcept { return {_view, static_cast<std::size_t>(_size)}; }

private:
    KernelHandle _section;
    std::uint8_t* _view = nullptr;
    std::uint64_t _size = 0;
};

}  // namespace kestrom::aviutl::plugins::platform
