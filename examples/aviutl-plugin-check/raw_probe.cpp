// The checker's side of the raw probe: which program probes, its run under
// a time limit, and its results file read back.

#include "raw_probe.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/plugin_generation.hpp"
#include "guarded_check.hpp"
#include "step_results.hpp"
#include "text_checks.hpp"

namespace plugin_check {

std::vector<CheckResult> RunRawProbe(const CheckOptions& options) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // generation text that begins with "first" means a 32-bit plug-in.
    const bool plugin32 = examples::PluginGeneration(options.pluginPath).rfind(L"first", 0) == 0;
    const bool self32 = sizeof(void*) == 4;
    std::wstring program = ThisProgram();
    // A process cannot load a DLL of the other bitness, so this program serves only when both
    // agree.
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
    std::error_code ignored;
    // A results file left by an earlier run could otherwise be read as this run's. The error is
    // ignored because the file is often absent.
    std::filesystem::remove(resultsPath, ignored);
    std::wstring command = std::wstring(kRawProbeOption) + L" " + Quoted(resultsPath) + L" " +
                           Quoted(options.pluginPath);
    for (const auto& media : options.media) command += L" " + Quoted(media);

    ChildRun run = RunChildSteps(program, command, resultsPath, options.callTimeoutMilliseconds, "raw ");
    // Steps already reported are kept as they are, even after a bad end. Only a child that ended
    // badly without a single result gets this substitute entry, so that the failure does not
    // vanish from the report.
    if (run.results.empty() && !run.endedWell) {
        CheckResult failure;
        failure.group = "raw records";
        failure.name = "probe";
        failure.outcome = Outcome::Crash;
        failure.detail = "the probe ended without a result";
        run.results.push_back(failure);
    }
    return run.results;
}


}  // namespace plugin_check
