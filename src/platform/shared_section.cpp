/*
 * Owns a mapping handle together with its one view, and moves both as a unit. Create makes the
 * mapping and hands it to Map, so both sides of a share get their view through the same checks. A
 * failure at any step gives back an empty section.
 */
#include "platform/shared_section.hpp"

#include <limits>
#include <utility>

namespace kestrom::aviutl::plugins::platform {

SharedSection::SharedSection(SharedSection&& other) noexcept
    : _section(std::move(other._section)),
      _view(std::exchange(other._view, nullptr)),
      _size(std::exchange(other._size, 0)) {}

SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
    if (this != &other) {
        // The old view must go before its pointer is overwritten, or it would stay mapped.
        Reset();
        _section = std::move(other._section);
        _view = std::exchange(other._view, nullptr);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void SharedSection::Reset() noexcept {
    if (_view != nullptr) ::UnmapViewOfFile(_view);
    _view = nullptr;
    _size = 0;
    _section.reset();
}

SharedSection SharedSection::Create(std::uint64_t size) noexcept {
    SharedSection section;
    if (size == 0 || size > std::numeric_limits<SIZE_T>::max()) return section;
    // The size is passed as two 32-bit halves: 0x100000010 becomes high 1 and low 0x10.
    KernelHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                              static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr));
    if (!mapping) return section;
    return Map(mapping.release(), size);
}

SharedSection SharedSection::Map(HANDLE handle, std::uint64_t size) noexcept {
    SharedSection section;
    // Owned from here on, so each early return below closes the handle.
    KernelHandle mapping(handle);
    // In a 32-bit build SIZE_T is narrower than `size`, and the cast below would cut off the high
    // half.
    if (!mapping || size == 0 || size > std::numeric_limits<SIZE_T>::max()) return section;
    void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
    if (view == nullptr) return section;
    // A section smaller than announced would fault on the first access past
    // its end: refuse it now.
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize < size) {
        ::UnmapViewOfFile(view);
        return section;
    }
    section._section = std::move(mapping);
    section._view = static_cast<std::uint8_t*>(view);
    section._size = size;
    return section;
}

}  // namespace kestrom::aviutl::plugins::platform
