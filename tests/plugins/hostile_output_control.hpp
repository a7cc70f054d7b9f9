#pragma once

// The control record of the hostile test output plug-in, reached through its
// export "HostileOutputControl". What outputFunc does is chosen per job by
// the output path: its file name is "<mode>-<id>.<anything>", so that jobs
// of different kinds can run at once on one module, each reporting into its
// own slot jobs[id]. Modes:
//
//   frames      asks for every frame (BGR, alternately through getVideo and
//               getVideoEx with format 0) and some audio, checks each byte
//               against the pattern the caller is expected to send, asks
//               for every frame's flags and reports progress, updates the
//               preview every 10 frames, polls the abort query after every
//               frame and stops at a 1.
//   afterabort  asks for frames until the abort query answers 1, then keeps
//               calling all seven callbacks for a while.
//   huge        asks for frame numbers and audio ranges at the ends of the
//               32-bit range, negative lengths included.
//   thread      "frames" on a thread of its own, joined before returning.
//   concurrent  several threads call the callbacks at once, joined before
//               returning.
//   leftover    pins its own module, keeps the callbacks and leaves a thread
//               calling them after outputFunc has returned.
//   exitcalls   keeps the callbacks and calls them from exitFunc.
//   scribble    overwrites the whole record it was handed with garbage and
//               runs "frames" from a copy it made first.
//
// The caller's frames are expected to hold, at byte i of the top-down
// 24-bit BGR frame f, (7 i + 31 f + id) mod 256, and audio byte i of a
// request from `start`, (start + i) mod 256.

#include <cstdint>

#include "plugin_abi/calling_convention.hpp"

namespace kestrom::aviutl::plugins::testing {

inline constexpr int kHostileJobSlots = 256;

// What the answers to the "huge" requests were: pointers as 1 (non-null) or
// 0, counts as given.
enum HostileHugeAnswer : int {
    kHugeVideoMax, kHugeVideoMin, kHugeVideoExYuy2Max, kHugeVideoExYc48Minus1, kHugeVideoExOddFormat,
    kHugeAudioMaxPointer, kHugeAudioMaxReaded, kHugeAudioNegativePointer, kHugeAudioNegativeReaded,
    kHugeAudioMinLengthPointer, kHugeAudioMinLengthReaded, kHugeAudioNullReadedPointer,
    kHugeFlagMin, kHugeRestTime, kHugeAnswerCount
};

struct HostileJobResult {
    volatile long started, finished;
    // Frames asked for, and of those: as the pattern says, all zero (a
    // failed job's answer), anything else, null.
    volatile long framesAsked, framesGood, framesZero, framesBad, nullFrames;
    volatile long audioAsked, audioGood, audioBad;
    volatile long abortSeen;         // the abort query answered 1
    volatile long callsAfterAbort;   // callbacks made after that
    volatile long nullAfterAbort;    // of those, frame or audio pointers that were null
    volatile long threadCalls;       // callbacks made on threads other than outputFunc's
    int hugeAnswers[kHugeAnswerCount];
};

struct HostileOutputControl {
    HostileJobResult jobs[kHostileJobSlots];
    volatile long initCalls, exitCalls, outputCalls;
    volatile long outputsRunning, mostOutputsRunning;  // output calls in progress at once
    // When above 0, a "frames" job waits (up to 30 s) before its first frame
    // until this many jobs have come that far, so that they all overlap.
    volatile long gatherOutputs;
    volatile long gathered;
    volatile long unknownJobs;       // output paths that named no mode or slot

    // Threads left behind by "leftover" jobs: they stop when stopLeftovers
    // is set, or after their calls are done.
    volatile long stopLeftovers;
    volatile long leftoverThreads;
    volatile long staleCalls;        // calls through callbacks of an ended job
    volatile long staleAnswers;      // of those, answers that carried data (pointer non-null, abort 0)

    // Configuration: configGetFunc hands out version 0 and 1 in turn, each
    // of its own size and byte pattern (version v, byte i: (i * 13 + v * 101) mod 256).
    std::int32_t configSizes[2];
    volatile long configVersion;     // the version the next configGetFunc fill writes
    volatile long configSets;
};

inline std::uint8_t HostileConfigByte(int version, std::int64_t i) {
    return static_cast<std::uint8_t>(i * 13 + version * 101);
}

using HostileOutputControlFunc = HostileOutputControl*(KESTROM_CDECL*)();

}  // namespace kestrom::aviutl::plugins::testing
