#pragma once

// Holds the hostile test output plug-in loaded while a test steers it and
// reads its results; the library's own loads and unloads come on top. A
// copy under a name of its own is for jobs that pin the module, so that the
// pin does not keep the shared copy loaded for the other tests.

#include <windows.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "plugins/hostile_output_control.hpp"
#include "support/beside_exe.hpp"

namespace kestrom::aviutl::plugins::testing {

class HostileOutputDll {
public:
    HostileOutputDll() : HostileOutputDll(BesideExe(L"hostile_output_plugin.auo")) {}
    explicit HostileOutputDll(std::wstring path) : _path(std::move(path)) {
        _module = ::LoadLibraryW(_path.c_str());
        if (_module == nullptr) throw std::runtime_error("the hostile output plug-in does not load");
        _control = reinterpret_cast<HostileOutputControlFunc>(
            reinterpret_cast<void*>(::GetProcAddress(_module, "HostileOutputControl")))();
        ResetResults();
    }
    HostileOutputDll(const HostileOutputDll&) = delete;
    HostileOutputDll& operator=(const HostileOutputDll&) = delete;
    ~HostileOutputDll() { Release(); }

    // A copy of the plug-in in the temporary folder, named uniquely for this
    // process; the file stays behind when the copy pins itself.
    static std::wstring CopyUnderOwnName(const std::wstring& stem) {
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        const std::wstring path = std::wstring(temp) + stem + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                                  std::to_wstring(::GetTickCount()) + L"_" + std::to_wstring(counter++) + L".auo";
        if (!::CopyFileW(BesideExe(L"hostile_output_plugin.auo").c_str(), path.c_str(), FALSE)) {
            throw std::runtime_error("cannot copy the hostile output plug-in");
        }
        return path;
    }

    const std::wstring& Path() const { return _path; }
    std::wstring FileName() const { return _path.substr(_path.find_last_of(L"\\/") + 1); }
    HostileOutputControl& Control() { return *_control; }
    HostileJobResult& Job(int id) { return _control->jobs[id]; }

    void ResetResults() {
        std::memset(static_cast<void*>(_control->jobs), 0, sizeof _control->jobs);
        for (volatile long* counter : {&_control->initCalls, &_control->exitCalls, &_control->outputCalls,
                                       &_control->unknownJobs, &_control->staleCalls, &_control->staleAnswers,
                                       &_control->outputsRunning, &_control->mostOutputsRunning,
                                       &_control->gatherOutputs, &_control->gathered}) {
            *counter = 0;
        }
    }

    // Drops the test's own reference; true when nobody else holds the module.
    bool ReleaseAndCheckUnloaded() {
        Release();
        return ::GetModuleHandleW(_path.c_str()) == nullptr;
    }

private:
    void Release() {
        if (_module != nullptr) ::FreeLibrary(_module);
        _module = nullptr;
    }

    std::wstring _path;
    HMODULE _module = nullptr;
    HostileOutputControl* _control = nullptr;
};

}  // namespace kestrom::aviutl::plugins::testing
