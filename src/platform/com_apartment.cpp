#include "platform/com_apartment.hpp"

#include <windows.h>
#include <objbase.h>

namespace kestrom::aviutl::plugins::platform {

namespace {

// Balances a successful CoInitializeEx at thread end. A thread whose
// caller chose another apartment kind (RPC_E_CHANGED_MODE) has COM already
// and is left as it is.
class ThreadApartment {
public:
    ThreadApartment() noexcept {
        const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        _entered = SUCCEEDED(result);
    }
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;
    ~ThreadApartment() {
        if (_entered) ::CoUninitialize();
    }

private:
    bool _entered = false;
};

}  // namespace

void EnsureComOnThisThread() noexcept {
    thread_local ThreadApartment apartment;
    (void)apartment;
}

}  // namespace kestrom::aviutl::plugins::platform
