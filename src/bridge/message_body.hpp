#pragma once

// Writing and reading message bodies. The reader checks every field against
// the bytes that are left and remembers a failure; a body read in full with
// no failure is sound, whatever the peer sent.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrom::aviutl::plugins::bridge {

class BodyWriter {
public:
    template <typename T>
        requires std::is_trivially_copyable_v<T>
    BodyWriter& Put(const T& value) {
        Append(&value, sizeof(T));
        return *this;
    }
    BodyWriter& PutBool(bool value) { return Put<std::uint8_t>(value ? 1 : 0); }
    // A count of UTF-16 units, then the units.
    BodyWriter& PutText(const std::wstring& text) {
        static_assert(sizeof(wchar_t) == 2);
        Put(static_cast<std::uint32_t>(text.size()));
        Append(text.data(), text.size() * 2);
        return *this;
    }
    // A byte count, then the bytes.
    BodyWriter& PutBytes(std::span<const std::uint8_t> bytes) {
        Put(static_cast<std::uint32_t>(bytes.size()));
        Append(bytes.data(), bytes.size());
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return _bytes; }
    std::vector<std::uint8_t> Take() noexcept { return std::move(_bytes); }

private:
    void Append(const void* data, std::size_t count) {
        if (count == 0) return;
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 sees sizes here it cannot bound after inlining whole bodies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        const std::size_t at = _bytes.size();
        _bytes.resize(at + count);
        std::memcpy(_bytes.data() + at, data, count);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }

    std::vector<std::uint8_t> _bytes;
};

class BodyReader {
public:
    explicit BodyReader(std::span<const std::uint8_t> body) noexcept : _rest(body) {}

    template <typename T>
        requires std::is_trivially_copyable_v<T>
    T Get() noexcept {
        T value{};
        if (!Take(sizeof(T), &value)) return T{};
        return value;
    }
    bool GetBool() noexcept {
        const std::uint8_t value = Get<std::uint8_t>();
        if (value > 1) _failed = true;
        return value == 1;
    }
    std::wstring GetText() noexcept {
        const std::uint32_t units = Get<std::uint32_t>();
        if (_failed || units > _rest.size() / 2) {
            _failed = true;
            return {};
        }
        std::wstring text(units, L'\0');
        Take(std::size_t{units} * 2, text.data());
        return text;
    }
    std::vector<std::uint8_t> GetBytes() noexcept {
        const std::uint32_t count = Get<std::uint32_t>();
        if (_failed || count > _rest.size()) {
            _failed = true;
            return {};
        }
        std::vector<std::uint8_t> bytes(count);
        Take(count, bytes.data());
        return bytes;
    }
    // True when every field was there and nothing is left over.
    bool Complete() const noexcept { return !_failed && _rest.empty(); }
    bool Failed() const noexcept { return _failed; }
    // A field the reader took is out of bounds: the body is unsound.
    void Fail() noexcept { _failed = true; }

private:
    bool Take(std::size_t count, void* out) noexcept {
        if (_failed || count > _rest.size()) {
            _failed = true;
            return false;
        }
        if (count != 0) std::memcpy(out, _rest.data(), count);
        _rest = _rest.subspan(count);
        return true;
    }

    std::span<const std::uint8_t> _rest;
    bool _failed = false;
};

}  // namespace kestrom::aviutl::plugins::bridge
