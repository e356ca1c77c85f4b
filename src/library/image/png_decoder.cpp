// The own PNG decoder: the chunks are read in place, all image data is inflated in one run, and each row is
// unfiltered straight into the output format.
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "library/image/gray_sample.h"
#include "library/image/image_loaders.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};
// Two 4-byte sides and five single-byte fields.
constexpr size_t kIhdrSize = 13;

// The values are those of the colour type byte in IHDR.
enum PngColourType : uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };
// The values are those of the filter byte that starts each row.
enum PngFilter : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

// The spans point into the file's own bytes and copy nothing, so they are valid only while that
// data is.
struct PngChunks {
  std::span<const std::byte> ihdr, plte, trns;
  bool has_ihdr = false, has_plte = false, has_trns = false;  // Seen, whatever their lengths.
  bool has_idat = false;
  uint64_t idat_bytes = 0;
};

/// Visits the chunks in file order up to IEND; false when one runs past the end of the data.
template <class Visit>
[[nodiscard]] bool WalkChunks(std::span<const std::byte> file, Visit&& visit) {
  ByteReader in{file};
  // The signature is stepped over without being compared; LoadPngImage checks it before walking.
  in.Skip(kPngSignature.size());
  while (in.Ok() && in.Remaining() > 0) {
    const uint32_t length = in.BigEndianU32();
    const auto type = in.Text(4);
    const auto data = in.Bytes(length);
    in.Skip(4);  // CRC, not checked.
    // Checked before the visitor runs, so a visitor never sees a chunk that is cut, CRC included.
    // The false for a cut chunk is the same as for a visitor that stops; callers that care keep
    // their own state.
    if (!in.Ok()) return false;
    if (type == "IEND") return true;
    if (!visit(type, data)) return false;
  }
  // Data that ends exactly after a chunk counts as whole, even without IEND.
  return in.Ok();
}

// Picks whichever of left `a`, above `b` and upper left `c` lies nearest to a + b - c, with that
// estimate cancelled out of the differences. For 10, 20, 12 the distances are 8, 2 and 6, so 20 is
// chosen. Ties must go to `a`, then `b`, as the PNG format orders them; otherwise decoded rows
// drift from what was encoded.
[[nodiscard]] inline int Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/// How one layout of 8- or 16-bit samples lands in the output: where each sample channel goes, and what the
/// finished pixel adds (repeated grey, key alpha).
struct Key {
  // Compared with finished output bytes, except for grey below 8 bits, where `gray` is compared
  // with the raw sample before it is widened.
  uint8_t gray, red, green, blue;
};

// `Map` gives the output byte of each channel in file order: Layout<3, 2, 4, 2, 1, 0> reads three
// 16-bit channels and puts red in byte 2, green in byte 1 and blue in byte 0 of a 4-byte pixel.
template <int Channels, int SampleBytes, int OutBytes, int... Map>
struct Layout {
  static constexpr int kChannels = Channels, kSampleBytes = SampleBytes, kOutBytes = OutBytes;
  static constexpr int kMap[Channels] = {Map...};
};

// kRepeatGray copies byte 0 to bytes 1 and 2, kGrayKey does the same and adds alpha from the key,
// and kRgbKey adds only the alpha.
enum class Finish { kNone, kRepeatGray, kGrayKey, kRgbKey };

/// `zero_row` stands for the row above the first one: at least `pitch` zero bytes.
template <class L, Finish F>
void UnfilterRows(const uint8_t* raw, size_t raw_row_bytes, uint8_t* out, size_t pitch, int width, int height,
                  const uint8_t* zero_row, const Key& key) {
  // Unfiltering and conversion happen in one pass. PNG filters tie each byte to the same byte of
  // neighbouring pixels, so the high bytes of 16-bit samples can be undone without the low ones,
  // and only the high ones are read. `step` still counts both.
  constexpr int C = L::kChannels, SB = L::kSampleBytes, OB = L::kOutBytes, step = C * SB;
  for (int y = 0; y < height; ++y, raw += raw_row_bytes) {
    const uint8_t* in = raw + 1;
    uint8_t* row = out + static_cast<size_t>(y) * pitch;
    // Earlier rows are read back from the output, not from the raw data. This works because the
    // finishing step writes only bytes that no channel maps to, so the unfiltered values survive
    // it.
    const uint8_t* above = y > 0 ? row - pitch : zero_row;
    switch (raw[0]) {
      case kFilterSub: {
        // The pixel before the first counts as 0. The cast to a byte gives the modulo 256 that the
        // filters are defined with.
        uint8_t left[C] = {};
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < C; ++c)
            row[x * OB + L::kMap[c]] = left[c] = static_cast<uint8_t>(in[x * step + c * SB] + left[c]);
        break;
      }
      case kFilterUp:
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < C; ++c)
            row[x * OB + L::kMap[c]] = static_cast<uint8_t>(in[x * step + c * SB] + above[x * OB + L::kMap[c]]);
        break;
      case kFilterAverage: {
        int left[C] = {};
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < C; ++c) {
            // The neighbours are added as ints so that the ninth bit survives the halving: left
            // 200 and above 100 average 150, and a stored 120 makes 270, kept as 14.
            const int value =
                static_cast<uint8_t>(in[x * step + c * SB] + ((left[c] + above[x * OB + L::kMap[c]]) >> 1));
            row[x * OB + L::kMap[c]] = static_cast<uint8_t>(value);
            left[c] = value;
          }
        break;
      }
      case kFilterPaeth: {
        int left[C] = {}, corner[C] = {};
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < C; ++c) {
            const int up = above[x * OB + L::kMap[c]];
            const int value = static_cast<uint8_t>(in[x * step + c * SB] + Paeth(left[c], up, corner[c]));
            row[x * OB + L::kMap[c]] = static_cast<uint8_t>(value);
            left[c] = value;
            // Saved after it is used: the byte above this pixel is the upper left one of the next.
            corner[c] = up;
          }
        break;
      }
      default:  // None, and a filter type past the known ones: the row is used as stored.
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < C; ++c) row[x * OB + L::kMap[c]] = in[x * step + c * SB];
        break;
    }
    // Runs once the whole row is unfiltered and is compiled out for layouts that need nothing
    // added.
    if constexpr (F != Finish::kNone) {
      for (int x = 0; x < width; ++x) {
        uint8_t* p = row + x * OB;
        if constexpr (F == Finish::kRepeatGray || F == Finish::kGrayKey) p[1] = p[2] = p[0];
        if constexpr (F == Finish::kGrayKey) p[3] = p[0] == key.gray ? 0 : 255;
        if constexpr (F == Finish::kRgbKey) p[3] = p[2] == key.red && p[1] == key.green && p[0] == key.blue ? 0 : 255;
      }
    }
  }
}

/// Undoes the filters of packed rows in place, one byte being "one pixel earlier"; a row of an unknown filter type
/// stays as stored.
void UnfilterPackedRows(uint8_t* raw, size_t raw_row_bytes, int height) {
  const size_t bytes = raw_row_bytes - 1;
  // The order from top to bottom matters, since the row above must already be unfiltered when this
  // one reads it.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw + static_cast<size_t>(y) * raw_row_bytes;
    uint8_t* in = row + 1;
    const uint8_t* above = y > 0 ? in - raw_row_bytes : nullptr;
    switch (row[0]) {
      case kFilterSub:
        for (size_t i = 1; i < bytes; ++i) in[i] = static_cast<uint8_t>(in[i] + in[i - 1]);
        break;
      // The first row has nothing above, which counts as zeros, so it is already correct as
      // stored.
      case kFilterUp:
        if (above)
          for (size_t i = 0; i < bytes; ++i) in[i] = static_cast<uint8_t>(in[i] + above[i]);
        break;
      case kFilterAverage:
        for (size_t i = 0; i < bytes; ++i)
          in[i] = static_cast<uint8_t>(in[i] + (((i ? in[i - 1] : 0) + (above ? above[i] : 0)) >> 1));
        break;
      // The upper left byte exists only when there is both a row above and a byte to the left;
      // missing neighbours count as 0.
      case kFilterPaeth:
        for (size_t i = 0; i < bytes; ++i)
          in[i] = static_cast<uint8_t>(in[i] +
                                       Paeth(i ? in[i - 1] : 0, above ? above[i] : 0, i && above ? above[i - 1] : 0));
        break;
      default:
        break;
    }
  }
}

#if defined(__SSE2__)
/// Filters of 8-bit RGBA rows undone in place, a pixel a register; the raw rows keep their R, G, B, A order. A row
/// of an unknown filter type stays as stored.
void UnfilterRgba8Rows(uint8_t* raw, size_t raw_row_bytes, int width, int height, const uint8_t* zero_row) {
  const __m128i zero = _mm_setzero_si128();
  // Spreads four bytes over 16-bit lanes, so that sums and differences of bytes neither wrap nor
  // lose their sign. The memcpy allows any alignment, which is needed because the filter byte
  // shifts every row by one.
  auto load = [](const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
  };
  // The packing saturates instead of wrapping, so callers must reduce the lanes to 0..255 first.
  auto store = [](uint8_t* p, __m128i v) {
    const int32_t x = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
    std::memcpy(p, &x, 4);
  };
  const size_t bytes = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = raw + static_cast<size_t>(y) * raw_row_bytes;
    uint8_t* in = row + 1;
    const uint8_t* above = y > 0 ? in - raw_row_bytes : zero_row;
    switch (row[0]) {
      case kFilterSub:
        // Goes byte by byte from the second pixel on, because each result feeds the one four bytes
        // later; the first pixel has no left neighbour and stays.
        for (size_t i = 4; i < bytes; ++i) in[i] = static_cast<uint8_t>(in[i] + in[i - 4]);
        break;
      case kFilterUp:
        for (size_t i = 0; i < bytes; ++i) in[i] = static_cast<uint8_t>(in[i] + above[i]);
        break;
      case kFilterAverage: {
        __m128i left = zero;
        const __m128i low = _mm_set1_epi16(0xFF);
        for (size_t i = 0; i < bytes; i += 4) {
          const __m128i sum = _mm_add_epi16(left, load(above + i));
          // The mask takes the sum modulo 256; without it `store` would turn 270 into 255 instead
          // of 14.
          left = _mm_and_si128(_mm_add_epi16(load(in + i), _mm_srli_epi16(sum, 1)), low);
          store(in + i, left);
        }
        break;
      }
      case kFilterPaeth: {
        __m128i a = zero, c = zero;
        const __m128i low = _mm_set1_epi16(0xFF);
        // SSE2 has no absolute value for 16-bit lanes, so the larger of v and -v is taken.
        auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        auto choose = [](__m128i mask, __m128i yes, __m128i no) {
          return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
        };
        for (size_t i = 0; i < bytes; i += 4) {
          const __m128i b = load(above + i);
          // The same distances as in Paeth, for four channels at once: b - c, a - c, and their
          // sum, which equals a + b - 2c.
          const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
          const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
          const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
          // Later choices override earlier ones, so testing c, then b, then a gives ties to a
          // first and b second, as Paeth does.
          __m128i nearest = choose(_mm_cmpeq_epi16(pc, smallest), c, b);
          nearest = choose(_mm_cmpeq_epi16(pb, smallest), b, nearest);
          nearest = choose(_mm_cmpeq_epi16(pa, smallest), a, nearest);
          a = _mm_and_si128(_mm_add_epi16(load(in + i), nearest), low);
          store(in + i, a);
          c = b;
        }
        break;
      }
      default:
        break;
    }
  }
}
#endif

// Feeds the IDAT chunks one after another into a single zlib stream, since a PNG may split its
// data anywhere. It succeeds only when the stream ends and has filled `raw` exactly.
[[nodiscard]] bool Inflate(std::span<const std::byte> file, std::span<uint8_t> raw) {
  // The zeroed record gives zlib null allocator pointers, which select its own.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = raw.data();
  // The cast keeps the value because LoadPngImage limits the raw size to kMaxDecodedImageBytes,
  // 2^28.
  z.avail_out = static_cast<uInt>(raw.size());
  int result = Z_OK;
  const bool walked = WalkChunks(file, [&](std::string_view type, std::span<const std::byte> data) {
    if (type != "IDAT") return true;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    result = inflate(&z, Z_NO_FLUSH);
    // Anything but Z_OK stops the walk, including the normal Z_STREAM_END. That is why a walk
    // reported as false is still accepted below when the stream has ended.
    return result == Z_OK;
  });
  const bool complete = result == Z_STREAM_END && z.total_out == raw.size();
  inflateEnd(&z);
  return (walked || result == Z_STREAM_END) && complete;
}

}  // namespace

bool PngChunksLieInTheFile(std::span<const std::byte> file) {
  // The visitor accepts everything, so the answer depends on the chunk lengths alone.
  return WalkChunks(file, [](std::string_view, std::span<const std::byte>) { return true; });
}

bool PngImageDataCanFill(std::span<const std::byte> file) {
  std::span<const std::byte> ihdr;
  uint64_t idat_bytes = 0;
  // The chunks before one that is cut still count: this is a lower bound.
  (void)WalkChunks(file, [&](std::string_view type, std::span<const std::byte> data) {
    if (type == "IHDR") ihdr = data;
    if (type == "IDAT") idat_bytes += data.size();
    return true;
  });
  if (ihdr.size() < kIhdrSize) return true;
  ByteReader in{ihdr};
  const uint64_t width = in.BigEndianU32(), height = in.BigEndianU32();
  const uint8_t depth = in.U8(), colour_type = in.U8();
  // Unknown colour types count as one channel, which keeps the estimate low and leaves their
  // refusal to the decoder.
  const int channels = colour_type == kRgb ? 3 : colour_type == kGrayAlpha ? 2 : colour_type == kRgba ? 4 : 1;
  // Every pass of an interlaced image packs its pixels too, so the packed pixels alone are a lower bound. Sides
  // below 2^32 keep their product inside 64 bits; one past 2^40 bytes is beyond any file.
  const uint64_t eighths = width * height / 8;
  if (eighths > uint64_t{1} << 40) return false;
  // For 100 x 100 RGBA at depth 8, `eighths` is 1250 and the pixels need 1250 * 8 * 4 = 40000
  // bytes, so at least 38 bytes of image data must be there. Rounding down above only lowers the
  // demand.
  return DeflateCanHold(idat_bytes, eighths * depth * channels);
}

int LoadPngImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  // Only memory streams are decoded here; any other source is refused before its bytes are looked
  // at.
  if (!input.InPlace()) return -1;
  const auto file = input.Bytes();
  if (file.size() < kPngSignature.size() || std::memcmp(file.data(), kPngSignature.data(), kPngSignature.size()) != 0)
    return -1;

  PngChunks chunks;
  bool repeated = false;
  // A cut chunk ends the walk; what came before it is decoded, and the inflater finds what is missing.
  (void)WalkChunks(file, [&](std::string_view type, std::span<const std::byte> data) {
    if (type == "IHDR") {
      // `exchange` returns the earlier flag, so `repeated` turns true on the second chunk of the
      // kind and the walk stops. A repeated tRNS is not refused: the last one counts.
      repeated |= std::exchange(chunks.has_ihdr, true);
      chunks.ihdr = data;
    } else if (type == "PLTE") {
      repeated |= std::exchange(chunks.has_plte, true);
      chunks.plte = data;
    } else if (type == "tRNS") {
      chunks.has_trns = true;
      chunks.trns = data;
    } else if (type == "IDAT") {
      chunks.has_idat = true;
      chunks.idat_bytes += data.size();
    }
    return !repeated;
  });
  if (repeated || chunks.ihdr.size() < kIhdrSize || !chunks.has_idat) return -1;
  ByteReader ihdr{chunks.ihdr};
  const uint32_t width = ihdr.BigEndianU32(), height = ihdr.BigEndianU32();
  const uint8_t depth = ihdr.U8(), colour_type = ihdr.U8(), compression = ihdr.U8(), filter = ihdr.U8(),
                interlace = ihdr.U8();
  // Interlaced images are refused here, and the code below relies on it: it expects one run of
  // full-width rows.
  if (compression != 0 || filter != 0 || interlace != 0) return -1;
  // Each side alone within the limit, so that no product below can wrap.
  if (width == 0 || height == 0 || width > kMaxDecodedImageBytes || height > kMaxDecodedImageBytes) return -1;

  int channels;
  switch (colour_type) {
    case kGray:
      channels = 1;
      break;
    case kRgb:
      channels = 3;
      break;
    case kPalette:
      channels = 1;
      break;
    case kGrayAlpha:
      channels = 2;
      break;
    case kRgba:
      channels = 4;
      break;
    default:
      return -1;
  }
  const bool depth_ok = colour_type == kGray ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
                        : colour_type == kPalette ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                                                  : (depth == 8 || depth == 16);
  if (!depth_ok) return -1;
  // A key too short to hold its colour is no key; a palette's alphas are there even when none is listed.
  const bool keyed = (colour_type == kGray && chunks.trns.size() >= 2) ||
                     (colour_type == kRgb && chunks.trns.size() >= 6) || (colour_type == kPalette && chunks.has_trns);

  // This is the caller's record, so a failure further down may leave the format filled in while
  // `pixels` and the sizes are untouched.
  COLORFORMAT& f = image->format;
  Key key{};
  // Does no bounds check of its own; each use follows a test of the chunk's length, directly or
  // through `keyed`.
  const auto trns = [&](size_t i) { return static_cast<uint8_t>(chunks.trns[i]); };
  int out_bytes;
  if (colour_type == kPalette) {
    if (!chunks.has_plte) return -1;
    (void)CreatePal8ColorFormat(&f, keyed);  // Fills the record; cannot fail.
    // A depth of 2 gives 4 entries, so every sample that can be unpacked has its colour.
    const int entries = 1 << depth;
    f.highest_palette_index = entries - 1;
    // Entries that a short PLTE leaves out are black.
    for (int i = 0; i < entries; ++i) {
      const size_t at = static_cast<size_t>(i) * 3;
      f.palette[i] = at + 3 <= chunks.plte.size() ? static_cast<uint32_t>(chunks.plte[at]) << 16 |
                                                        static_cast<uint32_t>(chunks.plte[at + 1]) << 8 |
                                                        static_cast<uint32_t>(chunks.plte[at + 2])
                                                  : 0;
    }
    // Covers all 256 entries and not just those in use. With a tRNS chunk, entries past its end
    // are opaque; without one, every alpha is 0.
    for (int i = 0; i < 256; ++i) {
      const uint32_t alpha = !keyed ? 0 : static_cast<size_t>(i) < chunks.trns.size() ? trns(i) : 255;
      f.palette[i] = (f.palette[i] & 0x00FFFFFF) | alpha << 24;
    }
    out_bytes = 1;
  } else if (colour_type == kGray && !keyed) {
    (void)CreateGrayColorFormat(&f);  // Fills the record; cannot fail.
    out_bytes = 1;
  } else if (colour_type == kRgb && !keyed) {
    (void)CreateFullColorFormat(&f);  // Fills the record; cannot fail.
    out_bytes = 3;
  } else {
    (void)CreateARGB8ColorFormat(&f);  // Fills the record; cannot fail.
    out_bytes = 4;
    // A tRNS sample takes two bytes, high one first. At depth 16 the high byte is used, matching
    // the byte that UnfilterRows keeps; at lower depths the value sits in the second byte.
    if (keyed && colour_type == kGray) key.gray = depth == 16 ? trns(0) : trns(1);
    if (keyed && colour_type == kRgb) {
      // Picks the high or the low byte of each of the three 2-byte samples, as for grey above.
      const int high = depth == 16 ? 0 : 1;
      key.red = trns(high), key.green = trns(2 + high), key.blue = trns(4 + high);
    }
  }

  const uint64_t bits_per_pixel = uint64_t{depth} * channels;
  // One filter byte, then the packed pixels rounded up to whole bytes: 5 grey pixels of 2 bits are
  // 10 bits, so 1 + 17 / 8 = 3 bytes.
  const uint64_t raw_row = 1 + (width * bits_per_pixel + 7) / 8;
  const uint64_t raw_size = raw_row * height;
  const uint64_t pitch = uint64_t{width} * out_bytes;
  // Both the filtered data and the finished pixels must fit the limit, and the compressed data
  // must be long enough to produce the rows. All of this is settled before anything is allocated.
  if (static_cast<int64_t>(raw_size) > kMaxDecodedImageBytes ||
      static_cast<int64_t>(pitch * height) > kMaxDecodedImageBytes || !DeflateCanHold(chunks.idat_bytes, raw_size))
    return -1;
  // Neither large buffer needs zeroing: Inflate fills `raw` completely or fails, and the loops
  // below write every output byte. Only `zero_row` relies on the default zeroing.
  OwnedPixels pixels{static_cast<size_t>(pitch * height), false};
  OwnedPixels raw_rows{static_cast<size_t>(raw_size), false};
  OwnedPixels zero_row{static_cast<size_t>(pitch)};
  if (!pixels || !raw_rows || !zero_row) return -1;
  const std::span<uint8_t> raw{raw_rows.get(), static_cast<size_t>(raw_size)};
  if (!Inflate(file, raw)) return -1;

  uint8_t* out = pixels.get();
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  const size_t out_pitch = static_cast<size_t>(pitch);
  if (depth < 8) {
    // Filters work on packed bytes, so pixels below 8 bits are unfiltered in the raw buffer first
    // and split into samples afterwards.
    UnfilterPackedRows(raw.data(), raw_row, h);
    const uint8_t mask = static_cast<uint8_t>((1 << depth) - 1);
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = raw.data() + y * raw_row + 1;
      uint8_t* row = out + y * out_pitch;
      for (int x = 0; x < w; ++x) {
        const int bit = x * depth;
        // The leftmost pixel sits in the highest bits. At depth 2, pixel 1 starts at bit 2, so the
        // byte is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const uint8_t sample = in[bit / 8] >> (8 - depth - bit % 8) & mask;
        if (colour_type == kPalette) {
          row[x] = sample;
        } else if (!keyed) {
          row[x] = WidenGray(sample, depth);
        } else {
          uint8_t* p = row + 4 * x;
          p[0] = p[1] = p[2] = WidenGray(sample, depth);
          // The key is compared with the raw sample, because that is the scale in which tRNS gives
          // it.
          p[3] = sample == key.gray ? 0 : 255;
        }
      }
    }
  } else {
    const bool wide = depth == 16;
    const uint8_t* r = raw.data();
    switch (colour_type) {
      case kGray:
      case kPalette:
        // One output byte means plain grey or palette indices, which are both stored as they come.
        // The other branch is reached only by grey with a key.
        if (out_bytes == 1) {
          wide ? UnfilterRows<Layout<1, 2, 1, 0>, Finish::kNone>(r, raw_row, out, out_pitch, w, h, zero_row.get(), key)
               : UnfilterRows<Layout<1, 1, 1, 0>, Finish::kNone>(r, raw_row, out, out_pitch, w, h, zero_row.get(), key);
        } else {
          wide ? UnfilterRows<Layout<1, 2, 4, 0>, Finish::kGrayKey>(r, raw_row, out, out_pitch, w, h, zero_row.get(),
                                                                    key)
               : UnfilterRows<Layout<1, 1, 4, 0>, Finish::kGrayKey>(r, raw_row, out, out_pitch, w, h, zero_row.get(),
                                                                    key);
        }
        break;
      case kRgb:
        if (out_bytes == 3) {
          wide ? UnfilterRows<Layout<3, 2, 3, 2, 1, 0>, Finish::kNone>(r, raw_row, out, out_pitch, w, h, zero_row.get(),
                                                                       key)
               : UnfilterRows<Layout<3, 1, 3, 2, 1, 0>, Finish::kNone>(r, raw_row, out, out_pitch, w, h, zero_row.get(),
                                                                       key);
        } else {
          wide ? UnfilterRows<Layout<3, 2, 4, 2, 1, 0>, Finish::kRgbKey>(r, raw_row, out, out_pitch, w, h,
                                                                         zero_row.get(), key)
               : UnfilterRows<Layout<3, 1, 4, 2, 1, 0>, Finish::kRgbKey>(r, raw_row, out, out_pitch, w, h,
                                                                         zero_row.get(), key);
        }
        break;
      case kGrayAlpha:
        // Grey goes to byte 0 and alpha to byte 3; the finishing step then copies the grey into
        // bytes 1 and 2.
        wide ? UnfilterRows<Layout<2, 2, 4, 0, 3>, Finish::kRepeatGray>(r, raw_row, out, out_pitch, w, h,
                                                                        zero_row.get(), key)
             : UnfilterRows<Layout<2, 1, 4, 0, 3>, Finish::kRepeatGray>(r, raw_row, out, out_pitch, w, h,
                                                                        zero_row.get(), key);
        break;
      default:
#if defined(__SSE2__)
        if (!wide) {
          // The most common layout: unfiltered in place, then turned from R, G, B, A into B, G, R, A.
          UnfilterRgba8Rows(raw.data(), raw_row, w, h, zero_row.get());
          for (int y = 0; y < h; ++y) {
            const uint8_t* in = raw.data() + y * raw_row + 1;
            uint8_t* row = out + y * out_pitch;
            for (int x = 0; x < w; ++x) {
              uint32_t v;
              std::memcpy(&v, in + 4 * x, 4);
              // Green and alpha stay while red and blue change places: 0x80332211 becomes
              // 0x80112233.
              v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
              std::memcpy(row + 4 * x, &v, 4);
            }
          }
          break;
        }
#endif
        // Reached by 16-bit RGBA, and by 8-bit RGBA as well where SSE2 is not available.
        wide ? UnfilterRows<Layout<4, 2, 4, 2, 1, 0, 3>, Finish::kNone>(r, raw_row, out, out_pitch, w, h,
                                                                        zero_row.get(), key)
             : UnfilterRows<Layout<4, 1, 4, 2, 1, 0, 3>, Finish::kNone>(r, raw_row, out, out_pitch, w, h,
                                                                        zero_row.get(), key);
        break;
    }
  }
  image->width = w, image->height = h, image->pitch = static_cast<int>(pitch);
  // Hands the buffer to the image, so the destructor of `pixels` frees nothing; the raw rows and
  // the zero row are still freed on return.
  image->pixels = pixels.release();
  return 0;
}

}  // namespace ReZev
