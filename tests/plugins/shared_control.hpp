#pragma once

// Where a steerable test plug-in keeps its control record. In process it is
// the plug-in's own global, which the test reaches through an export of the
// module it loaded itself. When the tests run the plug-in in a host process
// (support/test_hosting.hpp), the test names a prefix in the environment the
// host inherits, and puts each module's record in a mapping named after the
// prefix and the module's file name: the copy of the module in the test (or,
// for a plug-in of the other bitness, the test itself) and the one in the host
// process then work on the same record. The records hold only fixed-width
// members (addresses and handles as 64 bits), so that a 32-bit plug-in and a
// 64-bit test read them alike. Frames and audio the test serves go into the
// data area behind the record; the plug-in duplicates the test's event handles
// from the process named in the mapping's header.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>
#include <utility>

namespace kestrom::aviutl::plugins::testing {

// An address (or a handle) in a control record: 64 bits in either bitness.
// In process it is the test's or the plug-in's pointer; bytes the test put
// into a mapping's data area are named by their offset there, with
// kSharedBytesMark set.
template <typename T>
struct alignas(8) TestPointer {
    std::uint64_t value;

    TestPointer() = default;
    TestPointer(std::nullptr_t) : value(0) {}
    TestPointer(T* pointer) : value(reinterpret_cast<std::uintptr_t>(pointer)) {}

    T* get() const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(value)); }
    explicit operator bool() const { return value != 0; }
    // For function pointers: calls what it points to (in the process that
    // stored it only).
    template <typename... Args>
    decltype(auto) operator()(Args&&... args) const {
        return get()(std::forward<Args>(args)...);
    }
    friend bool operator==(const TestPointer&, const TestPointer&) = default;
    friend bool operator==(const TestPointer& pointer, std::nullptr_t) { return pointer.value == 0; }
};
static_assert(sizeof(TestPointer<void>) == 8);

inline constexpr std::uint64_t kSharedBytesMark = std::uint64_t{1} << 63;

// Names the mappings' prefix; set by the test before it loads a plug-in.
inline constexpr const wchar_t* kSharedControlVariable = L"KESTROM_TEST_CONTROL_MAPPINGS";

// The start of each mapping; the record follows at kSharedControlRecordOffset.
struct SharedControlHeader {
    std::uint32_t callerProcessId;  // the test's process
    std::uint32_t recordBytes;
    std::uint64_t mappingBytes;     // record, data area and all
    std::uint64_t dataUsed;         // the test's: where its next bytes go
};
inline constexpr std::size_t kSharedControlRecordOffset = 64;
// The data area for the frames and audio the test serves starts at the first
// page boundary behind the record and runs to the mapping's end.
inline constexpr std::size_t SharedDataOffset(std::size_t recordBytes) {
    return (kSharedControlRecordOffset + recordBytes + 4095) / 4096 * 4096;
}

// The mapping's name for a module: the prefix and the file name, lower case
// (the loader may hand out the path in another case than the test wrote).
inline std::wstring SharedControlName(const std::wstring& prefix, const std::wstring& modulePath) {
    std::wstring name = modulePath.substr(modulePath.find_last_of(L"\\/") + 1);
    for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return prefix + L"-" + name;
}

// The plug-in's side. One per module, made while the DLL's globals are set
// up; `Record` is the plug-in's control record.
template <typename Record>
class SharedControl {
public:
    SharedControl() {
        wchar_t prefix[256];
        const DWORD length = ::GetEnvironmentVariableW(kSharedControlVariable, prefix, 256);
        if (length == 0 || length >= 256) return;
        HMODULE self = nullptr;
        if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(&kSharedControlVariable), &self)) {
            return;
        }
        wchar_t path[MAX_PATH * 2];
        const DWORD pathLength = ::GetModuleFileNameW(self, path, MAX_PATH * 2);
        if (pathLength == 0) return;
        const std::wstring name = SharedControlName(prefix, std::wstring(path, pathLength));
        _mapping = ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        if (_mapping == nullptr) return;
        _view = static_cast<std::uint8_t*>(::MapViewOfFile(_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        const auto* header = reinterpret_cast<const SharedControlHeader*>(_view);
        if (_view == nullptr || header->recordBytes != sizeof(Record) ||
            header->mappingBytes < SharedDataOffset(sizeof(Record))) {
            Close();
            return;
        }
        if (header->callerProcessId != ::GetCurrentProcessId()) {
            _hosted = true;
            _caller = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, header->callerProcessId);
        }
    }
    SharedControl(const SharedControl&) = delete;
    SharedControl& operator=(const SharedControl&) = delete;
    ~SharedControl() { Close(); }

    // The record the plug-in works on.
    Record& Of(Record& own) {
        return _view != nullptr ? *reinterpret_cast<Record*>(_view + kSharedControlRecordOffset) : own;
    }
    // False when the test made the record: the test resets it, a host
    // process loading the module must not.
    bool Owned() const { return _view == nullptr; }
    // True in a host process: pointers to code in the test mean nothing here.
    bool Hosted() const { return _hosted; }

    // Copies `size` bytes from `offset` past what the test named: in process
    // from its pointer, in a host process from the mapping's data area (false
    // when they are not all there).
    bool CopyFromTest(void* to, TestPointer<const std::uint8_t> from, std::ptrdiff_t offset, std::size_t size) const {
        if ((from.value & kSharedBytesMark) == 0) {
            if (_hosted) return false;
            std::memcpy(to, from.get() + offset, size);
            return true;
        }
        if (_view == nullptr || offset < 0) return false;
        const std::uint64_t start = (from.value & ~kSharedBytesMark) + static_cast<std::uint64_t>(offset);
        const auto* header = reinterpret_cast<const SharedControlHeader*>(_view);
        if (start > header->mappingBytes || size > header->mappingBytes - start) return false;
        std::memcpy(to, _view + start, size);
        return true;
    }

    // An event handle of the test, usable here; closes its duplicate.
    class Event {
    public:
        Event(const SharedControl& shared, TestPointer<void> handle) : _handle(static_cast<HANDLE>(handle.get())) {
            if (!shared._hosted || handle == nullptr) return;
            HANDLE copy = nullptr;
            if (::DuplicateHandle(shared._caller, _handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS)) {
                _handle = _owned = copy;
            } else {
                _handle = nullptr;
            }
        }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        ~Event() {
            if (_owned != nullptr) ::CloseHandle(_owned);
        }
        HANDLE get() const { return _handle; }

    private:
        HANDLE _handle;
        HANDLE _owned = nullptr;
    };

private:
    void Close() {
        if (_caller != nullptr) ::CloseHandle(_caller);
        if (_view != nullptr) ::UnmapViewOfFile(_view);
        if (_mapping != nullptr) ::CloseHandle(_mapping);
        _caller = _mapping = nullptr;
        _view = nullptr;
        _hosted = false;
    }

    HANDLE _mapping = nullptr;
    std::uint8_t* _view = nullptr;
    HANDLE _caller = nullptr;
    bool _hosted = false;
};

}  // namespace kestrom::aviutl::plugins::testing
