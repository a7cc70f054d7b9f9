#pragma once

// A single-line progress bar on stderr: frames done, speed and time left.

#include <chrono>
#include <cstdint>

namespace examples {

class ProgressBar {
public:
    // Redraws the line (at most a few times a second, and always for the
    // last frame).
    void Show(std::int32_t done, std::int32_t total);
    // Ends the line.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point _start = Clock::now();
    Clock::time_point _lastDraw{};
    bool _drawn = false;
};

}  // namespace examples
