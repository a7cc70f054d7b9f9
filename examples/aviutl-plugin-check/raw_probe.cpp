// The checker's side of the raw probe: which program probes, its run under
// a time limit, and its results file read back.

#include "raw_probe.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/plugin_generation.hpp"
#include "guarded_check.hpp"
#include "text_checks.hpp"

namespace plugin_check {

namespace {

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring Quoted(const std::wstring& text) {
    // Backslashes before a quote are doubled, as the C runtime reads them.
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : text) {
        if (c == L'\\') {
            ++slashes;
        } else {
            if (c == L'"') out.append(slashes + 1, L'\\');
            slashes = 0;
        }
        out += c;
    }
    out.append(slashes, L'\\');
    return out + L"\"";
}

Outcome OutcomeFrom(const std::string& name) {
    if (name == "pass") return Outcome::Pass;
    if (name == "skip") return Outcome::Skip;
    return Outcome::Fail;
}

}  // namespace

std::vector<CheckResult> RunRawProbe(const CheckOptions& options) {
    const bool plugin32 = examples::PluginGeneration(options.pluginPath).rfind(L"first", 0) == 0;
    const bool self32 = sizeof(void*) == 4;
    std::wstring program = ThisProgram();
    if (plugin32 != self32) {
        // The other build's checker, beside the host program it names.
        program.clear();
        if (!options.host.hostFolder.empty()) {
            const auto other = std::filesystem::path(options.host.hostFolder) / L"aviutl-plugin-check.exe";
            if (std::filesystem::exists(other)) program = other.wstring();
        }
    }
    if (program.empty()) {
        CheckResult skipped;
        skipped.group = "raw records";
        skipped.name = "probe";
        skipped.outcome = Outcome::Skip;
        skipped.detail = std::string("needs the ") + (plugin32 ? "32" : "64") +
                         "-bit build's aviutl-plugin-check.exe in the folder --host-folder names";
        return {skipped};
    }
    const std::wstring resultsPath = (std::filesystem::path(options.workFolder) / L"raw-probe.txt").wstring();
    std::filesystem::remove(resultsPath);
    std::wstring command = Quoted(program) + L" " + kRawProbeOption + L" " + Quoted(resultsPath) + L" " +
                           Quoted(options.pluginPath);
    for (const auto& media : options.media) command += L" " + Quoted(media);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    CheckResult failure;
    failure.group = "raw records";
    failure.name = "probe";
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        failure.outcome = Outcome::Skip;
        failure.detail = "the probe did not start (error " + std::to_string(::GetLastError()) + ")";
        return {failure};
    }
    // The probe writes a "begin" line before each step: its results file,
    // read until the file stops growing for the call limit, tells which step
    // hung; its end without a result, which crashed.
    const auto start = std::chrono::steady_clock::now();
    std::uintmax_t lastSize = 0;
    auto lastChange = start;
    bool hung = false;
    while (::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(resultsPath, error);
        const auto now = std::chrono::steady_clock::now();
        if (!error && size != lastSize) {
            lastSize = size;
            lastChange = now;
        }
        if (now - lastChange > std::chrono::milliseconds(options.callTimeoutMilliseconds)) {
            hung = true;
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    std::vector<CheckResult> results;
    std::ifstream in{std::filesystem::path(resultsPath)};
    std::string line;
    std::optional<CheckResult> running;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        if (kind == "begin") {
            running = CheckResult{};
            std::getline(fields, running->group, '\t');
            std::getline(fields, running->name, '\t');
            running->group = "raw " + running->group;
        } else if (kind == "result" && running) {
            std::string outcome;
            std::getline(fields, outcome, '\t');
            std::getline(fields, running->detail);
            running->outcome = OutcomeFrom(outcome);
            results.push_back(*running);
            running.reset();
        }
    }
    if (running) {
        if (hung) {
            running->outcome = Outcome::Hang;
            running->detail = "did not return within " + std::to_string(options.callTimeoutMilliseconds) +
                              " ms (--call-timeout)";
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
            running->outcome = Outcome::Crash;
            running->detail = "the probe process ended with " + CrashCodeIn(code);
        }
        results.push_back(*running);
    } else if (hung || exitCode != 0) {
        failure.outcome = hung ? Outcome::Hang : Outcome::Crash;
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
        failure.detail = hung ? "the probe did not end" : "the probe process ended with " + std::string(code);
        results.push_back(failure);
    }
    return results;
}

}  // namespace plugin_check
