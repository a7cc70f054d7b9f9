#pragma once

// One generation's way of hosting an output plug-in, behind the one
// OutputPlugin front. The front (OutputHost) keeps what both generations
// share: the counted uses of the module, the argument checks, the job's
// states and its ending from another thread, the order of the configuration
// steps around dialogs and jobs. A backend knows its plug-in's DLL, table,
// configuration store and job record.
//
// Calls marked "loaded" come only while the front holds a use of the
// module, so the table they read cannot be unloaded under them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/types.hpp"
#include "output/output_job_core.hpp"
#include "output/plugin_description.hpp"

namespace kestrom::aviutl::plugins::output {

// The front's counted use of the module (ModuleUse holds one for a scope).
class ModuleUses {
public:
    // One use; the first loads the plug-in. Raises ApplicationException.
    // Pair every call with EndPlugin, also when it raised.
    virtual void BeginPlugin() = 0;
    virtual void EndPlugin() noexcept = 0;

protected:
    ~ModuleUses() = default;
};

class OutputBackend {
public:
    virtual ~OutputBackend() = default;

    // The first use: loads the DLL, checks its table and initialises it.
    // Raises ApplicationException whose message is the file name followed
    // by the reason; what was loaded stays recorded for Unload.
    virtual void Load() = 0;
    // The last use's end: exits and unloads whatever Load recorded. Also
    // after a failed Load; at nothing loaded it does nothing.
    virtual void Unload() noexcept = 0;

    // Loaded: what construction copies out of the table, once.
    virtual PluginDescription Describe() = 0;

    // The file that keeps the plug-in's configuration across loads. The
    // front reads and writes it (in the caller's process, whoever hosts the
    // plug-in); a backend only exchanges its bytes with the plug-in.
    virtual std::wstring ConfigFilePath() const = 0;
    // False for a plug-in that keeps its own settings: loading and saving
    // its configuration then succeed with nothing stored.
    virtual bool StoresConfig() const noexcept { return true; }
    // Loaded: whether the plug-in has the entry that takes stored
    // configuration now; without it the file is not read.
    virtual bool TakesConfig() = 0;
    // Loaded: hands the file's bytes to the plug-in (which may write into
    // them); true when it accepted them.
    virtual bool GiveConfig(std::span<std::uint8_t> stored) = 0;
    // Loaded: the plug-in's configuration as the file keeps it; nothing when
    // it has none to give (the file then stays as it is).
    virtual std::optional<std::vector<std::uint8_t>> TakeConfig() = 0;
    // Loaded: the plug-in's dialog; true when it was accepted. Raises
    // nothing of its own; false when the table has no dialog entry now.
    virtual bool CallConfig(void* ownerWindow) = 0;
    // Loaded: the plug-in's summary of its settings; nothing when it has
    // none.
    virtual std::optional<std::wstring> CallConfigText() = 0;

    // A job for `info`, registered but not prepared.
    virtual std::unique_ptr<OutputJobCore> NewJob(IOutputInfo& info) = 0;
    // Loaded: the plug-in's output call on the prepared job; true when it
    // reported success.
    virtual bool CallOutput(OutputJobCore& job) = 0;

    // The object's release, from any thread but a running job's own: ends
    // what can be ended of calls still running (a host process and every
    // call through it; in process nothing can be). Later calls fail.
    virtual void EndCalls() noexcept {}
};

}  // namespace kestrom::aviutl::plugins::output
