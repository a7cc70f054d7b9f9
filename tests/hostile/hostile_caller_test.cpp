// Callers of output jobs that misbehave: an IOutputInfo that raises from each
// of its members in turn (at its first call, and at a later one inside the
// job), with exceptions of every kind; frame buffers short or empty; frame
// sizes below a frame, negative or past the 32-bit range; a size that
// changes between frames; sample sizes of 0 or below. Each gives its error
// from Execute after the clean-up: the plug-in ran to its end (every answer
// after the failure a valid aborting one), the module is unloaded, nothing
// is left behind, and the same object runs the next job normally.

#include "kestrom/aviutl/plugins/output_plugin.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "robust_support/hostile_output_dll.hpp"
#include "robust_support/pattern_output_info.hpp"
#include "robust_support/process_resources.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

// An exception type from no standard family.
struct CallerFault {
    int member;
};

enum class FaultKind { RuntimeError, OwnType, BadAlloc, Integer, Count };

[[noreturn]] void Raise(FaultKind kind, CallerMember member) {
    switch (kind) {
        case FaultKind::RuntimeError: throw std::runtime_error(std::string("caller broke in ") + CallerMemberName(member));
        case FaultKind::OwnType: throw CallerFault{static_cast<int>(member)};
        case FaultKind::BadAlloc: throw std::bad_alloc();
        default: throw static_cast<int>(member);
    }
}

// Which kind reached the caller of Execute; "none" when Execute returned.
std::string Outcome(OutputPlugin& plugin, PatternOutputInfo& info, bool* result = nullptr) {
    try {
        const bool returned = plugin.Execute(&info);
        if (result != nullptr) *result = returned;
        return "none";
    } catch (const InvalidOutputDataException&) {
        return "invalid data";
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const CallerFault& e) {
        return "own type " + std::to_string(e.member);
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (int e) {
        return "int " + std::to_string(e);
    } catch (...) {
        return "something else";
    }
}

std::string Expected(FaultKind kind, CallerMember member) {
    switch (kind) {
        case FaultKind::RuntimeError: return std::string("caller broke in ") + CallerMemberName(member);
        case FaultKind::OwnType: return "own type " + std::to_string(static_cast<int>(member));
        case FaultKind::BadAlloc: return "bad_alloc";
        default: return "int " + std::to_string(static_cast<int>(member));
    }
}

constexpr int kMembers = static_cast<int>(CallerMember::Count);

class HostileCaller : public ::testing::Test {
protected:
    // A clean job of the plug-in's "frames" kind, as a reference.
    void RunClean(int id) {
        PatternOutputInfo info("frames", id);
        info.progress = [](std::int32_t, std::int32_t) { return true; };
        info.preview = [] { return true; };
        std::memset(static_cast<void*>(&dll.Job(id)), 0, sizeof(HostileJobResult));
        EXPECT_EQ(Outcome(plugin, info), "none");
        EXPECT_EQ(dll.Job(id).framesGood, info.frameCount);
        for (int m = 0; m < kMembers; ++m) cleanCalls[m] = info.Calls(static_cast<CallerMember>(m));
    }

    // After a failure: the plug-in's output call (when it was reached) ran
    // to its end, every frame it got being the caller's own or a zero frame,
    // and the object works for the next job.
    void CheckAfterFailure(int id, bool pluginCalled) {
        const HostileJobResult& r = dll.Job(id);
        EXPECT_EQ(r.started, pluginCalled ? 1 : 0);
        EXPECT_EQ(r.finished, r.started);
        EXPECT_EQ(r.nullFrames, 0);
        EXPECT_EQ(r.framesBad, 0);
        RunClean(id + 1);
    }

    HostileOutputDll dll;
    OutputPlugin plugin{dll.Path().c_str()};
    long cleanCalls[kMembers] = {};
};

TEST_F(HostileCaller, RaisingFromEachMemberInTurnReachesExecuteAfterTheCleanUp) {
    RunClean(0);
    // The members read only while the record is filled fail before the
    // plug-in's output call; the others inside it.
    for (int m = 0; m < kMembers; ++m) ASSERT_GT(cleanCalls[m], 0) << CallerMemberName(static_cast<CallerMember>(m));

    // The warm-up raises every kind from every member once: the first throw of
    // a kind fills the runtime's caches, which is no leak.
    const int everyKind = static_cast<int>(FaultKind::Count);
    const ResourceGrowth growth = MeasureGrowth(everyKind, 4, [&](int round) {
        for (int m = 0; m < kMembers && !HasFailure(); ++m) {
            const auto member = static_cast<CallerMember>(m);
            for (long at : {1L, 3L}) {
                const auto kind = static_cast<FaultKind>((m + at + round) % static_cast<int>(FaultKind::Count));
                SCOPED_TRACE(::testing::Message() << CallerMemberName(member) << ", call " << at << ", kind "
                                                  << static_cast<int>(kind));
                const int id = 10 + 2 * m;
                std::memset(static_cast<void*>(&dll.Job(id)), 0, sizeof(HostileJobResult));
                PatternOutputInfo info("frames", id);
                info.progress = [](std::int32_t, std::int32_t) { return true; };
                info.preview = [] { return true; };
                auto calls = std::make_shared<long>(0);
                info.before = [=](CallerMember called) {
                    if (called == member && ++*calls == at) Raise(kind, member);
                };
                const bool raises = cleanCalls[m] >= at;
                EXPECT_EQ(Outcome(plugin, info), raises ? Expected(kind, member) : std::string("none"));
                // Once it has failed, the caller is asked nothing more.
                if (raises) {
                    EXPECT_EQ(info.Calls(member), at);
                }
                // The record's members are read once each before the plug-in
                // is called; a first call of one of them fails before it.
                const bool beforeThePlugin = raises && at == 1 && member <= CallerMember::OutputFilePath;
                CheckAfterFailure(id, !beforeThePlugin);
            }
        }
    });
    EXPECT_TRUE(StaysFlat(growth));
    plugin.Dispose();
    EXPECT_EQ(dll.Control().initCalls, dll.Control().exitCalls);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(HostileCaller, RaisingProgressAndPreviewCallbacksReachExecute) {
    for (int which = 0; which < 2; ++which) {
        PatternOutputInfo info("frames", 3);
        std::memset(static_cast<void*>(&dll.Job(3)), 0, sizeof(HostileJobResult));
        if (which == 0) {
            info.progress = [](std::int32_t now, std::int32_t) -> bool {
                if (now == 5) throw std::runtime_error("progress broke");
                return true;
            };
        } else {
            info.preview = []() -> bool { throw std::runtime_error("preview broke"); };
        }
        EXPECT_EQ(Outcome(plugin, info), which == 0 ? "progress broke" : "preview broke");
        CheckAfterFailure(3, true);
    }
    plugin.Dispose();
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

// Rows of no pixels, as many as the 32-bit range holds: nothing to convert,
// and nothing is walked through (a walk over 2^31 empty rows per frame would
// take seconds for each).
TEST_F(HostileCaller, FramesOfNoPixelsAndAnyHeightAreHandedOverAtOnce) {
    for (const char* mode : {"frames", "huge"}) {
        SCOPED_TRACE(mode);
        std::memset(static_cast<void*>(&dll.Job(5)), 0, sizeof(HostileJobResult));
        PatternOutputInfo info(mode, 5);
        info.width = 0;
        info.height = INT_MAX;
        EXPECT_EQ(Outcome(plugin, info), "none");
        EXPECT_EQ(dll.Job(5).finished, 1);
        EXPECT_EQ(dll.Job(5).framesBad + dll.Job(5).nullFrames, 0);
    }
    plugin.Dispose();
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

struct BadData {
    const char* name;
    std::function<void(PatternOutputInfo&)> steer;
    // False for a job refused before the plug-in is called.
    bool pluginRuns = true;
    // Frames of a negative size have no bytes, zero or other.
    bool zeroFramesFollow = true;
};

class HostileCallerData : public ::testing::TestWithParam<BadData> {};

// The size change comes at the caller's fifth frame, after four good ones.
void AtFifthFrame(PatternOutputInfo& info, std::function<void(PatternOutputInfo&)> change) {
    auto frames = std::make_shared<int>(0);
    PatternOutputInfo* self = &info;
    info.before = [=](CallerMember member) {
        if (member == CallerMember::GetOutputImage && ++*frames == 5) change(*self);
    };
}

TEST_P(HostileCallerData, IsRefusedAsInvalidOutputData) {
    HostileOutputDll dll;
    OutputPlugin plugin(dll.Path().c_str());
    const ResourceGrowth growth = MeasureGrowth(5, 50, [&](int i) {
        if (HasFailure()) return;
        const int id = i % 100;
        std::memset(static_cast<void*>(&dll.Job(id)), 0, sizeof(HostileJobResult));
        PatternOutputInfo info("frames", id);
        GetParam().steer(info);
        EXPECT_EQ(Outcome(plugin, info), "invalid data");
        const HostileJobResult& r = dll.Job(id);
        EXPECT_EQ(r.finished, GetParam().pluginRuns ? 1 : 0);
        // Every frame was the caller's own, of the size the plug-in was
        // told, or after the failure a valid zero frame of that size.
        EXPECT_EQ(r.nullFrames, 0);
        EXPECT_EQ(r.framesBad, 0);
        if (GetParam().pluginRuns && GetParam().zeroFramesFollow) {
            EXPECT_GT(r.framesZero, 0);
        }
    });
    EXPECT_TRUE(StaysFlat(growth));
    plugin.Dispose();
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, HostileCallerData,
    ::testing::Values(
        BadData{"FrameShortByOneByte", [](auto& i) { i.frameShortBy = 1; }},
        BadData{"FrameEmpty", [](auto& i) { i.frameShortBy = INT_MAX; }},
        BadData{"FrameSizeBelowAFrame", [](auto& i) { i.frameSize = PatternBgrStride(i.width) * i.height - 1; }},
        BadData{"FrameSizeNegative", [](auto& i) { i.frameSize = -1; }},
        BadData{"WidthNegative", [](auto& i) { i.width = -8; }, true, false},
        BadData{"HeightNegative", [](auto& i) { i.height = -4; }, true, false},
        BadData{"FramePastTheRange",
                [](auto& i) {
                    i.width = 100000;
                    i.height = 100000;
                    i.frameShortBy = INT_MAX;  // the caller has no such frame either
                },
                false},
        // An audio failure is followed by the abort query, which stops the
        // plug-in before its next frame.
        BadData{"SampleSizeZero", [](auto& i) { i.sampleSize = 0; }, true, false},
        BadData{"SampleSizeNegative", [](auto& i) { i.sampleSize = -4; }, true, false},
        BadData{"FrameShortLater", [](auto& i) { AtFifthFrame(i, [](auto& self) { self.frameShortBy = 3; }); }},
        BadData{"SampleSizeZeroLater",
                [](auto& i) {
                    // The first audio request comes with frame 0, the next with frame 10.
                    AtFifthFrame(i, [](auto& self) { self.sampleSize = 0; });
                },
                true, false},
        BadData{"WidthShrinksBetweenFrames", [](auto& i) { AtFifthFrame(i, [](auto& self) { self.width = 6; }); }},
        BadData{"WidthGrowsBetweenFrames", [](auto& i) { AtFifthFrame(i, [](auto& self) { self.width = 10; }); }},
        BadData{"HeightShrinksBetweenFrames", [](auto& i) { AtFifthFrame(i, [](auto& self) { self.height = 1; }); }},
        BadData{"FrameSizeShrinksBetweenFrames",
                [](auto& i) {
                    // The job starts with room to spare, then the caller
                    // claims the bare frame.
                    i.frameSize = 4096;
                    AtFifthFrame(i, [](auto& self) { self.frameSize = PatternBgrStride(8) * 4; });
                }},
        BadData{"WidthSmallerFromTheFirstFrame",
                [](auto& i) {
                    // The record says 8 x 4; every frame asked for is 2 x 4.
                    auto reads = std::make_shared<int>(0);
                    PatternOutputInfo* self = &i;
                    i.before = [=](CallerMember member) {
                        if (member == CallerMember::OutputImageWidth && ++*reads == 1) return;
                        if (member == CallerMember::GetOutputImage) self->width = 2;
                    };
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
