#include "second_generation/plugin_dll.hpp"

#include <cwchar>
#include <map>

#include "platform/com_apartment.hpp"
#include "platform/gdiplus_startup.hpp"
#include "plugin_log_sink.hpp"
#include "second_generation/host_config.hpp"

namespace kestrom::aviutl::plugins::second_generation {

namespace {

// Messages are at most this long; a text without its end is cut there.
constexpr std::size_t kLogMessageLimit = 1024;

// Set-up and tear-down run under it, so a DLL is never initialised while its
// last release is still uninitialising it.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

std::map<HMODULE, PluginDll*>& Loaded() {
    static std::map<HMODULE, PluginDll*> loaded;
    return loaded;
}

}  // namespace

PluginDll::PluginDll(std::wstring path, platform::ModuleHandle module)
    : _path(std::move(path)), _module(std::move(module)) {
    _logger.handle.log = &LogAt<PluginLogLevel::Log>;
    _logger.handle.info = &LogAt<PluginLogLevel::Info>;
    _logger.handle.warn = &LogAt<PluginLogLevel::Warn>;
    _logger.handle.error = &LogAt<PluginLogLevel::Error>;
    _logger.handle.verbose = &LogAt<PluginLogLevel::Verbose>;
    _logger.owner = this;
}

PluginDll::~PluginDll() {
    if (_initialized) {
        if (auto uninitialize = Export<abi2::UninitializePluginFunc>(abi2::kUninitializePluginName)) uninitialize();
    }
    // _module frees the DLL after this.
}

template <PluginLogLevel level>
void PluginDll::LogAt(abi2::LOG_HANDLE* self, const wchar_t* message) noexcept {
    if (self == nullptr || message == nullptr) return;
    const auto* logger = reinterpret_cast<const Logger*>(self);
    DeliverPluginLog(logger->owner->_path, level, std::wstring_view(message, ::wcsnlen(message, kLogMessageLimit)));
}

SetUpOutcome PluginDll::SetUp(std::uint32_t& requiredVersion) {
    // RequiredVersion may be defined in a plug-in and not exported; then it
    // has no say.
    if (auto required = Export<abi2::RequiredVersionFunc>(abi2::kRequiredVersionName)) {
        requiredVersion = required();
        if (requiredVersion > abi2::kHostVersion) return SetUpOutcome::HostTooOld;
    }
    // Plug-ins that export InitializeLogger log from InitializePlugin on
    // without checking: the logger comes first.
    if (auto initializeLogger = Export<abi2::InitializeLoggerFunc>(abi2::kInitializeLoggerName)) {
        initializeLogger(&_logger.handle);
    }
    if (auto initializeConfig = Export<abi2::InitializeConfigFunc>(abi2::kInitializeConfigName)) {
        initializeConfig(HostConfig());
    }
    if (auto initializePlugin = Export<abi2::InitializePluginFunc>(abi2::kInitializePluginName)) {
        if (initializePlugin(abi2::kHostVersion) == 0) return SetUpOutcome::InitializeFailed;
        _initialized = true;
    }
    RegisterPackage();
    return SetUpOutcome::Loaded;
}

AcquiredDll PluginDll::Acquire(const std::wstring& path) {
    platform::EnsureComOnThisThread();
    platform::StartGdiplusForPlugins();
    AcquiredDll acquired;
    std::lock_guard guard(RegistryLock());
    platform::ModuleHandle module = platform::ModuleHandle::Load(path);
    if (!module) return acquired;

    PluginDll* dll = nullptr;
    const auto found = Loaded().find(module.get());
    if (found != Loaded().end()) {
        // Already set up; the loader's extra reference goes with `module`.
        dll = found->second;
    } else {
        const HMODULE key = module.get();
        std::unique_ptr<PluginDll> fresh(new PluginDll(path, std::move(module)));
        acquired.outcome = fresh->SetUp(acquired.requiredVersion);
        // A refused set-up frees the DLL here, without UninitializePlugin.
        if (acquired.outcome != SetUpOutcome::Loaded) return acquired;
        dll = fresh.release();
        Loaded().emplace(key, dll);
    }
    ++dll->_uses;
    acquired.outcome = SetUpOutcome::Loaded;
    acquired.dll = PluginDllUse(dll, &PluginDll::Release);
    return acquired;
}

void PluginDll::Release(PluginDll* dll) noexcept {
    std::lock_guard guard(RegistryLock());
    if (--dll->_uses != 0) return;
    Loaded().erase(dll->Module());
    delete dll;
}

}  // namespace kestrom::aviutl::plugins::second_generation
