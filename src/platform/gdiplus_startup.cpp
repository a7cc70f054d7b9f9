#include "platform/gdiplus_startup.hpp"

#include <atomic>

#include "platform/gdiplus_startup_call.hpp"

namespace kestrom::aviutl::plugins::platform {
namespace {

std::atomic<GdiplusStartupFunction> startupCall{&Gdiplus::GdiplusStartup};

}  // namespace

GdiplusStartupFunction ReplaceGdiplusStartupCall(GdiplusStartupFunction call) noexcept {
    return startupCall.exchange(call);
}

void StartGdiplusForPlugins() noexcept {
    // Once per process, whichever thread loads the first plug-in; the token
    // is dropped on purpose, since GDI+ is never shut down.
    static const Gdiplus::Status status = [] {
        Gdiplus::GdiplusStartupInput input;  // version 1, with GDI+'s own background thread
        ULONG_PTR token = 0;
        return startupCall.load()(&token, &input, nullptr);
    }();
    static_cast<void>(status);
}

}  // namespace kestrom::aviutl::plugins::platform
