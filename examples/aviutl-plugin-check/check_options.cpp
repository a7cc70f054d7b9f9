#include "check_options.hpp"

namespace plugin_check {

int LoadLimit(const CheckOptions& options) {
    return std::max(options.callTimeoutMilliseconds, options.loadTimeoutMilliseconds);
}

kestrom::aviutl::plugins::PluginHostOptions HostOptionsFor(const CheckOptions& options) {
    using namespace kestrom::aviutl::plugins;
    PluginHostOptions host = options.host;
    host.hosting = PluginHosting::OutOfProcess;
    // A call past the limit ends the host in the library already, even where
    // the checker's own watchdog would come a moment later.
    host.callTimeoutMilliseconds = options.callTimeoutMilliseconds;
    host.loadTimeoutMilliseconds = LoadLimit(options);
    host.answerTimeoutMilliseconds = std::max(options.callTimeoutMilliseconds, host.answerTimeoutMilliseconds);
    return host;
}

}  // namespace plugin_check
