#pragma once

// The calling program's SSE floating-point mode (MXCSR) for tests that show
// a conversion works whatever mode it finds: rounding, flushing to zero, and
// exceptions unmasked as some language runtimes leave them, where an invalid
// operation or a division by zero stops the program.

#include "pixels/cpu_features.hpp"

#if KESTROM_KERNELS_X86

#include <xmmintrin.h>

namespace kestrom::aviutl::plugins::kernels::testing_support {

inline constexpr unsigned kMxcsrDefault = 0x1F80;  // nearest, every exception masked
inline constexpr unsigned kMxcsrControl = 0xFFC0;  // all but the flags
// Invalid operation, division by zero and overflow raise exceptions.
inline constexpr unsigned kMxcsrExceptionsUnmasked = 0x1900;

// The 32-bit build's plain code has no SSE.
#if defined(__GNUC__)
#define KESTROM_TEST_SSE __attribute__((target("sse2")))
#else
#define KESTROM_TEST_SSE
#endif
KESTROM_TEST_SSE inline unsigned ReadMxcsr() { return _mm_getcsr(); }
KESTROM_TEST_SSE inline void WriteMxcsr(unsigned mxcsr) { _mm_setcsr(mxcsr); }

// Sets the caller's mode for the life of the object.
class CallerFloatMode {
public:
    explicit CallerFloatMode(unsigned mxcsr) : _previous(ReadMxcsr()) { WriteMxcsr(mxcsr); }
    ~CallerFloatMode() { WriteMxcsr(_previous); }
    CallerFloatMode(const CallerFloatMode&) = delete;
    CallerFloatMode& operator=(const CallerFloatMode&) = delete;

private:
    unsigned _previous;
};

}  // namespace kestrom::aviutl::plugins::kernels::testing_support

#endif
