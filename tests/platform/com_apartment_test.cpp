// The single-threaded apartment a thread enters before a plug-in runs on it:
// entered once however often asked for, not entered over a caller's own
// apartment, and left as the thread ends.

#include "platform/com_apartment.hpp"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using kestrom::aviutl::plugins::platform::EnsureComOnThisThread;

// Counts the thread's leavings of COM that leave no apartment behind.
class LeavingSpy final : public IInitializeSpy {
public:
    std::atomic<int> apartmentsLeft{0};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IInitializeSpy) {
            *object = static_cast<IInitializeSpy*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override { return result; }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD remaining) override {
        if (remaining == 0) ++apartmentsLeft;
        return S_OK;
    }
};

APTTYPE ApartmentOfThisThread() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) ? type : static_cast<APTTYPE>(-2);
}

TEST(ComApartment, EnteredOnceAndLeftWhenTheThreadEnds) {
    LeavingSpy spy;
    APTTYPE entered = APTTYPE_MTA;
    std::thread thread([&] {
        EnsureComOnThisThread();
        EnsureComOnThisThread();
        entered = ApartmentOfThisThread();
        ULARGE_INTEGER cookie{};
        // Registered after the apartment was entered: it hears only the leaving.
        ASSERT_EQ(::CoRegisterInitializeSpy(&spy, &cookie), S_OK);
    });
    thread.join();
    // The process's first single-threaded apartment is its main one.
    EXPECT_TRUE(entered == APTTYPE_STA || entered == APTTYPE_MAINSTA) << entered;
    EXPECT_EQ(spy.apartmentsLeft.load(), 1) << "asked for twice, entered once, and left once at the thread's end";
}

TEST(ComApartment, ACallersOwnApartmentIsLeftAsItIs) {
    std::thread thread([] {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EnsureComOnThisThread();
        EXPECT_EQ(ApartmentOfThisThread(), APTTYPE_MTA);
        ::CoUninitialize();
        // Nothing of the library's own is left entered on the thread.
        EXPECT_EQ(ApartmentOfThisThread(), static_cast<APTTYPE>(-2));
    });
    thread.join();
}

}  // namespace
