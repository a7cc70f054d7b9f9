/*
 * Runs ffprobe.exe as a hidden child process on one media file and turns its frame-by-frame text
 * into totals of video frames and audio samples. The child's standard output goes into an
 * anonymous pipe, which the parent polls instead of blocking on it, so that it can watch the time
 * limit meanwhile. The text is parsed only after an exit status of 0. Each earlier failure fills
 * `why` and returns nothing, and the owning handles close what was open by then.
 */
#include "output_file_probe.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

namespace plugin_check {

namespace {

// Owns one Win32 handle. Null and INVALID_HANDLE_VALUE both count as empty, because Win32 calls
// use either one to signal failure. Close resets the value, so the destructor does nothing after
// an early Close.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() { Close(); }
    void Close() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
        value = nullptr;
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

std::wstring FindFfprobe() {
    wchar_t found[MAX_PATH];
    if (::SearchPathW(nullptr, L"ffprobe.exe", nullptr, MAX_PATH, found, nullptr) > 0) return found;
    return {};
}

// Nothing for an empty field, "N/A", or text that std::stoll rejects as no number or as out of
// range.
std::optional<std::int64_t> Count(const std::string& text) {
    if (text.empty() || text == "N/A") return std::nullopt;
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ProbedCounts> ProbeWithFfprobe(const std::wstring& file, int timeoutMilliseconds, std::string& why) {
    const std::wstring program = FindFfprobe();
    if (program.empty()) {
        why = "ffprobe is not on this machine";
        return std::nullopt;
    }
    // TRUE makes both pipe ends inheritable. The read end is taken back below, so that the child
    // receives the write end alone.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        why = "no pipe for ffprobe";
        return std::nullopt;
    }
    Handle reader(readEnd), writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = L"\"" + program +
                           L"\" -v error -show_entries frame=media_type,nb_samples "
                           L"-of csv=p=0 \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line in place, hence the writable buffer.
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        why = "ffprobe did not start (error " + std::to_string(::GetLastError()) + ")";
        return std::nullopt;
    }
    Handle processHandle(process.hProcess), thread(process.hThread);
    // Only ffprobe holds the write end now, so the pipe ends with it.
    writer.Close();
    // Read until the pipe closes; a ffprobe that takes too long is ended.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
        DWORD available = 0;
        // Peeking does not block, whereas ReadFile on an empty pipe would. It fails once the pipe
        // is drained and its write end closed, which is the normal way out.
        if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            std::vector<char> chunk(available);
            DWORD got = 0;
            if (!::ReadFile(readEnd, chunk.data(), available, &got, nullptr)) break;
            output.append(chunk.data(), got);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::TerminateProcess(process.hProcess, 1);
            why = "ffprobe did not end in time";
            return std::nullopt;
        }
        // The 20 ms wait is both the pause between polls and the test for the child's end.
        if (::WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            // What is left in the pipe after the end.
            DWORD rest = 0;
            while (::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &rest, nullptr) && rest > 0) {
                std::vector<char> chunk(rest);
                DWORD got = 0;
                if (!::ReadFile(readEnd, chunk.data(), rest, &got, nullptr)) break;
                output.append(chunk.data(), got);
            }
            break;
        }
    }
    // Starts as a failure, so an exit code that cannot be queried is not taken for success.
    DWORD exitCode = 1;
    ::WaitForSingleObject(process.hProcess, 1000);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    if (exitCode != 0) {
        why = "ffprobe could not read the file (exit status " + std::to_string(exitCode) + ")";
        return std::nullopt;
    }
    // One line a decoded frame: "video" or "audio,SAMPLES".
    ProbedCounts counts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string type, samples;
        std::getline(fields, type, ',');
        std::getline(fields, samples, ',');
        // The total stays empty until a first frame of its type, so a file without audio gives no
        // sample count rather than 0. Two lines "audio,1024" give 2048; an unreadable count adds
        // 0.
        if (type == "video") counts.frames = counts.frames.value_or(0) + 1;
        if (type == "audio") counts.samples = counts.samples.value_or(0) + Count(samples).value_or(0);
    }
    return counts;
}

}  // namespace plugin_check
