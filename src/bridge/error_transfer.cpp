#include "bridge/error_transfer.hpp"

#include <new>
#include <string>

#include "bridge/message_body.hpp"
#include "kestrom/aviutl/plugins/types.hpp"

namespace kestrom::aviutl::plugins::bridge {

namespace {

enum class ErrorKind : std::uint32_t {
    Application = 0,
    Argument = 1,
    ArgumentNull = 2,
    ArgumentOutOfRange = 3,
    InvalidOutputData = 4,
    Other = 5,
    OutOfMemory = 6,
};

std::wstring Widen(const char* text) {
    std::wstring wide;
    // Each byte becomes one character, with no decoding. The cast through unsigned char keeps byte
    // 0xE9 at 0x00E9, where a signed char would extend to 0xFFE9; null gives an empty string.
    for (const char* c = text; c && *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return wide;
}

}  // namespace

std::vector<std::uint8_t> DescribeCurrentException() noexcept {
    try {
        BodyWriter body;
        try {
            // Valid only inside a handler: with no exception in flight a bare throw calls
            // std::terminate. The handlers are tried from the top, so a derived type must precede
            // its base, as std::bad_alloc does std::exception.
            throw;
        } catch (const ArgumentOutOfRangeException& e) {
            body.Put(ErrorKind::ArgumentOutOfRange).PutText(e.Message()).PutText(e.ParamName()).Put<std::int64_t>(e.ActualValue());
        } catch (const ArgumentNullException& e) {
            body.Put(ErrorKind::ArgumentNull).PutText(e.Message()).PutText(e.ParamName()).Put<std::int64_t>(0);
        } catch (const ArgumentException& e) {
            body.Put(ErrorKind::Argument).PutText(e.Message()).PutText(e.ParamName()).Put<std::int64_t>(0);
        } catch (const ApplicationException& e) {
            body.Put(ErrorKind::Application).PutText(e.Message()).PutText(L"").Put<std::int64_t>(0);
        } catch (const InvalidOutputDataException& e) {
            body.Put(ErrorKind::InvalidOutputData).PutText(e.Message()).PutText(L"").Put<std::int64_t>(0);
        } catch (const std::bad_alloc&) {
            body.Put(ErrorKind::OutOfMemory).PutText(L"").PutText(L"").Put<std::int64_t>(0);
        } catch (const std::exception& e) {
            body.Put(ErrorKind::Other).PutText(Widen(e.what())).PutText(L"").Put<std::int64_t>(0);
        } catch (...) {
            body.Put(ErrorKind::Other).PutText(L"").PutText(L"").Put<std::int64_t>(0);
        }
        return body.Take();
    } catch (...) {
        // Writing the body may itself throw, for instance when memory is short; the empty body
        // keeps that inside this noexcept function.
        return {};
    }
}

std::wstring DescribedErrorText(std::span<const std::uint8_t> body, const std::wstring& fallback) {
    BodyReader reader(body);
    const auto kind = reader.Get<ErrorKind>();
    std::wstring message = reader.GetText();
    reader.GetText();  // the parameter's name: a host's, not the caller's
    reader.Get<std::int64_t>();
    if (!reader.Complete() || kind > ErrorKind::OutOfMemory || message.empty()) return fallback;
    return message;
}

void RaiseDescribedError(std::span<const std::uint8_t> body, const std::wstring& fallback) {
    throw ApplicationException(DescribedErrorText(body, fallback));
}

}  // namespace kestrom::aviutl::plugins::bridge
