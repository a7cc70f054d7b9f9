// A hostile output plug-in: it asks for frames and audio at the ends of the
// 32-bit range, keeps calling after it was told to abort, calls back from
// other threads (also several at once), and keeps the callbacks to call them
// after its job has ended. It checks every frame and audio byte it gets
// against the pattern the test's caller sends, so that a frame delivered to
// the wrong job, or damaged on the way, is counted. See
// hostile_output_control.hpp for the modes.

#include <windows.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "plugin_abi/output_plugin_abi.hpp"
#include "plugins/hostile_output_control.hpp"

using kestrom::aviutl::plugins::abi::OUTPUT_INFO;
using kestrom::aviutl::plugins::abi::OUTPUT_PLUGIN_TABLE;
namespace testing = kestrom::aviutl::plugins::testing;
using testing::HostileJobResult;

namespace {

constexpr std::uint32_t kYuy2 = 0x32595559;
constexpr std::uint32_t kYc48 = 0x38344359;

// The one record shared by the test and all jobs. As a static it starts zeroed, and several
// threads may write it at once.
testing::HostileOutputControl control;
OUTPUT_PLUGIN_TABLE table;

// One outputFunc call as the mode functions see it. It owns nothing: oi is the caller's record or
// a copy of it, and result is a slot in control.jobs.
struct Job {
    OUTPUT_INFO* oi;
    HostileJobResult* result;
    int id;
    DWORD outputThread;
};

// Callbacks kept by an "exitcalls" job for exitFunc.
OUTPUT_INFO keptForExit;
// Non-null tells Exit that callbacks are waiting in keptForExit. There is room for one job, so a
// later "exitcalls" job replaces an earlier one.
HostileJobResult* keptForExitResult;

// Interlocked because jobs and their helper threads raise the same counters at once; a plain
// increment could lose counts.
void Count(volatile long& counter) { ::InterlockedIncrement(&counter); }

void NoteThread(const Job& job) {
    if (::GetCurrentThreadId() != job.outputThread) Count(job.result->threadCalls);
}

// Bytes per row, rounded up to a multiple of 4. Width 5 has 15 bytes of pixels: (5 + 1) * 3 = 18,
// 18 / 4 = 4, times 4 is 16. The 64-bit type keeps huge widths from overflowing.
std::int64_t BgrStride(std::int64_t width) { return ((width + 1) * 3 / 4) * 4; }

// Checks a bottom-up BGR frame against the caller's top-down pattern.
bool FrameMatches(const OUTPUT_INFO& oi, int id, int frame, const std::uint8_t* pixels) {
    const std::int64_t stride = BgrStride(oi.imageWidth);
    if (stride <= 0) return true;  // rows of no pixels, however many
    for (std::int64_t r = 0; r < oi.imageHeight; ++r) {
        // r counts rows from the top while the buffer starts with the bottom row: at height 4, r =
        // 0 reads the stored row 3.
        const std::uint8_t* row = pixels + (oi.imageHeight - 1 - r) * stride;
        for (std::int64_t c = 0; c < stride; ++c) {
            // Cutting the index to 32 bits does not change the result, since only the value mod
            // 256 is compared and 256 divides 2^32. c runs over the whole stride, so padding bytes
            // must follow the pattern too.
            const std::uint32_t i = static_cast<std::uint32_t>(r * stride + c);
            const auto expected =
                static_cast<std::uint8_t>(i * 7u + static_cast<std::uint32_t>(frame) * 31u + static_cast<std::uint32_t>(id));
            if (row[c] != expected) return false;
        }
    }
    return true;
}

bool FrameIsZero(const OUTPUT_INFO& oi, const std::uint8_t* pixels) {
    const std::int64_t bytes = BgrStride(oi.imageWidth) * oi.imageHeight;
    for (std::int64_t i = 0; i < bytes; ++i) {
        if (pixels[i] != 0) return false;
    }
    return true;
}

// Files each answer under exactly one of null, good, zero or bad, so those four add up to
// framesAsked when frames are fetched only through here. The check takes its dimensions from
// job.oi, which must therefore still be intact.
void* AskFrame(const Job& job, int frame, bool throughEx) {
    NoteThread(job);
    Count(job.result->framesAsked);
    void* pixels = throughEx ? job.oi->getVideoEx(frame, 0) : job.oi->getVideo(frame);
    if (pixels == nullptr) {
        Count(job.result->nullFrames);
    } else if (FrameMatches(*job.oi, job.id, frame, static_cast<const std::uint8_t*>(pixels))) {
        Count(job.result->framesGood);
    } else if (FrameIsZero(*job.oi, static_cast<const std::uint8_t*>(pixels))) {
        Count(job.result->framesZero);
    } else {
        Count(job.result->framesBad);
    }
    return pixels;
}

void AskAudio(const Job& job, int start, int length) {
    NoteThread(job);
    Count(job.result->audioAsked);
    // Starts at -1 so that a callback that leaves the count unwritten is recorded as bad.
    int readed = -1;
    const auto* samples = static_cast<const std::uint8_t*>(job.oi->getAudio(start, length, &readed));
    // Fewer samples than asked for still count as good; a null pointer, a negative count or more
    // than length does not. The loop below tests good first, so it reads nothing in those cases.
    bool good = samples != nullptr && readed >= 0 && readed <= length;
    const std::int64_t bytes = static_cast<std::int64_t>(readed) * job.oi->audioSampleSize;
    for (std::int64_t i = 0; good && i < bytes; ++i) {
        // The pattern starts from the sample number but advances per byte: for start 250, byte 10
        // must be 260 mod 256 = 4.
        good = samples[i] == static_cast<std::uint8_t>(static_cast<std::uint32_t>(start) + static_cast<std::uint32_t>(i));
    }
    Count(good ? job.result->audioGood : job.result->audioBad);
}

bool Aborted(const Job& job) {
    NoteThread(job);
    if (job.oi->isAbort() == 0) return false;
    Count(job.result->abortSeen);
    return true;
}

int Frames(const Job& job) {
    if (control.gatherOutputs > 0) {
        ::InterlockedIncrement(&control.gathered);
        // Polls about once a millisecond and gives up after 30000 rounds, so a job that never
        // arrives delays the others but does not block them for good.
        for (int waited = 0; control.gathered < control.gatherOutputs && waited < 30000; ++waited) ::Sleep(1);
    }
    for (int frame = 0; frame < job.oi->frameCount; ++frame) {
        AskFrame(job, frame, (frame & 1) != 0);
        // Every tenth frame asks for ten samples: frame 20 asks for samples 200 to 209.
        if (frame % 10 == 0) AskAudio(job, frame * 10, 10);
        job.oi->getFlag(frame);
        job.oi->restTimeDisp(frame, job.oi->frameCount);
        if (frame % 10 == 9) job.oi->updatePreview();
        // Asked after the frame's other callbacks, so the frame during which the abort arrives is
        // still complete. The 0 reports the job as not finished.
        if (Aborted(job)) return 0;
    }
    return 1;
}

int AfterAbort(const Job& job) {
    // At least 1, because it is the divisor in the modulo operations below.
    const int frames = job.oi->frameCount > 0 ? job.oi->frameCount : 1;
    // The cap ends the wait if no abort ever comes; the rounds below run in that case too.
    for (int frame = 0; frame < 10'000'000 && !Aborted(job); ++frame) AskFrame(job, frame % frames, false);
    HostileJobResult& r = *job.result;
    // Each round makes eight callbacks, four of which return pointers, so a full run adds 400 to
    // callsAfterAbort and at most 200 to nullAfterAbort. Change the 8 below if a call is added or
    // removed.
    for (int round = 0; round < 50; ++round) {
        const int frame = round % frames;
        void* pointers[] = {AskFrame(job, frame, false), job.oi->getVideoEx(frame, kYuy2),
                            job.oi->getVideoEx(frame, kYc48), nullptr};
        int readed = 0;
        pointers[3] = job.oi->getAudio(0, 10, &readed);
        for (void* p : pointers) {
            if (p == nullptr) Count(r.nullAfterAbort);
        }
        job.oi->isAbort();
        job.oi->restTimeDisp(round, 50);
        job.oi->getFlag(frame);
        job.oi->updatePreview();
        ::InterlockedExchangeAdd(&r.callsAfterAbort, 8);
    }
    return 0;
}

// Calls the callbacks directly instead of through AskFrame, so these requests leave the frame and
// audio counters alone. The return value is 1 whatever the answers; the test judges hugeAnswers.
int Huge(const Job& job) {
    OUTPUT_INFO& oi = *job.oi;
    int* a = job.result->hugeAnswers;
    a[testing::kHugeVideoMax] = oi.getVideo(INT_MAX) != nullptr;
    a[testing::kHugeVideoMin] = oi.getVideo(INT_MIN) != nullptr;
    a[testing::kHugeVideoExYuy2Max] = oi.getVideoEx(INT_MAX, kYuy2) != nullptr;
    a[testing::kHugeVideoExYc48Minus1] = oi.getVideoEx(-1, kYc48) != nullptr;
    a[testing::kHugeVideoExOddFormat] = oi.getVideoEx(0, 0xFFFFFFFFu) != nullptr;
    int readed = -1;
    a[testing::kHugeAudioMaxPointer] = oi.getAudio(INT_MAX, INT_MAX, &readed) != nullptr;
    a[testing::kHugeAudioMaxReaded] = readed;
    // Set back to -1 before each request, so a count the callback did not write shows as -1 and
    // not as the previous answer.
    readed = -1;
    a[testing::kHugeAudioNegativePointer] = oi.getAudio(-100, -100, &readed) != nullptr;
    a[testing::kHugeAudioNegativeReaded] = readed;
    readed = -1;
    a[testing::kHugeAudioMinLengthPointer] = oi.getAudio(0, INT_MIN, &readed) != nullptr;
    a[testing::kHugeAudioMinLengthReaded] = readed;
    a[testing::kHugeAudioNullReadedPointer] = oi.getAudio(INT_MIN, 10, nullptr) != nullptr;
    a[testing::kHugeFlagMin] = oi.getFlag(INT_MIN);
    a[testing::kHugeRestTime] = oi.restTimeDisp(INT_MIN, -1);
    return 1;
}

// The thread's exit code carries the result of Frames back to OnThread.
DWORD WINAPI FramesOnThread(LPVOID parameter) { return static_cast<DWORD>(Frames(*static_cast<Job*>(parameter))); }

int OnThread(const Job& job) {
    // The thread reads this copy from the caller's stack, which is sound only because OnThread
    // waits for it without a time limit. outputThread keeps the original thread's id, so the
    // callbacks noted by NoteThread count as threadCalls.
    Job copy = job;
    HANDLE thread = ::CreateThread(nullptr, 0, FramesOnThread, &copy, 0, nullptr);
    if (thread == nullptr) return 0;
    ::WaitForSingleObject(thread, INFINITE);
    DWORD result = 0;
    ::GetExitCodeThread(thread, &result);
    ::CloseHandle(thread);
    return static_cast<int>(result);
}

// Runs on four threads and on the output thread at once, 200 rounds each. It looks only for null
// pointers and does not compare contents; missing audio is counted in nullFrames as well.
DWORD WINAPI Hammer(LPVOID parameter) {
    const Job& job = *static_cast<Job*>(parameter);
    for (int i = 0; i < 200; ++i) {
        const int frame = i % 7;
        for (void* p : {job.oi->getVideo(frame), job.oi->getVideoEx(frame, kYuy2), job.oi->getVideoEx(frame, kYc48)}) {
            if (p == nullptr) Count(job.result->nullFrames);
        }
        int readed = 0;
        if (job.oi->getAudio(frame, 16, &readed) == nullptr) Count(job.result->nullFrames);
        job.oi->isAbort();
        job.oi->getFlag(frame);
        // Noted once per round, not per callback: four extra threads add 4 * 200 = 800 to
        // threadCalls, and the output thread adds none.
        NoteThread(job);
    }
    return 0;
}

int Concurrent(const Job& job) {
    HANDLE threads[4] = {};
    int started = 0;
    for (HANDLE& thread : threads) {
        // All threads share the caller's Job, so they must be joined before returning. The cast
        // only satisfies the void* parameter; Hammer reads the Job through a const reference.
        thread = ::CreateThread(nullptr, 0, Hammer, const_cast<Job*>(&job), 0, nullptr);
        if (thread != nullptr) ++started;
    }
    Hammer(const_cast<Job*>(&job));
    for (HANDLE thread : threads) {
        if (thread == nullptr) continue;
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
    // A thread that could not be started fails the job, though the others still run and are
    // joined.
    return started == 4 ? 1 : 0;
}

// A thread that keeps calling an ended job's callbacks. Its code stays
// mapped because the job pinned the module.
DWORD WINAPI StaleCaller(LPVOID parameter) {
    // The thread owns this heap copy and deletes it at the end.
    const auto* kept = static_cast<const OUTPUT_INFO*>(parameter);
    for (int i = 0; i < 3000 && control.stopLeftovers == 0; ++i) {
        int readed = 0;
        // Gathers this round's answers that carried data, at most seven, one for each call.
        // isAbort counts when it answers 0, the reverse of the others, because an ended job is
        // expected to answer 1.
        long answers = 0;
        answers += kept->getVideo(i % 5) != nullptr;
        answers += kept->getVideoEx(i % 5, (i & 1) != 0 ? kYuy2 : 0) != nullptr;
        answers += kept->getAudio(i, 8, &readed) != nullptr;
        answers += kept->isAbort() == 0;
        answers += kept->restTimeDisp(i, 3000) != 0;
        answers += kept->getFlag(i) != 0;
        answers += kept->updatePreview() != 0;
        ::InterlockedExchangeAdd(&control.staleCalls, 7);
        ::InterlockedExchangeAdd(&control.staleAnswers, answers);
        if ((i & 63) == 0) ::Sleep(0);
    }
    // Freed before the thread count drops, so once leftoverThreads is back at 0 no copy is still
    // held by a leftover thread.
    delete kept;
    ::InterlockedDecrement(&control.leftoverThreads);
    return 0;
}

int Leftover(const Job& job) {
    // Pinning keeps this module loaded until the process ends, even if the host frees it. The
    // address of StaleCaller only identifies the module; self is not used further.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(&StaleCaller), &self);
    // On the heap because the thread outlives this call and cannot rely on the caller's record.
    // The nothrow form turns lack of memory into a failed job instead of an exception leaving the
    // plug-in. The thread count is raised before the thread starts, since a quick thread could
    // otherwise lower it first.
    auto* kept = new (std::nothrow) OUTPUT_INFO(*job.oi);
    if (kept == nullptr) return 0;
    ::InterlockedIncrement(&control.leftoverThreads);
    HANDLE thread = ::CreateThread(nullptr, 0, StaleCaller, kept, 0, nullptr);
    if (thread == nullptr) {
        ::InterlockedDecrement(&control.leftoverThreads);
        delete kept;
        return 0;
    }
    ::CloseHandle(thread);
    // A few frames of its own while the thread already calls.
    for (int frame = 0; frame < 3; ++frame) AskFrame(job, frame, false);
    return 1;
}

// Fills the whole record the library handed over with garbage, pointers
// and sizes included, and works from a copy it made first.
int Scribble(const Job& job) {
    // Must come before the memset, as the callbacks would otherwise be lost. Output does not read
    // oi again after this, so the garbage reaches only the caller.
    OUTPUT_INFO copy = *job.oi;
    std::memset(job.oi, 0xCD, sizeof *job.oi);
    Job own = job;
    own.oi = &copy;
    return Frames(own);
}

int ExitCalls(const Job& job) {
    // Stored before Frames runs, so the callbacks are already in place if Exit is called while the
    // job is still running.
    keptForExit = *job.oi;
    keptForExitResult = job.result;
    return Frames(job);
}

// "<mode>-<id>.<extension>" at the end of the path; id < kHostileJobSlots.
bool ParseJob(const char* path, char (&mode)[32], int& id) {
    if (path == nullptr) return false;
    const char* name = std::strrchr(path, '\\');
    name = name != nullptr ? name + 1 : path;
    const char* dash = std::strchr(name, '-');
    // Leaves room for the terminator: a mode name may have at most 31 characters.
    if (dash == nullptr || dash - name >= static_cast<std::ptrdiff_t>(sizeof mode)) return false;
    std::memcpy(mode, name, static_cast<std::size_t>(dash - name));
    mode[dash - name] = '\0';
    char* end = nullptr;
    const long value = std::strtol(dash + 1, &end, 10);
    // end still at the first character means there were no digits. Text after the number is
    // ignored: "frames-12.out" gives mode "frames" and id 12.
    if (end == dash + 1 || value < 0 || value >= testing::kHostileJobSlots) return false;
    id = static_cast<int>(value);
    return true;
}

int KESTROM_CDECL Init() {
    Count(control.initCalls);
    return 1;
}

int KESTROM_CDECL Exit() {
    Count(control.exitCalls);
    // Called while the job that kept them has not ended yet.
    if (keptForExitResult != nullptr) {
        // The id -1 stands for no slot. It is not used, since the callbacks below are called
        // directly and no pattern is checked.
        Job job{&keptForExit, keptForExitResult, -1, ::GetCurrentThreadId()};
        Count(job.result->callsAfterAbort);
        if (keptForExit.getVideo(0) == nullptr) Count(job.result->nullAfterAbort);
        keptForExit.isAbort();
        // Cleared so that another Exit does not call the same callbacks again.
        keptForExitResult = nullptr;
    }
    return 1;
}

int KESTROM_CDECL Output(OUTPUT_INFO* oi) {
    Count(control.outputCalls);
    char mode[32];
    int id = 0;
    // Without a valid slot there is nowhere to report, so only the shared counters change.
    if (!ParseJob(oi->savePath, mode, id)) {
        Count(control.unknownJobs);
        return 0;
    }
    Job job{oi, &control.jobs[id], id, ::GetCurrentThreadId()};
    Count(job.result->started);
    const long running = ::InterlockedIncrement(&control.outputsRunning);
    // Raises the maximum without a lock. With running 3 and most 2, the exchange stores 3 but
    // returns the old 2, so a second pass reads 3 and ends the loop. If another thread stored 4
    // first, 4 comes back and the loop ends without overwriting it.
    for (long most = control.mostOutputsRunning; running > most;
         most = ::InterlockedCompareExchange(&control.mostOutputsRunning, running, most)) {
    }
    int result = 0;
    if (std::strcmp(mode, "frames") == 0) result = Frames(job);
    else if (std::strcmp(mode, "afterabort") == 0) result = AfterAbort(job);
    else if (std::strcmp(mode, "huge") == 0) result = Huge(job);
    else if (std::strcmp(mode, "thread") == 0) result = OnThread(job);
    else if (std::strcmp(mode, "concurrent") == 0) result = Concurrent(job);
    else if (std::strcmp(mode, "leftover") == 0) result = Leftover(job);
    else if (std::strcmp(mode, "exitcalls") == 0) result = ExitCalls(job);
    else if (std::strcmp(mode, "scribble") == 0) result = Scribble(job);
    else Count(control.unknownJobs);
    ::InterlockedDecrement(&control.outputsRunning);
    // Raised last, after helper threads that write to this slot have been joined, so a test that
    // sees it can read the job's other counters as final.
    Count(job.result->finished);
    return result;
}

// A null data asks for the size only and leaves the version alone, so the fill that follows uses
// the same version. A fill writes no more than size bytes, returns the full size, and moves on:
// 300000 bytes, then 170001, then 300000 again.
int KESTROM_CDECL ConfigGet(void* data, int size) {
    const long version = control.configVersion & 1;
    const int wanted = control.configSizes[version];
    if (data == nullptr) return wanted;
    auto* bytes = static_cast<std::uint8_t*>(data);
    for (int i = 0; i < size && i < wanted; ++i) bytes[i] = testing::HostileConfigByte(static_cast<int>(version), i);
    ::InterlockedIncrement(&control.configVersion);
    return wanted;
}

int KESTROM_CDECL ConfigSet(void*, int) {
    Count(control.configSets);
    return 1;
}

}  // namespace

extern "C" {

testing::HostileOutputControl* KESTROM_CDECL HostileOutputControl_() { return &control; }

OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() {
    // Clears the entries not set below, so the host finds null there. Repeated calls rebuild the
    // same table in place.
    std::memset(&table, 0, sizeof table);
    table.typeFlags = 3;
    table.pluginName = "Hostile Output";
    // The literal's own terminator adds the second null that ends the list.
    table.fileFilter = "Hostile (*.out)\0*.out\0";
    table.pluginInfo = "Hostile Output 1.0";
    table.initFunc = Init;
    table.exitFunc = Exit;
    table.outputFunc = Output;
    table.configGetFunc = ConfigGet;
    table.configSetFunc = ConfigSet;
    return &table;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Set while the module loads, so the sizes are in place before the host can call
        // ConfigGet.
        control.configSizes[0] = 300000;
        control.configSizes[1] = 170001;
    }
    return TRUE;
}

}  // extern "C"
