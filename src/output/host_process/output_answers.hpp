#pragma once

// The checks of an output host's answers, apart from the connection that
// carries them (the callbacks' requests are checked where they are served).
// No Windows header: the same code runs in the library and in a native
// fuzz target. An answer that leaves anything over or short is unsound.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bridge/protocol.hpp"
#include "output/plugin_description.hpp"

namespace kestrom::aviutl::plugins::output {

// The most configuration bytes a host may hand over: far above what any
// plug-in keeps, far below what would make this side commit a section of
// gigabytes on a host's word.
inline constexpr std::uint64_t kMaxHostedConfigBytes = std::uint64_t{64} << 20;

std::optional<PluginDescription> CheckDescribeAnswer(std::span<const std::uint8_t> body);
// A bool answer (OutputCanSetConfig, OutputSetConfig, OutputExecute's result).
std::optional<bool> CheckBoolAnswer(std::span<const std::uint8_t> body);
// OutputConfigText's answer: the text, or none.
std::optional<std::optional<std::wstring>> CheckConfigTextAnswer(std::span<const std::uint8_t> body);

// OutputGetConfig's answer: whether there are bytes, and how many (at
// least one, at most kMaxHostedConfigBytes).
struct ConfigSize {
    bool has = false;
    std::uint64_t bytes = 0;
};
std::optional<ConfigSize> CheckConfigSizeAnswer(std::span<const std::uint8_t> body);
// OutputGetConfigBytes's answer: exactly the `bytes` announced, in the section.
std::optional<std::span<const std::uint8_t>> CheckConfigBytesAnswer(std::span<const std::uint8_t> body,
                                                                   std::span<const std::uint8_t> section,
                                                                   std::uint64_t bytes);

}  // namespace kestrom::aviutl::plugins::output
