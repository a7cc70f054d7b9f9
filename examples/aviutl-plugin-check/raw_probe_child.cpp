// The raw probe's own run: this program, of the plug-in's bitness, loads the
// plug-in itself and calls its table directly, for what the library's forms
// hide (the sizes in the formats a reader describes against what its reads
// write, and two handles of one DLL). Each step writes a "begin" line before
// it calls the plug-in and a "result" line after, flushed, so that the
// checker can tell which step crashed or hung.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "raw_probe.hpp"
#include "step_results.hpp"
#include "text_checks.hpp"

#ifdef _WIN64
#include "plugin_abi/second_generation_input_abi.hpp"
#else
#include "plugin_abi/input_plugin_abi.hpp"
#endif

namespace plugin_check {

namespace {

// What the probe needs of an open file's description, either generation's.
struct RawInfo {
    bool ok = false;
    bool video = false, audio = false;
    std::int32_t frames = 0;
    std::int32_t samples = 0;
    // Both format pointers are taken over from the plug-in's answer without copying what they
    // point to, so they are used only while the file's handle is open.
    const BITMAPINFOHEADER* format = nullptr;
    std::int32_t formatSize = 0;
    const WAVEFORMATEX* audioFormat = nullptr;
    std::int32_t audioFormatSize = -1;  // -1: the generation has no such field
};

// The table behind one interface: the generation this build hosts.
class RawInput {
public:
    // Loads the DLL, runs its set-up and fetches its table, which the other methods use without a
    // check of their own. They may be called only after this returned true; on false, `why` holds
    // the reason.
    bool Load(const std::wstring& path, std::string& why) {
        _module = ::LoadLibraryW(path.c_str());
        if (_module == nullptr) {
            why = "LoadLibrary failed (error " + std::to_string(::GetLastError()) + ")";
            return false;
        }
#ifdef _WIN64
        namespace abi2 = kestrom::aviutl::plugins::abi2;
        // The set-up exports in the order hosts call them; the logger and
        // configuration are stubs that keep what the plug-in asks for quiet.
        if (auto required = Export<abi2::RequiredVersionFunc>(abi2::kRequiredVersionName)) required();
        // Each set-up export is optional: a missing one comes back as null and is skipped. Only an
        // InitializePlugin that exists and answers 0 stops the load.
        if (auto logger = Export<abi2::InitializeLoggerFunc>(abi2::kInitializeLoggerName)) logger(&Logger());
        if (auto config = Export<abi2::InitializeConfigFunc>(abi2::kInitializeConfigName)) config(&Config());
        if (auto init = Export<abi2::InitializePluginFunc>(abi2::kInitializePluginName)) {
            if (init(abi2::kHostVersion) == 0) {
                why = "InitializePlugin answered false";
                return false;
            }
        }
        auto get = Export<abi2::GetInputPluginTableFunc>(abi2::kGetInputPluginTableName);
#else
        namespace abi = kestrom::aviutl::plugins::abi;
        auto get = Export<abi::GetInputPluginTableFunc>(abi::kGetInputPluginTableName);
#endif
        // The left test runs first, so a missing export is never called; the right one stores the
        // table and rejects a null one in the same step.
        if (get == nullptr || (_table = get()) == nullptr) {
            why = "no input plug-in table";
            return false;
        }
#ifndef _WIN64
        if (_table->initFunc != nullptr && _table->initFunc() == 0) {
            why = "the table's initialisation failed";
            return false;
        }
#endif
        return true;
    }

    ~RawInput() {
        // The module stays loaded: a plug-in's threads may still run, and the
        // probe's process ends next anyway.
    }

    // The 32-bit build answers false for each plug-in, so the overlapping reads are skipped there.
    bool Concurrent() const {
#ifdef _WIN64
        return (_table->flag & kestrom::aviutl::plugins::abi2::kInputPluginConcurrent) != 0;
#else
        return false;
#endif
    }

    void* Open(const std::wstring& file) {
#ifdef _WIN64
        return _table->func_open(file.c_str());
#else
        // The 32-bit table takes a path in the ANSI code page, where one UTF-16 unit can need two
        // bytes, hence twice MAX_PATH. A path that does not fit gives null, which ProbeMedia
        // reports as a file that was not opened.
        char ansi[MAX_PATH * 2];
        if (::WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr) <= 0) return nullptr;
        return _table->openFunc(ansi);
#endif
    }
    void Close(void* handle) {
#ifdef _WIN64
        _table->func_close(handle);
#else
        _table->closeFunc(handle);
#endif
    }
    // Brings either generation's description into one form. The plug-in's structure starts zeroed,
    // so a field it leaves alone reads as 0 or null. Flag bit 1 means video and bit 2 audio; a
    // value of 3 means both.
    RawInfo Info(void* handle) {
        RawInfo out;
#ifdef _WIN64
        kestrom::aviutl::plugins::abi2::INPUT_INFO info{};
        out.ok = _table->func_info_get(handle, &info) != 0;
        out.video = (info.flag & 1) != 0;
        out.audio = (info.flag & 2) != 0;
        out.frames = info.n;
        out.samples = info.audio_n;
        out.format = info.format;
        out.formatSize = info.format_size;
        out.audioFormat = info.audio_format;
        out.audioFormatSize = info.audio_format_size;
#else
        kestrom::aviutl::plugins::abi::INPUT_INFO info{};
        out.ok = _table->infoGetFunc(handle, &info) != 0;
        out.video = (info.typeFlags & 1) != 0;
        out.audio = (info.typeFlags & 2) != 0;
        out.frames = info.frameCount;
        out.samples = info.audioSampleCount;
        out.format = info.imageFormat;
        out.formatSize = info.imageFormatSize;
        out.audioFormat = info.audioFormat;
#endif
        return out;
    }
    // A table without this entry reads as 0 bytes, which the frame size step reports as a failed
    // read.
    int ReadVideo(void* handle, int frame, void* buffer) {
#ifdef _WIN64
        return _table->func_read_video ? _table->func_read_video(handle, frame, buffer) : 0;
#else
        return _table->readVideoFunc ? _table->readVideoFunc(handle, frame, buffer) : 0;
#endif
    }
    int ReadAudio(void* handle, int start, int length, void* buffer) {
#ifdef _WIN64
        return _table->func_read_audio ? _table->func_read_audio(handle, start, length, buffer) : 0;
#else
        return _table->readAudioFunc ? _table->readAudioFunc(handle, start, length, buffer) : 0;
#endif
    }

private:
    // Null when the DLL has no export of that name. Going through void* keeps the compiler from
    // warning about a cast between unrelated function types.
    template <typename F>
    F Export(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(_module, name)));
    }
#ifdef _WIN64
    static void Quiet(kestrom::aviutl::plugins::abi2::LOG_HANDLE*, const wchar_t*) {}
    static const wchar_t* Same(kestrom::aviutl::plugins::abi2::CONFIG_HANDLE*, const wchar_t* text) { return text; }
    static const wchar_t* SameText(kestrom::aviutl::plugins::abi2::CONFIG_HANDLE*, const wchar_t*, const wchar_t* text) {
        return text;
    }
    static kestrom::aviutl::plugins::abi2::FONT_INFO* Font(kestrom::aviutl::plugins::abi2::CONFIG_HANDLE*, const char*) {
        // Static, like the logger and configuration below, so that a pointer the plug-in keeps
        // stays valid after the call returns.
        static kestrom::aviutl::plugins::abi2::FONT_INFO font{L"MS UI Gothic", 9.0f};
        return &font;
    }
    static int Zero(kestrom::aviutl::plugins::abi2::CONFIG_HANDLE*, const char*) { return 0; }
    static int ZeroAt(kestrom::aviutl::plugins::abi2::CONFIG_HANDLE*, const char*, int) { return 0; }
    static kestrom::aviutl::plugins::abi2::LOG_HANDLE& Logger() {
        static kestrom::aviutl::plugins::abi2::LOG_HANDLE logger{Quiet, Quiet, Quiet, Quiet, Quiet};
        return logger;
    }
    static kestrom::aviutl::plugins::abi2::CONFIG_HANDLE& Config() {
        // Lookups that carry a text hand that same text back, and the numeric ones answer 0, so
        // the plug-in runs without any settings file behind it.
        static kestrom::aviutl::plugins::abi2::CONFIG_HANDLE config{L"", Same, SameText, Font, Zero, Zero, ZeroAt};
        return config;
    }
    kestrom::aviutl::plugins::abi2::INPUT_PLUGIN_TABLE* _table = nullptr;
#else
    kestrom::aviutl::plugins::abi::INPUT_PLUGIN_TABLE* _table = nullptr;
#endif
    HMODULE _module = nullptr;
};

// Buffers are filled with this before a read, so that bytes the plug-in wrote can be told from
// untouched ones. A written byte that happens to have this value looks untouched, so a measured
// extent can be too small but not too large.
constexpr std::uint8_t kUntouched = 0xA5;

// The bytes one frame of `format` takes as hosts compute it: biSizeImage, or
// for uncompressed RGB with biSizeImage 0, rows of whole 4-byte words.
std::size_t FrameBytesOf(const BITMAPINFOHEADER& format, bool& computed) {
    computed = false;
    if (format.biSizeImage != 0) return format.biSizeImage;
    computed = true;
    // Rounds the row's bits up to whole 32-bit words. A width of 5 at 24 bits is 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes. Width and height are taken as absolute values because a
    // negative biHeight marks a top-down picture.
    const std::size_t stride = ((static_cast<std::size_t>(std::abs(format.biWidth)) * format.biBitCount + 31) / 32) * 4;
    return stride * static_cast<std::size_t>(std::abs(format.biHeight));
}

// How far into `buffer` a read wrote: the end of the last byte that is not
// the fill pattern.
std::size_t WrittenExtent(const std::vector<std::uint8_t>& buffer) {
    // Searches from the end, so untouched gaps before the last written byte still count. With
    // bytes 0 to 2 and 10 written, the result is 11.
    for (std::size_t i = buffer.size(); i > 0; --i) {
        if (buffer[i - 1] != kUntouched) return i;
    }
    return 0;
}

// Keeps the plug-in's claim and the evidence apart: `returned` is the byte count it reported,
// `written` is how far the buffer really changed. `digest` lets two reads be compared without
// keeping the pictures.
struct FrameRead {
    int returned = 0;
    std::size_t written = 0;
    std::uint64_t digest = 0;
};

// Each call has a buffer of its own, so reads on two threads share no memory here. The caller
// picks `room` larger than the described frame, so that a write past the frame lands in spare
// bytes and can be measured.
FrameRead ReadFrame(RawInput& input, void* handle, int frame, std::size_t room) {
    std::vector<std::uint8_t> buffer(room, kUntouched);
    FrameRead out;
    out.returned = input.ReadVideo(handle, frame, buffer.data());
    out.written = WrittenExtent(buffer);
    // Only the reported bytes are digested, cut to the buffer's size, so a return value above
    // `room` does not lead to a read past its end.
    out.digest = Digest(std::span(buffer.data(), std::min(buffer.size(), std::max<std::size_t>(out.returned, 0))));
    return out;
}

// Runs one file through all the steps on a single handle. The steps share the handle and
// description through captures by reference, so their order matters: opening comes first and
// closing last. A failed step in between does not stop the later ones, which is why they test
// their own conditions again.
void ProbeMedia(StepResults& results, RawInput& input, const std::wstring& media) {
    const std::string group = FileNameOf(media);
    void* handle = nullptr;
    RawInfo info;
    bool opened = false;
    results.Step(group, "open and describe", [&] {
        handle = input.Open(media);
        if (handle == nullptr) return Skipped("the plug-in did not open it");
        info = input.Info(handle);
        if (!info.ok) return Failed("the description call answered false");
        // Set only when both the open and the description succeeded; without it no later step runs
        // for this file.
        opened = true;
        return Passed();
    });
    if (!opened) return;
    std::size_t frameBytes = 0;
    if (info.video) {
        results.Step(group, "video format size", [&] {
            if (info.format == nullptr) return Failed("a video file without a video format");
            // The described size is checked before biSize is read, since a shorter block might not
            // hold a whole header.
            if (info.formatSize < static_cast<std::int32_t>(sizeof(BITMAPINFOHEADER))) {
                return Failed("the format size " + std::to_string(info.formatSize) + " is less than the " +
                              std::to_string(sizeof(BITMAPINFOHEADER)) + " bytes of BITMAPINFOHEADER");
            }
            // biSize must cover at least the 40-byte header and fit inside the described size:
            // with a format size of 40, a biSize of 44 fails. The size is known to be positive
            // here, so the cast to DWORD keeps its value.
            if (info.format->biSize < sizeof(BITMAPINFOHEADER) ||
                info.format->biSize > static_cast<DWORD>(info.formatSize)) {
                return Failed("biSize " + std::to_string(info.format->biSize) + " against a format size of " +
                              std::to_string(info.formatSize));
            }
            return Passed(std::to_string(info.formatSize) + " bytes");
        });
        bool computed = false;
        const BITMAPINFOHEADER format = *info.format;
        frameBytes = FrameBytesOf(format, computed);
        results.Step(group, "frame size against a read", [&] {
            // At least twice the described frame plus 1 MiB, so that an oversized write can be
            // reported instead of damaging the heap. A 640 x 480 frame at 24 bits takes 921600
            // bytes and gets 2891776; a tiny one still gets 1114112.
            const std::size_t room = std::max<std::size_t>(frameBytes * 2, 1 << 16) + (1 << 20);
            const FrameRead read = ReadFrame(input, handle, 0, room);
            const std::string sizes = std::to_string(format.biWidth) + " x " + std::to_string(format.biHeight) + ", " +
                                      std::to_string(format.biBitCount) + " bits: " + std::to_string(frameBytes) +
                                      " bytes a frame" + (computed ? " (biSizeImage 0, computed)" : "");
            if (read.returned <= 0) return Failed("frame 0 read gave " + std::to_string(read.returned) + " (" + sizes + ")");
            // The two values are tested separately, because a plug-in can report a fitting size
            // and still write beyond it.
            if (static_cast<std::size_t>(read.returned) > frameBytes || read.written > frameBytes) {
                return Failed("a read of frame 0 returned " + std::to_string(read.returned) + " bytes and wrote " +
                              std::to_string(read.written) + ", more than the described " + sizes +
                              " (a host's buffer of that size overflows)");
            }
            return Passed("read " + std::to_string(read.returned) + " bytes; described " + sizes);
        });
    }
    if (info.audio) {
        results.Step(group, "audio format size", [&] {
            if (info.audioFormat == nullptr) return Failed("an audio file without an audio format");
            const WAVEFORMATEX& wave = *info.audioFormat;
            // The value -1 passes, as that generation has no size to check. 16 bytes cover the
            // WAVEFORMATEX fields up to wBitsPerSample, without cbSize.
            if (info.audioFormatSize >= 0 && info.audioFormatSize < 16) {
                return Failed("the audio format size " + std::to_string(info.audioFormatSize) + " is less than 16 bytes");
            }
            if (wave.nBlockAlign == 0 || wave.nChannels == 0) return Failed("nBlockAlign or nChannels is 0");
            // Twice the longest request plus 4096 bytes, to catch an overrun. For 16-bit stereo,
            // with 4 bytes a block, this is 42496 bytes against the 19200 that 4800 samples need.
            std::vector<std::uint8_t> buffer(static_cast<std::size_t>(wave.nBlockAlign) * 4800 * 2 + 4096, kUntouched);
            // Asks for at least one sample, even if the file claims none, and for no more than
            // 4800.
            const int length = std::min(4800, std::max(1, info.samples));
            const int got = input.ReadAudio(handle, 0, length, buffer.data());
            const std::size_t written = WrittenExtent(buffer);
            const std::size_t described = static_cast<std::size_t>(wave.nBlockAlign) * length;
            if (got > length || written > described) {
                return Failed("a read of " + std::to_string(length) + " samples returned " + std::to_string(got) +
                              " and wrote " + std::to_string(written) + " bytes, more than the " +
                              std::to_string(described) + " that nBlockAlign " + std::to_string(wave.nBlockAlign) +
                              " gives");
            }
            return Passed(std::to_string(wave.nSamplesPerSec) + " Hz, " + std::to_string(wave.nChannels) +
                          " channels, " + std::to_string(wave.nBlockAlign) + " bytes a sample frame");
        });
    }
    if (info.audio && info.audioFormat != nullptr && info.audioFormat->nBlockAlign > 0 && info.samples > 0) {
        const std::size_t block = info.audioFormat->nBlockAlign;
        results.Step(group, "audio deliveries within the file", [&] {
            // A reader may deliver fewer samples than asked for (hosts take
            // the length they asked for, so the rest is not the file's
            // sound: reported). More, or none inside the file, is wrong.
            std::string seen;
            // Reads at the start, a third and half of the file. With 9000 samples the starts are
            // 0, 3000 and 4500, and the lengths 4800, 4800 and 4500, since the last request is cut
            // at the file's end.
            for (const int start : {0, info.samples / 3, info.samples / 2}) {
                const int length = std::min(4800, info.samples - start);
                if (length <= 0) continue;
                std::vector<std::uint8_t> buffer(block * 4800 * 2 + 4096, kUntouched);
                const int got = input.ReadAudio(handle, start, length, buffer.data());
                if (got > length) {
                    return Failed("asked for " + std::to_string(length) + " samples at " + std::to_string(start) +
                                  ", it reported " + std::to_string(got));
                }
                if (got <= 0) {
                    return Failed("no samples at " + std::to_string(start) + " of " + std::to_string(info.samples));
                }
                if (got < length) {
                    // Short reads are gathered over all three positions and put in the passing
                    // text, so one of them does not end the step.
                    seen += (seen.empty() ? "" : "; ") + std::to_string(got) + " of " + std::to_string(length) +
                            " at " + std::to_string(start);
                }
            }
            return Passed(seen.empty() ? "every read delivered what it asked for"
                                       : "short deliveries (a host that takes the length it asked for gets the rest from elsewhere): " + seen);
        });
    }
    if (info.video && frameBytes > 0) {
        const std::size_t room = frameBytes + 4096;
        results.Step(group, "two files open at once on one DLL", [&] {
            // The reference picture is read before the second open, while no other handle of this
            // probe can influence it.
            const FrameRead alone = ReadFrame(input, handle, 0, room);
            void* second = input.Open(media);
            if (second == nullptr) return Failed("a second open of the same file failed while the first was open");
            const int last = std::max(0, info.frames - 1);
            const FrameRead fromSecond = ReadFrame(input, second, 0, room);
            // Moves the second handle to the last frame and drops the picture. If both handles
            // shared a position or a decoder, the first handle's next read of frame 0 would then
            // be likely to differ.
            ReadFrame(input, second, last, room);
            const FrameRead fromFirst = ReadFrame(input, handle, 0, room);
            // Closed before the comparison, so that both outcomes leave only the first handle
            // open.
            input.Close(second);
            if (fromSecond.digest != alone.digest || fromFirst.digest != alone.digest) {
                return Failed("frame 0 differs between the two handles (the handles share state)");
            }
            return Passed("the same frame 0 from both handles");
        });
        results.Step(group, "overlapping reads on two handles", [&] {
            if (!input.Concurrent()) return Skipped("the table does not promise concurrent use");
            void* second = input.Open(media);
            if (second == nullptr) return Failed("a second open failed");
            // At most 30 frames, which bounds the time and the number of digests held.
            const int frames = std::min(info.frames, 30);
            std::vector<std::uint64_t> alone(static_cast<std::size_t>(frames));
            // The expected digests are all read on this thread before the others start. From then
            // on the vector is only read, so the threads need no lock for it.
            for (int f = 0; f < frames; ++f) alone[static_cast<std::size_t>(f)] = ReadFrame(input, handle, f, room).digest;
            // Atomic because both threads may count a difference at the same moment.
            std::atomic<int> differ{0};
            auto reader = [&](void* h, bool backwards) {
                for (int round = 0; round < 3; ++round) {
                    for (int i = 0; i < frames; ++i) {
                        // One thread runs forwards and the other backwards, so they mostly ask for
                        // different frames at a time: with 30 frames, one begins at 0 and the
                        // other at 29. A state shared between the handles then shows up as a wrong
                        // picture.
                        const int f = backwards ? frames - 1 - i : i;
                        if (ReadFrame(input, h, f, room).digest != alone[static_cast<std::size_t>(f)]) ++differ;
                    }
                }
            };
            std::thread a(reader, handle, false), b(reader, second, true);
            // Both threads must have ended before the second handle is closed, as one of them
            // reads from it, and before their captured locals go out of scope.
            a.join();
            b.join();
            input.Close(second);
            if (differ > 0) return Failed(std::to_string(differ.load()) + " frames differed under overlapping reads");
            // Two threads with three rounds each make six reads a frame, so 30 frames give 180.
            return Passed(std::to_string(frames * 6) + " reads on two threads, the same pictures");
        });
    }
    // A step of its own, so that a crash while closing is attributed to the close and not to the
    // last read.
    results.Step(group, "close", [&] {
        input.Close(handle);
        return Passed();
    });
}

}  // namespace

// Returns 3 when the results file cannot be opened, as nothing could be reported then. A plug-in
// that fails to load still gives 0, because the failure is already recorded as a result.
int RawProbeMain(const std::wstring& resultsPath, const std::wstring& pluginPath,
                 const std::vector<std::wstring>& media) {
    StepResults results(resultsPath);
    if (!results) return 3;
    // Comes before the load, so that it already applies while the DLL's own start-up code runs.
    EndProcessOnCrash();
    RawInput input;
    bool loaded = false;
    results.Step("table", "load", [&] {
        std::string why;
        loaded = input.Load(pluginPath, why);
        return loaded ? Passed() : Failed(why);
    });
    if (!loaded) return 0;
    // Files are probed one after another in the same loaded plug-in, so state left by one file
    // carries over to the next.
    for (const auto& file : media) ProbeMedia(results, input, file);
    // Ended without unloading: threads a plug-in left behind cannot hold the
    // results back.
    std::fflush(nullptr);
    ::ExitProcess(0);
}

}  // namespace plugin_check
