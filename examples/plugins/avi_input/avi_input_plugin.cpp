// AVI File Reader: an AviUtl input plug-in (.aui) for RIFF AVI files, AVI 1.0
// and OpenDML (AVI 2.0).
// It delivers each frame's chunk as stored (the host decodes it) under the
// stream's own BITMAPINFOHEADER, and audio as PCM: PCM streams as stored,
// IMA ADPCM, MS ADPCM and G.711 decoded to 16-bit PCM through the Audio
// Compression Manager, so that every audio position is one sample frame.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "open_avi_file.hpp"
#include "plugin_abi/input_plugin_abi.hpp"

namespace {

using kestrom::aviutl::plugins::abi::INPUT_HANDLE;
using kestrom::aviutl::plugins::abi::INPUT_INFO;
using kestrom::aviutl::plugins::abi::INPUT_PLUGIN_TABLE;
using kestrom::aviutl::plugins::abi::kInputTypeAudio;
using kestrom::aviutl::plugins::abi::kInputTypeVideo;
using kestrom::examples::avi::OpenAviFile;

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t ClampToInt32(std::uint64_t value) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, kInt32Max));
}

OpenAviFile* FromHandle(INPUT_HANDLE handle) { return static_cast<OpenAviFile*>(handle); }

// No exception may cross into the host: every entry catches all of them and
// reports failure.

INPUT_HANDLE KESTROM_CDECL Open(const char* file) {
    try {
        return OpenAviFile::Open(file).release();
    } catch (...) {
        return nullptr;
    }
}

int KESTROM_CDECL Close(INPUT_HANDLE handle) {
    if (handle == nullptr) return 0;
    delete FromHandle(handle);
    return 1;
}

// Fills only the members the file has; the others stay as the host left them.
int KESTROM_CDECL InfoGet(INPUT_HANDLE handle, INPUT_INFO* info) {
    if (handle == nullptr || info == nullptr) return 0;
    OpenAviFile& open = *FromHandle(handle);
    info->typeFlags = 0;
    if (open.hasVideo) {
        info->typeFlags |= kInputTypeVideo;
        info->frameRateBase = open.frameRate.base;
        info->frameRateScale = open.frameRate.scale;
        info->frameCount = ClampToInt32(open.file->Video()->frames.size());
        info->imageFormat = reinterpret_cast<BITMAPINFOHEADER*>(open.imageFormat.data());
        info->imageFormatSize = ClampToInt32(open.imageFormat.size());
        info->codecHandler = 0;  // biCompression names the codec
    }
    if (open.audio) {
        info->typeFlags |= kInputTypeAudio;
        info->audioFormat = reinterpret_cast<WAVEFORMATEX*>(
            const_cast<std::uint8_t*>(open.audio->Layout().deliveredFormat.data()));
        info->audioSampleCount = ClampToInt32(open.audio->SampleCount());
    }
    return 1;
}

// Frame n's chunk as stored; an empty ("drop") chunk repeats the picture
// before it. 0 for a frame out of range, one before any picture, or a chunk
// too large for the host's buffer.
int KESTROM_CDECL ReadVideo(INPUT_HANDLE handle, int frame, void* buffer) {
    if (handle == nullptr || buffer == nullptr || frame < 0) return 0;
    try {
        OpenAviFile& open = *FromHandle(handle);
        if (!open.hasVideo) return 0;
        const auto size = open.file->FrameSize(static_cast<std::size_t>(frame));
        if (!size || *size > open.maxFrameBytes) return 0;
        const auto read =
            open.file->ReadFrame(static_cast<std::size_t>(frame), std::span(static_cast<std::uint8_t*>(buffer), *size));
        if (!read) return 0;
        open.NoteDeliveredFrame(*read);
        return static_cast<int>(*read);
    } catch (...) {
        return 0;
    }
}

// `length` sample frames from `start` into a buffer of length x nBlockAlign
// bytes of the declared format; returns the frames written, fewer at the end.
int KESTROM_CDECL ReadAudio(INPUT_HANDLE handle, int start, int length, void* buffer) {
    if (handle == nullptr || buffer == nullptr || start < 0 || length <= 0) return 0;
    try {
        OpenAviFile& open = *FromHandle(handle);
        if (!open.audio) return 0;
        const std::uint64_t bytes = std::uint64_t(length) * open.audio->Layout().deliveredBlockAlign;
        if (bytes > std::numeric_limits<std::size_t>::max()) return 0;
        const std::uint64_t written = open.audio->Read(
            static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(length),
            std::span(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(bytes)));
        return static_cast<int>(written);
    } catch (...) {
        return 0;
    }
}

// Non-zero when frame n is a key frame, so that a host decoding compressed
// video out of order knows where it may start: the index's flags (idx1
// AVIIF_KEYFRAME, OpenDML entries without the delta bit; after a scan only
// frame 0). Every frame of uncompressed video stands alone.
int KESTROM_CDECL IsKeyFrame(INPUT_HANDLE handle, int frame) {
    if (handle == nullptr || frame < 0) return 0;
    const OpenAviFile& open = *FromHandle(handle);
    if (!open.hasVideo || static_cast<std::size_t>(frame) >= open.file->Video()->frames.size()) return 0;
    if (!open.compressedImage) return 1;
    return open.file->IsKeyFrame(static_cast<std::size_t>(frame)) ? 1 : 0;
}

// The key-frame query lives at offset 44 of the table, where plug-ins of the
// editor's own generation keep it. Set by offset, so that this plug-in keeps
// building whatever the shared record calls that member.
using KeyFrameFunc = int(KESTROM_CDECL*)(INPUT_HANDLE handle, int frame);
constexpr std::size_t kKeyFrameFuncOffset = 44;
static_assert(sizeof(KeyFrameFunc) == 4 && sizeof(INPUT_PLUGIN_TABLE) >= kKeyFrameFuncOffset + 4);

INPUT_PLUGIN_TABLE MakeTable() {
    INPUT_PLUGIN_TABLE table{};
    table.typeFlags = kInputTypeVideo | kInputTypeAudio;
    table.pluginName = "AVI File Reader";
    table.fileFilter = "AVI File (*.avi)\0*.avi\0";  // the literal's own NUL ends the list
    table.pluginInfo = "AVI File Reader version 1.1.0 (RIFF AVI 1.0 and OpenDML; PCM, IMA ADPCM, MS ADPCM, G.711 audio)";
    table.openFunc = Open;
    table.closeFunc = Close;
    table.infoGetFunc = InfoGet;
    table.readVideoFunc = ReadVideo;
    table.readAudioFunc = ReadAudio;
    const KeyFrameFunc keyFrame = IsKeyFrame;
    std::memcpy(reinterpret_cast<unsigned char*>(&table) + kKeyFrameFuncOffset, &keyFrame, sizeof(keyFrame));
    return table;
}

INPUT_PLUGIN_TABLE g_table = MakeTable();

}  // namespace

extern "C" INPUT_PLUGIN_TABLE* KESTROM_STDCALL GetInputPluginTable() { return &g_table; }
