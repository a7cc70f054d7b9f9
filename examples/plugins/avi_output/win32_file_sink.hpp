#pragma once

// The AVI file on disk. It is written under a temporary name beside the
// target and moved over the target only when Commit() is called, so an
// aborted or failed job leaves no half-written file and does not destroy a
// file that already had the target's name.

#include <windows.h>

#include <memory>
#include <string>

#include "byte_sink.hpp"

namespace kestrom::examples::avi_output {

class Win32FileSink final : public ByteSink {
public:
    // Null when the temporary file cannot be created or `path` (the target)
    // is empty.
    static std::unique_ptr<Win32FileSink> Create(const std::wstring& path);

    Win32FileSink(const Win32FileSink&) = delete;
    Win32FileSink& operator=(const Win32FileSink&) = delete;
    // Without a successful Commit(), closes and deletes the temporary file.
    ~Win32FileSink() override;

    bool Append(std::span<const std::uint8_t> bytes) override;
    bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

    // Closes the file and gives it the target's name, replacing any file
    // there. False when that fails; the temporary file is then removed.
    bool Commit();

private:
    Win32FileSink(HANDLE file, std::wstring target, std::wstring temporary);
    bool WriteAll(std::span<const std::uint8_t> bytes);
    void Close();

    HANDLE _file;
    std::wstring _target;
    std::wstring _temporary;
    bool _committed = false;
};

}  // namespace kestrom::examples::avi_output
