#include "output/turn_taking_mutex.hpp"

#include <chrono>

namespace kestrom::aviutl::plugins::output {
namespace {

constexpr auto kWatch = std::chrono::milliseconds(3);

}  // namespace

TurnTakingMutex::Hold::~Hold() {
    if (_owner == nullptr) return;
    if (_outermost) _owner->_holder.store(std::thread::id{});
    _owner->_mutex.unlock();
}

void TurnTakingMutex::Lock() {
    if (_mutex.try_lock()) return;
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        if (_mutex.try_lock()) return;
    }
    _mutex.lock();
}

TurnTakingMutex::Hold TurnTakingMutex::TryTake() {
    const std::thread::id self = std::this_thread::get_id();
    if (_holder.load() == self) {
        _mutex.lock();
        return Hold(*this, false);
    }
    if (!_mutex.try_lock()) return {};
    _holder.store(self);
    return Hold(*this, true);
}

TurnTakingMutex::Hold TurnTakingMutex::Take(bool worker) {
    const std::thread::id self = std::this_thread::get_id();
    if (_holder.load() == self) {
        _mutex.lock();
        return Hold(*this, false);
    }
    if (worker) {
        // Watched without the lock, so that the waiting takes nothing from
        // those who use it. Once no one waits the worker takes its turn,
        // even if someone comes meanwhile: a plug-in's thread that calls
        // again and again would otherwise keep it from ever beginning.
        while (_waiting.load() != 0) std::this_thread::yield();
        Lock();
    } else {
        ++_waiting;
        Lock();
        --_waiting;
    }
    _holder.store(self);
    return Hold(*this, true);
}

}  // namespace kestrom::aviutl::plugins::output
