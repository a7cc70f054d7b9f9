#pragma once

// Text placed so that its last byte is the last readable byte: the page
// after it is inaccessible, and a read one byte too far faults. Shows that
// the library reads a plug-in's texts up to their terminators and no
// further.

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrom::aviutl::plugins::testing {

class GuardedText {
public:
    // `bytes` is copied as it is, terminators included.
    explicit GuardedText(const std::string& bytes) {
        SYSTEM_INFO system;
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t pages = (bytes.size() + page - 1) / page + 1;
        _base = static_cast<char*>(::VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (_base == nullptr) throw std::runtime_error("VirtualAlloc");
        DWORD old = 0;
        if (!::VirtualProtect(_base + (pages - 1) * page, page, PAGE_NOACCESS, &old)) {
            throw std::runtime_error("VirtualProtect");
        }
        _text = _base + (pages - 1) * page - bytes.size();
        std::memcpy(_text, bytes.data(), bytes.size());
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText() { ::VirtualFree(_base, 0, MEM_RELEASE); }

    const char* Get() const { return _text; }

private:
    char* _base = nullptr;
    char* _text = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
