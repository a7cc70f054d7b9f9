#pragma once

// The test's side of a control record kept in a named mapping
// (plugins/shared_control.hpp): while the tests run plug-ins in host
// processes, the mapping for a module is made before the test loads it, so
// that the module's copy in the test and the one in the host process both
// find it. In process nothing is made and the record stays the module's own.

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "plugins/shared_control.hpp"

namespace kestrom::aviutl::plugins::testing {

// True when KESTROM_TEST_HOSTING=out-of-process: every plug-in object the
// tests make runs its plug-in in a host process.
inline bool HostedRun() {
    static const bool hosted = [] {
        const char* value = std::getenv("KESTROM_TEST_HOSTING");
        return value != nullptr && std::strcmp(value, "out-of-process") == 0;
    }();
    return hosted;
}

class SharedControlMapping {
public:
    SharedControlMapping(const std::wstring& modulePath, std::size_t recordBytes) {
        if (!HostedRun()) return;
        const std::size_t bytes = kSharedControlRecordOffset + recordBytes;
        _mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(static_cast<unsigned long long>(bytes) >> 32),
                                        static_cast<DWORD>(bytes), SharedControlName(Prefix(), modulePath).c_str());
        if (_mapping == nullptr) throw std::runtime_error("no mapping for the control record");
        auto* header = static_cast<SharedControlHeader*>(
            ::MapViewOfFile(_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SharedControlHeader)));
        if (header == nullptr) throw std::runtime_error("no view of the control record");
        header->callerProcessId = ::GetCurrentProcessId();
        header->recordBytes = static_cast<std::uint32_t>(recordBytes);
        ::UnmapViewOfFile(header);
    }
    SharedControlMapping(const SharedControlMapping&) = delete;
    SharedControlMapping& operator=(const SharedControlMapping&) = delete;
    ~SharedControlMapping() {
        if (_mapping != nullptr) ::CloseHandle(_mapping);
    }

private:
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

    HANDLE _mapping = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
