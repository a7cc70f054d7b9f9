#pragma once

// One counted use of an output plug-in's module for the length of a scope,
// released also when acquiring it raised (the use is counted before the
// load can fail).

#include "output/output_backend.hpp"

namespace kestrom::aviutl::plugins::output {

class ModuleUse {
public:
    explicit ModuleUse(ModuleUses& uses) : _uses(uses) {
        try {
            _uses.BeginPlugin();
        } catch (...) {
            _uses.EndPlugin();
            throw;
        }
    }
    ModuleUse(const ModuleUse&) = delete;
    ModuleUse& operator=(const ModuleUse&) = delete;
    ~ModuleUse() { _uses.EndPlugin(); }

private:
    ModuleUses& _uses;
};

}  // namespace kestrom::aviutl::plugins::output
