#pragma once

// Whose turn it is on one filter table. A table's item values live in one
// record set, which every object using the table writes before its calls: so
// calls on a table take turns, except that one object's video and audio
// processing may run at once on two threads, as in the editor (both then see
// that object's values).

#include <condition_variable>
#include <memory>
#include <mutex>

#include "filter/second_generation/filter_items.hpp"

namespace kestrom::aviutl::plugins::filter {

enum class TableLane { Video = 0, Audio = 1, Alone = 2 };

class TableTurns {
public:
    class Turn {
    public:
        Turn(TableTurns* turns, TableLane lane, bool sharing) noexcept : _turns(turns), _lane(lane), _sharing(sharing) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { _turns->Leave(_lane); }
        // True when the object's other lane was running as this one began.
        bool Sharing() const noexcept { return _sharing; }

    private:
        TableTurns* _turns;
        TableLane _lane;
        bool _sharing;
    };

    // Waits until `owner` may run on `lane` (Alone: nothing else runs). The
    // wait lasts as long as the calls before it, which the plug-in bounds.
    std::unique_ptr<Turn> Enter(TableLane lane, const void* owner);

    TableTurns() = default;
    TableTurns(const TableTurns&) = delete;
    TableTurns& operator=(const TableTurns&) = delete;
    // The plug-in's records get their own values and pointers back.
    ~TableTurns() { RestoreRecords(_items); }

    // The table's items as first read (later objects on the table would
    // read the values the earlier ones wrote); taken with BlocksLock.
    const FilterItems& Items(void** items) {
        if (!_itemsRead) {
            _items = ReadFilterItems(items);
            _itemsRead = true;
        }
        return _items;
    }

    // The texts and data blocks the records point at; taken with BlocksLock.
    BoundBlocks& Blocks() noexcept { return _blocks; }
    std::mutex& BlocksLock() noexcept { return _blocksLock; }

private:
    void Leave(TableLane lane) noexcept;

    std::mutex _lock;
    std::condition_variable _changed;
    const void* _owner = nullptr;
    bool _busy[3] = {false, false, false};
    std::mutex _blocksLock;
    BoundBlocks _blocks;
    FilterItems _items;
    bool _itemsRead = false;
};

// The one TableTurns of `table` in the process, while any object holds it.
std::shared_ptr<TableTurns> TurnsForTable(const void* table);

}  // namespace kestrom::aviutl::plugins::filter
