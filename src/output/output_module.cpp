#include "output/output_module.hpp"

namespace kestrom::aviutl::plugins::output {

void OutputModule::Begin() {
    if (++_piRefCount >= 2) return;
    _backend.Load();
}

void OutputModule::End() noexcept {
    if (--_piRefCount >= 1) return;
    // A release without a matching use leaves the count at 0, never below.
    if (_piRefCount < 0) {
        _piRefCount = 0;
        return;
    }
    _backend.Unload();
}

void OutputModule::ReleaseAll() noexcept {
    while (_piRefCount > 0) End();
}

}  // namespace kestrom::aviutl::plugins::output
