#pragma once

// Byte sinks for the writer tests: one that keeps the file in memory, one
// that fails on a chosen append, one that only counts.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_sink.hpp"

namespace kestrom::examples::avi_output::testing {

class MemorySink : public ByteSink {
public:
    bool Append(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (offset + bytes.size() > bytes_.size()) return false;
        std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::vector<std::uint8_t> bytes_;
};

// Accepts appends until the `failAt`-th one (counted from 0), then refuses
// everything.
class FailingSink : public MemorySink {
public:
    explicit FailingSink(int failAt) : _failAt(failAt) {}
    bool Append(std::span<const std::uint8_t> bytes) override {
        if (_appends++ >= _failAt) return false;
        return MemorySink::Append(bytes);
    }

private:
    int _failAt;
    int _appends = 0;
};

// Keeps nothing, so that files of the full AVI 1.0 size can be "written".
class CountingSink : public ByteSink {
public:
    bool Append(std::span<const std::uint8_t> bytes) override {
        size_ += bytes.size();
        return true;
    }
    bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        return offset + bytes.size() <= size_;
    }
    std::uint64_t size_ = 0;
};

}  // namespace kestrom::examples::avi_output::testing
