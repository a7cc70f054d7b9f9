// The AVI output plug-in's table and its configuration bytes, through the
// real DLL. The settings dialog is never opened: there is no display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "avi_output_config.hpp"
#include "avi_output_plugin/loaded_avi_output.hpp"

namespace {

using namespace kestrom::examples::avi_output;
using namespace kestrom::examples::avi_output::testing;

class AviOutputPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin.Table(), nullptr) << "avi_output.auo did not load"; }

    // Asks for the size with a null buffer first, then fetches that many bytes. A size of zero or
    // less gives an empty vector. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    std::vector<std::uint8_t> GetConfig() const {
        const int size = plugin.Table()->configGetFunc(nullptr, 0);
        std::vector<std::uint8_t> bytes(size > 0 ? size : 0);
        EXPECT_EQ(plugin.Table()->configGetFunc(bytes.data(), size), size);
        return bytes;
    }
    // Takes a copy, so the plug-in gets a writable buffer and the caller's bytes stay unchanged.
    // The result is above 0 when the record is taken and 0 when it is refused.
    int SetConfig(std::vector<std::uint8_t> bytes) const {
        return plugin.Table()->configSetFunc(bytes.data(), static_cast<int>(bytes.size()));
    }

    LoadedAviOutput plugin;
};

std::vector<std::uint8_t> Bytes(const AviOutputConfig& config) {
    std::vector<std::uint8_t> bytes(sizeof config);
    std::memcpy(bytes.data(), &config, sizeof config);
    return bytes;
}

TEST_F(AviOutputPlugin, TableDescribesAnAviWriterForVideoAndAudioWithAllEntries) {
    const auto& t = *plugin.Table();
    // Bit 1 for video plus bit 2 for audio.
    EXPECT_EQ(t.typeFlags, 3);
    EXPECT_STREQ(t.pluginName, "AVI File Writer");
    // The literal's own terminator supplies the closing empty text, and sizeof includes it: 17 + 6
    // + 1 = 24 bytes. A string comparison would stop at the first zero.
    const char filter[] = "AVI File (*.avi)\0*.avi\0";
    EXPECT_EQ(std::memcmp(t.fileFilter, filter, sizeof filter), 0) << "two texts, then an empty one";
    EXPECT_NE(std::string(t.pluginInfo).find("AVI"), std::string::npos);
    EXPECT_NE(t.outputFunc, nullptr);
    EXPECT_NE(t.configFunc, nullptr);
    EXPECT_NE(t.configGetFunc, nullptr);
    EXPECT_NE(t.configSetFunc, nullptr);
    EXPECT_EQ(t.outputFunc(nullptr), 0) << "no job record";
}

TEST_F(AviOutputPlugin, FreshLoadHandsOutTheDefaultRecordAfterASizeQuery) {
    EXPECT_EQ(plugin.Table()->configGetFunc(nullptr, 0), static_cast<int>(sizeof(AviOutputConfig)));
    EXPECT_EQ(GetConfig(), Bytes(DefaultAviOutputConfig()));
}

TEST_F(AviOutputPlugin, BytesHandedBackAreTakenAndHandedOutAgain) {
    AviOutputConfig yuy2 = DefaultAviOutputConfig();
    yuy2.video = VideoChoice::Yuy2;
    EXPECT_GT(SetConfig(Bytes(yuy2)), 0);
    EXPECT_EQ(GetConfig(), Bytes(yuy2));
    // Going back to the default shows that a later record replaces an earlier one.
    EXPECT_GT(SetConfig(Bytes(DefaultAviOutputConfig())), 0);
    EXPECT_EQ(GetConfig(), Bytes(DefaultAviOutputConfig()));
}

TEST_F(AviOutputPlugin, GetIntoABufferTooSmallWritesNothing) {
    // One byte short of the record; the 0xCC filling reveals even a partial write.
    std::vector<std::uint8_t> small(sizeof(AviOutputConfig) - 1, 0xCC);
    EXPECT_EQ(plugin.Table()->configGetFunc(small.data(), static_cast<int>(small.size())), 0);
    EXPECT_EQ(small, std::vector<std::uint8_t>(sizeof(AviOutputConfig) - 1, 0xCC));
}

struct BadBytes {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Starts from the YUY2 record, not the default, so that bytes wrongly accepted would show in the
// settings read back. The position must lie inside the record.
std::vector<std::uint8_t> Changed(std::size_t at, std::uint8_t value) {
    AviOutputConfig yuy2 = DefaultAviOutputConfig();
    yuy2.video = VideoChoice::Yuy2;
    std::vector<std::uint8_t> bytes = Bytes(yuy2);
    bytes[at] = value;
    return bytes;
}

// Cuts the YUY2 record or extends it with zero bytes; the part that remains is valid, so the size
// is what is wrong.
std::vector<std::uint8_t> Resized(std::size_t size) {
    AviOutputConfig yuy2 = DefaultAviOutputConfig();
    yuy2.video = VideoChoice::Yuy2;
    const std::vector<std::uint8_t> record = Bytes(yuy2);
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(record.begin(), std::min(size, record.size()), bytes.begin());
    return bytes;
}

class AviOutputPluginBadConfig : public AviOutputPlugin, public ::testing::WithParamInterface<BadBytes> {};

TEST_P(AviOutputPluginBadConfig, AreRefusedAndLeaveTheSettingsAlone) {
    const std::vector<std::uint8_t> before = GetConfig();
    EXPECT_EQ(SetConfig(GetParam().bytes), 0);
    EXPECT_EQ(GetConfig(), before);
}

// Each changed record differs from a valid one in a single byte, at 0, 4 or 8, so each check is
// tested by itself.
INSTANTIATE_TEST_SUITE_P(
    Records, AviOutputPluginBadConfig,
    ::testing::Values(BadBytes{"Empty", {}}, BadBytes{"OneByteShort", Resized(sizeof(AviOutputConfig) - 1)},
                      BadBytes{"OneByteLong", Resized(sizeof(AviOutputConfig) + 1)},
                      BadBytes{"ForeignMagic", Changed(0, 'X')}, BadBytes{"LaterVersion", Changed(4, 2)},
                      BadBytes{"UnknownVideoChoice", Changed(8, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AviOutputPlugin, NullBytesAreRefused) {
    // The size is right, leaving the null pointer as the reason to refuse.
    EXPECT_EQ(plugin.Table()->configSetFunc(nullptr, static_cast<int>(sizeof(AviOutputConfig))), 0);
}

}  // namespace
