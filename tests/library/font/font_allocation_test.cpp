// Drawing text whose glyphs are cached allocates nothing: every allocation of this program is counted here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "library/base/memory.h"
#include "library/font/font_handle.h"
#include "library/graphics/mem_img.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc{};
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ReZev {
namespace {

TEST(FontAllocation, DrawingAndMeasuringCachedTextAllocatesNothing) {
  ASSERT_EQ(MemImg_InitializeManager(), 0);
  const MemImgRect all{0, 0, 320, 240};
  (void)MemImg_SetDrawArea(&all);    // A store: always 0.
  (void)MemImg_SetBright(0xFFFFFF);  // A store: always 0.
  ASSERT_EQ(InitializeFonts(), 0);
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  const int plain = CreateFontHandleWide(&settings, u"VL Gothic", 16, 6, 0, -1, -1, 0, -1, 0);
  const int smooth = CreateFontHandleWide(&settings, u"VL Gothic", 16, 6, 35, -1, 2, 0, -1, 0);
  ASSERT_NE(plain, -1);
  ASSERT_NE(smooth, -1);
  MEMIMG screen{};
  ASSERT_EQ(MemImg_Initialize(&screen, 320, 240, -1, 0, 1, 0, 0, 0, nullptr), 0);
  const char16_t* text = u"勇者は「ここはどこだ？」と言った。\n村の長老が答える。";
  auto draw_all = [&] {
    for (const int font : {plain, smooth}) {
      for (const int vertical : {0, 1}) {
        EXPECT_EQ(DrawWideTextToImage(&screen, 150, 10, text, -1, 0xFFFFFF, font, 0xFF0000, vertical), 0);
        EXPECT_GT(GetWideTextWidthToHandle(text, -1, -1, font, vertical), 0);
      }
    }
  };
  (void)MemImg_SetBlendMode(1, 128);  // A store: always 0.
  draw_all();                         // Fills the caches and the work area.
  const long before = allocations.load();
  const int mem_before = GetMemAllocCount();
  draw_all();
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
  draw_all();
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(GetMemAllocCount(), mem_before);
  MemImg_Terminate(&screen);
  // Fails only when the fonts have not started.
  (void)TerminateFonts();
}

}  // namespace
}  // namespace ReZev
