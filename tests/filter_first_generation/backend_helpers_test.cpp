// The helper table: every entry is a function a filter can call with valid
// arguments, and those that describe the clip describe the caller's.

#include <gtest/gtest.h>

#include <cstddef>

#include "filter_first_generation/test_filters.hpp"

namespace {

using namespace kestrom::aviutl::plugins;
using namespace kestrom::aviutl::plugins::testing;
// (gtest brings in the compiler's own `abi`.)
namespace fabi = kestrom::aviutl::plugins::abi;

TEST(FirstGenerationFilterHelpers, EveryEntryIsCallable) {
    LoadedTestFilter f(kEveryHelperFilter);
    const int w = 24, h = 10;
    FilterFrameContext context;
    context.frame = 1;
    context.frameCount = 3;
    const FilterImage out = f->ProcessImage(PatternBgra(w, h), w, h, context);
    EXPECT_EQ(out.width, w);
    const TestFilterControl& c = FilterControl();
    EXPECT_EQ(c.firstNullHelper, -1);
    EXPECT_EQ(c.helpersCalled, static_cast<std::int32_t>(offsetof(fabi::EXFUNC, reserve) / sizeof(void*)));
    EXPECT_EQ(c.frameSizeW, w);
    EXPECT_EQ(c.frameSizeH, h);
    EXPECT_GE(c.sysMaxW, w);
    EXPECT_GE(c.sysMaxH, h);
    EXPECT_EQ(c.sysMaxW % 16, 0);
}

TEST(FirstGenerationFilterHelpers, ConversionHelpersUseTheEditorsFormulas) {
    LoadedTestFilter f(kAddYFilter);
    const fabi::EXFUNC* ex = f->Record()->exfunc;
    fabi::PIXEL rgb[3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
    fabi::PIXEL_YC yc[3] = {};
    ASSERT_TRUE(ex->rgb2yc(yc, rgb, 3));
    EXPECT_EQ(yc[0].y, 4096);  // white
    EXPECT_EQ(yc[1].y, 0);
    fabi::PIXEL back[3] = {};
    ASSERT_TRUE(ex->yc2rgb(back, yc, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].b, rgb[i].b) << i;
        EXPECT_EQ(back[i].g, rgb[i].g) << i;
        EXPECT_EQ(back[i].r, rgb[i].r) << i;
    }
}

// The picture helpers on buffers of create_yc: rectangles that reach outside
// are clipped, transparency blends.
TEST(FirstGenerationFilterHelpers, CopyAndResizeStayInsideTheBuffers) {
    LoadedTestFilter f(kAddYFilter);
    f->ProcessImage(PatternBgra(16, 16), 16, 16, {});  // sets the library's limits
    const fabi::EXFUNC* ex = f->Record()->exfunc;
    fabi::SYS_INFO sys{};
    ASSERT_TRUE(ex->get_sys_info(nullptr, &sys));
    const int pitch = sys.max_w, rows = sys.max_h;
    fabi::PIXEL_YC* src = ex->create_yc();
    fabi::PIXEL_YC* dst = ex->create_yc();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    const auto at = [pitch](fabi::PIXEL_YC* p, int x, int y) -> fabi::PIXEL_YC& { return p[y * pitch + x]; };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) at(src, x, y) = {static_cast<std::int16_t>(1000 + x + 10 * y), 100, -100};
    }
    at(dst, 0, 0) = {2000, 0, 0};
    ex->copy_yc(dst, 0, 0, src, 0, 0, 1, 1, 2048);  // half transparent
    EXPECT_EQ(at(dst, 0, 0).y, 1500);
    EXPECT_EQ(at(dst, 0, 0).cb, 50);
    // Whole rectangles beyond every edge: only what lies inside is written.
    ex->copy_yc(dst, pitch - 2, rows - 2, src, 0, 0, 4, 4, 0);
    EXPECT_EQ(at(dst, pitch - 1, rows - 1).y, 1011);
    ex->copy_yc(dst, -2, -2, src, 0, 0, 4, 4, 0);
    EXPECT_EQ(at(dst, 0, 0).y, 1022);
    ex->copy_yc(dst, 1, 1, src, -5, -5, 100000, 100000, 0);
    EXPECT_EQ(at(dst, 6, 6).y, 1000);
    ex->resize_yc(dst, 8, 8, src, 0, 0, 4, 4);  // doubled: each pixel twice
    EXPECT_EQ(at(dst, 7, 7).y, 1033);
    EXPECT_EQ(at(dst, 2, 4).y, 1021);
    ex->resize_yc(dst, pitch * 2, rows * 2, src, 0, 0, pitch * 3, rows * 3);
    ex->delete_yc(src);
    ex->delete_yc(dst);
}

TEST(FirstGenerationFilterHelpers, ForeignHandlesAnswerFailure) {
    LoadedTestFilter f(kAddYFilter);
    const fabi::EXFUNC* ex = f->Record()->exfunc;
    int w = -1, h = -1;
    int notAnEdit = 0;
    EXPECT_FALSE(ex->get_frame_size(&notAnEdit, &w, &h));
    EXPECT_EQ(ex->get_ycp_source_cache(&notAnEdit, 0, 0), nullptr);
    EXPECT_EQ(ex->get_ycp_source_cache(nullptr, 0, 0), nullptr);
    fabi::FILTER stranger{};
    EXPECT_FALSE(ex->is_filter_active(&stranger));
    // Outside a call there is no frame to hand out.
    EXPECT_EQ(ex->get_ycp(f->Record()->exfunc == ex ? nullptr : &notAnEdit, 0), nullptr);
}

}  // namespace
