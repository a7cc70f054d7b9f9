// A frame read through a host process taken apart, beside the same parts
// in process, at 1920x1080 over the scripted test input plug-in of this
// build: the plug-in's fill of a buffer (in process) against the request's
// round trip with the fill in the host; the conversion of the plug-in's
// frame from a buffer this thread filled against the conversion straight
// from the section the host filled (and from the section after this thread
// filled it itself, which tells the section's own memory from the cache
// lines that have to come over from the host's core). The empty request's
// round trip is the bridge's own cost.

#include "bridge_read_parts.hpp"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/host_connection.hpp"
#include "bridge/input_messages.hpp"
#include "input/input_backend.hpp"
#include "input/raw_frame.hpp"
#include "wine_bench_timing.hpp"

namespace kestrom::bench {

namespace {

using namespace kestrom::aviutl::plugins;
namespace bridge = aviutl::plugins::bridge;
namespace platform = aviutl::plugins::platform;

// The host side of one plug-in with a file open, driven by requests as
// the hosted backend drives it.
class HostedReader {
public:
    bool Open(const std::wstring& plugin, const std::wstring& file, bridge::HostBitness bitness, bool follow) {
        if (!_connection.Start(bridge::FindHostProgram(bitness, L""), {})) return false;
        bridge::BodyWriter load;
        load.PutText(plugin);
        bridge::Message answer;
        if (!_connection.Request(bridge::MessageKind::InputLoad, load.Bytes(), answer)) return false;
        bridge::BodyWriter open;
        open.PutText(file).Put<std::int32_t>(0).Put<std::int32_t>(0);
        if (!_connection.Request(bridge::MessageKind::InputOpen, open.Bytes(), answer)) return false;
        return _connection.EnsureSectionData(std::uint64_t{1920} * 1080 * 4) && Read(follow);
    }
    // One read request; the frame's description and place in the section.
    // `follow`: the host runs it on this thread's processor, as the hosted
    // backend asks; else wherever the system puts the host.
    bool Read(bool follow) {
        bridge::BodyWriter request;
        request.Put<std::int32_t>(0).Put(Yuy2ScaleType::Full);
        bridge::PutCallerProcessor(request, follow ? std::optional(platform::CurrentProcessor()) : std::nullopt);
        bridge::Message answer;
        if (!_connection.Request(bridge::MessageKind::InputReadImage, request.Bytes(), answer)) return false;
        bridge::BodyReader reader(answer.body);
        if (answer.status == bridge::AnswerStatus::Refused) {
            // The plug-in's frame needs a larger section.
            const auto needed = reader.Get<std::uint64_t>();
            return reader.Complete() && _connection.EnsureSectionData(needed) && Read(follow);
        }
        if (reader.Get<bridge::FrameForm>() != bridge::FrameForm::Raw) return false;
        _bytes = static_cast<std::size_t>(reader.Get<std::uint64_t>());
        _raw.kind = reader.Get<input::RawFrameKind>();
        _raw.width = reader.Get<std::int32_t>();
        _raw.height = reader.Get<std::int32_t>();
        _raw.topDown = reader.GetBool();
        _raw.dibFormat = reader.Get<aviutl::plugins::kernels::DibPixelFormat>();
        _raw.palette = reader.GetBytes();
        return reader.Complete() && _bytes <= _connection.SectionData().size();
    }
    void Ping() {
        bridge::Message answer;
        _connection.Request(bridge::MessageKind::Ping, {}, answer);
    }
    std::span<std::uint8_t> Frame() const { return _connection.WritableSectionData().first(_bytes); }
    const input::RawFrame& Raw() const { return _raw; }

private:
    bridge::HostConnection _connection;
    input::RawFrame _raw;
    std::size_t _bytes = 0;
};

void Line(const char* what, double inProcess, double hosted, double wandering) {
    std::printf("  %-40s %9.4f %9.4f %9.4f %+9.4f\n", what, inProcess, hosted, wandering, hosted - inProcess);
}

}  // namespace

void RunBridgeReadParts(const std::wstring& folder, const std::wstring& plugin, bool is64, int rounds) {
    std::printf("== a frame read in parts, ms, best of %d rounds: in process; through a host of the same bitness\n"
                "   that runs the read on the caller's processor (as the library asks); through one that runs\n"
                "   it wherever the system puts it; the first host's difference to in process\n",
                rounds);
    const auto bitness = is64 ? bridge::HostBitness::Bits64 : bridge::HostBitness::Bits32;
    for (const char* format : {"yuy2", "rgb24"}) {
        const std::wstring file =
            folder + L"bridge-" + std::wstring(format, format + std::strlen(format)) + L"-1920x1080-30-none.tst";
        std::unique_ptr<input::InputBackend> local = input::MakeInProcessBackend();
        if (local->Load(plugin).failure != input::LoadFailure::None || !local->OpenMediaFile(file, 0, 0)) {
            std::printf("  cannot open %s in process\n", format);
            return;
        }
        HostedReader hosted;
        HostedReader wandering;
        if (!hosted.Open(plugin, file, bitness, true) || !wandering.Open(plugin, file, bitness, false)) {
            std::printf("  cannot open %s through a host\n", format);
            return;
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(local->RawImageBytes()));
        std::vector<std::uint8_t> out(std::size_t{1920} * 1080 * 4);
        std::vector<std::uint8_t> copy(hosted.Frame().begin(), hosted.Frame().end());
        input::RawFrame raw;
        local->ReadRawImage(0, buffer, raw);
        const auto convert = [&out](const input::RawFrame& r, std::span<const std::uint8_t> from) {
            input::ConvertRawFrame(r, from, out, Yuy2ScaleType::Full);
        };
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        const auto timed = [&frequency](const std::function<void()>& body) {
            LARGE_INTEGER start, end;
            ::QueryPerformanceCounter(&start);
            body();
            ::QueryPerformanceCounter(&end);
            return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
        };
        // Rows of parts, columns in process / host on the caller's
        // processor / host anywhere; each part begins from the state a
        // whole read leaves.
        enum Part { Fill, Round, Convert, OwnFill, Whole, Mean, AfterWork, Parts };
        double best[Parts][3];
        for (auto& row : best)
            for (double& cell : row) cell = 1e30;
        const auto keep = [&best](Part part, int column, double ms) {
            best[part][column] = std::min(best[part][column], ms);
        };
        const auto reader = [&](int column) -> HostedReader& { return column == 1 ? hosted : wandering; };
        constexpr int kRun = 20;
        for (int round = 0; round < rounds; ++round) {
            keep(Fill, 0, timed([&] { local->ReadRawImage(0, buffer, raw); }));
            keep(Convert, 0, timed([&] { convert(raw, buffer); }));
            keep(Whole, 0, timed([&] {
                local->ReadRawImage(0, buffer, raw);
                convert(raw, buffer);
            }));
            // A caller that works between reads for longer than the host
            // watches for the next request: the host sleeps, the request
            // wakes it.
            const auto work = [&frequency] {
                LARGE_INTEGER start, now;
                ::QueryPerformanceCounter(&start);
                do ::QueryPerformanceCounter(&now);
                while ((now.QuadPart - start.QuadPart) * 100 < frequency.QuadPart);  // 10 ms
            };
            work();
            keep(AfterWork, 0, timed([&] {
                local->ReadRawImage(0, buffer, raw);
                convert(raw, buffer);
            }));
            if (round % 4 == 0) {
                keep(Mean, 0, timed([&] {
                    for (int i = 0; i < kRun; ++i) {
                        local->ReadRawImage(0, buffer, raw);
                        convert(raw, buffer);
                    }
                }) / kRun);
            }
            for (int column = 1; column <= 2; ++column) {
                HostedReader& host = reader(column);
                const bool follow = column == 1;
                keep(Fill, column, timed([&] { host.Read(follow); }));
                keep(Convert, column, timed([&] { convert(host.Raw(), host.Frame()); }));
                keep(Whole, column, timed([&] {
                    host.Read(follow);
                    convert(host.Raw(), host.Frame());
                }));
                keep(Round, column, timed([&] { host.Ping(); }));
                work();
                keep(AfterWork, column, timed([&] {
                    host.Read(follow);
                    convert(host.Raw(), host.Frame());
                }));
                if (round % 4 == 0) {
                    keep(Mean, column, timed([&] {
                        for (int i = 0; i < kRun; ++i) {
                            host.Read(follow);
                            convert(host.Raw(), host.Frame());
                        }
                    }) / kRun);
                }
                // The section filled by this thread, then converted.
                std::memcpy(host.Frame().data(), copy.data(), copy.size());
                keep(OwnFill, column, timed([&] { convert(host.Raw(), host.Frame()); }));
            }
        }
        best[Round][0] = best[OwnFill][0] = 0;
        std::printf("  %-40s %9s %9s %9s %9s\n", format, "in proc.", "host", "anywhere", "host-in");
        const auto line = [&best](const char* what, Part part) { Line(what, best[part][0], best[part][1], best[part][2]); };
        line("plug-in's fill / request with the fill", Fill);
        line("  empty request's round trip", Round);
        line("conversion of the plug-in's frame", Convert);
        line("  from the section this thread filled", OwnFill);
        line("whole read (fill, conversion)", Whole);
        line("whole read, mean of 20 in a row", Mean);
        line("whole read after 10 ms of other work", AfterWork);
    }
}

}  // namespace kestrom::bench
