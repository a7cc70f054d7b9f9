#pragma once

// A ByteSource over a file opened by its path: ANSI as first-generation
// hosts hand paths to input plug-ins, UTF-16 as second-generation ones do.

#include <memory>

#include "byte_source.hpp"

namespace kestrom::examples::avi {

class Win32FileSource final : public ByteSource {
public:
    // Empty when the file cannot be opened for reading.
    static std::unique_ptr<Win32FileSource> Open(const char* ansiPath);
    static std::unique_ptr<Win32FileSource> Open(const wchar_t* path);

    Win32FileSource(const Win32FileSource&) = delete;
    Win32FileSource& operator=(const Win32FileSource&) = delete;
    ~Win32FileSource() override;

    std::uint64_t Size() const override { return _size; }
    bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    // Takes a handle CreateFile returned (INVALID_HANDLE_VALUE: empty).
    static std::unique_ptr<Win32FileSource> Adopt(void* file);
    Win32FileSource(void* file, std::uint64_t size) : _file(file), _size(size) {}

    void* _file;  // HANDLE, kept as void* so this header needs no <windows.h>
    std::uint64_t _size;
};

}  // namespace kestrom::examples::avi
