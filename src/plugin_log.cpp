#include <windows.h>

#include <memory>
#include <mutex>

#include "plugin_log_sink.hpp"

namespace kestrom::aviutl::plugins {

namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

// Shared so that a message being delivered keeps its sink alive while the
// caller replaces it.
std::shared_ptr<const PluginLogSink>& Sink() {
    static std::shared_ptr<const PluginLogSink> sink;
    return sink;
}

const wchar_t* LevelName(PluginLogLevel level) {
    switch (level) {
        case PluginLogLevel::Info: return L"info";
        case PluginLogLevel::Warn: return L"warn";
        case PluginLogLevel::Error: return L"error";
        case PluginLogLevel::Verbose: return L"verbose";
        default: return L"log";
    }
}

}  // namespace

void SetPluginLogSink(PluginLogSink sink) {
    auto shared = sink ? std::make_shared<const PluginLogSink>(std::move(sink)) : nullptr;
    std::lock_guard guard(SinkLock());
    Sink() = std::move(shared);
}

void DeliverPluginLog(const std::wstring& pluginPath, PluginLogLevel level, std::wstring_view message) noexcept {
    try {
        std::shared_ptr<const PluginLogSink> sink;
        {
            std::lock_guard guard(SinkLock());
            sink = Sink();
        }
        if (sink != nullptr) {
            (*sink)(pluginPath, level, std::wstring(message));
            return;
        }
        const std::wstring line = pluginPath + L" [" + LevelName(level) + L"] " + std::wstring(message) + L"\n";
        ::OutputDebugStringW(line.c_str());
    } catch (...) {
        // A message is never worth a failure crossing into the plug-in.
    }
}

}  // namespace kestrom::aviutl::plugins
