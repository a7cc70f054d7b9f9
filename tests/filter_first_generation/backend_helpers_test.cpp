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
