#include "output/host_process/output_answers.hpp"

#include "bridge/message_body.hpp"

namespace kestrom::aviutl::plugins::output {

using bridge::BodyReader;

std::optional<PluginDescription> CheckDescribeAnswer(std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    PluginDescription d;
    d.types = reader.Get<OutputFlags>();
    d.pluginName = reader.GetText();
    d.fileFilter = reader.GetText();
    d.pluginInfo = reader.GetText();
    d.hasConfig = reader.GetBool();
    d.hasConfigText = reader.GetBool();
    d.keepsProjectConfig = reader.GetBool();
    if (!reader.Complete()) return std::nullopt;
    return d;
}

std::optional<bool> CheckBoolAnswer(std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    const bool value = reader.GetBool();
    if (!reader.Complete()) return std::nullopt;
    return value;
}

std::optional<std::optional<std::wstring>> CheckConfigTextAnswer(std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    std::optional<std::wstring> text;
    if (reader.GetBool()) text = reader.GetText();
    if (!reader.Complete()) return std::nullopt;
    return text;
}

std::optional<ConfigSize> CheckConfigSizeAnswer(std::span<const std::uint8_t> body) {
    BodyReader reader(body);
    ConfigSize size;
    size.has = reader.GetBool();
    size.bytes = reader.Get<std::uint64_t>();
    if (!reader.Complete()) return std::nullopt;
    if (size.has ? size.bytes == 0 || size.bytes > kMaxHostedConfigBytes : size.bytes != 0) return std::nullopt;
    return size;
}

std::optional<std::span<const std::uint8_t>> CheckConfigBytesAnswer(std::span<const std::uint8_t> body,
                                                                   std::span<const std::uint8_t> section,
                                                                   std::uint64_t bytes) {
    BodyReader reader(body);
    const auto placed = reader.Get<std::uint64_t>();
    if (!reader.Complete() || placed != bytes || placed > section.size()) return std::nullopt;
    return section.first(static_cast<std::size_t>(placed));
}

}  // namespace kestrom::aviutl::plugins::output
