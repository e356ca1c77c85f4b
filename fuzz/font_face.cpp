// The game's own font files from the outside (the "*.ttf" and "*.ttc" of its folders): adding one, opening its
// faces at the sizes and forms the fonts ask for, and rendering, measuring and kerning its glyphs must stay inside
// the buffers and take work and memory in proportion to the file, whatever its tables say.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/glyphs/glyph_source.h"

namespace {

// A font configuration of no folders, so that the file added is the only face there is.
std::string PrepareFolder() {
  char folder[] = "/tmp/fuzz-font-face-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  const std::string config = std::string{folder} + "/fonts.conf";
  std::FILE* out = std::fopen(config.c_str(), "wb");
  if (!out) std::abort();
  std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", out);
  std::fclose(out);
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  return folder;
}

bool WriteFace(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(data, 1, size, out) == size;
  return std::fclose(out) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::glyphs;
  static const std::string folder = PrepareFolder();
  if (size > (4u << 20)) return 0;
  const std::string path = folder + "/face.ttf";
  if (!WriteFace(path, data, size)) return 0;
  if (AddPrivateFontFile(path.c_str())) {
    // The characters a game draws, and those of the file's first bytes.
    std::vector<uint32_t> codes{U'A', U'V', U'g', U' ', U'あ', U'漢', 0x3000, 0x20000, 0x10FFFD};
    for (size_t i = 0; i + 1 < size && codes.size() < 24; i += 97) codes.push_back(data[i] | data[i + 1] << 8);
    const std::vector<std::string> families = ListFamilies(nullptr, false);
    for (size_t f = 0; f < families.size() && f < 2; ++f) {
      (void)FaceExists(families[f].c_str(), 932);  // Reads the file's code-page ranges.
      for (const auto& [cell, weight, italic, scale] :
           {std::tuple{16, 400, false, 1}, {24, 700, true, 1}, {12, 400, false, 8}, {1, 900, true, 16}}) {
        FacePointer face = OpenFace({families[f].c_str(), cell, weight, italic, scale});
        if (!face) continue;
        (void)GetFaceMetrics(*face);
        for (const uint32_t code : codes) {
          for (const BitmapKind kind : {BitmapKind::Mono, BitmapKind::Grey17, BitmapKind::Grey65}) {
            GlyphBitmap bitmap{};
            (void)RenderGlyph(*face, code, code == U'漢' ? 0xE0100 : 0, kind, &bitmap);
          }
          (void)GetKerning(*face, code, U'V');
        }
        (void)ListKerningPairs(*face);
      }
    }
  }
  FcConfigAppFontClear(nullptr);
  return 0;
}
