/*
 * Turns stored bytes into a configuration record, checking the length first, then magic and
 * version, then the video choice, and returns nothing at the first mismatch.
 */
#include "avi_output_config.hpp"

#include <cstring>

namespace kestrom::examples::avi_output {

std::optional<AviOutputConfig> DecodeAviOutputConfig(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != sizeof(AviOutputConfig)) return std::nullopt;
    AviOutputConfig config;
    // Copied, not cast, because the bytes may not be aligned for the record.
    std::memcpy(&config, bytes.data(), sizeof config);
    if (config.magic != kAviOutputConfigMagic || config.version != kAviOutputConfigVersion) return std::nullopt;
    if (config.video != VideoChoice::Bgr24 && config.video != VideoChoice::Yuy2) return std::nullopt;
    return config;
}

}  // namespace kestrom::examples::avi_output
