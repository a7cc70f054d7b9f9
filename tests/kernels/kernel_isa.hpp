#pragma once

// Runs the public kernels under each instruction set this processor has, so
// that every fast version is compared with the reference.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pixels/cpu_features.hpp"

namespace kestrom::aviutl::plugins::kernels {

// So that a failing case names its instruction set.
inline void PrintTo(KernelIsa isa, std::ostream* os) { *os << KernelIsaName(isa); }

}  // namespace kestrom::aviutl::plugins::kernels

namespace kestrom::aviutl::plugins::kernels::testing_support {

// The vector sets this processor runs (none on a processor without them).
inline std::vector<KernelIsa> FastKernelIsas() {
    std::vector<KernelIsa> isas;
    for (KernelIsa isa : kKernelIsas) {
        if (isa != KernelIsa::Reference && static_cast<int>(isa) <= static_cast<int>(SupportedKernelIsa())) {
            isas.push_back(isa);
        }
    }
    return isas;
}

// Makes one set active for the life of the object, then restores the one
// that was active before.
class ScopedKernelIsa {
public:
    explicit ScopedKernelIsa(KernelIsa isa) : _previous(ActiveKernelIsa()) {
        EXPECT_TRUE(SelectKernelIsaForTesting(isa)) << KernelIsaName(isa);
    }
    ~ScopedKernelIsa() { SelectKernelIsaForTesting(_previous); }
    ScopedKernelIsa(const ScopedKernelIsa&) = delete;
    ScopedKernelIsa& operator=(const ScopedKernelIsa&) = delete;

private:
    KernelIsa _previous;
};

inline std::string IsaTestName(const ::testing::TestParamInfo<KernelIsa>& info) {
    return KernelIsaName(info.param);
}

}  // namespace kestrom::aviutl::plugins::kernels::testing_support

// A suite parameterised by instruction set; on a processor without vector
// sets it has no cases, which is not an error.
#define KESTROM_INSTANTIATE_FOR_FAST_ISAS(suite)                                                        \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite);                                               \
    INSTANTIATE_TEST_SUITE_P(                                                                           \
        Isas, suite, ::testing::ValuesIn(::kestrom::aviutl::plugins::kernels::testing_support::FastKernelIsas()), \
        ::kestrom::aviutl::plugins::kernels::testing_support::IsaTestName)
