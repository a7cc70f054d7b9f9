// Plug-ins through host processes beside the same work in process, side by
// side in one run at 1920x1080, over the scripted test input plug-in (which
// serves a frame from memory): a frame read as YUY2 and as 24-bit DIB, one
// second of audio, the round trip of an empty request, and a host's
// start-up (construction to described plug-in). Each ratio is host / in
// process; the frame reads aim at 1.15 at most. The plug-in of the other
// bitness through its host, when the other build is there
// (KESTROM_OTHER_BITNESS_BIN), gives a third column. Decoded frames (the
// path where a system decompressor decodes the plug-in's frames) come from
// the AVI input plug-in on a 1920x1080 MS Video 1 clip (KESTROM_DECODED_CLIP,
// which scripts/bench makes), decoded by Wine's decompressor to 16 bits.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/host_connection.hpp"
#include "bridge_read_parts.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "wine_bench_timing.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::bench::BestOfRounds;

constexpr bool kIs64 = sizeof(void*) == 8;

std::wstring Folder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring OtherBin() {
    const char* value = std::getenv("KESTROM_OTHER_BITNESS_BIN");
    if (value == nullptr || *value == '\0') return {};
    std::wstring folder = value[0] == '/' ? L"Z:" : L"";
    for (const char* c = value; *c; ++c) folder += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    if (folder.back() != L'\\') folder += L'\\';
    const std::wstring plugin = folder + (kIs64 ? L"bridge_input_plugin.aui" : L"bridge_input_plugin.aui2");
    return ::GetFileAttributesW(plugin.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : folder;
}

struct Subject {
    const char* name;
    std::wstring plugin;
    PluginHostOptions options;
};

// A row of figures; with a goal "goal <= N.NNx", whether every ratio meets it.
void Row(const char* what, const std::vector<double>& ms, const char* goal) {
    std::printf("%-34s %10.3f", what, ms[0]);
    double worst = 0;
    for (std::size_t i = 1; i < ms.size(); ++i) {
        std::printf(" %10.3f %6.2fx", ms[i], ms[i] / ms[0]);
        worst = std::max(worst, ms[i] / ms[0]);
    }
    double limit = 0;
    if (std::sscanf(goal, "goal <= %lfx", &limit) == 1 && ms.size() > 1)
        std::printf("  %s: %s\n", goal, worst <= limit ? "met" : "NOT MET");
    else
        std::printf("  %s\n", goal);
}

// A job of 1920x1080 frames the scripted output plug-in (of either
// generation) fetches as YUY2 and does nothing with: per frame, in process
// and through the hosts, in the columns of the reads.
class FrameSource : public IOutputInfo {
public:
    explicit FrameSource(std::wstring path) : _path(std::move(path)), _frame(Stride() * 1080, 0x60), _audio(6400) {}
    static std::int32_t Stride() { return (1920 * 3 + 3) / 4 * 4; }
    OutputFlags OutputTypes() const override { return OutputFlags::Video | OutputFlags::Audio; }
    std::int32_t OutputImageWidth() const override { return 1920; }
    std::int32_t OutputImageHeight() const override { return 1080; }
    std::int32_t OutputImageFrameRateBase() const override { return 30; }
    std::int32_t OutputImageFrameRateScale() const override { return 1; }
    std::int32_t OutputImageFrameCount() const override { return 20; }
    std::int32_t OutputImageFrameSize() const override { return Stride() * 1080; }
    std::int32_t OutputAudioSampleRate() const override { return 48000; }
    std::int32_t OutputAudioChannel() const override { return 2; }
    std::int32_t OutputAudioSampleCount() const override { return 20 * 1600; }
    std::int32_t OutputAudioSampleSize() const override { return 4; }
    std::optional<std::wstring> OutputFilePath() const override { return _path; }
    bool IsOutputAborted() override { return false; }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t) override { return _frame; }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t, std::int32_t) override { return _audio; }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t) override { return OutputVideoFrameFlags::KeyFrame; }
    FrameProgressDelegate FrameProgress() const override { return {}; }
    void FrameProgress(FrameProgressDelegate) override {}
    UpdatePreviewDelegate UpdatePreview() const override { return {}; }
    void UpdatePreview(UpdatePreviewDelegate) override {}

private:
    std::wstring _path;
    std::vector<std::uint8_t> _frame;
    std::vector<std::uint8_t> _audio;
};

void RunOutputJobs(const std::wstring& folder, const std::wstring& other) {
    const std::wstring own = folder + (kIs64 ? L"bridge_output_plugin.auo2" : L"bridge_output_plugin.auo");
    std::vector<Subject> subjects = {{"in process", own, {}}};
    PluginHostOptions hosted;
    hosted.hosting = PluginHosting::OutOfProcess;
    subjects.push_back({"host, same bitness", own, hosted});
    if (!other.empty()) {
        PluginHostOptions auto_;
        auto_.hostFolder = other;
        subjects.push_back(
            {"host, other bitness", other + (kIs64 ? L"bridge_output_plugin.auo" : L"bridge_output_plugin.auo2"), auto_});
    }
    std::vector<std::unique_ptr<OutputPlugin>> plugins;
    for (const Subject& s : subjects) plugins.push_back(std::make_unique<OutputPlugin>(s.plugin.c_str(), s.options));
    const std::wstring file = folder + L"bridge-out-yuy2-fetchonly.txt";
    std::vector<std::function<void()>> bodies;
    for (auto& p : plugins) {
        bodies.push_back([&p, &file] {
            FrameSource job(file);
            p->Execute(&job);
        });
    }
    std::vector<double> ms = BestOfRounds(bodies, 10);
    for (double& m : ms) m /= 20;
    Row("output job frame, yuy2", ms, "goal <= 1.15x");
    ::DeleteFileW(file.c_str());
}

// The decoded path: the same frame again (no decode: the library's part
// alone, the picture converted into the caller's frame) and the next frame
// (one delta frame decoded), in process (32-bit programs) and through a host.
void RunDecodedReads(const std::wstring& folder, const std::wstring& other, int rounds) {
    const char* clip = std::getenv("KESTROM_DECODED_CLIP");
    if (clip == nullptr || *clip == '\0') return;
    const std::wstring path(clip, clip + std::strlen(clip));
    const std::wstring pluginFolder = kIs64 ? other : folder;
    if (pluginFolder.empty()) return;
    const std::wstring plugin = pluginFolder + L"avi_input.aui";
    std::vector<std::unique_ptr<InputPlugin>> plugins;
    std::vector<const char*> names;
    if (!kIs64) {
        plugins.push_back(std::make_unique<InputPlugin>(plugin.c_str()));
        names.push_back("in process");
    }
    PluginHostOptions hosted;
    hosted.hosting = PluginHosting::OutOfProcess;
    hosted.hostFolder = pluginFolder;
    plugins.push_back(std::make_unique<InputPlugin>(plugin.c_str(), hosted));
    names.push_back(kIs64 ? "host32" : "host, same bitness");
    std::vector<int> next;
    for (auto& p : plugins) {
        if (!p->OpenMediaFile(path.c_str()) || p->MediaFileInfo()->InputImageWidth() != 1920) {
            std::printf("cannot open the decoded clip\n");
            return;
        }
        next.push_back(0);
    }
    const std::int32_t frames = plugins[0]->MediaFileInfo()->InputImageFrameCount();
    std::printf("%-34s", "decoded (MS Video 1, 16 bits)");
    for (const char* n : names) std::printf(" %17s", n);
    std::printf("\n");
    const char* goal = kIs64 ? "per read (no in-process first generation here)" : "goal <= 1.15x";
    std::vector<std::function<void()>> again;
    std::vector<std::function<void()>> following;
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        InputPlugin* p = plugins[i].get();
        int* n = &next[i];
        p->ReadMediaFileImage(5);
        again.push_back([p] { p->ReadMediaFileImage(5); });
        // Frames in order (a wrap goes back to the key frame 0).
        following.push_back([p, n, frames] {
            p->ReadMediaFileImage(*n);
            *n = (*n + 1) % frames;
        });
    }
    Row("decoded read, the frame again", BestOfRounds(again, rounds), goal);
    Row("decoded read, the next frame", BestOfRounds(following, rounds), goal);
}

}  // namespace

int main() {
    const std::wstring own = Folder() + (kIs64 ? L"bridge_input_plugin.aui2" : L"bridge_input_plugin.aui");
    std::vector<Subject> subjects = {{"in process", own, {}}};
    PluginHostOptions hosted;
    hosted.hosting = PluginHosting::OutOfProcess;
    subjects.push_back({"host, same bitness", own, hosted});
    const std::wstring other = OtherBin();
    if (!other.empty()) {
        PluginHostOptions auto_;
        auto_.hostFolder = other;
        subjects.push_back({"host, other bitness", other + (kIs64 ? L"bridge_input_plugin.aui" : L"bridge_input_plugin.aui2"), auto_});
    }
    const int rounds = 40;
    std::printf("== %d-bit program, 1920x1080, best of %d rounds, ms (ratio to in process)\n", kIs64 ? 64 : 32, rounds);
    std::printf("%-34s", "");
    for (const Subject& s : subjects) std::printf(" %17s", s.name);
    std::printf("\n");

    std::vector<std::unique_ptr<InputPlugin>> plugins;
    for (const Subject& s : subjects) plugins.push_back(std::make_unique<InputPlugin>(s.plugin.c_str(), s.options));
    const std::wstring folder = Folder();
    for (const char* format : {"yuy2", "rgb24"}) {
        const std::wstring file = folder + L"bridge-" + std::wstring(format, format + std::strlen(format)) + L"-1920x1080-30-none.tst";
        std::vector<std::function<void()>> bodies;
        for (auto& plugin : plugins) {
            if (!plugin->OpenMediaFile(file.c_str())) {
                std::printf("cannot open %s\n", format);
                return 1;
            }
            plugin->ReadMediaFileImage(0);
            bodies.push_back([&plugin] { plugin->ReadMediaFileImage(0); });
        }
        const std::string label = std::string("frame read, ") + format;
        Row(label.c_str(), BestOfRounds(bodies, rounds), "goal <= 1.15x");
    }
    {
        std::vector<std::function<void()>> bodies;
        for (auto& plugin : plugins) bodies.push_back([&plugin] { plugin->ReadMediaFileAudio(4800, 48000); });
        Row("audio read, one second", BestOfRounds(bodies, rounds), "for orientation");
    }
    {
        // The bare round trip, against a call that does nothing in process.
        bridge::HostConnection connection;
        const std::wstring program = bridge::FindHostProgram(kIs64 ? bridge::HostBitness::Bits64 : bridge::HostBitness::Bits32, L"");
        if (connection.Start(program, {})) {
            volatile int sink = 0;
            std::vector<std::function<void()>> bodies = {
                [&sink] { sink = sink + 1; },
                [&connection] {
                    bridge::Message answer;
                    for (int i = 0; i < 100; ++i) connection.Request(bridge::MessageKind::Ping, {}, answer);
                },
            };
            std::vector<double> ms = BestOfRounds(bodies, 10);
            std::printf("%-34s %10s %10.4f ms per request\n", "empty request round trip", "", ms[1] / 100);
        }
    }
    {
        std::vector<std::function<void()>> bodies;
        for (const Subject& s : subjects) {
            bodies.push_back([&s] {
                InputPlugin plugin(s.plugin.c_str(), s.options);
                (void)plugin.PluginName();
            });
        }
        Row("construction to description", BestOfRounds(bodies, 5), "start-up, for orientation");
    }
    RunOutputJobs(folder, other);
    RunDecodedReads(folder, other, rounds);
    kestrom::bench::RunBridgeReadParts(folder, own, kIs64, rounds);
    return 0;
}
