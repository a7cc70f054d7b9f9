/*
 * Tests for a file by its attributes, and reads a file into memory in one call. The read takes the
 * size first, allocates once and then fills the buffer; failures surface as exceptions, and the
 * handle closes on each way out.
 */
#include "platform/whole_file.hpp"

#include <windows.h>

#include <climits>
#include <stdexcept>
#include <system_error>

#include "platform/file_handle.hpp"

namespace kestrom::aviutl::plugins::platform {

bool FileExists(const std::wstring& path) noexcept {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path) {
    // Without FILE_SHARE_WRITE the open fails while another handle has the file open for writing,
    // and blocks new writers until the read is over.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "open for reading");
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "file size");
    }
    // The plug-in is handed the size as a signed 32-bit count.
    if (size.QuadPart > INT_MAX) throw std::length_error("file too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    // A read may deliver less than asked: 10 bytes can come as 4 and then 6. An empty file skips
    // the loop.
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr)) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "read");
        }
        // Success with zero bytes means end of file; without this test the loop would never end.
        if (read == 0) throw std::runtime_error("file shrank while being read");
        done += read;
    }
    return bytes;
}

}  // namespace kestrom::aviutl::plugins::platform
