#pragma once

// Small helpers the kernel tests share: byte literals, sentinel-filled
// buffers and deterministic noise frames.

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace kestrom::aviutl::plugins::kernels::testing_support {

// Bytes a kernel must leave alone; chosen to differ from every value the
// tests expect to be written.
constexpr std::uint8_t kUntouched = 0xA5;

inline std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size());
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

inline std::vector<std::uint8_t> Untouched(std::size_t size) { return std::vector<std::uint8_t>(size, kUntouched); }

inline std::vector<std::uint8_t> Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(engine));
    return bytes;
}

inline void PutInt16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    bytes[offset] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

inline int GetInt16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

inline void PutUInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace kestrom::aviutl::plugins::kernels::testing_support
