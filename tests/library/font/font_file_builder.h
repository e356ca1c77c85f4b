/*
 * Builds font data files in memory for tests from glyphs and kerning pairs held in plain structs.
 * A test fills in a FontFile, with glyphs made by hand or by MonoGlyph, and Build turns it into
 * bytes without changing it. The result is a 24-byte head, one compressed block of face data,
 * glyph records and kerning, then the glyph bitmaps.
 */
#pragma once

// Font data files laid out field by field for the font tests, packed with the build's own archive writer.

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive_writer.h"
#include "library/font/font_handle.h"

namespace ReZev::font_files {

using Bytes = std::vector<uint8_t>;

struct Glyph {
  uint32_t code;
  int16_t x_offset, y_offset, advance;
  uint16_t width, height;
  uint32_t pitch;
  // Held unpacked even when packed is set; Build compresses a copy.
  Bytes bitmap;
  bool packed = false;
};

// Writes in the host's byte order and does not grow the buffer, so at + 2 must lie within it.
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A font data file laid out field by field: file head, packed header block, then the bitmaps.
struct FontFile {
  uint16_t version = 1;
  uint8_t kind = 0;  // 0 one bit, 1 four bits, 2 eight bits per pixel.
  std::vector<Glyph> glyphs;
  std::vector<KerningPairEntry> kerning;
  // In the three overrides 0 means the true value, so they cannot write a zero. They change only
  // the stored number, not the data laid out.
  uint32_t record_count_override = 0;
  uint32_t unpack_size_override = 0;
  uint32_t kerning_count_override = 0;
  uint16_t height = 16;
  uint16_t cell_width = 8;

  Bytes Build() const {
    Bytes bitmaps;
    std::vector<uint32_t> offsets;
    uint32_t largest = 0;
    for (const Glyph& g : glyphs) {
      // Counted from the start of the bitmap area in stored, possibly compressed, bytes, while
      // largest below takes unpacked sizes.
      offsets.push_back(static_cast<uint32_t>(bitmaps.size()));
      const Bytes stored = g.packed ? archive_tools::EncodeLZ(g.bitmap) : g.bitmap;
      bitmaps.insert(bitmaps.end(), stored.begin(), stored.end());
      largest = std::max<uint32_t>(largest, static_cast<uint32_t>(g.bitmap.size()));
    }
    const size_t base = version == 0 ? 276 : 320;
    // Version 1 puts the kind at 320 and the records at 388; with two glyphs the kerning starts at
    // 388 + 64 = 452.
    const size_t records = base + 68;
    Bytes block(records + 32 * glyphs.size() + 16 * kerning.size(), 0);
    const char16_t face[] = u"Test Face";
    std::memcpy(block.data(), face, sizeof face);
    Put16(block, 256, 6);   // thickness
    Put16(block, 258, 16);  // size
    Put16(block, 260, height);
    Put16(block, 266, cell_width);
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
      // Negative values keep their two's complement bits: -2 is stored as 0xFFFE.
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
    // File position of the first bitmap, known only once the block is compressed.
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
  // Rows are 4 bytes apart and 0x81 inks both side columns: seed 0x03 in row 2 gives 0x0C | 0x81 =
  // 0x8D.
  for (int y = 0; y < 8; ++y) g.bitmap[4 * y] = static_cast<uint8_t>(seed << (y % 4) | 0x81);
  return g;
}

}  // namespace ReZev::font_files
