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

// Only to find, add or remove a record: never held across a call into a
// DLL or the loader.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<HMODULE, std::shared_ptr<PluginDll>>& Loaded() {
    static std::map<HMODULE, std::shared_ptr<PluginDll>> loaded;
    return loaded;
}

}  // namespace

PluginDll::PluginDll(std::wstring path, HMODULE module) : _path(std::move(path)), _module(module) {
    _logger.handle.log = &LogAt<PluginLogLevel::Log>;
    _logger.handle.info = &LogAt<PluginLogLevel::Info>;
    _logger.handle.warn = &LogAt<PluginLogLevel::Warn>;
    _logger.handle.error = &LogAt<PluginLogLevel::Error>;
    _logger.handle.verbose = &LogAt<PluginLogLevel::Verbose>;
    _logger.owner = this;
}

void PluginDll::TearDown() noexcept {
    if (_initialized) {
        if (auto uninitialize = Export<abi2::UninitializePluginFunc>(abi2::kUninitializePluginName)) uninitialize();
    }
    _initialized = false;
    // A later set-up registers anew.
    _isPackage = false;
    _registrations = {};
    _setUp = false;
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
    // The loader has a lock of its own; the table's is not held meanwhile.
    const HMODULE module = ::LoadLibraryW(path.c_str());
    if (module == nullptr) return acquired;

    std::shared_ptr<PluginDll> dll;
    {
        std::lock_guard table(TableLock());
        std::shared_ptr<PluginDll>& record = Loaded()[module];
        if (!record) record.reset(new PluginDll(path, module));
        dll = record;
        ++dll->_uses;
    }
    {
        // Only this DLL's set-up and release wait for one another: a DLL is
        // never initialised while its last release still uninitialises it.
        std::lock_guard setUp(dll->_setUpLock);
        if (!dll->_setUp) {
            acquired.outcome = dll->SetUp(acquired.requiredVersion);
            dll->_setUp = acquired.outcome == SetUpOutcome::Loaded;
        }
    }
    if (!dll->_setUp && acquired.outcome != SetUpOutcome::Loaded) {
        // A refused set-up frees the DLL here, without UninitializePlugin.
        Drop(dll);
        ::FreeLibrary(module);
        return acquired;
    }
    acquired.outcome = SetUpOutcome::Loaded;
    acquired.dll = PluginDllUse(dll.get(), UseEnd{dll, module});
    return acquired;
}

void PluginDll::Drop(const std::shared_ptr<PluginDll>& dll) noexcept {
    std::lock_guard table(TableLock());
    if (--dll->_uses != 0 || dll->_setUp) return;
    const auto found = Loaded().find(dll->_module);
    if (found != Loaded().end() && found->second == dll) Loaded().erase(found);
}

void PluginDll::UseEnd::operator()(PluginDll*) const noexcept {
    bool last;
    {
        std::lock_guard table(TableLock());
        last = --dll->_uses == 0;
    }
    if (last) {
        std::lock_guard setUp(dll->_setUpLock);
        std::lock_guard table(TableLock());
        // A use that came meanwhile shares the initialised copy instead.
        if (dll->_uses == 0) {
            if (dll->_setUp) {
                // Not under the table's lock: a hung UninitializePlugin
                // holds up only this DLL.
                TableLock().unlock();
                dll->TearDown();
                TableLock().lock();
            }
            const auto found = Loaded().find(dll->_module);
            if (dll->_uses == 0 && found != Loaded().end() && found->second == dll) Loaded().erase(found);
        }
    }
    ::FreeLibrary(reference);
}

}  // namespace kestrom::aviutl::plugins::second_generation
