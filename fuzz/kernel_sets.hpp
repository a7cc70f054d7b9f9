#pragma once

// The public kernels pick their instruction set once; a fuzz target tries
// every set this processor has, so that each fast version meets every input
// and is compared with the reference.

#include "input/kernels/cpu_features.hpp"

namespace kestrom::fuzz {

template <typename Body>
void ForEachKernelSet(Body body) {
    using aviutl::plugins::kernels::KernelIsa;
    bool ran = false;
    for (KernelIsa isa : {KernelIsa::Reference, KernelIsa::Sse2, KernelIsa::Avx2}) {
        if (aviutl::plugins::kernels::SelectKernelIsaForTesting(isa)) {
            body();
            ran = true;
        }
    }
    if (!ran) body();
}

}  // namespace kestrom::fuzz
