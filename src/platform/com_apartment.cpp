#include "platform/com_apartment.hpp"

#include <windows.h>
#include <objbase.h>

namespace kestrom::aviutl::plugins::platform {

namespace {

// The thread's apartment is left by a fiber-local slot's callback, which the
// system runs as the thread ends. Not a thread_local object with a
// destructor: the mingw-w64 runtime frees a thread's thread_local storage
// before it runs such destructors, which would then read freed memory.
void WINAPI LeaveApartment(void* entered) noexcept {
    if (entered != nullptr) ::CoUninitialize();
}

DWORD ApartmentSlot() noexcept {
    static const DWORD slot = [] {
        // The callback must stay in memory for as long as any thread may
        // end, so the module that holds it is never unloaded.
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&LeaveApartment), &self);
        return ::FlsAlloc(&LeaveApartment);
    }();
    return slot;
}

}  // namespace

// A thread whose caller chose another apartment kind (RPC_E_CHANGED_MODE)
// has COM already and is left as it is. Without a slot (the process has
// used up its fiber-local slots) the apartment is entered all the same and
// left to the system at the thread's end.
void EnsureComOnThisThread() noexcept {
    thread_local bool done = false;  // trivially destructible, unlike an object with a destructor
    if (done) return;
    done = true;
    const DWORD slot = ApartmentSlot();
    if (SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) && slot != FLS_OUT_OF_INDEXES) {
        ::FlsSetValue(slot, reinterpret_cast<void*>(1));
    }
}

}  // namespace kestrom::aviutl::plugins::platform
