#pragma once

// The small interface between InputPlugin, which keeps the argument checks,
// the object's states and the error texts once, and the ways of hosting an
// input plug-in behind it: a first-generation plug-in in process (32-bit
// builds), a second-generation one in process (64-bit builds).

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "input/raw_frame.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"

namespace kestrom::aviutl::plugins::input {

using Buffer = InputPlugin::Buffer;

// How loading failed; the front raises the error that belongs to it.
enum class LoadFailure {
    None,
    NotAPlugin,        // the DLL does not load, or lacks its table export
    NoInterface,       // no table, or a required entry missing
    InitializeFailed,  // the plug-in refused its initialisation
    HostTooOld,        // it asks for a newer host than the library claims
    NoneRegistered,    // a package (.aux2) that registered no reader
};

struct LoadResult {
    LoadFailure failure = LoadFailure::None;
    std::uint32_t requiredVersion = 0;  // with HostTooOld: what the plug-in asks for
    std::uint32_t hostVersion = 0;      // and what the library claims
};

// What the plug-in says of itself, copied at load.
struct PluginDescription {
    InputFlags types{};
    std::wstring name;
    std::wstring fileFilter;
    std::wstring info;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Loads and initialises the plug-in at `path` (as given). Errors other
    // than the refusals of LoadResult (memory, text conversion) are raised;
    // the front then releases.
    virtual LoadResult Load(const std::wstring& path) = 0;
    // Releases the open file and the plug-in; safe on a partly loaded
    // backend and more than once.
    virtual void Release() noexcept = 0;
    virtual bool IsLoaded() const noexcept = 0;

    virtual const PluginDescription& Description() const noexcept = 0;
    virtual bool HasConfig() const noexcept = 0;
    virtual bool ShowConfig(void* ownerWindow) = 0;

    // Called only while loaded, with a non-null path and track numbers >= 0.
    virtual bool OpenMediaFile(const std::wstring& path, std::int32_t videoTrack, std::int32_t audioTrack) = 0;
    virtual bool CloseMediaFile() = 0;
    virtual std::optional<std::wstring> MediaFilePath() const = 0;
    virtual std::shared_ptr<const IInputInfo> MediaFileInfo() const = 0;
    // Tracks of each kind the open file has; 0 when no file is open.
    virtual std::int32_t VideoTrackCount() const = 0;
    virtual std::int32_t AudioTrackCount() const = 0;

    // Called only with a file open that has the kind read, frame >= 0,
    // start >= 0 and length > 0.
    virtual Buffer ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) = 0;
    virtual Buffer ReadMediaFileAudio(std::int32_t start, std::int32_t length) = 0;

    // The raw path of a host process: the bytes the plug-in writes for one
    // frame of the open file, 0 when its frames are not read raw (decoded
    // ones, or none open).
    virtual std::int64_t RawImageBytes() const { return 0; }
    // Reads a frame into `out` (at least RawImageBytes() bytes) as the
    // plug-in hands it over, and describes it for ConvertRawFrame; called
    // as ReadMediaFileImage is.
    virtual RawRead ReadRawImage(std::int32_t /*frame*/, std::span<std::uint8_t> /*out*/, RawFrame& /*frame*/) {
        return RawRead::NotOffered;
    }

    // The audio path of a host process: the read written straight into
    // `out`; the bytes it takes (4 x length), nothing read when `out` is
    // shorter; nothing when ReadMediaFileAudio gives null. Called as
    // ReadMediaFileAudio is; without a path of its own, its result copied.
    virtual std::optional<std::uint64_t> ReadMediaFileAudioInto(std::int32_t start, std::int32_t length,
                                                                std::span<std::uint8_t> out) {
        const Buffer read = ReadMediaFileAudio(start, length);
        if (read == nullptr) return std::nullopt;
        if (out.size() >= read->size() && !read->empty()) std::memcpy(out.data(), read->data(), read->size());
        return read->size();
    }

    // The decoded path of a host process: the bytes of the decompressor's
    // picture for the open file, 0 when its frames are not decoded.
    virtual std::int64_t DecodedImageBytes() const { return 0; }
    // Decodes a frame into `picture` (DecodedImageBytes() bytes) and
    // describes it (a DIB of one of the decoded forms) for ConvertRawFrame.
    // `picture` must hold what the last call left there: delta frames build
    // on it, and the frame read last comes from it without a decode. A
    // failed decode reads as Failed, as in process; called as
    // ReadMediaFileImage is.
    virtual RawRead ReadDecodedImage(std::int32_t /*frame*/, std::span<std::uint8_t> /*picture*/,
                                     RawFrame& /*frame*/) {
        return RawRead::NotOffered;
    }
};

// The backend of the generation this build hosts in process.
std::unique_ptr<InputBackend> MakeInProcessBackend();

}  // namespace kestrom::aviutl::plugins::input
