/*
 * Turns wide text into UTF-8 and builds the exception types on that: the standard base class
 * receives the UTF-8 form for what(), while the object keeps the wide message itself.
 */
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins {

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    // One byte per unit is exact for ASCII only; other text makes the string grow.
    out.reserve(text.size());
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0
                    // 9F 98 80. The extra increment skips the low half, which would otherwise be
                    // encoded again as a lone surrogate.
                    put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // A surrogate without its partner, or a value past the Unicode range, becomes U+FFFD (EF
        // BF BD), so bad input never throws and `put` needs at most four bytes.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        put(c);
    }
    return out;
}

// The base class is initialized before the members, so ToUtf8 reads `message` before it is moved
// from.
ArgumentException::ArgumentException(std::wstring message, std::wstring paramName)
    : std::invalid_argument(ToUtf8(message)), _message(std::move(message)), _paramName(std::move(paramName)) {}

ArgumentNullException::ArgumentNullException(std::wstring paramName)
    : ArgumentException(L"Value cannot be null.", std::move(paramName)) {}

// The actual value is stored only; what() shows it only if the caller wrote it into `message`.
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::wstring paramName, std::int64_t actualValue,
                                                         std::wstring message)
    : ArgumentException(std::move(message), std::move(paramName)), _actualValue(actualValue) {}

ApplicationException::ApplicationException(std::wstring message)
    : std::runtime_error(ToUtf8(message)), _message(std::move(message)) {}

InvalidOutputDataException::InvalidOutputDataException(std::wstring message)
    : std::invalid_argument(ToUtf8(message)), _message(std::move(message)) {}

}  // namespace kestrom::aviutl::plugins
