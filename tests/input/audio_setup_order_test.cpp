// A file whose video cannot be set up never reaches the audio converter:
// the test registers an audio driver in its own process that counts the
// streams it is asked to open.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/media_formats.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

// Driver messages (the driver-side header is not part of every SDK).
constexpr UINT kAcmDriverMessages = DRV_USER + 0x2000;
constexpr UINT kAcmDriverDetails = kAcmDriverMessages + 10;
constexpr UINT kAcmFormatTagDetails = kAcmDriverMessages + 25;
constexpr UINT kAcmStreamOpen = kAcmDriverMessages + 76;

// A format tag no real converter knows, so only the counting driver is asked.
constexpr WORD kUnknownTag = 0x7A7A;
int streamOpens = 0;

LRESULT CALLBACK CountingDriver(DWORD_PTR, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
        case DRV_LOAD:
        case DRV_FREE:
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_OPEN:
        case DRV_CLOSE: return 1;
        case kAcmDriverDetails: {
            auto* details = reinterpret_cast<ACMDRIVERDETAILSW*>(lParam1);
            const DWORD size = details->cbStruct;
            std::memset(details, 0, size);
            details->cbStruct = size;
            details->fccType = ACMDRIVERDETAILS_FCCTYPE_AUDIOCODEC;
            details->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
            details->cFormatTags = 2;  // PCM and the unknown tag, so it is asked to convert between them
            wcscpy(details->szShortName, L"counter");
            wcscpy(details->szLongName, L"stream counter");
            return MMSYSERR_NOERROR;
        }
        case kAcmFormatTagDetails: {
            auto* tag = reinterpret_cast<ACMFORMATTAGDETAILSW*>(lParam1);
            if (tag->dwFormatTagIndex > 1) return ACMERR_NOTPOSSIBLE;
            tag->dwFormatTag = tag->dwFormatTagIndex == 0 ? WAVE_FORMAT_PCM : kUnknownTag;
            tag->cbFormatSize = sizeof(WAVEFORMATEX);
            tag->fdwSupport = ACMDRIVERDETAILS_SUPPORTF_CODEC;
            tag->cStandardFormats = 0;
            tag->szFormatTag[0] = L'\0';
            return MMSYSERR_NOERROR;
        }
        case kAcmStreamOpen:
            ++streamOpens;
            (void)lParam2;
            return ACMERR_NOTPOSSIBLE;
        default: return MMSYSERR_NOTSUPPORTED;
    }
}

class AudioSetupOrder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(acmDriverAddW(&driver, ::GetModuleHandleW(nullptr), reinterpret_cast<LPARAM>(&CountingDriver), 0,
                                ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_LOCAL),
                  MMSYSERR_NOERROR);
    }
    static void TearDownTestSuite() { acmDriverRemove(driver, 0); }
    // A host process converts with the audio drivers of the system alone.
    void SetUp() override { KESTROM_SKIP_WHEN_HOSTED("the test's audio driver is added in its own process"); }

    AudioSetupOrder() {
        DeclareVideo(dll.Control(), MakeBitmapHeader(2, 2, 24, BI_RGB), {}, frame, 16);
        WAVEFORMATEX format = MakePcmFormat(48000, 2, 16);
        format.wFormatTag = kUnknownTag;
        DeclareAudio(dll.Control(), format, samples);
        streamOpens = 0;
    }

    static inline HACMDRIVERID driver = nullptr;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(16);
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(400);
    TestInputDll dll;
};

TEST_F(AudioSetupOrder, AudioIsSetUpOnlyAfterTheVideo) {
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    // With the video in place the converter is asked (and refuses).
    EXPECT_FALSE(plugin.OpenMediaFile(L"both.tst"));
    EXPECT_GT(streamOpens, 0);
}

TEST_F(AudioSetupOrder, FailedVideoSetUpNeverOpensAnAudioStream) {
    dll.Control().hasReadVideo = false;
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    EXPECT_FALSE(plugin.OpenMediaFile(L"both.tst"));
    EXPECT_EQ(streamOpens, 0);
}

}  // namespace
