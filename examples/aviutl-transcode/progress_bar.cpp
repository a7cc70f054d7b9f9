/*
 * Redraws one console line in place by returning to its start; speed and time left come from the
 * average since the object was created.
 */
#include "progress_bar.hpp"

#include <cstdio>

namespace examples {

void ProgressBar::Show(std::int32_t done, std::int32_t total) {
    const auto now = Clock::now();
    // The first and the last drawing pass the 200 ms limit, so the bar still reaches its final
    // state.
    if (_drawn && done < total && now - _lastDraw < std::chrono::milliseconds(200)) return;
    _lastDraw = now;
    _drawn = true;

    constexpr int kWidth = 30;
    const double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
    const int filled = static_cast<int>(fraction * kWidth + 0.5);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '-';
    bar[kWidth] = '\0';

    const double seconds = std::chrono::duration<double>(now - _start).count();
    const double fps = seconds > 0 ? done / seconds : 0.0;
    // With 100 of 150 frames done in 4 s, 25 fps leaves 2 s.
    const int left = fps > 0 ? static_cast<int>((total - done) / fps + 0.5) : 0;
    std::fprintf(stderr, "\r[%s] %d/%d frames  %.1f fps  %d:%02d left ", bar, done, total, fps, left / 60, left % 60);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (_drawn) std::fputc('\n', stderr);
    _drawn = false;
}

}  // namespace examples
