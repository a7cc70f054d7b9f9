// The backend a 32-bit build hosts filters with in its own process. (The
// backend's tests of the 64-bit build compile the other files of this folder
// into themselves, not this one: that build's in-process backend is the
// second generation's.)

#include "filter/first_generation/backend.hpp"

namespace kestrom::aviutl::plugins::filter {

std::unique_ptr<FilterBackend> MakeInProcessBackend() {
    return std::make_unique<first_generation::FirstGenerationFilterBackend>();
}

}  // namespace kestrom::aviutl::plugins::filter
