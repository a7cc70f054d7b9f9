// The instruction set choice: names as KESTROM_KERNELS_ISA spells them, the
// cap the variable puts on the processor's best set, and the test switch.

#include "pixels/cpu_features.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kernels/kernel_isa.hpp"

namespace {

using namespace kestrom::aviutl::plugins::kernels;
using namespace kestrom::aviutl::plugins::kernels::testing_support;

TEST(KernelIsaNames, ReadBackAsWrittenAndRefuseOthers) {
    for (KernelIsa isa : kKernelIsas) {
        KernelIsa parsed = KernelIsa::Reference;
        ASSERT_TRUE(ParseKernelIsa(KernelIsaName(isa), parsed)) << KernelIsaName(isa);
        EXPECT_EQ(parsed, isa);
    }
    KernelIsa untouched = KernelIsa::Sse2;
    for (const char* text : {static_cast<const char*>(nullptr), "", "AVX2", "sse", "avx512bw", "avx-512", "reference "}) {
        EXPECT_FALSE(ParseKernelIsa(text, untouched)) << (text ? text : "(null)");
        EXPECT_EQ(untouched, KernelIsa::Sse2);
    }
}

// Run once plainly and once with KESTROM_KERNELS_ISA=sse2 (a ctest entry of
// its own): the set in use is the processor's best, capped by the variable;
// an unknown name is ignored.
TEST(KernelIsaChoice, IsTheProcessorsBestCappedByTheEnvironment) {
    KernelIsa expected = SupportedKernelIsa();
    KernelIsa requested;
    if (ParseKernelIsa(std::getenv("KESTROM_KERNELS_ISA"), requested) &&
        static_cast<int>(requested) < static_cast<int>(expected)) {
        expected = requested;
    }
    EXPECT_EQ(ActiveKernelIsa(), expected);
}

TEST(KernelIsaChoice, TheTestSwitchTakesOnlySetsTheProcessorHas) {
    const KernelIsa before = ActiveKernelIsa();
    for (KernelIsa isa : kKernelIsas) {
        const bool available = static_cast<int>(isa) <= static_cast<int>(SupportedKernelIsa());
        EXPECT_EQ(SelectKernelIsaForTesting(isa), available) << KernelIsaName(isa);
        EXPECT_EQ(ActiveKernelIsa(), available ? isa : before);
        SelectKernelIsaForTesting(before);
    }
    EXPECT_EQ(ActiveKernelIsa(), before);
}

}  // namespace
