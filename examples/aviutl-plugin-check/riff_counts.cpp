/*
 * Counts the video frames and audio samples of an AVI or WAVE file from its chunk headers alone,
 * without decoding. CountRiffChunks checks the 12-byte header, then Walk goes over the whole file
 * and adds what it finds to one Tally shared by all its recursive calls. The audio block size
 * found on the way turns the byte total into samples at the end.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "output_file_probe.hpp"

namespace plugin_check {

namespace {

struct Reader {
    std::ifstream in;
    std::uint64_t size = 0;

    bool U32At(std::uint64_t at, std::uint32_t& value) {
        std::uint8_t b[4];
        // A read that ran past the end leaves the stream failed, and seekg would then fail too;
        // clearing first keeps each lookup independent.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
        // Little-endian: 10 27 00 00 gives 0x2710 = 10000. The top byte is cast first so that its
        // shift stays unsigned.
        value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    bool IdAt(std::uint64_t at, char (&id)[5]) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        id[4] = 0;
        return static_cast<bool>(in.read(id, 4));
    }
};

struct Tally {
    std::int64_t videoChunks = 0;
    std::uint64_t audioBytes = 0;
    std::uint32_t blockAlign = 0;
    int depth = 0;
};

// Walks the chunks in [begin, end): lists are entered, "strf" of an audio
// stream gives the block size, "##dc"/"##db" count as frames and "##wb" (or
// a WAVE "data" chunk) as audio bytes.
bool Walk(Reader& reader, std::uint64_t begin, std::uint64_t end, Tally& tally, bool& audioStream) {
    // The outermost call counts as level 1, so a ninth level fails the walk. This bounds the
    // recursion on deeply nested lists.
    if (++tally.depth > 8) return false;
    for (std::uint64_t at = begin; at + 8 <= end;) {
        char id[5];
        std::uint32_t size = 0;
        if (!reader.IdAt(at, id) || !reader.U32At(at + 4, size)) return false;
        const std::uint64_t body = at + 8;
        // The sum is 64-bit, so a 32-bit size cannot wrap around and slip past this test.
        if (body + size > end) return false;
        if (std::strcmp(id, "LIST") == 0 || std::strcmp(id, "RIFF") == 0) {
            // The four bytes skipped are the list's form type, not a chunk.
            if (!Walk(reader, body + 4, body + size, tally, audioStream)) return false;
        } else if (std::strcmp(id, "strh") == 0) {
            char type[5];
            // The flag lasts until the next "strh", which is how a "strf" knows what kind of
            // stream it describes.
            audioStream = reader.IdAt(body, type) && std::strcmp(type, "auds") == 0;
        } else if ((std::strcmp(id, "strf") == 0 && audioStream) || std::strcmp(id, "fmt ") == 0) {
            std::uint32_t word = 0;
            // The 16-bit block size sits at offset 12 and shares its word with the bits per
            // sample: 0x00100004 gives 4.
            if (reader.U32At(body + 12, word)) tally.blockAlign = word & 0xFFFF;
        } else if (std::strcmp(id, "data") == 0) {
            tally.audioBytes += size;
        } else if (id[2] == 'd' && (id[3] == 'c' || id[3] == 'b')) {
            ++tally.videoChunks;
        } else if (id[2] == 'w' && id[3] == 'b') {
            tally.audioBytes += size;
        }
        // Chunks start at even offsets: a body at 20 of size 5 puts the next header at 26.
        at = body + size + (size & 1);
    }
    --tally.depth;
    return true;
}

}  // namespace

std::optional<ProbedCounts> CountRiffChunks(const std::wstring& file, std::string& why) {
    Reader reader;
    reader.in.open(std::filesystem::path(file), std::ios::binary);
    std::error_code error;
    reader.size = std::filesystem::file_size(file, error);
    char id[5], form[5];
    std::uint32_t size = 0;
    if (!reader.in || error || !reader.IdAt(0, id) || !reader.U32At(4, size) || !reader.IdAt(8, form) ||
        std::strcmp(id, "RIFF") != 0) {
        why = "not a RIFF file";
        return std::nullopt;
    }
    const bool avi = std::strcmp(form, "AVI ") == 0;
    if (!avi && std::strcmp(form, "WAVE") != 0) {
        why = std::string("a RIFF file of form \"") + form + "\"";
        return std::nullopt;
    }
    // An OpenDML file goes on in "RIFF AVIX" chunks after the first.
    Tally tally;
    bool audioStream = false;
    if (!Walk(reader, 0, reader.size, tally, audioStream)) {
        why = "the RIFF chunks do not nest within the file (a size is wrong or the file is cut short)";
        return std::nullopt;
    }
    ProbedCounts counts;
    if (avi) counts.frames = tally.videoChunks;
    // 176400 bytes in blocks of 4 give 44100 samples. Without a block size the count stays unset
    // rather than dividing by zero.
    if (tally.blockAlign > 0) counts.samples = static_cast<std::int64_t>(tally.audioBytes / tally.blockAlign);
    return counts;
}

}  // namespace plugin_check
