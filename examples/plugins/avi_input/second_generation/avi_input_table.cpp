// AVI File Reader as a second-generation input plug-in (.aui2, 64-bit): the
// table over the same reader as the first-generation avi_input.aui. Such a
// host takes only RGB, YUY2, YC48 frames and 16-bit or float audio, so this
// plug-in decodes the rest itself (avi_file_for_host.hpp). Paths arrive as
// UTF-16 and are opened as they are.

#include <windows.h>
#include <mmsystem.h>  // WAVEFORMATEX, which WIN32_LEAN_AND_MEAN leaves out

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "avi_file_for_host.hpp"
#include "plugin_abi/second_generation_input_abi.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::examples::avi::AviFileForHost;

AviFileForHost* FromHandle(abi2::INPUT_HANDLE handle) { return static_cast<AviFileForHost*>(handle); }

// No exception may cross into the host: every entry catches all of them and
// reports failure.

abi2::INPUT_HANDLE Open(const wchar_t* file) {
    try {
        return AviFileForHost::Open(file).release();
    } catch (...) {
        return nullptr;
    }
}

abi2::PluginBool Close(abi2::INPUT_HANDLE handle) {
    if (handle == nullptr) return 0;
    delete FromHandle(handle);
    return 1;
}

// The host zeroes the record first; only the members the file has are set.
abi2::PluginBool InfoGet(abi2::INPUT_HANDLE handle, abi2::INPUT_INFO* info) {
    if (handle == nullptr || info == nullptr) return 0;
    AviFileForHost& file = *FromHandle(handle);
    info->flag = 0;
    if (file.HasVideo()) {
        info->flag |= abi2::kInputInfoVideo;
        info->rate = file.VideoRate().base;
        info->scale = file.VideoRate().scale;
        info->n = file.FrameCount();
        info->format = reinterpret_cast<BITMAPINFOHEADER*>(file.VideoFormat().data());
        info->format_size = static_cast<std::int32_t>(file.VideoFormat().size());
    }
    if (file.HasAudio()) {
        info->flag |= abi2::kInputInfoAudio;
        info->audio_n = file.AudioSampleCount();
        info->audio_format = reinterpret_cast<WAVEFORMATEX*>(file.AudioFormat().data());
        info->audio_format_size = static_cast<std::int32_t>(file.AudioFormat().size());
    }
    return 1;
}

// The bytes of frame n in the declared format; 0 for a frame out of range,
// one before any picture or one that does not decode.
int ReadVideo(abi2::INPUT_HANDLE handle, int frame, void* buffer) {
    if (handle == nullptr || buffer == nullptr || frame < 0) return 0;
    try {
        AviFileForHost& file = *FromHandle(handle);
        const std::uint32_t bytes = file.VideoFormat().empty() ? 0 : reinterpret_cast<const BITMAPINFOHEADER*>(
                                                                         file.VideoFormat().data())->biSizeImage;
        return static_cast<int>(file.ReadVideo(static_cast<std::size_t>(frame),
                                               std::span(static_cast<std::uint8_t*>(buffer), bytes)));
    } catch (...) {
        return 0;
    }
}

// `length` sample frames from `start` into a buffer of length x nBlockAlign
// bytes of the declared format; returns the frames written, fewer at the end.
int ReadAudio(abi2::INPUT_HANDLE handle, int start, int length, void* buffer) {
    if (handle == nullptr || buffer == nullptr || start < 0 || length <= 0) return 0;
    try {
        AviFileForHost& file = *FromHandle(handle);
        if (!file.HasAudio()) return 0;
        const std::uint64_t bytes =
            std::uint64_t(length) * reinterpret_cast<const WAVEFORMATEX*>(file.AudioFormat().data())->nBlockAlign;
        if (bytes > std::numeric_limits<std::size_t>::max()) return 0;
        return static_cast<int>(file.ReadAudio(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(length),
                                               std::span(static_cast<std::uint8_t*>(buffer),
                                                         static_cast<std::size_t>(bytes))));
    } catch (...) {
        return 0;
    }
}

// Video and audio of one handle share the file and its buffers: no
// concurrent flag, so the host serialises the calls. One track of each.
abi2::INPUT_PLUGIN_TABLE g_table = {
    abi2::kInputPluginVideo | abi2::kInputPluginAudio,
    L"AVI File Reader",
    L"AVI File (*.avi)\0*.avi\0",  // the literal's own NUL ends the list
    L"AVI File Reader version 1.1.0, 64-bit (RIFF AVI 1.0 and OpenDML; video decoded through the system's "
    L"decompressors; PCM, float, IMA ADPCM, MS ADPCM, G.711 audio)",
    &Open,
    &Close,
    &InfoGet,
    &ReadVideo,
    &ReadAudio,
    nullptr,  // func_config
    nullptr,  // func_set_track
    nullptr,  // func_time_to_frame
};

}  // namespace

extern "C" abi2::INPUT_PLUGIN_TABLE* GetInputPluginTable() { return &g_table; }
