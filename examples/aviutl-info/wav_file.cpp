/*
 * Builds a 44-byte WAV header in memory, then writes it and the unchanged samples to the file.
 * Numbers are stored lowest byte first, as RIFF needs, whatever the machine's own order.
 */
#include "wav_file.hpp"

#include <cstdio>
#include <cstring>
#include <vector>

namespace examples {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::wstring WriteWav(const std::wstring& path, std::span<const std::uint8_t> samples) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size());
    std::vector<std::uint8_t> header;
    PutTag(header, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36.
    Put32(header, 36 + dataBytes);
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    Put32(header, 16);
    Put16(header, 1);       // PCM
    Put16(header, 2);       // channels
    Put32(header, 48000);   // rate
    Put32(header, 192000);  // bytes per second
    Put16(header, 4);       // block
    Put16(header, 16);      // bits
    PutTag(header, "data");
    Put32(header, dataBytes);

    std::FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) return L"cannot create the file";
    const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                         std::fwrite(samples.data(), 1, samples.size(), file) == samples.size();
    // Closing flushes buffered bytes, so a full disk may show only here. The file is closed even
    // when a write failed.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? std::wstring() : L"cannot write the file";
}

}  // namespace examples
