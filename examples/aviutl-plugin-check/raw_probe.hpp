#pragma once

// The checks that need the plug-in's own records, which the library turns
// into its own forms before a caller sees them: the sizes of the formats an
// input plug-in describes against what its reads write, biSizeImage 0, the
// texts' bytes in their code page, two files open at once on one DLL and
// overlapping reads where the plug-in promises concurrent use. They run in
// a child process of the checker of the plug-in's bitness (this program, or
// the other build's beside the host program of --host-folder), which loads
// the plug-in itself: a crash or hang there is a finding of the step it was
// in, and the checker goes on.

#include <string>
#include <vector>

#include "check_options.hpp"
#include "check_report.hpp"

namespace plugin_check {

// The option that makes this program the probe: --raw-probe RESULTS PLUGIN MEDIA...
inline constexpr const wchar_t* kRawProbeOption = L"--raw-probe";

std::vector<CheckResult> RunRawProbe(const CheckOptions& options);

// The probe's own run, in the child; returns its exit status.
int RawProbeMain(const std::wstring& resultsPath, const std::wstring& pluginPath,
                 const std::vector<std::wstring>& media);

}  // namespace plugin_check
