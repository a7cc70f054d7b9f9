#pragma once

// The message of ApplicationException when a host process failed: the
// plug-in's name (as the object's other messages name it), then what
// happened to its host.

#include <string>

#include "bridge/host_connection.hpp"

namespace kestrom::aviutl::plugins::bridge {

// `program` is the host program's path, empty when none was found.
std::wstring DescribeHostFault(const std::wstring& plugin, HostBitness bitness, const std::wstring& program,
                               const HostConnection& connection);

}  // namespace kestrom::aviutl::plugins::bridge
