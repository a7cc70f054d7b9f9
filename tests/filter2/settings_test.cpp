// The settings of a second-generation filter: every item kind the plug-in
// declares, in its order, current and legacy forms; values by index and by
// name with their checks; the value the plug-in sees during the call; data
// the plug-in writes; the settings as text and back.

#include <windows.h>

#include <gtest/gtest.h>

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

using Kind = FilterSettingKind;

// One row of the expected list. Kinds without a numeric range, such as File, Text or Button, are
// expected with minimum and maximum 0 and step 1, so every row can be compared field by field
// whatever its kind.
struct Expected {
    Kind kind;
    std::wstring name;
    double minimum, maximum, step, defaultValue;
};

// The positions in this list matter beyond this test: the checks below and
// ValuesAreCheckedAgainstTheirItems address items by index, for example 1 for 赤, 10 for 方式 and 15
// for Counter. An item inserted into the plug-in's table shifts all that follow.
TEST(SecondGenerationFilterSettings, EveryItemIsListedInThePluginsOrder) {
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    const std::vector<Expected> expected = {
        {Kind::Check, L"反転", 0, 1, 1, 0},
        // The track group's tracks, each in its place.
        {Kind::Track, L"赤", 0, 200, 0.1, 100},
        {Kind::Track, L"緑", 0, 200, 0.1, 100},
        {Kind::Track, L"青", 0, 200, 0.1, 100},
        {Kind::Track, L"Legacy", 0, 10, 1, 5},
        {Kind::Track, L"Fine", -1, 1, 0.01, 0.5},
        {Kind::Check, L"Sections", 0, 1, 1, 1},
        {Kind::Check, L"OldSection", 0, 1, 1, 0},
        {Kind::Check, L"Grow", 0, 1, 1, 0},
        {Kind::Color, L"色", 0, 0xFFFFFF, 1, 0x112233},
        {Kind::Select, L"方式", 0, 0, 1, 3},
        {Kind::File, L"ファイル", 0, 0, 1, 0},
        {Kind::Text, L"名前", 0, 0, 1, 0},
        {Kind::Text, L"メモ", 0, 0, 1, 0},
        {Kind::Text, L"フォルダ", 0, 0, 1, 0},
        {Kind::Data, L"Counter", 0, 0, 1, 0},
        {Kind::Group, L"詳細", 0, 0, 1, 1},
        {Kind::Button, L"押す", 0, 0, 1, 0},
        {Kind::Separator, L"見出し", 0, 0, 1, 0},
        {Kind::Unknown, L"謎", 0, 0, 1, 0},
        {Kind::Group, L"", 0, 0, 1, 1},
    };
    const auto& settings = plugin.Settings();
    // Fatal on purpose: the loop indexes settings up to expected.size(), and a shorter list would
    // be read past its end.
    ASSERT_EQ(settings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adds the row number to a failure, since the comparisons below do not say which item they
        // belong to.
        SCOPED_TRACE(i);
        EXPECT_EQ(settings[i].kind, expected[i].kind);
        EXPECT_EQ(settings[i].name, expected[i].name);
        // The doubles are compared exactly, so a step of 0.1 must arrive as the double 0.1; a
        // detour through float would already fail here.
        EXPECT_EQ(settings[i].minimum, expected[i].minimum);
        EXPECT_EQ(settings[i].maximum, expected[i].maximum);
        EXPECT_EQ(settings[i].step, expected[i].step);
        EXPECT_EQ(settings[i].defaultValue, expected[i].defaultValue);
    }
    // The select list the plug-in fills in its initialisation.
    EXPECT_EQ(settings[10].choices, (std::vector<std::pair<std::wstring, std::int32_t>>{
                                        {L"速い", 1}, {L"きれい", 5}, {L"普通", 3}}));
    // The length is spelled out because the filter text holds NUL characters, and a plain literal
    // would end after "Images". It counts 7 + 12 + 4 for the three parts with their NULs and 3 for
    // the last "*.*", which makes 26 without the final terminator.
    EXPECT_EQ(settings[11].fileFilter, std::wstring(L"Images\0*.png;*.bmp\0All\0*.*", 26));
    EXPECT_EQ(settings[15].dataSize, 4);
    // The text and data defaults do not fit the numeric defaultValue, which is 0 for them in the
    // table above, so they are read as values. Counter starts as the four bytes of a little-endian
    // 7.
    EXPECT_EQ(std::get<std::wstring>(plugin.Value(12)), L"初期値");
    EXPECT_EQ(std::get<std::wstring>(plugin.Value(13)), L"a\nb");
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(plugin.Value(15)), (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

TEST(SecondGenerationFilterSettings, ItemsWithoutNamesOrOfUnknownKindsAreListedNotFollowed) {
    FilterPlugin plugin(BesideExe(L"test_filter2_null_texts.auf2"), 0, TestHosting());
    const auto& settings = plugin.Settings();
    // One track without a name, four items listed as Unknown and the check "After" make six. The
    // loop below therefore looks at i + 1, which runs from 1 to 4.
    ASSERT_EQ(settings.size(), 6u);
    EXPECT_EQ(settings[0].kind, Kind::Track);
    EXPECT_EQ(settings[0].name, L"");
    const Kind unknowns[] = {Kind::Unknown, Kind::Unknown, Kind::Unknown, Kind::Unknown};
    const wchar_t* names[] = {L"NoType", L"Future", L"EmptyGroup", L"Huge"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(settings[i + 1].kind, unknowns[i]) << i;
        EXPECT_EQ(settings[i + 1].name, names[i]) << i;
        // An Unknown item can be neither read nor set: the first call asks for its value, the
        // second tries to store one.
        EXPECT_THROW(plugin.Value(static_cast<std::int32_t>(i + 1)), ArgumentException) << i;
        EXPECT_THROW(plugin.Value(static_cast<std::int32_t>(i + 1), FilterValue(1.0)), ArgumentException) << i;
    }
    // The check behind the Unknown items is still found, so listing does not stop at an item it
    // cannot interpret.
    EXPECT_EQ(std::get<bool>(plugin.Value(L"After")), true);
}

TEST(SecondGenerationFilterSettings, ValuesAreCheckedAgainstTheirItems) {
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    // Each row is one assignment that must throw. The item numbers are positions in the list of
    // the first test: item 5 is Fine with the range -1 to 1, so -1.01 lies just below it, and item
    // 10 offers only 1, 5 and 3, so 2 is no choice. A value of the wrong type is a different error
    // from a value of the right type outside its limits.
    const struct {
        const char* label;
        std::int32_t item;
        FilterValue value;
        bool outOfRange;  // ArgumentOutOfRangeException rather than ArgumentException
    } refused[] = {
        {"track above its range", 1, 200.5, true},
        {"track below its range", 5, -1.01, true},
        {"track given text", 1, std::wstring(L"1"), false},
        {"check given a number", 0, 1.0, false},
        {"colour beyond 24 bits", 9, std::uint32_t{0x1000000}, true},
        {"select value among no choice", 10, std::int32_t{2}, true},
        {"select given its index as a double", 10, 1.0, false},
        {"file given bytes", 11, std::vector<std::uint8_t>{1}, false},
        {"data above 16 KB", 15, std::vector<std::uint8_t>(16 * 1024 + 1), true},
        {"group", 16, true, false},
        {"button", 17, true, false},
    };
    for (const auto& c : refused) {
        if (c.outOfRange) {
            EXPECT_THROW(plugin.Value(c.item, c.value), ArgumentOutOfRangeException) << c.label;
        } else {
            EXPECT_THROW(plugin.Value(c.item, c.value), ArgumentException) << c.label;
        }
    }
    // The plug-in lists 21 items, so 20 is the last index and 21 the first one refused. An unknown
    // name has no range to be outside of and gives the plain ArgumentException.
    EXPECT_THROW(plugin.Value(21), ArgumentOutOfRangeException);
    EXPECT_THROW(plugin.Value(-1, FilterValue(true)), ArgumentOutOfRangeException);
    EXPECT_THROW(plugin.Value(L"ない"), ArgumentException);
    // Nothing refused was kept.
    EXPECT_EQ(std::get<double>(plugin.Value(1)), 100);
    EXPECT_EQ(std::get<std::int32_t>(plugin.Value(10)), 3);
    // Accepted forms: an integer for a track, an int32 for a colour.
    plugin.Value(L"赤", std::int32_t{150});
    // The integer was stored as the track's own type: std::get<double> throws if the value still
    // holds an int32. The colour below is likewise read back as a uint32.
    EXPECT_EQ(std::get<double>(plugin.Value(L"赤")), 150);
    plugin.Value(9, std::int32_t{0xABCDEF});
    EXPECT_EQ(std::get<std::uint32_t>(plugin.Value(9)), 0xABCDEFu);
}

TEST(SecondGenerationFilterSettings, ThePluginSeesTheValuesSetDuringTheCall) {
    KESTROM_SKIP_WHEN_HOSTED("reads the record of what the filter saw, in this process");
    // Declared before the plug-in, so it is destroyed after it, and the record that Seen returns
    // stays available while the filter exists.
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    FilterPlugin plugin(dll.Path(), 0, TestHosting());
    // The tracks and checks get values other than their defaults, so a value that never reached
    // the plug-in shows up. 青 is left alone, and tracks[2] must then still be its default of 100.
    plugin.Value(L"赤", 12.5);
    plugin.Value(L"緑", 0.0);
    plugin.Value(L"Legacy", 9.0);
    plugin.Value(L"Fine", -0.25);
    plugin.Value(L"Sections", false);
    plugin.Value(L"OldSection", true);
    plugin.Value(L"色", std::uint32_t{0x123456});
    plugin.Value(L"方式", std::int32_t{5});
    plugin.Value(L"ファイル", std::wstring(L"C:\\画像\\a.png"));
    plugin.Value(L"名前", std::wstring(L"ねこ"));
    plugin.Value(L"メモ", std::wstring(L"x\ty"));
    plugin.Value(L"フォルダ", std::wstring(L"C:\\tmp"));
    plugin.Value(L"Counter", std::vector<std::uint8_t>{40, 0, 0, 0});
    // One BGRA pixel is enough: the call matters here, not the picture.
    const std::vector<std::uint8_t> frame(4, 0);
    plugin.ProcessImage(frame, 1, 1);
    const auto& seen = dll.Seen();
    EXPECT_EQ(seen.tracks[0], 12.5);
    EXPECT_EQ(seen.tracks[1], 0);
    EXPECT_EQ(seen.tracks[2], 100);
    EXPECT_EQ(seen.tracks[3], 9);
    EXPECT_EQ(seen.tracks[4], -0.25);
    EXPECT_EQ(seen.checks[1], 0);
    EXPECT_EQ(seen.checks[2], 1);
    EXPECT_EQ(seen.color, 0x123456);
    EXPECT_EQ(seen.select, 5);
    // Wrapped in std::wstring so that the characters are compared and not the addresses.
    EXPECT_EQ(std::wstring(seen.file), L"C:\\画像\\a.png");
    EXPECT_EQ(std::wstring(seen.string), L"ねこ");
    EXPECT_EQ(std::wstring(seen.text), L"x\ty");
    EXPECT_EQ(std::wstring(seen.folder), L"C:\\tmp");
    EXPECT_EQ(seen.dataSize, 4);
    // The bytes 40, 0, 0, 0 read as a little-endian 40. The plug-in records the number before it
    // counts, so it saw 40 while 41 is what remains.
    EXPECT_EQ(seen.data, 40);
    // The plug-in counted the call in its data item: the write is kept.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(plugin.Value(L"Counter")), (std::vector<std::uint8_t>{41, 0, 0, 0}));
}

// Two objects of one table take turns on its records: each call sees its
// own object's values, and a later object starts from the plug-in's defaults.
TEST(SecondGenerationFilterSettings, ObjectsOfOneTableKeepTheirOwnValues) {
    KESTROM_SKIP_WHEN_HOSTED("reads the record of what the filter saw, in this process");
    TestFilter2Dll dll(L"test_filter2_video.auf2");
    const std::vector<std::uint8_t> frame(4, 0);
    {
        FilterPlugin first(dll.Path(), 0, TestHosting());
        FilterPlugin second(dll.Path(), 0, TestHosting());
        first.Value(L"赤", 1.0);
        first.Value(L"名前", std::wstring(L"first"));
        // The second object sets only the track. Its name must therefore come out as the default
        // below, and not as the "first" that the other object's call has just used.
        second.Value(L"赤", 2.0);
        first.ProcessImage(frame, 1, 1);
        EXPECT_EQ(dll.Seen().tracks[0], 1);
        EXPECT_EQ(std::wstring(dll.Seen().string), L"first");
        second.ProcessImage(frame, 1, 1);
        EXPECT_EQ(dll.Seen().tracks[0], 2);
        EXPECT_EQ(std::wstring(dll.Seen().string), L"初期値");
        // Created after both calls have put their own values into the shared records. It must read
        // 100, and neither the 1 nor the 2 used by the objects before it.
        FilterPlugin third(dll.Path(), 0, TestHosting());
        EXPECT_EQ(std::get<double>(third.Value(L"赤")), 100);
        EXPECT_EQ(std::get<std::wstring>(third.Value(L"名前")), L"初期値");
    }
    // With the DLL still loaded (the test holds it), a new object reads the
    // plug-in's own defaults again.
    FilterPlugin later(dll.Path(), 0, TestHosting());
    EXPECT_EQ(std::get<double>(later.Value(L"赤")), 100);
    // The calls above counted in the data of their own objects, so the counter begins at 7 again.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(later.Value(L"Counter")), (std::vector<std::uint8_t>{7, 0, 0, 0}));
}

TEST(SecondGenerationFilterSettings, SettingsRoundTripAsText) {
    FilterPlugin plugin(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    plugin.Value(L"赤", 0.1);
    plugin.Value(L"反転", true);
    plugin.Value(L"色", std::uint32_t{0x0000FF});
    plugin.Value(L"方式", std::int32_t{1});
    // Tabs and line breaks also separate the fields and lines of the saved text, so they have to
    // survive as content; the backslash is there as a likely escape character.
    plugin.Value(L"メモ", std::wstring(L"行1\n行2\t\\"));
    // Five bytes, one more than the size the plug-in declares: the length of the data is part of
    // what must come back.
    plugin.Value(L"Counter", std::vector<std::uint8_t>{0xFF, 1, 2, 3, 4});
    const std::string text = plugin.SaveSettings();

    FilterPlugin other(BesideExe(L"test_filter2_video.auf2"), 0, TestHosting());
    ASSERT_TRUE(other.LoadSettings(text));
    for (std::size_t i = 0; i < plugin.Settings().size(); ++i) {
        const Kind kind = plugin.Settings()[i].kind;
        // These kinds have no value to compare, and reading an Unknown item throws.
        if (kind == Kind::Group || kind == Kind::Button || kind == Kind::Separator || kind == Kind::Unknown) continue;
        // Compares the variants, so the type held must match as well as the content.
        EXPECT_EQ(other.Value(static_cast<std::int32_t>(i)), plugin.Value(static_cast<std::int32_t>(i))) << i;
    }
    EXPECT_EQ(other.SaveSettings(), text);

    // Texts of other filters, or edited out of range, are refused whole.
    std::string outOfRange = text;
    // Turns the 0.1 of 赤 into 999, beyond its maximum of 200. The saved text must contain "0.1",
    // because replace throws when find comes back with npos.
    outOfRange.replace(outOfRange.find("0.1"), 3, "999");
    // In turn: no text at all, a lone header line with another number, a value out of range, and a
    // good text followed by a line for item 99, which a list of 21 does not have.
    const std::string refused[] = {"", "kestrom-filter-settings 2\n", outOfRange, text + "99\ttrack\tx\t1\n"};
    for (const auto& bad : refused) EXPECT_FALSE(other.LoadSettings(bad)) << bad;
    EXPECT_EQ(other.SaveSettings(), text);
}

}  // namespace
