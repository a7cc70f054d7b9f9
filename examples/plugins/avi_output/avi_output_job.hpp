#pragma once

// One output job: every frame and all audio pulled through the host's
// callbacks and written as an uncompressed AVI file at the job's savePath.

#include "avi_output_config.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::examples::avi_output {

// True when the whole file was written. An abort or any failure leaves no
// file behind (and an earlier file at savePath as it was).
bool RunAviOutputJob(const aviutl::plugins::abi::OUTPUT_INFO& info, const AviOutputConfig& config);

}  // namespace kestrom::examples::avi_output
