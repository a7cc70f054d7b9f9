// The room a host gives one raw frame, for any dimensions a file declares:
// exact for real sizes, the largest 64-bit value where the product leaves 64
// bits (the undefined-behaviour sanitizer of the native build watches the
// arithmetic).

#include "host_frame_bytes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "avi_builder.hpp"

namespace {

using namespace kestrom::examples::avi;
using namespace avi_test;

struct RoomCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bits;
    std::uint64_t expected;
};

constexpr std::uint64_t kNoRoom = std::numeric_limits<std::uint64_t>::max();

class HostFrameRoom : public testing::TestWithParam<RoomCase> {};

TEST_P(HostFrameRoom, IsTheRowsAtLeastSixBytesAPixel) {
    const RoomCase& c = GetParam();
    EXPECT_EQ(HostFrameBufferBytes(BitmapInfoHeader(c.width, c.height, c.bits, 0)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFrameRoom,
    testing::Values(RoomCase{"Rgb24", 4, 2, 24, 24 * 2},
                    RoomCase{"OddWidthPadsTheRow", 3, 2, 24, 20 * 2},
                    RoomCase{"TopDown", 4, -2, 32, 24 * 2},
                    RoomCase{"WideBitsCount", 4, 2, 64, 32 * 2},
                    // 65535 bits x (2^31 - 1) pixels a row, 2^31 - 1 rows.
                    RoomCase{"HugeLeaves64Bits", 0x7FFFFFFF, 0x7FFFFFFF, 65535, kNoRoom},
                    RoomCase{"HugeTopDown", 0x7FFFFFFF, -0x7FFFFFFF, 65535, kNoRoom},
                    RoomCase{"LargestHeightFits", 1, std::numeric_limits<std::int32_t>::min(), 48,
                             std::uint64_t{8} << 31}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostFrameRoom, AShortHeaderHasNone) { EXPECT_EQ(HostFrameBufferBytes(Bytes(39)), 0u); }

}  // namespace
