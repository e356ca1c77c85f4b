// Fonts made from a font data file: pre-rendered glyph bitmaps with the font's metrics and kerning. Every count,
// offset and size in the file is checked before it is used, so that a damaged file is refused as a whole.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/archive/archive_decode.h"
#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/byte_reader.h"
#include "library/base/memory.h"
#include "library/font/default_font.h"
#include "library/font/font_state.h"
#include "library/graphics/graph.h"
#include "library/text/char_code.h"
#include "library/text/code_string.h"
#include "library/window/window_control.h"

namespace ReZev {
namespace {

constexpr uint32_t kMagic = 0x46544E46;  // "FNTF"
constexpr uint16_t kNewestVersion = 1;
constexpr size_t kFileHeaderSize = 24;
constexpr size_t kFaceBytes = 256;
constexpr size_t kBaseInfoOffset = 256;
constexpr size_t kVersion0BaseInfoBytes = 20;
// A version 0 block has 20 bytes of metrics, ending at 276, where later ones run on to the kind
// byte at 320. The missing 44 bytes are put in after unpacking, so that one set of offsets serves
// both versions.
constexpr size_t kVersion0Gap = 44;
constexpr size_t kKindOffset = 320;
constexpr size_t kRecordsOffset = 388;
constexpr size_t kRecordSize = 32;
constexpr uint32_t kLastDirectCode = 0xFFFF;

// One glyph as the file describes it. It is filled field by field, so its layout in memory need
// not match the 32 bytes of the record.
struct GlyphRecord {
  uint32_t code;
  uint8_t packed;
  int16_t x_offset, y_offset, advance;
  uint16_t width, height;
  uint32_t offset, pitch;
};

// Reads 24 of the record's 32 bytes and checks nothing itself: the caller must pass a record that
// lies wholly inside the unpacked block.
[[nodiscard]] GlyphRecord ReadRecord(const uint8_t* bytes) {
  ByteReader in{std::as_bytes(std::span{bytes, kRecordSize})};
  GlyphRecord r{};
  r.code = in.U32();
  r.packed = in.U8();
  in.Skip(1);
  r.x_offset = in.I16();
  r.y_offset = in.I16();
  r.advance = in.I16();
  r.width = in.U16();
  r.height = in.U16();
  r.offset = in.U32();
  r.pitch = in.U32();
  return r;
}

// The fewest bytes that hold one row, rounded up: 9 pixels take 2 bytes at one bit each, 5 pixels
// take 3 at four bits, and at eight bits a row takes its width.
[[nodiscard]] uint64_t RowBytes(int kind, uint32_t width) {
  if (kind == 0) return (uint64_t{width} + 7) / 8;
  if (kind == 4) return (uint64_t{width} + 1) / 2;
  return width;
}

void FreeFileData(FontHandleData* font) {
  for (void* block : {static_cast<void*>(font->file_image), static_cast<void*>(font->file_header),
                      static_cast<void*>(font->file_code_table), static_cast<void*>(font->file_large_codes),
                      static_cast<void*>(font->unpack_buffer), static_cast<void*>(font->file_kerning)}) {
    MemFree(block);
  }
  // Cleared because a failed setup frees the blocks here and the deletion of the handle then comes
  // through again.
  font->file_image = nullptr;
  font->file_header = nullptr;
  font->file_code_table = nullptr;
  font->file_large_codes = nullptr;
  font->unpack_buffer = nullptr;
  font->file_kerning = nullptr;
  // The last three point into the blocks freed above, or repeat one of them, so they are cleared
  // and never freed on their own.
  font->kerning = nullptr;
  font->file_records = nullptr;
  font->file_bitmaps = nullptr;
}

// The bitmap of one record, unpacked when it is packed; null when the record points outside the file or its
// rows do not fit what it holds.
[[nodiscard]] const uint8_t* RecordBitmap(FontHandleData* font, const GlyphRecord& r) {
  // Added in 64 bits, since the bitmap offset and the record's offset can together pass 32 bits
  // and would wrap back into the file.
  const uint64_t start = static_cast<uint64_t>(font->file_bitmaps - font->file_image) + r.offset;
  if (start > font->file_size) return nullptr;
  const std::span<const uint8_t> rest{font->file_image + start, font->file_size - start};
  const uint64_t needed = uint64_t{r.pitch} * r.height;
  // Rows may be padded but not shorter than their pixels. With a width of 9 at one bit per pixel,
  // a pitch of 1 is refused.
  if (r.pitch < RowBytes(font->file_bitmap_kind, r.width)) return nullptr;
  if (!r.packed) return needed <= rest.size() ? rest.data() : nullptr;
  // An empty target only asks for the unpacked size. It must fit the shared buffer and cover all
  // rows before anything is written.
  const int64_t unpacked = DecodeArchiveLZ(rest, {});
  if (unpacked < 0 || static_cast<uint64_t>(unpacked) > font->unpack_size || needed > static_cast<uint64_t>(unpacked)) {
    return nullptr;
  }
  if (DecodeArchiveLZ(rest, {font->unpack_buffer, static_cast<size_t>(unpacked)}) != unpacked) return nullptr;
  // The buffer belongs to the font and is used again for each packed glyph, so the result holds
  // only until the next one is unpacked.
  return font->unpack_buffer;
}

}  // namespace

// Finds the record of a code and hands its bitmap and metrics to the glyph cache. A code without a
// record, a variant other than 0 or a bad bitmap gives -1.
int RenderDataFileGlyph(FontHandleData* font, GlyphCacheEntry* entry, uint32_t code, uint32_t variant) {
  if (variant != 0) return -1;
  int32_t index = -1;
  if (code <= kLastDirectCode) {
    index = font->file_code_table[code];
  } else {
    // Codes above 0xFFFF are searched one by one through their records. The search stops at the
    // first match, so the earliest of several records with one code is used.
    for (uint32_t i = 0; i < font->file_large_count && index < 0; ++i) {
      if (ReadRecord(font->file_records + size_t{static_cast<uint32_t>(font->file_large_codes[i])} * kRecordSize)
              .code == code) {
        index = font->file_large_codes[i];
      }
    }
  }
  if (index < 0) return -1;
  const GlyphRecord r = ReadRecord(font->file_records + static_cast<size_t>(index) * kRecordSize);
  // A glyph without pixels, such as a space, still has an advance, so it is rendered as empty and
  // its offset is never looked at.
  const bool empty = r.width == 0 || r.height == 0;
  const uint8_t* bitmap = empty ? nullptr : RecordBitmap(font, r);
  if (!empty && !bitmap) return -1;
  const int kind = font->file_bitmap_kind == 0   ? kGlyphKindMono
                   : font->file_bitmap_kind == 4 ? kGlyphKind16
                                                 : kGlyphKind256;
  return RenderGlyphToCache(font, entry, code, 0, empty, kind, bitmap, r.width, r.height, static_cast<int>(r.pitch),
                            r.x_offset, r.y_offset, r.advance);
}

// Fills a handle that already exists from a file image: header, unpacked block, tables, then the
// glyph cache. On -1 the file's blocks are freed but the handle stays, and the caller deletes it.
int SetupFontFromDataFile(const FontCreateSettings* settings, int handle, const void* file, int size, int edge_size,
                          int on_worker) {
  // Not LookupFontHandle, which refuses a font that still has load steps, as this one has when a
  // job sets it up.
  auto* font = reinterpret_cast<FontHandleData*>(LookupHandleNoLock(handle));
  if (!font || !file || size < 0 || !settings) return -1;
  if (edge_size < 0) edge_size = 0;
  const std::span<const uint8_t> image{static_cast<const uint8_t*>(file), static_cast<size_t>(size)};
  ByteReader in{std::as_bytes(image)};
  const uint32_t magic = in.U32();
  const uint16_t version = in.U16();
  in.Skip(2);
  const uint32_t bitmap_offset = in.U32();
  const uint32_t unpack_size = in.U32();
  const uint32_t record_count = in.U32();
  const uint32_t large_count = in.U32();
  // The reads above take exactly the 24 header bytes and are checked together here. A shorter file
  // must be turned away before the subspan below skips those bytes.
  if (!in.Ok() || magic != kMagic || version > kNewestVersion || bitmap_offset > image.size()) return -1;

  const std::span<const uint8_t> packed = image.subspan(kFileHeaderSize);
  const int64_t block_size = DecodeArchiveLZ(packed, {});
  if (block_size < 0) return -1;
  const size_t gap = version == 0 ? kVersion0Gap : 0;
  const size_t unpacked_size = static_cast<size_t>(block_size) + gap;
  // The gap counts here, so a version 0 block must hold at least 344 bytes. That also keeps the
  // subtractions below, and the size of the later move, from going under zero.
  if (unpacked_size < kRecordsOffset) return -1;
  const uint64_t records_bytes = uint64_t{record_count} * kRecordSize;
  if (records_bytes > unpacked_size - kRecordsOffset || large_count > record_count) return -1;

  font->from_data_file = 1;
  font->file_size = static_cast<uint32_t>(size);
  // The font keeps its own copy, so the caller's memory is needed only until this returns.
  // Unpacked bitmaps are drawn straight from it, and RestoreAllFonts makes the font again from it.
  font->file_image = static_cast<uint8_t*>(MemAlloc(std::max<size_t>(image.size(), 1)));
  font->file_header = static_cast<uint8_t*>(MemAllocZero(unpacked_size));
  font->file_code_table = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * kGlyphDirectTableSize));
  font->file_large_codes = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * std::max<uint32_t>(large_count, 1)));
  auto fail = [font] {
    FreeFileData(font);
    return -1;
  };
  if (!font->file_image || !font->file_header || !font->file_code_table || !font->file_large_codes) {
    return fail();
  }
  std::memcpy(font->file_image, image.data(), image.size());
  uint8_t* block = font->file_header;
  if (DecodeArchiveLZ(packed, {block, static_cast<size_t>(block_size)}) != block_size) return fail();
  if (gap) {
    // Older blocks lack the end of the metrics: move the rest up and leave the gap zero, so no kerning pairs.
    const size_t moved = kBaseInfoOffset + kVersion0BaseInfoBytes;
    // Source and target overlap, being only 44 bytes apart, so this must be a memmove. For a block
    // of 500 bytes, 224 bytes go from 276 to 320.
    std::memmove(block + moved + gap, block + moved, static_cast<size_t>(block_size) - moved);
    std::memset(block + moved, 0, gap);
  }

  FontBaseInfo base;
  std::memcpy(&base, block + kBaseInfoOffset, sizeof base);
  const uint64_t kerning_bytes = uint64_t{base.kerning_pair_count} * sizeof(KerningPairEntry);
  // The pairs follow the last record: with 2 records they start at 388 + 64 = 452. The records
  // were checked to fit above, so the difference cannot wrap.
  if (kerning_bytes > unpacked_size - kRecordsOffset - records_bytes) return fail();
  if (base.kerning_pair_count > 0) {
    font->file_kerning = static_cast<KerningPairEntry*>(MemAlloc(kerning_bytes));
    if (!font->file_kerning) return fail();
    std::memcpy(font->file_kerning, block + kRecordsOffset + records_bytes, kerning_bytes);
  }
  font->kerning = font->file_kerning;
  font->file_records = block + kRecordsOffset;
  // May be the very end of the image. What each record adds to it is checked when its glyph is
  // drawn, in RecordBitmap.
  font->file_bitmaps = font->file_image + bitmap_offset;
  font->file_record_count = record_count;

  int type = 0;
  switch (block[kKindOffset]) {
    case 0:
      // The block's kind is a number, 0, 1 or 2, and is kept as bits per pixel for the later two:
      // 4 and 8. In each pair of types the one with an edge is one higher.
      font->file_bitmap_kind = 0;
      type = edge_size > 0 ? 1 : 0;
      break;
    case 1:
      font->file_bitmap_kind = 4;
      type = edge_size > 0 ? 19 : 18;
      break;
    case 2:
      font->file_bitmap_kind = 8;
      type = edge_size > 0 ? 35 : 34;
      break;
    default:  // An unknown kind reads as one bit per pixel, without edge.
      font->file_bitmap_kind = 0;
      break;
  }

  // -1 marks a code without a glyph, since 0 is the index of the first record.
  std::fill_n(font->file_code_table, kGlyphDirectTableSize, -1);
  font->file_large_count = 0;
  for (uint32_t i = 0; i < record_count; ++i) {
    const GlyphRecord r = ReadRecord(font->file_records + size_t{i} * kRecordSize);
    if (r.code <= kLastDirectCode) {
      // When a code comes twice the later record wins, unlike the codes above 0xFFFF.
      font->file_code_table[r.code] = static_cast<int32_t>(i);
    } else if (font->file_large_count < large_count) {
      // The list was allocated for the count in the header, so further large codes are left out
      // and their characters have no glyph.
      font->file_large_codes[font->file_large_count++] = static_cast<int32_t>(i);
    }
  }

  // The unpack buffer holds the largest packed bitmap a record asks for, never more than the file says.
  uint64_t largest_packed = 0;
  for (uint32_t i = 0; i < record_count; ++i) {
    const GlyphRecord r = ReadRecord(font->file_records + size_t{i} * kRecordSize);
    if (r.packed) largest_packed = std::max(largest_packed, uint64_t{r.pitch} * r.height);
  }
  // With 4096 in the header and a largest packed glyph of pitch 4 and height 16, 64 bytes are
  // enough. The smaller of the two always fits 32 bits, as the header's figure does.
  font->unpack_size = static_cast<uint32_t>(std::min<uint64_t>(unpack_size, largest_packed));
  font->unpack_buffer = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(font->unpack_size, 1)));
  if (!font->unpack_buffer) return fail();

  font->base = base;
  // Charset indices run from 0 to 7; one outside them becomes 0, the default charset.
  if (base.charset_index >= 8) font->base.charset_index = 0;
  font->font_type = type;
  // Follows the type, not the argument: an unknown kind has type 0 and so loses an edge that was
  // asked for.
  font->edge_size = type & kFontTypeEdgeBit ? edge_size : 0;
  font->spacing = 0;
  font->line_spacing_set = 0;
  font->line_spacing = 0;
  // Not set: GetFontTextCode then falls back to the code in the file's metrics, or to the API's.
  font->text_char_code = -1;
  font->deleted_flag = nullptr;
  char16_t face[kFaceBytes / 2] = {};
  std::memcpy(face, block, kFaceBytes);
  // The name in the file may fill all 128 units without an end, so the last one is given up for
  // the terminator.
  face[kFaceBytes / 2 - 1] = 0;
  std::memcpy(font->face_wide, face, sizeof face);
  (void)ConvertCharCodeString(font->face_wide, -1, kCharCodeUtf16Le, font->face_name, sizeof font->face_name,
                              GetApiCharCode());  // Cut to the name field, always terminated.
  // The cache's square cell is as wide as the wider of the two, and the edge on both sides: a file that gives
  // neither, without an edge, leaves no cell to hold a glyph.
  if (font->base.height == 0 && font->base.cell_width == 0 && font->edge_size == 0) return fail();
  // On a loader thread the cache texture's device work goes to the main thread.
  if (CreateFontToHandle(settings, font, on_worker) != 0) {
    // The cache may be partly made when this fails, and fail() frees only the file's blocks.
    ReleaseGlyphCache(font);
    return fail();
  }
  return 0;
}

// Called for every font handle that is released, also for fonts that never had a file.
void ReleaseDataFileFont(FontHandleData* font) { FreeFileData(font); }

// Makes a graph stand for the first character of the text. A character that already has a picture
// gets the new one in its place; a new one is refused once kImageGlyphMax are held.
int AddImageGlyphWide(int font, const char16_t* text, int graph, int x_offset, int y_offset, int advance) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data || !text) return -1;
  int bytes = 0;
  const uint32_t code = GetCodePoint(text, kCharCodeUtf16Le, &bytes);
  // Without a match this is the place just past the last entry, which the lines below take into
  // use once they know there is room.
  GlyphCacheEntry* glyph = std::find_if(data->image_glyphs, data->image_glyphs + data->image_glyph_count,
                                        [code](const GlyphCacheEntry& g) { return g.code == code; });
  if (glyph == data->image_glyphs + data->image_glyph_count) {
    if (data->image_glyph_count >= kImageGlyphMax) return -1;
    ++data->image_glyph_count;
  }
  int width = 0, height = 0;
  (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  *glyph = {};
  glyph->code = code;
  glyph->in_use = 1;
  glyph->image = 1;
  // Kept in 16 bits each: a caller's value beyond them is held at their ends rather than wrapped to the other side.
  const auto held16 = [](int v) { return static_cast<int16_t>(std::clamp<int>(v, INT16_MIN, INT16_MAX)); };
  glyph->x_offset = held16(x_offset);
  glyph->y_offset = held16(y_offset);
  // An advance of 40000 is kept as 32767, where a plain cast would make it -25536.
  glyph->advance = held16(advance);
  glyph->width = static_cast<uint16_t>(std::clamp(width, 0, static_cast<int>(UINT16_MAX)));
  glyph->height = static_cast<uint16_t>(std::clamp(height, 0, static_cast<int>(UINT16_MAX)));
  // For an image glyph the slot holds the graph's handle. The graph itself is not copied, so it
  // has to exist for as long as the glyph is to be drawn.
  glyph->slot = graph;
  return 0;
}

int AddImageGlyph(int font, const char* text, int graph, int x_offset, int y_offset, int advance) {
  // The default font is resolved first because GetFontTextCode looks up the handle as given, and
  // the text can be converted only once the font's code is known.
  const int resolved = font == kDefaultFontHandle ? GetDefaultFontHandle() : font;
  const int code = GetFontTextCode(resolved);
  if (code < 0 || !text) return -1;
  const WideText wide{text, code};
  if (wide.failed(text)) return -1;
  return AddImageGlyphWide(resolved, wide.get(), graph, x_offset, y_offset, advance);
}

namespace {

// What the job needs, copied by value, as the caller's settings may be gone when it runs. Only the
// file image is passed by pointer.
struct DataFileJobParameters {
  FontCreateSettings settings;
  int handle;
  const void* file;  // The caller keeps the image until the job has run.
  int size, edge_size;
};

void CreateFontFromDataFileJob(ASyncLoadJob* job) {
  const auto p = ASyncJobReader{job}.Struct<DataFileJobParameters>();
  const int result = SetupFontFromDataFile(&p.settings, p.handle, p.file, p.size, p.edge_size, 1);
  // Ends the loading state on success and failure alike; without it the font would stay unready.
  EndHandleASyncJob(p.handle, result, result < 0);
}

}  // namespace

// Returns the handle or -1. When loading asynchronously the handle comes back before the file is
// read, so a damaged file shows only when the job ends.
int CreateFontFromDataFile(const FontCreateSettings* settings, const void* file, int size, int edge_size, int wanted,
                           int async) {
  if (!settings) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  const int handle = CreateHandle(kHandleTypeFont, async ? 1 : 0, wanted);
  if (handle == -1) return -1;
  if (async) {
    const DataFileJobParameters p{*settings, handle, file, size, edge_size};
    ASyncLoadJob* job = MakeASyncLoadJob(CreateFontFromDataFileJob, [&](ASyncJobPacker& fields) { fields.Struct(p); });
    // QueueFontJob deletes the handle itself when the job cannot be queued, so nothing is left to
    // release here.
    return QueueFontJob(handle, job) ? handle : -1;
  }
  if (SetupFontFromDataFile(settings, handle, file, size, edge_size, 0) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

}  // namespace ReZev
