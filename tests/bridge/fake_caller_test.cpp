// The real host process under a caller's side that lies about the frames
// and audio it put into the section: a frame of another size than the
// plug-in was told of, a frame past the section's end, audio at an offset
// past it, longer than what is left, or of more sample frames than its
// bytes hold. The host refuses each before the
// plug-in reads a byte of it: the plug-in gets the aborting job's zero
// frame and ends, the job is answered as failed, and the host works on.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "bridge/bridge_targets.hpp"
#include "bridge/host_connection.hpp"
#include "bridge/output_messages.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;
using bridge::AnswerStatus;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::Message;
using bridge::MessageKind;

// What the lying caller answers for a frame or for audio.
enum class Lie { FrameShort, FrameLong, FramePastSection, AudioOffsetPastSection, AudioPastSection, AudioCountPastBytes };

constexpr std::uint64_t kAllBytes = std::numeric_limits<std::uint64_t>::max();

TEST(FakeCaller, SizesAndOffsetsOutsideTheSectionAreRefusedBeforeThePluginReadsThem) {
    const std::wstring plugin = kt::BesideExe(kt::kIs64BitBuild ? L"bridge_output_plugin.auo2" : L"bridge_output_plugin.auo");
    const std::wstring report = kt::BesideExe(L"bridge-out-bgr-none.txt");
    bridge::HostConnection connection;
    ASSERT_TRUE(connection.Start(bridge::FindHostProgram(kt::kIs64BitBuild ? bridge::HostBitness::Bits64
                                                                           : bridge::HostBitness::Bits32,
                                                         L""),
                                 bridge::HostTimeouts{}));
    Message answer;
    BodyWriter load;
    load.PutText(plugin).PutText(kt::kIs64BitBuild ? L"bridge_output_plugin.auo2" : L"bridge_output_plugin.auo");
    ASSERT_TRUE(connection.Request(MessageKind::OutputLoad, load.Bytes(), answer));
    ASSERT_EQ(answer.status, AnswerStatus::Ok);

    for (const Lie lie : {Lie::FrameShort, Lie::FrameLong, Lie::FramePastSection, Lie::AudioOffsetPastSection,
                          Lie::AudioPastSection, Lie::AudioCountPastBytes}) {
        SCOPED_TRACE(static_cast<int>(lie));
        // Frames larger than the section when the lie is about its end.
        const bool large = lie == Lie::FramePastSection;
        const std::int32_t width = large ? 1920 : 64, height = large ? 1080 : 48;
        const std::int32_t frameSize = (width * 3 + 3) / 4 * 4 * height;
        bridge::OutputJobValues values{static_cast<std::int32_t>(OutputFlags::Video | OutputFlags::Audio),
                                       width, height, 30, 1, 3, frameSize, 48000, 2, 4800, 4, report,
                                       Yuy2ScaleType::Full, Yuy2UVType::LeftOrigin};
        if (large) {
            ASSERT_LT(connection.SectionData().size(), static_cast<std::size_t>(frameSize));
        }
        const auto serve = [&](const Message& callback, BodyWriter& reply, AnswerStatus&) {
            const std::uint64_t section = connection.WritableSectionData().size();
            switch (callback.kind) {
                case MessageKind::CallbackImage: {
                    reply.PutBool(false);  // the section as it is
                    std::uint64_t bytes = static_cast<std::uint64_t>(frameSize);
                    if (lie == Lie::FrameShort) bytes -= 1;
                    if (lie == Lie::FrameLong) bytes += 64;
                    reply.Put<std::uint64_t>(bytes);
                    break;
                }
                case MessageKind::CallbackAudio:
                    reply.PutBool(false);
                    // Offset, bytes, sample frames.
                    if (lie == Lie::AudioOffsetPastSection) {
                        reply.Put<std::uint64_t>(section + 1).Put<std::uint64_t>(0).Put<std::int32_t>(0);
                    } else if (lie == Lie::AudioPastSection) {
                        reply.Put<std::uint64_t>(section - 16).Put<std::uint64_t>(kAllBytes).Put<std::int32_t>(0);
                    } else if (lie == Lie::AudioCountPastBytes) {
                        // 1,600 sample frames of four bytes in 16 bytes.
                        reply.Put<std::uint64_t>(1u << 16).Put<std::uint64_t>(16).Put<std::int32_t>(1600);
                    } else {
                        reply.Put<std::uint64_t>(1u << 16).Put<std::uint64_t>(0).Put<std::int32_t>(0);
                    }
                    break;
                case MessageKind::CallbackFrameFlags:
                case MessageKind::CallbackSampleSize: reply.Put<std::int32_t>(4); break;
                case MessageKind::CallbackProgress:
                case MessageKind::CallbackPreview: reply.PutBool(true); break;
                default: break;
            }
        };
        BodyWriter job;
        bridge::PutJobValues(job, values);
        // The abort flag stays clear: the plug-in ends only because the job
        // turned aborting.
        connection.Control()->abortRequested = 0;
        bridge::JobCallbackState watch;
        ASSERT_TRUE(connection.RequestServing(MessageKind::OutputExecute, job.Bytes(), answer, serve,
                                              [] { return true; }, 10, watch));
        EXPECT_EQ(answer.status, AnswerStatus::Failed);
        std::ifstream in(std::filesystem::path(report), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find("aborted at 1\n"), std::string::npos) << text;
        in.close();
        ::DeleteFileW(report.c_str());
        // The host answers on.
        ASSERT_TRUE(connection.Request(MessageKind::Ping, {}, answer));
        EXPECT_EQ(answer.status, AnswerStatus::Ok);
    }
    connection.Shutdown();
}

}  // namespace
