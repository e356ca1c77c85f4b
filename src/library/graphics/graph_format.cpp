/*
 * Chooses a texture format index from a description of a texture, and gives the pixel layout that
 * belongs to an index. The choice depends on the description alone: image type first, then channel
 * count, palette depth, draw target flag, float flag and bit depth. The layouts sit in a table
 * that is built at the first lookup and is read-only after that. Both halves share the same index
 * constants, so an offset added to a base index while choosing must match the order in which the
 * table is filled.
 */
#include "library/graphics/graph_format.h"

#include <array>

namespace ReZev {
namespace {

// Types count from 1, so type 1 becomes index 12 and type 11 becomes 22. Index 11 itself is
// kIndexA8R8G8B8Keyed.
constexpr int kFirstImageTypeIndex = 11;
constexpr uint8_t kLastImageType = 11;

enum : int {
  kIndexR5G6B5 = 6,
  kIndexX8R8G8B8 = 7,
  kIndexA4R4G4B4 = 8,
  kIndexA8R8G8B8 = 9,
  kIndexA1R5G5B5 = 10,
  kIndexA8R8G8B8Keyed = 11,
  kIndexRgba16 = 24,
  kIndexRgba16F = 25,
  kIndexRgba32F = 26,
  kIndexOneChannel = 27,
  kIndexTwoChannels = 31,
  kIndexTargetR5G6B5 = 35,
  kIndexTargetX8R8G8B8 = 36,
  kIndexTargetA8R8G8B8 = 37,
  kIndexTargetRgba16 = 38,
  kIndexTargetRgba16F = 39,
  kIndexTargetRgba32F = 40,
  kIndexTargetOneChannel = 41,
  kIndexTargetTwoChannels = 45,
};

/// Which of the four channel layouts: 0 8-bit, 1 16-bit, 2 16-bit float, 3 32-bit float.
[[nodiscard]] int ChannelVariant(const GRAPHFORMATDESC& d, int integer_threshold, int float_threshold) {
  // A stated channel width decides; the thresholds count only when channelBits is 0, and are then
  // compared with the depth of the whole pixel. One float channel with channelBits 0 and bitDepth
  // 32 is not below its threshold of 32, so it gives variant 3.
  if (d.floatFlag) {
    const bool narrow = d.channelBits ? d.channelBits < 32 : d.bitDepth < float_threshold;
    return narrow ? 2 : 3;
  }
  const bool narrow = d.channelBits ? d.channelBits < 16 : d.bitDepth < integer_threshold;
  return narrow ? 0 : 1;
}

// Used for four-channel formats, hence the fallback of 128 bits: four channels of 32.
[[nodiscard]] bool WideFloat(const GRAPHFORMATDESC& d) {
  return d.channelBits ? d.channelBits >= 32 : d.bitDepth >= 128;
}

// An entry without its present flag holds an empty layout, and the lookup gives null for it.
struct FormatTable {
  std::array<COLORFORMAT, kTextureFormatCount> formats{};
  std::array<bool, kTextureFormatCount> present{};
};

[[nodiscard]] FormatTable BuildTable() {
  FormatTable t;
  auto mask = [&](int index, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    (void)CreateColorFormat(&t.formats[index], bits, r, g, b, a);  // Fills the record; cannot fail.
    t.present[index] = true;
  };
  auto channels = [&](int index, int count, int bits, int is_float) {
    (void)CreateColorFormat(&t.formats[index], 0, 0, 0, 0, 0, count, bits, is_float);  // Fills the record; cannot fail.
    t.present[index] = true;
  };
  for (int type = 1; type <= kLastImageType; ++type) {
    const int index = kFirstImageTypeIndex + type;
    (void)CreateARGB8ColorFormat(&t.formats[index]);  // Fills the record; cannot fail.
    // Set after the ARGB8 fill, which writes the whole record and would otherwise undo these two
    // fields.
    t.formats[index].type = static_cast<uint8_t>(type);
    t.formats[index].bit_depth = static_cast<uint8_t>(type == 1 ? 4 : 8);
    t.present[index] = true;
  }
  mask(kIndexR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0);
  mask(kIndexTargetR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0);
  mask(kIndexX8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  mask(kIndexTargetX8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  mask(kIndexA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  for (int index : {kIndexA8R8G8B8, kIndexA8R8G8B8Keyed, kIndexTargetA8R8G8B8})
    mask(index, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  mask(kIndexA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  for (int index : {kIndexRgba16, kIndexTargetRgba16}) channels(index, 4, 16, 0);
  for (int index : {kIndexRgba16F, kIndexTargetRgba16F}) channels(index, 4, 16, 1);
  for (int index : {kIndexRgba32F, kIndexTargetRgba32F}) channels(index, 4, 32, 1);
  // Four consecutive entries follow each base, in the order of ChannelVariant's results 0 to 3.
  // One plain channel thus takes 27 to 30, and two take 31 to 34.
  for (int base : {kIndexOneChannel, kIndexTargetOneChannel, kIndexTwoChannels, kIndexTargetTwoChannels}) {
    const int count = base == kIndexOneChannel || base == kIndexTargetOneChannel ? 1 : 2;
    channels(base, count, 8, 0);
    channels(base + 1, count, 16, 0);
    channels(base + 2, count, 16, 1);
    channels(base + 3, count, 32, 1);
  }
  return t;
}

}  // namespace

int GetTextureFormatIndex(const GRAPHFORMATDESC* desc) {
  const GRAPHFORMATDESC& d = *desc;
  // Tested first, so an image type wins over channel counts, depths and the draw target flag.
  if (d.imageType >= 1 && d.imageType <= kLastImageType) return kFirstImageTypeIndex + d.imageType;
  if (d.channelCount == 1) {
    return (d.drawValidFlag ? kIndexTargetOneChannel : kIndexOneChannel) + ChannelVariant(d, 16, 32);
  }
  if (d.channelCount == 2) {
    return (d.drawValidFlag ? kIndexTargetTwoChannels : kIndexTwoChannels) + ChannelVariant(d, 32, 64);
  }
  // Palette depths give 0 to 5: even for 4 bits, odd for 8, so 8 bits with full alpha is 1 + 2 =
  // 3. The table has no layout for these.
  if (d.bitDepth == 4 || d.bitDepth == 8) {
    const int base = d.bitDepth == 4 ? 0 : 1;
    if (d.alphaChannelFlag) return base + 2;
    if (d.oneBitAlphaFlag) return base + 4;
    return base;
  }
  if (d.drawValidFlag) {
    if (d.floatFlag) return WideFloat(d) ? kIndexTargetRgba32F : kIndexTargetRgba16F;
    if (d.channelBits > 8) return kIndexTargetRgba16;
    if (d.alphaChannelFlag || d.oneBitAlphaFlag) return kIndexTargetA8R8G8B8;
    return d.bitDepth == 16 ? kIndexTargetR5G6B5 : kIndexTargetX8R8G8B8;
  }
  if (d.floatFlag) return WideFloat(d) ? kIndexRgba32F : kIndexRgba16F;
  if (d.channelBits > 8) return kIndexRgba16;
  // Full alpha is asked before one-bit alpha, so a description with both flags gets the full alpha
  // format.
  if (d.bitDepth == 16) return d.alphaChannelFlag ? kIndexA4R4G4B4 : d.oneBitAlphaFlag ? kIndexA1R5G5B5 : kIndexR5G6B5;
  return d.alphaChannelFlag ? kIndexA8R8G8B8 : d.oneBitAlphaFlag ? kIndexA8R8G8B8Keyed : kIndexX8R8G8B8;
}

const COLORFORMAT* GetTextureFormatColorFormat(int index) {
  // A function-local static is initialised once, even when several threads arrive together, so the
  // returned pointers stay valid until the program's static objects are destroyed.
  static const FormatTable table = BuildTable();
  if (index < 0 || index >= kTextureFormatCount || !table.present[index]) return nullptr;
  return &table.formats[index];
}

const COLORFORMAT* GetTextureFormatColorData(int alpha, int oneBitAlpha, int is32Bit, int drawValid) {
  // The zeroed fields skip the image type, channel and float branches. Alpha 1 with is32Bit 1 and
  // drawValid 0 therefore reaches index 9.
  GRAPHFORMATDESC desc{};
  desc.alphaChannelFlag = static_cast<uint8_t>(alpha);
  desc.oneBitAlphaFlag = static_cast<uint8_t>(oneBitAlpha);
  desc.bitDepth = static_cast<uint8_t>(is32Bit ? 32 : 16);
  desc.drawValidFlag = static_cast<uint8_t>(drawValid);
  return GetTextureFormatColorFormat(GetTextureFormatIndex(&desc));
}

}  // namespace ReZev
