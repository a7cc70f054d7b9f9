#pragma once

// The library's error kinds across the process boundary: the host answers a
// request whose backend call raised with the error's kind and texts, and the
// caller's side raises the same kind with the same texts, so a call through
// a host process fails as the same call in process does.

#include <cstdint>
#include <exception>
#include <string>
#include <span>
#include <vector>

namespace kestrom::aviutl::plugins::bridge {

// The body of a Failed answer for the exception being handled.
std::vector<std::uint8_t> DescribeCurrentException() noexcept;
// Raises the error a Failed answer's body describes; a body that describes
// nothing sound raises ApplicationException with `fallback`.
[[noreturn]] void RaiseDescribedError(std::span<const std::uint8_t> body, const std::wstring& fallback);

}  // namespace kestrom::aviutl::plugins::bridge
