// The filter checks' own run, in a child process of the checker: the filter
// is loaded here, in process.

#include <kestrom/aviutl/plugins.hpp>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "filter_checks.hpp"
#include "host_figures.hpp"
#include "step_results.hpp"
#include "text_checks.hpp"

namespace plugin_check {

using namespace kestrom::aviutl::plugins;

namespace {

// Steps are numbered in the order they run; a child started after a crash
// skips those before its first step, but still runs the loads they need.
class Stepper {
public:
    Stepper(StepResults& results, int first) : _results(results), _first(first) {}

    // Each call takes a number, whether its body runs or not, so a number means the same step in
    // every child as long as the plug-in gives the same filter names, load results and type flags
    // each time. With a first step of 3, the DLL listing (0) and the first filter's load (1) run
    // without being recorded, the name check (2) is left out, and the information check (3) is the
    // first one recorded.
    void Run(const std::string& group, const std::string& name, const std::function<Verdict()>& body,
             bool needed = false) {
        const int number = _next++;
        if (number >= _first) {
            _results.Step(group, name, body);
        } else if (needed) {
            // The verdict is dropped here because an earlier child has already been through this
            // step. A load that throws again just leaves its output unset, which the callers test
            // for.
            try {
                body();
            } catch (const std::exception&) {
            }
        }
    }

private:
    StepResults& _results;
    int _first;
    int _next = 0;
};

// Builds a repeatable test picture, four bytes a pixel, whose colours vary along and between rows.
// At width 64, pixel 65 is the second one of row 1 and gets 199 (455 wrapped to a byte), 5, 235
// and 255.
std::vector<std::uint8_t> Pattern(std::int32_t width, std::int32_t height) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        const auto pixel = static_cast<std::uint32_t>(i / 4);
        bgra[i] = static_cast<std::uint8_t>(pixel * 7);
        bgra[i + 1] = static_cast<std::uint8_t>(pixel / static_cast<std::uint32_t>(width) * 5);
        bgra[i + 2] = static_cast<std::uint8_t>(pixel * 3 + 40);
        bgra[i + 3] = 255;
    }
    return bgra;
}

std::string Size(std::int32_t width, std::int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// Stops at the first fault found and names the setting by index and name, so one verdict describes
// one fault. Separators and groups may go without a name.
Verdict CheckSetting(const FilterSetting& setting, std::size_t index) {
    const std::string which = "setting " + std::to_string(index) + " \"" + Utf8(setting.name) + "\"";
    const bool heading = setting.kind == FilterSettingKind::Separator || setting.kind == FilterSettingKind::Group;
    if (setting.name.empty() && !heading) return Failed(which + " has no name");
    // U+FFFD is the replacement character that decoders put where the source text was malformed.
    if (setting.name.find(L'\uFFFD') != std::wstring::npos) return Failed(which + ": the name is not valid text");
    switch (setting.kind) {
        case FilterSettingKind::Track:
            // Tested before the default, since no default could lie within a reversed range and
            // the message would then blame the wrong value.
            if (setting.minimum > setting.maximum) return Failed(which + ": a range whose minimum is above its maximum");
            if (setting.defaultValue < setting.minimum || setting.defaultValue > setting.maximum) {
                char text[160];
                std::snprintf(text, sizeof text, ": default %g outside %g to %g", setting.defaultValue, setting.minimum,
                              setting.maximum);
                return Failed(which + text);
            }
            if (setting.step <= 0) return Failed(which + ": a step that is not positive");
            break;
        case FilterSettingKind::Check:
            if (setting.defaultValue != 0 && setting.defaultValue != 1) return Failed(which + ": a default not 0 or 1");
            break;
        case FilterSettingKind::Select: {
            if (setting.choices.empty()) return Failed(which + ": a choice list without choices");
            // The default is compared with the values of the choices, not with their positions in
            // the list. With choices valued 10 and 20, a default of 1 fails.
            const bool known = std::any_of(setting.choices.begin(), setting.choices.end(), [&](const auto& choice) {
                return choice.second == static_cast<std::int32_t>(setting.defaultValue);
            });
            if (!known) return Failed(which + ": a default that is none of its choices");
            break;
        }
        case FilterSettingKind::Unknown:
            return Failed(which + ": an item of a kind the library does not know");
        default:
            break;
    }
    return Passed();
}

// Runs all the steps for one filter of the DLL. The step bodies share the one loaded instance, so
// settings or state changed in one step are still there in the next.
void CheckFilter(Stepper& step, const std::wstring& path, std::int32_t index, int cycles, const std::string& group) {
    std::unique_ptr<FilterPlugin> filter;
    step.Run(group, "load", [&] {
        filter = std::make_unique<FilterPlugin>(std::filesystem::path(path), index);
        return Passed(Utf8(filter->PluginFileName()) + ", filter " + std::to_string(index));
    }, true);
    // A load that threw leaves the pointer empty, and every step below uses it.
    if (!filter) return;
    // The flags decide which steps exist for this filter, and so also how the steps after them are
    // numbered.
    const FilterFlags types = filter->FilterTypes();
    step.Run(group, "name", [&] { return CheckText(filter->PluginName(), "name", true); });
    step.Run(group, "information", [&] { return CheckText(filter->PluginInfo(), "information text", false); });
    step.Run(group, "flags", [&] {
        std::string seen;
        if (HasFlag(types, FilterFlags::Video)) seen += "video ";
        if (HasFlag(types, FilterFlags::Audio)) seen += "audio ";
        if (HasFlag(types, FilterFlags::Source)) seen += "source ";
        if (HasFlag(types, FilterFlags::FilterObject)) seen += "filter object ";
        if (HasFlag(types, FilterFlags::Resizes)) seen += "resizes ";
        if (!HasFlag(types, FilterFlags::Video) && !HasFlag(types, FilterFlags::Audio)) {
            return Failed("neither video nor audio (" + (seen.empty() ? std::string("no flags") : seen) + ")");
        }
        // Removes the trailing space. The text cannot be empty here, because the return above has
        // taken the case with neither video nor audio.
        seen.pop_back();
        return Passed(seen);
    });
    step.Run(group, "every setting", [&] {
        const auto& settings = filter->Settings();
        for (std::size_t i = 0; i < settings.size(); ++i) {
            // The first setting that does not pass ends the step with its own verdict.
            if (const Verdict v = CheckSetting(settings[i], i); v.outcome != Outcome::Pass) return v;
        }
        return Passed(std::to_string(settings.size()) + " settings: names, ranges, defaults within range, kinds known");
    });
    if (HasFlag(types, FilterFlags::Video)) {
        const bool mayResize = HasFlag(types, FilterFlags::Resizes);
        // The sizes go from a single pixel through odd widths and heights to a large frame, so row
        // and size arithmetic is tried away from round numbers too.
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{33, 17}, std::pair{641, 361}, std::pair{3840, 2160}}) {
            // The copies of w and h are spelled out because they are structured bindings, which a
            // lambda could not capture by default before C++20.
            step.Run(group, "a frame of " + Size(w, h) + " at default settings", [&, w = w, h = h] {
                const auto in = Pattern(w, h);
                FilterFrameContext context;
                const FilterImage out = filter->ProcessImage(in, w, h, context);
                // Has to come before the byte count test, whose product means nothing for a
                // negative width or height.
                if (out.width <= 0 || out.height <= 0) return Failed("gave a picture of " + Size(out.width, out.height));
                if (out.bgra.size() != static_cast<std::size_t>(out.width) * out.height * 4) {
                    return Failed("gave " + std::to_string(out.bgra.size()) + " bytes for " + Size(out.width, out.height));
                }
                if (!mayResize && (out.width != w || out.height != h)) {
                    return Failed("a filter that may not resize gave " + Size(out.width, out.height));
                }
                return Passed("gave " + Size(out.width, out.height));
            });
        }
        step.Run(group, "the same frame twice", [&] {
            const auto in = Pattern(64, 48);
            const FilterImage first = filter->ProcessImage(in, 64, 48);
            const FilterImage second = filter->ProcessImage(in, 64, 48);
            // The dimensions are compared as well as the bytes, as 64 x 48 and 48 x 64 pictures
            // hold equally many.
            if (first.width != second.width || first.height != second.height ||
                Digest(first.bgra) != Digest(second.bgra)) {
                return Failed("the same frame filtered twice gives two pictures");
            }
            return Passed("the same picture");
        });
        step.Run(group, std::to_string(cycles) + " frames with this process's threads and memory", [&] {
            const auto in = Pattern(64, 48);
            // The first tenth of the calls, at least 1 and at most 10, is left out so that
            // one-time set-up is not counted as growth: 200 cycles give 10 warm-up calls, 50 give
            // 5, and 5 give 1.
            const int warmUp = std::min(10, std::max(1, cycles / 10));
            std::optional<HostFigures> before;
            for (int call = 1; call <= cycles; ++call) {
                filter->ProcessImage(in, 64, 48);
                if (call == warmUp) before = MeasureThisProcess();
            }
            const auto after = MeasureThisProcess();
            // With a single cycle the warm-up takes it all, which would leave nothing to divide by
            // below; with none, the first measurement was never taken.
            if (!before || !after || !before->threads || !after->threads || !before->committedBytes ||
                !after->committedBytes || cycles <= warmUp) {
                return Skipped("not measurable here");
            }
            const int counted = cycles - warmUp;
            const double threads = static_cast<double>(*after->threads) - static_cast<double>(*before->threads);
            const double kib = (static_cast<double>(*after->committedBytes) - static_cast<double>(*before->committedBytes)) / 1024;
            char text[200];
            std::snprintf(text, sizeof text, "threads %u then %u, committed memory %.0f then %.0f KiB: %+.2f threads and %+.1f KiB per call",
                          *before->threads, *after->threads, static_cast<double>(*before->committedBytes) / 1024,
                          static_cast<double>(*after->committedBytes) / 1024, threads / counted, kib / counted);
            // Growth must reach both a rate per call and a total. At 200 cycles 190 calls count,
            // so it takes 38 more threads or 3040 KiB. At 50 cycles 45 calls count, and the 2048
            // KiB total decides, as 16 KiB a call would come to only 720.
            if ((threads / counted >= 0.2 && threads >= 3) || (kib / counted >= 16 && kib >= 2048)) {
                return Failed(std::string("a leak per call: ") + text);
            }
            return Passed(text);
        });
    }
    if (HasFlag(types, FilterFlags::Audio)) {
        step.Run(group, "audio blocks of several lengths", [&] {
            // Counts samples per channel, so the blocks follow on from each other, starting at 0,
            // 1, 8, 488 and 5288.
            std::int64_t position = 0;
            for (const int length : {1, 7, 480, 4800, 48000}) {
                std::vector<float> in(static_cast<std::size_t>(length) * 2);
                // A ramp from -0.5 to 0.495 that repeats every 200 values, which keeps the input
                // within half of full scale.
                for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((i % 200) / 100.0 - 1.0) * 0.5f;
                const std::vector<float> out = filter->ProcessAudio(in, 2, position);
                if (out.size() != in.size()) {
                    return Failed("a block of " + std::to_string(length) + " samples gave " +
                                  std::to_string(out.size() / 2) + " back");
                }
                position += length;
            }
            return Passed("1, 7, 480, 4800 and 48000 stereo samples, as many back");
        });
    }
    // Saves, loads that text back and saves again. The two texts must match byte for byte, so a
    // filter that writes its settings in another order the second time fails.
    step.Run(group, "settings text round trip", [&] {
        const std::string text = filter->SaveSettings();
        if (!filter->LoadSettings(text)) return Failed("LoadSettings refused the text SaveSettings gave");
        if (filter->SaveSettings() != text) return Failed("the settings text changed across a load");
        return Passed(std::to_string(text.size()) + " bytes");
    });
}

}  // namespace

// Returns only when the results file cannot be used, with 3; otherwise the process ends inside
// this function with exit code 0, whatever the checks found. Findings travel through the results
// file alone.
int FilterChildMain(const std::wstring& resultsPath, const std::wstring& pluginPath, int firstStep, int cycles) {
    StepResults results(resultsPath);
    if (!results) return 3;
    // Comes before the first step, as that step is the first to touch the plug-in's DLL.
    EndProcessOnCrash();
    Stepper step(results, firstStep);
    std::vector<std::wstring> names;
    // Marked as needed because the loop below takes its filters from this list in every child,
    // including those that start at a later step.
    step.Run("table", "filters in the DLL", [&] {
        names = FilterPlugin::FilterNames(std::filesystem::path(pluginPath));
        if (names.empty()) return Failed("the DLL carries no filter");
        return Passed(std::to_string(names.size()) + (names.size() == 1 ? " filter" : " filters"));
    }, true);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The index keeps two filters of the same name in separate groups; a lone filter needs
        // neither index nor name.
        const std::string group = names.size() == 1 ? "filter" : "filter " + std::to_string(i) + " " + Utf8(names[i]);
        CheckFilter(step, pluginPath, static_cast<std::int32_t>(i), cycles, group);
    }
    // ExitProcess does not flush the C runtime's streams, so anything still buffered would be lost
    // without this.
    std::fflush(nullptr);
    // Ended without unloading, as the raw probe: a filter's threads cannot
    // hold the results back.
    ::ExitProcess(0);
}

}  // namespace plugin_check
