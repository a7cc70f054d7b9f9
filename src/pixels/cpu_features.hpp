#pragma once

// The instruction sets the fast kernels are written for, and which of them
// the public conversions use. The choice is made once, at the first
// conversion: the best set the processor and its operating system support,
// capped by the environment variable KESTROM_KERNELS_ISA ("reference",
// "sse2", "avx2" or "avx512") so that a run can be pinned to a slower set.
// Tests may switch sets while they run.

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define KESTROM_KERNELS_X86 1
#else
#define KESTROM_KERNELS_X86 0
#endif

namespace kestrom::aviutl::plugins::kernels {

// Ordered: each set includes the ones before it. Avx2 includes F16C (the
// half-float conversions) and FMA. Avx512 stands for
// AVX-512 F, BW, VL, DQ, VBMI and VNNI together (Ice Lake, Zen 4 and
// later); a processor with AVX-512 but without those (Skylake-X) runs the
// AVX2 set.
enum class KernelIsa : int { Reference = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// Every set, in order, for tests and benchmarks that try each.
inline constexpr KernelIsa kKernelIsas[] = {KernelIsa::Reference, KernelIsa::Sse2, KernelIsa::Avx2, KernelIsa::Avx512};

// The best set this processor runs (AVX2 and AVX-512 also need the operating
// system to save their registers). Probed once.
KernelIsa SupportedKernelIsa();

// The set the public conversions use now.
KernelIsa ActiveKernelIsa();

// Reads a set's name as KESTROM_KERNELS_ISA spells it; false for any other text.
bool ParseKernelIsa(const char* text, KernelIsa& isa);
const char* KernelIsaName(KernelIsa isa);

// For tests and benchmarks: makes `isa` the active set. Returns false, and
// changes nothing, when the processor lacks it. Not for use while another
// thread converts.
bool SelectKernelIsaForTesting(KernelIsa isa);

}  // namespace kestrom::aviutl::plugins::kernels
