#pragma once

// What stands behind the `editp` a filter is given and behind its helper
// functions: one per filter object, registered while it lives so that a
// helper called with a stale or foreign handle answers failure instead of
// reading freed memory.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "filter/first_generation/filter_record.hpp"
#include "filter/first_generation/source_frames.hpp"
#include "filter/first_generation/yc_buffer.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {

// The frames a filter keeps through set_ycp_filtering_cache_size: rows of
// the width it asked for, `depth` frames at most.
struct FilteringCache {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    struct Frame {
        std::int32_t frame;
        std::int32_t width;   // the frame's own size, at most width x height
        std::int32_t height;
        YcBuffer pixels;
    };
    std::list<Frame> frames;  // most recent first
};

struct EditState {
    FilterRecord* record = nullptr;
    HWND window = nullptr;          // fp->hwnd
    HWND dialogOwner = nullptr;     // the caller's window, where it gave one
    bool active = true;
    bool saving = false;
    bool windowShown = false;
    bool windowCanShow = false;     // false for a message-only window (no desktop)
    // The clip as the last call described it.
    std::int32_t frame = 0;
    std::int32_t frameCount = 1;
    std::int32_t rate = 30;
    std::int32_t scale = 1;
    std::int32_t frameWidth = 0;    // the frame before this filter
    std::int32_t frameHeight = 0;
    SourceFrames sources;
    FilteringCache filteringCache;
    // The per-user settings file of this filter and its section.
    std::wstring iniPath;
    std::wstring iniSection;
    // Re-reads ranges and names the filter rewrote (filter_window_update).
    std::function<void()> windowUpdate;
    // While the settings window is shown: the messages of the library's
    // own controls in it, which go no further when it answers true.
    std::function<bool(UINT message, WPARAM wparam, LPARAM lparam)> ownMessages;
    // get_frame_status_table's answer: one zero byte a frame (no edit
    // flags, no interlace setting), kept as long as the state.
    std::vector<BYTE> frameStatusTable;
};

// While registered, helpers find the state by its handle or its FILTER.
void RegisterEditState(EditState& state);
void UnregisterEditState(EditState& state) noexcept;
EditState* FindEditState(void* editp) noexcept;
EditState* FindEditStateByFilter(const abi::FILTER* fp) noexcept;

// The window that owns the file dialogs filters open (null: none).
void SetDialogOwner(HWND owner) noexcept;

// Fills the helper table: every entry a callable function.
void FillExfunc(abi::EXFUNC& table) noexcept;

}  // namespace kestrom::aviutl::plugins::filter::first_generation
