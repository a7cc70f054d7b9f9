/*
 * Builds the Japanese sentence for a failed host from the fault its connection recorded. The fault
 * alone picks the wording; the start error and exit code are read from the same connection only
 * where they are printed.
 */
#include "bridge/host_fault_text.hpp"

#include <cstdio>
#include <iterator>

namespace kestrom::aviutl::plugins::bridge {

namespace {

std::wstring Hex(unsigned long value) {
    wchar_t text[16];
    // Padded to eight digits, so 5 gives 0x00000005; with a 32-bit value that is ten characters
    // and the terminator, within the 16.
    std::swprintf(text, std::size(text), L"0x%08lX", value);
    return text;
}

}  // namespace

std::wstring DescribeHostFault(const std::wstring& plugin, HostBitness bitness, const std::wstring& program,
                               const HostConnection& connection) {
    const std::wstring name = HostProgramName(bitness);
    switch (connection.Fault()) {
        case HostFault::NotStarted:
            if (program.empty()) return plugin + L" のホストプロセス " + name + L" が見つかりません。";
            return plugin + L" のホストプロセス " + name + L" を起動できませんでした(エラー " +
                   std::to_wstring(connection.StartError()) + L")。";
        case HostFault::Ended: {
            // Presence is tested, not the value: an exit code of 0 still prints as 0x00000000.
            const auto code = connection.ExitCode();
            return plugin + L" のホストプロセスが終了しました(終了コード " + (code ? Hex(*code) : std::wstring(L"不明")) +
                   L")。";
        }
        case HostFault::NotAnswering: return plugin + L" のホストプロセスが応答しないため終了させました。";
        case HostFault::ShutDown: return plugin + L" のホストプロセスは既に終了しています。";
        case HostFault::SectionNotMapped:
            return plugin + L" のホストプロセスが共有メモリを開けなかったため終了させました。";
        case HostFault::TimeLimit: return plugin + L" の呼び出しが制限時間を超えたため、ホストプロセスを終了させました。";
        // Both leave the switch for the closing return, so every path yields a message.
        case HostFault::BadAnswer:
        case HostFault::None: break;
    }
    return plugin + L" のホストプロセスが不正な応答を返したため終了させました。";
}

}  // namespace kestrom::aviutl::plugins::bridge
