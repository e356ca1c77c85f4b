#pragma once

// Outline fonts of the system and of private font files, rendered to bitmaps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::glyphs {

struct FaceRequest {
  const char* family;  // UTF-8; null or empty: the system's choice.
  int cell_height;     // Pixels from the top of the tallest ascender to the bottom of the deepest descender.
  int weight;          // 100..900; 700 and above embolden a face that has no bold of its own.
  bool italic;         // Slants a face that has no italic of its own.
  int scale;           // Renders at `scale` times the size (super-sampling).
};

struct FaceMetrics {
  int cell_height;       // At the rendered scale.
  int ascent;            // Cell top to baseline.
  int em;                // Em size in pixels; the internal leading is cell_height - em.
  int external_leading;  // Pixels the face asks for between lines beyond its cell.
  int max_advance;
  bool has_kerning;
};

enum class BitmapKind : uint8_t {
  Mono,     // 1 bit per pixel, most significant bit first.
  Grey17,   // One byte per pixel, 0..16.
  Grey65,   // One byte per pixel, 0..64.
  Grey256,  // One byte per pixel, 0..255.
};

/// Valid until the face renders again. Rows are padded to a multiple of 4 bytes.
struct GlyphBitmap {
  const uint8_t* pixels;
  int width, height, pitch;
  int left;     // Pen to the bitmap's left edge.
  int top;      // Cell top to the bitmap's top row.
  int advance;  // Pen advance in whole pixels.
};

class Face;

struct FaceDeleter {
  void operator()(Face* face) const;
};
using FacePointer = std::unique_ptr<Face, FaceDeleter>;

/// Null when no face can be had at all, not even a substitute, or the face takes no such size. A family that no
/// installed or added face carries is replaced by the face that suits the request best, one that can show Japanese
/// where any can.
[[nodiscard]] FacePointer OpenFace(const FaceRequest& request);

/// Told once per family name that `OpenFace` had to replace, with the family of the face used in its place. It may
/// be called on any thread that opens faces.
using SubstituteNotice = void (*)(const char* requested, const char* used);
void SetSubstituteNotice(SubstituteNotice notice);
[[nodiscard]] FaceMetrics GetFaceMetrics(const Face& face);
/// `variant` is a variation selector or 0. A code the face has no glyph for gives the face's missing-glyph shape
/// (its glyph 0) with that glyph's advance, as a variant the face lacks gives the plain character. False when the
/// glyph cannot be rendered.
[[nodiscard]] bool RenderGlyph(Face& face, uint32_t code, uint32_t variant, BitmapKind kind, GlyphBitmap* out);
/// The kerning between two characters in whole pixels of the rendered scale, from the face's kerning table.
[[nodiscard]] int GetKerning(const Face& face, uint32_t left, uint32_t right);
struct KerningPair {
  uint32_t left, right;  // Characters.
  int amount;            // Whole pixels at the rendered scale; never 0.
};
/// Every horizontal pair of the face's kerning table between characters that the face maps, in the table's
/// order, at most 2^20 of them; empty when the face has no such table.
[[nodiscard]] std::vector<KerningPair> ListKerningPairs(const Face& face);
/// The file the face was loaded from.
[[nodiscard]] const char* GetFacePath(const Face& face);

/// The family names of the installed and added faces, each once, in the system's order. `family` null lists all,
/// else only the faces that carry that name in any language, ignoring case; `japanese_only` keeps outline faces
/// that can show Japanese; a `code_page` (932, 936, 949, 950 or 1252; 0 for any) keeps the faces whose OS/2 table
/// declares it, or, without such a declaration, that cover its language.
[[nodiscard]] std::vector<std::string> ListFamilies(const char* family, bool japanese_only, int code_page = 0);
/// True when an installed or added face has this family name in any language, ignoring case, and covers
/// `code_page` as `ListFamilies` reads it.
[[nodiscard]] bool FaceExists(const char* family, int code_page = 0);
/// Makes the faces of a font file available to this process only. False when the file holds none.
[[nodiscard]] bool AddPrivateFontFile(const char* path);

}  // namespace platform::glyphs
