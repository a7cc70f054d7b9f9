// The AVI output plug-in built as a second-generation plug-in
// (avi_output.auo2), loaded with LoadLibraryW and driven through its table by
// a host of the test's own: jobs whose callbacks take format codes, the
// configuration text, the settings kept in the host's project. The files
// named "ffmpeg_*" are read back by ffprobe/ffmpeg after the run.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "avi_output_plugin/ffmpeg_expectation.hpp"
#include "avi_output_plugin/test_patterns.hpp"
#include "avi_writer/written_avi.hpp"
#include "platform/module_handle.hpp"
#include "plugin_abi/second_generation_output_abi.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::platform::ModuleHandle;
using namespace kestrom::examples::avi_output::testing;

// Stored little-endian, this value has the bytes 59 55 59 32, which read as the text YUY2.
constexpr std::uint32_t kYuy2 = 0x32595559;
using Bytes = std::vector<std::uint8_t>;

// Passing a null module asks for the path of the running executable, so the plug-in is found
// whatever the current folder is. The +1 keeps the separator; were there none, npos + 1 wraps to 0
// and the bare name is returned.
std::wstring BesideExecutable(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// Binary mode keeps Windows from translating line ends or stopping at a Ctrl-Z byte. A file that
// cannot be opened gives an empty vector rather than an error, so a missing output shows up in the
// checks on its content.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Picks the direct children of the movi list in file order. The two digits of an id are the stream
// number, so the audio of a job with video is "01wb" and the audio of a job without it is "00wb".
std::vector<Bytes> ChunksWithId(const WrittenAvi& avi, const std::string& id) {
    std::vector<Bytes> found;
    for (const Chunk& chunk : avi.Movi().children) {
        if (chunk.id == id) found.emplace_back(chunk.data.begin(), chunk.data.end());
    }
    return found;
}

// The host's side of a job. The callbacks carry no context: one host is
// current at a time.
class Host {
public:
    // The constructor makes this object the target of the static callbacks and the destructor
    // clears it. A second Host alive at the same time would take the callbacks over, and its end
    // would leave the first without any. Copying is deleted because a destroyed copy would clear
    // the pointer too.
    Host() { s_current = this; }
    ~Host() { s_current = nullptr; }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A test sets these before calling Info(), and sets only those of the streams it wants: flag
    // decides which streams the job has, and the rest may stay zero.
    int flag = 0, width = 0, height = 0, rate = 30, scale = 1;
    int audioRate = 0, audioChannels = 0, audioSamples = 0;
    std::wstring savePath;
    std::vector<Bytes> bgrFrames, yuy2Frames;
    Bytes audio;  // 16-bit PCM
    // A negative count means the job is never aborted.
    int abortAfterFrames = -1;

    // What the plug-in asked for, in call order, for the tests to compare afterwards.
    std::vector<std::pair<int, std::uint32_t>> videoRequests;
    std::vector<std::uint32_t> audioFormats;
    std::vector<std::pair<int, int>> progress;

    // Rebuilds the whole record from the fields on each call, so later changes to the fields do
    // not reach a record handed out earlier. The result refers to a member and savefile points
    // into savePath, so the host must outlive the job and savePath must not change during it.
    abi2::OUTPUT_INFO& Info() {
        _info = {};
        _info.flag = flag;
        _info.w = width;
        _info.h = height;
        _info.rate = rate;
        _info.scale = scale;
        // A test fills just one of the two frame lists, so the larger size is the frame count; it
        // is 0 for an audio-only job.
        _info.n = static_cast<int>(std::max(bgrFrames.size(), yuy2Frames.size()));
        _info.audio_rate = audioRate;
        _info.audio_ch = audioChannels;
        _info.audio_n = audioSamples;
        _info.savefile = savePath.empty() ? nullptr : savePath.c_str();
        _info.func_get_video = &GetVideo;
        _info.func_get_audio = &GetAudio;
        _info.func_is_abort = &IsAbort;
        _info.func_rest_time_disp = &RestTimeDisp;
        _info.func_set_buffer_size = &SetBufferSize;
        return _info;
    }

private:
    // Logs the request before judging it, so refused requests are counted too. Format 0 selects
    // the BGR frames and kYuy2 the YUY2 ones; another format or a frame out of range gives null.
    // The pointer leads into the host's own vector, with no copy made.
    static void* GetVideo(int frame, std::uint32_t format) {
        Host& h = *s_current;
        h.videoRequests.emplace_back(frame, format);
        std::vector<Bytes>* frames = format == 0 ? &h.bgrFrames : format == kYuy2 ? &h.yuy2Frames : nullptr;
        if (frames == nullptr || frame < 0 || frame >= static_cast<int>(frames->size())) return nullptr;
        return (*frames)[frame].data();
    }
    // Start and length count sample frames, not bytes. For 8000 mono samples, blockAlign is 2 and
    // total is 16000 / 2 = 8000, so a request for 200 from 7900 reports 100 as read. The channel
    // count must not be zero here because it divides.
    static void* GetAudio(int start, int length, int* readed, std::uint32_t format) {
        Host& h = *s_current;
        h.audioFormats.push_back(format);
        const int blockAlign = h.audioChannels * 2;
        const int total = static_cast<int>(h.audio.size()) / blockAlign;
        *readed = std::clamp(std::min(length, total - start), 0, length);
        return h.audio.data() + std::size_t(start) * blockAlign;
    }
    // Counts requests, not frames written: with abortAfterFrames at 3 the answer turns true once
    // the third frame has been asked for, and stays so.
    static abi2::PluginBool IsAbort() {
        Host& h = *s_current;
        return h.abortAfterFrames >= 0 && static_cast<int>(h.videoRequests.size()) >= h.abortAfterFrames;
    }
    static void RestTimeDisp(int now, int total) { s_current->progress.emplace_back(now, total); }
    static void SetBufferSize(int, int) {}

    abi2::OUTPUT_INFO _info{};
    static Host* s_current;
};

Host* Host::s_current = nullptr;

// The host's project: keys and string values, context-free like the job's
// callbacks.
class Project {
public:
    Project() { s_current = this; }
    ~Project() { s_current = nullptr; }
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    std::map<std::string, std::string> values;

    abi2::PROJECT_FILE* File() { return &_file; }

private:
    // A missing key gives null, which is how an empty project leaves the plug-in to its defaults.
    // The returned text belongs to the map and lasts only until that value changes or the project
    // ends.
    static const char* Get(const char* key) {
        const auto found = s_current->values.find(key);
        return found == s_current->values.end() ? nullptr : found->second.c_str();
    }
    static void Set(const char* key, const char* value) { s_current->values[key] = value; }
    // Binary entries are neither stored nor found, so settings can pass through this project only
    // as strings.
    static abi2::PluginBool GetBinary(const char*, void*, int) { return 0; }
    static void SetBinary(const char*, const void*, int) {}
    static void Clear() { s_current->values.clear(); }
    static const wchar_t* Path() { return nullptr; }

    // The initialisers go by position, so their order must follow the members of PROJECT_FILE.
    abi2::PROJECT_FILE _file{&Get, &Set, &GetBinary, &SetBinary, &Clear, &Path};
    static Project* s_current;
};

Project* Project::s_current = nullptr;

class AviOutput2 : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests use table without checking
    // it. The project is loaded last because that call goes through the table.
    void SetUp() override {
        _module = ModuleHandle::Load(BesideExecutable(L"avi_output.auo2"));
        ASSERT_TRUE(_module) << "avi_output.auo2 beside the test";
        const auto get = _module.Export<abi2::GetOutputPluginTableFunc>(abi2::kGetOutputPluginTableName);
        ASSERT_NE(get, nullptr);
        table = get();
        ASSERT_NE(table, nullptr);
        UseProject({});  // a fresh project: the default settings
    }

    // The project lives only for this call, so the plug-in has to take the values while loading.
    // Its destructor clears the current project, so do not call this while another Project is
    // alive; the tests put theirs in inner blocks for that reason.
    void UseProject(std::map<std::string, std::string> values) {
        Project project;
        project.values = std::move(values);
        ASSERT_NE(table->func_load_project_config(project.File()), 0);
    }

    // A fresh path in the current folder, with no file at it.
    static std::wstring PathFor(const std::wstring& name) {
        const std::wstring path = name + L".avi";
        ::DeleteFileW(path.c_str());
        return path;
    }

    // Obtained from the loaded module, so it is usable only while _module keeps that module in
    // place.
    abi2::OUTPUT_PLUGIN_TABLE* table = nullptr;

private:
    ModuleHandle _module;
};

TEST_F(AviOutput2, TableDescribesAnAviWriterInUtf16WithTheProjectEntries) {
    EXPECT_EQ(table->flag, abi2::kOutputPluginVideo | abi2::kOutputPluginAudio | abi2::kOutputPluginProjectConfig);
    EXPECT_STREQ(table->name, L"AVI File Writer");
    const wchar_t filter[] = L"AVI File (*.avi)\0*.avi\0";
    // The array has 24 characters: 16 of text, a null, 5 of pattern, a null, and the literal's own
    // final null. A string comparison would stop at the first null, so the whole array is compared
    // as memory.
    EXPECT_EQ(std::wmemcmp(table->filefilter, filter, std::size(filter)), 0) << "two texts, then an empty one";
    ASSERT_NE(table->information, nullptr);
    EXPECT_NE(std::wstring(table->information).find(L"AVI"), std::wstring::npos);
    EXPECT_NE(table->func_output, nullptr);
    EXPECT_NE(table->func_config, nullptr);
    ASSERT_NE(table->func_get_config_text, nullptr);
    EXPECT_NE(table->func_load_project_config, nullptr);
    EXPECT_NE(table->func_save_project_config, nullptr);
    EXPECT_EQ(table->func_output(nullptr), 0) << "no job record";
}

// The video choice travels through the project under "video"; the
// configuration text follows it.
TEST_F(AviOutput2, SettingsComeFromTheProjectAndGoBackToIt) {
    EXPECT_STREQ(table->func_get_config_text(), L"24-bit RGB, 16-bit PCM");
    {
        // The project starts empty, so equality with a one-entry map also shows that saving writes
        // no other key.
        Project project;
        ASSERT_NE(table->func_save_project_config(project.File()), 0);
        EXPECT_EQ(project.values, (std::map<std::string, std::string>{{"video", "rgb"}}));
    }
    UseProject({{"video", "yuy2"}});
    EXPECT_STREQ(table->func_get_config_text(), L"YUY2, 16-bit PCM");
    {
        Project project;
        project.values = {{"video", "something newer"}};
        EXPECT_EQ(table->func_load_project_config(project.File()), 0) << "a value this version does not know";
        EXPECT_STREQ(table->func_get_config_text(), L"YUY2, 16-bit PCM") << "the settings stay";
        // The project still holds the unknown text at this point; saving must replace it with the
        // choice in force.
        ASSERT_NE(table->func_save_project_config(project.File()), 0);
        EXPECT_EQ(project.values["video"], "yuy2");
    }
    EXPECT_EQ(table->func_load_project_config(nullptr), 0);
    EXPECT_EQ(table->func_save_project_config(nullptr), 0);
    UseProject({});
    EXPECT_STREQ(table->func_get_config_text(), L"24-bit RGB, 16-bit PCM") << "an empty project: the default";
}

TEST_F(AviOutput2, BgrJobAsksForFormatZeroAndPcmAndWritesEveryFrameAsAKeyFrame) {
    Host host;
    host.flag = abi2::kOutputInfoVideo | abi2::kOutputInfoAudio;
    host.width = 5;  // rows of 15 bytes padded to 16
    host.height = 3;
    host.rate = 30000;
    host.scale = 1001;
    for (int n = 0; n < 6; ++n) host.bgrFrames.push_back(PatternBgrFrame(n, 5, 3, true));
    host.audioRate = 44100;
    host.audioChannels = 2;
    // Six frames at 30000/1001 last 0.2002 s, or about 8828 sample frames at 44100 Hz. The 11826
    // given here run well past the last picture, so the comparison below also covers audio left
    // over after the video ends.
    host.audioSamples = 6 * 1471 + 3000;
    host.audio = PatternAudio(host.audioSamples, 4);
    host.savePath = PathFor(L"ffmpeg_gen2_bgr_with_audio");

    ASSERT_NE(table->func_output(&host.Info()), 0);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    // A fatal failure inside a helper ends only the helper, so the test has to stop itself before
    // reading chunks that may not be there.
    if (HasFatalFailure()) return;
    EXPECT_EQ(ChunksWithId(avi, "00db"), host.bgrFrames) << "the host's bottom-up rows, padding included";
    // The chunks are joined first, so the test fixes the audio bytes and their order but not where
    // they are cut.
    EXPECT_EQ(Concat(ChunksWithId(avi, "01wb")), host.audio);
    std::vector<std::pair<int, std::uint32_t>> expected;
    for (int n = 0; n < 6; ++n) expected.emplace_back(n, 0u);
    EXPECT_EQ(host.videoRequests, expected) << "every frame once, as 24-bit BGR bottom-up";
    EXPECT_FALSE(host.audioFormats.empty());
    for (std::uint32_t format : host.audioFormats) EXPECT_EQ(format, abi2::kOutputAudioPcm16);
    EXPECT_EQ(host.progress.back(), std::make_pair(6, 6));
    std::vector<std::uint32_t> videoFlags;
    // The index lists the chunks of both streams, hence the filter by id. The flag 0x10 marks a
    // key frame.
    for (const IndexEntry& entry : ReadIndex(*avi.Root().Find("idx1"))) {
        if (entry.id == "00db") videoFlags.push_back(entry.flags);
    }
    EXPECT_EQ(videoFlags, std::vector<std::uint32_t>(6, 0x10)) << "uncompressed frames stand alone";

    // Decoded frames are top-down without padding: 5 * 3 * 3 = 45 bytes each, against the 48 bytes
    // stored in the file.
    Bytes packed;
    for (int n = 0; n < 6; ++n) {
        const Bytes frame = PatternPackedBgr(n, 5, 3);
        packed.insert(packed.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(WriteFfmpegExpectation({.name = "ffmpeg_gen2_bgr_with_audio", .video = true, .pixFmt = "bgr24",
                                        .width = 5, .height = 3, .frames = 6, .videoBytes = packed, .audio = true,
                                        .audioCodec = "pcm_s16le", .audioFormat = "s16le", .sampleRate = 44100,
                                        .channels = 2, .audioBytes = host.audio}));
}

TEST_F(AviOutput2, Yuy2ChoiceAsksForYuy2AndWritesItTopDown) {
    UseProject({{"video", "yuy2"}});
    Host host;
    host.flag = abi2::kOutputInfoVideo;
    host.width = 7;
    host.height = 4;
    // An odd width is rounded up to whole pixel pairs: 7 pixels take 4 pairs, so a row has 16
    // bytes and a frame 64.
    for (int n = 0; n < 3; ++n) host.yuy2Frames.push_back(PatternYuy2Frame(n, 7, 4));
    host.savePath = PathFor(L"ffmpeg_gen2_yuy2_video_only");

    ASSERT_NE(table->func_output(&host.Info()), 0);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    if (HasFatalFailure()) return;
    EXPECT_EQ(avi.StreamList("auds"), nullptr);
    EXPECT_EQ(ChunksWithId(avi, "00dc"), host.yuy2Frames);
    EXPECT_EQ(host.videoRequests, (std::vector<std::pair<int, std::uint32_t>>{{0, kYuy2}, {1, kYuy2}, {2, kYuy2}}));
    ASSERT_TRUE(WriteFfmpegExpectation({.name = "ffmpeg_gen2_yuy2_video_only", .video = true, .pixFmt = "yuyv422",
                                        .width = 7, .height = 4, .frames = 3,
                                        .videoBytes = Concat(host.yuy2Frames)}));
}

// The path is UTF-16 all the way to the file.
TEST_F(AviOutput2, WritesToAJapaneseFileName) {
    Host host;
    host.flag = abi2::kOutputInfoAudio;
    host.audioRate = 8000;
    host.audioChannels = 1;
    host.audioSamples = 8000;
    host.audio = PatternAudio(8000, 2);
    // The escapes keep the name independent of the encoding the compiler assumes for this source.
    host.savePath = PathFor(L"gen2_\u97f3\u58f0");
    ASSERT_NE(table->func_output(&host.Info()), 0);
    const WrittenAvi avi(ReadFile(host.savePath));
    ExpectWellFormed(avi);
    EXPECT_EQ(Concat(ChunksWithId(avi, "00wb")), host.audio);
    ::DeleteFileW(host.savePath.c_str());
}

TEST_F(AviOutput2, AbortStopsTheJobAndLeavesNoFile) {
    Host host;
    host.flag = abi2::kOutputInfoVideo;
    host.width = 4;
    host.height = 2;
    for (int n = 0; n < 10; ++n) host.bgrFrames.push_back(PatternBgrFrame(n, 4, 2, true));
    host.abortAfterFrames = 3;
    host.savePath = PathFor(L"gen2_aborted");
    EXPECT_EQ(table->func_output(&host.Info()), 0);
    // Exactly three requests out of ten frames shows that the plug-in asks about an abort before
    // it fetches another frame.
    EXPECT_EQ(host.videoRequests.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(host.savePath));
    // The job must not leave a partial file under this temporary name either.
    EXPECT_FALSE(std::filesystem::exists(host.savePath + L".writing"));
}

// One way to break a valid job. The plain function pointer accepts the captureless lambdas below,
// and name becomes part of the test's name.
struct RefusedJob {
    const char* name;
    void (*spoil)(abi2::OUTPUT_INFO&);
};

class AviOutput2RefusedJob : public AviOutput2, public ::testing::WithParamInterface<RefusedJob> {};

TEST_P(AviOutput2RefusedJob, FailsBeforeAnyCallbackOrFile) {
    // The job is complete and valid until spoil changes it, so a refusal can be put down to that
    // one change.
    Host host;
    host.flag = abi2::kOutputInfoVideo | abi2::kOutputInfoAudio;
    host.width = 4;
    host.height = 2;
    host.bgrFrames = {PatternBgrFrame(0, 4, 2, true)};
    host.audioRate = 48000;
    host.audioChannels = 2;
    host.audioSamples = 100;
    host.audio = PatternAudio(100, 4);
    host.savePath = PathFor(L"gen2_refused");
    // Held by reference because another call to Info() would rebuild the record and undo the
    // spoiling.
    abi2::OUTPUT_INFO& info = host.Info();
    GetParam().spoil(info);
    EXPECT_EQ(table->func_output(&info), 0);
    EXPECT_TRUE(host.videoRequests.empty());
    EXPECT_TRUE(host.audioFormats.empty());
    EXPECT_FALSE(std::filesystem::exists(host.savePath));
}

// The names must be unique and made of letters, digits or underscores for GoogleTest to accept
// them. The 0x10000 channels are one more than a 16-bit channel field can hold.
INSTANTIATE_TEST_SUITE_P(
    Records, AviOutput2RefusedJob,
    ::testing::Values(RefusedJob{"NoSaveFile", [](abi2::OUTPUT_INFO& i) { i.savefile = nullptr; }},
                      RefusedJob{"EmptySaveFile", [](abi2::OUTPUT_INFO& i) { i.savefile = L""; }},
                      RefusedJob{"NothingToWrite", [](abi2::OUTPUT_INFO& i) { i.flag = 0; }},
                      RefusedJob{"ZeroWidth", [](abi2::OUTPUT_INFO& i) { i.w = 0; }},
                      RefusedJob{"ZeroFrameScale", [](abi2::OUTPUT_INFO& i) { i.scale = 0; }},
                      RefusedJob{"NoVideoCallback", [](abi2::OUTPUT_INFO& i) { i.func_get_video = nullptr; }},
                      RefusedJob{"NoChannels", [](abi2::OUTPUT_INFO& i) { i.audio_ch = 0; }},
                      RefusedJob{"ChannelsPastAWaveFormat", [](abi2::OUTPUT_INFO& i) { i.audio_ch = 0x10000; }},
                      RefusedJob{"NoAudioCallback", [](abi2::OUTPUT_INFO& i) { i.func_get_audio = nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
