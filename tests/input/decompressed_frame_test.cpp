// Frames in formats a system video decompressor decodes, with decompressors
// the test installs in its own process. Each "compressed" frame is the
// picture as top-down rows of the decompressor's output pixels (BGRA for the
// 32-bit ones, uncompressed DIB rows for the 24- and 16-bit ones); the
// decompressors write it in whatever row order the output format asks for.

#include "kestrom/aviutl/plugins/input_plugin.hpp"

#include <windows.h>
#include <vfw.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include "support/media_formats.hpp"
#include "support/test_decompressor.hpp"
#include "support/test_input_dll.hpp"
#include "support/test_hosting.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;

using Bytes = std::vector<std::uint8_t>;

// Takes exactly four characters plus the terminator, so a literal of another length doesn't
// compile. The first character lands in the lowest byte, the layout biCompression uses: "DIB "
// gives 0x20424944. Going through uint8_t keeps a char of 0x80 or above from sign-extending over
// the bytes beside it.
constexpr DWORD Fourcc(const char (&s)[5]) {
    return DWORD(std::uint8_t(s[0])) | DWORD(std::uint8_t(s[1])) << 8 | DWORD(std::uint8_t(s[2])) << 16 |
           DWORD(std::uint8_t(s[3])) << 24;
}

// Says which row orders AcceptsOutput lets through: TopDown takes either sign of biHeight,
// BottomUpOnly needs a positive one, and Nothing refuses every query, even one about the input
// alone.
enum class Accepts { TopDown, BottomUpOnly, Nothing };

// Install fills this as a positional aggregate, so a change in the order of the fields must be
// made there too.
struct DecoderBehaviour {
    DWORD handler;
    Accepts accepts;
    bool needsBegin;    // answers ICDecompress with an error until begun
    bool alwaysFails;   // ICDecompress always fails
    WORD outputBits;    // the one output depth it gives (BI_RGB below 32 bits)
    WORD ownBits;       // the BI_RGB depth it names as its own output; 0 names none
};

// One log shared by all the test decompressors, so a count doesn't tell which handler raised it.
// SetUp clears it before each test; a test that opens several files and wants counts for each has
// to clear it itself.
struct DecoderLog {
    int begins = 0, ends = 0, decompresses = 0, hurryUps = 0;
    // Written only by a decode that succeeds; it stays 0 when every decode failed or none came.
    // Negative means top-down output was asked for.
    LONG lastOutputHeight = 0;
    // Output forms asked about, as (bits per pixel, height), in order.
    std::vector<std::pair<WORD, LONG>> queries;
};

DecoderLog decoderLog;

// Each handler code has its own static object, which is how a driver callback finds its settings
// without being passed them. Until Install fills it, it is all zeros.
template <DWORD Handler>
DecoderBehaviour& BehaviourOf() {
    static DecoderBehaviour behaviour{};
    return behaviour;
}

// The one place that decides what a test decompressor can do. The checks run from input to output:
// the format of the input, then the depth of the output, then its row order.
bool AcceptsOutput(const DecoderBehaviour& b, const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
    if (in == nullptr || b.accepts == Accepts::Nothing) return false;
    // Like a real decoder, each accepts only its own format; the top-down
    // one also takes frames whose handler comes from the plug-in record.
    const bool ownFormat = in->biCompression == b.handler || (b.accepts == Accepts::TopDown && in->biCompression == BI_RGB);
    // The test for BI_RGB above matters when the handler comes from the plug-in record: the frame
    // header then holds no code of its own, and only a TopDown decompressor takes it.
    if (!ownFormat) return false;
    // A query without an output format asks only whether the input can be decoded, so depth and
    // row order play no part.
    if (out == nullptr) return true;
    // An output depth of 0 stands for 24 or 16 bits.
    const bool depth = b.outputBits == 0 ? out->biBitCount == 24 || out->biBitCount == 16 : out->biBitCount == b.outputBits;
    // Below 32 bits only plain BI_RGB passes; at 32 bits the compression field of the output is
    // not looked at.
    if (!depth || (out->biBitCount != 32 && out->biCompression != BI_RGB)) return false;
    return b.accepts == Accepts::TopDown ? true : out->biHeight > 0;
}

// The template gives each handler its own callback, and with it its own begun flag and its own
// behaviour.
template <DWORD Handler>
LRESULT CALLBACK DriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM lParam1, LPARAM lParam2) {
    // Kept per handler and not cleared by SetUp: only the begin and end messages change it.
    static bool begun = false;
    DecoderBehaviour& b = BehaviourOf<Handler>();
    switch (message) {
        case ICM_DECOMPRESS_QUERY:
            // Queries about the input alone are left out of the log, so it holds just the output
            // forms the library tried.
            if (lParam2 != 0) {
                const auto& out = reinterpret_cast<BITMAPINFO*>(lParam2)->bmiHeader;
                decoderLog.queries.emplace_back(out.biBitCount, out.biHeight);
            }
            return AcceptsOutput(b, reinterpret_cast<BITMAPINFO*>(lParam1) ? &reinterpret_cast<BITMAPINFO*>(lParam1)->bmiHeader : nullptr,
                                 reinterpret_cast<BITMAPINFO*>(lParam2) ? &reinterpret_cast<BITMAPINFO*>(lParam2)->bmiHeader : nullptr)
                       ? ICERR_OK
                       : ICERR_BADFORMAT;
        case ICM_DECOMPRESS_GET_FORMAT: {
            // With no depth of its own the decompressor refuses the message, so the caller learns
            // no preferred form and must fall back on its own order.
            if (b.ownBits == 0) return ICERR_UNSUPPORTED;
            // A null output pointer asks for the size of the format; the caller makes room for it
            // and sends the message again to have it filled in.
            if (lParam2 == 0) return sizeof(BITMAPINFOHEADER);
            const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(lParam1);
            auto* out = reinterpret_cast<BITMAPINFOHEADER*>(lParam2);
            *out = MakeBitmapHeader(in->biWidth, in->biHeight, b.ownBits, BI_RGB);
            return ICERR_OK;
        }
        case ICM_DECOMPRESS_BEGIN:
            ++decoderLog.begins;
            begun = true;
            return ICERR_OK;
        case ICM_DECOMPRESS_END:
            ++decoderLog.ends;
            begun = false;
            return ICERR_OK;
        case ICM_DECOMPRESS: {
            // Counted before any failure is returned, so the log shows attempts and not successes.
            ++decoderLog.decompresses;
            auto* d = reinterpret_cast<ICDECOMPRESS*>(lParam1);
            if (d->dwFlags & ICDECOMPRESS_HURRYUP) ++decoderLog.hurryUps;
            // Returns before lastOutputHeight and the output buffer are touched, so a failed
            // decode leaves both as they were.
            if (b.alwaysFails || (b.needsBegin && !begun)) return ICERR_ERROR;
            decoderLog.lastOutputHeight = d->lpbiOutput->biHeight;
            WriteTopDownRows(*d);
            return ICERR_OK;
        }
        default: return AnswerDriverMessage(Handler, id, message, lParam1, lParam2);
    }
}

// The behaviour is stored before the driver is installed, so a message that arrives during
// installation already finds it. ASSERT_TRUE leaves only this function on failure: the caller goes
// on to its next Install.
template <DWORD Handler>
void Install(Accepts accepts, bool needsBegin, bool alwaysFails, WORD outputBits = 32, WORD ownBits = 0) {
    BehaviourOf<Handler>() = {Handler, accepts, needsBegin, alwaysFails, outputBits, ownBits};
    ASSERT_TRUE(InstallDecompressor(Handler, &DriverProc<Handler>));
}

constexpr DWORD kTopDown = Fourcc("KTDN");
constexpr DWORD kBottomUp = Fourcc("KBUP");
constexpr DWORD kNothing = Fourcc("KNON");
constexpr DWORD kNeedsBegin = Fourcc("KBEG");
constexpr DWORD kFails = Fourcc("KFAL");
constexpr DWORD k24BottomUp = Fourcc("K24B");
constexpr DWORD k24Either = Fourcc("K24E");
constexpr DWORD k16BottomUp = Fourcc("K16B");
constexpr DWORD k16Either = Fourcc("K16E");
constexpr DWORD kBoth = Fourcc("KBTH");      // 24 or 16 bits, naming neither
constexpr DWORD kBothOwn16 = Fourcc("KB16");  // 24 or 16 bits, naming 16 as its own

// The test decompressors are installed in the test's process; a host
// process decodes with the decompressors of the system alone.
#define SKIP_WITHOUT_OWN_DECOMPRESSOR() KESTROM_SKIP_WHEN_HOSTED("the test's decompressor is installed in its own process")

class DecompressedFrame : public ::testing::Test {
protected:
    // The parameterised fixtures below inherit this function, and GoogleTest runs it for each
    // suite. The static flag is shared by them all, so the handlers are installed once per process
    // and not again for every suite.
    static void SetUpTestSuite() {
        static bool installed = false;
        if (installed) return;
        installed = true;
        Install<kTopDown>(Accepts::TopDown, false, false);
        Install<kBottomUp>(Accepts::BottomUpOnly, false, false);
        Install<kNothing>(Accepts::Nothing, false, false);
        Install<kNeedsBegin>(Accepts::TopDown, true, false);
        Install<kFails>(Accepts::TopDown, false, true);
        // From here on every decompressor answers a decode with ICERR_ERROR until it is begun, so
        // these depths can be read only between begin and end.
        Install<k24BottomUp>(Accepts::BottomUpOnly, true, false, 24);
        Install<k24Either>(Accepts::TopDown, true, false, 24);
        Install<k16BottomUp>(Accepts::BottomUpOnly, true, false, 16);
        Install<k16Either>(Accepts::TopDown, true, false, 16);
        Install<kBoth>(Accepts::BottomUpOnly, true, false, 0);
        Install<kBothOwn16>(Accepts::BottomUpOnly, true, false, 0, 16);
    }
    void SetUp() override { decoderLog = {}; }

    // A W x H picture whose every byte tells its row and position, in rows
    // of `bits` per pixel.
    std::unique_ptr<InputPlugin> Open(DWORD handler, std::int32_t width, std::int32_t height, bool viaCompression,
                                      WORD bits = 32) {
        // Height may be negative for top-down pictures, so its absolute value counts the rows. At
        // 32 bits a 3 x 3 picture takes 12 * 3 = 36 bytes.
        picture.resize(static_cast<std::size_t>(DibRowBytes(bits, width)) * (height < 0 ? -height : height));
        // Counts up from 1 and wraps after 255. The first bytes 1, 2, 3 are what the firstPixel
        // values of ShallowCase are worked out from.
        std::iota(picture.begin(), picture.end(), std::uint8_t{1});
        // The header says 32 bits whatever bits is: that argument only sizes the rows of the
        // payload. The handler goes either here or into codecHandler below, and the other one is
        // left at 0.
        auto header = MakeBitmapHeader(width, height, 32, viaCompression ? handler : BI_RGB);
        header.biSizeImage = static_cast<DWORD>(picture.size());
        DeclareVideo(dll.Control(), header, {}, picture, static_cast<std::int32_t>(picture.size()));
        dll.Control().codecHandler = viaCompression ? 0 : handler;
        auto plugin = std::make_unique<InputPlugin>(dll.Path().c_str(), TestHosting());
        // Kept in a member because the plug-in is the return value. Each call overwrites it, and
        // picture as well, so check it before the next Open.
        opened = plugin->OpenMediaFile(L"coded.tst");
        return plugin;
    }

    Bytes picture;
    bool opened = false;
    TestInputDll dll;
};

// The output height of -3 shows that the top-down form was chosen although this decompressor would
// take bottom-up rows too.
TEST_F(DecompressedFrame, TopDownOutputNeedsNoRowSwap) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kTopDown, 3, 3, true);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    EXPECT_EQ(decoderLog.lastOutputHeight, -3);
    EXPECT_EQ(decoderLog.hurryUps, 0);
}

// The parameter is the height of the picture in rows.
class DecompressedBottomUp : public DecompressedFrame, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(DecompressedBottomUp, RowsAreTurnedTopDown) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kBottomUp, 2, GetParam(), true);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    EXPECT_EQ(decoderLog.lastOutputHeight, GetParam());
}

// Height 1 has nothing to swap, 2 and 4 swap every row with a partner, and 3 has a middle row that
// must stay where it is.
INSTANTIATE_TEST_SUITE_P(Heights, DecompressedBottomUp, ::testing::Values(1, 2, 3, 4));

// Here biCompression is BI_RGB and the code is only in codecHandler. It needs kTopDown, since a
// BottomUpOnly decompressor refuses BI_RGB input.
TEST_F(DecompressedFrame, HandlerMayComeFromThePluginRecord) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kTopDown, 2, 2, false);
    ASSERT_TRUE(opened);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
}

// Needs no skip: a host process has no decompressor for these codes either, so the file must fail
// to open there as well. The second Open sets opened anew, so each result is checked right after
// its own call.
TEST_F(DecompressedFrame, NoDecompressorMeansTheFileDoesNotOpen) {
    auto plugin = Open(kNothing, 2, 2, true);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(plugin->IsMediaFileOpened());
    auto unknown = Open(Fourcc("ZZZZ"), 2, 2, true);
    EXPECT_FALSE(opened);
}

TEST_F(DecompressedFrame, DecompressorIsBegunBeforeDecodingAndEndedAtClose) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kNeedsBegin, 2, 2, true);
    ASSERT_TRUE(opened);
    // Checked before the first read, so the begin has to come from opening the file.
    EXPECT_EQ(decoderLog.begins, 1);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    ASSERT_TRUE(plugin->CloseMediaFile());
    EXPECT_EQ(decoderLog.ends, 1);
}

// Since kNothing refuses every form, the library runs through its whole list. It also names no
// depth of its own, which leaves 24 bits ahead of 16.
TEST_F(DecompressedFrame, OutputFormsAreTriedFrom32BitsTopDownTo16BitsBottomUp) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kNothing, 2, 3, true);
    EXPECT_FALSE(opened);
    auto& queries = decoderLog.queries;
    // Drops only neighbouring repeats: asking twice in a row about one form counts once, while
    // going back to an earlier form would still show and fail the test.
    queries.erase(std::unique(queries.begin(), queries.end()), queries.end());
    EXPECT_THAT(queries, ::testing::ElementsAre(std::pair<WORD, LONG>{32, -3}, std::pair<WORD, LONG>{32, 3},
                                                std::pair<WORD, LONG>{24, 3}, std::pair<WORD, LONG>{16, 3}));
}

// Decompressors that give only 24 bits, or only 16 (RGB555): the picture
// comes out as the path Rgb converts the same bytes, whichever row orders
// the decompressor would write.
struct ShallowCase {
    const char* name;
    DWORD handler;
    WORD bits;
    std::int32_t height;
    std::uint8_t firstPixel[4];  // B, G, R, A of the top left pixel (bytes 1, 2, 3 of the picture)
};

class DecompressedShallow : public DecompressedFrame, public ::testing::WithParamInterface<ShallowCase> {};

TEST_P(DecompressedShallow, ConvertsAsTheRgbPathDoes) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    const ShallowCase& c = GetParam();
    // At width 3 neither depth fills its rows to a multiple of four bytes: 9 bytes are padded to
    // 12 at 24 bits, and 6 to 8 at 16 bits. A conversion that took the padding for pixels would
    // fail here.
    constexpr std::int32_t width = 3;
    auto plugin = Open(c.handler, width, c.height, true, c.bits);
    ASSERT_TRUE(opened);
    EXPECT_EQ(decoderLog.begins, 1);
    auto frame = plugin->ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(decoderLog.lastOutputHeight, c.height);  // bottom-up: the library asks for that only
    ASSERT_EQ(frame->size(), std::size_t{width} * c.height * 4);
    // Pins the first pixel to fixed numbers, because the comparison below would still pass if both
    // paths were wrong in the same way.
    EXPECT_THAT(Bytes(frame->begin(), frame->begin() + 4), ::testing::ElementsAreArray(c.firstPixel));

    // The same bytes, declared as an uncompressed top-down DIB.
    DeclareVideo(dll.Control(), MakeBitmapHeader(width, -c.height, c.bits, BI_RGB), {}, picture,
                 static_cast<std::int32_t>(picture.size()));
    // Reads through the same test DLL, whose control now describes the plain DIB. The first frame
    // was read before that change and is still held in frame.
    InputPlugin rgb(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(rgb.OpenMediaFile(L"plain.tst"));
    auto expected = rgb.ReadMediaFileImage(0);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(*frame, *expected);
}

// The 16-bit values are 5-bit levels scaled to 0..255: 1 * 255 / 31 is about 8.2, giving 8, and 16
// * 255 / 31 is about 131.6, giving 132. Alpha is 255 because neither depth carries any.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecompressedShallow,
    ::testing::Values(ShallowCase{"Rgb24BottomUpOnly", k24BottomUp, 24, 3, {1, 2, 3, 255}},
                      ShallowCase{"Rgb24EitherOrder", k24Either, 24, 4, {1, 2, 3, 255}},
                      // 0x0201: blue 1, green 16, red 0, each widened from 5 bits.
                      ShallowCase{"Rgb555BottomUpOnly", k16BottomUp, 16, 3, {8, 132, 0, 255}},
                      ShallowCase{"Rgb555EitherOrder", k16Either, 16, 1, {8, 132, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// Readers that pass the stream header's handler through: 'DIB ', 'RAW ' and
// 'RGB ' over BI_RGB or BI_BITFIELDS are the frames of the path Rgb.
struct HandlerCase {
    const char* name;
    DWORD handler;
    WORD bits;
    DWORD compression;
};

class UncompressedHandler : public DecompressedFrame, public ::testing::WithParamInterface<HandlerCase> {};

// Reads the same bytes twice, first with handler 0 and then with the handler of the case, and
// wants equal pictures. No decompressor is needed, so this runs in a host process too.
TEST_P(UncompressedHandler, GivesThePictureOfHandlerZero) {
    const HandlerCase& c = GetParam();
    // Width 5 again leaves padding in the rows: 15 bytes become 16 at 24 bits, and 10 become 12 at
    // 16 bits.
    constexpr std::int32_t width = 5, height = 3;
    picture.resize(static_cast<std::size_t>(DibRowBytes(c.bits, width)) * height);
    std::iota(picture.begin(), picture.end(), std::uint8_t{7});
    // RGB565 masks for the bit fields; the 24-bit frames have none.
    const Bytes masks = c.compression == BI_BITFIELDS ? Bytes{0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}
                                                      : Bytes{};
    auto read = [&](DWORD handler) {
        DeclareVideo(dll.Control(), MakeBitmapHeader(width, height, c.bits, c.compression), masks, picture,
                     static_cast<std::int32_t>(picture.size()));
        dll.Control().codecHandler = handler;
        InputPlugin plugin(dll.Path().c_str(), TestHosting());
        EXPECT_TRUE(plugin.OpenMediaFile(L"plain.avi"));
        auto frame = plugin.ReadMediaFileImage(0);
        // A failed read becomes an empty picture, which the size check on expected catches;
        // without that check two failures would compare as equal.
        return frame ? *frame : Bytes{};
    };
    const Bytes expected = read(0);
    ASSERT_EQ(expected.size(), std::size_t{width} * height * 4);
    EXPECT_EQ(read(c.handler), expected);
    // Equal pictures alone would not rule out a detour through a decompressor; the count shows
    // that none of the test's own was asked to decode.
    EXPECT_EQ(decoderLog.decompresses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, UncompressedHandler,
    ::testing::Values(HandlerCase{"Dib24", Fourcc("DIB "), 24, BI_RGB}, HandlerCase{"Raw24", Fourcc("RAW "), 24, BI_RGB},
                      HandlerCase{"Rgb24", Fourcc("RGB "), 24, BI_RGB},
                      HandlerCase{"Dib16Bitfields", Fourcc("DIB "), 16, BI_BITFIELDS},
                      HandlerCase{"Raw16Bitfields", Fourcc("RAW "), 16, BI_BITFIELDS},
                      HandlerCase{"Rgb16Bitfields", Fourcc("RGB "), 16, BI_BITFIELDS}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecompressedFrame, Of24And16BitsTheDecompressorsOwnFormComesFirst) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    // kBoth names no depth, so 24 bits come first. kBothOwn16 names 16 and takes 24 as well, so
    // only its answer to ICM_DECOMPRESS_GET_FORMAT can bring 16 to the front.
    for (const auto& [handler, bits] : {std::pair{kBoth, WORD{24}}, std::pair{kBothOwn16, WORD{16}}}) {
        // SetUp runs once for the whole test, so the second round must drop the queries of the
        // first.
        decoderLog = {};
        auto plugin = Open(handler, 2, 2, true, bits);
        ASSERT_TRUE(opened);
        ASSERT_FALSE(decoderLog.queries.empty());
        // The search stops at the first form accepted, so the last query is the form in use.
        EXPECT_EQ(decoderLog.queries.back(), (std::pair<WORD, LONG>{bits, 2}));
        auto frame = plugin->ReadMediaFileImage(0);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ((*frame)[3], 255);
    }
}

// Sets both codes, which Open cannot do: a real compression in the header and 'DIB ' in the
// plug-in record. The compression must win, or the coded bytes would be shown as plain pixels.
TEST_F(DecompressedFrame, DibHandlerOverACompressionStillGoesToTheDecompressor) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    picture.resize(2 * 2 * 4);
    std::iota(picture.begin(), picture.end(), std::uint8_t{1});
    DeclareVideo(dll.Control(), MakeBitmapHeader(2, 2, 32, kTopDown), {}, picture,
                 static_cast<std::int32_t>(picture.size()));
    dll.Control().codecHandler = Fourcc("DIB ");
    InputPlugin plugin(dll.Path().c_str(), TestHosting());
    ASSERT_TRUE(plugin.OpenMediaFile(L"coded.avi"));
    auto frame = plugin.ReadMediaFileImage(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(*frame, picture);
    EXPECT_EQ(decoderLog.decompresses, 1);
}

// kFails accepts the format queries, so the file opens and the error comes only with the decode.
// The count of 1 also shows that the library doesn't try the frame again.
TEST_F(DecompressedFrame, DecoderFailureIsAFailedRead) {
    SKIP_WITHOUT_OWN_DECOMPRESSOR();
    auto plugin = Open(kFails, 2, 2, true);
    ASSERT_TRUE(opened);
    EXPECT_EQ(plugin->ReadMediaFileImage(0), nullptr);
    EXPECT_EQ(decoderLog.decompresses, 1);
}

}  // namespace
