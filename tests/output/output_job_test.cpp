// Output jobs: the record handed to the plug-in, the seven callbacks'
// answers, the module's lifetime around a job.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "output_test_support.hpp"

namespace kestrom::aviutl::plugins::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using OutputJob = OutputJobFixture<TestOutputDll>;

TEST_F(OutputJob, RecordIsFilledFromTheCallerOnceEachInRecordOrder) {
    info.types = OutputFlags::Video;
    info.width = 320;
    info.height = 240;
    info.rateBase = 24000;
    info.rateScale = 1001;
    info.frameCount = 99;
    // 320 x 240 x 3 is 230400; the 16 extra bytes show that the record carries the caller's own
    // figure, 230416, and not one worked out from width and height.
    info.frameSize = 230400 + 16;
    info.sampleRate = 44100;
    info.channels = 1;
    info.sampleCount = 12345;
    info.sampleSize = 2;
    info.path = L"C:\\videos\\clip.avi";
    EXPECT_TRUE(plugin->Execute(&info));

    const SeenOutputInfo& seen = dll.Control().seenInfo;
    EXPECT_EQ(seen.typeFlags, 1);
    EXPECT_EQ(seen.imageWidth, 320);
    EXPECT_EQ(seen.imageHeight, 240);
    EXPECT_EQ(seen.frameRateBase, 24000);
    EXPECT_EQ(seen.frameRateScale, 1001);
    EXPECT_EQ(seen.frameCount, 99);
    EXPECT_EQ(seen.imageFrameSize, 230416);
    EXPECT_EQ(seen.audioSampleRate, 44100);
    EXPECT_EQ(seen.audioChannel, 1);
    EXPECT_EQ(seen.audioSampleCount, 12345);
    EXPECT_EQ(seen.audioSampleSize, 2);
    EXPECT_FALSE(dll.Control().seenSavePathNull);
    EXPECT_STREQ(dll.Control().seenSavePath, "C:\\videos\\clip.avi");
    // Every entry is filled in whatever the output types are: this job has video only, yet
    // getAudio must not be null either.
    for (const std::uint64_t callback : {seen.getVideo.value, seen.getAudio.value, seen.isAbort.value,
                                         seen.restTimeDisp.value, seen.getFlag.value, seen.updatePreview.value,
                                         seen.getVideoEx.value}) {
        EXPECT_NE(callback, 0u);
    }
    // ElementsAre also fails on a repeated or extra name, so each property is read exactly once.
    // The audio test further down relies on these twelve reads coming first in the log when it
    // skips them.
    EXPECT_THAT(info.CallNames(),
                ElementsAre("OutputTypes", "OutputImageWidth", "OutputImageHeight", "OutputImageFrameRateBase",
                            "OutputImageFrameRateScale", "OutputImageFrameCount", "OutputImageFrameSize",
                            "OutputAudioSampleRate", "OutputAudioChannel", "OutputAudioSampleCount",
                            "OutputAudioSampleSize", "OutputFilePath"));
}

TEST_F(OutputJob, AbsentPathGivesANullSavePath) {
    // A missing path does not stop the job: the plug-in still runs and finds a null pointer, not
    // an empty string.
    info.path.reset();
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_TRUE(dll.Control().seenSavePathNull);
}

TEST_F(OutputJob, ModuleIsHeldForTheJobAndTheConfigurationLoadedInsideIt) {
    // Three bytes are enough to tell, through receivedConfigSize, that the file's contents reached
    // the plug-in. They must arrive after the initialisation and before the output starts.
    WriteFile(plugin->PluginConfigFilePath(), {'c', 'f', 'g'});
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_THAT(dll.Calls(),
                ElementsAre(kCallGetTable, kCallInit, kCallConfigSet, kCallOutputBegin, kCallOutputEnd, kCallExit));
    EXPECT_EQ(dll.Control().receivedConfigSize, 3);
    // A second job loads everything anew.
    dll.ClearLog();
    // The log was cleared, so the table and init calls below belong to this job and show that the
    // module was not kept from the first one.
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_THAT(dll.Calls(),
                ElementsAre(kCallGetTable, kCallInit, kCallConfigSet, kCallOutputBegin, kCallOutputEnd, kCallExit));
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputJob, ResultIsWhatOutputFuncReturned) {
    dll.Control().outputResult = 0;
    EXPECT_FALSE(plugin->Execute(&info));
    // Any non-zero answer counts as success, not just 1; zero makes Execute return false without
    // raising.
    dll.Control().outputResult = 5;
    EXPECT_TRUE(plugin->Execute(&info));
}

TEST_F(OutputJob, NullInfoRaisesAndLeavesThePluginIdle) {
    try {
        // FAIL is reached only if nothing is raised. An exception of another type is not caught
        // here and fails the test as well.
        plugin->Execute(nullptr);
        FAIL() << "Execute accepted a null info";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), L"info");
    }
    // An empty log shows that the argument is checked before the plug-in's table is even fetched.
    // The call after it shows that the refused one left no job marked as running.
    EXPECT_THAT(dll.Calls(), IsEmpty());
    EXPECT_TRUE(plugin->Execute(&info));
}

TEST_F(OutputJob, PluginThatNoLongerInitialisesRaisesAndIsReleased) {
    dll.Control().initResult = 0;
    try {
        plugin->Execute(&info);
        FAIL() << "Execute succeeded";
    } catch (const ApplicationException& e) {
        EXPECT_EQ(e.Message(), dll.FileName() + L" の初期化に失敗しました。");
    }
    // Exit is called even though init reported failure, and neither the configuration nor the
    // output function is reached.
    EXPECT_THAT(dll.Calls(), ElementsAre(kCallGetTable, kCallInit, kCallExit));
    // The job ended with the failure: the next one runs.
    dll.Control().initResult = 1;
    EXPECT_TRUE(plugin->Execute(&info));
    // The log was not cleared after the failure, so a count of one means that only the second job
    // got as far as the output function.
    EXPECT_EQ(dll.Count(kCallOutputBegin), 1);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

TEST_F(OutputJob, PathTheCodePageCannotHoldIsRefusedBeforeLoading) {
    // Devanagari is in no ANSI code page.
    info.path = L"C:\\out\\\u0915\u093F.avi";
    // The path belongs to the info argument, so the exception names that parameter. Refusing is
    // the alternative to handing the plug-in a path with substituted characters, which would name
    // another file.
    try {
        plugin->Execute(&info);
        FAIL() << "Execute accepted the path";
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), L"info");
    }
    EXPECT_THAT(dll.Calls(), IsEmpty());
    info.path = L"C:\\out\\movie.avi";
    EXPECT_TRUE(plugin->Execute(&info));
}

TEST_F(OutputJob, FolderTheCodePageCannotHoldGoesAsItsShortForm) {
    // Only the folder has characters outside the code page here, and it exists on disk, so it can
    // have a short name. In the test above the file name itself is the part that cannot be
    // converted.
    TempFolder temp;
    const std::wstring folder = temp / L"\u0915\u093F\u0924\u093E\u092C";
    // Wine stores names in the Unix locale's character set, which may lack these.
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) GTEST_SKIP() << "the file system cannot hold the folder name";
    info.path = folder + L"\\movie.avi";
    EXPECT_TRUE(plugin->Execute(&info));
    const std::string seen = dll.Control().seenSavePath;
    // A question mark is the usual substitute for a character the code page lacks, and it cannot
    // occur in a Windows file name.
    EXPECT_EQ(seen.find('?'), std::string::npos) << seen;
    // The tail compared next, a backslash and movie.avi, is 10 characters long; a shorter string
    // would make substr throw instead of failing with a message.
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.substr(seen.size() - 10), "\\movie.avi");
    // The short folder names the same folder.
    const std::wstring shortFolder(seen.begin(), seen.end() - 10);
    wchar_t longForm[MAX_PATH * 2];
    // GetLongPathNameW returns 0 on failure, for instance when the short folder does not exist.
    ASSERT_NE(::GetLongPathNameW(shortFolder.c_str(), longForm, static_cast<DWORD>(std::size(longForm))), 0u);
    EXPECT_EQ(std::wstring(longForm), folder);
}

TEST_F(OutputJob, AnswersOfTheSmallCallbacks) {
    bool aborted = false;
    bool progressResult = true;
    std::vector<std::pair<int, int>> progressCalls;
    // The lambdas capture the locals by reference, so each round below changes the answers by
    // assigning to aborted and progressResult.
    info.aborted = [&] { return aborted; };
    info.flags = [](std::int32_t frame) {
        return frame == 5 ? OutputVideoFrameFlags::KeyFrame | OutputVideoFrameFlags::CopyFrame
                          : OutputVideoFrameFlags::None;
    };
    // Each entry is an operation and its arguments. The script stays in force for all three
    // rounds; clearing the log does not remove it.
    dll.Script({{kOpIsAbort}, {kOpRestTime, 3, 10}, {kOpUpdatePreview}, {kOpGetFlag, 5}, {kOpGetFlag, -2}});

    struct Setting {
        bool aborted;
        bool withCallbacks;
        bool callbackResult;
        int abortAnswer, progressAnswer, previewAnswer;
    };
    // The first round has no progress or preview callback, and both answers default to 1, carry
    // on. The second returns true from both while aborted is set, so only the abort answer
    // changes. The third returns false, which must come out as 0.
    for (const Setting s : {Setting{false, false, false, 0, 1, 1}, Setting{true, true, true, 1, 1, 1},
                            Setting{false, true, false, 0, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "aborted " << s.aborted << " callbacks " << s.withCallbacks
                                          << " returning " << s.callbackResult);
        aborted = s.aborted;
        progressResult = s.callbackResult;
        progressCalls.clear();
        // The callbacks are dropped first so that a round without them does not inherit those of
        // the round before.
        info.progress = nullptr;
        info.preview = nullptr;
        if (s.withCallbacks) {
            info.progress = [&](std::int32_t frames, std::int32_t total) {
                progressCalls.emplace_back(frames, total);
                return progressResult;
            };
            info.preview = [&] { return progressResult; };
        }
        dll.ClearLog();
        EXPECT_TRUE(plugin->Execute(&info));
        EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, s.abortAnswer);
        EXPECT_EQ(dll.Entries(kCallRestTime).at(0).result, s.progressAnswer);
        EXPECT_EQ(dll.Entries(kCallUpdatePreview).at(0).result, s.previewAnswer);
        // Frame 5 has both the key and the copy flag, which combine to 3; frame -2 has none and
        // gives 0.
        EXPECT_EQ(dll.Entries(kCallGetFlag).at(0).result, 3);
        EXPECT_EQ(dll.Entries(kCallGetFlag).at(1).result, 0);
        if (s.withCallbacks) {
            EXPECT_THAT(progressCalls, ElementsAre(std::pair{3, 10}));
        }
    }
}

TEST_F(OutputJob, AudioCountIsTheReturnedLengthOverTheSampleSizeAtMostTheLengthAsked) {
    std::vector<std::pair<int, int>> requests;
    std::vector<std::uint8_t> returned(4002);
    // The bytes vary with their position, so data copied from a wrong offset would not match.
    for (std::size_t i = 0; i < returned.size(); ++i) returned[i] = static_cast<std::uint8_t>(i * 13 + 1);
    info.audio = [&](std::int32_t start, std::int32_t length) {
        requests.emplace_back(start, length);
        return returned;
    };
    // More than asked (1000 and 5 sample frames), then less (2000).
    dll.Script({{kOpGetAudio, 100, 1000, 0, 4000}, {kOpGetAudio, -7, 5, 1, 20}, {kOpGetAudio, 0, 2000, 0, 4002}});
    // A sample frame is 4 bytes here. The first request gets 4002 / 4 = 1000 whole frames, just
    // what it asked for; the third asks for 2000 and gets the same 1000, the 2 odd bytes not being
    // counted.
    EXPECT_TRUE(plugin->Execute(&info));

    // Start and length reach the caller unchanged, range unchecked.
    EXPECT_THAT(requests, ElementsAre(std::pair{100, 1000}, std::pair{-7, 5}, std::pair{0, 2000}));
    const auto audio = dll.Entries(kCallGetAudio);
    // A plug-in that copies the samples it is told it got into a buffer
    // sized for its request would overflow it: the count and the bytes
    // stop at the length asked.
    EXPECT_EQ(audio.at(0).result, 1000);
    EXPECT_EQ(audio.at(1).result, -1);  // a null readed counts nothing
    EXPECT_EQ(audio.at(2).result, 1000);
    // The last number of each script entry is how many bytes the plug-in logs from the buffer:
    // 4000 is 1000 frames of 4 bytes and 20 is 5 frames.
    EXPECT_EQ(dll.Data(audio.at(0)), std::vector<std::uint8_t>(returned.begin(), returned.begin() + 4000));
    EXPECT_EQ(dll.Data(audio.at(1)), std::vector<std::uint8_t>(returned.begin(), returned.begin() + 20));
    EXPECT_EQ(dll.Data(audio.at(2)), returned);
    // The sample size is read when a count is asked for, after the audio.
    const auto calls = info.CallNames();
    // The first twelve names are the reads that filled the record; what follows was called by the
    // audio requests. The middle request passes a null readed, so it adds no size read.
    const std::vector<std::string> jobCalls(calls.begin() + 12, calls.end());
    EXPECT_THAT(jobCalls, ElementsAre("GetOutputAudio", "OutputAudioSampleSize", "GetOutputAudio", "GetOutputAudio",
                                      "OutputAudioSampleSize"));
}

TEST_F(OutputJob, EmptyAudioIsZeroSamples) {
    info.audio = [](std::int32_t, std::int32_t) { return std::vector<std::uint8_t>(); };
    dll.Script({{kOpGetAudio, 0, 100}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto audio = dll.Entries(kCallGetAudio).at(0);
    EXPECT_EQ(audio.result, 0);
    // Silence from the caller is not a refusal: the pointer stays valid and only the count is
    // zero, unlike the null given once the output call is over.
    EXPECT_NE(audio.pointer, nullptr);
}

TEST_F(OutputJob, AudioBufferOnlyGrows) {
    info.audio = [](std::int32_t, std::int32_t length) { return std::vector<std::uint8_t>(length * 4, 1); };
    dll.Script({{kOpGetAudio, 0, 100}, {kOpGetAudio, 0, 50}, {kOpGetAudio, 0, 100}});
    EXPECT_TRUE(plugin->Execute(&info));
    const auto audio = dll.Entries(kCallGetAudio);
    // The requests need 400, 200 and 400 bytes. The second fits in the first one's buffer, and the
    // third getting the same address shows that the smaller request did not shrink it.
    EXPECT_EQ(audio.at(1).pointer, audio.at(0).pointer);
    EXPECT_EQ(audio.at(2).pointer, audio.at(0).pointer);
    // The count follows the request at hand, not the 100 frames the buffer can hold.
    EXPECT_EQ(audio.at(1).result, 50);
}

TEST_F(OutputJob, EveryVideoRequestAsksForTheFrameOnceWhateverTheFormat) {
    std::vector<std::int32_t> asked;
    info.frames = [&](std::int32_t frame) {
        asked.push_back(frame);
        return PatternFrame(info.width, info.height, frame);
    };
    // Each request has its own frame number, so the list of frames asked for would reveal a
    // request that was skipped, doubled or reordered. The negative number must reach the caller
    // unchanged.
    dll.Script({{kOpGetVideo, 0},
                {kOpGetVideoEx, 1, 0},
                {kOpGetVideoEx, 2, 0x32595559},
                {kOpGetVideoEx, 3, 0x38344359},
                {kOpGetVideoEx, -4, 0x12345678}});
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_THAT(asked, ElementsAre(0, 1, 2, 3, -4));
    for (const auto& entry : dll.Log()) {
        if (entry.call == kCallGetVideo || entry.call == kCallGetVideoEx) {
            // This covers the request with format 0x12345678 too: it gets a picture like the
            // others.
            EXPECT_NE(entry.pointer, nullptr);
        }
    }
}

TEST_F(OutputJob, CallbacksAfterTheOutputCallReachNothingOfTheCaller) {
    // During the job's clean-up (exitFunc), and after Execute has returned.
    dll.Control().callbacksInExit = true;
    EXPECT_TRUE(plugin->Execute(&info));
    // exitFunc runs while Execute is still on the stack, so the caller's object is alive; it must
    // be cut off as soon as the output function returns, not when Execute does.
    EXPECT_EQ(info.CallCount("IsOutputAborted"), 0);
    EXPECT_EQ(info.CallCount("GetOutputImage"), 0);
    // Abort is answered with 1 without asking the caller, which tells a plug-in still at work to
    // stop.
    EXPECT_EQ(dll.Entries(kCallIsAbort).at(0).result, 1);

    // The checks above hold in both arrangements. Those below call the pointers directly from the
    // test, which is possible only when they are code in this process.
    KESTROM_SKIP_WHEN_HOSTED("the record's entry points are code in the host process");
    const SeenOutputInfo& seen = dll.Control().seenInfo;
    EXPECT_EQ(seen.isAbort(), 1);
    EXPECT_EQ(seen.getVideo(0), nullptr);
    EXPECT_EQ(seen.getVideoEx(0, 0x32595559), nullptr);
    // Starting from -1 shows that the refused audio call still writes a count of 0.
    int readed = -1;
    EXPECT_EQ(seen.getAudio(0, 10, &readed), nullptr);
    EXPECT_EQ(readed, 0);
    EXPECT_EQ(seen.restTimeDisp(1, 2), 0);
    EXPECT_EQ(seen.updatePreview(), 0);
    EXPECT_EQ(seen.getFlag(0), 0);
    EXPECT_EQ(info.CallNames().size(), 12u);  // the record's twelve reads, nothing more
}

TEST_F(OutputJob, AfterAJobNothingIsLeftAndEntryPointsAreReused) {
    dll.Script({{kOpGetVideo, 0}, {kOpGetAudio, 0, 10}});
    EXPECT_TRUE(plugin->Execute(&info));
    // Kept as a copy because each later job overwrites seenInfo with its own pointers.
    const SeenOutputInfo first = dll.Control().seenInfo;
    // Sets are claimed in turn, so a set given back is claimed again once
    // every other one has been.
    for (int job = 1; job < 64; ++job) {
        // Jobs 1 to 63 take the other sets, so none may repeat the first job's pointer. The one
        // after the loop finds all 64 used once and must get the first set again, which also shows
        // that the first job gave it back.
        EXPECT_TRUE(plugin->Execute(&info));
        EXPECT_NE(dll.Control().seenInfo.getVideo, first.getVideo);
    }
    EXPECT_TRUE(plugin->Execute(&info));
    EXPECT_EQ(dll.Control().seenInfo.getVideo, first.getVideo);
    // One exit per job: the first, 63 in the loop and the last make 65.
    EXPECT_EQ(dll.Count(kCallExit), 65);
    EXPECT_TRUE(dll.ReleaseAndCheckUnloaded());
}

}  // namespace
}  // namespace kestrom::aviutl::plugins::testing
