#pragma once

// A recursive lock between a job's read-ahead worker and the plug-in's
// threads: the worker takes it only when no other thread waits for it, so
// that a plug-in's call waits for at most the worker's current turn, never
// behind a run of them. A thread that holds it already takes it again at
// once, whoever waits.
//
// Most waits for it are short, and a blocking wait is a round trip through
// the system (under Wine through its server, a large part of a millisecond
// when the machine is busy): it is first tried for a few milliseconds,
// yielding between tries.

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace kestrom::aviutl::plugins::output {

class TurnTakingMutex {
public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : _owner(std::exchange(other._owner, nullptr)), _outermost(other._outermost) {}
        Hold& operator=(Hold&&) = delete;
        ~Hold();
        bool Holds() const noexcept { return _owner != nullptr; }

    private:
        friend class TurnTakingMutex;
        Hold(TurnTakingMutex& owner, bool outermost) noexcept : _owner(&owner), _outermost(outermost) {}
        TurnTakingMutex* _owner = nullptr;
        bool _outermost = false;
    };

    // `worker`: lets every thread that waits go first.
    Hold Take(bool worker);
    // The lock if no other thread holds it; an empty hold otherwise.
    Hold TryTake();

private:
    void Lock();

    std::recursive_mutex _mutex;
    // The holder, for a thread taking it again; and the threads other than
    // the worker that wait for it.
    std::atomic<std::thread::id> _holder{};
    std::atomic<int> _waiting{0};
};

}  // namespace kestrom::aviutl::plugins::output
