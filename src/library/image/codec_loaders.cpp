// JPEG, PNG and TIFF through their codec libraries. The libraries' errors arrive by long jump, so the functions
// that set the jump points hold no C++ objects: everything with a destructor lives in their callers.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "library/image/gray_sample.h"
#include "library/image/image_loaders.h"
#include "library/image/jpeg_library.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

// ---- JPEG ----

struct JpegStreamSource {
  // Must stay the first member: the callbacks get codec->src, which points at this manager, and
  // cast it back to the whole struct.
  jpeg_source_mgr manager;
  // The whole input in memory, owned by the caller. JpegSourceFill sets size to 0 once it has
  // handed the bytes over, so 0 there means nothing is left to supply.
  const JOCTET* data;
  size_t size;
  // Tells an empty input, which is an error, from one that merely ran out, which is a warning.
  bool start_of_file;
  // Kept in the struct because the decoder goes on reading it through next_input_byte after
  // JpegSourceFill has returned.
  JOCTET end_marker[2];
};

// libjpeg's own version prints to stderr; with this one a warning such as the JWRN_JPEG_EOF of
// JpegSourceFill leaves no text behind.
void JpegQuietMessage(j_common_ptr) {}

void JpegSourceInit(j_decompress_ptr codec) { reinterpret_cast<JpegStreamSource*>(codec->src)->start_of_file = true; }

// Hands over the input in one piece on the first call. Later calls find size at 0 and supply a
// two-byte end-of-image marker, so a picture cut in mid-scan ends there instead of failing.
// JpegSourceSkip relies on this too, to get past the end.
[[nodiscard]] boolean JpegSourceFill(j_decompress_ptr codec) {
  auto* source = reinterpret_cast<JpegStreamSource*>(codec->src);
  if (source->size > 0) {
    // Nothing is copied: the decoder reads straight from the caller's bytes, which must outlive
    // the decode.
    source->manager.next_input_byte = source->data;
    source->manager.bytes_in_buffer = source->size;
    source->size = 0;
  } else {
    // ERREXIT does not return; it leaves by the long jump to the setjmp in DecodeJpeg.
    if (source->start_of_file) ERREXIT(codec, JERR_INPUT_EMPTY);
    // A cut file decodes as far as it goes.
    WARNMS(codec, JWRN_JPEG_EOF);
    source->end_marker[0] = 0xFF;
    source->end_marker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->end_marker;
    source->manager.bytes_in_buffer = 2;
  }
  source->start_of_file = false;
  return TRUE;
}

// Steps over data the decoder does not want. A count beyond the buffered bytes empties the buffer,
// refills it and goes on: skipping 10 with 4 left drops those 4 and then skips 6 more. A length
// larger than the input thus runs into end markers, not past the data. Zero or less does nothing.
void JpegSourceSkip(j_decompress_ptr codec, long count) {
  auto* source = &codec->src[0];
  while (count > 0) {
    if (static_cast<size_t>(count) <= source->bytes_in_buffer) {
      source->next_input_byte += count;
      source->bytes_in_buffer -= static_cast<size_t>(count);
      return;
    }
    count -= static_cast<long>(source->bytes_in_buffer);
    source->bytes_in_buffer = 0;
    (void)JpegSourceFill(codec);  // Always TRUE: past the end it feeds an end-of-image marker.
  }
}

// Nothing to release, since the bytes belong to the caller.
void JpegSourceTerm(j_decompress_ptr) {}

/// Decodes into `*pixels`, which the caller frees; no C++ object lives here.
[[nodiscard]] int DecodeJpeg(std::span<const std::byte> data, BASEIMAGE* image, uint8_t** pixels) {
  jpeg_decompress_struct codec;
  JpegError error;
  JpegStreamSource source;
  // Cleared before setjmp because jpeg_create_decompress can itself fail and jump. The codec then
  // still has a null memory manager, which jpeg_destroy_decompress passes over.
  std::memset(&codec, 0, sizeof codec);
  codec.err = SetUpJpegError(&error);
  error.manager.output_message = JpegQuietMessage;  // A damaged file says so by the -1 alone.
  // Errors from any libjpeg call below arrive here. A buffer already stored in *pixels is left
  // alone, for LoadJpegImage to free.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&codec);
    return -1;
  }
  jpeg_create_decompress(&codec);
  std::memset(&source, 0, sizeof source);
  source.manager.init_source = JpegSourceInit;
  source.manager.fill_input_buffer = JpegSourceFill;
  source.manager.skip_input_data = JpegSourceSkip;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = JpegSourceTerm;
  source.data = reinterpret_cast<const JOCTET*>(data.data());
  source.size = data.size();
  codec.src = &source.manager;
  // TRUE makes a stream that holds only tables and no picture an error.
  jpeg_read_header(&codec, TRUE);
  // The picture's size is judged before the decoder starts: a progressive file has it set aside (and cleared) room
  // for every coefficient of the whole picture at the start, whatever few bytes the file really holds.
  jpeg_calc_output_dimensions(&codec);
  const int components = codec.output_components;
  if (components != 1 && components != 3 && components != 4) {
    jpeg_destroy_decompress(&codec);
    return -1;
  }
  // CMYK is read as four bytes a pixel but stored as three: a 1000 by 500 picture has rows of
  // 4,000 bytes here and takes 1,500,000 bytes in the image.
  const int out_bytes = components == 4 ? 3 : components;
  const size_t width = codec.output_width, height = codec.output_height;
  if (static_cast<int64_t>(width * height * out_bytes) > kMaxDecodedImageBytes) {
    jpeg_destroy_decompress(&codec);
    return -1;
  }
  jpeg_start_decompress(&codec);
  // A one-row buffer from libjpeg's own image pool. It goes away with the codec, so no exit path
  // frees it.
  JSAMPARRAY row = (*codec.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&codec), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(width * components), 1);
  *pixels = static_cast<uint8_t*>(MemAlloc(width * height * out_bytes + 1));
  if (!*pixels) {
    jpeg_destroy_decompress(&codec);
    return -1;
  }
  while (codec.output_scanline < codec.output_height) {
    // Read before jpeg_read_scanlines, which moves output_scanline on to the next row.
    const size_t y = codec.output_scanline;
    jpeg_read_scanlines(&codec, row, 1);
    uint8_t* out = *pixels + y * width * out_bytes;
    const JSAMPLE* in = row[0];
    for (size_t x = 0; x < width; ++x) {
      if (components == 1) {
        out[x] = in[x];
      } else if (components == 3) {
        // The decoder delivers red first; the image stores blue first.
        out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
      } else {
        // Inverted CMYK, as the decoder delivers it.
        const int c = in[4 * x], m = in[4 * x + 1], yellow = in[4 * x + 2], k = in[4 * x + 3];
        // Inverted, 255 means no ink, so the light left is the product of ink and black. Yellow
        // 200 with k 255 gives blue 200, and k 0 gives black whatever the other inks are.
        out[3 * x] = static_cast<uint8_t>(k * yellow / 255);
        out[3 * x + 1] = static_cast<uint8_t>(k * m / 255);
        out[3 * x + 2] = static_cast<uint8_t>(k * c / 255);
      }
    }
  }
  jpeg_finish_decompress(&codec);
  // The image record is first touched here, after the decode has finished, so a failed decode
  // leaves it as it was.
  if (out_bytes == 1) {
    (void)CreateGrayColorFormat(&image->format);  // Fills the record; cannot fail.
  } else {
    (void)CreateFullColorFormat(&image->format);  // Fills the record; cannot fail.
  }
  image->width = static_cast<int>(width), image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width * out_bytes);
  jpeg_destroy_decompress(&codec);
  return 0;
}

// ---- PNG through libpng ----

struct PngStreamIo {
  const std::byte* data;
  // PngStreamRead checks before it advances, so position never passes size and the subtraction
  // there cannot wrap.
  size_t size, position;
};

void PngStreamRead(png_structp png, png_bytep buffer, size_t length) {
  auto* reader = static_cast<PngStreamIo*>(png_get_io_ptr(png));
  // Compared against what is left, because position + length could overflow. png_error does not
  // return, so the copy below runs only when all the bytes are there.
  if (length > reader->size - reader->position) png_error(png, "Read Error");
  std::memcpy(buffer, reader->data + reader->position, length);
  reader->position += length;
}

void PngQuietWarning(png_structp, png_const_charp) {}
// libpng does not allow an error handler to return; this one goes to the setjmp in DecodePngLib.
void PngErrorToJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// What LoadPngImageLib still needs once libpng's own structures are gone. It is plain data, so a
// long jump past it skips no destructor.
struct PngDecoded {
  uint8_t* pixels;
  png_uint_32 width, height;
  size_t row_bytes;
  // depth and colour_type are the header's values, while channels and row_bytes describe the rows
  // after the transforms. A 16-bit gray picture has depth 16 here but one byte a pixel.
  int depth, colour_type, channels;
  png_color palette[256];
  int palette_count;
  png_byte alphas[256];
  // May be smaller than palette_count; LoadPngImageLib makes the remaining entries opaque.
  int alpha_count;
  bool has_trns;
  png_color_16 trns_colour;
};

/// Fills `decoded`; `decoded->pixels` (ours) is the caller's to free even on failure. No C++ object lives here.
[[nodiscard]] int DecodePngLib(std::span<const std::byte> data, PngDecoded* decoded, png_bytep* rows_out) {
  PngStreamIo reader{data.data(), data.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorToJump, PngQuietWarning);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    // Written through a pointer, so still valid after the jump.
    if (*rows_out) png_free(png, *rows_out);
    *rows_out = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  png_set_read_fn(png, &reader, PngStreamRead);
  // Nor may a text or profile unpacked from a chunk, which the images never use, take more than the file.
  png_set_chunk_malloc_max(png, std::max<size_t>(data.size(), 1));
  // The reader starts at the first byte of the file, signature included, although LoadPngImageLib
  // has already looked at it.
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  int interlace;
  png_get_IHDR(png, info, &decoded->width, &decoded->height, &decoded->depth, &decoded->colour_type, &interlace,
               nullptr, nullptr);
  // The transforms have to be set before png_read_update_info, which works them into the row size
  // and channel count read below. 16-bit samples keep their high byte, samples of 1, 2 or 4 bits
  // get a byte each, and colour comes out blue first.
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  decoded->row_bytes = png_get_rowbytes(png, info);
  decoded->channels = png_get_channels(png, info);
  // Judged before the allocation. It leaves through png_error instead of a return so that the
  // cleanup at the jump point runs.
  if (static_cast<int64_t>(decoded->row_bytes * decoded->height) > kMaxDecodedImageBytes || decoded->height == 0)
    png_error(png, "too large");
  // Stored in decoded at once: png_malloc on the next line jumps when it fails, and the caller can
  // then still free this buffer.
  decoded->pixels = static_cast<uint8_t*>(MemAlloc(decoded->row_bytes * decoded->height));
  *rows_out = static_cast<png_bytep>(png_malloc(png, sizeof(png_bytep) * decoded->height));
  if (!decoded->pixels) png_error(png, "out of memory");
  auto* rows = reinterpret_cast<png_bytepp>(*rows_out);
  for (png_uint_32 y = 0; y < decoded->height; ++y) rows[y] = decoded->pixels + y * decoded->row_bytes;
  png_read_image(png, rows);
  // Reads on to the closing chunk. A read error there still jumps and fails the load, although the
  // pixels are complete.
  png_read_end(png, nullptr);
  png_colorp palette = nullptr;
  decoded->palette_count = 0;
  if (png_get_PLTE(png, info, &palette, &decoded->palette_count) && palette) {
    // The palette and the tRNS data belong to info and are freed with it below, so they are copied
    // out. The counts are capped at 256, the size of the arrays in PngDecoded.
    decoded->palette_count = std::min(decoded->palette_count, 256);
    std::memcpy(decoded->palette, palette, sizeof(png_color) * decoded->palette_count);
  }
  decoded->has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (decoded->has_trns) {
    png_bytep alphas = nullptr;
    png_color_16p colour = nullptr;
    png_get_tRNS(png, info, &alphas, &decoded->alpha_count, &colour);
    // A palette picture gets a list of alphas here; a gray or RGB picture gets a single
    // transparent colour and a null list.
    decoded->alpha_count = alphas ? std::clamp(decoded->alpha_count, 0, 256) : 0;
    if (alphas) std::memcpy(decoded->alphas, alphas, decoded->alpha_count);
    if (colour) decoded->trns_colour = *colour;
  }
  png_free(png, *rows_out);
  *rows_out = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

// ---- TIFF ----

struct TiffStreamClient {
  const std::byte* data;
  // Reading and seeking both keep position within 0..size.
  toff_t size, position;
};

// Gives fewer bytes than asked near the end of the data, and 0 at the end.
[[nodiscard]] tsize_t TiffStreamRead(thandle_t handle, tdata_t buffer, tsize_t size) {
  auto* client = static_cast<TiffStreamClient*>(handle);
  if (size <= 0 || client->position >= client->size) return 0;
  const toff_t count = std::min<toff_t>(static_cast<toff_t>(size), client->size - client->position);
  std::memcpy(buffer, client->data + client->position, count);
  client->position += count;
  return static_cast<tsize_t>(count);
}

// Reports success but stores nothing. LoadTiffImage opens the data for reading only, and the
// callback just fills its place in the TIFFClientOpen call.
[[nodiscard]] tsize_t TiffStreamWrite(thandle_t, tdata_t, tsize_t size) { return size; }

// Offsets are taken as signed, so a step backwards works, and the result is clamped. In 100 bytes
// of data a seek to 500 lands on 100, and the next read then gives 0.
[[nodiscard]] toff_t TiffStreamSeek(thandle_t handle, toff_t offset, int whence) {
  auto* client = static_cast<TiffStreamClient*>(handle);
  const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(client->position)
                       : whence == SEEK_END ? static_cast<int64_t>(client->size)
                                            : 0;
  const int64_t target = base + static_cast<int64_t>(offset);
  client->position = static_cast<toff_t>(std::clamp<int64_t>(target, 0, static_cast<int64_t>(client->size)));
  return client->position;
}

/// Whether the strips can unpack to every row but the last, judged by the most each compression brings from one
/// byte (a literal byte, a run of 128 from two bytes, a code of at most 4,096 bytes from nine bits, deflate's 1,032).
/// Other compressions are only held to the decoded-image limit. A compression the codec library cannot decode fills
/// nothing: its reader would report every strip read and hand back a black picture of whatever size the header says.
[[nodiscard]] bool TiffStripsCanFill(TIFF* tiff, uint64_t file_size, uint32_t height) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsCODECConfigured(compression)) return false;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return true;
  uint64_t stored = 0;
  // The counts come from the file. Capping each one at the file size keeps absurd values from
  // overflowing the sum.
  for (uint32_t i = 0, n = TIFFNumberOfStrips(tiff); i < n; ++i) stored += std::min(counts[i], file_size);
  stored = std::min(stored, file_size);
  // The last row is only asked for one byte. The height must be at least 1, as LoadTiffImage has
  // checked, or height - 1 would wrap. Rows of 300 bytes and a height of 50 need 14,701 bytes,
  // which PackBits can reach from 230 stored bytes (230 * 64 = 14,720) but not from 229.
  const uint64_t row = static_cast<uint64_t>(TIFFScanlineSize64(tiff)), needed = row * (height - 1) + 1;
  switch (compression) {
    case COMPRESSION_NONE:
      return stored >= needed;
    case COMPRESSION_PACKBITS:
      return stored * 64 >= needed;
    case COMPRESSION_LZW:
      return stored * 4096 >= needed;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return DeflateCanHold(stored, needed);
    default:
      return true;
  }
}

[[nodiscard]] int TiffStreamClose(thandle_t) { return 0; }
[[nodiscard]] toff_t TiffStreamSize(thandle_t handle) { return static_cast<TiffStreamClient*>(handle)->size; }
// 0 says that the data cannot be mapped, so libtiff reads it through TiffStreamRead.
[[nodiscard]] int TiffStreamMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffStreamUnmap(thandle_t, tdata_t, toff_t) {}

}  // namespace

int LoadJpegImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  const auto data = input.Bytes();
  if (data.empty() || data[0] != std::byte{0xFF}) return -1;
  uint8_t* pixels = nullptr;
  // The decode can fail after the buffer was allocated, so the failure path has to free it.
  if (DecodeJpeg(data, image, &pixels) < 0) {
    MemFree(pixels);
    return -1;
  }
  image->pixels = pixels;
  return 0;
}

int LoadPngImageLib(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  const auto data = input.Bytes();
  if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0) return -1;
  // Both checks come before libpng is started, so a file they reject costs no picture buffer.
  if (!PngChunksLieInTheFile(data) || !PngImageDataCanFill(data)) return -1;
  PngDecoded decoded{};
  png_bytep rows = nullptr;
  if (DecodePngLib(data, &decoded, &rows) < 0) {
    MemFree(decoded.pixels);
    return -1;
  }
  const int width = static_cast<int>(decoded.width), height = static_cast<int>(decoded.height);
  const bool gray = decoded.colour_type == PNG_COLOR_TYPE_GRAY;
  image->width = width, image->height = height;
  image->pitch = static_cast<int>(decoded.row_bytes);
  COLORFORMAT& f = image->format;
  auto row = [&](int y) { return decoded.pixels + static_cast<size_t>(y) * decoded.row_bytes; };
  // Swaps the decoded rows for a buffer of four bytes a pixel that `fill` writes row by row. On
  // success the old buffer is freed and decoded.pixels points at the new one. On failure
  // decoded.pixels is untouched, and the check after the branches frees it.
  auto make_argb = [&](auto&& fill) -> int {
    auto* out = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(width) * 4 * height));
    if (!out) return -1;
    for (int y = 0; y < height; ++y) fill(row(y), out + static_cast<size_t>(y) * width * 4);
    MemFree(decoded.pixels);
    decoded.pixels = out;
    image->pitch = width * 4;
    (void)CreateARGB8ColorFormat(&f);  // Fills the record; cannot fail.
    return 0;
  };
  // png_set_strip_16 left only the high bytes of 16-bit samples, so the transparent colour is cut
  // the same way: 0x1234 is compared as 0x12.
  const uint8_t key_shift = decoded.depth == 16 ? 8 : 0;
  int result = 0;
  if (decoded.colour_type == PNG_COLOR_TYPE_PALETTE) {
    (void)CreatePaletteColorFormat(&f);  // Fills the record; cannot fail.
    for (int i = 0; i < decoded.palette_count; ++i)
      f.palette[i] =
          uint32_t{decoded.palette[i].red} << 16 | uint32_t{decoded.palette[i].green} << 8 | decoded.palette[i].blue;
    if (decoded.has_trns) {
      // With 2 alphas for 4 palette entries, entries 2 and 3 get 255.
      for (int i = 0; i < decoded.palette_count; ++i)
        f.palette[i] |= uint32_t{i < decoded.alpha_count ? decoded.alphas[i] : png_byte{255}} << 24;
      f.alpha_width = 8, f.alpha_shift = 24, f.alpha_mask = 0xFF000000, f.unused_mask = 0;
      f.unused_shift = f.unused_width = 0;
    }
  } else if (gray && !decoded.has_trns) {
    (void)CreateGrayColorFormat(&f);  // Fills the record; cannot fail.
    // Widened in place, which works because packing and stripping have left one byte a pixel at
    // every depth.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) row(y)[x] = WidenGray(row(y)[x], decoded.depth);
  } else if (gray) {
    const uint8_t key = static_cast<uint8_t>(decoded.trns_colour.gray >> key_shift);
    result = make_argb([&](const uint8_t* in, uint8_t* out) {
      for (int x = 0; x < width; ++x, out += 4) {
        out[0] = out[1] = out[2] = WidenGray(in[x], decoded.depth);
        // The key is compared with the sample as stored, before widening, since the tRNS value is
        // given at the file's own depth.
        out[3] = in[x] == key ? 0 : 255;
      }
    });
  } else if (decoded.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    result = make_argb([&](const uint8_t* in, uint8_t* out) {
      for (int x = 0; x < width; ++x, out += 4) out[0] = out[1] = out[2] = in[2 * x], out[3] = in[2 * x + 1];
    });
  } else if (decoded.channels == 4) {
    (void)CreateARGB8ColorFormat(&f);  // Fills the record; cannot fail.
  } else if (decoded.has_trns) {
    const uint8_t r = static_cast<uint8_t>(decoded.trns_colour.red >> key_shift),
                  g = static_cast<uint8_t>(decoded.trns_colour.green >> key_shift),
                  b = static_cast<uint8_t>(decoded.trns_colour.blue >> key_shift);
    result = make_argb([&](const uint8_t* in, uint8_t* out) {
      for (int x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        // The rows are blue first, so in[0] is checked against the key's blue.
        out[3] = in[0] == b && in[1] == g && in[2] == r ? 0 : 255;
      }
    });
  } else {
    (void)CreateFullColorFormat(&f);  // Fills the record; cannot fail.
  }
  if (result < 0) {
    MemFree(decoded.pixels);
    return -1;
  }
  image->pixels = decoded.pixels;
  return 0;
}

int LoadTiffImage(StreamSource* source, BASEIMAGE* image, int) {
  const LoaderInput input{source};
  const auto data = input.Bytes();
  if (data.size() < 2) return -1;
  // "II" marks little-endian and "MM" big-endian data; anything else is turned away before libtiff
  // sees it.
  const bool little = data[0] == std::byte{'I'} && data[1] == std::byte{'I'};
  const bool big = data[0] == std::byte{'M'} && data[1] == std::byte{'M'};
  if (!little && !big) return -1;
  TiffStreamClient client{data.data(), data.size(), 0};
  TIFF* tiff = TIFFClientOpen("Read", "r", &client, TiffStreamRead, TiffStreamWrite, TiffStreamSeek, TiffStreamClose,
                              TiffStreamSize, TiffStreamMap, TiffStreamUnmap);
  if (!tiff) return -1;
  // Closes the handle on every return below. The client and the input are declared earlier and so
  // are destroyed later, which matters because libtiff may call back into them while closing.
  struct Closer {
    TIFF* tiff;
    ~Closer() { TIFFClose(tiff); }
  } closer{tiff};
  uint32_t width = 0, height = 0, rows_per_strip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  // Without the tag, libtiff's own default: the whole image is one strip.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // Each side is bounded before the two are multiplied, and four bytes a pixel are counted because
  // the output is 32-bit whatever the file stores.
  if (width == 0 || height == 0 || width > kMaxDecodedImageBytes / 4 || height > kMaxDecodedImageBytes / 4 ||
      static_cast<int64_t>(uint64_t{width} * height * 4) > kMaxDecodedImageBytes)
    return -1;
  if (!TiffStripsCanFill(tiff, data.size(), height)) return -1;
  // libtiff's default for a missing tag is the largest 32-bit number. Clamped to the height it
  // gives one strip and a raster no larger than the picture; the lower bound keeps the row loop
  // moving.
  rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, height);
  // The RGBA interface delivers colour premultiplied by alpha: it premultiplies unassociated alpha and passes
  // associated alpha as stored, which is premultiplied already. The image keeps straight colours in both cases.
  uint16_t extra_count = 0;
  uint16_t* extra_kinds = nullptr;
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
  const bool premultiplied = extra_count > 0 && extra_kinds &&
                             (extra_kinds[0] == EXTRASAMPLE_UNASSALPHA || extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA);
  OwnedPixels raster{size_t{rows_per_strip} * width * 4, false};
  OwnedPixels pixels{size_t{height} * width * 4, false};
  if (!raster || !pixels) return -1;
  // TIFFReadRGBAStrip accepts only the first row of a strip, so the loop has to step by exactly
  // rows_per_strip. The last strip may be shorter.
  for (uint32_t row = 0; row < height; row += rows_per_strip) {
    if (!TIFFReadRGBAStrip(tiff, row, reinterpret_cast<uint32_t*>(raster.get()))) return -1;
    const uint32_t count = std::min(rows_per_strip, height - row);
    // The strip arrives bottom row first.
    for (uint32_t i = 0; i < count; ++i) {
      const auto* in = reinterpret_cast<const uint32_t*>(raster.get()) + size_t{i} * width;
      // With a strip at row 8 that holds 4 rows, raster row 0 goes to picture row 11 and raster
      // row 3 to picture row 8.
      uint8_t* out = pixels.get() + (size_t{row} + count - 1 - i) * width * 4;
      for (uint32_t x = 0; x < width; ++x, out += 4) {
        const uint32_t v = in[x];
        // libtiff packs red in the lowest byte and alpha in the highest, so red and blue change
        // places here. 0x80402010 becomes the bytes 40 20 10 80 in hex.
        out[0] = static_cast<uint8_t>(v >> 16), out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v), out[3] = static_cast<uint8_t>(v >> 24);
        // Divides the alpha back out, rounded to nearest: colour 64 at alpha 128 gives (64 * 255 +
        // 64) / 128 = 128. Alpha 0 would divide by zero and 255 changes nothing. The cap catches a
        // stored colour greater than its alpha.
        if (premultiplied && out[3] != 0 && out[3] != 255)
          for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(std::min(255, (out[k] * 255 + out[3] / 2) / out[3]));
      }
    }
  }
  (void)CreateARGB8ColorFormat(&image->format);  // Fills the record; cannot fail.
  image->width = static_cast<int>(width), image->height = static_cast<int>(height);
  image->pitch = static_cast<int>(width * 4);
  // From here the image owns the buffer; on the earlier returns OwnedPixels still held it.
  image->pixels = pixels.release();
  return 0;
}

}  // namespace ReZev
