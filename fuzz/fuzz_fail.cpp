/*
 * Prints a failed check's message, then aborts.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_bytes.hpp"

namespace kestrom::fuzz {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target check failed: %s\n", what);
    // Keeps the header's [[noreturn]] promise.
    std::abort();
}

}  // namespace kestrom::fuzz
