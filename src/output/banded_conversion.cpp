#include "output/banded_conversion.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace kestrom::aviutl::plugins::output {
namespace {

// Enough bands for the two threads to end close together, few enough that
// each is a long run of rows for the kernel.
constexpr std::int32_t kBands = 16;

}  // namespace

void BandedConversion::Run(std::int32_t height, Convert convert) {
    if (height <= 0) return;
    _convert = std::move(convert);
    _height = height;
    _bandRows = std::max<std::int32_t>(1, (height + kBands - 1) / kBands);
    _bands.store((height + _bandRows - 1) / _bandRows);
    _running.store(true);
    TakeBands();
    // The bands another thread took are short: watched, not slept on.
    while (_done.load() != _bands.load()) std::this_thread::yield();
    _running.store(false);
    _convert = nullptr;
    std::lock_guard lock(_failureMutex);
    if (_failure != nullptr) std::rethrow_exception(std::exchange(_failure, nullptr));
}

void BandedConversion::Help() noexcept {
    if (_running.load()) TakeBands();
}

void BandedConversion::TakeBands() noexcept {
    const std::int32_t bands = _bands.load();
    for (std::int32_t band = _next.fetch_add(1); band < bands; band = _next.fetch_add(1)) {
        const std::int32_t first = band * _bandRows;
        try {
            _convert(first, std::min(_bandRows, _height - first));
        } catch (...) {
            std::lock_guard lock(_failureMutex);
            if (_failure == nullptr) _failure = std::current_exception();
        }
        _done.fetch_add(1);
    }
}

}  // namespace kestrom::aviutl::plugins::output
