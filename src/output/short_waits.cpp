/*
 * Answers from a count of usable processors taken on the first call; four is the fewest that pays.
 */
#include "output/short_waits.hpp"

#include "platform/processor_affinity.hpp"

namespace kestrom::aviutl::plugins::output {

bool WatchingPays() noexcept {
    constexpr int kBusyThreads = 3;
    static const bool pays = platform::UsableProcessorCount() > kBusyThreads;
    return pays;
}

}  // namespace kestrom::aviutl::plugins::output
