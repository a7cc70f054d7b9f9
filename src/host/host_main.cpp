// The host process: connects to the library that started it, then serves
// its requests one at a time until it says Quit, its pipe breaks or its
// process ends. Plug-in calls run on this main thread, as they would on
// the caller's thread in process.

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "host/host_session.hpp"
#include "host/services.hpp"
#include "kestrom/aviutl/plugins/plugin_log.hpp"
#include "platform/private_pipe.hpp"

namespace {

using namespace kestrom::aviutl::plugins;

std::wstring PipeName() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring name;
    for (int i = 1; arguments && i + 1 < count; ++i) {
        if (std::wstring(arguments[i]) == L"--pipe") name = arguments[i + 1];
    }
    if (arguments) ::LocalFree(arguments);
    return name;
}

// The plug-in's messages reach the library's log sink while the library
// waits on one of its requests, that is from this thread, which runs them
// all; the plug-in's own threads write theirs to the debugger output.
void ForwardPluginLog(bridge::host::HostSession& session) {
    const DWORD serving = ::GetCurrentThreadId();
    SetPluginLogSink([&session, serving](const std::wstring& path, PluginLogLevel level, const std::wstring& message) {
        if (::GetCurrentThreadId() == serving && session.Log(static_cast<std::int32_t>(level), message)) return;
        ::OutputDebugStringW((path + L": " + message + L"\n").c_str());
    });
}

int Serve() {
    const std::wstring name = PipeName();
    if (name.empty()) return 2;
    platform::PipeEnd pipe = platform::OpenPrivatePipe(name);
    if (!pipe) return 3;
    bridge::host::HostSession session{bridge::Channel(std::move(pipe))};
    if (!session.Greet()) return 4;
    ForwardPluginLog(session);
    bridge::host::Services services(session);
    bridge::Message request;
    while (session.Receive(request)) {
        switch (request.kind) {
            case bridge::MessageKind::Quit:
                services.Release();
                session.Answer(bridge::MessageKind::Quit, bridge::AnswerStatus::Ok, {});
                return 0;
            case bridge::MessageKind::Ping:
                if (!session.Answer(request.kind, bridge::AnswerStatus::Ok, {})) return 5;
                break;
            case bridge::MessageKind::SectionChanged:
                if (!session.Answer(request.kind,
                                    session.ChangeSection(request.body) ? bridge::AnswerStatus::Ok
                                                                        : bridge::AnswerStatus::Refused,
                                    {}))
                    return 5;
                break;
            default:
                if (!services.Handle(request)) return 5;
                break;
        }
    }
    // The library went away without a Quit: let the plug-in go all the same.
    services.Release();
    return 1;
}

// A plug-in's fault that nothing handles ends this process at once with the
// exception's code as its exit status: no error dialog and no debugger wait
// for a user who is not there, and the library reads what happened.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
    ::TerminateProcess(::GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(EndOnFault);
    return Serve();
}
