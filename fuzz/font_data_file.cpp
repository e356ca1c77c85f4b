// Font data files from the outside: making the font and drawing every character it names must stay inside the
// buffers, whatever the file's counts, offsets and sizes say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "library/font/font_handle.h"
#include "library/graphics/mem_img.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  static const bool ready = [] {
    (void)MemImg_InitializeManager();  // Fills tables: always 0.
    const MemImgRect all{0, 0, 64, 64};
    (void)MemImg_SetDrawArea(&all);    // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);  // A store: always 0.
    const bool started = InitializeFonts() == 0;
    // The default font lives until the end, as in the player; registered after the start, so that it ends before
    // what the start brought up.
    std::atexit([] { (void)TerminateFonts(); });
    return started;
  }();
  if (!ready || size > (1u << 20)) return 0;
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  settings.wanted_glyph_count = 16;  // Keeps the largest cache a file can ask for (8192-pixel cells) within memory.
  const int font = CreateFontFromDataFile(&settings, data, static_cast<int>(size), size % 3, -1, 0);
  if (font == -1) return 0;
  MEMIMG image{};
  if (MemImg_Initialize(&image, 64, 64, -1, 0, 1, 0, 0, 0, nullptr) == 0) {
    // The codes of the file's first bytes, and a few of the basic plane and beyond it.
    std::vector<char16_t> text{u'A', u'あ', 0xD840, 0xDC00};
    for (size_t i = 0; i + 1 < size && text.size() < 64; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    // A line that cannot be drawn leaves the rest as it is.
    (void)DrawWideTextToImage(&image, 0, 0, text.data(), static_cast<int>(text.size()), 0xFFFFFF, font, 0xFF0000, 0);
    (void)DrawWideTextToImage(&image, 40, 0, text.data(), static_cast<int>(text.size()), 0xFFFFFF, font, 0xFF0000, 1);
    MemImg_Terminate(&image);
  }
  // A font already gone needs no deleting.
  (void)DeleteFontToHandle(font);
  return 0;
}
