#pragma once

// Public types shared by InputPlugin and OutputPlugin: flag and option
// enumerations, the description of an opened media file, the caller-side
// description and data source of an output job, and the error kinds.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kestrom/aviutl/plugins/export.hpp"

namespace kestrom::aviutl::plugins {

// ---------------------------------------------------------------------------
// Enumerations. The numeric values are the plug-ins' own bit values, so the
// library converts with plain integer copies.

enum class InputFlags : std::int32_t { Video = 1, Audio = 2 };
enum class InputMediaFlags : std::int32_t { Video = 1, Audio = 2 };
enum class InputVideoFrameFlags : std::int32_t { None = 0, KeyFrame = 1 };
// StillImage and ProjectConfig come only from second-generation plug-ins: a
// one-frame job, and settings the library keeps for the plug-in.
enum class OutputFlags : std::int32_t { Video = 1, Audio = 2, StillImage = 4, ProjectConfig = 8 };
enum class OutputVideoFrameFlags : std::int32_t { None = 0, KeyFrame = 1, CopyFrame = 2 };

enum class Yuy2ScaleType : std::int32_t { Full = 0, Compressed = 1 };
enum class Yuy2UVType : std::int32_t { LeftOrigin = 0, RightOrigin = 1, Average = 2 };

namespace detail {
template <typename E> struct IsFlagsEnum : std::false_type {};
template <> struct IsFlagsEnum<InputFlags> : std::true_type {};
template <> struct IsFlagsEnum<InputMediaFlags> : std::true_type {};
template <> struct IsFlagsEnum<InputVideoFrameFlags> : std::true_type {};
template <> struct IsFlagsEnum<OutputFlags> : std::true_type {};
template <> struct IsFlagsEnum<OutputVideoFrameFlags> : std::true_type {};
}  // namespace detail

template <typename E>
    requires detail::IsFlagsEnum<E>::value
constexpr E operator|(E a, E b) noexcept {
    return static_cast<E>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

template <typename E>
    requires detail::IsFlagsEnum<E>::value
constexpr E operator&(E a, E b) noexcept {
    return static_cast<E>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}

template <typename E>
    requires detail::IsFlagsEnum<E>::value
constexpr E& operator|=(E& a, E b) noexcept {
    return a = a | b;
}

// True when every bit of `flag` is set in `value` (the value masked with the
// bit equals the bit).
template <typename E>
    requires detail::IsFlagsEnum<E>::value
constexpr bool HasFlag(E value, E flag) noexcept {
    return (static_cast<std::int32_t>(value) & static_cast<std::int32_t>(flag)) ==
           static_cast<std::int32_t>(flag);
}

// ---------------------------------------------------------------------------
// Where a plug-in object runs its plug-in.

enum class PluginHosting : std::int32_t {
    // In this process when the plug-in's bitness allows it, else in a host
    // process (a 32-bit plug-in in a 64-bit program, and the reverse) when
    // the host program is found; without it such a plug-in is refused as
    // with InProcess.
    Auto = 0,
    // In this process only; a plug-in of the other bitness is refused.
    InProcess = 1,
    // Always in a host process of the plug-in's bitness, also one of this
    // process's own bitness: a plug-in that crashes or hangs there cannot
    // take the caller down.
    OutOfProcess = 2,
};

struct PluginHostOptions {
    PluginHosting hosting = PluginHosting::Auto;
    // The folder holding kestrom-aviutl-host32.exe and -host64.exe; empty:
    // beside the library's module, then beside the program.
    std::wstring hostFolder;
    // How long a host process may show no sign of life before it counts as
    // not answering and is ended. A call into it takes as long as it takes,
    // as in process: the host beats about ten times a second while its
    // plug-in works, and only a host whose beat stops for this long (frozen,
    // starved) is ended. A plug-in that hangs is ended by Dispose() from
    // another thread. Dialogs have no limit.
    std::int32_t answerTimeoutMilliseconds = 60000;
    // How long construction may take through a host process: starting the
    // host, loading and setting up the plug-in, reading its description.
    // Past it the host is ended and construction raises ApplicationException.
    std::int32_t loadTimeoutMilliseconds = 30000;
    // How long any other call through a host process may take (dialogs and
    // an output job's run excepted); 0 = no limit, since a reader may index
    // a long file for minutes. Past it the host is ended and the call raises
    // ApplicationException naming the plug-in.
    std::int32_t callTimeoutMilliseconds = 0;
};

// ---------------------------------------------------------------------------
// Caller callbacks of an output job. An empty function means "not set".

using FrameProgressDelegate = std::function<bool(std::int32_t frames, std::int32_t totalFrames)>;
using UpdatePreviewDelegate = std::function<bool()>;

// ---------------------------------------------------------------------------
// Description of an opened media file; its values never change.

class IInputInfo {
public:
    virtual ~IInputInfo() = default;
    virtual InputMediaFlags InputTypes() const = 0;
    virtual std::int32_t InputImageWidth() const = 0;
    virtual std::int32_t InputImageHeight() const = 0;
    virtual std::int32_t InputImageFrameRateBase() const = 0;
    virtual std::int32_t InputImageFrameRateScale() const = 0;
    virtual std::int32_t InputImageFrameCount() const = 0;
    // Counted in samples of the 48,000 Hz output audio.
    virtual std::int32_t InputAudioSampleCount() const = 0;
};

// Description and data source of one output job, implemented by the caller.
// Spans returned by GetOutputImage/GetOutputAudio need stay valid only until
// the call returns; an empty span is a missing buffer.
// Called on the threads the job's plug-in calls back on; with read-ahead
// (OutputPlugin::ReadAheadDepth) also from a worker thread of the job, but
// never by two threads at once: the library serialises every call to it.
// With read-ahead the library may still be reading the last span
// GetOutputImage returned while it makes the other calls (GetOutputAudio,
// abort query, frame flags, properties, the delegates), never while it asks
// for another frame; and likewise the last span of GetOutputAudio until it
// asks for other audio.
class IOutputInfo {
public:
    virtual ~IOutputInfo() = default;
    virtual OutputFlags OutputTypes() const = 0;
    virtual std::int32_t OutputImageWidth() const = 0;
    virtual std::int32_t OutputImageHeight() const = 0;
    virtual std::int32_t OutputImageFrameRateBase() const = 0;
    virtual std::int32_t OutputImageFrameRateScale() const = 0;
    virtual std::int32_t OutputImageFrameCount() const = 0;
    // Bytes of one frame in the 24-bit BGR hand-over layout.
    virtual std::int32_t OutputImageFrameSize() const = 0;
    virtual std::int32_t OutputAudioSampleRate() const = 0;
    virtual std::int32_t OutputAudioChannel() const = 0;
    virtual std::int32_t OutputAudioSampleCount() const = 0;
    // Bytes per sample frame, all channels together.
    virtual std::int32_t OutputAudioSampleSize() const = 0;
    virtual std::optional<std::wstring> OutputFilePath() const = 0;
    virtual bool IsOutputAborted() = 0;
    // One frame, 24-bit BGR, rows padded to 4 bytes, top row first.
    virtual std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) = 0;
    virtual std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) = 0;
    virtual OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) = 0;
    virtual FrameProgressDelegate FrameProgress() const = 0;
    virtual void FrameProgress(FrameProgressDelegate callback) = 0;
    virtual UpdatePreviewDelegate UpdatePreview() const = 0;
    virtual void UpdatePreview(UpdatePreviewDelegate callback) = 0;
};

// ---------------------------------------------------------------------------
// Error kinds. Message() is the text exactly as raised; what() is the same
// text in UTF-8.

// UTF-16 to UTF-8, lone surrogates becoming U+FFFD.
KESTROM_AVIUTL_PLUGINS_API std::string ToUtf8(std::wstring_view text);

class KESTROM_AVIUTL_PLUGINS_API ArgumentException : public std::invalid_argument {
public:
    ArgumentException(std::wstring message, std::wstring paramName);
    const std::wstring& Message() const noexcept { return _message; }
    const std::wstring& ParamName() const noexcept { return _paramName; }

private:
    std::wstring _message;
    std::wstring _paramName;
};

class KESTROM_AVIUTL_PLUGINS_API ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(std::wstring paramName);
};

class KESTROM_AVIUTL_PLUGINS_API ArgumentOutOfRangeException : public ArgumentException {
public:
    ArgumentOutOfRangeException(std::wstring paramName, std::int64_t actualValue, std::wstring message);
    std::int64_t ActualValue() const noexcept { return _actualValue; }

private:
    std::int64_t _actualValue;
};

class KESTROM_AVIUTL_PLUGINS_API ApplicationException : public std::runtime_error {
public:
    explicit ApplicationException(std::wstring message);
    const std::wstring& Message() const noexcept { return _message; }

private:
    std::wstring _message;
};

// The caller's IOutputInfo handed the library data it cannot use (a frame
// buffer shorter than a frame, a sample size of 0 when a count is needed).
class KESTROM_AVIUTL_PLUGINS_API InvalidOutputDataException : public std::invalid_argument {
public:
    explicit InvalidOutputDataException(std::wstring message);
    const std::wstring& Message() const noexcept { return _message; }

private:
    std::wstring _message;
};

}  // namespace kestrom::aviutl::plugins
