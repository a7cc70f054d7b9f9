#pragma once

// Errors across the process boundary: the host answers a request whose
// backend call raised with the error's kind and texts. The caller's side
// raises ApplicationException with the error's text whatever the kind: the
// host does not choose which exception the caller sees (argument errors
// are the caller's side's own checks, before anything is sent; its own
// allocation failures stay std::bad_alloc).

#include <cstdint>
#include <exception>
#include <string>
#include <span>
#include <vector>

namespace kestrom::aviutl::plugins::bridge {

// The body of a Failed answer for the exception being handled.
std::vector<std::uint8_t> DescribeCurrentException() noexcept;
// The text of the error a Failed answer's body describes; `fallback` when
// the body is unsound or has none.
std::wstring DescribedErrorText(std::span<const std::uint8_t> body, const std::wstring& fallback);
// Raises ApplicationException with that text.
[[noreturn]] void RaiseDescribedError(std::span<const std::uint8_t> body, const std::wstring& fallback);

}  // namespace kestrom::aviutl::plugins::bridge
