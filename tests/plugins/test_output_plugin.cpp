// A steerable output plug-in: the test decides through its control record
// which entries exist, what they return and what outputFunc does, and reads
// back every call in order.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "plugin_abi/output_plugin_abi.hpp"
#include "plugins/shared_control.hpp"
#include "plugins/test_output_control.hpp"

using kestrom::aviutl::plugins::abi::OUTPUT_INFO;
using kestrom::aviutl::plugins::abi::OUTPUT_PLUGIN_TABLE;
namespace testing = kestrom::aviutl::plugins::testing;
using testing::TestOutputLogEntry;
using testing::TestOutputStep;

namespace {

// Plays a scripted output plug-in and logs the calls that pass in and out of it in one control
// record. GetOutputPluginTable builds the table from the record's switches; Output then keeps a
// copy of the host's record and gives the script to RunSteps, which makes the callbacks and
// captures what they hand back. Threads share the record, so log slots and capture space are
// claimed with interlocked counters. Choose the entries before the table is fetched, because they
// are fixed at that point, while results are read from the record at each call.
testing::SharedControl<testing::TestOutputControl> shared;
testing::TestOutputControl ownControl;
// Must stay below the two objects it is made from: globals of one file are initialised in order of
// definition. The C runtime does this before DllMain runs, so ResetControl can already use it
// there.
testing::TestOutputControl& control = shared.Of(ownControl);
OUTPUT_PLUGIN_TABLE table;
// The record the last outputFunc received.
OUTPUT_INFO seenRecord;

// Filled by position, so the order here has to follow the field order of SeenOutputInfo.
testing::SeenOutputInfo Seen(const OUTPUT_INFO& oi) {
    return {oi.typeFlags, oi.imageWidth, oi.imageHeight, oi.frameRateBase, oi.frameRateScale, oi.frameCount,
            oi.imageFrameSize, oi.audioSampleRate, oi.audioChannel, oi.audioSampleCount, oi.audioSampleSize,
            oi.savePath, oi.getVideo, oi.getAudio, oi.isAbort, oi.restTimeDisp, oi.getFlag, oi.updatePreview,
            oi.getVideoEx};
}

// Entries may come from several threads at once (several jobs on one
// module, or a script step on a thread of its own).
TestOutputLogEntry& Log(std::int32_t call, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0) {
    // Takes the entries that come after the log is full, so callers can still write through the
    // returned reference. logCount keeps rising, and a count above 512 tells how many were
    // dropped.
    static TestOutputLogEntry overflow;
    // InterlockedIncrement returns the new count, so the first caller gets index 0 and no two
    // threads get the same slot.
    const long index = ::InterlockedIncrement(&control.logCount) - 1;
    TestOutputLogEntry& entry =
        index < static_cast<long>(std::size(control.log)) ? control.log[index] : overflow;
    // The slot is counted before it is filled, and callers add the result later still; logCount
    // therefore counts started entries, not finished ones. dataOffset begins as kNotCaptured
    // because 0 is a real offset.
    entry = TestOutputLogEntry{call, a, b, c, 0, ::GetCurrentThreadId(), nullptr, 0, testing::kNotCaptured, 0};
    return entry;
}

// Set on threads left running past outputFunc's return: what they are
// handed may be freed by the job's end at any moment.
thread_local bool onDetachedThread = false;

// Checksums `size` bytes at `pointer` and copies them while room lasts.
void Capture(TestOutputLogEntry& entry, const void* pointer, std::uint32_t size) {
    // Recorded before the early return, so a detached thread still logs the address it was given
    // without reading through it.
    entry.pointer = pointer;
    if (pointer == nullptr || onDetachedThread) return;
    entry.dataSize = size;
    entry.checksum = testing::TestChecksum(pointer, size);
    // The space is claimed before the fit is known and is not given back. With 1,000,000 of the
    // 1,048,576 bytes used, a block of 100,000 is refused and moves dataUsed to 1,100,000, so
    // later blocks are refused too. Such an entry keeps its size and checksum but has no offset.
    const long offset = ::InterlockedExchangeAdd(&control.dataUsed, static_cast<long>(size));
    if (offset >= 0 && static_cast<std::uint64_t>(offset) + size <= sizeof control.data) {
        std::memcpy(control.data + offset, pointer, size);
        entry.dataOffset = static_cast<std::uint32_t>(offset);
    }
}

// The bytes of a frame in the format asked for, from the record's sizes.
std::uint32_t FrameBytes(const OUTPUT_INFO& oi, std::int32_t fourcc) {
    if (control.frameCaptureBytes > 0) return static_cast<std::uint32_t>(control.frameCaptureBytes);
    // Negative sizes count as 0, and 64-bit arithmetic keeps the products below from overflowing
    // an int.
    const std::int64_t w = std::max(oi.imageWidth, 0);
    const std::int64_t h = std::max(oi.imageHeight, 0);
    // Four bytes for each pair of pixels, an odd width rounded up: 5 pixels take 3 pairs, or 12
    // bytes a row.
    if (fourcc == 0x32595559) return static_cast<std::uint32_t>(((w + 1) / 2) * 4 * h);
    if (fourcc == 0x38344359) return static_cast<std::uint32_t>(w * 6 * h);
    // Three bytes a pixel with rows padded to a multiple of 4: 5 pixels need 15 bytes and take 16.
    // The -1 of a plain getVideo call ends here, as does a format not matched above.
    return static_cast<std::uint32_t>(((w * 3 + 3) / 4) * 4 * h);
}

// Logs before calling the host, so the entry stands ahead of anything logged during the callback.
// A fourcc of -1 selects getVideo, even when it comes from the b of a kOpGetVideoEx step.
void* GetFrame(OUTPUT_INFO* oi, std::int32_t frame, std::int32_t fourcc) {
    const bool plain = fourcc == -1;
    TestOutputLogEntry& entry = plain ? Log(testing::kCallGetVideo, frame)
                                      : Log(testing::kCallGetVideoEx, frame, fourcc);
    void* pixels = plain ? oi->getVideo(frame) : oi->getVideoEx(frame, static_cast<std::uint32_t>(fourcc));
    Capture(entry, pixels, FrameBytes(*oi, fourcc));
    return pixels;
}

// Returns the host's answer unchanged. Callers compare it with exactly 1, so another non-zero
// answer is logged but does not stop the script.
int IsAbort(OUTPUT_INFO* oi) {
    TestOutputLogEntry& entry = Log(testing::kCallIsAbort);
    entry.result = oi->isAbort();
    return entry.result;
}

// Borrows everything and lives on the stack of the RunSteps call that starts the thread, which is
// valid only because that call waits for the thread to end.
struct ThreadJob {
    OUTPUT_INFO* oi;
    const TestOutputStep* first;
    const TestOutputStep* last;
};

bool RunSteps(OUTPUT_INFO* oi, const TestOutputStep* step, const TestOutputStep* last);

DWORD WINAPI RunStepsOnThread(LPVOID parameter) {
    const auto* job = static_cast<const ThreadJob*>(parameter);
    // The result is dropped: an abort stop inside the thread ends its own steps, and the outer
    // script goes on after them.
    RunSteps(job->oi, job->first, job->last);
    return 0;
}

// A thread outputFunc does not wait for: it works from a copy of the record
// (the job's own goes with the job's end) and holds the module until it is
// done, so the DLL is not unloaded under it.
struct DetachedJob {
    OUTPUT_INFO record;
    const TestOutputStep* first;
    const TestOutputStep* last;
    // The reference Detach takes on the DLL; the thread gives it up as its last act.
    HMODULE module;
};

DWORD WINAPI RunStepsDetached(LPVOID parameter) {
    auto* job = static_cast<DetachedJob*>(parameter);
    onDetachedThread = true;
    RunSteps(&job->record, job->first, job->last);
    // Read out before the job is deleted. The call below does not return, so the delete has to
    // come first, and it releases the DLL and ends the thread in one step because no code of this
    // module may run after the release.
    const HMODULE module = job->module;
    delete job;
    ::FreeLibraryAndExitThread(module, 0);
}

void Detach(const OUTPUT_INFO& oi, const TestOutputStep* first, const TestOutputStep* last) {
    auto* job = new DetachedJob{oi, first, last, nullptr};
    // Finds the module from an address inside it and raises its reference count. Doing so before
    // the thread exists leaves no moment in which the DLL could be unloaded under a starting
    // thread.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&RunStepsDetached)), &job->module)) {
        delete job;
        return;
    }
    // Once the thread is created it owns the job and the module reference, so neither may be
    // touched here again. If creation fails, both are released here.
    HANDLE thread = ::CreateThread(nullptr, 0, RunStepsDetached, job, 0, nullptr);
    if (thread != nullptr) {
        ::CloseHandle(thread);
    } else {
        ::FreeLibrary(job->module);
        delete job;
    }
}

// Runs the steps up to `last` or an end step; false when the script stopped
// at an abort answer.
bool RunSteps(OUTPUT_INFO* oi, const TestOutputStep* step, const TestOutputStep* last) {
    for (; step < last && step->op != testing::kOpEnd; ++step) {
        switch (step->op) {
            case testing::kOpGetVideo: GetFrame(oi, step->a, -1); break;
            case testing::kOpGetVideoEx: GetFrame(oi, step->a, step->b); break;
            case testing::kOpGetAudio: {
                // Stays -1 when the host writes no count or is passed null, which sets that apart
                // from a count of 0. With -1 and no d, the capture below covers 0 bytes; 800
                // samples of 4 bytes would give 3200.
                int readed = -1;
                TestOutputLogEntry& entry = Log(testing::kCallGetAudio, step->a, step->b, step->c);
                void* samples = oi->getAudio(step->a, step->b, step->c != 0 ? nullptr : &readed);
                entry.result = readed;
                const std::int64_t bytes = step->d > 0 ? step->d
                                                       : static_cast<std::int64_t>(std::max(readed, 0)) *
                                                             std::max(oi->audioSampleSize, 0);
                Capture(entry, samples, static_cast<std::uint32_t>(bytes));
                break;
            }
            case testing::kOpIsAbort: IsAbort(oi); break;
            case testing::kOpStopIfAbort:
                if (IsAbort(oi) == 1) {
                    Log(testing::kCallStopped);
                    return false;
                }
                break;
            case testing::kOpRestTime:
                // The right side of an assignment is evaluated first since C++17, so the callback
                // has returned before its entry is claimed, unlike in GetFrame and IsAbort.
                Log(testing::kCallRestTime, step->a, step->b).result = oi->restTimeDisp(step->a, step->b);
                break;
            case testing::kOpGetFlag: Log(testing::kCallGetFlag, step->a).result = oi->getFlag(step->a); break;
            case testing::kOpUpdatePreview: Log(testing::kCallUpdatePreview).result = oi->updatePreview(); break;
            case testing::kOpFrames:
                for (std::int32_t frame = step->a; frame <= step->b; ++frame) {
                    GetFrame(oi, frame, step->c);
                    // Polls after the frame is fetched, counting from a: with a = 10 and d = 5 it
                    // asks after frames 14 and 19. The d > 0 test also keeps the remainder from
                    // dividing by zero.
                    if (step->d > 0 && (frame - step->a + 1) % step->d == 0 && IsAbort(oi) == 1) {
                        Log(testing::kCallStopped);
                        return false;
                    }
                }
                break;
            case testing::kOpSignal:
                // Logged before the event is set, so this entry precedes whatever the woken thread
                // logs. The index is used as it is, so a script must keep a within 0 to 3.
                Log(testing::kCallSignal, step->a);
                ::SetEvent(testing::SharedControl<testing::TestOutputControl>::Event(shared, control.events[step->a]).get());
                break;
            case testing::kOpWait:
                ::WaitForSingleObject(
                    testing::SharedControl<testing::TestOutputControl>::Event(shared, control.events[step->a]).get(), INFINITE);
                Log(testing::kCallWait, step->a);
                break;
            case testing::kOpThread: {
                // Limits the block to the steps this run may use. At index 2 with a = 3 the thread
                // gets steps 3 to 5 and end is 6.
                const TestOutputStep* end = std::min(step + 1 + step->a, last);
                ThreadJob job{oi, step + 1, end};
                HANDLE thread = ::CreateThread(nullptr, 0, RunStepsOnThread, &job, 0, nullptr);
                if (thread != nullptr) {
                    ::WaitForSingleObject(thread, INFINITE);
                    ::CloseHandle(thread);
                }
                // One short of end because the loop adds one. The block is passed over even if no
                // thread could be created.
                step = end - 1;
                break;
            }
            case testing::kOpDetach: {
                const TestOutputStep* end = std::min(step + 1 + step->a, last);
                Detach(*oi, step + 1, end);
                step = end - 1;
                break;
            }
            default: break;
        }
    }
    return true;
}

int KESTROM_CDECL Init() {
    Log(testing::kCallInit);
    using Event = testing::SharedControl<testing::TestOutputControl>::Event;
    // Signals before waiting, so a test can wait for this event and only then release the second;
    // the other way round, both sides would block.
    if (control.initSignalEvent >= 0) ::SetEvent(Event(shared, control.events[control.initSignalEvent]).get());
    if (control.initWaitEvent >= 0) ::WaitForSingleObject(Event(shared, control.events[control.initWaitEvent]).get(), INFINITE);
    return control.initResult;
}

int KESTROM_CDECL Exit() {
    Log(testing::kCallExit);
    // The pointer is null until Output has run and again after a reset, so no callback is made
    // without a job.
    if (control.callbacksInExit && seenRecord.isAbort != nullptr) {
        Log(testing::kCallIsAbort).result = seenRecord.isAbort();
        TestOutputLogEntry& entry = Log(testing::kCallGetVideo);
        // Keeps only the address; the job is over, so its pixels are not read.
        entry.pointer = seenRecord.getVideo(0);
    }
    return 1;
}

int KESTROM_CDECL Output(OUTPUT_INFO* oi) {
    Log(testing::kCallOutputBegin);
    seenRecord = *oi;
    control.seenInfo = Seen(*oi);
    control.seenSavePathNull = oi->savePath == nullptr;
    if (oi->savePath != nullptr) {
        // Copies at most 519 characters and leaves the last byte alone, which holds the zero
        // written by the reset and ends a cut path. Shorter paths are padded with zeros, so
        // nothing of an earlier one remains.
        std::strncpy(control.seenSavePath, oi->savePath, sizeof control.seenSavePath - 1);
    }
    // A stop at an abort answer does not change what is returned; outputResult alone decides that.
    RunSteps(oi, control.script, control.script + std::size(control.script));
    Log(testing::kCallOutputEnd).result = control.outputResult;
    return control.outputResult;
}

int KESTROM_CDECL Config(HWND parent, HINSTANCE instance) {
    // Handles are cut to their low 32 bits, so compare them in that form.
    Log(testing::kCallConfig, static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(parent)),
        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(instance)));
    if (control.configHook != nullptr && !shared.Hosted()) control.configHook(control.configHookContext.get());
    return control.configResult;
}

int KESTROM_CDECL ConfigGet(void* data, int size) {
    Log(testing::kCallConfigGet, data == nullptr ? 1 : 0, size);
    if (data != nullptr) {
        // The smallest of the three limits wins and a negative one gives 0: 300 fill bytes into a
        // buffer of 280 copy 256. The returned size is independent of this.
        const int fill = std::clamp(std::min(control.configFillBytes, size), 0,
                                    static_cast<int>(sizeof control.configBytes));
        std::memcpy(data, control.configBytes, static_cast<std::size_t>(fill));
    }
    return control.configGetSize;
}

int KESTROM_CDECL ConfigSet(void* data, int size) {
    Log(testing::kCallConfigSet, 0, size);
    // Only the copy is limited: a size of 300 stores 256 bytes, yet receivedConfigSize reports
    // 300.
    const int kept = std::clamp(size, 0, static_cast<int>(sizeof control.receivedConfig));
    if (data != nullptr) std::memcpy(control.receivedConfig, data, static_cast<std::size_t>(kept));
    control.receivedConfigSize = size;
    return control.configSetResult;
}

void ResetControl() {
    testing::ResetTestOutputControl(control);
    // Cleared along with the control record so that Exit cannot call back into a job from before
    // the reset.
    seenRecord = OUTPUT_INFO{};
}

}  // namespace

extern "C" {

testing::TestOutputControl* KESTROM_CDECL TestOutputControl_() { return &control; }
void KESTROM_CDECL TestOutputReset() { ResetControl(); }

OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() {
    Log(testing::kCallGetTable);
    if (control.tableNull) return nullptr;
    std::memset(&table, 0, sizeof table);
    table.typeFlags = control.typeFlags;
    // The texts point into the control record, so a later edit there shows through a table already
    // handed out.
    table.pluginName = control.pluginNameNull ? nullptr : control.pluginName;
    table.fileFilter = control.fileFilterNull ? nullptr : control.fileFilter;
    table.pluginInfo = control.pluginInfoNull ? nullptr : control.pluginInfo;
    table.initFunc = control.hasInit ? Init : nullptr;
    table.exitFunc = control.hasExit ? Exit : nullptr;
    table.outputFunc = control.hasOutput ? Output : nullptr;
    table.configFunc = control.hasConfig ? Config : nullptr;
    table.configGetFunc = control.hasConfigGet ? ConfigGet : nullptr;
    table.configSetFunc = control.hasConfigSet ? ConfigSet : nullptr;
    return &table;
}

// The script's own threads also bring attach and detach notices here; the reason check keeps them
// from wiping the log in mid-run.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // A record the test made is the test's to reset.
    if (reason == DLL_PROCESS_ATTACH && shared.Owned()) ResetControl();
    return TRUE;
}

}  // extern "C"
