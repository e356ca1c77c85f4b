#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive_writer.h"
#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/mem_img.h"

namespace ReZev {
namespace {

using Bytes = std::vector<uint8_t>;

struct Glyph {
  uint32_t code;
  int16_t x_offset, y_offset, advance;
  uint16_t width, height;
  uint32_t pitch;
  Bytes bitmap;
  bool packed = false;
};

void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A font data file laid out field by field: file head, packed header block, then the bitmaps.
struct FontFile {
  uint16_t version = 1;
  uint8_t kind = 0;  // 0 one bit, 1 four bits, 2 eight bits per pixel.
  std::vector<Glyph> glyphs;
  std::vector<KerningPairEntry> kerning;
  uint32_t record_count_override = 0;
  uint32_t unpack_size_override = 0;
  uint32_t kerning_count_override = 0;

  Bytes Build() const {
    Bytes bitmaps;
    std::vector<uint32_t> offsets;
    uint32_t largest = 0;
    for (const Glyph& g : glyphs) {
      offsets.push_back(static_cast<uint32_t>(bitmaps.size()));
      const Bytes stored = g.packed ? archive_tools::EncodeLZ(g.bitmap) : g.bitmap;
      bitmaps.insert(bitmaps.end(), stored.begin(), stored.end());
      largest = std::max<uint32_t>(largest, static_cast<uint32_t>(g.bitmap.size()));
    }
    const size_t base = version == 0 ? 276 : 320;
    const size_t records = base + 68;
    Bytes block(records + 32 * glyphs.size() + 16 * kerning.size(), 0);
    const char16_t face[] = u"Test Face";
    std::memcpy(block.data(), face, sizeof face);
    Put16(block, 256, 6);   // thickness
    Put16(block, 258, 16);  // size
    Put16(block, 260, 16);  // height
    Put16(block, 266, 8);   // cell width
    Put16(block, 270, 0xFFFF);
    if (version != 0) {
      Put32(block, 276, kerning_count_override ? kerning_count_override : static_cast<uint32_t>(kerning.size()));
    }
    block[base] = kind;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Glyph& g = glyphs[i];
      const size_t at = records + 32 * i;
      Put32(block, at, g.code);
      block[at + 4] = g.packed;
      Put16(block, at + 6, static_cast<uint16_t>(g.x_offset));
      Put16(block, at + 8, static_cast<uint16_t>(g.y_offset));
      Put16(block, at + 10, static_cast<uint16_t>(g.advance));
      Put16(block, at + 12, g.width);
      Put16(block, at + 14, g.height);
      Put32(block, at + 16, offsets[i]);
      Put32(block, at + 20, g.pitch);
    }
    if (!kerning.empty()) std::memcpy(block.data() + records + 32 * glyphs.size(), kerning.data(), 16 * kerning.size());
    const Bytes packed = archive_tools::EncodeLZ(block);
    Bytes file(24, 0);
    std::memcpy(file.data(), "FNTF", 4);
    Put16(file, 4, version);
    Put32(file, 8, static_cast<uint32_t>(24 + packed.size()));
    Put32(file, 12, unpack_size_override ? unpack_size_override : largest);
    Put32(file, 16, record_count_override ? record_count_override : static_cast<uint32_t>(glyphs.size()));
    uint32_t large = 0;
    for (const Glyph& g : glyphs) large += g.code > 0xFFFF;
    Put32(file, 20, large);
    file.insert(file.end(), packed.begin(), packed.end());
    file.insert(file.end(), bitmaps.begin(), bitmaps.end());
    return file;
  }
};

// An 8 x 8 one-bit picture whose rows are the code's low byte shifted, so every code looks different.
Glyph MonoGlyph(uint32_t code, uint8_t seed, int16_t advance = 9) {
  Glyph g{code, 0, 2, advance, 8, 8, 4, Bytes(32, 0)};
  for (int y = 0; y < 8; ++y) g.bitmap[4 * y] = static_cast<uint8_t>(seed << (y % 4) | 0x81);
  return g;
}

struct Image {
  MEMIMG view{};
  Image() { EXPECT_EQ(MemImg_Initialize(&view, 64, 32, -1, 0, 1, 0, 0, 0, nullptr), 0); }
  ~Image() { MemImg_Terminate(&view); }
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, view.Pixels + y * view.Store->Pitch + 4 * x, 4);
    return v;
  }
};

class FontDataFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemImg_InitializeManager(), 0);
    const MemImgRect all{0, 0, 64, 32};
    MemImg_SetDrawArea(&all);
    MemImg_SetBlendMode(0, 255);
    MemImg_SetBright(0xFFFFFF);
    ASSERT_EQ(InitializeFonts(), 0);
    FillFontCreateSettings(&settings_);
  }
  void TearDown() override { TerminateFonts(); }
  int Load(const Bytes& file) {
    return CreateFontFromDataFile(&settings_, file.data(), static_cast<int>(file.size()), -1, -1, 0);
  }
  static void ExpectGlyphAt(const Image& image, const Glyph& g, int x, int y) {
    for (int row = 0; row < g.height; ++row) {
      for (int column = 0; column < g.width; ++column) {
        const bool ink = (g.bitmap[row * g.pitch + column / 8] >> (7 - column % 8)) & 1;
        EXPECT_EQ(image.At(x + g.x_offset + column, y + g.y_offset + row), ink ? 0xFFFFFFu : 0u)
            << "code " << g.code << " at " << column << "," << row;
      }
    }
  }
  FontCreateSettings settings_{};
};

TEST_F(FontDataFileTest, GlyphsAreDrawnFromTheirRecordsRawOrPacked) {
  FontFile file;
  Glyph packed = MonoGlyph('B', 0x24);
  packed.packed = true;
  file.glyphs = {MonoGlyph('A', 0x18), packed};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetFontTextureCacheFlag(font), 0);
  Image image;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 1, 3, u"AB", -1, 0xFFFFFF, font, 0, 0), 0);
  ExpectGlyphAt(image, file.glyphs[0], 1, 3);
  ExpectGlyphAt(image, file.glyphs[1], 1 + 9, 3);
  EXPECT_EQ(GetWideTextWidthToHandle(u"ABZ", -1, -1, font, 0), 18);  // Z has no record: no advance.
}

TEST_F(FontDataFileTest, DuplicateCodesTakeTheLaterBasicRecordAndTheEarlierLargeOne) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 0x11, 5), MonoGlyph('A', 0x22, 7), MonoGlyph(0x20000, 0x33, 11),
                 MonoGlyph(0x20000, 0x44, 13)};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), 7);
  EXPECT_EQ(GetWideTextWidthToHandle(u"\U00020000", -1, -1, font, 0), 11);
  EXPECT_EQ(GetWideTextWidthToHandle(u"A\U000E0100", -1, -1, font, 0), 0);  // A variant is never supplied.
}

TEST_F(FontDataFileTest, KerningComesFromTheFileAndOlderFilesHaveNone) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 1), MonoGlyph('V', 2)};
  file.kerning = {{'A', 'V', -3, 0}};
  const int font = Load(file.Build());
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AVA", -1, -1, font, 0), 27 - 3);
  file.version = 0;
  file.kerning.clear();
  const int old = Load(file.Build());
  ASSERT_NE(old, -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AVA", -1, -1, old, 0), 27);
  file.version = 2;
  EXPECT_EQ(Load(file.Build()), -1);
}

TEST_F(FontDataFileTest, DamagedFilesAreRefused) {
  FontFile good;
  good.glyphs = {MonoGlyph('A', 1)};
  const Bytes intact = good.Build();
  struct Case {
    const char* what;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated head", Bytes(intact.begin(), intact.begin() + 20)});
  cases.push_back({"truncated block", Bytes(intact.begin(), intact.begin() + 40)});
  Bytes magic = intact;
  magic[0] = 'X';
  cases.push_back({"magic", magic});
  FontFile many = good;
  many.record_count_override = 0x10000000;
  cases.push_back({"record count", many.Build()});
  Bytes bitmaps_past = intact;
  Put32(bitmaps_past, 8, 0xFFFFFF00u);
  cases.push_back({"bitmap offset", bitmaps_past});
  FontFile kerning = good;
  kerning.kerning = {{'A', 'A', 1, 0}};
  kerning.kerning_count_override = 0x01000000;
  cases.push_back({"kerning count", kerning.Build()});
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFontFromDataFile(&settings_, c.file.data(), static_cast<int>(c.file.size()), -1, -1, 0), -1)
        << c.what;
  }
  EXPECT_EQ(CreateFontFromDataFile(&settings_, nullptr, 10, -1, -1, 0), -1);
}

TEST_F(FontDataFileTest, AGlyphWhoseBitmapLiesOutsideTheFileIsNotDrawn) {
  struct Case {
    const char* what;
    Glyph glyph;
    uint32_t unpack_size;
  };
  Glyph far = MonoGlyph('A', 1);
  far.height = 60000;  // Rows past the end of the file.
  Glyph narrow = MonoGlyph('A', 1);
  narrow.width = 200;  // Rows wider than the pitch.
  Glyph packed = MonoGlyph('A', 1);
  packed.packed = true;
  const Case cases[] = {{"rows past the end", far, 0}, {"pitch", narrow, 0}, {"unpack size", packed, 4}};
  for (const Case& c : cases) {
    FontFile file;
    file.glyphs = {c.glyph};
    file.unpack_size_override = c.unpack_size;
    const int font = Load(file.Build());
    ASSERT_NE(font, -1) << c.what;
    Image image;
    EXPECT_EQ(GetWideTextWidthToHandle(u"A", -1, -1, font, 0), 0) << c.what;
    EXPECT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  }
}

TEST_F(FontDataFileTest, RestoreRebuildsADataFileFontFromItsCopy) {
  FontFile file;
  file.glyphs = {MonoGlyph('A', 0x18)};
  Bytes bytes = file.Build();
  const int font = Load(bytes);
  ASSERT_NE(font, -1);
  std::fill(bytes.begin(), bytes.end(), 0);  // The caller's image may go once the font is made.
  ASSERT_EQ(RestoreAllFonts(), 0);
  ASSERT_EQ(CheckFontHandleValid(font), 1);
  Image image;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"A", -1, 0xFFFFFF, font, 0, 0), 0);
  ExpectGlyphAt(image, file.glyphs[0], 0, 0);
}

}  // namespace
}  // namespace ReZev
