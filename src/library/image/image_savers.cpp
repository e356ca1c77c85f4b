// The four image writers: BMP and DDS of our own, JPEG and PNG through their codec libraries.
#include "library/image/image_savers.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "library/base/byte_writer.h"
#include "library/base/log.h"
#include "library/image/block_image.h"
#include "library/image/image_file_writer.h"
#include "library/image/jpeg_library.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

// The row offset is computed in ptrdiff_t, so a large `y` times the pitch does not overflow int.
// Stepping by pitch rather than by width skips any padding between rows.
[[nodiscard]] const uint8_t* Row(const BASEIMAGE* image, int y) {
  return static_cast<const uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
}

// Joins the bytes low one first whatever the machine's own order: 0x34, 0x12 with `bytes` 2 gives
// 0x1234. `bytes` must not exceed 4, the width of the result.
[[nodiscard]] uint32_t ReadLittle(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

/// A component as a byte: a float image's levels below 0 and above 1 are saved as the nearest level a byte holds.
[[nodiscard]] uint8_t ByteLevel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

/// Red, green, blue, and alpha when `with_alpha`, for every pixel of row `y`.
void RowComponents(BASEIMAGE* image, int y, bool with_alpha, uint8_t* out) {
  // `out` needs room for 3 bytes a pixel, or 4 with alpha. The components are packed without row
  // padding, which is the form both codecs are handed.
  for (int x = 0; x < image->width; ++x) {
    int r = 0, g = 0, b = 0, a = 0;
    (void)GetBaseImagePixelRGBA(image, x, y, &r, &g, &b, &a);  // Inside a usable image, every pixel reads.
    *out++ = ByteLevel(r), *out++ = ByteLevel(g), *out++ = ByteLevel(b);
    if (with_alpha) *out++ = ByteLevel(a);
  }
}

// An image with pixels to save, block-compressed ones unpacked.
[[nodiscard]] bool Usable(BASEIMAGE* image) {
  // The checks run left to right, so an image without pixels or with an empty side never reaches
  // the decompression. Unpacking in place changes the layout, so the writers call this before they
  // look at `format`.
  return image->pixels && image->width > 0 && image->height > 0 && DecompressBlockBaseImage(image, 1) == 0;
}

// Whether the pixel reader gives every pixel of the layout: one whose pixels it cannot read is refused, not saved
// black. Integer channels have no masks and no palette, so the reader finds no colour in them at any width.
[[nodiscard]] bool EveryPixelReads(const COLORFORMAT& f) {
  // A float layout is judged by its channel width alone. Anything else passes only without integer
  // channels and at 1 to 4 bytes a pixel, so 8-bit integer channels are refused here although the
  // DDS writer takes them.
  if (f.float_type) return f.channel_bits == 16 || f.channel_bits == 32;
  return f.channel_count == 0 && f.bytes_per_pixel >= 1 && f.bytes_per_pixel <= 4;
}

// The 14-byte file header plus the 40-byte info header.
constexpr uint32_t kBmpHeadersSize = 54;
// 256 entries of 4 bytes.
constexpr uint32_t kBmpPaletteSize = 1024;

}  // namespace

// Builds the headers and all pixel rows in memory and opens the file last, so a refused layout or
// a failed allocation returns before the path is touched.
int SaveBaseImageToBmp(const char16_t* path, BASEIMAGE* image) {
  if (!Usable(image)) return -1;
  const COLORFORMAT& f = image->format;
  // One 8-bit integer channel is also 8 bits deep but has no palette, so `channel_count` must be 0
  // for the pixels to be taken as palette indices.
  const bool eight = f.bit_depth == 8 && f.channel_count == 0;
  if (!eight && f.bit_depth != 16 && f.bit_depth != 24 && f.bit_depth != 32) return -1;
  const int width = image->width, height = image->height;
  // BMP rows are padded to a multiple of 4 bytes. For a width of 5, an indexed row takes (5 + 3) &
  // ~3 = 8 bytes and a 24-bit row (15 + 3) & ~3 = 16.
  const uint32_t row_size = eight ? (width + 3u) & ~3u : (width * 3u + 3u) & ~3u;
  const uint32_t data_offset = kBmpHeadersSize + (eight ? kBmpPaletteSize : 0);
  const size_t pixel_bytes = size_t{row_size} * height;
  // The two headers and the palette, in the file's layout.
  OwnedPixels header{data_offset};
  if (!header) {
    (void)LogWriteUtf16(u"BITMAPINFO構造体用メモリの確保に失敗しました\n");
    return -1;
  }
  // OwnedPixels zeroes its memory by default, so the padding at the end of each row is 0 without
  // being written.
  OwnedPixels pixels{pixel_bytes};
  if (!pixels) {
    (void)LogWriteUtf16(u"グラフィック保存用メモリの確保に失敗しました\n");
    return -1;
  }
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = Row(image, y);
    // Rows are stored bottom-up: with a height of 3, row 0 lands in the last slot, 3 - 1 - 0 = 2.
    uint8_t* out = pixels.get() + size_t{row_size} * (height - 1 - y);
    if (eight) {
      std::memcpy(out, in, static_cast<size_t>(width));
      continue;
    }
    const int bytes = f.bytes_per_pixel;
    // These masks describe the little-endian value, not the order in memory. A red mask of
    // 0xFF0000 puts blue in the first byte, which is already the order a BMP pixel has, while
    // `bgr_bytes` below needs its outer bytes swapped.
    const bool rgb_bytes = f.red_mask == 0xFF0000 && f.green_mask == 0xFF00 && f.blue_mask == 0xFF;
    const bool bgr_bytes = f.red_mask == 0xFF && f.green_mask == 0xFF00 && f.blue_mask == 0xFF0000;
    for (int x = 0; x < width; ++x, out += 3) {
      const uint8_t* p = in + static_cast<ptrdiff_t>(x) * bytes;
      // Only 4-byte pixels take this swap. A 3-byte pixel with the same masks matches no shortcut
      // and goes through the general reader at the end of the chain.
      if (bytes == 4 && bgr_bytes) {
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      } else if ((bytes == 4 || bytes == 3) && rgb_bytes) {
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      } else if (bytes == 2) {
        const uint32_t v = ReadLittle(p, 2);
        // Moves a component's highest bit to bit 7 of the byte: a 5-bit 31 becomes 31 << 3 = 248,
        // and a component wider than 8 bits loses its low bits. A channel of width 0 is absent and
        // gives 0.
        auto top = [v](uint32_t mask, int shift, int width_bits) {
          if (width_bits == 0) return uint8_t{0};
          const uint32_t component = (v & mask) >> shift;
          return static_cast<uint8_t>(width_bits <= 8 ? component << (8 - width_bits) : component >> (width_bits - 8));
        };
        out[0] = top(f.blue_mask, f.blue_shift, f.blue_width);
        out[1] = top(f.green_mask, f.green_shift, f.green_width);
        out[2] = top(f.red_mask, f.red_shift, f.red_width);
      } else {
        int r = 0, g = 0, b = 0;
        (void)GetBaseImagePixelRGBA(image, x, y, &r, &g, &b, nullptr);  // As above.
        out[0] = ByteLevel(b), out[1] = ByteLevel(g), out[2] = ByteLevel(r);
      }
    }
  }
  uint8_t* head = header.get();
  // Writes low byte first and advances `head`, which is captured by reference, so the order of the
  // calls below is the layout of the file.
  auto put = [&head](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *head++ = static_cast<uint8_t>(value >> (8 * i));
  };
  // The shift binds tighter than the or: the value is 0x4D42, written as the bytes 'B' and 'M'.
  put('B' | 'M' << 8, 2);
  put(static_cast<uint32_t>(data_offset + pixel_bytes), 4);
  put(0, 4);
  // The pixels start at 54, or at 54 + 1024 = 1078 when a palette lies between.
  put(data_offset, 4);
  put(40, 4);
  put(static_cast<uint32_t>(width), 4);
  // A positive height tells readers that the rows run bottom-up, matching the copy loop above.
  put(static_cast<uint32_t>(height), 4);
  put(1, 2);
  put(eight ? 8 : 24, 2);
  // The zeroed allocation lets these fields be skipped instead of written. 30 bytes are out so
  // far, so the cursor lands on 54, where the palette begins.
  head += 24;  // Compression and the rest of the header: 0.
  if (eight)
    for (const uint32_t entry : f.palette) put(entry & 0x00FFFFFF, 4);
  ImageFileWriter file{path};
  if (!file.IsOpen()) {
    (void)LogWriteUtf16(u"ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  // The writes are not checked one by one; the answer of Finish decides the result.
  file.Write(header.get(), data_offset);
  file.Write(pixels.get(), pixel_bytes);
  return file.Finish() ? 0 : -1;
}

namespace {

// The mip variant adds 0x20000, the DDS header bit that declares the level count to be present.
constexpr uint32_t kSaveFlags = 0x100F, kSaveFlagsMip = 0x2100F;
constexpr uint32_t kSaveCaps = 0x1000, kSaveCapsMip = 0x401008, kSaveCapsAlpha = 0x2;
// The cube map bit 0x200 together with the six face bits 0x400 to 0x8000, so all six faces must be
// in the file.
constexpr uint32_t kSaveCubeFaces = 0xFE00;

// The fields stand in the order of the DDS header, after its size field. The table and the braced
// values in ChooseDdsFormat rely on this order.
struct DdsPixelFormat {
  uint32_t flags, four_cc, bits, red, green, blue, alpha;
};

/// False, with the message logged, for a layout DDS cannot hold.
[[nodiscard]] bool ChooseDdsFormat(const COLORFORMAT& f, DdsPixelFormat* out) {
  *out = {};
  // Float and 16-bit integer channels cannot be described by masks here, so they are named by a
  // numeric format code in the four-character field.
  if (f.channel_count != 0 && (f.float_type || f.channel_bits == 16)) {
    // Indexed by channel count minus one: four half-float channels take kHalf[3] = 113. The 0 in
    // third place is never used, as `count_ok` refuses three channels.
    static constexpr uint32_t kHalf[] = {111, 112, 0, 113}, kSingle[] = {114, 115, 0, 116}, kWord[] = {81, 34, 0, 36};
    const int count = f.channel_count;
    const bool count_ok = count == 1 || count == 2 || count == 4;
    if (f.float_type && f.channel_bits != 16 && f.channel_bits != 32) {
      (void)LogWriteUtf16(u"ＤＤＳセーブエラー：非対応のfloat型ビット数です\n");
      return false;
    }
    if (!count_ok) {
      (void)LogWriteUtf16(f.float_type
                              ? u"ＤＤＳセーブエラー：非対応のfloat型チャンネル数です\n"
                              : u"ＤＤＳセーブエラー：非対応の整数型1チャンネル16ビットの型チャンネル数です\n");
      return false;
    }
    const uint32_t* codes = !f.float_type ? kWord : f.channel_bits == 16 ? kHalf : kSingle;
    out->flags = 4, out->four_cc = codes[count - 1];
    return true;
  }
  if (f.channel_count != 0) {
    // The upper limit on the channel count keeps the index into `kBytes` inside its four entries.
    if (f.channel_bits != 8 || f.channel_count > 4) return false;
    static constexpr DdsPixelFormat kBytes[] = {
        {0x40, 0, 8, 0xFF, 0, 0, 0},
        {0x40, 0, 16, 0xFF00, 0xFF, 0, 0},
        {0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    };
    *out = kBytes[f.channel_count - 1];
    return true;
  }
  // Masked layouts pass their own masks through. Alpha turns the flags from 0x40 into 0x41, and
  // SaveBaseImageToDds compares with exactly that value to add kSaveCapsAlpha.
  if (f.bit_depth == 0) return false;
  *out = {f.alpha_width ? 0x41u : 0x40u, 0, f.bit_depth, f.red_mask, f.green_mask, f.blue_mask, f.alpha_mask};
  return true;
}

}  // namespace

// The header describes `images[0]` only, so the other images must share its format, and their
// sizes must follow from it as faces and successive levels do.
int SaveBaseImageToDds(const char16_t* path, BASEIMAGE* images, int cube_map, int levels) {
  const int faces = cube_map ? 6 : 1;
  // A level count of 0 or 1 means one image a face. A cube map with 3 levels reads 6 * 3 = 18
  // images, so the array must hold that many.
  const int per_face = levels >= 2 ? levels : 1;
  for (int i = 0; i < faces * per_face; ++i)
    if (!Usable(&images[i])) return -1;
  const BASEIMAGE& first = images[0];
  DdsPixelFormat pf;
  if (!ChooseDdsFormat(first.format, &pf)) return -1;
  const bool mips = levels >= 2;
  ByteWriter header;
  header.Text("DDS ");
  // The size of the header without its 4-byte signature. The fields from here to the last zeros
  // must add up to 124, or the pixels start at the wrong place.
  header.U32(124);
  header.U32(mips ? kSaveFlagsMip : kSaveFlags);
  header.I32(first.height);
  header.I32(first.width);
  // The pitch counts packed rows, as the loop below writes them, and not the image's own pitch,
  // which may include padding.
  header.U32(static_cast<uint32_t>(first.width) * first.format.bytes_per_pixel);
  header.U32(0);
  header.U32(mips ? static_cast<uint32_t>(levels) : 0);
  header.Zeros(44);
  header.U32(32);
  header.U32(pf.flags);
  header.U32(pf.four_cc);
  header.U32(pf.bits);
  header.U32(pf.red), header.U32(pf.green), header.U32(pf.blue), header.U32(pf.alpha);
  header.U32((mips ? kSaveCapsMip : kSaveCaps) | (pf.flags == 0x41 ? kSaveCapsAlpha : 0));
  header.U32(cube_map ? kSaveCubeFaces : 0);
  header.Zeros(12);
  ImageFileWriter file{path};
  if (!file.IsOpen()) {
    (void)LogWriteUtf16(u"ＤＤＳセーブ用ファイルのオープンに失敗しました\n");
    return -1;
  }
  file.Write(header.View());
  static constexpr std::byte kZeros[8]{};
  for (int i = 0; i < faces * per_face; ++i) {
    const BASEIMAGE& level = images[i];
    // Each level is written by its own width, without the padding that its pitch may hold.
    const size_t row_bytes = static_cast<size_t>(level.width) * level.format.bytes_per_pixel;
    for (int y = 0; y < level.height; ++y) file.Write(Row(&level, y), row_bytes);
    // The smallest levels are padded to 8 bytes.
    const size_t bytes = row_bytes * level.height;
    // A 1 x 1 level in 32-bit colour has 4 bytes and gets 4 zeros. A file without mip levels is
    // never padded.
    if (mips && bytes < 8) file.Write(kZeros, 8 - bytes);
  }
  return file.Finish() ? 0 : -1;
}

namespace {

// ---- JPEG ----

constexpr size_t kJpegBufferSize = 4096;

// `manager` must stay the first member: libjpeg knows only its address, and the callbacks cast
// that address back to the whole record.
struct JpegFileDestination {
  jpeg_destination_mgr manager;
  ImageFileWriter* file;
  JOCTET buffer[kJpegBufferSize];
};

// Serves both as libjpeg's start callback and as the reset after each full buffer.
void JpegDestInit(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<JpegFileDestination*>(codec->dest);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kJpegBufferSize;
}

// libjpeg calls this when the buffer is full, so all 4096 bytes are written without consulting
// `free_in_buffer`. TRUE lets compression go on even after a failed write; WriteJpegFile learns
// the outcome from Finish.
[[nodiscard]] boolean JpegDestEmptyBuffer(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<JpegFileDestination*>(codec->dest);
  destination->file->Write(destination->buffer, kJpegBufferSize);
  JpegDestInit(codec);
  return TRUE;
}

// Runs from jpeg_finish_compress and writes the part-filled buffer: with 4000 bytes still free,
// the last 96 go out.
void JpegDestTerm(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<JpegFileDestination*>(codec->dest);
  const size_t used = kJpegBufferSize - destination->manager.free_in_buffer;
  if (used) destination->file->Write(destination->buffer, used);
}

/// No C++ object lives in this frame, so the error jump skips no destructor.
[[nodiscard]] int CompressJpeg(JpegFileDestination* destination, const uint8_t* rgb, int width, int height,
                               int quality) {
  jpeg_compress_struct codec;
  JpegError error;
  // An error raised early in jpeg_create_compress leads to jpeg_destroy_compress, which must find
  // null pointers rather than stack leftovers.
  std::memset(&codec, 0, sizeof codec);
  codec.err = SetUpJpegError(&error);
  // Set before the first libjpeg call that can fail, since JpegErrorExit jumps here and needs a
  // filled jump buffer.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&codec);
    return -1;
  }
  jpeg_create_compress(&codec);
  destination->manager.init_destination = JpegDestInit;
  destination->manager.empty_output_buffer = JpegDestEmptyBuffer;
  destination->manager.term_destination = JpegDestTerm;
  // Attached after jpeg_create_compress, which clears the codec record except for its error
  // manager.
  codec.dest = &destination->manager;
  codec.image_width = static_cast<JDIMENSION>(width);
  codec.image_height = static_cast<JDIMENSION>(height);
  codec.input_components = 3;
  codec.in_color_space = JCS_RGB;
  // The defaults depend on `in_color_space`, so that is set first; they also reset the quality
  // tables, so the quality comes after.
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, quality, TRUE);
  jpeg_start_compress(&codec, TRUE);
  while (codec.next_scanline < codec.image_height) {
    // jpeg_write_scanlines advances `next_scanline`, which both picks the row and ends the loop.
    // The cast only satisfies the library's signature.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(codec.next_scanline) * width * 3);
    jpeg_write_scanlines(&codec, &row, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  return 0;
}

// ---- PNG ----

void PngWriteCallback(png_structp png, png_bytep data, size_t length) {
  // The pointer is the writer that CompressPng registers. A failed write is not raised as a libpng
  // error; WritePngFile takes the outcome from Finish.
  static_cast<ImageFileWriter*>(png_get_io_ptr(png))->Write(data, length);
}
void PngFlushCallback(png_structp) {}
// libpng does not allow its error handler to return, so this jumps to the recovery point in
// CompressPng.
void PngSaveError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSaveWarning(png_structp, png_const_charp) {}

/// No C++ object lives in this frame, so the error jump skips no destructor.
[[nodiscard]] int CompressPng(ImageFileWriter* file, png_bytep* rows, int width, int height, bool alpha, int level) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSaveError, PngSaveWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return -1;
  }
  // An error in any libpng call below lands here, where both structures exist and are freed
  // together.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, file, PngWriteCallback, PngFlushCallback);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

int WriteJpegFile(const char16_t* path, BASEIMAGE* image, int quality, int) {
  if (!Usable(image) || !EveryPixelReads(image->format)) return -1;
  const size_t row_bytes = static_cast<size_t>(image->width) * 3;
  // Left unzeroed because RowComponents fills every byte before the codec reads any.
  OwnedPixels rgb{row_bytes * image->height, false};
  if (!rgb) return -1;
  for (int y = 0; y < image->height; ++y) RowComponents(image, y, false, rgb.get() + row_bytes * y);
  ImageFileWriter file{path};
  if (!file.IsOpen()) return -1;
  // Owned by this frame and not by CompressJpeg, so an error jump in there does not pass over its
  // destructor.
  auto destination = std::make_unique<JpegFileDestination>();
  destination->file = &file;
  if (CompressJpeg(destination.get(), rgb.get(), image->width, image->height, quality) < 0) return -1;
  return file.Finish() ? 0 : -1;
}

int WritePngFile(const char16_t* path, BASEIMAGE* image, int compression_level) {
  if (!Usable(image) || !EveryPixelReads(image->format)) return -1;
  const bool alpha = image->format.alpha_width != 0;
  const size_t row_bytes = static_cast<size_t>(image->width) * (alpha ? 4 : 3);
  OwnedPixels pixels{row_bytes * image->height, false};
  OwnedPixels row_table{sizeof(png_bytep) * image->height, false};
  if (!pixels || !row_table) return -1;
  auto* rows = reinterpret_cast<png_bytep*>(row_table.get());
  // The table points into `pixels`, so both allocations must live until CompressPng returns.
  for (int y = 0; y < image->height; ++y) {
    rows[y] = pixels.get() + row_bytes * y;
    RowComponents(image, y, alpha, rows[y]);
  }
  ImageFileWriter file{path};
  if (!file.IsOpen()) return -1;
  if (CompressPng(&file, rows, image->width, image->height, alpha, compression_level) < 0) return -1;
  return file.Finish() ? 0 : -1;
}

int SaveBaseImageToJpeg(const char16_t* path, BASEIMAGE* image, int quality, int unused) {
  return WriteJpegFile(path, image, quality, unused);
}

int SaveBaseImageToPng(const char16_t* path, BASEIMAGE* image, int compression_level) {
  return WritePngFile(path, image, compression_level);
}

}  // namespace ReZev
