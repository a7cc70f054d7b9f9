#pragma once

// InputPlugin hosts one AviUtl input plug-in for its whole life: it opens
// media files through it and delivers any frame as 32-bit top-down BGRA and
// any stretch of audio as 16-bit stereo PCM at 48,000 Hz. A 32-bit build
// hosts first-generation plug-ins (.aui, 32-bit DLLs), a 64-bit build
// second-generation ones (.aui2, 64-bit DLLs); which one a DLL is, its PE
// header says, not its file name.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/export.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins {

class KESTROM_AVIUTL_PLUGINS_API InputPlugin {
public:
    // A frame or audio buffer shared with the caller. The plug-in object
    // writes the next read of the same kind into it in place; a buffer the
    // caller keeps stays valid after the file is closed.
    using Buffer = std::shared_ptr<std::vector<std::uint8_t>>;

    // Loads and initialises the plug-in. Raises ArgumentNullException
    // ("auiPath") for a null path, ArgumentException when the DLL does not
    // load or lacks its export, ApplicationException when its table is
    // unusable, its initialisation fails, it needs a newer host than the
    // library, or it is a plug-in of the other bitness.
    explicit InputPlugin(const wchar_t* auiPath);
    explicit InputPlugin(const std::filesystem::path& auiPath);
    // The same, with a choice of where the plug-in runs. Through a host
    // process, a host that ends or stops answering makes the running call
    // raise ApplicationException naming the plug-in and the host's exit
    // status, and every later call that needs the plug-in raises the same.
    InputPlugin(const wchar_t* auiPath, const PluginHostOptions& options);
    InputPlugin(const std::filesystem::path& auiPath, const PluginHostOptions& options);
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;
    InputPlugin(InputPlugin&&) = delete;
    InputPlugin& operator=(InputPlugin&&) = delete;
    virtual ~InputPlugin();

    std::wstring PluginFilePath() const;
    std::wstring PluginFileName() const;
    InputFlags InputTypes() const;
    std::wstring PluginName() const;
    std::wstring FileFilter() const;
    std::wstring PluginInfo() const;
    bool HasConfig() const;
    std::wstring ToString() const;

    Yuy2ScaleType Yuy2Scale() const;
    void Yuy2Scale(Yuy2ScaleType value);

    // Shows the plug-in's configuration dialog; true when it was accepted.
    bool ShowConfig(void* ownerWindow = nullptr);

    bool OpenMediaFile(const wchar_t* filePath);
    bool OpenMediaFile(const std::filesystem::path& filePath);
    // Opens with a choice of tracks (0 is the first of each kind). A
    // plug-in without several tracks per file has track 0 only; a track the
    // file does not have makes the open fail. Negative numbers raise
    // ArgumentOutOfRangeException.
    bool OpenMediaFile(const wchar_t* filePath, std::int32_t videoTrack, std::int32_t audioTrack);
    bool OpenMediaFile(const std::filesystem::path& filePath, std::int32_t videoTrack, std::int32_t audioTrack);
    bool CloseMediaFile();
    bool IsMediaFileOpened() const;
    std::optional<std::wstring> MediaFilePath() const;
    std::shared_ptr<const IInputInfo> MediaFileInfo() const;
    // How many video and audio tracks the open file has; 0 when none is open.
    std::int32_t VideoTrackCount() const;
    std::int32_t AudioTrackCount() const;

    // Frame `frame` as W x H x 4 bytes of BGRA, top row first; null when it
    // cannot be delivered.
    Buffer ReadMediaFileImage(std::int32_t frame);
    // `length` samples from `start`, 48,000 Hz 16-bit stereo: the first
    // 4 x length bytes of the result; null when the read cannot be done.
    Buffer ReadMediaFileAudio(std::int32_t start, std::int32_t length);

    // Releases the open file and the plug-in; safe to call more than once.
    void Dispose();

protected:
    // Runs the release routine whatever `disposing` says; subclasses that
    // override it call this one.
    virtual void Dispose(bool disposing);

private:
    struct State;
    // Shared with a running ShowConfig, which keeps it past a destruction
    // from the dialog's message loop or from another thread.
    std::shared_ptr<State> _state;
    bool _disposed = false;
};

}  // namespace kestrom::aviutl::plugins
