// Loading second-generation filters: the set-up exports, the table's texts
// and kinds, the list of a DLL's filters, the refusals with their texts,
// and one instance (func_create / func_destroy) per filter object.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins.hpp"
#include "support/beside_exe.hpp"
#include "support/test_filter2_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::BesideExe;
using kestrom::aviutl::plugins::testing::TestFilter2Dll;
using kestrom::aviutl::plugins::testing::TestHosting;

// Both objects share one load of the DLL: constructing the second leaves the version and
// initialise counters at 1, and the end is counted once for the pair.
TEST(SecondGenerationFilterLoad, SetsUpTheDllOnceAndDescribesTheTable) {
    KESTROM_SKIP_WHEN_HOSTED("reads the record of what the filter saw, in this process");
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    {
        FilterPlugin first(dll.Path(), 0, TestHosting());
        FilterPlugin second(dll.Path(), 0, TestHosting());
        EXPECT_EQ(dll.Seen().requiredVersionCalls, 1);
        EXPECT_EQ(dll.Seen().initializeCalls, 1);
        EXPECT_EQ(first.PluginName(), L"Test Filter 2");
        EXPECT_EQ(first.ToString(), L"Test Filter 2");
        EXPECT_EQ(first.PluginInfo(), L"Test Filter 2 version 1.0");
        EXPECT_EQ(first.PluginFilePath(), dll.Path());
        EXPECT_EQ(first.PluginFileName(), L"test_filter2_video.auf2");
        EXPECT_EQ(first.FilterTypes(), FilterFlags::Video | FilterFlags::FilterObject);
        EXPECT_TRUE(first.Active());
        // Having no configuration window is an ordinary answer, not an error, so ShowConfig must
        // return false here rather than throw.
        EXPECT_FALSE(first.HasConfig());
        EXPECT_FALSE(first.ShowConfig());
    }
    // Read only after the inner block has destroyed both objects. The dll helper is declared
    // outside that block so its record can still be read here.
    EXPECT_EQ(dll.Seen().uninitializeCalls, 1);
}

// The whole flag set is compared, so an extra flag fails as surely as a missing one. The resizer,
// for instance, must not also be reported as a filter object.
TEST(SecondGenerationFilterLoad, KindsFollowTheTableFlags) {
    const struct {
        const wchar_t* file;
        FilterFlags types;
    } cases[] = {
        {L"test_filter2_resize.auf2", FilterFlags::Video | FilterFlags::Resizes},
        {L"test_filter2_audio.auf2", FilterFlags::Audio | FilterFlags::FilterObject},
    };
    for (const auto& c : cases) {
        FilterPlugin plugin(BesideExe(c.file), 0, TestHosting());
        EXPECT_EQ(plugin.FilterTypes(), c.types) << ToUtf8(c.file);
    }
}

TEST(SecondGenerationFilterLoad, FilterNamesListsTheDllsFilters) {
    EXPECT_EQ(FilterPlugin::FilterNames(BesideExe(L"test_filter2_video.auf2"), TestHosting()),
              (std::vector<std::wstring>{L"Test Filter 2"}));
    // A filter without a name still takes its place in the list as one empty string. An empty list
    // would wrongly say that the DLL has no filters.
    EXPECT_EQ(FilterPlugin::FilterNames(BesideExe(L"test_filter2_null_texts.auf2"), TestHosting()), (std::vector<std::wstring>{L""}));
}

TEST(SecondGenerationFilterLoad, NullTextsGiveEmptyTexts) {
    // Empty texts are no reason to refuse a filter, so this construction has to succeed, unlike
    // the null table among the refusals below.
    FilterPlugin plugin(BesideExe(L"test_filter2_null_texts.auf2"), 0, TestHosting());
    EXPECT_EQ(plugin.PluginName(), L"");
    EXPECT_EQ(plugin.PluginInfo(), L"");
}

// Each refusal raises its kind with the filter's path in front of what failed.
TEST(SecondGenerationFilterLoad, RefusalsRaiseTheirKindsWithThePathAndWhatFailed) {
    // These two paths are built first because each serves twice, as the file to load and as the
    // start of the expected message.
    const std::wstring missing = BesideExe(L"no_such_filter.auf2");
    const std::wstring noExport = BesideExe(L"no_export_plugin.aui");
    const struct {
        const char* label;
        std::wstring path;
        // Zero in every row, so no refusal here can come from the index. ArgumentsAreChecked
        // covers that parameter.
        std::int32_t index;
        bool argument;  // ArgumentException rather than ApplicationException
        std::wstring message;
    } cases[] = {
        {"missing file", missing, 0, true, missing + L" は有効なAviUtlフィルタプラグインではありません。"},
        {"no table export", noExport, 0, true, noExport + L" は有効なAviUtlフィルタプラグインではありません。"},
        {"null table", BesideExe(L"test_filter2_null_table.auf2"), 0, false,
         BesideExe(L"test_filter2_null_table.auf2") + L" からインタフェースを取得できませんでした。"},
        {"video flag without its entry", BesideExe(L"test_filter2_no_video_entry.auf2"), 0, false,
         BesideExe(L"test_filter2_no_video_entry.auf2") + L" からインタフェースを取得できませんでした。"},
    };
    // Expectations rather than assertions are used in the loop, so one failing row does not keep
    // the later rows from being tried.
    for (const auto& c : cases) {
        try {
            FilterPlugin plugin(c.path, c.index, TestHosting());
            ADD_FAILURE() << c.label << ": loaded";
        } catch (const ArgumentException& e) {
            // Each handler compares the row's flag with the kind it caught, so an error of the
            // wrong kind fails even when its text is right.
            EXPECT_TRUE(c.argument) << c.label;
            EXPECT_EQ(e.Message(), c.message) << c.label;
            EXPECT_EQ(e.ParamName(), L"path") << c.label;
        } catch (const ApplicationException& e) {
            EXPECT_FALSE(c.argument) << c.label;
            EXPECT_EQ(e.Message(), c.message) << c.label;
        }
    }
}

TEST(SecondGenerationFilterLoad, ArgumentsAreChecked) {
    // The cast gives the null a definite pointer type, so the constructor call is resolved for a
    // wide string pointer.
    EXPECT_THROW(FilterPlugin(static_cast<const wchar_t*>(nullptr), 0, TestHosting()), ArgumentNullException);
    EXPECT_THROW(FilterPlugin(BesideExe(L"test_filter2_video.auf2"), -1, TestHosting()), ArgumentOutOfRangeException);
    // This DLL lists a single filter, so 1 is the first index past the end. The error is caught by
    // hand because its parameter name and rejected value are checked too.
    try {
        FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 1, TestHosting());
        ADD_FAILURE() << "index 1 loaded";
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), L"index");
        EXPECT_EQ(e.ActualValue(), 1);
    }
}

TEST(SecondGenerationFilterLoad, EachObjectIsOneInstanceWithItsOwnUserdata) {
    KESTROM_SKIP_WHEN_HOSTED("reads the record of what the filter saw, in this process");
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    // A 2 x 2 frame of four bytes per pixel, 16 bytes in all.
    const std::vector<std::uint8_t> frame(4 * 2 * 2, 0x40);
    std::int64_t firstEffect = 0;
    {
        FilterPlugin first(dll.Path(), 0, TestHosting());
        EXPECT_EQ(dll.Seen().creates, 1);
        // Kept now, because creating the second object overwrites the last created id in the
        // record.
        firstEffect = dll.Seen().lastCreatedEffect;
        FilterPlugin second(dll.Path(), 0, TestHosting());
        EXPECT_EQ(dll.Seen().creates, 2);
        EXPECT_NE(dll.Seen().lastCreatedEffect, firstEffect);

        first.ProcessImage(frame, 2, 2);
        // The second instance is the newer one, yet the call must reach the first: each object
        // passes its own effect, not the latest.
        EXPECT_EQ(dll.Seen().effectId, firstEffect);
        EXPECT_TRUE(dll.Seen().userdataMatched);
        second.ProcessImage(frame, 2, 2);
        // Nothing was created since the second object, so the last created id is still its own.
        EXPECT_EQ(dll.Seen().effectId, dll.Seen().lastCreatedEffect);
        EXPECT_TRUE(dll.Seen().userdataMatched);

        first.Dispose();
        EXPECT_EQ(dll.Seen().destroys, 1);
        EXPECT_EQ(dll.Seen().lastDestroyedEffect, firstEffect);
        EXPECT_TRUE(dll.Seen().destroyedUserdataMatched);
        // Disposing twice must not destroy the instance twice, so the count stays at 1.
        first.Dispose();
        EXPECT_EQ(dll.Seen().destroys, 1);
        // A released filter hands nothing back and keeps its description.
        EXPECT_TRUE(first.ProcessImage(frame, 2, 2).bgra.empty());
        EXPECT_EQ(first.PluginName(), L"Test Filter 2");
    }
    // Two objects give two destroys: the first object's destructor adds none after its Dispose,
    // and the second's adds one.
    EXPECT_EQ(dll.Seen().destroys, 2);
    // Destroyed before the DLL's end.
    EXPECT_EQ(dll.Seen().uninitializeCalls, 1);
}

}  // namespace
