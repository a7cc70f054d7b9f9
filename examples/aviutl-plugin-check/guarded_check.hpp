#pragma once

// Runs one check against a plug-in in a host process: a watchdog thread ends
// the plug-in object (Dispose() from another thread, which ends a call that
// hangs in the host) when a call into it takes longer than the limit, and
// the host's end or an error the call raises becomes the check's outcome.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "check_report.hpp"

namespace plugin_check {

// What a check's body found.
struct Verdict {
    Outcome outcome = Outcome::Pass;
    std::string detail;
};

inline Verdict Passed(std::string detail = {}) { return {Outcome::Pass, std::move(detail)}; }
inline Verdict Failed(std::string detail) { return {Outcome::Fail, std::move(detail)}; }
inline Verdict Skipped(std::string detail) { return {Outcome::Skip, std::move(detail)}; }

// The watchdog of one check. Each call into the plug-in is timed from the
// last Kick(); past the limit `stop` runs once, on the watchdog's thread.
class Watchdog {
public:
    Watchdog(int limitMilliseconds, std::function<void()> stop);
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog();

    void Kick();
    // The running call may take `milliseconds` (a plug-in's load, which has
    // a limit of its own); the next Kick() restores the call limit.
    void Allow(int milliseconds);
    bool Fired() const;
    // True when the call running now has taken the limit (the library's own
    // call time limit may have ended it first).
    bool Overdue() const;
    int LimitMilliseconds() const noexcept { return _limit; }
    // Whether the running call is one Allow() gave its own limit, and which.
    bool Loading() const;
    int AllowedMilliseconds() const;

private:
    void Watch();

    int _limit;
    std::function<void()> _stop;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::chrono::steady_clock::time_point _deadline;
    bool _done = false;
    bool _fired = false;
    bool _loading = false;
    int _allowed = 0;
    std::thread _thread;
};

// The exception code in a message of the library about a host process that
// ended ("... 0xC0000005 ..."), with its usual name; empty when there is none.
std::string CrashCodeIn(const std::string& message);

// Runs `body` under a watchdog of `limitMilliseconds` that calls `stop`, and
// adds its result to the report. Returns the outcome, so that the caller
// knows whether the plug-in object is still usable (Pass, Fail, Skip) or was
// ended (Crash, Hang).
Outcome RunCheck(CheckReport& report, const std::string& group, const std::string& name, int limitMilliseconds,
                 const std::function<void()>& stop, const std::function<Verdict(Watchdog&)>& body);

}  // namespace plugin_check
