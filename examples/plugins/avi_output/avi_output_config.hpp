#pragma once

// The plug-in's configuration bytes, which the host stores between loads
// and hands back before every dialog and job. Foreign or outdated bytes are
// refused so that a job never runs with a guessed setting.

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

namespace kestrom::examples::avi_output {

enum class VideoChoice : std::uint32_t {
    Bgr24 = 0,  // frames as the host hands them: 24-bit BGR, bottom row first
    Yuy2 = 1,   // frames converted by the host to YUY2
};

struct AviOutputConfig {
    std::uint32_t magic;
    std::uint32_t version;
    VideoChoice video;
};

static_assert(std::is_trivially_copyable_v<AviOutputConfig> && std::is_standard_layout_v<AviOutputConfig>);
static_assert(sizeof(AviOutputConfig) == 12);

inline constexpr std::uint32_t kAviOutputConfigMagic = 0x4F56414Bu;  // "KAVO" in file order
inline constexpr std::uint32_t kAviOutputConfigVersion = 1;

constexpr AviOutputConfig DefaultAviOutputConfig() {
    return AviOutputConfig{kAviOutputConfigMagic, kAviOutputConfigVersion, VideoChoice::Bgr24};
}

// The configuration those bytes hold, or nothing when they are not exactly
// one record of this version with a known video choice.
std::optional<AviOutputConfig> DecodeAviOutputConfig(std::span<const std::uint8_t> bytes);

}  // namespace kestrom::examples::avi_output
