#pragma once

// Who may run code of one second-generation DLL now. A DLL without the
// concurrent flag is entered by one call at a time across every object
// that uses it; with the flag, video and audio reads may overlap one
// another, every other entry still alone. A thread that holds a turn may
// enter again (a dialog's message loop, caller code in a callback calling
// another object of the same DLL). The job's thread gives its turn up while
// caller code runs in one of the job's callbacks (the plug-in then waits
// for the answer), so that caller code never waits for this DLL and other
// threads' calls go ahead meanwhile; it takes the turn back before the
// plug-in's code runs on. One output job at a time runs on the DLL (its
// own job slot): a second job waits for the first's end. Every wait of
// another object's call can be ended by that object (its Dispose, its
// job's abort).

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrom::aviutl::plugins::second_generation {

class DllTurns {
public:
    // What a wait asks now and then (every few milliseconds): true ends it.
    using Stop = std::function<bool()>;

    // A turn held; empty when the wait was ended by its Stop.
    class Turn {
    public:
        Turn() noexcept = default;
        Turn(Turn&& other) noexcept : _turns(other._turns), _shared(other._shared), _job(other._job) {
            other._turns = nullptr;
        }
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { Leave(); }
        explicit operator bool() const noexcept { return _turns != nullptr; }
        void Leave() noexcept;

    private:
        friend class DllTurns;
        Turn(DllTurns* turns, bool shared, bool job) noexcept : _turns(turns), _shared(shared), _job(job) {}
        DllTurns* _turns = nullptr;
        bool _shared = false;
        bool _job = false;
    };

    // A call alone (`shared` false), or a read beside other reads.
    Turn Enter(bool shared, const Stop& stop = {});
    // The job slot (held around the job's output call, with a turn inside).
    Turn EnterJob(const Stop& stop);

    // Runs `f` (caller code) with this thread's exclusive turn given up, if
    // it holds one, and takes the turn back afterwards.
    template <typename F>
    auto Outside(F&& f) {
        const TurnGivenUp givenUp(*this);
        return f();
    }

private:
    class TurnGivenUp {
    public:
        explicit TurnGivenUp(DllTurns& turns) noexcept;
        ~TurnGivenUp();
        TurnGivenUp(const TurnGivenUp&) = delete;
        TurnGivenUp& operator=(const TurnGivenUp&) = delete;

    private:
        DllTurns& _turns;
        unsigned _depth = 0;
    };

    // With `_mutex` held: waits for `free`, asking `stop` between waits.
    template <typename Free>
    bool WaitFor(std::unique_lock<std::mutex>& lock, Free free, const Stop& stop);
    void Release(bool shared, bool job) noexcept;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::thread::id _owner;  // of the exclusive turn
    unsigned _depth = 0;     // its nesting; 0: free
    unsigned _readers = 0;   // shared turns held
    std::thread::id _jobOwner;
    unsigned _jobDepth = 0;
};

}  // namespace kestrom::aviutl::plugins::second_generation
