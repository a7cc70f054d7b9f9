#pragma once

// The backend that hosts a first-generation input plug-in (.aui, 32-bit,
// ANSI texts) in process: its state and the routines that work on it,
// shared by the files that implement loading, opening, frame and audio reads.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "input/audio_conversion.hpp"
#include "input/input_backend.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "pixels/dib_to_bgra.hpp"
#include "plugin_abi/input_plugin_abi.hpp"
#include "plugin_abi/windows_records.hpp"
#include "platform/module_handle.hpp"
#include "platform/video_decompressor.hpp"

namespace kestrom::aviutl::plugins::input {

// How the plug-in's frames become the output image.
enum class VideoCodec : std::int32_t {
    Rgb = 0,      // uncompressed DIB, converted by the library
    Yuy2 = 1,     // FOURCC "YUY2"
    PixelYc = 2,  // FOURCC "YC48"
    Others = 3,   // decoded by a system video decompressor
};

inline constexpr std::uint32_t kFourccYuy2 = 0x32595559;
inline constexpr std::uint32_t kFourccYc48 = 0x38344359;
// Handlers that readers pass through from the stream header for frames
// stored without compression.
inline constexpr std::uint32_t kFourccDib = 0x20424944;  // "DIB "
inline constexpr std::uint32_t kFourccRaw = 0x20574152;  // "RAW "
inline constexpr std::uint32_t kFourccRgb = 0x20424752;  // "RGB "

// The description of an open media file, fixed when it is taken.
class InputInfo final : public IInputInfo {
public:
    // Raises ArgumentNullException("info") for a null record.
    explicit InputInfo(const abi::INPUT_INFO* info);

    InputMediaFlags InputTypes() const override { return _types; }
    std::int32_t InputImageWidth() const override { return _imageWidth; }
    std::int32_t InputImageHeight() const override { return _imageHeight; }
    std::int32_t InputImageFrameRateBase() const override { return _imageFrameRateBase; }
    std::int32_t InputImageFrameRateScale() const override { return _imageFrameRateScale; }
    std::int32_t InputImageFrameCount() const override { return _imageFrameCount; }
    std::int32_t InputAudioSampleCount() const override { return _audioSampleCount; }

private:
    InputMediaFlags _types;
    std::int32_t _imageWidth;
    std::int32_t _imageHeight;
    std::int32_t _imageFrameRateBase;
    std::int32_t _imageFrameRateScale;
    std::int32_t _imageFrameCount;
    std::int32_t _audioSampleCount;
};

struct FirstGenerationInput final : InputBackend {
    using Buffer = InputPlugin::Buffer;

    ~FirstGenerationInput() override { Release(); }

    // The backend interface.
    LoadResult Load(const std::wstring& path) override;
    void Release() noexcept override;
    bool IsLoaded() const noexcept override { return _pi != nullptr; }
    const PluginDescription& Description() const noexcept override { return _description; }
    bool HasConfig() const noexcept override;
    bool ShowConfig(void* ownerWindow) override;
    bool OpenMediaFile(const std::wstring& path, std::int32_t videoTrack, std::int32_t audioTrack) override;
    bool CloseMediaFile() override;
    std::optional<std::wstring> MediaFilePath() const override { return _mediaFilePath; }
    std::shared_ptr<const IInputInfo> MediaFileInfo() const override { return _mediaInfo; }
    std::int32_t VideoTrackCount() const override;
    std::int32_t AudioTrackCount() const override;
    Buffer ReadMediaFileImage(std::int32_t frame, Yuy2ScaleType yuy2Scale) override;
    Buffer ReadMediaFileAudio(std::int32_t start, std::int32_t length) override;
    std::optional<std::uint64_t> ReadMediaFileAudioInto(std::int32_t start, std::int32_t length,
                                                        std::span<std::uint8_t> out) override;
    std::int64_t RawImageBytes() const override;
    RawRead ReadRawImage(std::int32_t frame, std::span<std::uint8_t> out, RawFrame& description) override;
    std::int64_t DecodedImageBytes() const override;
    RawRead ReadDecodedImage(std::int32_t frame, std::span<std::uint8_t> picture, RawFrame& description) override;

    // The plug-in.
    platform::ModuleHandle _hPlugin;
    abi::INPUT_PLUGIN_TABLE* _pi = nullptr;
    bool _pluginInitialized = false;
    PluginDescription _description;
    Yuy2ScaleType _yuy2Scale = Yuy2ScaleType::Full;  // the front's, taken at every frame read

    // The two format records, reused for every file (the audio target is
    // the audio conversion's).
    std::unique_ptr<abi::INPUT_INFO> _mediaInfoBase;
    std::unique_ptr<BITMAPV4HEADER> _mediaImageDecompressFormat;

    // The open media file.
    abi::INPUT_HANDLE _mediaHandle = nullptr;
    std::optional<std::wstring> _mediaFilePath;
    std::shared_ptr<const InputInfo> _mediaInfo;
    VideoCodec _mediaImageCodec = VideoCodec::Rgb;
    platform::VideoDecompressor _mediaImageCodecHandle;
    Buffer _mediaImageBuffer;
    Buffer _mediaImageDecompressBuffer;
    // Path Others: the decompressor writes into the library's own buffer,
    // in the form it accepted, and only a successful decode reaches the
    // caller's frame. The buffer keeps the last decoded picture (in a host
    // process the picture lives in shared memory instead).
    BITMAPINFOHEADER _mediaImageDecodedFormat{};            // the 24- and 16-bit forms
    BITMAPINFOHEADER* _mediaImageDecodedOutput = nullptr;   // the form the decompressor accepted
    kernels::DibSource _mediaImageDecodedLayout;            // how that form converts to the output frame
    std::size_t _mediaImageDecodedBytes = 0;                // the picture's size in that form
    bool _mediaImageDecodedFresh = false;                   // no decode since the decompressor was located
    std::vector<std::uint8_t> _mediaImageDecodedBuffer;
    std::int32_t _mediaImageLastDecodedFrame = -1;          // -1: the decoder's state is unknown
    std::vector<std::uint8_t> _mediaImageLastCodedFrame;    // the input of the last decode, when kept
    // 48,000 Hz 16-bit stereo out of the plug-in's format, shared with the
    // second generation.
    AudioConversion _mediaAudio;

    // The dialog. Its message loop may run caller code that disposes or
    // destroys the object: a release meanwhile closes the file and frees the
    // records at once but leaves exitFunc and the unload to the dialog's
    // call, which finishes them when it returns.
    void EndPluginCall() noexcept;
    std::mutex _callMutex;
    int _runningCalls = 0;
    abi::INPUT_PLUGIN_TABLE* _releasedPi = nullptr;
    bool _releasedPluginInitialized = false;
    platform::ModuleHandle _releasedPlugin;

    // Opening and closing a media file.
    bool OpenFile(const wchar_t* filePath);
    bool OpenMediaFileVideo();
    bool OpenMediaFileAudio();
    void CloseMediaFileVideo() noexcept;
    void CloseMediaFileAudio() noexcept;
    bool HasOpenMedia(InputMediaFlags kind) const noexcept;

    // Frames.
    Buffer ReadImage(std::int32_t frame);
    // The DIB the plug-in hands over on path Rgb, as the kernels take it;
    // false for a format they do not know.
    bool DescribeRgbImage(kernels::DibSource& source) const;
    bool DecompressRgbImage();
    bool DecompressYuy2Image();
    bool DecompressPixelYcImage();
    // Path Others (decoded_frame_read.cpp).
    bool LocateVideoDecompressor(std::uint32_t handler, BITMAPINFOHEADER* format, std::int32_t width,
                                 std::int32_t height);
    void CloseVideoDecompressor() noexcept;
    Buffer ReadOthersImage(std::int32_t frame);
    // Leaves the picture of `frame` in `picture`; false for a failed read or decode.
    bool DecodeOthersImage(std::int32_t frame, std::span<std::uint8_t> picture);
    std::int32_t FirstFrameToDecode(std::int32_t frame);
    bool DecompressOthersImage(std::span<std::uint8_t> picture);
    std::size_t KeptCodedFrameSize() const;
    bool RepeatsLastCodedFrame() const;
    bool PutDecodedImage();
};

// Helpers on the format records, shared by opening and reading.
VideoCodec GetVideoCodec(std::uint32_t handler) noexcept;
// Raises ArgumentNullException("format") or ArgumentOutOfRangeException for
// a width or height of 0 or less.
void MakeStandardImageFormat(std::int32_t width, std::int32_t height, bool topDown, BITMAPV4HEADER* format);
bool IsTopDownImageFormat(const BITMAPV4HEADER* format);
bool IsTopDownImageFormat(const BITMAPINFOHEADER* format);

// A zero-filled byte buffer of `size` bytes.
InputPlugin::Buffer MakeBuffer(std::size_t size);

}  // namespace kestrom::aviutl::plugins::input
