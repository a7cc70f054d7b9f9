#pragma once

// One output job of a second-generation plug-in: its OUTPUT_INFO filled
// from the caller's IOutputInfo, and the five callbacks (which take no
// context argument) bound to it through a claimed slot of fixed entry
// points. Frames go over in the format asked for (0 = bottom-up BGR, PA64,
// HF64, YUY2, YC48; any other code gets null), audio as 16-bit PCM (1) or
// 32-bit float (3) (any other code gets null and readed 0), with readed
// counted as the caller's bytes over OutputAudioSampleSize. A returned
// pointer stays valid until the next request of its kind, so at least until
// the plug-in's next call into the library. The read-ahead hint is kept,
// and sets the job's read-ahead depth when the caller left it to the plug-in.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "output/entry_point_slots.hpp"
#include "output/output_job_core.hpp"
#include "output/second_generation/records.hpp"
#include "second_generation/dll_turns.hpp"

namespace kestrom::aviutl::plugins::output::second_generation {

// What the OUTPUT_INFO entry points call; none may let an exception out.
class JobHandlers {
public:
    virtual void* GetVideo(int frame, std::uint32_t format) noexcept = 0;
    virtual void* GetAudio(int start, int length, int* readed, std::uint32_t format) noexcept = 0;
    virtual bool IsAbort() noexcept = 0;
    virtual void RestTimeDisp(int now, int total) noexcept = 0;
    virtual void SetBufferSize(int videoFrames, int audioBlocks) noexcept = 0;

protected:
    ~JobHandlers() = default;
};

// How far ahead the plug-in would like frames and audio prepared.
struct ReadAheadHint {
    std::int32_t videoFrames = 4;
    std::int32_t audioBlocks = 4;
};

class OutputJob final : public OutputJobCore, public JobHandlers {
public:
    explicit OutputJob(IOutputInfo& info) noexcept : OutputJobCore(info) {}

    // Reads the caller's properties (each once, in the first generation's
    // record order), copies the output path, claims and installs the entry
    // points and fixes the YUY2 settings. Raises what the caller's
    // properties raise, InvalidOutputDataException for frames too large to
    // hand over, ApplicationException when no entry-point set is free.
    void Prepare(Yuy2ScaleType yuy2Scale, Yuy2UVType yuy2UV) override;

    OutputRecord* Record() noexcept { return &_record; }
    // The job's callbacks run the caller's code outside `turns` (given up
    // while it runs, so that the caller's code never waits for this DLL).
    void RunCallersOutside(plugins::second_generation::DllTurns& turns) noexcept { _turns = &turns; }
    ReadAheadHint ReadAhead() const noexcept { return {_readAheadVideo.load(), _readAheadAudio.load()}; }

    void* GetVideo(int frame, std::uint32_t format) noexcept override;
    void* GetAudio(int start, int length, int* readed, std::uint32_t format) noexcept override;
    bool IsAbort() noexcept override;
    void RestTimeDisp(int now, int total) noexcept override;
    void SetBufferSize(int videoFrames, int audioBlocks) noexcept override;

private:
    // `f` (caller code) with the DLL's turn given up, when there is one.
    template <typename F>
    auto Outside(F&& f) {
        if (_turns == nullptr) return f();
        return _turns->Outside(std::forward<F>(f));
    }

    plugins::second_generation::DllTurns* _turns = nullptr;
    OutputRecord _record{};
    std::wstring _savePath;  // what _record.savefile points to
    std::atomic<std::int32_t> _readAheadVideo{4};
    std::atomic<std::int32_t> _readAheadAudio{4};
    // Last member: unbound first at destruction, before the buffers go.
    std::optional<EntryPointSlots<JobHandlers, 64, 2>::Lease> _entryPoints;
};

}  // namespace kestrom::aviutl::plugins::output::second_generation
