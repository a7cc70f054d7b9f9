#pragma once

// One output job of a first-generation plug-in: its OUTPUT_INFO record
// filled from the caller's IOutputInfo and the seven handlers that answer
// the plug-in's callbacks, bound to it through a claimed entry-point set.
// What both generations share (buffers, flags, the kept failure) is
// OutputJobCore's.

#include <optional>
#include <string>

#include "output/first_generation/callback_handlers.hpp"
#include "output/first_generation/entry_points.hpp"
#include "output/output_job_core.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace kestrom::aviutl::plugins::output::first_generation {

class OutputJob final : public OutputJobCore, public CallbackHandlers {
public:
    explicit OutputJob(IOutputInfo& info) noexcept : OutputJobCore(info) {}

    // Reads the caller's properties into the record (each once, in record
    // order), converts the output path to ANSI, claims and installs the
    // entry points and fixes the YUY2 settings. Raises what the caller's
    // properties raise, ArgumentException ("info") for a path the ANSI code
    // page cannot express, ApplicationException when no entry-point set is
    // free.
    void Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) override;

    abi::OUTPUT_INFO* Record() noexcept { return &_nowInfoValue; }

    void* GetVideo(int frame) noexcept override;
    void* GetAudio(int start, int length, int* readed) noexcept override;
    int IsAbort() noexcept override;
    int RestTimeDisp(int now, int total) noexcept override;
    int GetFlag(int frame) noexcept override;
    int UpdatePreview() noexcept override;
    void* GetVideoEx(int frame, std::uint32_t format) noexcept override;

private:
    abi::OUTPUT_INFO _nowInfoValue{};
    std::string _savePath;  // what _nowInfoValue.savePath points to
    // Last member: unbound first at destruction, before the buffers go.
    std::optional<EntryPointLease> _entryPoints;
};

}  // namespace kestrom::aviutl::plugins::output::first_generation
