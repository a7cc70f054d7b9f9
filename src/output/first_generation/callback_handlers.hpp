#pragma once

// What a running output job answers when its plug-in calls back. The
// plug-in calls through plain C entry points (entry_points.hpp), so none of
// these may let an exception out.

#include <cstdint>

namespace kestrom::aviutl::plugins::output::first_generation {

class CallbackHandlers {
public:
    virtual void* GetVideo(int frame) noexcept = 0;
    virtual void* GetAudio(int start, int length, int* readed) noexcept = 0;
    virtual int IsAbort() noexcept = 0;
    virtual int RestTimeDisp(int now, int total) noexcept = 0;
    virtual int GetFlag(int frame) noexcept = 0;
    virtual int UpdatePreview() noexcept = 0;
    virtual void* GetVideoEx(int frame, std::uint32_t format) noexcept = 0;

protected:
    ~CallbackHandlers() = default;
};

}  // namespace kestrom::aviutl::plugins::output::first_generation
