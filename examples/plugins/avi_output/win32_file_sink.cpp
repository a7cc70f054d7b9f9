/*
 * Writes to a temporary file beside the target and gives it the target's name only on Commit.
 * Until then an existing target stays as it was, and a sink destroyed without a successful Commit
 * deletes its temporary file.
 */
#include "win32_file_sink.hpp"

#include <algorithm>
#include <utility>

namespace kestrom::examples::avi_output {

std::unique_ptr<Win32FileSink> Win32FileSink::Create(const std::wstring& path) {
    if (path.empty()) return nullptr;
    std::wstring target = path;
    std::wstring temporary = target + L".writing";
    // No sharing while the file is open; a leftover temporary file of the same name is emptied and
    // reused.
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<Win32FileSink>(new Win32FileSink(file, std::move(target), std::move(temporary)));
}

Win32FileSink::Win32FileSink(HANDLE file, std::wstring target, std::wstring temporary)
    : _file(file), _target(std::move(target)), _temporary(std::move(temporary)) {}

Win32FileSink::~Win32FileSink() {
    // The handle has to go first: it was opened without delete sharing, so the deletion would fail
    // while it is open.
    Close();
    if (!_committed) ::DeleteFileW(_temporary.c_str());
}

void Win32FileSink::Close() {
    if (_file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(_file);
        _file = INVALID_HANDLE_VALUE;
    }
}

bool Win32FileSink::WriteAll(std::span<const std::uint8_t> bytes) {
    if (_file == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count; write in pieces well below it.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
        DWORD written = 0;
        // A write of zero bytes counts as failure, as the loop would otherwise never end. A short
        // write just goes round again with the rest.
        if (!::WriteFile(_file, bytes.data(), piece, &written, nullptr) || written == 0) return false;
        bytes = bytes.subspan(written);
    }
    return true;
}

bool Win32FileSink::Append(std::span<const std::uint8_t> bytes) { return WriteAll(bytes); }

bool Win32FileSink::Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER end;
    end.QuadPart = 0;
    // Moves the file pointer back to the end afterwards, because Append writes wherever it stands.
    return ::SetFilePointerEx(_file, at, nullptr, FILE_BEGIN) && WriteAll(bytes) &&
           ::SetFilePointerEx(_file, end, nullptr, FILE_END);
}

bool Win32FileSink::Commit() {
    if (_file == INVALID_HANDLE_VALUE) return false;
    // Closed before the rename, which the open handle would block. If either step fails,
    // _committed stays false and the destructor removes the temporary file.
    const bool closed = ::CloseHandle(_file) != 0;
    _file = INVALID_HANDLE_VALUE;
    if (!closed) return false;
    _committed = ::MoveFileExW(_temporary.c_str(), _target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    return _committed;
}

}  // namespace kestrom::examples::avi_output
