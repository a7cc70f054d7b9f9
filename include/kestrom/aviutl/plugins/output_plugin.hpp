#pragma once

// OutputPlugin hosts one AviUtl output plug-in: a 32-bit .auo in the
// 32-bit build, a 64-bit second-generation .auo2 in the 64-bit build (the
// DLL's PE header decides, not its name). It keeps the DLL loaded only while
// an operation needs it: construction reads its description, each dialog,
// configuration load or save and each output job loads it again for its own
// duration (nested operations share one load). The plug-in's configuration
// (a first-generation plug-in's bytes, a second-generation plug-in's project
// keys and values) is kept between loads in a per-user file and handed back
// before every dialog and job.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kestrom/aviutl/plugins/export.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins {

class KESTROM_AVIUTL_PLUGINS_API OutputPlugin {
public:
    // Loads the plug-in, copies its description and unloads it again.
    // Raises ArgumentNullException ("auoPath") for a null path and
    // ApplicationException, whose message starts with the plug-in's file
    // name, when the DLL does not load, lacks a usable table, fails to
    // initialise, or is a plug-in of the other bitness.
    explicit OutputPlugin(const wchar_t* auoPath);
    explicit OutputPlugin(const std::filesystem::path& auoPath);
    // The same, with a choice of where the plug-in runs (a host process
    // that ends or stops answering makes the running call raise
    // ApplicationException naming the plug-in and the host's exit status).
    OutputPlugin(const wchar_t* auoPath, const PluginHostOptions& options);
    OutputPlugin(const std::filesystem::path& auoPath, const PluginHostOptions& options);
    OutputPlugin(const OutputPlugin&) = delete;
    OutputPlugin& operator=(const OutputPlugin&) = delete;
    OutputPlugin(OutputPlugin&&) = delete;
    OutputPlugin& operator=(OutputPlugin&&) = delete;
    virtual ~OutputPlugin();

    std::wstring PluginFilePath() const;
    std::wstring PluginFileName() const;
    OutputFlags OutputTypes() const;
    std::wstring PluginName() const;
    std::wstring FileFilter() const;
    std::wstring PluginInfo() const;
    bool HasConfig() const;
    std::wstring ToString() const;

    // The YUY2 value range and chroma choice of the next job; a running job
    // keeps the values it started with. Stored unchecked: values outside
    // the enumerations act as Full and LeftOrigin.
    Yuy2ScaleType Yuy2Scale() const;
    void Yuy2Scale(Yuy2ScaleType value);
    Yuy2UVType Yuy2UV() const;
    void Yuy2UV(Yuy2UVType value);

    // Read-ahead of the next job (off by default): with a depth above 0 the job
    // asks `info` for the next frames and audio blocks on worker threads of its
    // own (one for each; one for both where the process may run on two processors
    // or fewer), up to `depth` of each (at most kReadAheadMaxDepth), and converts
    // them into the format the plug-in asked for last while the plug-in works on
    // the current one. The plug-in gets exactly the frames and audio it asks for,
    // in its order and formats; a request that was not foreseen (another frame,
    // another format) is served directly, as without read-ahead.
    // kReadAheadAsPluginAsks leaves the depth to the plug-in: a second-generation
    // plug-in's read-ahead hint, otherwise 4. Other values below 1 turn it off.
    //
    // With read-ahead, `info` is called from those worker threads as well as from
    // the plug-in's threads, but never by two threads at once: the library
    // serialises every call to it and to the delegates it returns, so `info` needs
    // no lock of its own as long as nothing outside the job uses it meanwhile. The
    // frame a span from GetOutputImage holds is converted after the call, while
    // the other calls go on (audio, abort, frame flags, progress), so these must
    // leave it as it is until the next frame is asked for; and likewise the audio
    // of GetOutputAudio until the next audio. `info` may be asked for up to
    // `depth` frames (with their flags, once the plug-in has asked for one frame's
    // flags) and audio blocks past the furthest the plug-in asked for, which the
    // plug-in may then never ask for; a failure it raises while preparing one is
    // raised by Execute only when the plug-in asks for that one. The frames
    // prepared ahead take at most 512 MiB (128 MiB in a 32-bit program) of each
    // kind, however deep; where the library cannot allocate a worker's buffer,
    // that frame is packed on request as without read-ahead, never a failure of
    // the job. Aborts, failures and Dispose work as without read-ahead; the
    // workers have ended, and no prepared frame is kept, when Execute returns. A
    // running job keeps the value it started with.
    static constexpr std::int32_t kReadAheadAsPluginAsks = -1;
    static constexpr std::int32_t kReadAheadMaxDepth = 16;
    std::int32_t ReadAheadDepth() const;
    void ReadAheadDepth(std::int32_t depth);

    // The per-user folder of the configuration files, shared by every
    // output plug-in: <local application data>\kestrom-diri\kestrom.aviutl.plugins.
    static const std::wstring& ConfigDataDirPath();
    // ConfigDataDirPath joined with PluginFileName + ".auoconf" (first
    // generation) or ".auo2conf" (second generation).
    std::wstring PluginConfigFilePath() const;

    // The configuration operations never raise; a failure gives false.
    // Hands the stored configuration to the plug-in; true when it accepted it.
    // A second-generation plug-in without the project-configuration flag
    // keeps its own settings: true, and nothing is stored or loaded.
    bool LoadPluginConfig();
    // Stores the plug-in's configuration; true when the file was written
    // (or, as above, when the plug-in keeps its own settings).
    bool SavePluginConfig();
    // Shows the plug-in's dialog (owner window, or none); true when it was
    // accepted, in which case the new configuration has been stored.
    bool ShowConfig(void* ownerWindow = nullptr);
    // A second-generation plug-in's short summary of its settings (after the
    // stored configuration was handed to it); nothing when the plug-in has
    // no such text, is of the first generation, or cannot be loaded. Never
    // raises.
    std::optional<std::wstring> ConfigText();

    // Runs one output job: the plug-in writes info->OutputFilePath() while it
    // pulls frames and audio from `info`. Returns the plug-in's result, or
    // false at once when a job is already running on this object. Raises
    // ArgumentNullException ("info") for a null info on an idle object,
    // ArgumentException ("info") for an output path the ANSI code page
    // cannot express (first generation; the second gets it as UTF-16), ApplicationException when the plug-in cannot be
    // loaded or no callback set is free, and, after the job has been cleaned
    // up, whatever `info` raised inside a callback (InvalidOutputDataException
    // for a frame buffer or sample size it cannot use, or a frame size that
    // changed after the job started; a job whose frames are too large to
    // hand over is refused with it before the plug-in is called).
    bool Execute(IOutputInfo* info);

    // Ends a job running on another thread: its abort query answers 1 from
    // then on, and Dispose returns once the plug-in's output call has
    // returned and the job's state and module are released. Raises
    // std::logic_error when called on the running job's own thread, which
    // would wait for itself. An operation of this thread that is still
    // running (a dialog) keeps the plug-in loaded until it returns. The
    // object stays usable: a later operation loads the plug-in anew.
    void Dispose();

protected:
    // The release routine. With `disposing` false (the destructor) a job on
    // the calling thread is told to abort instead of raising.
    virtual void Dispose(bool disposing);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace kestrom::aviutl::plugins
