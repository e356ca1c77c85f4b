/*
 * Opens faces by family name, renders glyphs from them and compares metrics, pixels, kerning and
 * code pages with answers gained another way. Those answers come from a reference face opened on
 * the same font file at the same cell height, or from a Python script that reads the font's tables
 * directly. Later tests cover names without a face, private font files and made-up bold and
 * italic. The substitute notice, the file confinement and the private fonts are set through free
 * functions, not through a face, so the tests that touch the first two set them again before they
 * check results.
 */
#include "platform/glyphs/glyph_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/file.h"
#include "support/files.h"
#include "support/font_reference.h"

namespace platform::glyphs {
namespace {

// The default of Open and the height given to most reference faces. The two must agree, since
// sizes and pixels are compared exactly.
constexpr int kCell = 24;

// Gives a null pointer when no face can be made, as a cell height of 0 shows further down, so
// callers test the result before using it.
FacePointer Open(const char* family, int cell = kCell, int weight = 400, bool italic = false) {
  return OpenFace({.family = family, .cell_height = cell, .weight = weight, .italic = italic, .scale = 1});
}

TEST(GlyphSource, CellHeightIsWindowsAscentPlusDescentAndAdvancesFollowTheMetricsTable) {
  const std::string path = test::FontFileOf("VL Gothic");
  // An empty path means the font is not installed. Stopping here keeps that apart from a wrong
  // metric.
  ASSERT_FALSE(path.empty());
  FacePointer face = Open("VL Gothic");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(std::string{GetFacePath(*face)}, path);
  const test::ReferenceFace reference = test::OpenReferenceFace(path, kCell);
  const FaceMetrics metrics = GetFaceMetrics(*face);
  EXPECT_EQ(metrics.cell_height, kCell);
  EXPECT_EQ(metrics.em, reference.em);
  EXPECT_EQ(metrics.ascent, reference.ascent);
  // The codes mix half-width and full-width shapes, so one fixed advance cannot satisfy them. The
  // space has no ink, yet rendering it must succeed and report how far to move.
  for (const uint32_t code : {U'A', U'i', U'W', U'あ', U'漢', U'、', U'ｱ', U' '}) {
    GlyphBitmap bitmap{};
    ASSERT_TRUE(RenderGlyph(*face, code, 0, BitmapKind::Grey256, &bitmap)) << code;
    EXPECT_EQ(bitmap.advance, test::ReferenceAdvance(reference, code)) << code;
  }
}

TEST(GlyphSource, BitmapsMatchTheRasteriserWithRowsPaddedToFour) {
  const std::string path = test::FontFileOf("VL Gothic");
  FacePointer face = Open("VL Gothic");
  ASSERT_NE(face, nullptr);
  const test::ReferenceFace reference = test::OpenReferenceFace(path, kCell);
  for (const bool mono : {true, false}) {
    for (const uint32_t code : {U'g', U'あ', U'驚'}) {
      GlyphBitmap bitmap{};
      ASSERT_TRUE(RenderGlyph(*face, code, 0, mono ? BitmapKind::Mono : BitmapKind::Grey256, &bitmap));
      const test::ReferenceGlyph expected = test::ReferenceRender(reference, code, mono);
      EXPECT_EQ(bitmap.pitch % 4, 0);
      // Width and height stop the test on a mismatch, because the loops below use the bitmap's
      // size to index the reference ink.
      ASSERT_EQ(bitmap.width, expected.width);
      ASSERT_EQ(bitmap.height, expected.height);
      EXPECT_EQ(bitmap.left, expected.left);
      EXPECT_EQ(bitmap.top, expected.top);
      int differences = 0;
      for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
          const uint8_t* row = bitmap.pixels + y * bitmap.pitch;
          // Mono packs eight pixels to a byte, leftmost in the highest bit: x = 10 is in row[1],
          // shifted right by 7 - 2 = 5. Grey has a byte for each pixel.
          const int value = mono ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
          // The reference ink has one entry per pixel and no row padding, so it is indexed by
          // width while the bitmap is indexed by pitch. Counting mismatches gives one failure per
          // glyph instead of one per pixel.
          differences += value != expected.ink[static_cast<size_t>(y) * expected.width + x];
        }
      }
      EXPECT_EQ(differences, 0) << code << (mono ? " mono" : " grey");
    }
  }
}

// The glyph of a character and a variation selector, as the file's own variation table (cmap format 14) names it.
uint32_t VariantGlyphIndex(const std::string& path, uint32_t code, uint32_t selector) {
  // Walks the table directory to cmap, finds the subtable of format 14, then the record of
  // SELECTOR. It looks just at the non-default list, whose five-byte entries hold a three-byte
  // character and a two-byte glyph index. A pair not listed there prints 0, which is also the
  // index of the missing glyph, so callers must treat 0 as not found.
  const std::string script = R"(
import struct, sys
data = open(PATH, 'rb').read()
tables = {data[12 + 16 * i:16 + 16 * i]: struct.unpack('>II', data[20 + 16 * i:28 + 16 * i])
          for i in range(struct.unpack('>H', data[4:6])[0])}
offset, length = tables[b'cmap']
cmap = data[offset:offset + length]
for j in range(struct.unpack('>H', cmap[2:4])[0]):
    sub = struct.unpack('>I', cmap[8 + 8 * j:12 + 8 * j])[0]
    if struct.unpack('>H', cmap[sub:sub + 2])[0] != 14:
        continue
    t = cmap[sub:]
    for k in range(struct.unpack('>I', t[6:10])[0]):
        at = 10 + 11 * k
        if int.from_bytes(t[at:at + 3], 'big') != SELECTOR:
            continue
        nondefault = struct.unpack('>I', t[at + 7:at + 11])[0]
        for q in range(struct.unpack('>I', t[nondefault:nondefault + 4])[0]):
            entry = t[nondefault + 4 + 5 * q:nondefault + 9 + 5 * q]
            if int.from_bytes(entry[:3], 'big') == CODE:
                print(struct.unpack('>H', entry[3:])[0])
                sys.exit(0)
print(0)
)";
  // The inputs go in front as Python assignments, so the script text itself needs no formatting
  // and can keep its braces and brackets as they are.
  const std::string full = "PATH = '" + path + "'\nCODE = " + std::to_string(code) +
                           "\nSELECTOR = " + std::to_string(selector) + "\n" + script;
  // stoul stops at the newline that print adds, and throws when there is no number at all, so
  // empty output cannot pass for glyph 0.
  return static_cast<uint32_t>(std::stoul(test::RunPython(full)));
}

// A character with a variation selector is drawn as the glyph the face's variation table gives; a selector the
// face does not know for it leaves the plain glyph.
TEST(GlyphSource, VariationSelectorsChooseTheFacesVariantGlyph) {
  const std::string path = test::FontFileOf("VL Gothic");
  FacePointer face = Open("VL Gothic");
  ASSERT_NE(face, nullptr);
  constexpr uint32_t kCode = 0x53C9, kSelector = 0xE0100, kUnknownSelector = 0xE01EF;
  const uint32_t index = VariantGlyphIndex(path, kCode, kSelector);
  // Without a listed variant the comparisons below would be made against the missing glyph.
  ASSERT_NE(index, 0u);
  const test::ReferenceFace reference = test::OpenReferenceFace(path, kCell);
  // Unpacks a mono bitmap into one byte per pixel without row padding, the form of the reference
  // ink, so whole vectors can be compared. It checks with EXPECT because ASSERT cannot be used in
  // a function that returns a value.
  auto ink_of = [&](uint32_t selector) {
    GlyphBitmap bitmap{};
    EXPECT_TRUE(RenderGlyph(*face, kCode, selector, BitmapKind::Mono, &bitmap));
    std::vector<uint8_t> ink;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x)
        ink.push_back((bitmap.pixels[y * bitmap.pitch + x / 8] >> (7 - x % 8)) & 1);
    }
    return ink;
  };
  EXPECT_EQ(ink_of(kSelector), test::ReferenceRenderIndex(reference, index, true).ink);
  // Shows that the variant really looks different. If the two shapes were equal, a renderer that
  // ignored selectors would pass the check above.
  EXPECT_NE(ink_of(kSelector), ink_of(0));
  EXPECT_EQ(ink_of(kUnknownSelector), test::ReferenceRender(reference, kCode, true).ink);
}

TEST(GlyphSource, FewerGreyLevelsAreTheCoverageRoundedToThem) {
  const std::string path = test::FontFileOf("VL Gothic");
  FacePointer face = Open("VL Gothic");
  ASSERT_NE(face, nullptr);
  const test::ReferenceGlyph expected = test::ReferenceRender(test::OpenReferenceFace(path, kCell), U'驚', false);
  // The number beside each kind is its highest value, one less than its count of levels: Grey17
  // runs from 0 to 16, Grey65 from 0 to 64.
  for (const auto& [kind, levels] : {std::pair{BitmapKind::Grey17, 16}, std::pair{BitmapKind::Grey65, 64}}) {
    GlyphBitmap bitmap{};
    ASSERT_TRUE(RenderGlyph(*face, U'驚', 0, kind, &bitmap));
    ASSERT_EQ(bitmap.width, expected.width);
    int top = 0;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        const int coverage = expected.ink[static_cast<size_t>(y) * expected.width + x];
        const int value = bitmap.pixels[y * bitmap.pitch + x];
        // Adding 127, half of 255, rounds to the nearest level. Coverage 200 on 16 levels gives
        // (3200 + 127) / 255 = 13, where plain division would give 12.
        EXPECT_EQ(value, (coverage * levels + 127) / 255) << x << "," << y;
        top = std::max(top, value);
      }
    }
    // Full coverage of 255 must reach the highest level itself, and this dense character has such
    // pixels. A scale that stopped one short would show here.
    EXPECT_EQ(top, levels);
  }
}

TEST(GlyphSource, KerningIsTheKernTableEntry) {
  const std::string path = test::FontFileOf("DejaVu Sans");
  ASSERT_FALSE(path.empty());
  // The reference and the face both use a cell of 40 here, since kerning amounts are compared
  // after scaling to the cell.
  const test::ReferenceFace reference = test::OpenReferenceFace(path, 40);
  FacePointer face = Open("DejaVu Sans", 40);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(GetFaceMetrics(*face).has_kerning, reference.has_kerning);
  int nonzero = 0;
  for (const auto& [left, right] : {std::pair{U'A', U'V'}, {U'T', U'o'}, {U'L', U'T'}, {U'a', U'b'}}) {
    const int expected = test::ReferenceKerning(reference, left, right);
    EXPECT_EQ(GetKerning(*face, left, right), expected) << static_cast<char>(left) << static_cast<char>(right);
    nonzero += expected != 0;
  }
  // Guards against a hollow pass: if each listed pair had an amount of 0, the comparisons above
  // would hold even for a GetKerning that found nothing.
  if (reference.has_kerning) {
    EXPECT_GT(nonzero, 0);
  }
  // The listed pairs are the table's own: each as the rasteriser's kerning gives it, and the known ones there.
  const std::vector<KerningPair> pairs = ListKerningPairs(*face);
  ASSERT_EQ(pairs.empty(), !reference.has_kerning);
  int listed = 0;
  for (const KerningPair& pair : pairs) {
    EXPECT_NE(pair.amount, 0);
    // A kerning table can be long, so the reference is asked about entries 0, 97, 194 and so on,
    // while the check for zero amounts covers the whole list.
    if (listed++ % 97 == 0) {
      EXPECT_EQ(pair.amount, test::ReferenceKerning(reference, pair.left, pair.right));
    }
  }
  for (const auto& [left, right] : {std::pair{U'A', U'V'}, {U'T', U'o'}, {U'L', U'T'}}) {
    const int expected = test::ReferenceKerning(reference, left, right);
    // Listed amounts are not zero, so a pair whose reference amount is 0 cannot be expected in the
    // list.
    if (expected == 0) continue;
    EXPECT_TRUE(
        std::any_of(pairs.begin(), pairs.end(),
                    [&](const KerningPair& p) { return p.left == left && p.right == right && p.amount == expected; }))
        << static_cast<char>(left) << static_cast<char>(right);
  }
}

// Kept at namespace scope so that the notice, a lambda without captures, can append to it. Both
// names are copied into strings when they arrive.
std::vector<std::pair<std::string, std::string>> substitutes_told;

// Names that no installed face carries are replaced by a face that shows Japanese, and told of once each; an
// installed face, under any of its names, is no substitute.
TEST(GlyphSource, AMissingNameFallsBackToAJapaneseFaceAndIsToldOnce) {
  SetSubstituteNotice([](const char* requested, const char* used) { substitutes_told.emplace_back(requested, used); });
  // "MS UI Gothic" comes twice to show that a repeat is not told again. The last three are names
  // of the installed face, in another case and another language, and must cause no notice.
  for (const char* family :
       {"ＭＳ ゴシック", "MS UI Gothic", "Meiryo", "MS UI Gothic", "VL Gothic", "vl gothic", "VL ゴシック"}) {
    FacePointer face = Open(family);
    ASSERT_NE(face, nullptr) << family;
    GlyphBitmap bitmap{};
    EXPECT_TRUE(RenderGlyph(*face, U'あ', 0, BitmapKind::Mono, &bitmap)) << family;
    EXPECT_GT(bitmap.width, 0) << family;
  }
  // Taken away before the results are read, so that faces opened by later tests add nothing to the
  // list.
  SetSubstituteNotice(nullptr);
  std::vector<std::string> requested;
  for (const auto& [name, used] : substitutes_told) {
    requested.push_back(name);
    // The substitute must itself be listed as a Japanese family, which ties the name in the notice
    // to the glyph check above.
    EXPECT_FALSE(ListFamilies(used.c_str(), /*japanese_only=*/true).empty()) << used;
  }
  // Comparing the whole list checks the order of first requests, the missing repeat and the
  // silence about installed names at once.
  EXPECT_EQ(requested, (std::vector<std::string>{"ＭＳ ゴシック", "MS UI Gothic", "Meiryo"}));
}

TEST(GlyphSource, FaceExistsOnlyForRealNamesInAnyLanguageAndCase) {
  EXPECT_TRUE(FaceExists("VL Gothic"));
  EXPECT_TRUE(FaceExists("vl gothic"));
  EXPECT_TRUE(FaceExists("VL ゴシック"));
  // This name opens in the test above, through a substitute. FaceExists must still deny it, as it
  // answers for the name and not for what Open would find.
  EXPECT_FALSE(FaceExists("ＭＳ ゴシック"));
  EXPECT_FALSE(FaceExists(""));
  EXPECT_FALSE(AddPrivateFontFile("no-such-font.ttf"));
}

// A game's own fonts are added as the file functions reach them: a font file linked from outside its folder is not.
TEST(GlyphSource, AddsNoFontThroughALinkOutOfTheConfinedFolder) {
  const std::string original = test::FontFileOf("DejaVu Sans Mono");
  ASSERT_FALSE(original.empty());
  test::TempFolder scratch;
  const std::filesystem::path game = scratch.Path() / "game";
  std::filesystem::create_directory(game);
  // Three ways to reach a real font: a copy in the folder, a link to the original outside it, and
  // a relative link to the copy. The last shows that links as such are not refused, just those
  // whose target lies outside.
  std::filesystem::copy_file(original, game / "inside.ttf");
  std::filesystem::create_symlink(original, game / "outside.ttf");
  std::filesystem::create_symlink("inside.ttf", game / "also-inside.ttf");
  ASSERT_TRUE(ConfineFilesTo(game.string()));
  // The answers are gathered while the confinement to the game folder holds, and checked after the
  // second ConfineFilesTo call, so that the folder does not stay confined for later tests.
  const bool outside = AddPrivateFontFile((game / "outside.ttf").c_str());
  const bool inside = AddPrivateFontFile((game / "inside.ttf").c_str());
  const bool linked_inside = AddPrivateFontFile((game / "also-inside.ttf").c_str());
  EXPECT_TRUE(ConfineFilesTo(""));
  EXPECT_FALSE(outside);
  EXPECT_TRUE(inside);
  EXPECT_TRUE(linked_inside);
}

// The first code-page word of a file's OS/2 table, read from the file itself.
uint32_t CodePageRange(const std::string& path) {
  // Finds OS/2 in the table directory and prints the big-endian word at byte 78 of that table. A
  // font without the table prints nothing, and stoul then throws.
  const std::string script = "import struct\ndata = open('" + path + R"(', 'rb').read()
for i in range(struct.unpack('>H', data[4:6])[0]):
    tag, _, offset, _ = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    if tag == b'OS/2':
        print(struct.unpack('>I', data[offset + 78:offset + 82])[0])
)";
  return static_cast<uint32_t>(std::stoul(test::RunPython(script)));
}

// A face serves a code page when its OS/2 table declares it.
TEST(GlyphSource, FacesServeTheCodePagesTheirTablesDeclare) {
  struct CodePage {
    int code_page, bit;
  };
  // Each code page is paired with its bit in that word. For 932 the test is (ranges >> 17) & 1, so
  // a set bit 17 means the face declares Japanese.
  const CodePage pages[] = {{1252, 0}, {932, 17}, {936, 18}, {949, 19}, {950, 20}};
  for (const char* family : {"VL Gothic", "DejaVu Sans"}) {
    const uint32_t ranges = CodePageRange(test::FontFileOf(family));
    // A word of 0 would make each expectation below false, and a service that denied every code
    // page would pass.
    ASSERT_NE(ranges, 0u) << family;
    for (const CodePage& page : pages) {
      const bool declared = (ranges >> page.bit) & 1;
      EXPECT_EQ(FaceExists(family, page.code_page), declared) << family << " " << page.code_page;
      // The single question and the listing must give the same answer for a code page.
      const std::vector<std::string> serving = ListFamilies(nullptr, false, page.code_page);
      EXPECT_EQ(std::find(serving.begin(), serving.end(), family) != serving.end(), declared) << family;
    }
    // Code page 0 is met by both families, whatever their tables declare.
    EXPECT_TRUE(FaceExists(family, 0));
  }
}

TEST(GlyphSource, BoldAndItalicAreMadeWhenTheFaceHasNone) {
  FacePointer regular = Open("VL Gothic");
  FacePointer bold = Open("VL Gothic", kCell, 700);
  FacePointer italic = Open("VL Gothic", kCell, 400, true);
  ASSERT_TRUE(regular && bold && italic);
  // Returns the number of set pixels and the lean: the leftmost column in the top row minus the
  // leftmost in the bottom row. A top starting at column 7 over a foot starting at 3 leans by 4.
  // -1 marks a row whose first pixel is not found yet.
  auto ink = [](Face& face) {
    GlyphBitmap bitmap{};
    EXPECT_TRUE(RenderGlyph(face, U'l', 0, BitmapKind::Mono, &bitmap));
    int count = 0, first_top = -1, first_bottom = -1;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        if (!((bitmap.pixels[y * bitmap.pitch + (x >> 3)] >> (7 - (x & 7))) & 1)) continue;
        ++count;
        if (y == 0 && first_top < 0) first_top = bitmap.left + x;
        if (y == bitmap.height - 1 && first_bottom < 0) first_bottom = bitmap.left + x;
      }
    }
    return std::tuple{count, first_top - first_bottom};
  };
  const auto [regular_ink, regular_lean] = ink(*regular);
  const auto [bold_ink, bold_lean] = ink(*bold);
  const auto [italic_ink, italic_lean] = ink(*italic);
  EXPECT_GT(bold_ink, regular_ink);
  // Compared with the regular face and not with 0, because the foot of an upright letter may start
  // left or right of its top.
  EXPECT_GT(italic_lean, regular_lean);  // The top leans right of the foot.
}

// A code the face lacks shows the face's missing-glyph shape, its glyph 0, and advances by that glyph's width.
TEST(GlyphSource, ACodeTheFaceLacksGivesTheMissingGlyphShape) {
  const std::string path = test::FontFileOf("VL Gothic");
  FacePointer face = Open("VL Gothic");
  ASSERT_NE(face, nullptr);
  const test::ReferenceFace reference = test::OpenReferenceFace(path, kCell);
  const test::ReferenceGlyph missing = test::ReferenceRenderIndex(reference, 0, true);
  // The shape must be visible, or a renderer that drew nothing would match it.
  ASSERT_GT(missing.width, 0);
  // One code from the end of the last private use plane and one that Unicode keeps as a
  // noncharacter.
  for (const uint32_t code : {0x10FFFDu, 0xFFFEu}) {
    GlyphBitmap bitmap{};
    ASSERT_TRUE(RenderGlyph(*face, code, 0, BitmapKind::Mono, &bitmap)) << code;
    EXPECT_EQ(bitmap.width, missing.width) << code;
    EXPECT_EQ(bitmap.height, missing.height) << code;
    EXPECT_EQ(bitmap.top, missing.top) << code;
    EXPECT_EQ(bitmap.advance, test::ReferenceAdvance(reference, code)) << code;
    EXPECT_GT(bitmap.advance, 0) << code;
  }
  // The family exists, so the null pointer comes from the cell height of 0.
  EXPECT_EQ(Open("VL Gothic", 0), nullptr);  // The cell is the caller's to choose.
}

}  // namespace

namespace {

// A copy of a face whose Windows ascent and descent claim a cell of one unit, so that every glyph comes out thousands
// of cells tall at any size; its family is renamed, byte for byte, so that the copy is the face found.
std::string WriteOneUnitCellFace(const std::filesystem::path& folder) {
  const std::string original = test::FontFileOf("DejaVu Sans Mono");
  if (original.empty()) return {};
  std::string data = test::ReadText(original);
  // The header takes 12 bytes, and the table count is read from bytes 4 and 5 of it.
  if (data.size() < 12) return {};
  auto big16 = [&](size_t at) {
    // The bytes go through uint8_t because char may be signed: 0x80 would otherwise widen to a
    // negative number and spoil the bits above it.
    return static_cast<unsigned>(static_cast<uint8_t>(data[at]) << 8 | static_cast<uint8_t>(data[at + 1]));
  };
  auto big32 = [&](size_t at) { return big16(at) << 16 | big16(at + 2); };
  for (unsigned i = 0, count = big16(4); i < count; ++i) {
    // Directory entries are 16 bytes long and start at byte 12. Each opens with a four-letter tag
    // and has the table's offset at its byte 8.
    const size_t entry = 12 + 16 * size_t{i};
    if (std::equal(data.begin() + entry, data.begin() + entry + 4, "OS/2")) {
      const size_t os2 = big32(entry + 8);
      data[os2 + 74] = 0, data[os2 + 75] = 1, data[os2 + 76] = 0, data[os2 + 77] = 0;  // usWinAscent 1, descent 0
    }
  }
  // Both names have 16 letters. The new one can be written over the old without moving anything,
  // so the offsets and lengths stored in the font stay right.
  const std::string from = "DejaVu Sans Mono", to = "Tall Unit Face X";
  // Fonts may store a name in single bytes and in big-endian UTF-16. The wide round puts a zero
  // byte before each letter, so D is sought as 00 44.
  for (const bool wide : {false, true}) {
    std::string a, b;
    for (size_t k = 0; k < from.size(); ++k) {
      if (wide) a.push_back('\0'), b.push_back('\0');
      a.push_back(from[k]), b.push_back(to[k]);
    }
    for (auto at = std::search(data.begin(), data.end(), a.begin(), a.end()); at != data.end();
         at = std::search(at + 1, data.end(), a.begin(), a.end())) {
      std::copy(b.begin(), b.end(), at);
    }
  }
  const std::filesystem::path path = folder / "tall.ttf";
  test::WriteFile(path, data);
  return path.string();
}

}  // namespace

// A hostile face can make a glyph's box thousands of cells wide; such a glyph keeps its advance and draws nothing,
// as it would only show where its cell is, so rendering it takes no more work and memory than the cell asked for.
TEST(GlyphSource, AGlyphBoxFarBeyondItsCellDrawsNothingAndKeepsItsAdvance) {
  // Declared before the face, so it is destroyed after it and the file stays on disk while the
  // face is open.
  test::TempFolder scratch;
  const std::string path = WriteOneUnitCellFace(scratch.Path());
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(AddPrivateFontFile(path.c_str()));
  FacePointer face = Open("Tall Unit Face X", 16);
  ASSERT_NE(face, nullptr);
  // A name that is not found would open a substitute, so the path proves that the altered copy is
  // the face under test.
  EXPECT_EQ(std::string{GetFacePath(*face)}, path);
  // With one unit filling 16 pixels, the em is 16 times its units: a font of 2048 units gets an em
  // of 32768 pixels.
  EXPECT_GT(GetFaceMetrics(*face).em, 16 * 1000);
  for (const BitmapKind kind : {BitmapKind::Mono, BitmapKind::Grey17, BitmapKind::Grey256}) {
    GlyphBitmap bitmap{};
    // Rendering reports success even though the bitmap is empty, so that text layout can still use
    // the advance.
    ASSERT_TRUE(RenderGlyph(*face, U'W', 0, kind, &bitmap));
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_GT(bitmap.advance, 16 * 100);
  }
}

}  // namespace platform::glyphs
