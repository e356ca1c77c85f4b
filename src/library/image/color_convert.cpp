// The general pixel converter: special cases for the common layouts first, then one rule for every format.
#include "library/image/color_convert.h"

#include <algorithm>
#include <cstring>

namespace ReZev {
namespace {

// The letters run from a pixel's highest bits to its lowest, so kA8R8G8B8 has alpha on top and
// blue in its first byte in memory.
enum class Layout {
  kOther,
  kA8R8G8B8,
  kX8R8G8B8,
  kA8B8G8R8,
  kX8B8G8R8,
  kR8G8B8,
  kB8G8R8,
  kR5G6B5,
  kX1R5G5B5,
  kA1R5G5B5,
  kR5G5B5X1,
  kR5G5B5A1,
  kA4R4G4B4,
  kP8,
  kC8,
  kC8C8,
};

[[nodiscard]] bool IsChannelFormat(const COLORFORMAT& f) { return f.channel_count != 0; }

// Compares depth and colour masks but not alpha, so callers that care about alpha check it
// themselves.
[[nodiscard]] bool Masks(const COLORFORMAT& f, int depth, uint32_t r, uint32_t g, uint32_t b) {
  return !IsChannelFormat(f) && f.bit_depth == depth && f.red_mask == r && f.green_mask == g && f.blue_mask == b;
}

// Channel formats are sorted out first because they have no masks to compare. The table then needs
// all four masks and the depth to agree, which is what tells A8R8G8B8 from X8R8G8B8.
[[nodiscard]] Layout LayoutOf(const COLORFORMAT& f) {
  if (IsChannelFormat(f)) {
    if (f.float_type == 0 && f.channel_bits == 8 && f.channel_count == 1) return Layout::kC8;
    if (f.float_type == 0 && f.channel_bits == 8 && f.channel_count == 2) return Layout::kC8C8;
    return Layout::kOther;
  }
  if (f.bit_depth == 8 && f.bytes_per_pixel == 1) return Layout::kP8;
  struct Entry {
    Layout layout;
    int depth;
    uint32_t r, g, b, a;
  };
  static constexpr Entry kLayouts[] = {
      {Layout::kA8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      {Layout::kX8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
      {Layout::kA8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
      {Layout::kX8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
      {Layout::kR8G8B8, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
      {Layout::kB8G8R8, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
      {Layout::kR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
      {Layout::kX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
      {Layout::kA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {Layout::kR5G5B5X1, 16, 0xF800, 0x07C0, 0x003E, 0},
      {Layout::kR5G5B5A1, 16, 0xF800, 0x07C0, 0x003E, 0x0001},
      {Layout::kA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
  };
  for (const auto& e : kLayouts)
    if (Masks(f, e.depth, e.r, e.g, e.b) && f.alpha_mask == e.a) return e.layout;
  return Layout::kOther;
}

// True with and without alpha, unlike the Layout names.
[[nodiscard]] bool Is32Rgb(const COLORFORMAT& f) { return Masks(f, 32, 0x00FF0000, 0x0000FF00, 0x000000FF); }
[[nodiscard]] bool Is32Bgr(const COLORFORMAT& f) { return Masks(f, 32, 0x000000FF, 0x0000FF00, 0x00FF0000); }
[[nodiscard]] bool Is16X555(const COLORFORMAT& f) { return Masks(f, 16, 0x7C00, 0x03E0, 0x001F); }

// Two- and three-byte pixels are put together lowest byte first. The four-byte case copies through
// memcpy because the address need not be aligned. A format of 0 bytes reads as 0.
[[nodiscard]] uint32_t ReadPixel(const uint8_t* at, int bytes) {
  switch (bytes) {
    case 0:
      return 0;
    case 1:
      return at[0];
    case 2:
      return static_cast<uint32_t>(at[0] | at[1] << 8);
    case 3:
      return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16);
    default: {
      uint32_t value;
      std::memcpy(&value, at, 4);
      return value;
    }
  }
}

// The counterpart of ReadPixel: bits of `value` above the pixel's own bytes are dropped.
void WritePixel(uint8_t* at, int bytes, uint32_t value) {
  switch (bytes) {
    case 0:
      break;
    case 1:
      at[0] = static_cast<uint8_t>(value);
      break;
    case 2:
      at[0] = static_cast<uint8_t>(value);
      at[1] = static_cast<uint8_t>(value >> 8);
      break;
    case 3:
      at[0] = static_cast<uint8_t>(value);
      at[1] = static_cast<uint8_t>(value >> 8);
      at[2] = static_cast<uint8_t>(value >> 16);
      break;
    default:
      std::memcpy(at, &value, 4);
      break;
  }
}

// Shifting a 32-bit value by 32 is undefined, hence the separate answer for full width. A depth of
// 16 gives 0xFFFF.
[[nodiscard]] uint32_t DepthMask(int depth) { return depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1; }
[[nodiscard]] uint32_t WidthMax(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

/// Everything the cases share: where each row starts and which way it runs.
struct Rows {
  // The three pointers are the starts of whole images, and the row functions add the offsets.
  // Nothing here clips, so the rectangle and the destination position must already fit their
  // buffers.
  uint8_t* destination;
  int destination_pitch;
  const uint8_t* source;
  int source_pitch;
  const uint8_t* alpha;
  int alpha_pitch;
  int destination_x, destination_y;
  // Used for the source and the alpha image alike, so the alpha image has to cover the same
  // rectangle.
  ImageRect rect;
  int width, height;
  bool reverse;

  const uint8_t* SourceRow(int row, int bytes) const {
    // Widened to ptrdiff_t before multiplying, so that row times pitch does not overflow an int in
    // a large image.
    return source + static_cast<ptrdiff_t>(rect.top + row) * source_pitch + static_cast<ptrdiff_t>(rect.left) * bytes;
  }
  const uint8_t* AlphaRow(int row, int bytes) const {
    return alpha + static_cast<ptrdiff_t>(rect.top + row) * alpha_pitch + static_cast<ptrdiff_t>(rect.left) * bytes;
  }
  uint8_t* DestinationRow(int row, int bytes) const {
    return destination + static_cast<ptrdiff_t>(destination_y + row) * destination_pitch +
           static_cast<ptrdiff_t>(destination_x) * bytes;
  }
  /// The destination column of source column `x`.
  int Column(int x) const { return reverse ? width - 1 - x : x; }
};

// ---- Special cases: components widened and narrowed by shifts. ----

enum class AlphaRule { kShift, kOneBitFull };
// How a pixel is recognised as transparent: by its whole value, by its colour bits alone, or by
// its components after they were cut to the destination's widths.
enum class KeyCompare { kNone, kRawSource, kMaskedSource, kDestinationColour };

struct ShiftCase {
  bool set_extra_bits;  // Bits outside the destination's four masks are written 1, else 0.
  // kShift would turn a 1-bit alpha of 1 into 128 of 255, half transparent; kOneBitFull gives 255.
  AlphaRule alpha = AlphaRule::kShift;
  // For green going from 5 to 6 bits: the new low bit copies the old one, so 31 becomes 63 instead
  // of 62, and 16 becomes 32.
  bool green_repeats_low_bit = false;
  KeyCompare key = KeyCompare::kNone;
};

// Plain shifts, so widening does not reach full scale: 31 of 5 bits becomes 248 of 8. WidenTo,
// which the general rule uses, gives 255.
[[nodiscard]] uint32_t Resize(uint32_t value, int from, int to) {
  return from >= to ? value >> (from - to) : value << (to - from);
}

// Converts by masks and shifts, driven by the ShiftCase that FindShiftCase picked. It knows
// nothing of dithering, alpha images or skipped pixels, so ConvertColorFormatBlt must rule those
// out before calling it.
void RunShiftCase(const Rows& rows, const COLORFORMAT& d, const COLORFORMAT& s, const ShiftCase& c,
                  uint32_t transparent) {
  const int sb = s.bytes_per_pixel, db = d.bytes_per_pixel;
  const bool palette = LayoutOf(s) == Layout::kP8;
  // For X1R5G5B5 this is 0x8000 and for X8R8G8B8 0xFF000000. It is 0 when the four masks cover the
  // whole pixel.
  const uint32_t extra =
      c.set_extra_bits ? DepthMask(d.bit_depth) & ~(d.red_mask | d.green_mask | d.blue_mask | d.alpha_mask) : 0;
  const uint32_t key_r = transparent >> 16 & 0xFF, key_g = transparent >> 8 & 0xFF, key_b = transparent & 0xFF;
  // Cuts an 8-bit key component to a channel's width; a channel of width 0 gives 0 instead of a
  // shift by 8.
  auto reduce = [](uint32_t v, int width) { return width ? v >> (8 - std::min(width, 8)) : 0; };
  uint32_t source_key = 0;
  if (palette) {
    // A palette source is compared by the colour of its entry, not by its index, so the key is
    // used just as it was passed.
    source_key = transparent;
  } else if (c.key == KeyCompare::kRawSource || c.key == KeyCompare::kMaskedSource) {
    // Moves the 0xRRGGBB key into the source's own layout once, before the loop. 0xFF0000 becomes
    // 0xF800 for R5G6B5.
    source_key = reduce(key_r, s.red_width) << s.red_shift | reduce(key_g, s.green_width) << s.green_shift |
                 reduce(key_b, s.blue_width) << s.blue_shift;
  }
  const uint32_t source_colour = s.red_mask | s.green_mask | s.blue_mask;
  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.SourceRow(y, sb);
    uint8_t* out = rows.DestinationRow(y, db);
    for (int x = 0; x < rows.width; ++x, in += sb) {
      const uint32_t raw = ReadPixel(in, sb);
      const uint32_t v = palette ? s.palette[raw] : raw;
      uint32_t r = Resize((v & s.red_mask) >> s.red_shift, s.red_width, d.red_width);
      uint32_t g = Resize((v & s.green_mask) >> s.green_shift, s.green_width, d.green_width);
      const uint32_t b = Resize((v & s.blue_mask) >> s.blue_shift, s.blue_width, d.blue_width);
      if (c.green_repeats_low_bit) g |= g >> 1 & 1;
      uint32_t a = 0;
      if (d.alpha_width) {
        if (s.alpha_width == 0) {
          // A source without alpha counts as opaque.
          a = WidthMax(d.alpha_width);
        } else if (c.alpha == AlphaRule::kOneBitFull) {
          a = (v & s.alpha_mask) ? WidthMax(d.alpha_width) : 0;
        } else {
          a = Resize((v & s.alpha_mask) >> s.alpha_shift, s.alpha_width, d.alpha_width);
        }
      }
      bool keyed = false;
      switch (c.key) {
        case KeyCompare::kNone:
          break;
        case KeyCompare::kRawSource:
          keyed = v == source_key;
          break;
        case KeyCompare::kMaskedSource:
          keyed = (v & source_colour) == source_key;
          break;
        // Used where the destination has fewer bits than the source. From 6-bit to 5-bit green, 20
        // and 21 both become 10, so both match a key whose green is 80 (80 >> 3 = 10).
        case KeyCompare::kDestinationColour:
          keyed =
              r == reduce(key_r, d.red_width) && g == reduce(key_g, d.green_width) && b == reduce(key_b, d.blue_width);
          break;
      }
      // Only the alpha is cleared; a keyed pixel keeps its colour.
      if (keyed) a = 0;
      const uint32_t value = r << d.red_shift | g << d.green_shift | b << d.blue_shift | a << d.alpha_shift | extra;
      WritePixel(out + static_cast<ptrdiff_t>(rows.Column(x)) * db, db, value);
    }
  }
}

/// The special case for this pair, if there is one.
[[nodiscard]] bool FindShiftCase(const COLORFORMAT& d, const COLORFORMAT& s, bool keyed, ShiftCase* found) {
  // Answers true and fills `found` only for pairs listed here. On false the caller goes on to the
  // later cases, so a missing pair still converts, though WidenTo may then give slightly different
  // values. The key rules have their own list, because a key needs a destination with alpha.
  const Layout sl = LayoutOf(s), dl = LayoutOf(d);
  auto is = [dl](std::initializer_list<Layout> layouts) {
    return std::find(layouts.begin(), layouts.end(), dl) != layouts.end();
  };
  using L = Layout;
  const bool argb_or_abgr = is({L::kA8R8G8B8, L::kA8B8G8R8});
  if (keyed) {
    switch (sl) {
      case L::kP8:
        if (is({L::kA1R5G5B5}) || argb_or_abgr)
          return *found = {false, AlphaRule::kShift, false, KeyCompare::kRawSource}, true;
        return false;
      case L::kR8G8B8:
      case L::kB8G8R8:
        if (is({L::kA1R5G5B5}) || argb_or_abgr)
          return *found = {false, AlphaRule::kShift, false, KeyCompare::kMaskedSource}, true;
        return false;
      case L::kR5G6B5:
        if (is({L::kR5G5B5A1, L::kA1R5G5B5}))
          return *found = {false, AlphaRule::kShift, false, KeyCompare::kDestinationColour}, true;
        if (argb_or_abgr) return *found = {false, AlphaRule::kShift, false, KeyCompare::kRawSource}, true;
        return false;
      case L::kX1R5G5B5:
        if (is({L::kR5G5B5A1, L::kA1R5G5B5}))
          return *found = {false, AlphaRule::kShift, false, KeyCompare::kDestinationColour}, true;
        // The colour bits only: files set the unused top bit freely (a 16-bit TGA's attribute bit).
        if (argb_or_abgr) return *found = {false, AlphaRule::kShift, false, KeyCompare::kMaskedSource}, true;
        return false;
      case L::kX8R8G8B8:
        if (is({L::kA8B8G8R8})) return *found = {false, AlphaRule::kShift, false, KeyCompare::kMaskedSource}, true;
        return false;
      default:
        return false;
    }
  }
  // These differ only in the bits outside the destination's masks. The same black pixel becomes
  // 0x00000000 in X8R8G8B8 with keep_zero and 0xFF000000 with set_one.
  const ShiftCase keep_zero{false}, set_one{true};
  switch (sl) {
    case L::kP8:
      if (is({L::kR5G6B5, L::kX1R5G5B5}) || argb_or_abgr) return *found = keep_zero, true;
      if (is({L::kX8R8G8B8})) return *found = set_one, true;
      return false;
    case L::kB8G8R8:
      if (is({L::kR5G6B5})) return *found = keep_zero, true;
      // The three mask tests accept destinations with or without alpha. With an alpha channel that
      // fills the rest of the pixel, set_one has no bits left to set.
      if (Is16X555(d) || Is32Rgb(d) || Is32Bgr(d)) return *found = set_one, true;
      return false;
    case L::kR8G8B8:
      if (is({L::kR5G6B5, L::kX1R5G5B5})) return *found = keep_zero, true;
      if (Is32Rgb(d) || Is32Bgr(d)) return *found = set_one, true;
      return false;
    case L::kA8R8G8B8:
      if (is({L::kA8B8G8R8})) return *found = keep_zero, true;
      return false;
    case L::kA1R5G5B5:
      // The single alpha bit has to become 0 or 255, not 0 or 128.
      if (is({L::kA8B8G8R8})) return *found = {false, AlphaRule::kOneBitFull}, true;
      return false;
    case L::kX1R5G5B5:
      if (is({L::kA1R5G5B5, L::kA4R4G4B4}) || argb_or_abgr) return *found = keep_zero, true;
      if (is({L::kR5G6B5})) return *found = {false, AlphaRule::kShift, true}, true;
      return false;
    case L::kR5G6B5:
      if (is({L::kR8G8B8, L::kA8B8G8R8, L::kX8R8G8B8, L::kA1R5G5B5, L::kX1R5G5B5})) return *found = keep_zero, true;
      return false;
    case L::kR5G5B5X1:
      if (is({L::kR5G6B5, L::kA4R4G4B4}) || argb_or_abgr) return *found = keep_zero, true;
      if (is({L::kX1R5G5B5, L::kA1R5G5B5})) return *found = set_one, true;
      return false;
    case L::kX8B8G8R8:
      // Is32Rgb ignores alpha, so the mask is checked here: a destination whose alpha is neither
      // absent nor the top byte goes to the general rule.
      if (Is32Rgb(d) && (d.alpha_mask == 0 || d.alpha_mask == 0xFF000000)) return *found = set_one, true;
      if (is({L::kR5G6B5, L::kX1R5G5B5})) return *found = keep_zero, true;
      return false;
    case L::kX8R8G8B8:
      if (is({L::kR5G6B5, L::kX1R5G5B5, L::kA8B8G8R8})) return *found = keep_zero, true;
      return false;
    default:
      return false;
  }
}

/// The channel-byte cases and the raw copy of A8R8G8B8 into X8R8G8B8.
[[nodiscard]] bool RunByteCase(const Rows& rows, const COLORFORMAT& d, const COLORFORMAT& s) {
  // Writes nothing when it answers false, so the caller can still try another case. No key is
  // applied here, which is why it is called only for unkeyed conversions.
  const Layout sl = LayoutOf(s), dl = LayoutOf(d);
  const bool wide32 = Is32Rgb(d) || Is32Bgr(d);
  const int sb = s.bytes_per_pixel, db = d.bytes_per_pixel;
  auto each = [&](auto&& write) {
    for (int y = 0; y < rows.height; ++y) {
      const uint8_t* in = rows.SourceRow(y, sb);
      uint8_t* out = rows.DestinationRow(y, db);
      for (int x = 0; x < rows.width; ++x, in += sb) write(in, out + static_cast<ptrdiff_t>(rows.Column(x)) * db);
    }
  };
  if (sl == Layout::kC8 && dl == Layout::kC8) {
    each([](const uint8_t* in, uint8_t* out) { out[0] = in[0]; });
  } else if (sl == Layout::kC8 && dl == Layout::kC8C8) {
    each([](const uint8_t* in, uint8_t* out) { out[0] = out[1] = in[0]; });
  } else if (sl == Layout::kC8 && wide32) {
    // The one channel is repeated into all four bytes, alpha included: 0x7F gives 0x7F7F7F7F.
    each([](const uint8_t* in, uint8_t* out) { std::memset(out, in[0], 4); });
  } else if (sl == Layout::kC8C8 && dl == Layout::kC8C8) {
    each([](const uint8_t* in, uint8_t* out) { out[0] = in[0], out[1] = in[1]; });
  } else if (sl == Layout::kC8C8 && wide32) {
    // The two channels alternate, so bytes 10 and 20 become 10 20 10 20: the first lands in both
    // outer colours, the second in green and alpha.
    each([](const uint8_t* in, uint8_t* out) { out[0] = out[2] = in[0], out[1] = out[3] = in[1]; });
  } else if (sl == Layout::kA8R8G8B8 && dl == Layout::kX8R8G8B8) {
    // The alpha byte is carried into the unused byte as it is.
    each([](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, 4); });
  } else {
    return false;
  }
  return true;
}

// ---- The general rule. ----

enum class Kind { kFloat, kHalf, kWord, kPalette, kInt16, kInt24, kInt32 };

// Float formats are told apart by float_type before anything else, then 16-bit channels; the rest
// go by bit depth.
[[nodiscard]] Kind KindOf(const COLORFORMAT& f) {
  if (f.float_type) return f.channel_bits == 16 ? Kind::kHalf : Kind::kFloat;
  if (f.channel_count != 0 && f.channel_bits == 16) return Kind::kWord;
  switch (f.bit_depth) {
    case 8:
      return Kind::kPalette;
    case 24:
      return Kind::kInt24;
    case 32:
      return Kind::kInt32;
    default:
      return Kind::kInt16;
  }
}

// Wide kinds hold more than 8 bits a channel and have no masks, so they are read and written
// channel by channel.
[[nodiscard]] bool IsWide(Kind kind) { return kind == Kind::kFloat || kind == Kind::kHalf || kind == Kind::kWord; }

[[nodiscard]] int IntBytes(Kind kind) {
  switch (kind) {
    case Kind::kPalette:
      return 1;
    case Kind::kInt24:
      return 3;
    case Kind::kInt32:
      return 4;
    default:
      return 2;
  }
}

// Fills `values` for the float kinds and `words` for 16-bit channels, leaving the other array
// alone. Channels the format lacks read as full, so a missing alpha is opaque.
void ReadWide(const uint8_t* at, const COLORFORMAT& f, Kind kind, float values[4], uint32_t words[4]) {
  for (int k = 0; k < 4; ++k) {
    const bool present = k < f.channel_count;
    if (kind == Kind::kFloat) {
      float v = 1.0f;
      if (present) std::memcpy(&v, at + 4 * k, 4);
      values[k] = v;
    } else if (kind == Kind::kHalf) {
      values[k] = present ? HalfToFloat(static_cast<uint16_t>(at[2 * k] | at[2 * k + 1] << 8)) : 1.0f;
    } else {
      words[k] = present ? static_cast<uint32_t>(at[2 * k] | at[2 * k + 1] << 8) : 0xFFFF;
    }
  }
}

// Spreads the range so that full scale stays full scale: from 5 to 8 bits, 31 gives 248 + 31 * 7 /
// 31 = 255, and 16 gives 128 + 3 = 131. Narrowing just drops low bits. A width of 0 returns early,
// because the divisor would be 0.
[[nodiscard]] uint32_t WidenTo(uint32_t v, int from, int to) {
  if (from == to || from == 0) return v;
  if (from > to) return v >> (from - to);
  const int extra = to - from;
  return (v << extra) + v * ((1u << extra) - 1) / ((1u << from) - 1);
}

// The numbers 0 to 15, spread so that neighbouring pixels round up at different thresholds.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct GeneralOptions {
  bool use_alpha_image, transparent_to_alpha, skip_transparent, colour_off, alpha_from_red;
  uint32_t transparent;
  int dither;
};

// Converts pixel by pixel for any pair the earlier cases did not take. Each source pixel is
// brought to a packed value, or to four full-range channels when the destination is wide, and the
// options are then applied to the single components. alpha_format is used only when
// use_alpha_image is set and must not be null then.
void RunGeneralRule(const Rows& rows, const COLORFORMAT& d_in, const COLORFORMAT& s_in, const COLORFORMAT* alpha_format,
                    const GeneralOptions& o) {
  const Kind source_kind = KindOf(s_in), destination_kind = KindOf(d_in);
  COLORFORMAT argb{};
  (void)CreateARGB8ColorFormat(&argb);  // Fills the record; cannot fail.
  const bool wide_source = IsWide(source_kind), wide_destination = IsWide(destination_kind);
  // Toward integers, wide sources are read as 8-bit A8R8G8B8; a wide destination takes the integer steps as A8R8G8B8.
  const COLORFORMAT& s = wide_source ? argb : s_in;
  const COLORFORMAT& d = wide_destination ? argb : d_in;
  const int source_bytes = s_in.bytes_per_pixel, destination_bytes = d_in.bytes_per_pixel;
  // A pixel is never read or written past its own bytes: byte-channel formats read as 16 bits would reach into the
  // next pixel, and past the end of the last row.
  const int source_int_bytes = wide_source ? 4 : std::min<int>(IntBytes(source_kind), source_bytes);
  const int destination_int_bytes = std::min<int>(IntBytes(destination_kind), destination_bytes);

  const bool active = !wide_destination && (s.red_width != d.red_width || s.green_width != d.green_width ||
                                            (o.use_alpha_image && alpha_format->red_width != d.alpha_width));
  const uint32_t source_union = s.red_mask | s.green_mask | s.blue_mask | s.alpha_mask;
  uint32_t skip_key = 0;
  if (o.skip_transparent) {
    skip_key = s.bit_depth == 8 ? o.transparent & 0xFF : (o.transparent & DepthMask(s.bit_depth)) & source_union;
  }
  uint32_t key_r = 0, key_g = 0, key_b = 0;
  // The key is packed into the source format and taken apart again, so it loses the same bits as
  // the pixels did and can match them exactly. For a palette source it becomes the colour of the
  // entry that MakeColorFormatPixel picked.
  if (o.transparent_to_alpha) {
    const uint32_t packed =
        MakeColorFormatPixel(&s, o.transparent >> 16 & 0xFF, o.transparent >> 8 & 0xFF, o.transparent & 0xFF, 255);
    const uint32_t v = s.bit_depth == 8 ? s.palette[packed & 0xFF] : packed;
    key_r = (v & s.red_mask) >> s.red_shift, key_g = (v & s.green_mask) >> s.green_shift;
    key_b = (v & s.blue_mask) >> s.blue_shift;
  }
  const uint32_t full_alpha = d.alpha_width ? WidthMax(d.alpha_width) : 0;
  // The dropped parts per channel for the dithering that carries its error along. It is not reset
  // between rows.
  uint32_t carry[4] = {0, 0, 0, 0};

  for (int y = 0; y < rows.height; ++y) {
    const uint8_t* in = rows.SourceRow(y, source_bytes);
    const uint8_t* alpha_in = o.use_alpha_image ? rows.AlphaRow(y, alpha_format->bytes_per_pixel) : nullptr;
    uint8_t* out_row = rows.DestinationRow(y, destination_bytes);
    for (int x = 0; x < rows.width; ++x, in += source_bytes) {
      uint8_t* out = out_row + static_cast<ptrdiff_t>(rows.Column(x)) * destination_bytes;
      float values[4] = {0, 0, 0, 0};
      uint32_t words[4] = {0, 0, 0, 0};
      uint32_t v = 0;
      if (wide_source) {
        ReadWide(in, s_in, source_kind, values, words);
        if (wide_destination) {
          // Comparing before the cast keeps values out of range from an undefined conversion:
          // above 1 gives 65535, and negative numbers and NaN give 0.
          if (source_kind != Kind::kWord && destination_kind == Kind::kWord)
            for (int k = 0; k < 4; ++k)
              words[k] = values[k] > 1 ? 65535 : values[k] > 0 ? static_cast<uint32_t>(values[k] * 65535) : 0;
          if (source_kind == Kind::kWord && destination_kind != Kind::kWord)
            for (int k = 0; k < 4; ++k) values[k] = static_cast<float>(words[k] / 65535.0);
        } else {
          uint32_t bytes[4];
          for (int k = 0; k < 4; ++k) {
            if (source_kind == Kind::kWord) {
              // The high byte alone: 0x8000 becomes 0x80 and 0xFFFF becomes 0xFF.
              bytes[k] = words[k] >> 8;
            } else {
              bytes[k] = values[k] > 1 ? 255 : values[k] > 0 ? static_cast<uint32_t>(values[k] * 255) : 0;
            }
          }
          // Channel 0 is red, so the bytes are put in the order of the A8R8G8B8 format that `s`
          // stands for here.
          v = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
        }
      } else {
        const uint32_t raw = ReadPixel(in, source_int_bytes);
        v = source_kind == Kind::kPalette ? s.palette[raw & 0xFF] : raw;
        if (o.skip_transparent) {
          const uint32_t compared = source_kind == Kind::kPalette ? v : v & source_union;
          // Leaves the destination pixel as it is; the loop header still moves the source pointer
          // on.
          if (compared == skip_key) continue;
        }
        if (wide_destination) {
          const uint32_t masks[4] = {s.red_mask, s.green_mask, s.blue_mask, s.alpha_mask};
          const int shifts[4] = {s.red_shift, s.green_shift, s.blue_shift, s.alpha_shift};
          for (int k = 0; k < 4; ++k) {
            // A mask shifted down is also the channel's largest value. A 5-bit 16 becomes 16 *
            // 65535 / 31 = 33824, and a channel without a mask counts as full. The product is
            // taken in 64 bits so that a wide mask cannot overflow it.
            const uint32_t max = masks[k] >> shifts[k];
            const uint32_t c = (v & masks[k]) >> shifts[k];
            values[k] = max ? static_cast<float>(static_cast<double>(c) / max) : 1.0f;
            words[k] = max ? static_cast<uint32_t>(uint64_t{c} * 65535 / max) : 65535;
          }
        }
      }
      // Wide pixels are finished here and never reach the component steps below.
      if (wide_destination) {
        const int count = d_in.channel_count;
        for (int k = 0; k < count && k < 4; ++k) {
          if (destination_kind == Kind::kFloat) {
            std::memcpy(out + 4 * k, &values[k], 4);
          } else {
            const uint32_t w = destination_kind == Kind::kHalf ? FloatToHalf(values[k]) : words[k];
            out[2 * k] = static_cast<uint8_t>(w), out[2 * k + 1] = static_cast<uint8_t>(w >> 8);
          }
        }
        continue;
      }

      uint32_t r = (v & s.red_mask) >> s.red_shift, g = (v & s.green_mask) >> s.green_shift,
               b = (v & s.blue_mask) >> s.blue_shift;
      // Kept at the source's width, for the option that uses red as alpha.
      const uint32_t red_as_read = r;
      uint32_t a;
      // True only for alpha taken from the source pixel. The other ways of getting it either start
      // at the destination's width or do their own widening, so the loop below must not convert
      // them again.
      bool alpha_converts = false;
      if (o.transparent_to_alpha) {
        a = (r == key_r && g == key_g && b == key_b) ? 0 : full_alpha;
      } else if (o.use_alpha_image) {
        // Read at source column x even when the row is mirrored, so colour and alpha are mirrored
        // together.
        const uint32_t alpha_raw = ReadPixel(alpha_in + static_cast<ptrdiff_t>(x) * alpha_format->bytes_per_pixel,
                                             alpha_format->bytes_per_pixel);
        // The alpha image's red component serves as the alpha, looked up through the palette first
        // if that image has one.
        const uint32_t alpha_value = alpha_format->bit_depth == 8 ? alpha_format->palette[alpha_raw & 0xFF] : alpha_raw;
        a = (alpha_value & alpha_format->red_mask) >> alpha_format->red_shift;
        if (active) a = WidenTo(a, alpha_format->red_width, d.alpha_width);
      } else if (s.alpha_width == 0) {
        a = full_alpha;
      } else if (d.alpha_width == 0) {
        a = 0;
      } else {
        a = (v & s.alpha_mask) >> s.alpha_shift;
        alpha_converts = true;
      }
      if (o.alpha_from_red && !o.transparent_to_alpha) a = red_as_read, alpha_converts = false;

      // Byte channels have no masks: red is the first byte, then green, blue and alpha, each widened to 8 bits.
      if (IsChannelFormat(d)) {
        if (o.colour_off) r = g = b = 0;
        const uint32_t alpha = o.alpha_from_red     ? WidenTo(a, s.red_width, 8)
                               : s.alpha_width == 0 ? 0xFF
                                                    : WidenTo(a, s.alpha_width, 8);
        const uint32_t value = WidenTo(r, s.red_width, 8) | WidenTo(g, s.green_width, 8) << 8 |
                               WidenTo(b, s.blue_width, 8) << 16 | alpha << 24;
        // Red sits in the lowest byte, so a one-channel destination gets red alone and a
        // two-channel one red and green.
        WritePixel(out, destination_bytes, value);
        continue;
      }

      if (active) {
        const uint32_t source_values[4] = {r, g, b, a};
        const int sw[4] = {s.red_width, s.green_width, s.blue_width, s.alpha_width};
        const int dw[4] = {d.red_width, d.green_width, d.blue_width, d.alpha_width};
        const int ss[4] = {s.red_shift, s.green_shift, s.blue_shift, s.alpha_shift};
        uint32_t results[4];
        for (int k = 0; k < 4; ++k) {
          // This alpha is already the final number, as explained at alpha_converts.
          if (k == 3 && !alpha_converts) {
            results[k] = source_values[k];
            continue;
          }
          results[k] = WidenTo(source_values[k], sw[k], dw[k]);
          // Dithering matters only where bits are lost. The part that narrowing drops decides
          // whether the result goes up by one.
          if (o.dither != kDitherNone && sw[k] > dw[k] && dw[k] > 0) {
            const int dropped_width = sw[k] - dw[k];
            const uint32_t dropped_mask = WidthMax(dropped_width) << ss[k];
            const uint32_t dropped = (source_values[k] << ss[k]) & dropped_mask;
            bool up = false;
            if (o.dither == kDitherOrdered) {
              // With 3 bits dropped and a table value of 10, the threshold is 8 * 10 / 16 = 5, so
              // a dropped part of 6 rounds up and 5 does not. A dropped part of 0 never rounds up,
              // so exact colours stay even.
              const uint32_t threshold = ((1u << dropped_width) * kBayer[y & 3][x & 3] / 16) << ss[k];
              up = dropped > threshold;
            } else {
              // Adds up the dropped parts and rounds up whenever a whole step has gathered. With 3
              // bits dropped and 5 each time, the sums 5, 10, 7, 12 round up at 10 and 12 and keep
              // 2 and 4.
              carry[k] += dropped;
              if (carry[k] > dropped_mask) up = true, carry[k] &= dropped_mask;
            }
            // Without the cap a full channel would spill into the bits of its neighbour: 31 must
            // not become 32 in 5 bits.
            if (up) results[k] = std::min(results[k] + 1, WidthMax(dw[k]));
          }
        }
        r = results[0], g = results[1], b = results[2], a = results[3];
      }
      if (o.colour_off) r = g = b = 0;
      // The alpha mask cuts off whatever does not fit the channel, and a destination without alpha
      // gets no alpha bits at all.
      uint32_t value = (a << d.alpha_shift & (d.alpha_width ? d.alpha_mask : 0)) | b << d.blue_shift |
                       g << d.green_shift | r << d.red_shift;
      // Formats of two and four bytes get their unused bits from unused_mask; pixels of one and
      // three bytes are written as they stand.
      if (destination_int_bytes != 3 && destination_int_bytes != 1) value |= d.unused_mask;
      WritePixel(out, destination_int_bytes, value);
    }
  }
}

}  // namespace

// Tries the cases below from the most specific to the general rule and returns from the first that
// fits, so their order decides the result. Gives -1 for an empty rectangle or an unsupported 4-bit
// request and otherwise 0, except that the plain byte copy returns the largest byte copied. A
// positive result is therefore no failure. Source and destination must not overlap, because
// several cases use memcpy.
int ConvertColorFormatBlt(void* destination, int destination_pitch, const COLORFORMAT* destination_format,
                          const void* source, int source_pitch, const COLORFORMAT* source_format,
                          const void* alpha_pixels, int alpha_pitch, const COLORFORMAT* alpha_format, int destination_x,
                          int destination_y, const ImageRect* source_rect, int reverse, int transparent_to_alpha,
                          uint32_t transparent, int dither, int colour_off, int alpha_from_red, int skip_transparent,
                          int palette_match) {
  const COLORFORMAT& d = *destination_format;
  const COLORFORMAT& s = *source_format;
  const bool destination_alpha = d.alpha_width != 0, source_alpha = s.alpha_width != 0;
  // An alpha image counts only when the destination can hold alpha and the source has none of its
  // own.
  const bool use_alpha_image = destination_alpha && alpha_pixels && alpha_format && !source_alpha;
  // A colour key gives way to a source alpha, an alpha image and alpha taken from red.
  const bool keyed = transparent_to_alpha && destination_alpha && !source_alpha && !alpha_pixels && !alpha_from_red;
  // Mirrored copies write every pixel, so no case below sees both options at once.
  if (reverse) skip_transparent = 0;
  const int width = source_rect->right - source_rect->left, height = source_rect->bottom - source_rect->top;
  // Covers an inverted rectangle too, before anything is written.
  if (width <= 0 || height <= 0) return -1;
  Rows rows{static_cast<uint8_t*>(destination),
            destination_pitch,
            static_cast<const uint8_t*>(source),
            source_pitch,
            static_cast<const uint8_t*>(alpha_pixels),
            alpha_pitch,
            destination_x,
            destination_y,
            *source_rect,
            width,
            height,
            reverse != 0};
  GeneralOptions general{use_alpha_image, keyed, skip_transparent != 0, colour_off != 0, alpha_from_red != 0,
                         transparent,     dither};

  // 1. Wide channels: copied when the layouts are equal, else the general rule without keys or alpha images.
  if (IsWide(KindOf(s)) || IsWide(KindOf(d))) {
    const bool same = s.float_type == d.float_type && s.channel_bits == d.channel_bits &&
                      s.channel_count == d.channel_count && s.bytes_per_pixel == d.bytes_per_pixel;
    if (same && !keyed && !use_alpha_image && !colour_off && !alpha_from_red) {
      for (int y = 0; y < height; ++y)
        std::memcpy(rows.DestinationRow(y, d.bytes_per_pixel), rows.SourceRow(y, s.bytes_per_pixel),
                    static_cast<size_t>(width) * s.bytes_per_pixel);
      return 0;
    }
    // Cleared because RunGeneralRule would otherwise look at the masks and keys of formats that
    // have none.
    general.use_alpha_image = general.transparent_to_alpha = general.skip_transparent = false;
    RunGeneralRule(rows, d, s, alpha_format, general);
    return 0;
  }

  // 2. Two pixels a byte, the first in the low nibble.
  if (d.bit_depth == 4) {
    // An odd start column would fall in the middle of a byte, which this loop cannot write. Only
    // sources of 8 bits are packed.
    if (s.bit_depth != 8 || (destination_x & 1)) return -1;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, 1);
      uint8_t* out = static_cast<uint8_t*>(destination) +
                     static_cast<ptrdiff_t>(destination_y + y) * destination_pitch + destination_x / 2;
      int x = 0;
      // Indices 3 and 5 become 0x53. They have to be below 16, since nothing masks them.
      for (; x + 1 < width; x += 2) *out++ = static_cast<uint8_t>(in[x + 1] << 4 | in[x]);
      // With an odd width the last index gets a byte of its own, with 0 in the high nibble.
      if (x < width) *out = in[x];
    }
    return 0;
  }

  // 3. Between two different palettes, the nearest colour.
  if (palette_match && d.bit_depth == 8 && s.bit_depth == 8 && !reverse &&
      std::memcmp(d.palette, s.palette, sizeof d.palette) != 0) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, 1);
      uint8_t* out = rows.DestinationRow(y, 1);
      for (int x = 0; x < width; ++x) {
        const uint32_t entry = s.palette[in[x]];
        // Searched pixel by pixel. The entry is read as 0xRRGGBB, and an alpha of 0 is passed
        // along.
        out[x] = static_cast<uint8_t>(MakeColorFormatPixel(&d, entry >> 16 & 0xFF, entry >> 8 & 0xFF, entry & 0xFF, 0));
      }
    }
    return 0;
  }

  // 4. Into a palette from a deeper source: components passed to the nearest-colour search as they are.
  if (d.bit_depth == 8 && s.bit_depth != 8 && !alpha_from_red && !reverse) {
    if (s.bit_depth != 16 && s.bit_depth != 24 && s.bit_depth != 32) return 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, s.bytes_per_pixel);
      uint8_t* out = rows.DestinationRow(y, 1);
      for (int x = 0; x < width; ++x, in += s.bytes_per_pixel) {
        const uint32_t v = ReadPixel(in, s.bytes_per_pixel);
        out[x] = static_cast<uint8_t>(MakeColorFormatPixel(&d, static_cast<int>((v & s.red_mask) >> s.red_shift),
                                                           static_cast<int>((v & s.green_mask) >> s.green_shift),
                                                           static_cast<int>((v & s.blue_mask) >> s.blue_shift),
                                                           static_cast<int>((v & s.alpha_mask) >> s.alpha_shift)));
      }
    }
    return 0;
  }

  // 5. A plain byte copy, which reports the largest byte.
  if (d.bit_depth == 8 && s.bit_depth == 8 && !colour_off && !skip_transparent && !alpha_from_red && !reverse) {
    // The bytes go over as indices and are not matched to the destination's palette. Matching
    // happens only in case 3, when palette_match is set and the palettes differ.
    int highest = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, 1);
      std::memcpy(rows.DestinationRow(y, 1), in, static_cast<size_t>(width));
      for (int x = 0; x < width; ++x) highest = std::max<int>(highest, in[x]);
    }
    return highest;
  }

  const bool same_colour_layout = s.bit_depth == d.bit_depth && s.red_mask == d.red_mask &&
                                  s.green_mask == d.green_mask && s.blue_mask == d.blue_mask;
  const int bytes = s.bytes_per_pixel;

  // 6. The same layout: raw pixels, unused bits included.
  if (!keyed && !use_alpha_image && !colour_off && !alpha_from_red && !IsChannelFormat(s) && !IsChannelFormat(d) &&
      same_colour_layout && s.alpha_mask == d.alpha_mask) {
    // For skipping, `transparent` is a raw pixel of the source's layout, not 0xRRGGBB as in the
    // key-to-alpha cases. Pure red in R5G6B5 is 0xF800 here, and for a palette source it is an
    // index.
    const uint32_t key = transparent & DepthMask(s.bit_depth);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, bytes);
      uint8_t* out = rows.DestinationRow(y, bytes);
      if (!reverse && !skip_transparent) {
        std::memcpy(out, in, static_cast<size_t>(width) * bytes);
        continue;
      }
      for (int x = 0; x < width; ++x, in += bytes) {
        const uint32_t v = ReadPixel(in, bytes);
        if (skip_transparent && v == key) continue;
        // Reached when mirroring or when skipping a key; a plain copy has already been done a row
        // at a time.
        WritePixel(out + static_cast<ptrdiff_t>(rows.Column(x)) * bytes, bytes, v);
      }
    }
    return 0;
  }

  // 7. A colour key into the alpha bits of an otherwise equal layout. Only the colour bits are compared, so a key
  // never misses for want of an unused bit.
  if (keyed && !skip_transparent && !colour_off && !alpha_from_red && same_colour_layout) {
    const uint32_t colour = d.red_mask | d.green_mask | d.blue_mask;
    // Packed in the destination's format, which has the same colour bits as the source here.
    // 0xFF00FF becomes 0x7C1F for A1R5G5B5.
    const uint32_t key =
        MakeColorFormatPixel(&d, transparent >> 16 & 0xFF, transparent >> 8 & 0xFF, transparent & 0xFF, 255) & colour;
    // A 32-bit source gets all bits outside the colour set first, so whatever its unused byte held
    // does not reach the result. Into A8R8G8B8, 0x00123456 becomes 0xFF123456, while a pixel equal
    // to the key 0xFF00FF becomes 0x00FF00FF.
    const uint32_t outside = s.bit_depth == 32 ? ~colour : 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, bytes);
      uint8_t* out = rows.DestinationRow(y, bytes);
      for (int x = 0; x < width; ++x, in += bytes) {
        const uint32_t v = ReadPixel(in, bytes) | outside;
        const uint32_t value = (v & colour) == key ? v & ~d.alpha_mask : v | d.alpha_mask;
        WritePixel(out + static_cast<ptrdiff_t>(rows.Column(x)) * bytes, bytes, value);
      }
    }
    return 0;
  }

  // 8. The special cases of the common layouts.
  if (!skip_transparent && dither == kDitherNone && !colour_off && !alpha_from_red && !reverse && !alpha_pixels) {
    if (!keyed && RunByteCase(rows, d, s)) return 0;
    ShiftCase found;
    if (FindShiftCase(d, s, keyed, &found)) {
      RunShiftCase(rows, d, s, found, transparent);
      return 0;
    }
  }

  // 9. X8R8G8B8 over A8R8G8B8, skipping the key.
  if (skip_transparent && !keyed && !colour_off && !alpha_from_red && !reverse && !alpha_pixels &&
      LayoutOf(s) == Layout::kX8R8G8B8 && LayoutOf(d) == Layout::kA8R8G8B8) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rows.SourceRow(y, 4);
      uint8_t* out = rows.DestinationRow(y, 4);
      for (int x = 0; x < width; ++x, in += 4) {
        const uint32_t v = ReadPixel(in, 4);
        // Compares 24 bits, so the unused byte of the source cannot hide a match. Pixels that are
        // written become opaque.
        if ((v & 0xFFFFFF) != (transparent & 0xFFFFFF)) WritePixel(out + 4 * x, 4, v | 0xFF000000);
      }
    }
    return 0;
  }

  // Whatever is left, including dithered, mirrored and alpha-image conversions that need a change
  // of layout.
  RunGeneralRule(rows, d, s, alpha_format, general);
  return 0;
}

}  // namespace ReZev
