// A steerable second-generation output plug-in: the test decides through
// its control record which entries the table has, what they return and what
// func_output and the project configuration entries do, and reads back
// every call in order.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "output/second_generation/records.hpp"
#include "plugins/shared_control.hpp"
#include "plugins/test_output2_control.hpp"

namespace testing = kestrom::aviutl::plugins::testing;
using kestrom::aviutl::plugins::output::second_generation::OutputRecord;
using kestrom::aviutl::plugins::output::second_generation::OutputTable;
using kestrom::aviutl::plugins::output::second_generation::ProjectFile;
using testing::TestOutput2LogEntry;
using testing::TestOutput2Step;
using testing::TestProjectStep;

namespace {

// The host's calls land in the entries below, which log themselves in the shared record and then
// run the test's scripts through the callbacks the host passed in. Log reserves an entry, the
// caller completes it, and Capture adds checksums and bytes. Output and the project entries also
// keep what they were given, so that TestOutput2CallLate can use it after the job. `control` is
// bound through `shared` during static initialisation, before DllMain resets the record or builds
// the guarded pages for the short table.
testing::SharedControl<testing::TestOutput2Control> shared;
testing::TestOutput2Control ownControl;
testing::TestOutput2Control& control = shared.Of(ownControl);
OutputTable fullTable;
// The older table ends after func_get_config_text; it sits at the end of a
// page whose successor cannot be read.
constexpr std::size_t kShortTableBytes = 56;
OutputTable* shortTable = nullptr;
// Start of the two-page allocation. It is kept apart from shortTable, which points inside the
// first page, because VirtualFree with MEM_RELEASE needs the base address.
void* shortTablePages = nullptr;

bool haveLastRecord = false;
// Copied by value, so the callback addresses outlast the host's record. Of the project only the
// pointer is kept, so a late call goes through the host's own object.
OutputRecord lastRecord;
ProjectFile* lastProject = nullptr;

constexpr std::uint32_t kPa64 = 0x34364150, kHf64 = 0x34364648, kYuy2 = 0x32595559, kYc48 = 0x38344359;

// Reserves the next log slot and returns it, so the caller can add the result once the logged call
// has returned. The interlocked counter gives steps on different threads different slots, and the
// order is that of the reservations.
TestOutput2LogEntry& Log(std::int32_t call, std::int32_t a = 0, std::int32_t b = 0, std::int32_t c = 0) {
    static TestOutput2LogEntry overflow;
    const long index = ::InterlockedIncrement(&control.logCount) - 1;
    // Beyond 512 entries the calls share a scratch entry that the test never sees. logCount still
    // rises, so it can exceed the number of stored entries and must be capped before it is used as
    // a bound on `log`.
    TestOutput2LogEntry& entry = index < static_cast<long>(std::size(control.log)) ? control.log[index] : overflow;
    entry = TestOutput2LogEntry{};
    entry.call = call;
    entry.a = a;
    entry.b = b;
    entry.c = c;
    entry.thread = ::GetCurrentThreadId();
    // 0 is a valid offset into `data`, so "not captured" needs a value of its own.
    entry.dataOffset = testing::kNotCaptured2;
    return entry;
}

// Records the pointer, size and checksum, and copies the bytes if they fit. A null pointer leaves
// size and checksum at 0. The checksum is taken even when the copy does not fit, so large frames
// can still be compared.
void Capture(TestOutput2LogEntry& entry, const void* pointer, std::uint32_t size) {
    entry.pointer = pointer;
    if (pointer == nullptr) return;
    entry.dataSize = size;
    entry.checksum = testing::TestChecksum2(pointer, size);
    // Reserves the range atomically, so captures on two threads do not overlap. A reservation that
    // does not fit is not given back: of three 921600-byte frames two fit into the 2097152 bytes,
    // the third is only checksummed, and smaller captures after it are no longer copied either.
    // The test for a negative offset covers a counter that has wrapped.
    const long offset = ::InterlockedExchangeAdd(&control.dataUsed, static_cast<long>(size));
    if (offset >= 0 && static_cast<std::uint64_t>(offset) + size <= sizeof control.data) {
        std::memcpy(control.data + offset, pointer, size);
        entry.dataOffset = static_cast<std::uint32_t>(offset);
    }
}

void KeepText(TestOutput2LogEntry& entry, const char* text) {
    // Copies at most 95 bytes. The entry was zeroed by Log, so the last byte stays a terminator
    // even when the text is cut.
    if (text != nullptr) std::strncpy(entry.text, text, sizeof entry.text - 1);
}

// The bytes of a frame in the format asked for, from the record's sizes.
std::uint32_t FrameBytes(const OutputRecord& oi, std::uint32_t format) {
    if (control.frameCaptureBytes > 0) return static_cast<std::uint32_t>(control.frameCaptureBytes);
    // Negative sizes count as 0, and the products are formed in 64 bits before they are narrowed.
    const std::int64_t w = std::max(oi.w, 0);
    const std::int64_t h = std::max(oi.h, 0);
    switch (format) {
        case kPa64:
        case kHf64: return static_cast<std::uint32_t>(w * 8 * h);
        // Two pixels share 4 bytes, so an odd width is rounded up: 5 pixels take 3 * 4 = 12 bytes
        // a row.
        case kYuy2: return static_cast<std::uint32_t>(((w + 1) / 2) * 4 * h);
        case kYc48: return static_cast<std::uint32_t>(w * 6 * h);
        // Any other format counts as 3 bytes a pixel with rows padded to a multiple of 4: 5 pixels
        // are 15 bytes, padded to 16.
        default: return static_cast<std::uint32_t>(((w * 3 + 3) / 4) * 4 * h);
    }
}

void GetFrame(OutputRecord* oi, std::int32_t frame, std::uint32_t format) {
    // The entry is reserved before the callback runs, so whatever is logged during the callback
    // comes after it.
    TestOutput2LogEntry& entry = Log(testing::kCall2GetVideo, frame, static_cast<std::int32_t>(format));
    Capture(entry, oi->func_get_video(frame, format), FrameBytes(*oi, format));
}

bool IsAbort(OutputRecord* oi) {
    TestOutput2LogEntry& entry = Log(testing::kCall2IsAbort);
    entry.result = oi->func_is_abort() ? 1 : 0;
    return entry.result != 0;
}

struct ThreadJob {
    OutputRecord* oi;
    const TestOutput2Step* first;
    const TestOutput2Step* last;
};

bool RunSteps(OutputRecord* oi, const TestOutput2Step* step, const TestOutput2Step* last);

DWORD WINAPI RunStepsOnThread(LPVOID parameter) {
    const auto* job = static_cast<const ThreadJob*>(parameter);
    // The return value is dropped, so an abort answer on this thread ends only the steps handed to
    // it. The script that started the thread goes on behind them.
    RunSteps(job->oi, job->first, job->last);
    return 0;
}

// Runs steps until kOp2End or `last` and returns false only when an abort answer stopped them. It
// calls itself through RunStepsOnThread for kOp2Thread, hence the declaration above.
bool RunSteps(OutputRecord* oi, const TestOutput2Step* step, const TestOutput2Step* last) {
    for (; step < last && step->op != testing::kOp2End; ++step) {
        switch (step->op) {
            case testing::kOp2GetVideo: GetFrame(oi, step->a, static_cast<std::uint32_t>(step->b)); break;
            case testing::kOp2GetAudio: {
                // Stays -1 when the callback writes no count or was given a null pointer for it.
                // The log then shows -1, and the capture covers 0 bytes while still recording the
                // returned pointer.
                int readed = -1;
                TestOutput2LogEntry& entry = Log(testing::kCall2GetAudio, step->a, step->b, step->c);
                void* samples =
                    oi->func_get_audio(step->a, step->b, step->d != 0 ? nullptr : &readed, static_cast<std::uint32_t>(step->c));
                entry.result = readed;
                // Format 3 has 4-byte samples, any other is taken as 2. 100 samples in 2 channels
                // are thus 400 bytes, or 800 in format 3.
                const std::int64_t bytesPerSample = step->c == 3 ? 4 : 2;
                const std::int64_t bytes = static_cast<std::int64_t>(std::max(readed, 0)) * std::max(oi->audio_ch, 0) *
                                           bytesPerSample;
                Capture(entry, samples, static_cast<std::uint32_t>(bytes));
                break;
            }
            case testing::kOp2IsAbort: IsAbort(oi); break;
            case testing::kOp2StopIfAbort:
                if (IsAbort(oi)) {
                    Log(testing::kCall2Stopped);
                    return false;
                }
                break;
            case testing::kOp2RestTime:
                Log(testing::kCall2RestTime, step->a, step->b);
                oi->func_rest_time_disp(step->a, step->b);
                break;
            case testing::kOp2SetBufferSize:
                Log(testing::kCall2SetBufferSize, step->a, step->b);
                oi->func_set_buffer_size(step->a, step->b);
                break;
            case testing::kOp2Frames:
                for (std::int32_t frame = step->a; frame <= step->b; ++frame) {
                    GetFrame(oi, frame, static_cast<std::uint32_t>(step->c));
                    // Polls after each full group of d frames, counted from a: with a = 10 and d =
                    // 5 the first query follows frame 14. Testing d first avoids a modulo by 0.
                    if (step->d > 0 && (frame - step->a + 1) % step->d == 0 && IsAbort(oi)) {
                        Log(testing::kCall2Stopped);
                        return false;
                    }
                }
                break;
            case testing::kOp2Thread: {
                // Cut to the steps this run may use, so a count that is too large cannot reach
                // past the script, or past a thread's share of it.
                const TestOutput2Step* end = std::min(step + 1 + step->a, last);
                // Lives on this stack frame, which is sound only because the thread is waited for
                // without a time limit before the block ends.
                ThreadJob job{oi, step + 1, end};
                HANDLE thread = ::CreateThread(nullptr, 0, RunStepsOnThread, &job, 0, nullptr);
                if (thread != nullptr) {
                    ::WaitForSingleObject(thread, INFINITE);
                    ::CloseHandle(thread);
                }
                // The loop's own increment then lands on the first step after the thread's share.
                // At index 2 with a = 3 the thread gets 3, 4 and 5, and this run resumes at 6. If
                // no thread could be created, those steps are skipped, not run here.
                step = end - 1;
                break;
            }
            case testing::kOp2Wait:
                // The right side of an assignment is evaluated first since C++17, so the entry is
                // reserved when the wait ends, and calls logged meanwhile precede it. The step's a
                // must be 0 to 3, an index into `events`.
                Log(testing::kCall2Wait, step->a).result =
                    ::WaitForSingleObject(
                        testing::SharedControl<testing::TestOutput2Control>::Event(shared, control.events[step->a]).get(),
                        20000) == WAIT_OBJECT_0 ? 1 : 0;
                break;
            default: break;
        }
    }
    return true;
}

void RunProjectSteps(ProjectFile* pf, const TestProjectStep* step, const TestProjectStep* last) {
    std::uint8_t bytes[8192];
    for (; step < last && step->op != testing::kProjectEnd; ++step) {
        const char* key = step->nullKey ? nullptr : step->key;
        switch (step->op) {
            case testing::kProjectGetString: {
                TestOutput2LogEntry& entry = Log(testing::kCall2ProjectGetString);
                const char* text = pf->get_param_string(key);
                entry.result = text != nullptr ? 1 : 0;
                KeepText(entry, text);
                break;
            }
            case testing::kProjectSetString:
                Log(testing::kCall2ProjectSetString);
                pf->set_param_string(key, step->nullValue ? nullptr : step->value);
                break;
            case testing::kProjectGetBinary: {
                TestOutput2LogEntry& entry = Log(testing::kCall2ProjectGetBinary, 0, step->size);
                // Bounds only what is captured here. The callback receives step->size as the
                // script gave it, so a size of -1 reaches the library while 0 bytes are captured.
                const std::int32_t size = std::clamp(step->size, 0, static_cast<std::int32_t>(sizeof bytes));
                // A known fill lets the test tell bytes the call wrote from bytes it left alone.
                // With nullValue the library never gets this buffer, so the capture shows the
                // fill.
                std::memset(bytes, 0xEE, sizeof bytes);
                entry.result = pf->get_param_binary(key, step->nullValue ? nullptr : bytes, step->size) ? 1 : 0;
                Capture(entry, bytes, static_cast<std::uint32_t>(size));
                break;
            }
            case testing::kProjectSetBinary: {
                Log(testing::kCall2ProjectSetBinary, 0, step->size);
                const std::int32_t size = std::clamp(step->size, 0, static_cast<std::int32_t>(sizeof bytes));
                // A pattern the test can recompute: seed 5 gives 5, 18, 31 and so on, modulo 256.
                for (std::int32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + step->seed);
                pf->set_param_binary(key, step->nullValue ? nullptr : bytes, step->size);
                break;
            }
            case testing::kProjectClear:
                Log(testing::kCall2ProjectClear);
                pf->clear_params();
                break;
            case testing::kProjectGetPath:
                Log(testing::kCall2ProjectGetPath).result = pf->get_project_file_path() != nullptr ? 1 : 0;
                break;
            default: break;
        }
    }
}

// Goes through void* so that one helper serves both casts to other function types and casts to
// plain pointers for the log. The compiler no longer compares signatures, so an entry's parameters
// must be kept in step with the table's by hand.
template <typename To, typename From>
To As(From function) {
    return reinterpret_cast<To>(reinterpret_cast<void*>(function));
}

// Entries answer in the whole result register; the library must read only
// its low byte.
std::uint64_t Output(OutputRecord* oi) {
    Log(testing::kCall2OutputBegin);
    // The record is noted before the script starts, so the test can read it while a step is still
    // waiting.
    control.seenInfo = {oi->flag, oi->w, oi->h, oi->rate, oi->scale, oi->n, oi->audio_rate, oi->audio_ch, oi->audio_n,
                        oi->savefile, As<const void*>(oi->func_get_video), As<const void*>(oi->func_get_audio),
                        As<const void*>(oi->func_is_abort), As<const void*>(oi->func_rest_time_disp),
                        As<const void*>(oi->func_set_buffer_size)};
    lastRecord = *oi;
    haveLastRecord = true;
    control.seenSavePathNull = oi->savefile == nullptr;
    // wcsncpy pads with zeros, so a shorter path leaves nothing of the previous one, and the last
    // element keeps the zero from the reset. A null path does not touch the array, so
    // seenSavePathNull has to be checked first.
    if (oi->savefile != nullptr) std::wcsncpy(control.seenSavePath, oi->savefile, std::size(control.seenSavePath) - 1);
    // The outcome is ignored: after an abort stop the end entry is still logged and outputResult
    // still returned.
    RunSteps(oi, control.script, control.script + std::size(control.script));
    Log(testing::kCall2OutputEnd);
    return control.outputResult;
}

std::uint64_t Config(HWND owner, HINSTANCE instance) {
    TestOutput2LogEntry& entry = Log(testing::kCall2Config);
    entry.wide = reinterpret_cast<std::uintptr_t>(owner);
    entry.wide2 = reinterpret_cast<std::uintptr_t>(instance);
    return control.configResult;
}

const wchar_t* ConfigText() {
    Log(testing::kCall2ConfigText);
    return control.configTextNull ? nullptr : control.configText;
}

std::uint64_t LoadProject(ProjectFile* pf) {
    // Reserved before the script runs, so it precedes the script's own entries. Its result is
    // filled in afterwards through the reference.
    TestOutput2LogEntry& entry = Log(testing::kCall2LoadProject);
    lastProject = pf;
    RunProjectSteps(pf, control.loadScript, control.loadScript + std::size(control.loadScript));
    // Logs only the byte that carries the answer, while the full value is returned: 0x1200 is
    // logged as 0, though the register is not zero.
    entry.result = static_cast<std::int32_t>(control.loadProjectResult & 0xFF);
    return control.loadProjectResult;
}

std::uint64_t SaveProject(ProjectFile* pf) {
    TestOutput2LogEntry& entry = Log(testing::kCall2SaveProject);
    lastProject = pf;
    RunProjectSteps(pf, control.saveScript, control.saveScript + std::size(control.saveScript));
    entry.result = static_cast<std::int32_t>(control.saveProjectResult & 0xFF);
    return control.saveProjectResult;
}


void ResetControl() {
    testing::ResetTestOutput2Control(control);
    // Without these two a late call after a reset would still reach the former job's callbacks and
    // project.
    haveLastRecord = false;
    lastProject = nullptr;
}

}  // namespace

extern "C" {

testing::TestOutput2Control* TestOutput2Control() { return &control; }
void TestOutput2Reset() { ResetControl(); }

// Does nothing for a part that has not run since the last reset.
void TestOutput2CallLate() {
    if (haveLastRecord) {
        TestOutput2LogEntry& video = Log(testing::kCall2GetVideo);
        // Only the address is logged. Nothing is read through it, unlike in GetFrame, so the call
        // needs no frame behind the pointer.
        video.pointer = lastRecord.func_get_video(0, 0);
        Log(testing::kCall2IsAbort).result = lastRecord.func_is_abort() ? 1 : 0;
        int readed = -1;
        TestOutput2LogEntry& audio = Log(testing::kCall2GetAudio, 0, 10, 1);
        audio.pointer = lastRecord.func_get_audio(0, 10, &readed, 1);
        audio.result = readed;
        Log(testing::kCall2RestTime, 1, 2);
        lastRecord.func_rest_time_disp(1, 2);
        Log(testing::kCall2SetBufferSize, 9, 9);
        lastRecord.func_set_buffer_size(9, 9);
    }
    if (lastProject != nullptr) {
        TestOutput2LogEntry& entry = Log(testing::kCall2ProjectGetString);
        const char* text = lastProject->get_param_string("late");
        entry.result = text != nullptr ? 1 : 0;
        std::uint8_t byte = 0;
        Log(testing::kCall2ProjectGetBinary, 0, 1).result = lastProject->get_param_binary("late", &byte, 1) ? 1 : 0;
        Log(testing::kCall2ProjectSetString);
        lastProject->set_param_string("late", "value");
        Log(testing::kCall2ProjectClear);
        lastProject->clear_params();
    }
}

// Builds the full table afresh in static storage, then hands out either that or a shortened copy,
// so the two variants have different addresses.
OutputTable* GetOutputPluginTable() {
    Log(testing::kCall2GetTable);
    if (control.tableNull) return nullptr;
    OutputTable& table = fullTable;
    std::memset(&table, 0, sizeof table);
    table.flag = control.flag;
    table.name = control.nameNull ? nullptr : control.name;
    table.filefilter = control.fileFilterNull ? nullptr : control.fileFilter;
    table.information = control.infoNull ? nullptr : control.info;
    table.func_output = control.hasOutput ? As<decltype(table.func_output)>(&Output) : nullptr;
    table.func_config = control.hasConfig ? As<decltype(table.func_config)>(&Config) : nullptr;
    table.func_get_config_text = control.hasConfigText ? &ConfigText : nullptr;
    table.func_load_project_config = control.hasLoadProject ? As<decltype(table.func_load_project_config)>(&LoadProject) : nullptr;
    table.func_save_project_config = control.hasSaveProject ? As<decltype(table.func_save_project_config)>(&SaveProject) : nullptr;
    if (!control.shortTable) return &table;
    // In a 64-bit module 56 bytes hold the flag padded to 8 and six 8-byte pointers. The project
    // entries set above are therefore cut off, and reading them faults on the guarded page.
    std::memcpy(shortTable, &table, kShortTableBytes);
    return shortTable;
}

std::uint32_t RequiredVersion() { return control.requiredVersion; }

bool InitializePlugin(std::uint32_t version) {
    Log(testing::kCall2InitializePlugin, static_cast<std::int32_t>(version));
    return control.initializeResult;
}

void UninitializePlugin() { Log(testing::kCall2UninitializePlugin); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // A record the test made is the test's to reset.
        if (shared.Owned()) ResetControl();
        SYSTEM_INFO system;
        ::GetSystemInfo(&system);
        // Two pages, the second made inaccessible below. Failing here returns FALSE, which makes
        // the load fail, so shortTable is never null in a loaded module.
        auto* pages = static_cast<std::uint8_t*>(
            ::VirtualAlloc(nullptr, system.dwPageSize * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (pages == nullptr) return FALSE;
        DWORD old = 0;
        ::VirtualProtect(pages + system.dwPageSize, system.dwPageSize, PAGE_NOACCESS, &old);
        // Ends the table exactly at the page boundary: with 4096-byte pages it starts at offset
        // 4040, and byte 56 is already in the guarded page.
        shortTable = reinterpret_cast<OutputTable*>(pages + system.dwPageSize - kShortTableBytes);
        shortTablePages = pages;
    } else if (reason == DLL_PROCESS_DETACH && shortTablePages != nullptr) {
        ::VirtualFree(shortTablePages, 0, MEM_RELEASE);
    }
    return TRUE;
}

}  // extern "C"
