#pragma once

// The checker's findings: one record a check, and the three forms they are
// written in (console lines, JSON, JUnit XML).

#include <cstdint>
#include <string>
#include <vector>

namespace plugin_check {

enum class Outcome {
    Pass,
    Fail,   // the plug-in did something wrong, or not what it promised
    Crash,  // its host process ended during the check
    Hang,   // the check did not end within the limit
    Skip,   // not applicable to this plug-in or this file
};

const char* OutcomeName(Outcome outcome);

struct CheckResult {
    std::string group;   // "table", "open", the media file's name, "output job", ...
    std::string name;    // what was checked
    Outcome outcome = Outcome::Pass;
    std::string detail;  // what was seen
    double seconds = 0;
};

class CheckReport {
public:
    // Prints the line at once, so that a long run shows its progress.
    void Add(CheckResult result);
    const std::vector<CheckResult>& Results() const noexcept { return _results; }
    // Fail, crash and hang count as failures.
    std::size_t Failures() const noexcept;

    void PrintSummary(const std::string& plugin) const;
    bool WriteJson(const std::wstring& path, const std::string& plugin) const;
    bool WriteJUnit(const std::wstring& path, const std::string& plugin) const;

private:
    std::vector<CheckResult> _results;
};

}  // namespace plugin_check
