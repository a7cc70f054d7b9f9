// Loading first-generation filters: the list export, the refusals, the
// description the tables give, and the callbacks and window messages the
// filter gets at the moments the editor sends them.

#include <gtest/gtest.h>

#include <vector>

#include "filter_first_generation/test_filters.hpp"
#include "support/test_processors.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
// (gtest brings in the compiler's own `abi`.)
namespace fabi = kestrom::aviutl::plugins::abi;
using filter::LoadFailure;
using filter::first_generation::FirstGenerationFilterBackend;

TEST(FirstGenerationFilterLoad, ListsEveryTableOfTheListExport) {
    FirstGenerationFilterBackend backend;
    std::vector<std::wstring> names;
    ASSERT_EQ(backend.ListNames(TestFilterPath(), names).failure, LoadFailure::None);
    // Fatal because names is indexed by the filter constants next, which are positions in the
    // DLL's list.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kTestFilterCount));
    EXPECT_EQ(names[kAddYFilter], L"Test add Y");
    EXPECT_EQ(names[kEveryHelperFilter], L"Test every helper");
}

TEST(FirstGenerationFilterLoad, RefusesWhatItCannotHost) {
    struct Case {
        std::wstring path;
        std::int32_t index;
        LoadFailure failure;
    };
    // kTestFilterCount is one past the last valid index and -1 one before the first, so both ends
    // of the range are covered.
    const Case cases[] = {
        {BesideExe(L"test_filter_plugin.eef"), 0, LoadFailure::Unsupported},  // the extended editor's kind
        {TestFilterPath(), kTestFilterCount, LoadFailure::NoSuchIndex},
        {TestFilterPath(), -1, LoadFailure::NoSuchIndex},
        {BesideExe(L"no_such_filter.auf"), 0, LoadFailure::NotAPlugin},
    };
    for (const Case& c : cases) {
        // A new backend for each case, so that no failure can lean on the state another one left.
        FirstGenerationFilterBackend backend;
        const filter::LoadResult loaded = backend.Load(c.path, c.index);
        EXPECT_EQ(loaded.failure, c.failure) << ToUtf8(c.path) << " " << c.index;
        if (c.failure == LoadFailure::NoSuchIndex) {
            // A wrong index still reports how many filters the DLL holds, which tells the caller
            // the valid range.
            EXPECT_EQ(loaded.filterCount, kTestFilterCount);
        }
        if (c.failure == LoadFailure::Unsupported) {
            EXPECT_FALSE(loaded.detail.empty());
        }
        // A refused load leaves nothing loaded, and Release must cope with being called in that
        // state.
        EXPECT_FALSE(backend.IsLoaded());
        backend.Release();
    }
}

TEST(FirstGenerationFilterLoad, DescribesTracksChecksAndButtons) {
    LoadedTestFilter f(kAddYFilter);
    const filter::FilterDescription& d = f->Description();
    EXPECT_EQ(d.name, L"Test add Y");
    EXPECT_EQ(d.info, L"Test add Y 1.0");
    EXPECT_EQ(d.types, FilterFlags::Video);
    // The settings come in the order tracks, checks, buttons. The size check is fatal because the
    // entries are indexed below.
    ASSERT_EQ(d.settings.size(), 3u);
    EXPECT_EQ(d.settings[0].kind, FilterSettingKind::Track);
    EXPECT_EQ(d.settings[0].name, L"Amount");
    EXPECT_EQ(d.settings[0].minimum, -4096);
    EXPECT_EQ(d.settings[0].maximum, 4096);
    EXPECT_EQ(d.settings[1].kind, FilterSettingKind::Check);
    EXPECT_EQ(d.settings[1].name, L"Bypass");
    EXPECT_EQ(d.settings[2].kind, FilterSettingKind::Button);
    // A track's value is held as a double and a check's as a bool; std::get throws if the type is
    // another.
    EXPECT_EQ(std::get<double>(f->Value(0)), 0.0);
    EXPECT_FALSE(std::get<bool>(f->Value(1)));
    EXPECT_TRUE(f->HasConfig());
    // The record is the filter's own table. The helper table, the window and the module handle
    // have to be filled in before the filter can use them, and the filter is active without any
    // call to SetActive.
    const fabi::FILTER* record = f->Record();
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->exfunc, nullptr);
    EXPECT_TRUE(::IsWindow(record->hwnd));
    EXPECT_NE(record->dll_hinst, nullptr);
    EXPECT_NE(record->flag & fabi::kFilterFlagActive, 0);
}

// Builds the expected sequence step by step beside the calls that cause it, then compares
// everything at the end. The full run is 17 entries: 2 for loading, 3 each for the track and the
// check, 1 for the button, 2 for each change of activity, 1 for the first frame and 3 for the
// release.
TEST(FirstGenerationFilterLoad, CallbacksAndMessagesComeWhenTheEditorSendsThem) {
    using E = TestFilterEventEntry;
    const auto message = [](UINT m) { return E{kEventMessage, static_cast<std::int32_t>(m)}; };
    std::vector<E> expected;
    const HeldTestFilterDll held;  // the record outlives the filter's release
    {
        LoadedTestFilter f(kAddYFilter);
        TestFilterControl& control = FilterControl();
        // The window exists from func_init on.
        expected = {{kEventInit, 0}, message(fabi::kWmFilterInit)};
        f->SetValue(0, 12.0);
        // The update callback comes before the two messages. The 0 added to the status is the
        // index of the track, and below that of the check.
        expected.insert(expected.end(), {{kEventUpdate, fabi::kFilterUpdateStatusTrack + 0},
                                         message(fabi::kWmFilterChangeParam), message(fabi::kWmFilterUpdate)});
        f->SetValue(1, true);
        expected.insert(expected.end(), {{kEventUpdate, fabi::kFilterUpdateStatusCheck + 0},
                                         message(fabi::kWmFilterChangeParam), message(fabi::kWmFilterUpdate)});
        f->SetValue(2, true);  // the button: pressed
        // The entry packs the message into the upper 16 bits and the button's number into the
        // lower ones: WM_COMMAND is 0x0111, which gives 0x01110000. A button causes neither an
        // update callback nor a change message.
        expected.push_back({kEventMessage, static_cast<std::int32_t>(WM_COMMAND * 0x10000 + 0)});
        f->SetActive(false);
        // Switching the filter on or off sends messages only; the update callback is not called.
        expected.insert(expected.end(), {message(fabi::kWmFilterChangeActive), message(fabi::kWmFilterUpdate)});
        f->SetActive(true);
        expected.insert(expected.end(), {message(fabi::kWmFilterChangeActive), message(fabi::kWmFilterUpdate)});
        const auto bgra = PatternBgra(4, 2);
        f->ProcessImage(bgra, 4, 2, {});
        f->ProcessImage(bgra, 4, 2, {});
        expected.push_back(message(fabi::kWmFilterFileOpen));  // once, before the first frame
        f->Release();
        // The file is closed before the filter is told to exit, and the exit callback comes last,
        // mirroring the loading, where the callback comes first.
        expected.insert(expected.end(),
                        {message(fabi::kWmFilterFileClose), message(fabi::kWmFilterExit), {kEventExit, 0}});
        ASSERT_EQ(control.eventCount, static_cast<std::int32_t>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(control.events[i].event, expected[i].event) << i;
            EXPECT_EQ(control.events[i].value, expected[i].value) << i;
        }
        // The value set earlier can still be read after the release.
        EXPECT_EQ(std::get<double>(f->Value(0)), 12.0);
    }
}

TEST(FirstGenerationFilterLoad, RangesAndNamesTheFilterRewritesAreReadAgain) {
    LoadedTestFilter f(kAddYFilter);
    // Allowed by the first range of -4096 to 4096 but far outside the narrow one, so the old value
    // cannot remain once the button is pressed.
    f->SetValue(0, 3000.0);
    f->SetValue(2, true);  // the button narrows the track to -100..100
    const FilterSetting& track = f->Description().settings[0];
    EXPECT_EQ(track.name, L"Amount (narrow)");
    EXPECT_EQ(track.minimum, -100);
    EXPECT_EQ(track.maximum, 100);
    EXPECT_EQ(std::get<double>(f->Value(0)), 100.0);  // the value the filter set
}

// Test runs have no display: the filter's window is then message-only, and
// the settings window, which would wait for a user, answers false at once.
TEST(FirstGenerationFilterLoad, WithoutADesktopTheSettingsWindowAnswersFalse) {
    LoadedTestFilter f(kAddYFilter);
    const HWND window = f->Record()->hwnd;
    ASSERT_TRUE(::IsWindow(window));
    // The parent of an ordinary top-level window is the desktop window, while a message-only
    // window has another parent. Equality therefore means a real window, and ShowConfig would
    // block the run.
    if (::GetAncestor(window, GA_PARENT) == ::GetDesktopWindow()) GTEST_SKIP() << "a desktop: the window would wait";
    EXPECT_FALSE(f->ShowConfig(nullptr));
    EXPECT_EQ(std::get<double>(f->Value(0)), 0.0);
}

TEST(FirstGenerationFilterLoad, IniValuesLastFromOneLoadToTheNext) {
    // The two-processor run of this program runs beside this one and would
    // count its loads in the same per-user file.
    if (kProcessorsLimited) GTEST_SKIP() << "the settings file is the other run's too";
    // Copied out of the block because the filter's record belongs to its DLL and may go with the
    // first load.
    std::int32_t first = 0;
    {
        LoadedTestFilter f(kIniFilter);
        first = FilterControl().iniLoads;
    }
    LoadedTestFilter f(kIniFilter);
    // The count lives in a settings file that outlasts the program, so only the difference between
    // two loads is known and not the number itself.
    EXPECT_EQ(FilterControl().iniLoads, first + 1);
    EXPECT_STREQ(FilterControl().iniText, "loaded before");
}

}  // namespace
