#pragma once

// The flags and format codes of the second-generation input records
// (plugin_abi/second_generation_input_abi.hpp): plain numbers, the same in a
// build of either bitness.

#include <cstdint>

namespace kestrom::aviutl::plugins::abi2 {

// INPUT_PLUGIN_TABLE flag.
inline constexpr std::int32_t kInputPluginVideo = 1;
inline constexpr std::int32_t kInputPluginAudio = 2;
// Reads on different handles, and video with audio on one handle, may run at
// the same time; without it every call into the DLL is serialised.
inline constexpr std::int32_t kInputPluginConcurrent = 16;
// func_set_track is there (and the table is the long form).
inline constexpr std::int32_t kInputPluginMultiTrack = 32;

// INPUT_INFO flag.
inline constexpr std::int32_t kInputInfoVideo = 1;
inline constexpr std::int32_t kInputInfoAudio = 2;
// Variable frame rate: ask func_time_to_frame before every frame read.
inline constexpr std::int32_t kInputInfoTimeToFrame = 16;

// func_set_track types; an index of -1 asks for the number of tracks.
inline constexpr int kTrackTypeVideo = 0;
inline constexpr int kTrackTypeAudio = 1;
inline constexpr int kTrackCount = -1;

// Video formats (biCompression) besides BI_RGB 24 and 32 bits.
inline constexpr std::uint32_t kFourccPa64 = 0x34364150;  // 'PA64': RGBA uint16, premultiplied
inline constexpr std::uint32_t kFourccHf64 = 0x34364648;  // 'HF64': RGBA half float, premultiplied
inline constexpr std::uint32_t kFourccYuy2 = 0x32595559;
inline constexpr std::uint32_t kFourccYc48 = 0x38344359;

// Audio formats (wFormatTag).
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 3;

}  // namespace kestrom::aviutl::plugins::abi2
