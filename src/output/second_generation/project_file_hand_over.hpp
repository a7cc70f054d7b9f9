#pragma once

// Hands a project configuration to a second-generation output plug-in for
// one call of its func_load_project_config or func_save_project_config: a
// PROJECT_FILE whose six functions (which take no context argument) reach
// this object through a claimed slot of fixed entry points. While the slot
// is bound, calls from any thread run one at a time; afterwards a plug-in
// that kept the record gets null, false or nothing.
//
// Sloppy callers are answered where the data allows: a null key reads as
// unset and writes nothing, a null string value or a binary value of a
// negative size, above 4096 bytes or with null data (and a size above 0)
// writes nothing. Texts handed out stay valid until the hand-over ends, also
// when the key changes meanwhile.

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "output/entry_point_slots.hpp"
#include "output/second_generation/project_config.hpp"
#include "output/second_generation/records.hpp"

namespace kestrom::aviutl::plugins::output::second_generation {

// What the PROJECT_FILE entry points call; none may let an exception out.
class ProjectFileHandlers {
public:
    virtual const char* GetParamString(const char* key) noexcept = 0;
    virtual void SetParamString(const char* key, const char* value) noexcept = 0;
    virtual bool GetParamBinary(const char* key, void* data, int size) noexcept = 0;
    virtual void SetParamBinary(const char* key, const void* data, int size) noexcept = 0;
    virtual void ClearParams() noexcept = 0;
    virtual const wchar_t* GetProjectFilePath() noexcept = 0;

protected:
    ~ProjectFileHandlers() = default;
};

class ProjectFileHandOver final : public ProjectFileHandlers {
public:
    // Binds `config` to a free slot. Raises ApplicationException when every
    // slot is in use.
    explicit ProjectFileHandOver(ProjectConfig& config);
    ProjectFileHandOver(const ProjectFileHandOver&) = delete;
    ProjectFileHandOver& operator=(const ProjectFileHandOver&) = delete;
    ~ProjectFileHandOver() = default;

    ProjectFile* Record() noexcept { return _record; }
    // True when a call could not be answered for want of memory: the
    // configuration may lack what the plug-in wrote.
    bool Failed() const noexcept { return _failed.load(); }

    const char* GetParamString(const char* key) noexcept override;
    void SetParamString(const char* key, const char* value) noexcept override;
    bool GetParamBinary(const char* key, void* data, int size) noexcept override;
    void SetParamBinary(const char* key, const void* data, int size) noexcept override;
    void ClearParams() noexcept override;
    const wchar_t* GetProjectFilePath() noexcept override;

private:
    ProjectConfig& _config;
    ProjectFile* _record = nullptr;
    std::deque<std::string> _handedOut;  // texts GetParamString returned
    std::atomic<bool> _failed{false};
    // Last member: unbound first at destruction, before the texts go.
    std::optional<EntryPointSlots<ProjectFileHandlers, 64, 1>::Lease> _lease;
};

}  // namespace kestrom::aviutl::plugins::output::second_generation
