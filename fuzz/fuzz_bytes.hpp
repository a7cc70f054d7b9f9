#pragma once

// Splits a fuzzer's input into the values a target needs. Every read is
// defined for every input: past the end, numbers read as 0 and byte runs
// come back short, so a short input is just another case.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrom::fuzz {

// The tallest frame of empty rows a target hands to a kernel.
inline constexpr std::int32_t kMaxEmptyRows = 1 << 16;

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}

    std::size_t Remaining() const { return _size - _at; }

    std::uint8_t TakeByte() { return _at < _size ? _data[_at++] : 0; }

    std::uint16_t TakeUInt16() {
        const std::uint16_t low = TakeByte();
        return static_cast<std::uint16_t>(low | TakeByte() << 8);
    }

    std::uint32_t TakeUInt32() {
        const std::uint32_t low = TakeUInt16();
        return low | static_cast<std::uint32_t>(TakeUInt16()) << 16;
    }

    std::int32_t TakeInt32() { return static_cast<std::int32_t>(TakeUInt32()); }

    // A frame dimension: mostly small, so that conversions really run, and
    // now and then any 32-bit value, so that the size checks are tried too.
    std::int32_t TakeDimension() {
        const std::uint8_t kind = TakeByte();
        if ((kind & 0xE0) == 0xE0) return TakeInt32();
        return static_cast<std::int32_t>(kind & 0x3F) - ((kind & 0x40) != 0 ? 3 : 0);
    }

    // Up to `count` bytes in a buffer of their own, so that the address
    // sanitizer sees any read past them.
    std::vector<std::uint8_t> TakeBytes(std::size_t count) {
        const std::size_t n = count < Remaining() ? count : Remaining();
        std::vector<std::uint8_t> bytes(_data + _at, _data + _at + n);
        _at += n;
        return bytes;
    }

    std::vector<std::uint8_t> TakeRest() { return TakeBytes(Remaining()); }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

// Bytes of `rows` rows of `rowBytes` each; -1 when either is negative or
// the frame is beyond any buffer a target makes (which also keeps the
// product inside 64 bits).
inline std::int64_t FrameBytes(std::int64_t rowBytes, std::int64_t rows) {
    constexpr std::int64_t kBeyond = std::int64_t{1} << 40;
    if (rowBytes < 0 || rows < 0) return -1;
    if (rowBytes != 0 && rows > kBeyond / rowBytes) return -1;
    return rowBytes * rows;
}

// A destination buffer: the size the frame needs when the fuzzer says so
// and it is reasonable, otherwise a size the fuzzer picks, so that short
// destinations are tried as well.
inline std::size_t PickDestinationSize(FuzzBytes& in, std::int64_t needed) {
    constexpr std::int64_t kLargest = 1 << 22;
    const std::uint8_t choice = in.TakeByte();
    if ((choice & 0x80) == 0 && needed >= 0 && needed <= kLargest) return static_cast<std::size_t>(needed);
    return in.TakeUInt16();
}

// A byte pattern that no conversion writes by chance in every position:
// a refused call must leave it whole.
inline std::vector<std::uint8_t> Untouched(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 13));
    return bytes;
}

// Ends the run so that the fuzzer reports the input: used for a wrong
// result, which the sanitizers cannot see.
[[noreturn]] void Fail(const char* what);

}  // namespace kestrom::fuzz
