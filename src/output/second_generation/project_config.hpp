#pragma once

// The keys and values a second-generation output plug-in with the
// project-configuration flag keeps through PROJECT_FILE, and their file: a
// small UTF-8 text the library keeps per plug-in in the per-user folder, in
// place of the editor's project. Portable code: no Windows header, so the
// file format is tested natively too.
//
// The file:
//
//     kestrom output plug-in project configuration 1
//     s <key> <value>
//     b <key> <hex bytes>
//
// one line per key, sorted by key. Keys and string values are the plug-in's
// bytes, each byte that is a space, a control character, '%', DEL, or not
// part of a well-formed UTF-8 sequence written as %XX, so the file is always
// valid UTF-8 and one key or value never spans lines. Binary values are
// lowercase hex, two digits a byte.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom::aviutl::plugins::output {

class ProjectConfig {
public:
    // The most bytes one binary value may hold.
    static constexpr std::size_t kMaxBinaryBytes = 4096;

    // The string value of `key`; null when it is unset or holds binary data.
    const std::string* String(std::string_view key) const;
    // Sets `key` to a string value, replacing whatever it held.
    void SetString(std::string_view key, std::string_view value);

    // Copies the binary value of `key` into `out`. False (and `out`
    // untouched) when the key is unset, holds a string, or its size is not
    // exactly out.size().
    bool Binary(std::string_view key, std::span<std::uint8_t> out) const;
    // Sets `key` to a binary value. False, and nothing changed, for more
    // than kMaxBinaryBytes bytes.
    bool SetBinary(std::string_view key, std::span<const std::uint8_t> value);

    void Clear() noexcept { _entries.clear(); }
    bool Empty() const noexcept { return _entries.empty(); }
    std::size_t Size() const noexcept { return _entries.size(); }

    // The file's text.
    std::string Serialize() const;
    // The store a file's text describes; nothing for a text that is not
    // such a file (a wrong first line, an unknown kind, a bad escape or hex
    // digit, a binary value above the limit, a key given twice).
    static std::optional<ProjectConfig> Parse(std::string_view text);

    bool operator==(const ProjectConfig&) const = default;

private:
    struct Value {
        bool binary = false;
        std::string bytes;
        bool operator==(const Value&) const = default;
    };
    std::map<std::string, Value, std::less<>> _entries;
};

}  // namespace kestrom::aviutl::plugins::output
