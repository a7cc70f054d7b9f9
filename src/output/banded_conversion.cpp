#include "output/banded_conversion.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// Enough bands for the threads to end close together, few enough that each
// is a long run of rows for the kernel.
constexpr std::int32_t kBands = 16;

constexpr std::uint64_t RunOf(std::uint64_t claim) noexcept { return claim >> 32; }
constexpr std::int32_t BandsOf(std::uint64_t claim) noexcept { return static_cast<std::int32_t>((claim >> 16) & 0xFFFFu); }
constexpr std::int32_t BandOf(std::uint64_t claim) noexcept { return static_cast<std::int32_t>(claim & 0xFFFFu); }

}  // namespace

BandedConversion::BandedConversion() : BandedConversion(platform::UsableProcessorCount()) {}

BandedConversion::BandedConversion(int threads) noexcept : _maxHelpers(std::max(threads - 1, 1)) {}

void BandedConversion::Run(std::int32_t height, Convert convert, const std::function<void()>& meanwhile) {
    if (height <= 0) return;
    _convert = std::move(convert);
    _height = height;
    _bandRows = std::max<std::int32_t>(1, (height + kBands - 1) / kBands);
    const std::int32_t bands = (height + _bandRows - 1) / _bandRows;  // at most kBands
    _done.store(0);
    _claim.store((RunOf(_claim.load()) + 1) << 32 | static_cast<std::uint64_t>(bands) << 16);
    if (_opened) _opened();
    if (meanwhile) meanwhile();
    TakeBands();
    // The bands other threads took are short, and each of those threads has
    // a processor: watched, not slept on.
    while (_done.load() < bands) std::this_thread::yield();
    _convert = nullptr;
    std::lock_guard lock(_failureMutex);
    if (_failure != nullptr) std::rethrow_exception(std::exchange(_failure, nullptr));
}

void BandedConversion::Help() noexcept {
    if (OpenRun() == 0) return;
    if (_helpers.fetch_add(1) < _maxHelpers) TakeBands();
    _helpers.fetch_sub(1);
}

std::uint64_t BandedConversion::OpenRun() const noexcept {
    const std::uint64_t claim = _claim.load();
    return BandOf(claim) < BandsOf(claim) ? RunOf(claim) : 0;
}

void BandedConversion::TakeBands() noexcept {
    std::uint64_t claim = _claim.load();
    for (;;) {
        const std::int32_t band = BandOf(claim);
        if (band >= BandsOf(claim)) return;
        if (!_claim.compare_exchange_weak(claim, claim + 1)) continue;
        // Taken: the run cannot end before this band is done.
        const std::int32_t first = band * _bandRows;
        try {
            _convert(first, std::min(_bandRows, _height - first));
        } catch (...) {
            std::lock_guard lock(_failureMutex);
            if (_failure == nullptr) _failure = std::current_exception();
        }
        _done.fetch_add(1);
        claim = _claim.load();
    }
}

}  // namespace kestrom::aviutl::plugins::output
