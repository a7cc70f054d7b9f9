/*
 * Carries check results from a child process to its parent through a text file of tab-separated
 * lines. In the child, StepResults appends a line before and after each step, and
 * EndProcessOnCrash turns a crash into an exit code. In the parent, RunChildSteps starts the
 * child, watches the file grow, then pairs the lines up; a step left without its second line is
 * the one that crashed or hung.
 */
#include "step_results.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace plugin_check {

namespace {

// A word other than "pass" or "skip", an empty one included, counts as a failure.
Outcome OutcomeFrom(const std::string& name) {
    if (name == "pass") return Outcome::Pass;
    if (name == "skip") return Outcome::Skip;
    return Outcome::Fail;
}

std::string ExitCodeText(DWORD exitCode) {
    char code[16];
    // Eight hex digits, such as 0xC0000005 for an access violation; with the prefix and terminator
    // that is 11 of the 16 characters.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
    return CrashCodeIn(code);
}

// The exception code becomes the exit code, which the parent reads back with GetExitCodeProcess.
// No destructors run, so only lines already flushed survive.
LONG WINAPI EndWithExceptionCode(EXCEPTION_POINTERS* exception) {
    ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Append mode creates the file if needed and keeps lines already there. Test the object before
// calling Step, because Line writes without checking _file.
StepResults::StepResults(const std::wstring& path) : _file(::_wfopen(path.c_str(), L"ab")) {}

StepResults::~StepResults() {
    if (_file) std::fclose(_file);
}

// The group and name go into the line as they are, so they must hold no tab or newline. An
// exception derived from std::exception becomes a failed result instead of ending the run.
void StepResults::Step(const std::string& group, const std::string& name, const std::function<Verdict()>& body) {
    Line("begin\t" + group + "\t" + name);
    Verdict verdict;
    try {
        verdict = body();
    } catch (const std::exception& e) {
        verdict = Failed(std::string("raised: ") + e.what());
    }
    std::string detail = verdict.detail;
    // A newline would split the record in two for the line-by-line reader.
    std::replace(detail.begin(), detail.end(), '\n', ' ');
    std::replace(detail.begin(), detail.end(), '\t', ' ');
    Line(std::string("result\t") + OutcomeName(verdict.outcome) + "\t" + detail);
}

void StepResults::Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), _file);
    // Flushing hands the line to the system before the plug-in is called, so it outlasts a crash,
    // and it makes the file size grow, which the parent takes as a sign of life.
    std::fflush(_file);
}

void EndProcessOnCrash() {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(EndWithExceptionCode);
}

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles, 260 to 520 and so on. A failed call returns 0 and gives an
        // empty path.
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
            // The run of backslashes is already in the output once; adding as many again plus one
            // doubles them and escapes the quote, so a\"b becomes a\\\"b.
            if (c == L'"') out.append(slashes + 1, L'\\');
            slashes = 0;
        }
        out += c;
    }
    out.append(slashes, L'\\');
    return out + L"\"";
}

ChildRun RunChildSteps(const std::wstring& program, const std::wstring& arguments, const std::wstring& resultsPath,
                       int timeoutMilliseconds, const std::string& groupPrefix) {
    ChildRun run;
    // CreateProcessW may write to the command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring command = Quoted(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        CheckResult failure;
        failure.group = groupPrefix + "records";
        failure.name = "child process";
        // A child that cannot start says nothing about the plug-in, so this is a skip; endedWell
        // stays false.
        failure.outcome = Outcome::Skip;
        failure.detail = "did not start (error " + std::to_string(::GetLastError()) + ")";
        run.results.push_back(failure);
        return run;
    }
    // Read until the file stops growing for the call limit: that step hung.
    const auto start = std::chrono::steady_clock::now();
    std::uintmax_t lastSize = 0;
    auto lastChange = start;
    bool hung = false;
    while (::WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(resultsPath, error);
        const auto now = std::chrono::steady_clock::now();
        // While the file does not exist its size is an error and the clock keeps running, so a
        // child that never creates it also times out.
        if (!error && size != lastSize) {
            lastSize = size;
            lastChange = now;
        }
        // The limit is on the silence between two records, not on the whole run: many short steps
        // may together take far longer.
        if (now - lastChange > std::chrono::milliseconds(timeoutMilliseconds)) {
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

    std::ifstream in{std::filesystem::path(resultsPath)};
    std::string line;
    // Holds the step whose "begin" has been read but not its "result"; a "result" with no step
    // open is ignored.
    std::optional<CheckResult> running;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        if (kind == "begin") {
            ++run.stepsBegun;
            running = CheckResult{};
            std::getline(fields, running->group, '\t');
            std::getline(fields, running->name, '\t');
            running->group = groupPrefix + running->group;
        } else if (kind == "result" && running) {
            std::string outcome;
            std::getline(fields, outcome, '\t');
            std::getline(fields, running->detail);
            running->outcome = OutcomeFrom(outcome);
            run.results.push_back(*running);
            running.reset();
        }
    }
    // A step still open is where the child stopped. Unless it was ended for hanging this is a
    // crash, even with exit code 0, as when a plug-in calls exit itself.
    if (running) {
        if (hung) {
            running->outcome = Outcome::Hang;
            running->detail = "did not return within " + std::to_string(timeoutMilliseconds) + " ms (--call-timeout)";
        } else {
            running->outcome = Outcome::Crash;
            running->detail = "the checking process ended with " + ExitCodeText(exitCode);
        }
        // No step was open, so the trouble lies before, between or after steps and gets a record
        // of its own.
        run.results.push_back(*running);
    } else if (hung || exitCode != 0) {
        CheckResult failure;
        failure.group = groupPrefix + "records";
        failure.name = "child process";
        failure.outcome = hung ? Outcome::Hang : Outcome::Crash;
        failure.detail = hung ? "did not end" : "ended with " + ExitCodeText(exitCode) + " between steps";
        run.results.push_back(failure);
    } else {
        run.endedWell = true;
    }
    return run;
}

}  // namespace plugin_check
