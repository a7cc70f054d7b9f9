#pragma once

// The results file of a child process of the checker (the raw probe, the
// filter checks): a "begin" line before each step calls the plug-in and a
// "result" line after, flushed, so that the checker can tell which step
// crashed (the child ended within it) or hung (the file stopped growing).

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "guarded_check.hpp"

namespace plugin_check {

class StepResults {
public:
    explicit StepResults(const std::wstring& path);
    ~StepResults();
    StepResults(const StepResults&) = delete;
    StepResults& operator=(const StepResults&) = delete;
    explicit operator bool() const { return _file != nullptr; }

    void Step(const std::string& group, const std::string& name, const std::function<Verdict()>& body);

private:
    void Line(const std::string& text);
    std::FILE* _file;
};

// Makes a crash end this process at once with its exception code, without a
// dialog or a debugger (Wine starts one for an unhandled exception).
void EndProcessOnCrash();

struct ChildRun {
    std::vector<CheckResult> results;  // the crash or hang of the step it ended in included
    std::size_t stepsBegun = 0;
    bool endedWell = false;            // exit status 0, every step begun has a result
};

// Runs `program` with `arguments` (quoted already) and reads its results
// file; the child is ended when the file stops growing for `timeoutMilliseconds`.
ChildRun RunChildSteps(const std::wstring& program, const std::wstring& arguments, const std::wstring& resultsPath,
                       int timeoutMilliseconds, const std::string& groupPrefix);

std::wstring ThisProgram();
std::wstring Quoted(const std::wstring& text);

}  // namespace plugin_check
