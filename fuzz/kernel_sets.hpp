#pragma once

// The public kernels pick their instruction set once; a fuzz target tries
// every set this processor has, so that each fast version meets every input
// and is compared with the reference.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_bytes.hpp"
#include "pixels/cpu_features.hpp"

namespace kestrom::fuzz {

template <typename Body>
void ForEachKernelSet(Body body) {
    using aviutl::plugins::kernels::KernelIsa;
    bool ran = false;
    for (KernelIsa isa : aviutl::plugins::kernels::kKernelIsas) {
        if (aviutl::plugins::kernels::SelectKernelIsaForTesting(isa)) {
            body();
            ran = true;
        }
    }
    if (!ran) body();
}

// Runs the reference conversion into a fresh destination of `dstBytes`, then
// the public one in every instruction set: both must agree on refusing, a
// refusal must write nothing, and the bytes written must be the same.
template <typename Convert, typename Reference>
void CompareWithReference(std::size_t dstBytes, Convert convert, Reference reference) {
    std::vector<std::uint8_t> slow = Untouched(dstBytes);
    const bool converted = reference(std::span<std::uint8_t>(slow));
    if (!converted && slow != Untouched(dstBytes)) Fail("a refused call wrote");
    ForEachKernelSet([&] {
        std::vector<std::uint8_t> fast = Untouched(dstBytes);
        if (convert(std::span<std::uint8_t>(fast)) != converted) Fail("public and reference kernels disagree");
        if (fast != slow) Fail("public and reference kernels wrote different bytes");
    });
}

}  // namespace kestrom::fuzz
