/*
 * Makes callers of a table wait by lane and owner, and finds the shared TableTurns for a table
 * address. Enter blocks until the lane is free and hands back a Turn, whose destructor calls Leave
 * and wakes the waiters. The map holds weak references, so it keeps no TableTurns alive by itself.
 */
#include "filter/second_generation/table_turns.hpp"

#include <map>

namespace kestrom::aviutl::plugins::filter {

std::unique_ptr<TableTurns::Turn> TableTurns::Enter(TableLane lane, const void* owner) {
    std::unique_lock guard(_lock);
    const auto index = static_cast<int>(lane);
    _changed.wait(guard, [&] {
        if (_busy[2]) return false;
        if (lane == TableLane::Alone) return !_busy[0] && !_busy[1];
        return !_busy[index] && (_owner == nullptr || _owner == owner);
    });
    // The wait lets this lane past a busy other lane only when both have the same owner, so
    // sharing never mixes two objects.
    const bool sharing = lane != TableLane::Alone && _busy[1 - index];
    _busy[index] = true;
    _owner = owner;
    return std::make_unique<Turn>(this, lane, sharing);
}

void TableTurns::Leave(TableLane lane) noexcept {
    {
        std::lock_guard guard(_lock);
        _busy[static_cast<int>(lane)] = false;
        if (!_busy[0] && !_busy[1] && !_busy[2]) _owner = nullptr;
    }
    _changed.notify_all();
}

std::shared_ptr<TableTurns> TurnsForTable(const void* table) {
    static std::mutex lock;
    static std::map<const void*, std::weak_ptr<TableTurns>> tables;
    std::lock_guard guard(lock);
    auto& entry = tables[table];
    std::shared_ptr<TableTurns> turns = entry.lock();
    if (!turns) {
        turns = std::make_shared<TableTurns>();
        entry = turns;
    }
    // Entries of tables no object holds any more go as others come.
    for (auto it = tables.begin(); it != tables.end();) {
        it = it->second.expired() ? tables.erase(it) : std::next(it);
    }
    return turns;
}

}  // namespace kestrom::aviutl::plugins::filter
