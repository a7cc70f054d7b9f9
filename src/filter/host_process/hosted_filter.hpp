#pragma once

// The backend that hosts a filter in a host process: the settings and their
// values are mirrored on this side (reading them costs no round trip) and
// sent with each call; frames and samples cross through the shared section.
// What the host answers is checked before use; a host that ends, stops
// answering or answers unsoundly makes the call raise ApplicationException
// naming the filter and what happened, and so does every later call.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/host_connection.hpp"
#include "filter/filter_backend.hpp"

namespace kestrom::aviutl::plugins::filter {

class HostedFilter final : public FilterBackend {
public:
    HostedFilter(bridge::HostBitness bitness, const PluginHostOptions& options);
    ~HostedFilter() override;

    LoadResult Load(const std::wstring& path, std::int32_t index) override;
    LoadResult ListNames(const std::wstring& path, std::vector<std::wstring>& names) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _loaded && !_released; }

    const FilterDescription& Description() const noexcept override { return _description; }
    FilterValue Value(std::int32_t item) const override;
    void SetValue(std::int32_t item, const FilterValue& value) override;
    bool Active() const override { return true; }
    void SetActive(bool) override {}
    bool HasConfig() const noexcept override { return false; }
    bool ShowConfig(void*) override { return false; }

    using FilterBackend::ProcessImage;
    void ProcessImage(std::span<const std::uint8_t> bgra, std::int32_t width, std::int32_t height,
                      const FilterFrameContext& context, FilterImage& result) override;
    std::vector<float> ProcessAudio(std::span<const float> samples, std::int32_t channels, std::int64_t firstSample,
                                    const FilterFrameContext& context) override;

private:
    void Start(const std::wstring& path);
    // One request; false when the object was released meanwhile. Raises
    // the host's fault, or the error the host's backend raised.
    bool Call(bridge::MessageKind kind, const bridge::BodyWriter& body, bridge::Message& answer) const;
    [[noreturn]] void RaiseFault() const;
    [[noreturn]] void RaiseUnsound() const;
    bool EnsureSection(std::uint64_t bytes);
    std::vector<FilterValue> Values() const;
    // The data blocks the filter wrote, from an answer.
    bool TakeWritten(bridge::BodyReader& reader);

    bridge::HostBitness _bitness;
    PluginHostOptions _options;
    std::wstring _program;
    std::wstring _path;
    std::unique_ptr<bridge::HostConnection> _connection;
    bool _loaded = false;
    std::atomic<bool> _released{false};
    FilterDescription _description;
    mutable std::mutex _valuesLock;
    std::vector<FilterValue> _values;
    // One call at a time through the one section.
    std::mutex _callLock;
    std::uint64_t _largestImage = 0;  // the largest frame the host handed back
};

}  // namespace kestrom::aviutl::plugins::filter
