// The keys and values of a second-generation output plug-in's project
// configuration: the store's rules and the file that carries it across loads.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "output/second_generation/project_config.hpp"

namespace kestrom::aviutl::plugins::output {
namespace {

// Pins down how ProjectConfig stores values and how its text form is written and read back. The
// store tests cover replacing, sizes and refused writes; the file tests cover a round trip, the
// exact text, tolerant reading and refusal. Bytes supplies repeatable binary data, i * 13 + seed
// cut to 8 bits, so a lost or shifted byte shows up.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed = 0) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

TEST(ProjectConfigStore, AKeyHoldsOneValueOfOneKind) {
    ProjectConfig config;
    EXPECT_EQ(config.String("k"), nullptr);
    config.SetString("k", "first");
    ASSERT_NE(config.String("k"), nullptr);
    EXPECT_EQ(*config.String("k"), "first");
    config.SetString("k", "second");
    EXPECT_EQ(*config.String("k"), "second");

    // Binary replaces the string; each getter answers only for its own kind.
    const std::vector<std::uint8_t> data = Bytes(5);
    EXPECT_TRUE(config.SetBinary("k", data));
    EXPECT_EQ(config.String("k"), nullptr);
    std::array<std::uint8_t, 5> out{};
    EXPECT_TRUE(config.Binary("k", out));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
    config.SetString("k", "text");
    // The buffer still has the 5 bytes of the replaced value, so the read can fail only because
    // the key now holds text.
    EXPECT_FALSE(config.Binary("k", out));
    // Three replacements across both kinds leave one entry, so the kinds share one set of keys.
    EXPECT_EQ(config.Size(), 1u);

    config.Clear();
    EXPECT_TRUE(config.Empty());
    EXPECT_EQ(config.String("k"), nullptr);
}

TEST(ProjectConfigStore, BinaryReadsOnlyAtTheExactSizeAndWritesAtMost4096Bytes) {
    ProjectConfig config;
    ASSERT_TRUE(config.SetBinary("b", Bytes(16)));
    // One byte to either side of the stored 16. The 0xEE filler does not occur in Bytes(16), so
    // even a partial copy into a refused buffer would show.
    std::vector<std::uint8_t> smaller(15, 0xEE), larger(17, 0xEE), exact(16);
    EXPECT_FALSE(config.Binary("b", smaller));
    EXPECT_FALSE(config.Binary("b", larger));
    EXPECT_EQ(smaller, std::vector<std::uint8_t>(15, 0xEE)) << "a refused read leaves the buffer alone";
    EXPECT_TRUE(config.Binary("b", exact));
    EXPECT_EQ(exact, Bytes(16));

    EXPECT_TRUE(config.SetBinary("max", Bytes(ProjectConfig::kMaxBinaryBytes)));
    // Aimed at a key that already has a value, so the read after it can show that the 16 old bytes
    // survived the refusal.
    EXPECT_FALSE(config.SetBinary("b", Bytes(ProjectConfig::kMaxBinaryBytes + 1)));
    EXPECT_TRUE(config.Binary("b", exact)) << "a refused write keeps the old value";

    // An empty value is a value: read back with size 0.
    EXPECT_TRUE(config.SetBinary("empty", {}));
    EXPECT_TRUE(config.Binary("empty", std::span<std::uint8_t>{}));
    // The counterpart of the read above: with the same empty buffer, only the return value tells
    // an empty value from a missing key.
    EXPECT_FALSE(config.Binary("unset", std::span<std::uint8_t>{}));
}

TEST(ProjectConfigFile, EveryKindOfKeyAndValueSurvivesTheFile) {
    ProjectConfig config;
    config.SetString("quality", "high");
    config.SetString("", "empty key");
    config.SetString("empty value", "");
    // Holds the characters the format itself uses: the space between fields, line breaks and the
    // percent sign. Written unescaped, %41 would come back as the letter A.
    config.SetString("spaces and\ttabs\nand lines", "a b\r\nc %41 100%");
    config.SetString("\xE8\xA8\xAD\xE5\xAE\x9A", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xAC");
    // Not UTF-8: a lone continuation, a cut sequence, an overlong form, a
    // surrogate and a byte above U+10FFFF's leads.
    config.SetString("bad\x80", "\xE6\x97 \xC0\xAF \xED\xA0\x80 \xF5\x80\x80\x80 \xFF");
    // 13 is odd, so 256 steps of it give each byte value exactly once.
    config.SetBinary("bin", Bytes(256));
    config.SetBinary("bin empty", {});
    config.SetBinary("bin max", Bytes(ProjectConfig::kMaxBinaryBytes, 7));

    // Nine keys must give ten line ends, which holds only if the line breaks inside the key and
    // the value above are escaped.
    const std::string text = config.Serialize();
    const std::optional<ProjectConfig> back = ProjectConfig::Parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, config);
    // One header line and one line per key.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + static_cast<long>(config.Size()));
}

TEST(ProjectConfigFile, TextIsUtf8WithReadableKeysSortedOnePerLine) {
    // Keys go in out of order so that the sorting is visible. The expected text follows the key,
    // not the kind letter in front of it, and bytes above 0x7F come after ASCII.
    ProjectConfig config;
    config.SetString("zoom", "2");
    config.SetString("\xE8\xA8\xAD\xE5\xAE\x9A", "\xE6\x97\xA5\xE6\x9C\xAC");
    config.SetString("a key", "50% off");
    // Bytes that are not UTF-8 become lower-case escapes, while the valid Japanese text stays
    // readable.
    config.SetString("raw", "\xFF\x80");
    config.SetBinary("data", std::vector<std::uint8_t>{0x00, 0xAB, 0xFF});
    EXPECT_EQ(config.Serialize(),
              "kestrom output plug-in project configuration 1\n"
              "s a%20key 50%25%20off\n"
              "b data 00abff\n"
              "s raw %ff%80\n"
              "s zoom 2\n"
              "s \xE8\xA8\xAD\xE5\xAE\x9A \xE6\x97\xA5\xE6\x9C\xAC\n");
}

TEST(ProjectConfigFile, ReadsLineEndingsOfEitherKindAndEmptyLines) {
    // Reading is looser than writing: it takes escapes for letters that need none, where 41 and 4a
    // give A and J, and hex digits in either case.
    const std::optional<ProjectConfig> config = ProjectConfig::Parse(
        "kestrom output plug-in project configuration 1\r\n\r\ns a %41%4a\r\nb c 0A0b\r\n\n");
    ASSERT_TRUE(config.has_value());
    ASSERT_NE(config->String("a"), nullptr);
    EXPECT_EQ(*config->String("a"), "AJ");
    std::array<std::uint8_t, 2> c{};
    EXPECT_TRUE(config->Binary("c", c));
    EXPECT_EQ(c[0], 0x0A);
    EXPECT_EQ(c[1], 0x0B);
    // The header alone, even without a line end, is a complete file with no keys.
    EXPECT_TRUE(ProjectConfig::Parse("kestrom output plug-in project configuration 1")->Empty());
}

TEST(ProjectConfigFile, RefusesTextThatIsNotSuchAFile) {
    const std::string header = "kestrom output plug-in project configuration 1\n";
    // One byte over the limit, 8194 digits, and otherwise well formed, so only its size can get it
    // refused.
    const std::string bigBinary = "b k " + std::string((ProjectConfig::kMaxBinaryBytes + 1) * 2, '0') + "\n";
    // One bad line refuses the whole text instead of being skipped. The last two cases show that a
    // repeated key is an error in a file, even across kinds, although the setters simply replace.
    for (const std::string& text : {
             std::string(),
             std::string("kestrom output plug-in project configuration 2\ns a b\n"),
             std::string("\xEF\xBB\xBF") + header,  // a byte-order mark
             header + "x a b\n",                     // unknown kind
             header + "sa b\n",
             header + "s novalue\n",
             header + "s a %4\n",                    // cut escape
             header + "s a %zz\n",
             header + "b a 0\n",                     // odd hex
             header + "b a 0g\n",
             header + bigBinary,
             header + "s a 1\ns a 2\n",              // a key twice
             header + "s a 1\nb a 00\n",
         }) {
        EXPECT_FALSE(ProjectConfig::Parse(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::output
