/*
 * Keeps keyed string and binary values in a sorted map and turns them into line-based text and
 * back. Serialize escapes keys and strings and writes binary values as hex digits; Parse undoes
 * this through Unescape and FromHex and gives up on the whole text at the first line it cannot
 * read, so a half-filled store never comes out. Each value carries its kind beside its bytes, and
 * a lookup for the other kind finds nothing. Nothing here takes a lock, so threads sharing a store
 * must take turns.
 */
#include "output/second_generation/project_config.hpp"

#include <algorithm>

namespace kestrom::aviutl::plugins::output {
namespace {

// Parse compares this with the whole first line, so changing a single character makes files
// already written unreadable.
constexpr std::string_view kFirstLine = "kestrom output plug-in project configuration 1";
constexpr char kHexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence of two or more bytes at the
// start of `text` (no overlong forms, no surrogates, nothing above
// U+10FFFF); 0 when there is none.
std::size_t MultiByteSequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // malformed and is not read past.
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Needs non-empty text; AppendEscaped calls this only with at least one byte left.
    const unsigned char lead = byte(0);
    // C0 and C1 are left out as leads because they could only start overlong forms of values below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// "a b%" becomes "a%20b%25". As spaces and line feeds are always escaped, Parse can split a line
// at its first plain space.
void AppendEscaped(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A valid sequence is copied whole: C3 A9 stays as it is. A stray C3 becomes %C3, and
            // scanning resumes at the very next byte.
            if (const std::size_t length = MultiByteSequenceLength(bytes.substr(i)); length != 0) {
                out.append(bytes.substr(i, length));
                i += length;
                continue;
            }
        }
        out += '%';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
        ++i;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" gives 'A', while "%4" is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

}  // namespace

const std::string* ProjectConfig::String(std::string_view key) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->second.binary) return nullptr;
    // Points into the map, so the text lasts only until this key is set again or the store is
    // cleared.
    return &found->second.bytes;
}

void ProjectConfig::SetString(std::string_view key, std::string_view value) {
    _entries.insert_or_assign(std::string(key), Value{false, std::string(value)});
}

bool ProjectConfig::Binary(std::string_view key, std::span<std::uint8_t> out) const {
    const auto found = _entries.find(key);
    // The exact size match also keeps the copy below within `out`.
    if (found == _entries.end() || !found->second.binary || found->second.bytes.size() != out.size()) return false;
    std::copy(found->second.bytes.begin(), found->second.bytes.end(), reinterpret_cast<char*>(out.data()));
    return true;
}

bool ProjectConfig::SetBinary(std::string_view key, std::span<const std::uint8_t> value) {
    // Checked before the map is touched, so an older value of the key survives a refusal.
    if (value.size() > kMaxBinaryBytes) return false;
    _entries.insert_or_assign(std::string(key),
                              Value{true, std::string(reinterpret_cast<const char*>(value.data()), value.size())});
    return true;
}

std::string ProjectConfig::Serialize() const {
    std::string out(kFirstLine);
    out += '\n';
    // Map order makes equal stores give identical text, whatever order their keys were set in.
    for (const auto& [key, value] : _entries) {
        out += value.binary ? "b " : "s ";
        AppendEscaped(out, key);
        out += ' ';
        if (value.binary) {
            for (const char c : value.bytes) {
                // Plain char may be signed; without the cast, a byte such as 0xFF could give a
                // negative index into the digits.
                const auto byte = static_cast<unsigned char>(c);
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0xF];
            }
        } else {
            AppendEscaped(out, value.bytes);
        }
        out += '\n';
    }
    return out;
}

std::optional<ProjectConfig> ProjectConfig::Parse(std::string_view text) {
    // A file written on Windows by hand may end its lines with CR LF.
    const auto nextLine = [&](std::string_view& line) {
        if (text.empty()) return false;
        const std::size_t end = std::min(text.find('\n'), text.size());
        line = text.substr(0, end);
        // The last line may lack a line feed; then end + 1 would exceed the size, and the clamp
        // keeps remove_prefix within its bounds.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kFirstLine) return std::nullopt;
    ProjectConfig config;
    while (nextLine(line)) {
        if (line.empty()) continue;
        if (line.size() < 2 || (line[0] != 's' && line[0] != 'b') || line[1] != ' ') return std::nullopt;
        const bool binary = line[0] == 'b';
        line.remove_prefix(2);
        const std::size_t space = line.find(' ');
        // The separator is required even for an empty value: "s key " is accepted, "s key" is not.
        if (space == std::string_view::npos) return std::nullopt;
        std::optional<std::string> key = Unescape(line.substr(0, space));
        std::optional<std::string> value = binary ? FromHex(line.substr(space + 1)) : Unescape(line.substr(space + 1));
        if (!key || !value || (binary && value->size() > kMaxBinaryBytes)) return std::nullopt;
        // Duplicates are judged after unescaping, so "a" and "%61" are the same key and the second
        // one fails the parse.
        if (!config._entries.try_emplace(std::move(*key), Value{binary, std::move(*value)}).second) return std::nullopt;
    }
    return config;
}

}  // namespace kestrom::aviutl::plugins::output
