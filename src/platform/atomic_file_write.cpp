/*
 * Replaces a file by writing a new one beside it, flushing and closing that, then moving it over
 * the target name. The target is untouched until the move, so an earlier failure, thrown as
 * std::system_error, leaves its old contents.
 */
#include "platform/atomic_file_write.hpp"

#include <windows.h>

#include <atomic>
#include <algorithm>
#include <cwchar>
#include <system_error>

#include "platform/file_handle.hpp"

namespace kestrom::aviutl::plugins::platform {
namespace {

// Call directly after the failing Win32 call, before another can overwrite the thread's last
// error.
[[noreturn]] void RaiseLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// A name beside the target that no other writer uses: process id and a
// counter of this process.
std::wstring TemporaryNameFor(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[40];
    std::swprintf(suffix, std::size(suffix), L".%08lx-%08x.tmp", static_cast<unsigned long>(::GetCurrentProcessId()),
                  counter.fetch_add(1));
    // Appending to the full path keeps the temporary in the target's directory; MoveFileExW is
    // used without MOVEFILE_COPY_ALLOWED and so cannot cross volumes.
    return path + suffix;
}

// Deletes the temporary file unless it has been moved into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : _path(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!_kept) ::DeleteFileW(_path.c_str());
    }
    const std::wstring& Path() const noexcept { return _path; }
    void Keep() noexcept { _kept = true; }

private:
    std::wstring _path;
    bool _kept = false;
};

}  // namespace

void WriteWholeFileAtomically(const std::wstring& path, std::span<const std::uint8_t> bytes) {
    FileHandle file;
    std::wstring temporaryPath;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporaryPath = TemporaryNameFor(path);
        // CREATE_NEW refuses an existing name, such as a leftover from a process with the same id;
        // the next attempt draws a new counter value.
        file = FileHandle(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && ::GetLastError() != ERROR_FILE_EXISTS) RaiseLastError("create temporary file");
    }
    if (!file) RaiseLastError("create temporary file");
    TemporaryFile temporary(temporaryPath);

    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB. Empty
        // input skips the loop and produces an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            RaiseLastError("write temporary file");
        }
        done += written;
    }
    // The data must be on disk before the name points at it.
    if (!::FlushFileBuffers(file.get())) RaiseLastError("flush temporary file");
    // The handle was opened with share mode 0, so the move would fail while it is open.
    if (!file.Close()) RaiseLastError("close temporary file");
    if (!::MoveFileExW(temporary.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RaiseLastError("replace file");
    }
    temporary.Keep();
}

}  // namespace kestrom::aviutl::plugins::platform
