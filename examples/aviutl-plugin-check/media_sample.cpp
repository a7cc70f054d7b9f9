/*
 * Builds two tiny AVI files in memory, writes them out and reports each as a check. MakeAvi lays
 * out the headers, one picture and one sound chunk a frame, and an index, through a small writer
 * that fills in chunk sizes afterwards. Picture and sound come from arithmetic on the frame
 * number, so that the files are the same on each run. Headers and data rest on the same constants
 * of the header file, and a change there reaches both.
 */
#include "media_sample.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace plugin_check {

namespace {

// A RIFF tree written into one byte vector; sizes are patched when a list ends.
class Riff {
public:
    // The code must have at least four characters; the terminator is not copied, and shorter codes
    // are padded with spaces, as in "DIB ".
    void FourCC(const char* code) { _bytes.insert(_bytes.end(), code, code + 4); }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) _bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U16(std::uint16_t v) {
        _bytes.push_back(static_cast<std::uint8_t>(v));
        _bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Bytes(const std::vector<std::uint8_t>& data) { _bytes.insert(_bytes.end(), data.begin(), data.end()); }
    // Opens a chunk or list; returns where its size goes.
    std::size_t Begin(const char* id, const char* listType = nullptr) {
        FourCC(id);
        const std::size_t at = _bytes.size();
        U32(0);
        if (listType) FourCC(listType);
        return at;
    }
    // `at` is what Begin returned. The size covers the bytes after the size field up to the
    // present end, hence the 4 taken off. A list's size has to include its children, so chunks are
    // closed in reverse order of opening.
    void End(std::size_t at) {
        if (_bytes.size() % 2) _bytes.push_back(0);  // chunks are word aligned
        const auto size = static_cast<std::uint32_t>(_bytes.size() - at - 4);
        for (int i = 0; i < 4; ++i) _bytes[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    std::size_t Size() const { return _bytes.size(); }
    const std::vector<std::uint8_t>& Data() const { return _bytes; }

private:
    std::vector<std::uint8_t> _bytes;
};

struct VideoFormat {
    const char* name;
    bool yuy2;
};

// A picture that moves from frame to frame, so that frames can be told apart.
std::vector<std::uint8_t> Frame(bool yuy2, int frame) {
    const int w = kSampleWidth, h = kSampleHeight;
    std::vector<std::uint8_t> out;
    if (yuy2) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; x += 2) {
                // Four bytes hold two pixels: luma of the left one, U, luma of the right one, V.
                // The remainder keeps luma within 16 to 235. Each frame adds 20, so the first
                // pixel has 16 in frame 0 and 36 in frame 1.
                out.push_back(static_cast<std::uint8_t>(16 + (x * 3 + frame * 20) % 220));
                out.push_back(static_cast<std::uint8_t>(128 + (y - h / 2)));
                out.push_back(static_cast<std::uint8_t>(16 + ((x + 1) * 3 + frame * 20) % 220));
                out.push_back(static_cast<std::uint8_t>(128 - (x - w / 2)));
            }
        }
    } else {
        // Rows are rounded up to four bytes, as DIB rows must be. A width of 64 gives 192, which
        // needs no padding; 65 would give 195 and a stride of 196.
        const int stride = (w * 3 + 3) & ~3;
        out.assign(static_cast<std::size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y) {  // bottom-up rows
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = out.data() + static_cast<std::size_t>(y) * stride + x * 3;
                // The cast wraps at 256: at x = 63 in frame 9 the sum is 477 and the byte 221.
                p[0] = static_cast<std::uint8_t>(x * 4 + frame * 25);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = static_cast<std::uint8_t>(frame * 25);
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> Audio(int frame) {
    // A 0.1 s block of a falling saw tooth, left and right apart.
    const int samples = kSampleAudioRate / kSampleRate;
    std::vector<std::uint8_t> out;
    for (int i = 0; i < samples; ++i) {
        // Counts samples from the start of the file and not of the block, so that the wave runs on
        // across the frame borders. Left stays within -8000 to 7992, and right is half of it with
        // the sign turned.
        const int n = frame * samples + i;
        const auto left = static_cast<std::int16_t>(((n * 37) % 2000 - 1000) * 8);
        const auto right = static_cast<std::int16_t>(-left / 2);
        for (const std::int16_t v : {left, right}) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    }
    return out;
}

std::vector<std::uint8_t> MakeAvi(bool yuy2) {
    // Frame 0 stands for them all, since the size depends on the format and the constants only:
    // 9216 bytes for RGB, 6144 for YUY2, and 19200 for the audio of a frame.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(Frame(yuy2, 0).size());
    const std::uint32_t audioBytes = static_cast<std::uint32_t>(Audio(0).size());
    Riff riff;
    const auto file = riff.Begin("RIFF", "AVI ");
    const auto hdrl = riff.Begin("LIST", "hdrl");
    const auto avih = riff.Begin("avih");
    riff.U32(1000000 / kSampleRate);            // microseconds a frame
    riff.U32((frameBytes + audioBytes) * kSampleRate);
    riff.U32(0);
    riff.U32(0x10);                              // AVIF_HASINDEX
    riff.U32(kSampleFrames);
    riff.U32(0);
    riff.U32(2);                                 // streams
    riff.U32(frameBytes);
    riff.U32(kSampleWidth);
    riff.U32(kSampleHeight);
    for (int i = 0; i < 4; ++i) riff.U32(0);
    riff.End(avih);

    // The order of the two stream lists gives the stream numbers: video is 0 and audio is 1, which
    // the chunk names 00db and 01wb below refer to.
    const auto videoList = riff.Begin("LIST", "strl");
    const auto vstrh = riff.Begin("strh");
    riff.FourCC("vids");
    riff.FourCC(yuy2 ? "YUY2" : "DIB ");
    riff.U32(0);
    riff.U32(0);
    riff.U32(0);
    riff.U32(1);                                 // scale
    riff.U32(kSampleRate);                       // rate
    riff.U32(0);
    riff.U32(kSampleFrames);
    riff.U32(frameBytes);
    riff.U32(0xFFFFFFFF);
    riff.U32(0);
    riff.U16(0);
    riff.U16(0);
    riff.U16(kSampleWidth);
    riff.U16(kSampleHeight);
    riff.End(vstrh);
    const auto vstrf = riff.Begin("strf");
    riff.U32(40);
    riff.U32(kSampleWidth);
    // A positive height means bottom-up rows for RGB, which is how Frame's first row is to be
    // read.
    riff.U32(kSampleHeight);
    riff.U16(1);
    riff.U16(yuy2 ? 16 : 24);
    if (yuy2) {
        riff.FourCC("YUY2");
        riff.U32(frameBytes);
    } else {
        riff.U32(0);   // BI_RGB
        riff.U32(0);   // biSizeImage may be 0 for uncompressed RGB
    }
    for (int i = 0; i < 4; ++i) riff.U32(0);
    riff.End(vstrf);
    riff.End(videoList);

    const auto audioList = riff.Begin("LIST", "strl");
    const auto astrh = riff.Begin("strh");
    riff.FourCC("auds");
    riff.U32(0);
    riff.U32(0);
    riff.U32(0);
    riff.U32(0);
    riff.U32(4);                                 // scale: bytes a sample frame
    riff.U32(kSampleAudioRate * 4);              // rate: bytes a second
    riff.U32(0);
    // Rate divided by scale is 48000 a second, so the length counts sample frames: 10 x 19200 / 4
    // = 48000, one second like the video.
    riff.U32(kSampleFrames * audioBytes / 4);    // length in sample frames
    riff.U32(audioBytes);
    riff.U32(0xFFFFFFFF);
    riff.U32(4);
    for (int i = 0; i < 4; ++i) riff.U16(0);
    riff.End(astrh);
    const auto astrf = riff.Begin("strf");
    riff.U16(1);                                 // WAVE_FORMAT_PCM
    riff.U16(2);
    riff.U32(kSampleAudioRate);
    riff.U32(kSampleAudioRate * 4);
    riff.U16(4);
    riff.U16(16);
    riff.End(astrf);
    riff.End(audioList);
    riff.End(hdrl);

    struct IndexEntry {
        const char* id;
        std::uint32_t offset, size;
    };
    std::vector<IndexEntry> index;
    const auto movi = riff.Begin("LIST", "movi");
    const std::size_t moviStart = movi + 4;  // offsets count from the list's type
    for (int f = 0; f < kSampleFrames; ++f) {
        const auto picture = Frame(yuy2, f);
        // The offset is taken before Begin, so that it points at the chunk's name. The first entry
        // has offset 4, just after the list's type; in the RGB file the sound that follows is at 4
        // + 8 + 9216 = 9228.
        index.push_back({"00db", static_cast<std::uint32_t>(riff.Size() - moviStart), frameBytes});
        const auto video = riff.Begin("00db");
        riff.Bytes(picture);
        riff.End(video);
        index.push_back({"01wb", static_cast<std::uint32_t>(riff.Size() - moviStart), audioBytes});
        const auto sound = riff.Begin("01wb");
        riff.Bytes(Audio(f));
        riff.End(sound);
    }
    riff.End(movi);
    const auto idx1 = riff.Begin("idx1");
    for (const auto& entry : index) {
        riff.FourCC(entry.id);
        riff.U32(0x10);  // AVIIF_KEYFRAME
        riff.U32(entry.offset);
        riff.U32(entry.size);
    }
    riff.End(idx1);
    riff.End(file);
    return riff.Data();
}

}  // namespace

// One file's failure does not stop the other, and only files written in full are returned.
std::vector<std::wstring> WriteMediaSamples(const std::wstring& folder, CheckReport& report) {
    std::vector<std::wstring> written;
    for (const bool yuy2 : {false, true}) {
        const auto path = std::filesystem::path(folder) / (yuy2 ? L"sample-yuy2.avi" : L"sample-rgb24.avi");
        const auto bytes = MakeAvi(yuy2);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        CheckResult result;
        result.group = "media sample";
        result.name = yuy2 ? "sample-yuy2.avi" : "sample-rgb24.avi";
        // Tested after close, which flushes the last bytes; a failed open, write or flush all
        // leave the stream in a failed state.
        if (out) {
            result.outcome = Outcome::Pass;
            result.detail = std::to_string(kSampleWidth) + " x " + std::to_string(kSampleHeight) + ", " +
                            std::to_string(kSampleFrames) + " frames of " + (yuy2 ? "YUY2" : "24-bit RGB") +
                            ", 16-bit PCM stereo at 48 kHz";
            written.push_back(path.wstring());
        } else {
            result.outcome = Outcome::Fail;
            result.detail = "could not be written into the work folder";
        }
        report.Add(std::move(result));
    }
    return written;
}

}  // namespace plugin_check
