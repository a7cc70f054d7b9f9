/*
 * Maps whole pages, makes the last one inaccessible and places the requested bytes so that they
 * end exactly where it begins. The constructor does all the setup, Fill and Span then work on
 * those bytes, and the destructor releases the mapping, so a span must not outlive its buffer.
 */
#pragma once

// A buffer whose last byte lies right before a page the process cannot
// touch, so that a kernel reading or writing one byte past its span faults
// at once instead of passing unnoticed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kestrom::aviutl::plugins::kernels::testing_support {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : _size(size) {
        const std::size_t page = PageSize();
        // Rounds up to whole pages: with pages of 4096 bytes, a size of 5000 gives 8192 usable and
        // 12288 mapped. Size 0 maps the guard page alone.
        const std::size_t usable = (size + page - 1) / page * page;
        _mapped = usable + page;
#if defined(_WIN32)
        _base = ::VirtualAlloc(nullptr, _mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old = 0;
        if (_base == nullptr || !::VirtualProtect(static_cast<std::uint8_t*>(_base) + usable, page, PAGE_NOACCESS, &old)) {
            throw std::runtime_error("cannot set up a guard page");
        }
#else
        _base = ::mmap(nullptr, _mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (_base == MAP_FAILED || ::mprotect(static_cast<std::uint8_t*>(_base) + usable, page, PROT_NONE) != 0) {
            throw std::runtime_error("cannot set up a guard page");
        }
#endif
        // In the same example the data starts at offset 3192, so its alignment depends on the
        // size.
        _data = static_cast<std::uint8_t*>(_base) + usable - size;
    }
    ~GuardedBuffer() {
#if defined(_WIN32)
        ::VirtualFree(_base, 0, MEM_RELEASE);
#else
        ::munmap(_base, _mapped);
#endif
    }
    // The object owns its mapping, and a copy would release the same pages a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::span<std::uint8_t> Span() { return {_data, _size}; }
    void Fill(std::span<const std::uint8_t> bytes) {
        // Longer input is cut at the buffer's size, and shorter input leaves the remaining bytes
        // as they were.
        if (!bytes.empty()) std::memcpy(_data, bytes.data(), bytes.size() < _size ? bytes.size() : _size);
    }

private:
    static std::size_t PageSize() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
    }

    std::size_t _size;
    std::size_t _mapped = 0;
    void* _base = nullptr;
    std::uint8_t* _data = nullptr;
};

}  // namespace kestrom::aviutl::plugins::kernels::testing_support
