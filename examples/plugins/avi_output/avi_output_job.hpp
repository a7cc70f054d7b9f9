#pragma once

// One output job: every frame and all audio pulled through the host's
// callbacks and written as an uncompressed AVI file at the job's savePath.
// The table adapters of both generations hand their jobs over to it.

#include "avi_output_config.hpp"
#include "avi_output_request.hpp"

namespace kestrom::examples::avi_output {

// True when the whole file was written. An abort or any failure leaves no
// file behind (and an earlier file at savePath as it was).
bool RunAviOutputJob(const AviOutputRequest& info, const AviOutputConfig& config);

}  // namespace kestrom::examples::avi_output
