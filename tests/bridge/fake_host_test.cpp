// A host process that breaks the protocol: every answer whose sizes,
// offsets or bodies do not fit is refused, the host is ended, and the call
// raises ApplicationException; nothing the host says is followed.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "bridge/bridge_targets.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;

const wchar_t* const kBadAnswer = L" のホストプロセスが不正な応答を返したため終了させました。";
const wchar_t* const kNotMapped = L" のホストプロセスが共有メモリを開けなかったため終了させました。";

// The message of the ApplicationException `run` raises; "accepted" when it
// raised nothing, the kind's name when it raised another error.
template <typename Run>
std::wstring FailureOf(Run run) {
    try {
        run();
    } catch (const ApplicationException& e) {
        return e.Message();
    } catch (const ArgumentException&) {
        return L"ArgumentException";
    } catch (const InvalidOutputDataException&) {
        return L"InvalidOutputDataException";
    } catch (const std::bad_alloc&) {
        return L"bad_alloc";
    }
    return L"accepted";
}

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

// A close leaves no file or the one open as it was: a host that says "not
// closed" and describes the file anew (another size, another file) would
// make the description the caller holds lie about every later frame.
TEST(FakeHost, ACloseThatLeavesAnotherDescriptionIsRefused) {
    const struct {
        const wchar_t* mode;
        const wchar_t* error;  // null: the close returns false, the file stays as it was
    } cases[] = {
        {L"closekept", nullptr},
        {L"closeother", kBadAnswer},
        {L"closeforeign", kBadAnswer},
    };
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode));
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        ASSERT_TRUE(hosted.OpenMediaFile((L"fake-" + std::wstring(c.mode) + L".tst").c_str()));
        const auto held = hosted.MediaFileInfo();
        ASSERT_NE(held, nullptr);
        if (c.error == nullptr) {
            EXPECT_FALSE(hosted.CloseMediaFile());
            EXPECT_EQ(hosted.MediaFileInfo(), held);
            const auto frame = hosted.ReadMediaFileImage(0);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->size(), std::size_t(held->InputImageWidth()) * held->InputImageHeight() * 4);
            continue;
        }
        EXPECT_EQ(FailureOf([&] { hosted.CloseMediaFile(); }), plugin + c.error);
        EXPECT_THROW(hosted.ReadMediaFileImage(0), ApplicationException);
    }
}

// Which error the caller sees is the library's choice: a host's failure
// of any kind is the plug-in's failure, with the host's text where it has
// one and the plug-in's name where not.
TEST(FakeHost, AHostsFailureOfAnyKindIsRaisedAsThePluginsFailure) {
    const struct {
        const wchar_t* mode;
        bool text;
    } cases[] = {
        {L"failedargument", true}, {L"failedargnull", true}, {L"failedrange", true},
        {L"failedinvalid", true},  {L"failedmemory", false},
    };
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.mode));
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        ASSERT_TRUE(hosted.OpenMediaFile((L"fake-" + std::wstring(c.mode) + L".tst").c_str()));
        EXPECT_EQ(FailureOf([&] { hosted.ReadMediaFileImage(0); }), c.text ? L"from the host" : plugin);
        // The host is sound: the next call is carried out.
        EXPECT_TRUE(hosted.CloseMediaFile());
    }
}

// The room a host asks for is bounded by the open file's description, and
// a section grown for one large read shrinks back at the next small one.
TEST(FakeHost, SectionsTheHostAsksForAreBoundedAndDoNotStayLarge) {
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    for (const wchar_t* mode : {L"refusedbound", L"refusedaudio"}) {
        SCOPED_TRACE(ToUtf8(mode));
        InputPlugin hosted(plugin.c_str(), kt::FakeHost());
        ASSERT_TRUE(hosted.OpenMediaFile((L"fake-" + std::wstring(mode) + L".tst").c_str()));
        EXPECT_EQ(FailureOf([&] {
                      if (std::wstring(mode) == L"refusedbound") hosted.ReadMediaFileImage(0);
                      else hosted.ReadMediaFileAudio(0, 100);
                  }),
                  plugin + kBadAnswer);
    }
    // The fake host writes its section's size into the audio's first bytes.
    InputPlugin hosted(plugin.c_str(), kt::FakeHost());
    ASSERT_TRUE(hosted.OpenMediaFile(L"fake-shrink.tst"));
    const auto sectionSize = [&](std::int32_t length) {
        const auto audio = hosted.ReadMediaFileAudio(0, length);
        std::uint64_t size = 0;
        if (audio != nullptr && audio->size() >= sizeof size) std::memcpy(&size, audio->data(), sizeof size);
        return size;
    };
    EXPECT_GE(sectionSize(1000000), 4000000u);
    EXPECT_EQ(sectionSize(100), 1u << 20);
    // Frames of the file still fit.
    EXPECT_NE(hosted.ReadMediaFileImage(0), nullptr);
}

// A host that cannot map a section it is handed breaks the connection: the
// two sides never work on different sections.
TEST(FakeHost, ASectionTheHostCouldNotMapEndsTheHost) {
    const std::wstring plugin = kt::BesideExe(L"fake.aui");
    InputPlugin hosted(plugin.c_str(), kt::FakeHost());
    ASSERT_TRUE(hosted.OpenMediaFile(L"fake-nomap.tst"));
    EXPECT_EQ(FailureOf([&] { hosted.ReadMediaFileAudio(0, 1000000); }), plugin + kNotMapped);
    EXPECT_THROW(hosted.ReadMediaFileImage(0), ApplicationException);
}

// A call given up on (Dispose from another thread) whose plug-in logs a
// line before the call's answer: the caller's side answers the line and
// takes the call's answer before it sends Quit, so the host reads the Quit
// as a request and ends cleanly.
TEST(FakeHost, QuitComesAfterTheAnswersOfACallGivenUp) {
    const std::wstring mark = kt::BesideExe(L"fake_host\\fake-mark-quit");
    ::DeleteFileW(mark.c_str());
    PluginHostOptions options = kt::FakeHost();
    options.answerTimeoutMilliseconds = 20000;  // the fake host does not beat
    auto hosted = std::make_unique<InputPlugin>(kt::BesideExe(L"fake.aui").c_str(), options);
    ASSERT_TRUE(hosted->OpenMediaFile(L"fake-logatquit.tst"));
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        hosted->ReadMediaFileImage(0);
        returned = true;
    });
    ::Sleep(200);
    const auto started = std::chrono::steady_clock::now();
    hosted->Dispose();
    const auto took = std::chrono::steady_clock::now() - started;
    reader.join();
    EXPECT_TRUE(returned);
    EXPECT_NE(::GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    // The grace period is 2 seconds; a loaded machine gets some more.
    EXPECT_LT(took, std::chrono::seconds(8));
    ::DeleteFileW(mark.c_str());
}

}  // namespace
