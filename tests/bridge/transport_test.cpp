// The bridge's transport on its own: message bodies whose every length is
// checked, the private pipe (both ends in this process), the shared
// section, and child processes in their kill-on-close job.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bridge/channel.hpp"
#include "bridge/host_connection.hpp"
#include "bridge/mailbox.hpp"
#include "bridge/message_body.hpp"
#include "platform/child_process.hpp"
#include "platform/private_pipe.hpp"
#include "platform/shared_section.hpp"
#include "support/beside_exe.hpp"

namespace {

// How long a process may take to start or to end: under Wine on a loaded
// machine with two processors, seconds. The waits end as soon as it has.
constexpr DWORD kProcessMilliseconds = 60000;

using namespace kestrom::aviutl::plugins;
namespace kt = kestrom::aviutl::plugins::testing;
using bridge::BodyReader;
using bridge::BodyWriter;
using bridge::ChannelOutcome;
using platform::WaitOutcome;

// Reads must come in the order of the writes, since each Get takes the next field from the body.
TEST(MessageBody, ReadsBackWhatWasWritten) {
    BodyWriter writer;
    const std::uint8_t raw[] = {1, 2, 3};
    // The value 2^40 does not fit in 32 bits: a writer or reader that cut it to 32 bits would give
    // back 0, and the comparison below would fail.
    writer.Put<std::int32_t>(-5).PutBool(true).PutText(L"パス\\a.avi").PutBytes(raw).Put<std::uint64_t>(1ull << 40);
    BodyReader reader(writer.Bytes());
    EXPECT_EQ(reader.Get<std::int32_t>(), -5);
    EXPECT_TRUE(reader.GetBool());
    EXPECT_EQ(reader.GetText(), L"パス\\a.avi");
    EXPECT_EQ(reader.GetBytes(), std::vector<std::uint8_t>(raw, raw + 3));
    EXPECT_EQ(reader.Get<std::uint64_t>(), 1ull << 40);
    // Complete() holds only when no read has failed and no byte is left, so it is the last call,
    // after every field has been taken.
    EXPECT_TRUE(reader.Complete());
}

// Each body breaks one rule and is read with a single call. The value that call returns is
// ignored: a refusal has to show in Complete().
TEST(MessageBody, RefusesLengthsBeyondTheBodyAndLeftovers) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> body;
        int fields;  // 0: text, 1: bytes, 2: int32, 3: bool
    };
    // Counts are 32-bit, low byte first. FF FF FF 7F announces 2^31 - 1 units where two bytes
    // follow. With 2^31 units of two bytes each, the size in bytes is 2^32, which wraps to 0 in 32
    // bits, so a check made after such a multiplication would let it through. In the last case the
    // int32 reads as 1 and the 9 remains.
    const Case cases[] = {
        {"text count past the end", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, 0},
        {"text count of 2^31 units", {0x00, 0x00, 0x00, 0x80}, 0},
        {"byte count past the end", {5, 0, 0, 0, 1, 2}, 1},
        {"field cut short", {1, 2}, 2},
        {"a bool that is neither", {2}, 3},
        {"bytes left over", {1, 0, 0, 0, 9}, 2},
    };
    for (const Case& c : cases) {
        BodyReader reader(c.body);
        switch (c.fields) {
            case 0: reader.GetText(); break;
            case 1: reader.GetBytes(); break;
            case 2: reader.Get<std::int32_t>(); break;
            case 3: reader.GetBool(); break;
        }
        EXPECT_FALSE(reader.Complete()) << c.what;
    }
}

// A connected pipe with both ends in this process. The client opens the pipe before the server
// accepts, so one thread can do both without either step blocking the other. The checks are EXPECT
// because ASSERT returns from the function, which a constructor does not allow; after a failure
// here the test still runs on.
struct PipePair {
    PipePair() {
        platform::PrivatePipeServer created = platform::CreatePrivatePipe();
        EXPECT_TRUE(created.end);
        EXPECT_NE(created.name.find(L"\\\\.\\pipe\\kestrom-aviutl-"), std::wstring::npos);
        client = platform::OpenPrivatePipe(created.name);
        EXPECT_TRUE(client);
        // The braces hold the limits of a wait: milliseconds, then a process whose end stops the
        // wait, then an event that cancels it. Null leaves out the last two. The expected client
        // is this very process, hence its own id.
        EXPECT_EQ(platform::AcceptPipeClient(created.end, ::GetCurrentProcessId(), {2000, nullptr, nullptr}),
                  WaitOutcome::Done);
        server = std::move(created.end);
    }
    platform::PipeEnd server;
    platform::PipeEnd client;
};

TEST(PrivatePipe, OneClientOnly) {
    platform::PrivatePipeServer created = platform::CreatePrivatePipe();
    platform::PipeEnd first = platform::OpenPrivatePipe(created.name);
    // The first client has to stay open through the checks below, because it is what occupies the
    // pipe's single instance.
    EXPECT_TRUE(first);
    EXPECT_FALSE(platform::OpenPrivatePipe(created.name));
    // A second server under the same name is refused too.
    EXPECT_EQ(::CreateNamedPipeW(created.name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

TEST(PrivatePipe, ClientOfAnotherProcessIsRefused) {
    platform::PrivatePipeServer created = platform::CreatePrivatePipe();
    platform::PipeEnd client = platform::OpenPrivatePipe(created.name);
    // The id plus 4 is certainly not this process's, so the client that did connect is the wrong
    // one. The answer is Failed at once, not a wait for a better client until the time is up.
    EXPECT_EQ(platform::AcceptPipeClient(created.end, ::GetCurrentProcessId() + 4, {2000, nullptr, nullptr}),
              WaitOutcome::Failed);
}

TEST(Channel, CarriesMessagesOfEverySize) {
    PipePair pipes;
    bridge::Channel server(std::move(pipes.server));
    bridge::Channel client(std::move(pipes.client));
    // Size 0 is a message that is a header alone; 300000 needs the writer and the reader to work
    // at the same time.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{240}, std::size_t{241}, std::size_t{300000}}) {
        std::vector<std::uint8_t> body(size);
        // 31 is odd, so the pattern runs through all 256 byte values before it repeats: byte 9 is
        // 279 - 256 = 23. A piece lost, doubled or shifted on the way therefore shows in the
        // comparison.
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 31);
        // A large body fills the pipe: the reader runs beside the writer.
        bridge::Message got;
        ChannelOutcome received = ChannelOutcome::Failed;
        // The thread writes got and received by reference, so neither may be read before join().
        std::thread reader([&] { received = server.Receive(got, {5000, nullptr, nullptr}); });
        EXPECT_EQ(client.Send(bridge::MessageKind::Ping, bridge::AnswerStatus::Refused, body, {5000, nullptr, nullptr}),
                  ChannelOutcome::Done);
        reader.join();
        EXPECT_EQ(received, ChannelOutcome::Done) << size;
        EXPECT_EQ(got.kind, bridge::MessageKind::Ping);
        EXPECT_EQ(got.status, bridge::AnswerStatus::Refused);
        EXPECT_EQ(got.body, body) << size;
    }
}

TEST(Channel, RefusesHeadersThatBreakTheProtocol) {
    struct Case {
        const char* what;
        bridge::MessageHeader header;
    };
    // Each header has one wrong field and is otherwise acceptable, so a refusal can only come from
    // that field. The last field is the length of the body.
    const Case cases[] = {
        {"wrong magic", {0x12345678, bridge::kProtocolVersion, 2, 0, 0}},
        {"other version", {bridge::kMessageMagic, bridge::kProtocolVersion + 1, 2, 0, 0}},
        {"body too large", {bridge::kMessageMagic, bridge::kProtocolVersion, 2, 0, bridge::kMaxBodyBytes + 1}},
    };
    for (const Case& c : cases) {
        // A new pipe for each case keeps the bytes of one from being read in the next.
        PipePair pipes;
        bridge::Channel server(std::move(pipes.server));
        // The header goes straight into the raw pipe end, as a Channel builds its own from a kind,
        // a status and a body. No body follows: the oversized length must be refused from the
        // header alone, since waiting for the body would end in TimedOut instead of Malformed.
        ASSERT_EQ(pipes.client.Write(std::span(reinterpret_cast<const std::uint8_t*>(&c.header), sizeof c.header),
                                     {1000, nullptr, nullptr}),
                  WaitOutcome::Done);
        bridge::Message got;
        EXPECT_EQ(server.Receive(got, {1000, nullptr, nullptr}), ChannelOutcome::Malformed) << c.what;
    }
}

// The same server channel goes through the time limit, the cancel and the peer's end in turn, so a
// wait that was cut short must leave it fit for the next one. The peer's end comes last because it
// closes the pipe.
TEST(Channel, WaitsEndByTimeCancelOrThePeersEnd) {
    PipePair pipes;
    bridge::Channel server(std::move(pipes.server));
    bridge::Message got;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Receive(got, {200, nullptr, nullptr}), ChannelOutcome::TimedOut);
    // The bound is far above the 200 ms asked for, to allow for a slow machine, yet still catches
    // a limit that is ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    platform::KernelHandle cancel(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread canceller([&] {
        ::Sleep(100);
        ::SetEvent(cancel.get());
    });
    // With no time limit and no process to watch, only the event can end this wait.
    EXPECT_EQ(server.Receive(got, {INFINITE, nullptr, cancel.get()}), ChannelOutcome::Cancelled);
    canceller.join();

    {
        // A header a byte at a time, each byte well within the time limit:
        // the limit holds for the whole message.
        PipePair dripping;
        bridge::Channel reader(std::move(dripping.server));
        std::thread dripper([&] {
            const bridge::MessageHeader header{bridge::kMessageMagic, bridge::kProtocolVersion,
                                               static_cast<std::uint16_t>(bridge::MessageKind::Ping), 0, 0};
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
            // A byte comes every 100 ms and the limit is 400 ms, so only the first few arrive in
            // time. If the limit began again with each byte, it would never run out and the whole
            // header would be accepted.
            for (std::size_t i = 0; i < sizeof header; ++i) {
                ::Sleep(100);
                if (dripping.client.Write(std::span(bytes + i, 1), {1000, nullptr, nullptr}) != WaitOutcome::Done) break;
            }
        });
        EXPECT_EQ(reader.Receive(got, {400, nullptr, nullptr}), ChannelOutcome::TimedOut);
        // The thread uses the client end in this block's pair, so it must finish before the pair
        // is destroyed.
        dripper.join();
    }

    // Half a header, then the peer goes.
    const std::uint8_t half[8] = {};
    ASSERT_EQ(pipes.client.Write(half, {1000, nullptr, nullptr}), WaitOutcome::Done);
    pipes.client.Close();
    // The eight zero bytes are still in the pipe after the close and are read first. They are no
    // valid start of a header, but a header is judged only once it is whole, so the result is
    // PeerEnded and not Malformed.
    EXPECT_EQ(server.Receive(got, {2000, nullptr, nullptr}), ChannelOutcome::PeerEnded);
}

// Gives the second owner a handle of its own to the same object, so that each side can close its
// handle without affecting the other.
HANDLE Copy(HANDLE handle) {
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// Both sides of one mailbox in this process: the same section and the same two events, one for
// each direction. The host side opens copies of the handles, as a second process would hold its
// own.
struct MailboxPair {
    MailboxPair() : caller(bridge::Mailbox::Create()) {
        host = bridge::Mailbox::Open(Copy(caller.SectionHandle()), Copy(caller.ToHostEvent()), Copy(caller.ToCallerEvent()));
        EXPECT_TRUE(caller);
        EXPECT_TRUE(host);
    }
    bridge::Mailbox caller;
    bridge::Mailbox host;
};

TEST(Mailbox, RequestsAndAnswersAlternateAtOnceAndAfterSleeping) {
    MailboxPair pair;
    const platform::PipeWaits waits{5000, nullptr, nullptr};
    std::thread host([&] {
        bridge::Message request;
        // Rounds 49, 99, 149 and 199 delay the answer, and rounds 25, 75, 125 and 175 delay the
        // request. They never coincide, so each side is made to sleep while the other is late; the
        // remaining rounds follow without a pause.
        for (int i = 0; i < 200; ++i) {
            if (pair.host.Receive(request, waits) != ChannelOutcome::Done) return;
            // Some answers come after the caller has gone to sleep on its event.
            if (i % 50 == 49) ::Sleep(30);
            // The answer is the request with the round's number added, which lets the caller tell
            // it from an answer left over from an earlier round. 200 rounds fit in a byte, so no
            // number repeats.
            request.body.push_back(static_cast<std::uint8_t>(i));
            pair.host.Send(request.kind, bridge::AnswerStatus::Ok, request.body, waits);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Some requests come after the host has gone to sleep on its event.
        if (i % 50 == 25) ::Sleep(30);
        // Body sizes run from 0 to 6. In round 199 the request has 199 % 7 = 3 bytes, and the
        // answer 4, the last being 199.
        const std::vector<std::uint8_t> body(static_cast<std::size_t>(i % 7), 9);
        ASSERT_EQ(pair.caller.Send(bridge::MessageKind::Ping, bridge::AnswerStatus::Ok, body, waits), ChannelOutcome::Done);
        bridge::Message answer;
        ASSERT_EQ(pair.caller.Receive(answer, waits), ChannelOutcome::Done);
        ASSERT_EQ(answer.body.size(), body.size() + 1);
        EXPECT_EQ(answer.body.back(), static_cast<std::uint8_t>(i));
    }
    host.join();
}

TEST(Mailbox, HeadersThatBreakTheProtocolAndWaitsThatEnd) {
    MailboxPair pair;
    bridge::Message got;
    EXPECT_EQ(pair.caller.Receive(got, {100, nullptr, nullptr}), ChannelOutcome::TimedOut);
    // Created already set, so the endless wait below has to notice it at once.
    platform::KernelHandle cancel(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(pair.caller.Receive(got, {INFINITE, nullptr, cancel.get()}), ChannelOutcome::Cancelled);
    const bridge::MessageHeader bad[] = {
        {0x12345678, bridge::kProtocolVersion, 2, 0, 0},
        {bridge::kMessageMagic, bridge::kProtocolVersion + 1, 2, 0, 0},
        {bridge::kMessageMagic, bridge::kProtocolVersion, 2, 0, bridge::kMaxBodyBytes + 1},
    };
    // All three headers pass through one mailbox: a refused message must not keep the next one
    // from being received.
    for (const auto& header : bad) {
        pair.host.SendHeader(header, {});
        EXPECT_EQ(pair.caller.Receive(got, {1000, nullptr, nullptr}), ChannelOutcome::Malformed);
    }
    // A process that ends ends the wait.
    DWORD error = 0;
    platform::ChildProcess quick = platform::ChildProcess::Start(kt::BesideExe(sizeof(void*) == 8 ? L"kestrom-aviutl-host64.exe" : L"kestrom-aviutl-host32.exe"), L"", error);
    ASSERT_TRUE(quick);
    // The ended process is not the mailbox's other side, which lives in this process. Only the
    // handle given with the wait decides when the peer counts as ended.
    EXPECT_EQ(pair.caller.Receive(got, {kProcessMilliseconds, quick.Handle(), nullptr}), ChannelOutcome::PeerEnded);
}

TEST(SharedSection, BothMappingsSeeTheSameBytes) {
    platform::SharedSection section = platform::SharedSection::Create(100000);
    ASSERT_TRUE(section);
    // 100000 is no multiple of the page size, yet the size reported is the one asked for, not one
    // rounded up to whole pages.
    EXPECT_EQ(section.Size(), 100000u);
    HANDLE copy = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), section.Handle(), ::GetCurrentProcess(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    platform::SharedSection other = platform::SharedSection::Map(copy, 100000);
    ASSERT_TRUE(other);
    // The last valid byte, so that the mapping is shown to reach the full size.
    section.Data()[99999] = 0x5A;
    EXPECT_EQ(other.Data()[99999], 0x5A);
}

TEST(SharedSection, AnnouncedSizeBeyondTheSectionIsRefused) {
    platform::SharedSection section = platform::SharedSection::Create(65536);
    HANDLE copy = nullptr;
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), section.Handle(), ::GetCurrentProcess(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    // The section holds 65536 bytes and 262144 are announced. The size comes from the other side,
    // so Map has to hold it against the real section, or later reads would run past the mapping.
    EXPECT_FALSE(platform::SharedSection::Map(copy, 65536 * 4));
    EXPECT_FALSE(platform::SharedSection::Create(0));
}

// The host with the same pointer size as this test: a 64-bit build starts host64, a 32-bit one
// host32.
std::wstring HostProgram() {
    return kt::BesideExe(sizeof(void*) == 8 ? L"kestrom-aviutl-host64.exe" : L"kestrom-aviutl-host32.exe");
}

TEST(ChildProcess, EndsWithTheObjectAndReportsItsStatus) {
    DWORD error = 0;
    // Without its arguments the host program ends at once with status 2.
    platform::ChildProcess quick = platform::ChildProcess::Start(HostProgram(), L"", error);
    ASSERT_TRUE(quick) << error;
    ASSERT_TRUE(quick.WaitForExit(kProcessMilliseconds));
    // The status is read only after the wait has succeeded; a process still running has no final
    // status.
    EXPECT_EQ(quick.ExitCode(), 2u);

    // Connected but never greeted: it waits until it is ended.
    platform::PrivatePipeServer pipe = platform::CreatePrivatePipe();
    platform::ChildProcess waiting = platform::ChildProcess::Start(HostProgram(), L"--pipe " + pipe.name, error);
    ASSERT_TRUE(waiting);
    HANDLE watch = nullptr;
    // Assigning to the object below closes its own handle, so a separate one is needed to see the
    // process end.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), waiting.Handle(), ::GetCurrentProcess(), &watch, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    platform::KernelHandle watched(watch);
    waiting = platform::ChildProcess();  // the job's last handle goes: the process ends
    EXPECT_EQ(::WaitForSingleObject(watched.get(), kProcessMilliseconds), WAIT_OBJECT_0);

    platform::ChildProcess missing = platform::ChildProcess::Start(kt::BesideExe(L"no-such-program.exe"), L"", error);
    EXPECT_FALSE(missing);
    EXPECT_NE(error, 0u);
}

TEST(HostConnection, GreetsPingsAndQuits) {
    bridge::HostConnection connection;
    ASSERT_TRUE(connection.Start(HostProgram(), {}));
    // Holds because HostProgram() picks the host by this process's own pointer size.
    EXPECT_EQ(connection.HostIs64Bit(), sizeof(void*) == 8);
    bridge::Message answer;
    EXPECT_TRUE(connection.Request(bridge::MessageKind::Ping, {}, answer));
    EXPECT_EQ(answer.kind, bridge::MessageKind::Ping);
    // The section grows on request and stays usable.
    EXPECT_TRUE(connection.EnsureSectionData(10u << 20));
    // 10u << 20 is 10485760 bytes. The section may be larger than asked for, but not smaller.
    EXPECT_GE(connection.SectionData().size(), 10u << 20);
    EXPECT_TRUE(connection.Request(bridge::MessageKind::Ping, {}, answer));
    connection.Shutdown();
    EXPECT_EQ(connection.ExitCode(), 0u);
    // After Shutdown a request fails and returns; it must not wait for a host that has gone.
    EXPECT_FALSE(connection.Request(bridge::MessageKind::Ping, {}, answer));
}

// The host program of a process, when it has one running.
DWORD HostOf(DWORD parent) {
    DWORD found = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set first.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        // The name is checked as well as the parent, since the process may have other children.
        // With several matches the last one listed is returned, with none 0.
        if (entry.th32ParentProcessID == parent && std::wstring(entry.szExeFile).find(L"kestrom-aviutl-host") != std::wstring::npos)
            found = entry.th32ProcessID;
    }
    ::CloseHandle(snapshot);
    return found;
}

// Run only as the child of the test below: a caller holding a host.
TEST(ChildCaller, HoldsAHostUntilKilled) {
    // With no buffer the call returns the length needed, 2 for the value "1", and 0 when the
    // variable is missing. An ordinary run of all tests therefore skips this one.
    if (::GetEnvironmentVariableW(L"KESTROM_BRIDGE_CHILD_CALLER", nullptr, 0) == 0) GTEST_SKIP();
    bridge::HostConnection connection;
    ASSERT_TRUE(connection.Start(HostProgram(), {}));
    ::Sleep(60000);
}

// Runs this test program again as the caller, waits until that caller has its host, kills the
// caller and expects the host to end too. The variable is set only around CreateProcessW: the
// child inherits it there, and this process must not keep it, or ChildCaller would run here as
// well.
TEST(HostConnection, NoHostOutlivesACallerThatIsKilled) {
    ::SetEnvironmentVariableW(L"KESTROM_BRIDGE_CHILD_CALLER", L"1");
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + kt::BesideExe(L"bridge_transport_tests.exe") +
                               L"\" --gtest_filter=ChildCaller.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                          &startup, &child);
    ::SetEnvironmentVariableW(L"KESTROM_BRIDGE_CHILD_CALLER", nullptr);
    ASSERT_TRUE(started);
    platform::KernelHandle childProcess(child.hProcess);
    platform::KernelHandle childThread(child.hThread);
    DWORD host = 0;
    // Looks every 50 ms, so at most 1200 times, and stops as soon as a host appears.
    for (DWORD waited = 0; waited < kProcessMilliseconds && host == 0; waited += 50, ::Sleep(50)) {
        host = HostOf(child.dwProcessId);
    }
    ASSERT_NE(host, 0u) << "the child started no host";
    // Opened before the kill: once the host has ended, its id could no longer be opened or could
    // belong to another process. SYNCHRONIZE is all that waiting needs.
    platform::KernelHandle hostProcess(::OpenProcess(SYNCHRONIZE, FALSE, host));
    ASSERT_TRUE(hostProcess);
    ::TerminateProcess(childProcess.get(), 3);
    // Its job's last handle went with it: the host is ended.
    EXPECT_EQ(::WaitForSingleObject(hostProcess.get(), kProcessMilliseconds), WAIT_OBJECT_0);
}

TEST(HostConnection, AMissingProgramDoesNotStart) {
    bridge::HostConnection connection;
    EXPECT_FALSE(connection.Start(L"", {}));
    EXPECT_EQ(connection.Fault(), bridge::HostFault::NotStarted);
    // A folder that does not exist gives an empty path, the same value that Start turns down above
    // with NotStarted.
    EXPECT_EQ(bridge::FindHostProgram(bridge::HostBitness::Bits32, kt::BesideExe(L"no-such-folder")), L"");
}

}  // namespace
