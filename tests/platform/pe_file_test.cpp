// The machine of a DLL read from its file before anything loads it.

#include "platform/pe_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/beside_exe.hpp"

namespace {

using kestrom::aviutl::plugins::abi::PeMachine;
using kestrom::aviutl::plugins::platform::ReadFileMachine;
using kestrom::aviutl::plugins::testing::BesideExe;

// The test program's own machine, told by its pointer size: 8 bytes for Amd64, otherwise I386.
constexpr PeMachine kOwnMachine = sizeof(void*) == 8 ? PeMachine::Amd64 : PeMachine::I386;

// The path of the running test program, a real image that is sure to exist. The returned length
// leaves out the terminator, and a failed call gives an empty path.
std::wstring OwnExe() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return std::wstring(path, length);
}

// A file that cannot be opened gives an empty vector, which the size assertion in the cut test
// catches.
std::vector<char> Bytes(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::wstring& path, const std::vector<char>& bytes) {
    // The stream is a temporary, so the file is flushed and closed before the next statement reads
    // it.
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PeFile, ReadsTheMachineOfARealImage) { EXPECT_EQ(ReadFileMachine(OwnExe()), kOwnMachine); }

TEST(PeFile, FilesThatAreNoImageAreUnknown) {
    EXPECT_EQ(ReadFileMachine(BesideExe(L"no such file.aui2")), PeMachine::Unknown);
    EXPECT_EQ(ReadFileMachine(L""), PeMachine::Unknown);

    // A path that exists but names a folder.
    const std::wstring folder = BesideExe(L"");
    EXPECT_EQ(ReadFileMachine(folder), PeMachine::Unknown);

    const std::wstring text = BesideExe(L"pe_file_test_text.aui2");
    // 300 bytes are more than the 64-byte DOS header, so the content and not the length has to
    // give the file away.
    Write(text, std::vector<char>(300, 'x'));
    EXPECT_EQ(ReadFileMachine(text), PeMachine::Unknown);
    const std::wstring empty = BesideExe(L"pe_file_test_empty.aui2");
    Write(empty, {});
    EXPECT_EQ(ReadFileMachine(empty), PeMachine::Unknown);
    ::DeleteFileW(text.c_str());
    ::DeleteFileW(empty.c_str());
}

// A copy cut inside its headers is refused; one cut after them still names
// its machine, since only the headers are read.
TEST(PeFile, ACutImageIsKnownOnlyWhenItsHeaderIsWhole) {
    const std::vector<char> image = Bytes(OwnExe());
    // Keeps both cuts below inside the vector.
    ASSERT_GT(image.size(), 4096u);
    const std::wstring cut = BesideExe(L"pe_file_test_cut.aui2");
    // The DOS header's last field, at 0x3C to 0x3F, says where the PE header starts; 0x3E bytes
    // keep only half of it.
    Write(cut, std::vector<char>(image.begin(), image.begin() + 0x3E));
    EXPECT_EQ(ReadFileMachine(cut), PeMachine::Unknown);
    Write(cut, std::vector<char>(image.begin(), image.begin() + 4096));
    EXPECT_EQ(ReadFileMachine(cut), kOwnMachine);
    ::DeleteFileW(cut.c_str());
}

}  // namespace
