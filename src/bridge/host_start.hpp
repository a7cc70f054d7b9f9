#pragma once

// Starting a host with the caller's limits, the same for every front: the
// answer and call limits of PluginHostOptions, and the load limit, which
// covers the start and every request until the front's EndLoadLimit (its
// construction's last step).

#include <string>

#include "bridge/host_connection.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::bridge {

// False with connection.Fault() set when the host could not be started.
inline bool StartWithLimits(HostConnection& connection, const std::wstring& program,
                            const PluginHostOptions& options) {
    HostTimeouts timeouts;
    if (options.answerTimeoutMilliseconds > 0) {
        timeouts.answerMilliseconds = static_cast<DWORD>(options.answerTimeoutMilliseconds);
    }
    if (options.callTimeoutMilliseconds > 0) {
        timeouts.callMilliseconds = static_cast<DWORD>(options.callTimeoutMilliseconds);
    }
    if (options.loadTimeoutMilliseconds > 0) connection.LimitLoad(static_cast<DWORD>(options.loadTimeoutMilliseconds));
    return connection.Start(program, timeouts);
}

}  // namespace kestrom::aviutl::plugins::bridge
