#pragma once

// A frame's conversion in bands of rows that a second thread can join: the
// read-ahead's worker converts a frame it has prepared band by band, and
// the plug-in's thread, when it asks for that frame before it is done,
// takes bands too instead of waiting. Each band is taken by one thread;
// Run returns once every band is done, so what the bands read (the
// caller's frame) need only last until then.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace kestrom::aviutl::plugins::output {

class BandedConversion {
public:
    using Convert = std::function<void(std::int32_t first, std::int32_t rows)>;

    // Converts rows [0, height) by `convert`, one band at a time, while
    // Help() may take bands on another thread; raises the first failure of
    // any band once every band is done. Runs once per object.
    void Run(std::int32_t height, Convert convert);
    // Takes bands of the running conversion until none is left; does
    // nothing when none runs.
    void Help() noexcept;

private:
    void TakeBands() noexcept;

    // Set before _running, and left alone until every band is done.
    Convert _convert;
    std::int32_t _height = 0;
    std::int32_t _bandRows = 0;
    std::atomic<std::int32_t> _bands{0};
    std::atomic<bool> _running{false};
    std::atomic<std::int32_t> _next{0};
    std::atomic<std::int32_t> _done{0};
    std::mutex _failureMutex;
    std::exception_ptr _failure;
};

}  // namespace kestrom::aviutl::plugins::output
