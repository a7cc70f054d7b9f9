#pragma once

// The output plug-in's module, loaded on demand and counted, whatever its
// generation: the first use has the backend load, check and initialise it,
// the last one has it exit and unload it, and uses in between share the
// loaded copy. Not synchronised: OutputHost calls it under its module lock.

#include <cstdint>

#include "output/output_backend.hpp"

namespace kestrom::aviutl::plugins::output {

class OutputModule {
public:
    explicit OutputModule(OutputBackend& backend) noexcept : _backend(backend) {}
    OutputModule(const OutputModule&) = delete;
    OutputModule& operator=(const OutputModule&) = delete;
    ~OutputModule() { ReleaseAll(); }

    // BeginPlugin: counts one use, then loads and initialises the plug-in if
    // this is the first. Raises the backend's ApplicationException (message:
    // the file name and the reason). The use stays counted after a failure
    // and whatever was loaded stays recorded: the paired End() releases it.
    void Begin();
    // EndPlugin: releases one use; when none is left, the backend exits and
    // unloads whatever it loaded. At count 0 it calls nothing.
    void End() noexcept;
    // Releases every use still counted.
    void ReleaseAll() noexcept;

    std::int32_t RefCount() const noexcept { return _piRefCount; }

private:
    OutputBackend& _backend;
    std::int32_t _piRefCount = 0;
};

}  // namespace kestrom::aviutl::plugins::output
