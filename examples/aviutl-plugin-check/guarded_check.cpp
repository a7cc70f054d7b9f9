/*
 * Runs one check on the calling thread while a second thread watches the clock, and records
 * exactly one result for a check that ends normally or with a standard exception. When a deadline
 * passes, the watching thread calls the given stop function, which is expected to make the stuck
 * call return, and the check is then reported as a hang. The deadline and the flags are shared by
 * both threads under one mutex. A check with several calls moves its deadline on through the
 * watchdog it is handed.
 */
#include "guarded_check.hpp"

#include <kestrom/aviutl/plugins.hpp>

#include <cctype>
#include <cstdlib>

namespace plugin_check {

// The thread starts during initialisation and reads the other members at once. Members are
// initialised in the order the class declares them, so the thread has to be declared after
// everything Watch() uses.
Watchdog::Watchdog(int limitMilliseconds, std::function<void()> stop)
    : _limit(limitMilliseconds),
      _stop(std::move(stop)),
      _deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds)),
      _thread([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        // Setting the flag under the lock keeps it from falling between the watcher's test and its
        // wait, where the wake-up would be missed.
        std::lock_guard lock(_mutex);
        _done = true;
    }
    _wake.notify_all();
    // Also waits for a stop function that is still running, so what it refers to must outlive the
    // watchdog.
    _thread.join();
}

void Watchdog::Kick() {
    std::lock_guard lock(_mutex);
    _loading = false;
    _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_limit);
}

void Watchdog::Allow(int milliseconds) {
    std::lock_guard lock(_mutex);
    _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    _loading = true;
    _allowed = milliseconds;
}

bool Watchdog::Loading() const {
    std::lock_guard lock(_mutex);
    return _loading;
}

int Watchdog::AllowedMilliseconds() const {
    std::lock_guard lock(_mutex);
    return _allowed;
}

bool Watchdog::Fired() const {
    std::lock_guard lock(_mutex);
    return _fired;
}

// Unlike Fired(), this is true as soon as the time is up, even if the watching thread has not
// woken yet. That matters when the library's own limit ends the call at about the same moment.
bool Watchdog::Overdue() const {
    std::lock_guard lock(_mutex);
    return _fired || std::chrono::steady_clock::now() >= _deadline;
}

void Watchdog::Watch() {
    std::unique_lock lock(_mutex);
    while (!_done) {
        if (std::chrono::steady_clock::now() >= _deadline) {
            _fired = true;
            // Released first so that the checking thread can still use the other methods while the
            // stop function runs.
            lock.unlock();
            // Dispose() returns once the hanging call has returned (or its
            // host was ended two seconds later).
            _stop();
            return;
        }
        // A wake-up proves nothing by itself: the loop tests the flag and the deadline again, so a
        // deadline since moved later just means another wait.
        _wake.wait_until(lock, _deadline);
    }
}

// Takes the first "0x" in the message and requires eight hex digits after it; otherwise the result
// is empty. "ended with 0xC0000005" gives "0xC0000005 access violation", and a code not listed
// comes back as bare hex.
std::string CrashCodeIn(const std::string& message) {
    const auto at = message.find("0x");
    if (at == std::string::npos || at + 10 > message.size()) return {};
    const std::string hex = message.substr(at, 10);
    for (std::size_t i = 2; i < hex.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return {};
    }
    const unsigned long code = std::strtoul(hex.c_str() + 2, nullptr, 16);
    const char* name = nullptr;
    switch (code) {
        case 0xC0000005: name = "access violation"; break;
        case 0xC00000FD: name = "stack overflow"; break;
        case 0xC0000094: name = "integer division by zero"; break;
        case 0xC000001D: name = "illegal instruction"; break;
        case 0xC0000409: name = "stack buffer overrun"; break;
        case 0xC0000374: name = "heap corruption"; break;
        case 0x80000003: name = "breakpoint"; break;
        case 0xE06D7363: name = "C++ exception"; break;
        default: break;
    }
    return name ? hex + " " + name : hex;
}

Outcome RunCheck(CheckReport& report, const std::string& group, const std::string& name, int limitMilliseconds,
                 const std::function<void()>& stop, const std::function<Verdict(Watchdog&)>& body) {
    using namespace kestrom::aviutl::plugins;
    const auto start = std::chrono::steady_clock::now();
    Verdict verdict;
    bool fired = false;
    {
        Watchdog watchdog(limitMilliseconds, stop);
        try {
            verdict = body(watchdog);
        } catch (const ApplicationException& e) {
            const std::string code = CrashCodeIn(e.what());
            // Asked before the crash code, because a host ended for being late may leave a code in
            // the message as well.
            if (watchdog.Overdue()) {
                verdict = {Outcome::Hang, watchdog.Loading() ? "the plug-in did not load within " +
                                                                   std::to_string(watchdog.AllowedMilliseconds()) +
                                                                   " ms (the load limit)"
                                                             : ""};
            } else if (!code.empty()) {
                verdict = {Outcome::Crash, "the host process ended with " + code + " (" + e.what() + ")"};
            } else {
                verdict = Failed(std::string("the call raised: ") + e.what());
            }
        } catch (const std::exception& e) {
            verdict = watchdog.Fired() ? Verdict{Outcome::Hang, ""} : Failed(std::string("raised: ") + e.what());
        }
        // Also catches a body that returned a verdict of its own after the watchdog had released
        // its call.
        fired = watchdog.Fired() || (verdict.outcome == Outcome::Hang);
    }
    // A hang that already has a text is a load that ran out of time; it keeps that text, which
    // names the load limit.
    const bool loadHang = verdict.outcome == Outcome::Hang && !verdict.detail.empty();
    if (fired && !loadHang) {
        // A call ended by the watchdog returns as after a release; whatever
        // the body made of that is not the finding.
        verdict = {Outcome::Hang, "a call into the plug-in did not return within " +
                                      std::to_string(limitMilliseconds) + " ms (--call-timeout)"};
    }
    CheckResult result;
    result.group = group;
    result.name = name;
    result.outcome = verdict.outcome;
    result.detail = verdict.detail;
    // Taken after the watchdog is gone, so the time spent in the stop function counts too.
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.Add(std::move(result));
    return verdict.outcome;
}

}  // namespace plugin_check
