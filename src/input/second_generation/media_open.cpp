// The second-generation backend: opening a file with its track choice,
// taking its description, and closing it.

#include <algorithm>
#include <climits>
#include <cstring>

#include "input/fixed_input_info.hpp"
#include "input/second_generation/second_generation_input.hpp"
#include "platform/path_text.hpp"

namespace kestrom::aviutl::plugins::input {

namespace {

constexpr std::size_t kBitmapInfoHeaderBytes = 40;
constexpr std::size_t kWaveFormatBytes = 18;

std::int32_t Magnitude(std::int32_t value) {
    return value < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
}

std::int32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

bool SecondGenerationInput::OpenMediaFile(const std::wstring& path, std::int32_t videoTrack,
                                          std::int32_t audioTrack) {
    CloseMediaFile();
    // A file whose close the plug-in refused is abandoned here.
    AbandonMedia();

    {
        auto entered = EnterPlugin();
        // UTF-16 as given: no short-path detour is needed.
        _mediaHandle = _table->func_open(path.c_str());
    }
    if (_mediaHandle == nullptr) return false;
    _mediaFilePath = platform::FullPath(path);

    auto fail = [this] {
        CloseMediaFile();
        _mediaFilePath.reset();
        return false;
    };
    // Right after open and before the description: a multi-track reader
    // describes only the tracks chosen.
    if (!SelectTracks(videoTrack, audioTrack)) return fail();
    if (!TakeMediaInfo()) return fail();

    FixedInputInfo::Values values;
    values.types = static_cast<InputMediaFlags>(_mediaFlag & (abi2::kInputInfoVideo | abi2::kInputInfoAudio));
    if (_imageFormat.size() >= kBitmapInfoHeaderBytes) {
        values.width = Magnitude(Read32(_imageFormat, 4));
        values.height = Magnitude(Read32(_imageFormat, 8));
    }
    values.frameRateBase = _rate;
    values.frameRateScale = _scale;
    values.frameCount = _frameCount;
    if (_audioFormat.size() >= kWaveFormatBytes) {
        values.audioSampleCount = AudioConversion::ToOutputSamples(
            _audioSampleCount, static_cast<std::uint32_t>(Read32(_audioFormat, 4)));
    }
    _mediaInfo = std::make_shared<const FixedInputInfo>(values);
    // Without the multi-track flag a file has one track of each kind it
    // declares.
    if ((_tableFlag & abi2::kInputPluginMultiTrack) == 0) {
        _videoTracks = HasFlag(values.types, InputMediaFlags::Video) ? 1 : 0;
        _audioTracks = HasFlag(values.types, InputMediaFlags::Audio) ? 1 : 0;
    }

    bool opened = true;
    if (HasFlag(values.types, InputMediaFlags::Video)) {
        opened = _table->func_read_video != nullptr && _video.SetUp(_imageFormat);
    }
    if (opened && HasFlag(values.types, InputMediaFlags::Audio)) {
        // Float (any channel count) goes through the library's own sample
        // conversion before the system converter.
        const auto* format = reinterpret_cast<const WAVEFORMATEX*>(_audioFormat.data());
        opened = _table->func_read_audio != nullptr && _audioFormat.size() >= kWaveFormatBytes &&
                 _audio.Open(format, format->wFormatTag == abi2::kWaveFormatIeeeFloat);
    }
    return opened ? true : fail();
}

// For every kind whose count is above 0, a track is selected even when the
// caller chose none (track 0): real readers describe nothing, and crash on
// reads, until they have been told. Only right after open, never later.
bool SecondGenerationInput::SelectTracks(std::int32_t videoTrack, std::int32_t audioTrack) {
    _videoTracks = _audioTracks = 0;
    if ((_tableFlag & abi2::kInputPluginMultiTrack) == 0 || _table->func_set_track == nullptr) {
        // One track of each kind at most: only track 0 can be chosen.
        return videoTrack == 0 && audioTrack == 0;
    }
    auto entered = EnterPlugin();
    const struct {
        int type;
        std::int32_t chosen;
        std::int32_t& count;
    } kinds[] = {{abi2::kTrackTypeVideo, videoTrack, _videoTracks}, {abi2::kTrackTypeAudio, audioTrack, _audioTracks}};
    for (const auto& kind : kinds) {
        const int count = _table->func_set_track(_mediaHandle, kind.type, abi2::kTrackCount);
        kind.count = std::max(count, 0);
        if (kind.count == 0) {
            if (kind.chosen != 0) return false;
            continue;
        }
        if (kind.chosen >= kind.count) return false;
        if (_table->func_set_track(_mediaHandle, kind.type, kind.chosen) < 0) return false;
    }
    return true;
}

bool SecondGenerationInput::TakeMediaInfo() {
    auto entered = EnterPlugin();
    // Zeroed before every call: plug-ins fill only what their file uses.
    abi2::INPUT_INFO info{};
    if (_table->func_info_get(_mediaHandle, &info) == 0) return false;
    // The formats stay valid only until the next call into the plug-in,
    // which another object may make as soon as the lock is let go: copied
    // now. The header is always 40 bytes; the formats read here carry no
    // palette or masks after it.
    _mediaFlag = info.flag;
    _rate = info.rate;
    _scale = info.scale;
    _frameCount = info.n;
    _audioSampleCount = info.audio_n;
    _imageFormat.clear();
    _audioFormat.clear();
    if (info.format != nullptr) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(info.format);
        _imageFormat.assign(bytes, bytes + kBitmapInfoHeaderBytes);
    }
    if (info.audio_format != nullptr) {
        // PCM and float need no more than the plain record; what follows
        // cbSize is read only when the plug-in says it is there.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(info.audio_format);
        std::size_t size = kWaveFormatBytes;
        const std::size_t extra = info.audio_format->cbSize;
        if (info.audio_format->wFormatTag == 0xFFFE && info.audio_format_size >= 0 &&
            static_cast<std::size_t>(info.audio_format_size) >= kWaveFormatBytes + extra) {
            size += std::min<std::size_t>(extra, 22);
        }
        _audioFormat.assign(bytes, bytes + size);
        // The copy says how much of what follows it holds, so nothing reads
        // past it.
        reinterpret_cast<WAVEFORMATEX*>(_audioFormat.data())->cbSize = static_cast<WORD>(size - kWaveFormatBytes);
    }
    // Offset 88 of the table is read only for a file that asks for it.
    _timeToFrame = (info.flag & abi2::kInputInfoTimeToFrame) != 0 ? _table->func_time_to_frame : nullptr;
    return true;
}

bool SecondGenerationInput::CloseMediaFile() {
    if (_mediaHandle == nullptr) return false;
    CloseMediaStreams();
    bool closed = false;
    {
        auto entered = EnterPlugin();
        closed = _table->func_close(_mediaHandle) != 0;
    }
    if (!closed) return false;
    _mediaHandle = nullptr;
    _mediaInfo.reset();
    _mediaFilePath.reset();
    _videoTracks = _audioTracks = 0;
    _timeToFrame = nullptr;
    return true;
}

void SecondGenerationInput::CloseMediaStreams() noexcept {
    _video.Reset();
    _audio.Close();
}

void SecondGenerationInput::AbandonMedia() noexcept {
    CloseMediaStreams();
    _mediaHandle = nullptr;
    _mediaInfo.reset();
    _mediaFilePath.reset();
    _videoTracks = _audioTracks = 0;
    _timeToFrame = nullptr;
}

bool SecondGenerationInput::ReadVideoInto(std::int32_t frame, void* buffer) {
    // Readers crash on frames outside 0..n-1: never passed.
    if (frame >= _frameCount) return false;
    int source = frame;
    const auto entered = EnterPlugin(true);
    if (_timeToFrame != nullptr && _rate > 0 && _scale > 0) {
        // Frame f of the timeline starts at f x scale / rate seconds.
        source = _timeToFrame(_mediaHandle, static_cast<double>(frame) * _scale / _rate);
        if (source < 0) return false;
        if (source >= _frameCount) source = _frameCount - 1;
    }
    return _table->func_read_video(_mediaHandle, source, buffer) > 0;
}

Buffer SecondGenerationInput::ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) {
    // A file whose close was refused, or whose open raised, counts as open
    // without its buffers.
    if (_video.Raw() == nullptr || _table->func_read_video == nullptr) return nullptr;
    if (!ReadVideoInto(frame, _video.Raw())) return nullptr;
    return _video.Convert(yuy2Scale);
}

std::int64_t SecondGenerationInput::RawImageBytes() const {
    if (_table == nullptr || _table->func_read_video == nullptr) return 0;
    return _video.SourceFrameBytes();
}

RawRead SecondGenerationInput::ReadRawImage(std::int32_t frame, std::span<std::uint8_t> out, RawFrame& description) {
    const std::int64_t bytes = RawImageBytes();
    if (bytes == 0 || out.size() < static_cast<std::uint64_t>(bytes)) return RawRead::NotOffered;
    if (!ReadVideoInto(frame, out.data())) return RawRead::Failed;
    description = _video.Describe();
    return RawRead::Read;
}

AudioConversion::Deliver SecondGenerationInput::AudioDelivery() {
    return [this](std::int32_t sourceStart, std::int32_t sourceLength, void* buffer) {
        const auto entered = EnterPlugin(true);
        return _table->func_read_audio(_mediaHandle, sourceStart, sourceLength, buffer);
    };
}

Buffer SecondGenerationInput::ReadMediaFileAudio(std::int32_t start, std::int32_t length) {
    if (!_audio.IsOpen() || _table->func_read_audio == nullptr) return nullptr;
    return _audio.Read(start, length, AudioDelivery());
}

std::optional<std::uint64_t> SecondGenerationInput::ReadMediaFileAudioInto(std::int32_t start, std::int32_t length,
                                                                           std::span<std::uint8_t> out) {
    if (!_audio.IsOpen() || _table->func_read_audio == nullptr) return std::nullopt;
    return _audio.ReadInto(start, length, AudioDelivery(), out);
}

}  // namespace kestrom::aviutl::plugins::input
