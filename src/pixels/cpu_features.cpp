#include "pixels/cpu_features.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if KESTROM_KERNELS_X86
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace kestrom::aviutl::plugins::kernels {
namespace {

#if KESTROM_KERNELS_X86

struct CpuidRegisters {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidRegisters Cpuid(unsigned leaf, unsigned subleaf) {
    CpuidRegisters r;
#if defined(_MSC_VER)
    int values[4];
    __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
    r.eax = static_cast<unsigned>(values[0]);
    r.ebx = static_cast<unsigned>(values[1]);
    r.ecx = static_cast<unsigned>(values[2]);
    r.edx = static_cast<unsigned>(values[3]);
#else
    // The highest leaf this processor answers (clang declares it int, GCC unsigned).
    if (static_cast<unsigned>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

// The register state the operating system saves on a context switch.
unsigned long long ReadXcr0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    unsigned eax = 0, edx = 0;
    // xgetbv by its bytes: older assemblers lack the mnemonic, and the
    // intrinsic would need the whole file built for XSAVE.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<unsigned long long>(edx) << 32) | eax;
#endif
}

KernelIsa ProbeProcessor() {
    const CpuidRegisters leaf1 = Cpuid(1, 0);
    const bool sse2 = (leaf1.edx & (1u << 26)) != 0;
    if (!sse2) return KernelIsa::Reference;
    const bool osxsave = (leaf1.ecx & (1u << 27)) != 0;
    const bool avx = (leaf1.ecx & (1u << 28)) != 0;
    // XMM and YMM state (bits 1 and 2) must both be saved by the system; for
    // AVX-512 also the opmask and the upper ZMM state (bits 5 to 7).
    const unsigned long long xcr0 = osxsave ? ReadXcr0() : 0;
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;
    const CpuidRegisters leaf7 = Cpuid(7, 0);
    // AVX2 with F16C (ecx 29) and FMA (ecx 12), which every processor with
    // AVX2 has.
    const unsigned f16cFma = (1u << 29) | (1u << 12);
    const bool avx2 = (leaf7.ebx & (1u << 5)) != 0 && (leaf1.ecx & f16cFma) == f16cFma;
    if (!avx || !ymmSaved || !avx2) return KernelIsa::Sse2;
    // F (ebx 16), DQ (17), BW (30), VL (31), VBMI (ecx 1), VNNI (ecx 11).
    const unsigned avx512Ebx = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
    const unsigned avx512Ecx = (1u << 1) | (1u << 11);
    const bool avx512 = (leaf7.ebx & avx512Ebx) == avx512Ebx && (leaf7.ecx & avx512Ecx) == avx512Ecx;
    return avx512 && zmmSaved ? KernelIsa::Avx512 : KernelIsa::Avx2;
}

#else

KernelIsa ProbeProcessor() { return KernelIsa::Reference; }

#endif

KernelIsa InitialIsa() {
    const KernelIsa supported = SupportedKernelIsa();
    KernelIsa requested = supported;
    // An unknown name is ignored rather than guessed at.
    const char* text = std::getenv("KESTROM_KERNELS_ISA");
    if (text != nullptr && !ParseKernelIsa(text, requested)) requested = supported;
    return static_cast<int>(requested) < static_cast<int>(supported) ? requested : supported;
}

// -1 until the first conversion asks.
std::atomic<int> activeIsa{-1};

}  // namespace

KernelIsa SupportedKernelIsa() {
    static const KernelIsa supported = ProbeProcessor();
    return supported;
}

KernelIsa ActiveKernelIsa() {
    int isa = activeIsa.load(std::memory_order_relaxed);
    if (isa < 0) {
        // Two first conversions racing compute the same value.
        isa = static_cast<int>(InitialIsa());
        int unset = -1;
        activeIsa.compare_exchange_strong(unset, isa, std::memory_order_relaxed);
        isa = activeIsa.load(std::memory_order_relaxed);
    }
    return static_cast<KernelIsa>(isa);
}

bool ParseKernelIsa(const char* text, KernelIsa& isa) {
    if (text == nullptr) return false;
    if (std::strcmp(text, "reference") == 0) {
        isa = KernelIsa::Reference;
    } else if (std::strcmp(text, "sse2") == 0) {
        isa = KernelIsa::Sse2;
    } else if (std::strcmp(text, "avx2") == 0) {
        isa = KernelIsa::Avx2;
    } else if (std::strcmp(text, "avx512") == 0) {
        isa = KernelIsa::Avx512;
    } else {
        return false;
    }
    return true;
}

const char* KernelIsaName(KernelIsa isa) {
    switch (isa) {
        case KernelIsa::Reference: return "reference";
        case KernelIsa::Sse2: return "sse2";
        case KernelIsa::Avx2: return "avx2";
        case KernelIsa::Avx512: return "avx512";
    }
    return "reference";
}

bool SelectKernelIsaForTesting(KernelIsa isa) {
    if (static_cast<int>(isa) > static_cast<int>(SupportedKernelIsa())) return false;
    activeIsa.store(static_cast<int>(isa), std::memory_order_relaxed);
    return true;
}

}  // namespace kestrom::aviutl::plugins::kernels
