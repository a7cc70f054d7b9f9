/*
 * Gives random access to a file on disk through a Win32 handle. Both Open overloads pass their new
 * handle to Adopt, which checks it, records the file's size and builds the object that closes it.
 * ReadAt names its position on each call and judges ranges by the size recorded at opening, so
 * data appended later is out of reach.
 */
#include "win32_file_source.hpp"

#include <windows.h>

#include <algorithm>

namespace kestrom::examples::avi {

// Others may keep writing or reading the file; this reader only reads.
std::unique_ptr<Win32FileSource> Win32FileSource::Open(const char* ansiPath) {
    if (ansiPath == nullptr) return nullptr;
    return Adopt(::CreateFileA(ansiPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
}

std::unique_ptr<Win32FileSource> Win32FileSource::Open(const wchar_t* path) {
    if (path == nullptr) return nullptr;
    return Adopt(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr));
}

// Takes ownership of the handle: it is closed here when the size can't be read, otherwise by the
// destructor.
std::unique_ptr<Win32FileSource> Win32FileSource::Adopt(void* handle) {
    HANDLE file = static_cast<HANDLE>(handle);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        ::CloseHandle(file);
        return nullptr;
    }
    return std::unique_ptr<Win32FileSource>(new Win32FileSource(file, static_cast<std::uint64_t>(size.QuadPart)));
}

Win32FileSource::~Win32FileSource() { ::CloseHandle(static_cast<HANDLE>(_file)); }

bool Win32FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Compared by subtraction, since offset + out.size() could wrap for a huge offset.
    if (offset > _size || out.size() > _size - offset) return false;
    constexpr std::size_t kMaxRead = 16u << 20;  // one ReadFile call's share
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        // The position is split into two 32-bit halves: 5 GiB becomes OffsetHigh 1 and Offset
        // 0x40000000.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min(out.size() - done, kMaxRead));
        DWORD got = 0;
        // A read of no bytes, as when the file has shrunk since opening, must fail or the loop
        // would never end. `out` may then be partly filled.
        if (!::ReadFile(static_cast<HANDLE>(_file), out.data() + done, wanted, &got, &position) || got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace kestrom::examples::avi
