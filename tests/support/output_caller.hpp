#pragma once

// What the OutputPlugin tests of both generations share: temporary folders,
// files, the 24-bit BGR hand-over frames and a caller-side IOutputInfo whose
// answers the test sets.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrom/aviutl/plugins/types.hpp"
#include "support/pe_header_only.hpp"
#include "support/shared_control_mapping.hpp"

namespace kestrom::aviutl::plugins::testing {

inline std::wstring ExeFolder() { return BesideExe(L""); }

// A folder of its own under the temporary folder, removed with its files.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        // Wine reuses process ids, and a killed run leaves its folders.
        for (int attempt = 0; attempt < 100; ++attempt) {
            _path = std::wstring(temp) + L"kestrom-output-" + RunUniqueText();
            if (::CreateDirectoryW(_path.c_str(), nullptr)) return;
            if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
        }
        throw std::runtime_error("temporary folder");
    }

    // Process id, start time and a counter of this process.
    static std::wstring RunUniqueText() {
        static const unsigned long long started = ::GetTickCount64();
        static std::atomic<unsigned> counter{0};
        return std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(started % 1000000) + L"_" +
               std::to_wstring(counter++);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() { RemoveTree(_path); }

    const std::wstring& Path() const { return _path; }
    std::wstring operator/(const std::wstring& name) const { return _path + L"\\" + name; }

private:
    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    ::DeleteFileW(path.c_str());
                }
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring _path;
};

inline std::vector<std::uint8_t> ReadFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the folders on the way, as a fresh Wine prefix has none of them.
inline void WriteFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the test file");
}

// The 24-bit BGR hand-over stride.
constexpr std::int32_t BgrStride(std::int32_t width) { return ((width + 1) * 3 / 4) * 4; }

// A hand-over frame whose every byte, padding included, differs with the
// frame number and `seed`.
inline std::vector<std::uint8_t> PatternFrame(std::int32_t width, std::int32_t height, std::int32_t frame,
                                              std::uint8_t seed = 0) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BgrStride(width)) * height);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + frame * 31 + seed);
    return bytes;
}

// A caller whose every answer the test sets, and which records the order of
// the calls it receives. `hook` runs first in every member and may raise.
class FakeOutputInfo : public IOutputInfo {
public:
    OutputFlags types = OutputFlags::Video | OutputFlags::Audio;
    std::int32_t width = 4, height = 2;
    std::int32_t rateBase = 30000, rateScale = 1001, frameCount = 10;
    std::optional<std::int32_t> frameSize;  // default BgrStride(width) * height
    std::int32_t sampleRate = 48000, channels = 2, sampleCount = 48000, sampleSize = 4;
    std::optional<std::wstring> path = L"C:\\out\\movie.avi";
    std::uint8_t seed = 0;
    std::function<std::vector<std::uint8_t>(std::int32_t)> frames;  // default PatternFrame
    std::function<std::vector<std::uint8_t>(std::int32_t, std::int32_t)> audio;  // default 4 x length bytes
    std::function<bool()> aborted = [] { return false; };
    std::function<OutputVideoFrameFlags(std::int32_t)> flags = [](std::int32_t) {
        return OutputVideoFrameFlags::None;
    };
    FrameProgressDelegate progress;
    UpdatePreviewDelegate preview;
    std::function<void(const std::string&)> hook;

    std::vector<std::string> CallNames() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    int CallCount(const std::string& name) const {
        int n = 0;
        for (const auto& call : CallNames()) n += call == name;
        return n;
    }

    OutputFlags OutputTypes() const override { return Note("OutputTypes"), types; }
    std::int32_t OutputImageWidth() const override { return Note("OutputImageWidth"), width; }
    std::int32_t OutputImageHeight() const override { return Note("OutputImageHeight"), height; }
    std::int32_t OutputImageFrameRateBase() const override { return Note("OutputImageFrameRateBase"), rateBase; }
    std::int32_t OutputImageFrameRateScale() const override { return Note("OutputImageFrameRateScale"), rateScale; }
    std::int32_t OutputImageFrameCount() const override { return Note("OutputImageFrameCount"), frameCount; }
    std::int32_t OutputImageFrameSize() const override {
        Note("OutputImageFrameSize");
        return frameSize.value_or(BgrStride(width) * height);
    }
    std::int32_t OutputAudioSampleRate() const override { return Note("OutputAudioSampleRate"), sampleRate; }
    std::int32_t OutputAudioChannel() const override { return Note("OutputAudioChannel"), channels; }
    std::int32_t OutputAudioSampleCount() const override { return Note("OutputAudioSampleCount"), sampleCount; }
    std::int32_t OutputAudioSampleSize() const override { return Note("OutputAudioSampleSize"), sampleSize; }
    std::optional<std::wstring> OutputFilePath() const override { return Note("OutputFilePath"), path; }
    bool IsOutputAborted() override {
        // Through a host process the caller is asked for its abort state at
        // every callback and every 10 ms rather than at each query of the
        // plug-in (whose log has the answers it saw): not part of the order.
        if (HostedRun()) {
            if (hook) hook("IsOutputAborted");
            return aborted();
        }
        return Note("IsOutputAborted"), aborted();
    }
    std::span<const std::uint8_t> GetOutputImage(std::int32_t frame) override {
        Note("GetOutputImage");
        _frame = frames ? frames(frame) : PatternFrame(width, height, frame, seed);
        return _frame;
    }
    std::span<const std::uint8_t> GetOutputAudio(std::int32_t start, std::int32_t length) override {
        Note("GetOutputAudio");
        if (audio) {
            _audio = audio(start, length);
        } else {
            _audio.assign(static_cast<std::size_t>(length) * 4, 0);
            for (std::size_t i = 0; i < _audio.size(); ++i) _audio[i] = static_cast<std::uint8_t>(start + i);
        }
        return _audio;
    }
    OutputVideoFrameFlags GetVideoFrameFlags(std::int32_t frame) override {
        return Note("GetVideoFrameFlags"), flags(frame);
    }
    FrameProgressDelegate FrameProgress() const override { return Note("FrameProgress"), progress; }
    void FrameProgress(FrameProgressDelegate callback) override { progress = std::move(callback); }
    UpdatePreviewDelegate UpdatePreview() const override { return Note("UpdatePreview"), preview; }
    void UpdatePreview(UpdatePreviewDelegate callback) override { preview = std::move(callback); }

private:
    void Note(const char* name) const {
        {
            std::lock_guard lock(_mutex);
            _calls.emplace_back(name);
        }
        if (hook) hook(name);
    }

    mutable std::mutex _mutex;
    mutable std::vector<std::string> _calls;
    std::vector<std::uint8_t> _frame;
    std::vector<std::uint8_t> _audio;
};

}  // namespace kestrom::aviutl::plugins::testing
