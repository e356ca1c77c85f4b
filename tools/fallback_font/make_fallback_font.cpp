// Writes the C++ source of the player's built-in fallback font: a glyph-less font data file, and a picture of the
// characters 0..127 (16 x 8 cells of 8 x 16 pixels, white with alpha) rendered from an installed monospace face,
// packed and kept as text.
//
//   zolt-make-fallback-font OUTPUT.cpp
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "archive_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kColumns = 16, kRows = 8, kCellWidth = 8, kCellHeight = 16;
constexpr int kImageWidth = kColumns * kCellWidth, kImageHeight = kRows * kCellHeight;
constexpr int kPixelSize = 13;  // Monospace advances of about 8 pixels.
constexpr int kBaseline = 12;   // From the cell top.

void Put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The font data file: 24 header bytes, then the packed 388-byte header block.
Bytes FontDataFile() {
  Bytes block(388, 0);
  const char16_t face[] = u"ＭＳ ゴシック";
  for (size_t i = 0; face[i]; ++i) Put16(block, 2 * i, face[i]);
  constexpr size_t kBase = 256;
  Put16(block, kBase + 0, 0);        // Thickness.
  Put16(block, kBase + 2, 16);       // Size.
  Put16(block, kBase + 4, 18);       // Height.
  Put16(block, kBase + 6, 0);        // Trim.
  block[kBase + 8] = 0;              // Italic.
  Put16(block, kBase + 10, 40);      // Cell width.
  Put16(block, kBase + 12, 1);       // Charset index.
  Put16(block, kBase + 14, 0xFFFF);  // Char code: none.
  Put16(block, kBase + 16, 15);      // Ascent.
  Put32(block, kBase + 20, 0);       // Kerning pairs.
  block[320] = 0;                    // One bit per pixel.
  const Bytes packed = archive_tools::EncodeLZ(block);
  Bytes file(24, 0);
  file.insert(file.end(), packed.begin(), packed.end());
  file[0] = 'F', file[1] = 'N', file[2] = 'T', file[3] = 'F';
  Put16(file, 4, 1);
  Put32(file, 8, static_cast<uint32_t>(file.size()));  // No glyph bitmaps: their data starts at the end.
  Put32(file, 12, 0);
  Put32(file, 16, 0);
  Put32(file, 20, 0);
  return file;
}

std::string MonospaceFile() {
  if (FcInit() != FcTrue) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace:style=Book"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcFini();
  return path;
}

// A top-down 32-bit TGA of the glyph picture: white, the coverage as alpha; control codes stay empty.
bool GlyphImage(Bytes* out) {
  const std::string path = MonospaceFile();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (path.empty() || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "no monospace face to draw the fallback glyphs from\n");
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  std::vector<uint8_t> alpha(static_cast<size_t>(kImageWidth) * kImageHeight, 0);
  for (int code = 0x21; code < 0x7F; ++code) {
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int cell_x = (code % kColumns) * kCellWidth, cell_y = (code / kColumns) * kCellHeight;
    const int left = (kCellWidth - static_cast<int>(slot->advance.x >> 6)) / 2 + slot->bitmap_left;
    const int top = kBaseline - slot->bitmap_top;
    for (unsigned y = 0; y < bitmap.rows; ++y) {
      for (unsigned x = 0; x < bitmap.width; ++x) {
        const int px = left + static_cast<int>(x), py = top + static_cast<int>(y);
        if (px < 0 || py < 0 || px >= kCellWidth || py >= kCellHeight) continue;
        alpha[static_cast<size_t>(cell_y + py) * kImageWidth + cell_x + px] =
            bitmap.buffer[static_cast<ptrdiff_t>(y) * bitmap.pitch + x];
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  Bytes tga(18, 0);
  tga[2] = 2;  // True colour, uncompressed.
  Put16(tga, 12, kImageWidth);
  Put16(tga, 14, kImageHeight);
  tga[16] = 32;
  tga[17] = 0x28;  // Eight alpha bits, rows top-down.
  for (const uint8_t a : alpha) tga.insert(tga.end(), {0xFF, 0xFF, 0xFF, a});
  *out = std::move(tga);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  Bytes image;
  if (!GlyphImage(&image)) return 1;
  const Bytes file = FontDataFile();
  const std::string text = archive_tools::EncodeBase64Blob(archive_tools::EncodeLZ(image));
  std::ofstream out{argv[1], std::ios::binary};
  out << "// Made at build time by zolt-make-fallback-font.\n#include \"library/font/fallback_font.h\"\n\n"
         "namespace ReZev {\n\nconst uint8_t kFallbackFontFile[] = {";
  for (size_t i = 0; i < file.size(); ++i) out << (i % 16 ? " " : "\n    ") << static_cast<int>(file[i]) << ',';
  out << "\n};\n\nconst char kFallbackGlyphImageText[] =";
  for (size_t i = 0; i < text.size(); i += 96) out << "\n    \"" << text.substr(i, 96) << '"';
  out << ";\n\nconst size_t kFallbackFontFileSize = sizeof kFallbackFontFile;\n\n}  // namespace ReZev\n";
  return out ? 0 : 1;
}
