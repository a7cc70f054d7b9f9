// The project configuration file of second-generation output plug-ins. The
// input is read twice: as a file's text, which must either be refused or
// give a store that writes out and reads back as itself; and as plug-in
// writes (NUL-separated key, value pairs, odd keys' values binary), whose
// store must survive its own file whatever bytes the keys and values hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_bytes.hpp"
#include "output/second_generation/project_config.hpp"

namespace {

using kestrom::aviutl::plugins::output::ProjectConfig;

// Every byte of a written file is valid UTF-8 and no line holds a control
// character: the escaping must catch whatever the plug-in wrote.
bool IsCleanUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\n') return false;
            ++i;
            continue;
        }
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

void CheckRoundTrip(const ProjectConfig& config) {
    const std::string text = config.Serialize();
    if (!IsCleanUtf8(text)) kestrom::fuzz::Fail("a written file is not clean UTF-8");
    const std::optional<ProjectConfig> back = ProjectConfig::Parse(text);
    if (!back) kestrom::fuzz::Fail("a written file is refused");
    if (!(*back == config)) kestrom::fuzz::Fail("a written file reads back as another store");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const std::optional<ProjectConfig> parsed = ProjectConfig::Parse(bytes)) CheckRoundTrip(*parsed);

    ProjectConfig written;
    std::size_t at = 0;
    for (int pair = 0; at < bytes.size(); ++pair) {
        const auto take = [&] {
            const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
            const std::string_view text = bytes.substr(at, end - at);
            at = std::min(end + 1, bytes.size());
            return text;
        };
        const std::string_view key = take();
        const std::string_view value = take();
        if (pair % 2 == 0) {
            written.SetString(key, value);
        } else {
            written.SetBinary(key, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
        }
    }
    CheckRoundTrip(written);
    return 0;
}
