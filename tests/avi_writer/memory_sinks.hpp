#pragma once

// Byte sinks for the writer tests: one that keeps the file in memory, one
// that fails on a chosen append, one that only counts, one that holds
// files past 4 GB in little memory.

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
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

namespace kestrom::examples::avi_output::testing {

// Holds files of any size in little memory: an append of one byte value
// repeated (a test's frame) is kept as a run, everything else as bytes.
// Overwrites may only touch kept bytes, which is all a writer rewrites
// (sizes, headers). Read() serves the whole file back.
class SparseSink : public ByteSink {
public:
    static constexpr std::size_t kSmallestRun = 256;

    bool Append(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) return true;
        Segment segment{_size, bytes.size(), bytes[0], {}};
        const bool uniform = bytes.size() >= kSmallestRun &&
                             std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; });
        if (!uniform) segment.bytes.assign(bytes.begin(), bytes.end());
        _segments.push_back(std::move(segment));
        _size += bytes.size();
        return true;
    }

    bool Overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        Segment* segment = Find(offset);
        if (segment == nullptr || segment->bytes.empty() || offset + bytes.size() > segment->start + segment->length) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), segment->bytes.begin() + static_cast<std::ptrdiff_t>(offset - segment->start));
        return true;
    }

    std::uint64_t Size() const { return _size; }

    // Copies [offset, offset + out.size()); false past the end.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
        if (offset > _size || out.size() > _size - offset) return false;
        std::size_t done = 0;
        for (const Segment* segment = Find(offset); done < out.size(); ++segment) {
            const std::uint64_t at = offset + done - segment->start;
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(segment->length - at, out.size() - done));
            if (segment->bytes.empty()) {
                std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), count, segment->fill);
            } else {
                std::copy_n(segment->bytes.begin() + static_cast<std::ptrdiff_t>(at), count,
                            out.begin() + static_cast<std::ptrdiff_t>(done));
            }
            done += count;
        }
        return true;
    }

    std::size_t KeptBytes() const {
        std::size_t kept = 0;
        for (const Segment& s : _segments) kept += s.bytes.size();
        return kept;
    }

private:
    struct Segment {
        std::uint64_t start;
        std::uint64_t length;
        std::uint8_t fill;
        std::vector<std::uint8_t> bytes;  // empty for a run of `fill`
    };

    Segment* Find(std::uint64_t offset) { return const_cast<Segment*>(std::as_const(*this).Find(offset)); }
    const Segment* Find(std::uint64_t offset) const {
        auto it = std::upper_bound(_segments.begin(), _segments.end(), offset,
                                   [](std::uint64_t at, const Segment& s) { return at < s.start; });
        if (it == _segments.begin()) return nullptr;
        --it;
        return offset < it->start + it->length ? &*it : nullptr;
    }

    std::vector<Segment> _segments;
    std::uint64_t _size = 0;
};

}  // namespace kestrom::examples::avi_output::testing
