#pragma once

// Timing for the Wine benchmarks: the machine may be shared and noisy, so
// the measurements being compared run in turns, round after round, and each
// keeps its best round.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kestrom::bench {

// Runs each body once per round for `rounds` rounds and returns each one's
// best time in milliseconds.
inline std::vector<double> BestOfRounds(const std::vector<std::function<void()>>& bodies, int rounds) {
    std::vector<double> best(bodies.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            bodies[i]();
            const auto end = std::chrono::steady_clock::now();
            best[i] = std::min(best[i], std::chrono::duration<double, std::milli>(end - start).count());
        }
    }
    return best;
}

void RunFrameReadBenchmarks(int rounds);
void RunDecodedReadBenchmarks(int rounds);
void RunOutputJobBenchmarks(int rounds);
// `clip`: a Cinepak AVI with audio, read through the AVI input plug-in;
// the output written into `outputFolder` (empty: the temporary folder).
void RunTranscodeBenchmarks(int rounds, const std::wstring& clip, const std::wstring& outputFolder);

}  // namespace kestrom::bench
