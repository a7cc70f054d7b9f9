#pragma once

// The test's side of a control record kept in a named mapping
// (plugins/shared_control.hpp): while the tests run plug-ins in host
// processes, the mapping for a module is made before the test loads it, so
// that the module's copy in the test and the one in the host process both
// find it. In process nothing is made and the record stays the module's own.
//
// With KESTROM_TEST_PLUGIN_FOLDER set, the tests take their plug-ins from the
// build of the other bitness (that folder, a Unix path under Wine, also holds
// its host program): the test cannot load those modules itself, so it works
// on the record in the mapping alone.

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/shared_control.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

// The other build's bin folder with a trailing backslash, or empty.
inline const std::wstring& OtherBitnessPluginFolder() {
    static const std::wstring folder = [] {
        const char* value = std::getenv("KESTROM_TEST_PLUGIN_FOLDER");
        std::wstring text;
        if (value == nullptr || *value == '\0') return text;
        if (value[0] == '/') text = L"Z:";
        for (const char* c = value; *c; ++c) text += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
        if (text.back() != L'\\') text += L'\\';
        return text;
    }();
    return folder;
}

// True when the tests use the test plug-ins of the other bitness.
inline bool OtherBitnessRun() { return !OtherBitnessPluginFolder().empty(); }

// True when KESTROM_TEST_HOSTING=out-of-process (or the plug-ins are of the
// other bitness): every plug-in object the tests make runs its plug-in in a
// host process.
inline bool HostedRun() {
    static const bool hosted = [] {
        const char* value = std::getenv("KESTROM_TEST_HOSTING");
        return OtherBitnessRun() || (value != nullptr && std::strcmp(value, "out-of-process") == 0);
    }();
    return hosted;
}

// Where the test plug-ins are: beside the test, or in the other build's folder.
inline std::wstring TestPluginFolder() {
    if (OtherBitnessRun()) return OtherBitnessPluginFolder();
    return BesideExe(L"");
}

class SharedControlMapping {
public:
    // `dataBytes`: room for the frames and audio the test serves (TestBytes).
    SharedControlMapping(const std::wstring& modulePath, std::size_t recordBytes, std::size_t dataBytes = 0) {
        if (!HostedRun()) return;
        _dataOffset = SharedDataOffset(recordBytes);
        _bytes = _dataOffset + dataBytes;
        _mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(static_cast<unsigned long long>(_bytes) >> 32),
                                        static_cast<DWORD>(_bytes), SharedControlName(Prefix(), modulePath).c_str());
        if (_mapping == nullptr) throw std::runtime_error("no mapping for the control record");
        _view = static_cast<std::uint8_t*>(::MapViewOfFile(_mapping, FILE_MAP_ALL_ACCESS, 0, 0, _bytes));
        if (_view == nullptr) {
            ::CloseHandle(_mapping);
            throw std::runtime_error("no view of the control record");
        }
        auto* header = reinterpret_cast<SharedControlHeader*>(_view);
        header->callerProcessId = ::GetCurrentProcessId();
        header->recordBytes = static_cast<std::uint32_t>(recordBytes);
        header->mappingBytes = _bytes;
        std::lock_guard guard(Lock());
        Live().push_back(this);
    }
    SharedControlMapping(const SharedControlMapping&) = delete;
    SharedControlMapping& operator=(const SharedControlMapping&) = delete;
    ~SharedControlMapping() {
        if (_mapping == nullptr) return;
        {
            std::lock_guard guard(Lock());
            Live().erase(std::find(Live().begin(), Live().end(), this));
        }
        ::UnmapViewOfFile(_view);
        ::CloseHandle(_mapping);
    }

    // The record in the mapping; null in process.
    void* Record() const { return _view != nullptr ? _view + kSharedControlRecordOffset : nullptr; }

    // What a record names for `size` bytes at `data`: the test's own pointer
    // in process; in a mapping, a copy in its data area (taken at this call:
    // later changes to `data` do not reach the plug-in).
    template <typename Record>
    static TestPointer<const std::uint8_t> TestBytes(const Record& record, const void* data, std::size_t size) {
        std::lock_guard guard(Lock());
        for (SharedControlMapping* mapping : Live()) {
            if (mapping->Record() == static_cast<const void*>(&record)) return mapping->Copy(data, size);
        }
        return static_cast<const std::uint8_t*>(data);
    }

private:
    TestPointer<const std::uint8_t> Copy(const void* data, std::size_t size) {
        if (data == nullptr) return nullptr;
        // Every view of the mapping in this process allocates from the header.
        auto* header = reinterpret_cast<SharedControlHeader*>(_view);
        const std::size_t at = (std::max<std::size_t>(header->dataUsed, _dataOffset) + 15) / 16 * 16;
        if (at > _bytes || size > _bytes - at) throw std::runtime_error("the control mapping's data area is full");
        std::memcpy(_view + at, data, size);
        header->dataUsed = at + size;
        TestPointer<const std::uint8_t> named;
        named.value = kSharedBytesMark | at;
        return named;
    }

    // One prefix for the process, in the environment the host processes
    // inherit.
    static const std::wstring& Prefix() {
        static const std::wstring prefix = [] {
            std::wstring text = L"Local\\kestrom-test-control-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(::GetTickCount64() % 1000000);
            ::SetEnvironmentVariableW(kSharedControlVariable, text.c_str());
            return text;
        }();
        return prefix;
    }
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<SharedControlMapping*>& Live() {
        static std::vector<SharedControlMapping*> live;
        return live;
    }

    HANDLE _mapping = nullptr;
    std::uint8_t* _view = nullptr;
    std::size_t _bytes = 0;
    std::size_t _dataOffset = 0;
};

// The bytes a test plug-in serves, named for its control record.
template <typename Record>
TestPointer<const std::uint8_t> TestBytes(const Record& record, const void* data, std::size_t size) {
    return SharedControlMapping::TestBytes(record, data, size);
}

}  // namespace kestrom::aviutl::plugins::testing
