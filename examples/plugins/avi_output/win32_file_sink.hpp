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
    // Null when the temporary file cannot be created. `ansiPath` is the
    // target, in the system ANSI code page as the host hands it over.
    static std::unique_ptr<Win32FileSink> Create(const char* ansiPath);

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
    Win32FileSink(HANDLE file, std::string target, std::string temporary);
    bool WriteAll(std::span<const std::uint8_t> bytes);
    void Close();

    HANDLE _file;
    std::string _target;
    std::string _temporary;
    bool _committed = false;
};

}  // namespace kestrom::examples::avi_output
