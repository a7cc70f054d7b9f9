// InputPlugin through host processes: the same results as in process (the
// plug-in of this build's bitness both ways), the plug-in of the other
// bitness through its host, plug-ins that crash, exit or hang there, calls
// longer than the answer limit, a host that stops beating, and load: many
// objects at once, many cycles through one host.

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_targets.hpp"
#include "bridge/host_processes.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/output_caller.hpp"
#include "pixels/yuy2_to_bgra.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;
using kt::BridgeFile;
using kt::BridgeFormat;

// Forces a host even for a plug-in of this build's own bitness. The other fields keep their
// defaults; tests change the host folder or the time limit on the returned copy.
PluginHostOptions OutOfProcess() {
    PluginHostOptions options;
    options.hosting = PluginHosting::OutOfProcess;
    return options;
}

std::wstring OwnPlugin() { return kt::BesideExe(kt::OwnBridgePluginName()); }

// Each wide character is cut down to one char, so the path has to be ASCII. A parse failure is
// recorded but does not stop the caller.
BridgeFile Parse(const std::wstring& path) {
    BridgeFile file;
    const std::string narrow(path.begin(), path.end());
    EXPECT_TRUE(kt::ParseBridgeFile(narrow.c_str(), file));
    return file;
}

// What InputPlugin makes of a stored frame: top-down BGRA. A 32-bit BI_RGB
// frame has no alpha in the first generation (255) and straight alpha in
// the second.
std::vector<std::uint8_t> ExpectedFrame(const BridgeFile& file, int frame, bool secondGeneration) {
    const std::vector<std::uint8_t> source = kt::BridgeSourceFrame(file, frame);
    // The cast comes first so that the whole product is computed as size_t; a 1920 x 1080 frame
    // gives 8,294,400 bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(file.width) * file.height * 4);
    // YUY2 is converted by the reference kernel in full range, so this holds only for reads made
    // before the scale is set to Compressed. The row flip and the alpha rule below are for the RGB
    // formats.
    if (file.format == BridgeFormat::Yuy2) {
        EXPECT_TRUE(kernels::Yuy2ToBgraReference(source, out, file.width, file.height, kernels::Yuy2Range::Full));
        return out;
    }
    // Rows of a BI_RGB bitmap are padded to four bytes: 63 pixels of 3 bytes are 189 bytes but
    // take 192. Rows are therefore stepped by the stride and never by the width.
    const std::size_t stride = kt::BridgeStride(file);
    for (int y = 0; y < file.height; ++y) {
        // With a height of 47, output row 0 comes from stored row 46 and output row 46 from stored
        // row 0.
        const std::uint8_t* row = source.data() + stride * (file.height - 1 - y);  // bottom-up
        for (int x = 0; x < file.width; ++x) {
            std::uint8_t* pixel = out.data() + (static_cast<std::size_t>(y) * file.width + x) * 4;
            if (file.format == BridgeFormat::Rgb24) {
                pixel[0] = row[x * 3];
                pixel[1] = row[x * 3 + 1];
                pixel[2] = row[x * 3 + 2];
                pixel[3] = 255;
            } else {
                // All four bytes are copied, the stored alpha included; the next line then
                // overwrites that alpha for the first generation only.
                std::memcpy(pixel, row + x * 4, 4);
                if (!secondGeneration) pixel[3] = 255;
            }
        }
    }
    return out;
}

struct FrameCase {
    const char* format;
    int width;
    int height;
};
// The odd widths of 63 and 33 belong to the RGB formats, and 63 makes padded rows. YUY2 stores
// pixels in pairs, so its widths are even. The last case is a full HD frame, far larger than the
// others.
const FrameCase kFrameCases[] = {{"yuy2", 64, 48}, {"rgb24", 63, 47}, {"rgb32", 33, 9}, {"yuy2", 1920, 1080}};

// Everything a caller sees of one file, read the same way from any object.
struct Observed {
    // A read that gave null is kept as an empty vector, so the entries of two objects stay aligned
    // by index.
    std::wstring name, filter, info;
    InputFlags types{};
    std::int32_t width = 0, height = 0, base = 0, scale = 0, frames = 0, samples = 0;
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<std::vector<std::uint8_t>> sounds;
};

// Runs one fixed sequence: descriptions, open, media information, image reads, audio reads, close.
// The indices in images and sounds follow from this order, and the tests rely on index 0 being the
// first read of each. The object is left with no file open and its YUY2 scale at Compressed.
Observed Observe(InputPlugin& plugin, const std::wstring& file) {
    Observed seen;
    seen.name = plugin.PluginName();
    seen.filter = plugin.FileFilter();
    seen.info = plugin.PluginInfo();
    seen.types = plugin.InputTypes();
    EXPECT_TRUE(plugin.OpenMediaFile(file.c_str()));
    const auto media = plugin.MediaFileInfo();
    if (media == nullptr) return seen;
    seen.width = media->InputImageWidth();
    seen.height = media->InputImageHeight();
    seen.base = media->InputImageFrameRateBase();
    seen.scale = media->InputImageFrameRateScale();
    seen.frames = media->InputImageFrameCount();
    seen.samples = media->InputAudioSampleCount();
    // Frame 1 is read again after frame 2, which covers a step backwards. Each image is copied out
    // of the returned buffer, because the object writes its next frame into that same buffer.
    for (int frame : {0, 1, 2, 1}) {
        const auto image = plugin.ReadMediaFileImage(frame);
        seen.images.push_back(image ? *image : std::vector<std::uint8_t>{});
    }
    // Only the fifth image is read in the compressed range. Changing the scale earlier would make
    // the first image differ from ExpectedFrame, which assumes the full range.
    plugin.Yuy2Scale(Yuy2ScaleType::Compressed);
    const auto compressed = plugin.ReadMediaFileImage(0);
    seen.images.push_back(compressed ? *compressed : std::vector<std::uint8_t>{});
    // The ranges are a short read from the start, a long one from sample 100, and one that starts
    // ten samples before the end but asks for 100, so that 90 of them lie past the end.
    for (auto [start, length] : {std::pair{0, 1600}, std::pair{100, 48000}, std::pair{seen.samples - 10, 100}}) {
        const auto sound = plugin.ReadMediaFileAudio(start, length);
        seen.sounds.push_back(sound ? *sound : std::vector<std::uint8_t>{});
    }
    EXPECT_TRUE(plugin.CloseMediaFile());
    EXPECT_FALSE(plugin.IsMediaFileOpened());
    return seen;
}

// The sizes are asserted before the loops so that the indexing stays inside both lists. An ASSERT
// leaves only this function, and the calling test goes on.
void ExpectSame(const Observed& a, const Observed& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.filter, b.filter);
    EXPECT_EQ(a.info, b.info);
    EXPECT_EQ(a.types, b.types);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.base, b.base);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.samples, b.samples);
    ASSERT_EQ(a.images.size(), b.images.size());
    for (std::size_t i = 0; i < a.images.size(); ++i) EXPECT_TRUE(a.images[i] == b.images[i]) << "image " << i;
    ASSERT_EQ(a.sounds.size(), b.sounds.size());
    for (std::size_t i = 0; i < a.sounds.size(); ++i) EXPECT_TRUE(a.sounds[i] == b.sounds[i]) << "sound " << i;
}

// The in-process object gives the reference, and it has closed its file before the hosted one
// opens it. Both kinds agreeing would not show a fault they share, so the first image and sound
// are also compared with data computed from the file's description.
TEST(HostedInput, ThroughAHostProcessEverythingIsAsInProcess) {
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.format + std::string(" ") + std::to_string(c.width));
        const std::wstring file = kt::BridgeFileName(c.format, c.width, c.height, 5, "none");
        InputPlugin inProcess(OwnPlugin().c_str());
        InputPlugin hosted(OwnPlugin().c_str(), OutOfProcess());
        EXPECT_EQ(hosted.PluginFilePath(), inProcess.PluginFilePath());
        EXPECT_EQ(hosted.HasConfig(), inProcess.HasConfig());
        const Observed expected = Observe(inProcess, file);
        ExpectSame(Observe(hosted, file), expected);
        const BridgeFile parsed = Parse(file);
        // The own plug-in counts as second generation in a 64-bit build and as first in a 32-bit
        // one, which decides the alpha expected of an rgb32 frame.
        EXPECT_TRUE(expected.images[0] == ExpectedFrame(parsed, 0, kt::kIs64BitBuild));
        EXPECT_TRUE(expected.sounds[0] == kt::BridgeAudio(parsed, 0, 1600));
    }
}

TEST(HostedInput, BuffersAreTheObjectsOwnAndStayWithTheCaller) {
    InputPlugin hosted(OwnPlugin().c_str(), OutOfProcess());
    ASSERT_TRUE(hosted.OpenMediaFile(kt::BridgeFileName("rgb24", 16, 8, 3, "none").c_str()));
    const auto first = hosted.ReadMediaFileImage(0);
    // The contents are copied before the next read, which overwrites them through the shared
    // pointer.
    const auto copy = *first;
    const auto second = hosted.ReadMediaFileImage(1);
    // This compares the pointers and not the bytes; the next check shows that the bytes did
    // change.
    EXPECT_EQ(first, second);  // the same buffer, written in place
    EXPECT_FALSE(copy == *second);
    EXPECT_TRUE(hosted.CloseMediaFile());
    EXPECT_EQ(hosted.ReadMediaFileImage(0), nullptr);
    ASSERT_TRUE(hosted.OpenMediaFile(kt::BridgeFileName("rgb24", 16, 8, 3, "none").c_str()));
    const auto afterReopen = hosted.ReadMediaFileImage(0);
    // Closing gives up the object's hold on the buffer. As first and second still keep it alive,
    // its address cannot be used again, so a different pointer really means a new buffer.
    EXPECT_NE(afterReopen, second);  // the kept buffer is the caller's now
    EXPECT_TRUE(*afterReopen == copy);
    EXPECT_EQ(hosted.ReadMediaFileImage(-1), nullptr);
    // A request for no samples gives a buffer of one byte, neither null nor empty.
    EXPECT_EQ(hosted.ReadMediaFileAudio(0, 0)->size(), 1u);
    hosted.Dispose();
    // A disposed object answers with false or null. It does not raise, unlike an object whose host
    // has crashed.
    EXPECT_FALSE(hosted.OpenMediaFile(kt::BridgeFileName("rgb24", 16, 8, 3, "none").c_str()));
    EXPECT_EQ(hosted.ReadMediaFileImage(0), nullptr);
}

TEST(HostedInput, PluginsOfTheOtherBitnessRunInTheirHost) {
    const std::wstring bin = kt::OtherBitnessBin();
    if (bin.empty()) GTEST_SKIP() << "the build of the other bitness is not there";
    const std::wstring plugin = bin + kt::OtherBridgePluginName();
    PluginHostOptions options;
    // The host program of the other bitness is looked for in that build's folder, beside its
    // plug-in.
    options.hostFolder = bin;
    // In process it stays refused, with the message of before.
    PluginHostOptions inProcessOnly = options;
    inProcessOnly.hosting = PluginHosting::InProcess;
    try {
        InputPlugin refused(plugin.c_str(), inProcessOnly);
        ADD_FAILURE() << "loaded in process";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), plugin + (kt::kIs64BitBuild
                                            ? L" は32ビットのプラグインです。64ビット版のライブラリでは読み込めません。"
                                            : L" は64ビットのプラグインです。32ビット版のライブラリでは読み込めません。"));
    }
    // The hosting choice is left at its default here; the plug-in's bitness alone sends it to a
    // host.
    InputPlugin other(plugin.c_str(), options);  // Auto
    EXPECT_EQ(other.PluginName(), L"Bridge Input");
    EXPECT_EQ(other.PluginInfo(), L"Bridge Input 1");
    EXPECT_EQ(other.FileFilter(), L"Bridge (*.tst)|*.tst");
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.format + std::string(" ") + std::to_string(c.width));
        const std::wstring file = kt::BridgeFileName(c.format, c.width, c.height, 5, "none");
        const BridgeFile parsed = Parse(file);
        ASSERT_TRUE(other.OpenMediaFile(file.c_str()));
        EXPECT_EQ(other.MediaFileInfo()->InputImageWidth(), c.width);
        // The file name asks for five frames, so the sound is five times the samples of one frame.
        EXPECT_EQ(other.MediaFileInfo()->InputAudioSampleCount(), 5 * kt::kBridgeSamplesPerFrame);
        for (int frame : {0, 3}) {
            const auto image = other.ReadMediaFileImage(frame);
            ASSERT_NE(image, nullptr);
            // The generation is the opposite of this build's: in a 32-bit build the other plug-in
            // is of the second generation and keeps the stored alpha of rgb32, in a 64-bit build
            // it gives 255.
            EXPECT_TRUE(*image == ExpectedFrame(parsed, frame, !kt::kIs64BitBuild)) << frame;
        }
        const auto sound = other.ReadMediaFileAudio(1000, 4800);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(*sound == kt::BridgeAudio(parsed, 1000, 4800));
        EXPECT_TRUE(other.CloseMediaFile());
    }
    // The own plug-in through a host of this bitness, for the same files,
    // gives the same frames.
    InputPlugin own(OwnPlugin().c_str(), OutOfProcess());
    // A YUY2 file is used because ExpectedFrame is the same for both generations there; with rgb32
    // the alpha could differ between the two plug-ins.
    const std::wstring file = kt::BridgeFileName("yuy2", 64, 48, 5, "none");
    ASSERT_TRUE(own.OpenMediaFile(file.c_str()));
    ASSERT_TRUE(other.OpenMediaFile(file.c_str()));
    EXPECT_TRUE(*own.ReadMediaFileImage(2) == *other.ReadMediaFileImage(2));
}

// How a host process fails, and what every later call then says.
struct FaultCase {
    // The behaviour goes into the file's name, which is how the plug-in learns what to do.
    const char* behaviour;
    const char* operation;  // where it fails: "open", "image", "audio"
    // The process's exit status as the message prints it; 0xC0000005 is the Windows status for an
    // access violation.
    const wchar_t* status;  // in the message
};
const FaultCase kFaultCases[] = {
    {"crashopen", "open", L"0xC0000005"},
    {"crashread", "image", L"0xC0000005"},
    {"crashaudio", "audio", L"0xC0000005"},
    {"exitread", "image", L"0x00000007"},
};

// Opens a file that makes the plug-in fail at the given operation, keeps the message of the first
// error, and then checks that the object stays broken with that same message.
void RunFaultCase(const std::wstring& plugin, const PluginHostOptions& options, const FaultCase& c) {
    SCOPED_TRACE(c.behaviour);
    InputPlugin hosted(plugin.c_str(), options);
    const std::wstring file = kt::BridgeFileName("yuy2", 64, 48, 5, c.behaviour);
    std::wstring message;
    try {
        if (std::string(c.operation) == "open") {
            hosted.OpenMediaFile(file.c_str());
        } else {
            // For the read cases the open has to succeed; otherwise an error raised there would
            // pass for the one expected from the read.
            ASSERT_TRUE(hosted.OpenMediaFile(file.c_str()));
            if (std::string(c.operation) == "image") hosted.ReadMediaFileImage(1);
            else hosted.ReadMediaFileAudio(0, 100);
        }
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException& e) {
        message = e.Message();
    }
    // A search backwards from position 0 can match only at the start, so this checks that the
    // message begins with the plug-in's full path.
    EXPECT_EQ(message.rfind(plugin, 0), 0u) << ToUtf8(message);
    EXPECT_NE(message.find(c.status), std::wstring::npos) << ToUtf8(message);
    // Every later call that needs the plug-in says the same.
    try {
        // This file carries no fault of its own, so the error can only come from the state the
        // object is in.
        hosted.OpenMediaFile(kt::BridgeFileName("yuy2", 64, 48, 5, "none").c_str());
        ADD_FAILURE() << "the broken object opened a file";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), message);
    }
    // These two do not raise although the host is gone: the configuration question gives false,
    // and the name is still the one known from loading.
    EXPECT_FALSE(hosted.HasConfig());
    EXPECT_EQ(hosted.PluginName(), L"Bridge Input");
    hosted.Dispose();
}

TEST(HostedInput, APluginThatCrashesOrExitsEndsOnlyItsHost) {
    for (const FaultCase& c : kFaultCases) RunFaultCase(OwnPlugin(), OutOfProcess(), c);
    const std::wstring bin = kt::OtherBitnessBin();
    // A plain return and not a skip, because the cases for this build's own plug-in have already
    // run.
    if (bin.empty()) return;
    PluginHostOptions options;
    options.hostFolder = bin;
    for (const FaultCase& c : kFaultCases) RunFaultCase(bin + kt::OtherBridgePluginName(), options, c);
}

TEST(HostedInput, DisposeFromAnotherThreadEndsAHangingRead) {
    auto hosted = std::make_unique<InputPlugin>(OwnPlugin().c_str(), OutOfProcess());
    ASSERT_TRUE(hosted->OpenMediaFile(kt::BridgeFileName("yuy2", 64, 48, 5, "hangread").c_str()));
    std::atomic<bool> returned{false};
    // Starts out as a real buffer so that the null checked at the end must have come from the
    // read.
    InputPlugin::Buffer result = std::make_shared<std::vector<std::uint8_t>>();
    std::thread reader([&] {
        result = hosted->ReadMediaFileImage(0);
        returned = true;
    });
    ::Sleep(300);
    // After 300 ms the reader should be inside the hanging call; had it returned already, Dispose
    // would have nothing to interrupt.
    EXPECT_FALSE(returned);
    const auto started = std::chrono::steady_clock::now();
    hosted->Dispose();
    const auto took = std::chrono::steady_clock::now() - started;
    // The result is a plain shared pointer written by the reader, so it may be looked at only
    // after the join.
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, nullptr);  // as a read of a released object
    // The grace period is 2 seconds; a loaded machine gets some more.
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_FALSE(hosted->OpenMediaFile(kt::BridgeFileName("yuy2", 64, 48, 5, "none").c_str()));
}

// A reader indexing a large file in its open, or a slow first read, takes
// longer than the answer limit: the host's heartbeat keeps the call going,
// and the results are the in-process ones.
TEST(HostedInput, CallsLongerThanTheAnswerLimitEndAsInProcess) {
    PluginHostOptions options = OutOfProcess();
    options.answerTimeoutMilliseconds = 1000;
    // Keeps the test meaningful if the slow time is ever changed: with a limit of 1000 ms, a slow
    // call has to last at least three times as long.
    static_assert(kt::kBridgeSlowMilliseconds >= 3000);
    InputPlugin hosted(OwnPlugin().c_str(), options);
    const std::wstring file = kt::BridgeFileName("rgb24", 63, 47, 5, "slow");
    ASSERT_TRUE(hosted.OpenMediaFile(file.c_str()));
    const auto frame = hosted.ReadMediaFileImage(2);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(*frame == ExpectedFrame(Parse(file), 2, kt::kIs64BitBuild));
    const auto sound = hosted.ReadMediaFileAudio(100, 1600);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(*sound == kt::BridgeAudio(Parse(file), 100, 1600));
}

// A host that shows no more sign of life (every thread of it stands still)
// is ended once the limit has passed.
TEST(HostedInput, AHostThatStopsAnsweringIsEnded) {
    PluginHostOptions options = OutOfProcess();
    // A short limit keeps the test quick, since the read below waits for it to run out.
    options.answerTimeoutMilliseconds = 500;
    InputPlugin hosted(OwnPlugin().c_str(), options);
    ASSERT_TRUE(hosted.OpenMediaFile(kt::BridgeFileName("yuy2", 64, 48, 5, "freezeread").c_str()));
    try {
        hosted.ReadMediaFileImage(0);
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), OwnPlugin() + L" のホストプロセスが応答しないため終了させました。");
    }
}

TEST(HostedInput, AMissingHostProgramIsNamed) {
    PluginHostOptions options = OutOfProcess();
    // The folder does not exist, so the lookup fails before any host starts. The message names the
    // program of the plug-in's bitness, here the same as the build's.
    options.hostFolder = kt::BesideExe(L"no-such-folder");
    try {
        InputPlugin hosted(OwnPlugin().c_str(), options);
        ADD_FAILURE() << "loaded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), OwnPlugin() + L" のホストプロセス " +
                                   (kt::kIs64BitBuild ? L"kestrom-aviutl-host64.exe" : L"kestrom-aviutl-host32.exe") +
                                   L" が見つかりません。");
    }
}

// The message a plug-in object of type Plugin refuses `path` with (Refusal
// raised), or empty.
template <typename Plugin, typename Refusal>
std::wstring RefusalMessage(const std::wstring& path, const PluginHostOptions& options) {
    // Only the given exception type is caught. Any other one leaves the function and fails the
    // test, so callers check the type as well as the text.
    try {
        Plugin plugin(path.c_str(), options);
    } catch (const Refusal& e) {
        return e.Message();
    }
    return {};
}

// A file that is no PE image has no bitness of its own and goes to this
// build's host program; in a folder that holds only the other bitness's, it
// is refused with the in-process message all the same, input and output.
TEST(HostedInput, FilesThatAreNoImageAreRefusedAsInProcessBesideTheOtherHostOnly) {
    const std::wstring bin = kt::OtherBitnessBin();
    if (bin.empty()) GTEST_SKIP() << "the build of the other bitness is not there";
    PluginHostOptions options = OutOfProcess();
    options.hostFolder = bin;
    kt::TempFolder folder;
    const std::wstring text = folder / L"not_an_image.aui";
    kt::WriteFile(text, {'t', 'e', 'x', 't'});
    // Three kinds of path: a file of plain text, a file that does not exist, and an empty path.
    for (const std::wstring& path : {text, folder / L"missing.aui", std::wstring()}) {
        // Default options give the message to compare with. It must not be empty, or two objects
        // that both loaded would count as equal.
        const std::wstring input = RefusalMessage<InputPlugin, ArgumentException>(path, {});
        EXPECT_FALSE(input.empty());
        // The extra parentheses are needed: without them the macro would split its arguments at
        // the comma between the template arguments.
        EXPECT_EQ((RefusalMessage<InputPlugin, ArgumentException>(path, options)), input);
        const std::wstring output = RefusalMessage<OutputPlugin, ApplicationException>(path, {});
        EXPECT_FALSE(output.empty());
        EXPECT_EQ((RefusalMessage<OutputPlugin, ApplicationException>(path, options)), output);
    }
}

TEST(HostedInput, LoadErrorsAreTheInProcessOnes) {
    // A DLL without the table's export: the same ArgumentException.
    const std::wstring noExport = kt::BesideExe(L"no_export_plugin.aui");
    std::wstring inProcessMessage;
    try {
        InputPlugin plugin(noExport.c_str());
    } catch (const ArgumentException& e) {
        inProcessMessage = e.Message();
    }
    try {
        InputPlugin plugin(noExport.c_str(), OutOfProcess());
        ADD_FAILURE() << "loaded";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.Message(), inProcessMessage);
        // The parameter name has to come through the host as well, not only the message.
        EXPECT_EQ(e.ParamName(), L"auiPath");
    }
    EXPECT_THROW(InputPlugin(static_cast<const wchar_t*>(nullptr), OutOfProcess()), ArgumentNullException);
}

struct Usage {
    DWORD handles = 0;
    SIZE_T memory = 0;
};
// A query that fails leaves its field at zero.
Usage UsageOf(HANDLE process) {
    Usage usage;
    ::GetProcessHandleCount(process, &usage.handles);
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    // The function is declared for the shorter structure, and the size passed tells it that the
    // extended one is there. PrivateUsage counts the memory committed by the process alone, so
    // paging does not change it.
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        usage.memory = counters.PrivateUsage;
    return usage;
}

TEST(HostedInput, ManyCyclesThroughOneHostLeaveBothProcessesFlat) {
    InputPlugin hosted(OwnPlugin().c_str(), OutOfProcess());
    const std::vector<DWORD> hosts = kt::HostProcessIds();
    // The handle opened below is taken from the first entry, so exactly one host may be running;
    // hosts of earlier tests must have ended by now.
    ASSERT_EQ(hosts.size(), 1u);
    HANDLE host = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, hosts[0]);
    ASSERT_NE(host, nullptr);
    const std::wstring file = kt::BridgeFileName("yuy2", 320, 240, 5, "none");
    // An ASSERT in here ends only the lambda, not the test.
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(hosted.OpenMediaFile(file.c_str()));
            ASSERT_NE(hosted.ReadMediaFileImage(i % 5), nullptr);
            ASSERT_NE(hosted.ReadMediaFileAudio(i, 1600), nullptr);
            ASSERT_TRUE(hosted.CloseMediaFile());
        }
    };
    cycles(100);  // everything allocated once is allocated now
    const Usage callerBefore = UsageOf(::GetCurrentProcess());
    const Usage hostBefore = UsageOf(host);
    cycles(1000);
    const Usage callerAfter = UsageOf(::GetCurrentProcess());
    const Usage hostAfter = UsageOf(host);
    // The margins allow some noise but no leak per cycle: one handle lost each time would add
    // 1000, and 4 MiB over 1000 cycles is about 4 KB each, while one frame of 320 x 240 takes
    // 307,200 bytes.
    EXPECT_LE(callerAfter.handles, callerBefore.handles + 4);
    EXPECT_LE(hostAfter.handles, hostBefore.handles + 4);
    EXPECT_LT(callerAfter.memory, callerBefore.memory + (4u << 20));
    EXPECT_LT(hostAfter.memory, hostBefore.memory + (4u << 20));
    ::CloseHandle(host);
}

// The processors the threads of process `id` may run on, one mask a thread.
std::vector<KAFFINITY> ThreadProcessors(DWORD id) {
    std::vector<KAFFINITY> masks;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return masks;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system whatever process id it is given, so the owner
        // is filtered here.
        if (entry.th32OwnerProcessID != id) continue;
        HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        GROUP_AFFINITY affinity{};
        // A thread that has ended since the snapshot, or cannot be opened, is left out; the list
        // may be shorter than the number of threads.
        if (thread != nullptr && ::GetThreadGroupAffinity(thread, &affinity)) masks.push_back(affinity.Mask);
        if (thread != nullptr) ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    return masks;
}

// The host runs each read on the processor of the thread that asked for it
// (the frame is then in that processor's caches), and follows it there.
TEST(HostedInput, ReadsRunOnTheCallersProcessor) {
    // Only the processors this process may use (under taskset, fewer than
    // the system has).
    DWORD_PTR usable = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &usable, &system));
    std::vector<DWORD> processors;
    for (DWORD bit = 0; bit < sizeof usable * 8; ++bit) {
        // A mask of binary 1100, for example, gives processors 2 and 3.
        if ((usable >> bit) & 1) processors.push_back(bit);
    }
    if (processors.size() < 2) GTEST_SKIP() << "one processor";
    InputPlugin hosted(OwnPlugin().c_str(), OutOfProcess());
    const std::vector<DWORD> hosts = kt::HostProcessIds();
    ASSERT_EQ(hosts.size(), 1u);
    const std::wstring file = kt::BridgeFileName("yuy2", 64, 48, 5, "none");
    ASSERT_TRUE(hosted.OpenMediaFile(file.c_str()));
    // Keeps the thread's former mask so that it can be put back after the loop; later tests run on
    // this same thread.
    const DWORD_PTR before = ::SetThreadAffinityMask(::GetCurrentThread(), usable);
    // The first, the last and the second: an image read, an image read, an
    // audio read.
    const DWORD order[] = {processors.front(), processors.back(), processors[1]};
    // With just two processors the last and the second are the same one, and the audio read then
    // stays where the image read before it ran.
    for (std::size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        // The 1 has the type of the mask, since shifting a plain int would overflow for processor
        // numbers above 30.
        const KAFFINITY one = KAFFINITY{1} << order[i];
        ASSERT_NE(::SetThreadAffinityMask(::GetCurrentThread(), one), DWORD_PTR{0});
        if (i == 2) ASSERT_NE(hosted.ReadMediaFileAudio(0, 1600), nullptr);
        else ASSERT_NE(hosted.ReadMediaFileImage(static_cast<int>(order[i] % 5)), nullptr);
        const std::vector<KAFFINITY> masks = ThreadProcessors(hosts[0]);
        // The mask must be exactly this one processor. A host thread free to run anywhere has a
        // wider mask and does not match, so one match shows that a thread was moved here.
        EXPECT_NE(std::find(masks.begin(), masks.end(), one), masks.end());
    }
    ::SetThreadAffinityMask(::GetCurrentThread(), before);
    // With the old mask restored, the frame must still hold the right contents after all the
    // moves.
    EXPECT_TRUE(*hosted.ReadMediaFileImage(1) == ExpectedFrame(Parse(file), 1, kt::kIs64BitBuild));
}

TEST(HostedInput, SixteenObjectsWithHostsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([t, &good] {
            InputPlugin hosted(OwnPlugin().c_str(), OutOfProcess());
            // Even numbers use YUY2 and odd ones RGB24. The widths run from 64 to 94 in steps of
            // two, so they stay even as YUY2 needs, and each object has a size of its own, which
            // would show up frames mixed between hosts.
            const std::wstring file = kt::BridgeFileName(t % 2 ? "rgb24" : "yuy2", 64 + 2 * t, 48, 5, "none");
            const BridgeFile parsed = Parse(file);
            // A thread that cannot open its file leaves without counting, and the total then falls
            // short of 16.
            if (!hosted.OpenMediaFile(file.c_str())) return;
            bool same = true;
            for (int i = 0; i < 20; ++i) {
                const auto image = hosted.ReadMediaFileImage(i % 5);
                const auto sound = hosted.ReadMediaFileAudio(i * 100, 1600);
                // One mismatch keeps this false for the remaining rounds. The pointers are tested
                // before they are dereferenced, so a null read counts as a mismatch and does not
                // crash.
                same = same && image && *image == ExpectedFrame(parsed, i % 5, kt::kIs64BitBuild) && sound &&
                       *sound == kt::BridgeAudio(parsed, i * 100, 1600);
            }
            if (same) ++good;
        });
    }
    for (auto& thread : threads) thread.join();
    // The objects were local to their threads, so all of them are destroyed once the joins are
    // done. The hosts get up to five seconds more to vanish from the process list, looked at every
    // 100 ms.
    EXPECT_EQ(good, 16);
    // Every host has ended with its object.
    for (int i = 0; i < 50 && !kt::HostProcessIds().empty(); ++i) ::Sleep(100);
    EXPECT_TRUE(kt::HostProcessIds().empty());
}

}  // namespace
