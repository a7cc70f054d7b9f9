// The checker's side of the filter checks: children started one after the
// other, each from the step after the one the last ended in.

#include "filter_checks.hpp"

#include <filesystem>

#include "step_results.hpp"

namespace plugin_check {

void CheckFilterPlugin(const CheckOptions& options, CheckReport& report) {
    int first = 0;
    for (int child = 0; child < 100; ++child) {
        const std::wstring resultsPath =
            (std::filesystem::path(options.workFolder) / (L"filter-" + std::to_wstring(child) + L".txt")).wstring();
        std::error_code ignored;
        std::filesystem::remove(resultsPath, ignored);
        const std::wstring arguments = std::wstring(kFilterChildOption) + L" " + Quoted(resultsPath) + L" " +
                                       Quoted(options.pluginPath) + L" " + std::to_wstring(first) + L" " +
                                       std::to_wstring(options.cycles);
        // A load may take the load limit; the child's steps are timed by
        // its results file, which grows before and after every call.
        const ChildRun run = RunChildSteps(ThisProgram(), arguments, resultsPath,
                                           child == 0 ? LoadLimit(options) : options.callTimeoutMilliseconds, "");
        for (const auto& result : run.results) report.Add(result);
        if (run.endedWell || run.stepsBegun == 0) return;
        first += static_cast<int>(run.stepsBegun);
    }
}

}  // namespace plugin_check
