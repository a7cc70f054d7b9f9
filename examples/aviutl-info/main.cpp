// aviutl-info: describes an AviUtl plug-in (for a filter, every setting) and,
// for an input plug-in, a media file opened through it; on request writes
// one frame as a PNG and a stretch of audio as a WAV file, through filters
// if asked. The 32-bit build hosts first-generation plug-ins
// (.aui, .auo) in process, the 64-bit build second-generation ones (.aui2,
// .auo2); the other generation's run in a host process.
//
//   aviutl-info PLUGIN.aui|.aui2 [MEDIA] [--frame N] [--png FILE] [--audio START COUNT] [--wav FILE]
//               [--yuy2-range full|limited] [--filter FILTER[:N] [--set NAME=VALUE]...]...
//               [--out-of-process] [--host-folder DIR]
//   aviutl-info PLUGIN.auo|.auo2 [--out-of-process] [--host-folder DIR]
//   aviutl-info FILTER.auf|.auf2[:N] [--set NAME=VALUE]... [--out-of-process] [--host-folder DIR]

#include <kestrom/aviutl/plugins.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "../common/console_text.hpp"
#include "../common/filter_chain.hpp"
#include "../common/hosting_options.hpp"
#include "../common/plugin_generation.hpp"
#include "../common/yuy2_range.hpp"
#include "png_file.hpp"
#include "wav_file.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using examples::PrintError;
using examples::PrintLine;

// Parse fills this once and the describers only read it. The defaults stand for options that were
// not given, and an empty optional means that the step is skipped. frame, audioStart and
// audioCount cannot be negative, because ParseCount refuses such values.
struct Options {
    std::wstring plugin;
    std::optional<std::wstring> media;
    std::int32_t frame = 0;
    std::optional<std::wstring> png;
    std::int32_t audioStart = 0;
    std::int32_t audioCount = 48000;
    std::optional<std::wstring> wav;
    Yuy2ScaleType yuy2Range = Yuy2ScaleType::Full;
    PluginHostOptions hosting;
    // With a filter as the plug-in, it is the first; its --set values follow it.
    bool describeFilter = false;
    std::vector<examples::FilterChoice> filters;
};

// The plug-in file names of the generation this build hosts.
constexpr const wchar_t* kInputSuffix = sizeof(void*) == 8 ? L".aui2" : L".aui";
// The three suffixes only shape the usage text. Parse does not compare the plug-in's name with
// them, so the other generation's files get through as well.
constexpr const wchar_t* kOutputSuffix = sizeof(void*) == 8 ? L".auo2" : L".auo";
constexpr const wchar_t* kFilterSuffix = sizeof(void*) == 8 ? L".auf2" : L".auf";

// The leading std::wstring makes each + a string concatenation, since two wide literals or
// pointers cannot be added. Neighbouring literals without a + between them are joined first.
const std::wstring kUsage =
    std::wstring(L"usage: aviutl-info PLUGIN") + kInputSuffix +
    L" [MEDIA] [--frame N] [--png FILE] [--audio START COUNT] [--wav FILE]\n"
    L"                   [--yuy2-range full|limited] [--filter FILTER[:N] [--set NAME=VALUE]...]...\n"
    L"                   [--out-of-process] [--host-folder DIR]\n"
    L"       aviutl-info PLUGIN" + kOutputSuffix + L" [--out-of-process] [--host-folder DIR]\n" +
    L"       aviutl-info FILTER" + kFilterSuffix + L"[:N] [--set NAME=VALUE]... [--out-of-process] [--host-folder DIR]" +
    L"\nDescribes the plug-in and the media file; --png writes frame N (default 0), --wav writes COUNT\n"
    L"samples of 48 kHz stereo audio from START (default the first second), both through the filters.\n" +
    examples::kYuy2RangeHelp + L"\n" + examples::kFilterHelp + L"\n" + examples::kHostingHelp;

// Accepts a whole decimal number from 0 to 2147483647 and gives nullopt for anything else, so
// callers need no range check of their own before using it as an int32.
std::optional<std::int32_t> ParseCount(const wchar_t* text) {
    wchar_t* end = nullptr;
    const long long value = std::wcstoll(text, &end, 10);
    // end == text means no digits were found, as in an empty argument, and a leftover character
    // refuses "12x". Text too large even for long long comes back from wcstoll as its largest
    // value, so the upper bound refuses it along with 2147483648.
    if (end == text || *end != L'\0' || value < 0 || value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Gives nullopt for any malformed command line, without saying which argument was at fault; wmain
// then prints the usage text. Options and positional arguments may be mixed, but a --set belongs
// to a filter named before it.
std::optional<Options> Parse(int argc, wchar_t** argv) {
    Options options;
    std::vector<std::wstring> positional;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Moves i onto the value it returns, so the loop's own ++i then steps past it. At the end
        // of the arguments it returns nullptr and leaves i alone.
        auto next = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        bool bad = false;
        // The shared parsers get the first look at each argument. A true result means the argument
        // was theirs, and bad then tells that it could not be used; the branches below see only
        // what both of them passed over.
        if (examples::ParseHostingOption(argc, argv, i, options.hosting, bad) ||
            examples::ParseFilterOption(argc, argv, i, options.filters, bad)) {
            if (bad) return std::nullopt;
        } else if (arg == L"--frame") {
            const wchar_t* v = next();
            auto n = v ? ParseCount(v) : std::nullopt;
            if (!n) return std::nullopt;
            options.frame = *n;
        } else if (arg == L"--png") {
            const wchar_t* v = next();
            if (!v) return std::nullopt;
            options.png = v;
        } else if (arg == L"--audio") {
            // Two separate statements fix the order: START is taken before COUNT. If either is
            // absent or not a count, the whole command line is refused.
            const wchar_t* a = next();
            const wchar_t* b = next();
            auto start = a ? ParseCount(a) : std::nullopt;
            auto count = b ? ParseCount(b) : std::nullopt;
            if (!start || !count) return std::nullopt;
            options.audioStart = *start;
            options.audioCount = *count;
        } else if (arg == L"--yuy2-range") {
            const auto range = examples::ParseYuy2Range(next());
            if (!range) return std::nullopt;
            options.yuy2Range = *range;
        } else if (arg == L"--wav") {
            const wchar_t* v = next();
            if (!v) return std::nullopt;
            options.wav = v;
        } else if (!arg.empty() && arg[0] == L'-') {
            // Must stay behind the known options: whatever still starts with a dash here is
            // unknown, and would otherwise be taken for a plug-in or media name.
            return std::nullopt;
        } else {
            // A filter to describe: the first filter, which the --set after it address.
            if (positional.empty() && examples::LooksLikeFilterPlugin(arg)) {
                // A --filter given earlier would already hold the front place, which
                // DescribeFilterPlugin takes as the filter to describe.
                if (!options.filters.empty()) return std::nullopt;
                options.describeFilter = true;
                options.filters.push_back(examples::ParseFilterChoice(arg));
            }
            // A filter to describe is stored here too, so that the count check after the loop sees
            // it.
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) return std::nullopt;
    // Describing a filter allows neither a media file nor a further filter: "a.auf clip.avi" fails
    // on the first test with two positionals, "a.auf --filter b.auf" on the second with two
    // filters.
    if (options.describeFilter && (positional.size() != 1 || options.filters.size() != 1)) return std::nullopt;
    // For a filter this is still the raw argument, with any :N at its end. The split path and
    // index are in filters.front().
    options.plugin = positional[0];
    if (positional.size() == 2) options.media = positional[1];
    return options;
}

// The result has to fit 512 wide characters with its terminator. Callers therefore format only
// numbers here and append names and paths, whose length is not bounded, to the returned string.
std::wstring Format(const wchar_t* format, ...) {
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    vswprintf(text, 512, format, args);
    va_end(args);
    return text;
}

std::wstring Kinds(bool video, bool audio) {
    if (video && audio) return L"video and audio";
    if (video) return L"video";
    if (audio) return L"audio";
    return L"nothing";
}

// What both kinds of plug-in say of themselves.
template <typename Plugin, typename Flags>
void DescribePlugin(const wchar_t* kind, const wchar_t* verb, const Plugin& plugin, Flags types) {
    PrintLine(std::wstring(kind) + L" plug-in " + plugin.PluginFileName());
    PrintLine(L"  name:        " + plugin.PluginName());
    PrintLine(L"  generation:  " + examples::PluginGeneration(plugin.PluginFilePath()));
    PrintLine(L"  information: " + plugin.PluginInfo());
    PrintLine(L"  file filter: " + plugin.FileFilter());
    // verb brings its own colon and padding, so that its value lines up with the columns above and
    // below.
    PrintLine(std::wstring(L"  ") + verb + Kinds(HasFlag(types, Flags::Video), HasFlag(types, Flags::Audio)));
    PrintLine(std::wstring(L"  dialog:      ") + (plugin.HasConfig() ? L"yes" : L"no"));
}

int DescribeFilterPlugin(const Options& options) {
    const examples::FilterChoice& choice = options.filters.front();
    const auto filter = examples::LoadFilter(choice, options.hosting);
    PrintLine(L"Filter plug-in " + filter->PluginFileName());
    PrintLine(L"  name:        " + filter->PluginName());
    PrintLine(L"  generation:  " + examples::PluginGeneration(filter->PluginFilePath()));
    PrintLine(L"  information: " + filter->PluginInfo());
    // Asks the file for all its filters, while the object above is just the chosen one. The
    // numbers printed below count from 0, as choice.index does, so each can be given back as :N.
    const std::vector<std::wstring> names = FilterPlugin::FilterNames(choice.path, options.hosting);
    if (names.size() > 1) {
        PrintLine(Format(L"  in the file: %d filters (this is %d)", static_cast<int>(names.size()), choice.index));
        for (std::size_t i = 0; i < names.size(); ++i) PrintLine(Format(L"    :%d ", static_cast<int>(i)) + names[i]);
    }
    examples::DescribeFilter(*filter);
    return 0;
}

int DescribeOutputPlugin(const Options& options) {
    OutputPlugin plugin(options.plugin.c_str(), options.hosting);
    DescribePlugin(L"Output", L"writes:      ", plugin, plugin.OutputTypes());
    PrintLine(L"  settings:    " + plugin.PluginConfigFilePath());
    // The plug-in's own summary of its settings (second generation only).
    const std::optional<std::wstring> summary = plugin.ConfigText();
    PrintLine(L"  config text: " + summary.value_or(L"(none)"));
    return 0;
}

void DescribeMedia(const IInputInfo& info, const std::wstring& path) {
    PrintLine(L"Media file " + path);
    const bool video = HasFlag(info.InputTypes(), InputMediaFlags::Video);
    const bool audio = HasFlag(info.InputTypes(), InputMediaFlags::Audio);
    PrintLine(L"  contains:    " + Kinds(video, audio));
    if (video) {
        // The rate is a fraction, base over scale: 30000/1001 gives 29.970 fps, and 300 frames
        // then last 10.010 s. A zero scale gives 0.0 instead of a division by zero, and the
        // duration line is left out.
        const double fps = info.InputImageFrameRateScale() != 0
                               ? static_cast<double>(info.InputImageFrameRateBase()) / info.InputImageFrameRateScale()
                               : 0.0;
        PrintLine(Format(L"  size:        %d x %d", info.InputImageWidth(), info.InputImageHeight()));
        PrintLine(Format(L"  frame rate:  %d/%d (%.3f fps)", info.InputImageFrameRateBase(),
                         info.InputImageFrameRateScale(), fps));
        PrintLine(Format(L"  frames:      %d", info.InputImageFrameCount()));
        if (fps > 0) PrintLine(Format(L"  duration:    %.3f s", info.InputImageFrameCount() / fps));
    }
    if (audio) {
        PrintLine(Format(L"  audio:       %d samples at 48000 Hz (%.3f s)", info.InputAudioSampleCount(),
                         info.InputAudioSampleCount() / 48000.0));
    }
}

// Returns 0 on success, 3 if the media file cannot be opened and 4 if the PNG or the WAV could not
// be produced. A failed PNG does not stop the WAV from being tried.
int DescribeInputPlugin(const Options& options) {
    InputPlugin plugin(options.plugin.c_str(), options.hosting);
    plugin.Yuy2Scale(options.yuy2Range);
    DescribePlugin(L"Input", L"reads:       ", plugin, plugin.InputTypes());
    // With no media file the description is the whole job, and the frame, audio and filter options
    // have no effect.
    if (!options.media) return 0;

    if (!plugin.OpenMediaFile(options.media->c_str())) {
        PrintError(L"error: " + plugin.PluginName() + L" cannot open " + *options.media);
        return 3;
    }
    auto info = plugin.MediaFileInfo();
    DescribeMedia(*info, *plugin.MediaFilePath());
    // Second-generation readers may offer several of each; the first are read.
    PrintLine(Format(L"  tracks:      %d video, %d audio", plugin.VideoTrackCount(), plugin.AudioTrackCount()));

    // One chain serves both the frame and the audio, with the filters in command-line order. It is
    // built even when neither --png nor --wav was given.
    examples::FilterChain filters(options.filters, options.hosting);
    FilterFrameContext context;
    context.frame = options.frame;
    // Media without video can report no frames; the filters are still told of at least one.
    context.frameCount = std::max(1, info->InputImageFrameCount());
    // Rate and scale are taken together or not at all, so a half-valid pair leaves the context's
    // defaults in place.
    if (info->InputImageFrameRateBase() > 0 && info->InputImageFrameRateScale() > 0) {
        context.rate = info->InputImageFrameRateBase();
        context.scale = info->InputImageFrameRateScale();
    }
    int status = 0;
    if (options.png) {
        // Frames of inter-frame codecs decode right only in order.
        InputPlugin::Buffer frame;
        // --frame 2 reads frames 0, 1 and 2 and keeps the last, so the time taken grows with the
        // frame number. Only the result of the last read is checked.
        for (std::int32_t n = 0; n <= options.frame; ++n) frame = plugin.ReadMediaFileImage(n);
        // Starts out as the failure message and is replaced only if a frame arrived; from there on
        // an empty string means success.
        std::wstring error = L"the plug-in did not deliver the frame";
        if (frame) {
            const FilterImage& image = filters.Image(*frame, info->InputImageWidth(), info->InputImageHeight(), context);
            // The size comes from the filtered image and not from the media file, since a filter
            // may change it.
            error = examples::WritePng(*options.png, image.bgra, image.width, image.height);
        }
        if (error.empty()) {
            PrintLine(Format(L"Frame %d written to ", options.frame) + *options.png);
        } else {
            PrintError(Format(L"error: frame %d: ", options.frame) + error);
            status = 4;
        }
    }
    if (options.wav) {
        auto audio = plugin.ReadMediaFileAudio(options.audioStart, options.audioCount);
        // A sample is 4 bytes, two channels of 16 bits: the default 48000 samples make 192000
        // bytes, passed to the filters as 96000 int16 values.
        const std::size_t bytes = static_cast<std::size_t>(options.audioCount) * 4;
        if (audio && options.audioCount > 0) {
            // The context still carries the --frame number from the picture. The audio's place is
            // given by audioStart instead, so the frame goes back to 0.
            context.frame = 0;
            // The filters work on the plug-in's buffer itself, and the WAV is written from that
            // same buffer, so this has to come before WriteWav.
            filters.Audio(std::span(reinterpret_cast<std::int16_t*>(audio->data()), bytes / 2), options.audioStart, context);
        }
        const std::wstring error =
            audio ? examples::WriteWav(*options.wav, std::span(audio->data(), options.audioCount ? bytes : 0))
                  : L"the plug-in did not deliver the audio";
        if (error.empty()) {
            PrintLine(Format(L"Audio %d+%d written to ", options.audioStart, options.audioCount) + *options.wav);
        } else {
            PrintError(L"error: audio: " + error);
            status = 4;
        }
    }
    return status;
}

}  // namespace

// Exit codes: 0 done, 1 an exception, 2 a bad command line, 3 and 4 from DescribeInputPlugin.
int wmain(int argc, wchar_t** argv) {
    const auto options = Parse(argc, argv);
    if (!options) {
        PrintError(kUsage);
        return 2;
    }
    try {
        if (options->describeFilter) return DescribeFilterPlugin(*options);
        // Input is the fallback: a name that looks like neither a filter nor an output plug-in is
        // loaded as an input plug-in.
        return examples::LooksLikeOutputPlugin(options->plugin) ? DescribeOutputPlugin(*options) : DescribeInputPlugin(*options);
    } catch (const std::exception& e) {
        PrintError(L"error: " + examples::MessageOf(e));
        return 1;
    }
}
