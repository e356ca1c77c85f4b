// Drawing a page of Japanese text with a cached font, against rendering every glyph with FreeType each time.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>

#include "harness/comparison.h"
#include "library/font/font_handle.h"
#include "library/graphics/mem_img.h"
#include "support/font_reference.h"

namespace {

using namespace ReZev;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSize = 20;
constexpr int kType = 2;  // Anti-aliased.

// Eighteen lines of message-window text.
std::u16string Page() {
  const std::u16string line = u"勇者は「ここはどこだ？」と言った。村の長老が静かに答える。\n";
  std::u16string page;
  for (int i = 0; i < 18; ++i) page += line;
  return page;
}

int CountCharacters(const std::u16string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char16_t c) { return c != u'\n'; }));
}

struct Screen {
  MEMIMG view{};
  Screen() {
    // A fixed-size image of its own pixels: the bench needs it made.
    (void)MemImg_Initialize(&view, kWidth, kHeight, -1, 0, 1, 0, 0, 0, nullptr);
  }
  ~Screen() { MemImg_Terminate(&view); }
};

void Cached(benchmark::State& state) {
  (void)MemImg_InitializeManager();  // Fills tables: always 0.
  const MemImgRect all{0, 0, kWidth, kHeight};
  (void)MemImg_SetDrawArea(&all);     // A store: always 0.
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
  (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
  // Fails only when the fonts have already started.
  (void)InitializeFonts();
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  const int font = CreateFontHandleWide(&settings, u"VL Gothic", kSize, 6, kType, -1, -1, 0, -1, 0);
  const std::u16string page = Page();
  Screen screen;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrawWideTextToImage(&screen.view, 0, 0, page.c_str(), -1, 0xFFFFFF, font, 0, 0));
  }
  state.SetItemsProcessed(state.iterations() * CountCharacters(page));
  // Fails only when the fonts have not started.
  (void)TerminateFonts();
}

void RenderedEachTime(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  FT_Face face = nullptr;
  FT_New_Face(library, test::FontFileOf("VL Gothic").c_str(), 0, &face);
  FT_Set_Pixel_Sizes(face, 0, kSize);
  const std::u16string page = Page();
  Screen screen;
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  for (auto _ : state) {
    int pen = 0, line = 0;
    for (const char16_t c : page) {
      if (c == u'\n') {
        pen = 0;
        line += kSize;
        continue;
      }
      if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      for (unsigned y = 0; y < bitmap.rows; ++y) {
        const int ty = line + ascent - slot->bitmap_top + static_cast<int>(y);
        if (ty < 0 || ty >= kHeight) continue;
        auto* row = reinterpret_cast<uint32_t*>(screen.view.Pixels + ty * screen.view.Store->Pitch);
        for (unsigned x = 0; x < bitmap.width; ++x) {
          const int tx = pen + slot->bitmap_left + static_cast<int>(x);
          const uint8_t a = bitmap.buffer[y * bitmap.pitch + x];
          if (tx < 0 || tx >= kWidth || a == 0) continue;
          row[tx] = 0x010101u * a;
        }
      }
      pen += static_cast<int>(slot->advance.x >> 6);
    }
    benchmark::DoNotOptimize(screen.view.Pixels);
  }
  state.SetItemsProcessed(state.iterations() * CountCharacters(page));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

const bench::Comparison kTextCached{"text_cached", Cached, RenderedEachTime, 3.0};

}  // namespace
