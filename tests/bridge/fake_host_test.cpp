// A host process that breaks the protocol: every answer whose sizes,
// offsets or bodies do not fit is refused, the host is ended, and the call
// raises ApplicationException; nothing the host says is followed.

#include <gtest/gtest.h>

#include "bridge/bridge_targets.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;

const wchar_t* const kBadAnswer = L" のホストプロセスが不正な応答を返したため終了させました。";

TEST(FakeHost, AnswersOutsideTheSectionAreRefused) {
    struct Case {
        const wchar_t* mode;
        bool image;            // a frame read, else an audio read
        const wchar_t* error;  // the end of the message; null: the read returns null
    };
    const Case cases[] = {
        {L"bigbytes", true, kBadAnswer},
        {L"bigbytes", false, kBadAnswer},
        {L"hugebytes", true, kBadAnswer},
        {L"hugebytes", false, kBadAnswer},
        {L"shortbytes", true, kBadAnswer},
        {L"shortbody", true, kBadAnswer},
        {L"refusedhuge", true, kBadAnswer},
        {L"badkind", true, kBadAnswer},
        {L"badmagic", true, kBadAnswer},
        {L"silent", true, L" のホストプロセスが応答しないため終了させました。"},
        {L"logflood", true, L" のホストプロセスが応答しないため終了させました。"},  // log lines, no answer
        {L"hugeframe", true, nullptr},  // width x height x 4 leaves the 32-bit range: not asked
        {L"fine", true, nullptr},       // the control case reads a frame
        // Raw frames the caller's side converts out of the section.
        {L"rawbadkind", true, kBadAnswer},
        {L"rawotherwidth", true, kBadAnswer},
        {L"rawbigpalette", true, kBadAnswer},
        {L"rawbeyond", true, kBadAnswer},
        {L"rawbaddib", true, nullptr},    // no such DIB format: no frame
        {L"rawfewbytes", true, nullptr},  // shorter than the frame: the kernel refuses it
        {L"rawfine", true, nullptr},
        // A decompressor's picture the caller's side converts out of the
        // section: only the forms a decompressor is offered, of their size.
        {L"decodedtopdown24", true, kBadAnswer},
        {L"decodedrgb565", true, kBadAnswer},
        {L"decodedbadform", true, kBadAnswer},
        {L"decodedwrongbytes", true, kBadAnswer},
        {L"decodedotherwidth", true, kBadAnswer},
        {L"decodedbeyond", true, kBadAnswer},
        {L"decodedshort", true, kBadAnswer},
        {L"decodedfine", true, nullptr},
        {L"decodedbottomup24", true, nullptr},
        // Audio behind the picture, at an offset the answer names.
        {L"audiobeyond", false, kBadAnswer},
        {L"audiohugeoffset", false, kBadAnswer},
    };
    const auto readsAFrame = [](const std::wstring& mode) {
        return mode == L"fine" || mode == L"rawfine" || mode == L"decodedfine" || mode == L"decodedbottomup24";
    };
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode));
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        EXPECT_EQ(hosted.PluginName(), L"Fake");
        ASSERT_TRUE(hosted.OpenMediaFile((L"fake-" + std::wstring(c.mode) + L".tst").c_str()));
        if (c.error == nullptr) {
            const auto frame = hosted.ReadMediaFileImage(0);
            if (readsAFrame(c.mode)) {
                ASSERT_NE(frame, nullptr);
                EXPECT_EQ(frame->size(), 64u * 48 * 4);
            } else {
                EXPECT_EQ(frame, nullptr);
            }
            continue;
        }
        try {
            if (c.image) hosted.ReadMediaFileImage(0);
            else hosted.ReadMediaFileAudio(0, 100);
            ADD_FAILURE() << "accepted";
        } catch (const ApplicationException& e) {
            EXPECT_EQ(e.Message(), plugin + c.error);
        }
        EXPECT_THROW(hosted.ReadMediaFileImage(0), ApplicationException);
    }
}

TEST(FakeHost, DecodedPicturesAndAudioBehindThemAreTakenFromTheSection) {
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    {
        // The fake host fills the section with its byte offsets; a top-down
        // 32-bit picture converts pixel for pixel.
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        ASSERT_TRUE(hosted.OpenMediaFile(L"fake-decodedfine.tst"));
        const auto frame = hosted.ReadMediaFileImage(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ((*frame)[1], 1);
        EXPECT_EQ((*frame)[64 * 4 + 2], std::uint8_t(64 * 4 + 2));
    }
    InputPlugin hosted(plugin.c_str(), kt::FakeHost());
    ASSERT_TRUE(hosted.OpenMediaFile(L"fake-audiofine.tst"));
    const auto audio = hosted.ReadMediaFileAudio(0, 100);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->size(), 400u);
}

TEST(FakeHost, DescriptionsThatStopShortAreRefused) {
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    {
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        EXPECT_THROW(hosted.OpenMediaFile(L"fake-badstate.tst"), ApplicationException);
        EXPECT_FALSE(hosted.IsMediaFileOpened());
    }
    {
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        ASSERT_TRUE(hosted.OpenMediaFile(L"fake-failurebody.tst"));
        try {
            hosted.ReadMediaFileImage(0);
            ADD_FAILURE() << "accepted";
        } catch (const ApplicationException& e) {
            // An error it cannot describe names the plug-in.
            EXPECT_EQ(e.Message(), plugin);
        }
    }
    const std::wstring badFailure = kt::BesideExe(L"fake-badfailure.aui");
    try {
        InputPlugin hosted(badFailure.c_str(), kt::FakeHost());
        ADD_FAILURE() << "loaded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), badFailure + kBadAnswer);
    }
}

}  // namespace
