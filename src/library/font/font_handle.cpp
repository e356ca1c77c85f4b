// Font handles: making, querying and deleting fonts, the default font and the module's start and end.
#include "library/font/font_handle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "library/archive/archive_decode.h"
#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/font/default_font.h"
#include "library/font/fallback_font.h"
#include "library/font/font_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_mode.h"
#include "library/text/char_code.h"
#include "library/window/window_control.h"
#include "platform/glyphs/glyph_source.h"

namespace ReZev {

FontModuleState g_FontModule{.default_font = {.handle = -1}};

namespace {

constexpr int kMaximumFonts = 256;
constexpr int kDefaultThickness = 6;
// A thickness is kept in 16 bits; a heavier one is made as this, the heaviest kept.
constexpr int kHeaviestThickness = 0xFFFF;
constexpr int kDefaultEdgeSize = 1;
constexpr int kCharsetCount = 8;
constexpr uint16_t kNoCharCode = 0xFFFF;
constexpr uint16_t kCharsetCodes[kCharsetCount] = {kNoCharCode, 932, 949, 950, 936, 1252, 32764, 65001};
constexpr int kFaceUnits = 256;
constexpr int kFaceBytes = 1024;

[[nodiscard]] DefaultFontSettings& Default() { return g_FontModule.default_font; }

// The code page that a face must cover to serve a charset index; 0 for the indices of the default charset, which
// every face serves.
[[nodiscard]] int CodePageOfCharset(int charset) {
  switch (charset) {
    case 1:
      return 932;
    case 2:
      return 949;
    case 3:
      return 950;
    case 4:
      return 936;
    case 5:
    case 6:
      return 1252;
    default:
      return 0;
  }
}

// The fallback font: in use while no system face can be had for the default font.
struct FallbackFont {
  int in_use = 0;
  uint8_t* image = nullptr;  // The unpacked glyph image file; kept until the fonts end.
  int image_size = 0;
  int graphs[kFallbackGlyphCount] = {};  // 0 or -1 when not made.
};
FallbackFont fallback;

void CopyFace(char16_t (&target)[kFaceUnits], const char16_t* face) {
  size_t n = 0;
  if (face) {
    while (n + 1 < kFaceUnits && face[n]) {
      target[n] = face[n];
      ++n;
    }
  }
  target[n] = 0;
}

[[nodiscard]] bool SameFace(const char16_t* a, const char16_t* b) {
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

[[nodiscard]] bool FaceServesCharset(const char16_t* face, int charset) {
  const int code_page = CodePageOfCharset(charset);
  if (code_page == 0) return true;
  char family[kFaceBytes] = {};
  // A leading '@' asks for the face's vertical form, which has the face's own charsets.
  const char16_t* name = face[0] == u'@' ? face + 1 : face;
  if (ConvertCharCodeString(name, -1, kCharCodeUtf16Le, family, sizeof family, kCharCodeUtf8) <= 0) return false;
  return platform::glyphs::FaceExists(family, code_page);
}

// A font type as a font is made on the current screen: an 8-bit screen has no room for smoothing.
[[nodiscard]] int TypeOnScreen(int type) { return GetScreenBitDepth() == 8 ? type & ~kFontTypeAntialiasBit : type; }

[[nodiscard]] int InitFontHandleBlock(HANDLEHEAD* head) {
  auto* font = reinterpret_cast<FontHandleData*>(head);
  font->system = &font->system_record;
  font->cache_graph = -1;
  font->edge_graph = -1;
  return 0;
}

[[nodiscard]] int ReleaseFontHandleData(HANDLEHEAD* head) {
  auto* font = reinterpret_cast<FontHandleData*>(head);
  ReleaseSystemFont(font);
  ReleaseGlyphCache(font);
  MemFree(font->edge_brush);
  font->edge_brush = nullptr;
  ReleaseDataFileFont(font);
  if (font->deleted_flag) *font->deleted_flag = 1;
  return 0;
}

// The font's block once it is ready; a font still being made by a loader thread is waited for first.
[[nodiscard]] FontHandleData* LookupOwn(int font, bool wait = true) {
  if (!g_FontModule.started) return nullptr;
  auto* data = reinterpret_cast<FontHandleData*>(LookupLoadedHandle(font, kHandleTypeFont, wait));
  if (!data || HandleLoadSteps(data->head) != 0) return nullptr;
  return data;
}

[[nodiscard]] int ResolveFont(int font) {
  if (font != kDefaultFontHandle) return font;
  // Without a default font the handle stays -1, which its users refuse.
  (void)CreateDefaultFont();
  return Default().handle;
}

[[nodiscard]] int SetupFontHandle(const FontCreateSettings* settings, int handle, const char16_t* face, int size,
                                  int thickness, int type, int charset, int edge_size, int italic, int on_worker) {
  auto* font = reinterpret_cast<FontHandleData*>(LookupHandleNoLock(handle));
  if (!font) return -1;
  if (type == -1) type = 0;
  size = size < 0 ? kDefaultFontSize : std::min(size, kLargestFontSize);
  thickness = thickness < 0 ? kDefaultThickness : std::min(thickness, kHeaviestThickness);
  if (edge_size < 0) edge_size = kDefaultEdgeSize;
  uint16_t char_code = kNoCharCode;
  if (static_cast<unsigned>(charset) < kCharsetCount) {
    char_code = kCharsetCodes[charset];
  } else {
    // A derived charset holds only when the named face serves it; else the font has the default charset.
    charset = GetCharSetIndex();
    if (face && face[0] && !FaceServesCharset(face, charset)) charset = 0;
  }
  if (!(type & kFontTypeEdgeBit)) edge_size = 0;
  type = TypeOnScreen(type);
  font->base.size = static_cast<uint16_t>(size);
  font->base.thickness = static_cast<uint16_t>(thickness);
  font->base.italic = italic ? 1 : 0;
  font->base.charset_index = static_cast<uint16_t>(charset);
  font->base.char_code = char_code;
  font->font_type = type;
  font->edge_size = edge_size;
  font->spacing = 0;
  font->line_spacing_set = 0;
  font->line_spacing = 0;
  font->text_char_code = -1;
  font->deleted_flag = nullptr;
  font->from_data_file = 0;
  CopyFace(font->face_wide, face);
  if (CreateSystemFont(settings, font) != 0) return -1;
  // The requested name is read back even when another face stands in for it.
  (void)ConvertCharCodeString(font->face_wide, -1, kCharCodeUtf16Le, font->face_name, sizeof font->face_name,
                              GetApiCharCode());  // Cut to the name field, always terminated.
  // On a loader thread the cache texture's device work goes to the main thread.
  if (CreateFontToHandle(settings, font, on_worker) != 0) {
    ReleaseSystemFont(font);
    return -1;
  }
  return 0;
}

}  // namespace

void FillFontCreateSettings(FontCreateSettings* settings) {
  if (settings) *settings = g_FontModule.create;
}

int SetFontTextureCacheUse(int flag) {
  g_FontModule.create.texture_cache_off = flag == 0;
  return 0;
}

int SetFontCacheCapacity(int count) {
  g_FontModule.create.wanted_glyph_count = count;
  return 0;
}

namespace {

struct FontJobParameters {
  FontCreateSettings settings;
  int size, thickness, type, charset, edge_size, italic;
};

void CreateFontHandleJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  const auto parameters = fields.Struct<FontJobParameters>();
  const FontJobParameters* p = &parameters;
  const int handle = fields.Int();
  const char16_t* face = fields.WideString();
  const int result = SetupFontHandle(&p->settings, handle, face[0] ? face : nullptr, p->size, p->thickness, p->type,
                                     p->charset, p->edge_size, p->italic, 1);
  EndHandleASyncJob(handle, result, result < 0);
}

}  // namespace

bool QueueFontJob(int handle, ASyncLoadJob* job) {
  if (QueueHandleASyncJob(std::span{&handle, 1}, job)) return true;
  (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
  return false;
}

int CreateFontHandleWide(const FontCreateSettings* settings, const char16_t* face, int size, int thickness,
                         int font_type, int charset, int edge_size, int italic, int wanted, int async) {
  if (!g_FontModule.started || !settings) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  // Made loading, so that a job that ends before it is attached cannot leave the handle ready too early.
  const int handle = CreateHandle(kHandleTypeFont, async ? 1 : 0, wanted);
  if (handle == -1) return -1;
  if (async) {
    const FontJobParameters p{*settings, size, thickness, font_type, charset, edge_size, italic};
    const char16_t* name = face ? face : u"";
    ASyncLoadJob* job = MakeASyncLoadJob(CreateFontHandleJob, [&](ASyncJobPacker& fields) {
      fields.Struct(p);
      fields.Int(handle);
      fields.WideString(name);
    });
    return QueueFontJob(handle, job) ? handle : -1;
  }
  if (SetupFontHandle(settings, handle, face, size, thickness, font_type, charset, edge_size, italic, 0) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

int CreateFontHandleFromName(const char* face, int size, int thickness, int font_type, int charset, int edge_size,
                             int italic, int wanted) {
  char16_t wide[kFaceUnits] = {};
  if (face && ConvertCharCodeString(face, -1, GetApiCharCode(), wide, sizeof wide, kCharCodeUtf16Le) <= 0) return -1;
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  return CreateFontHandleWide(&settings, face ? wide : nullptr, size, thickness, font_type, charset, edge_size, italic,
                              wanted, GetASyncLoadEnabled());
}

int DeleteFontToHandle(int font) {
  if (!LookupOwn(font)) return -1;
  return DeleteHandle(font);
}

int SetFontDeleteFlagPointer(int font, int* flag) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  data->deleted_flag = flag;
  if (flag) *flag = 0;
  return 0;
}

int CheckFontHandleValid(int font) { return LookupOwn(ResolveFont(font), false) ? 1 : 0; }

FontHandleData* LookupFontHandle(int font) { return LookupOwn(ResolveFont(font)); }

int GetFontSizeToHandle(int font) {
  const FontHandleData* data = LookupFontHandle(font);
  return data ? data->base.size : -1;
}

int GetFontSpacing(int font) {
  const FontHandleData* data = LookupFontHandle(font);
  return data ? data->spacing : -1;
}

int GetFontTextureCacheFlag(int font) {
  const FontHandleData* data = LookupFontHandle(font);
  return data ? data->texture_cache : -1;
}

int GetFontState(char16_t* face, int* size, int* thickness, int font, int* font_type, int* charset, int* edge_size,
                 int* italic) {
  const FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  if (face) std::memcpy(face, data->face_wide, sizeof data->face_wide);
  if (size) *size = data->base.size;
  if (thickness) *thickness = data->base.thickness;
  if (font_type) *font_type = data->font_type;
  if (charset) *charset = data->base.charset_index;
  if (edge_size) *edge_size = data->edge_size;
  if (italic) *italic = data->base.italic;
  return 0;
}

int GetFontTextCode(int font) {
  const FontHandleData* data = LookupOwn(font);
  if (!data) return -1;
  if (data->text_char_code >= 0) return data->text_char_code;
  if (data->base.char_code != kNoCharCode) return data->base.char_code;
  if (GetApiCharCode() == 0) SetDefaultCharCodes();
  return GetApiCharCode();
}

int SetFontSpacing(int spacing, int font) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  data->spacing = spacing;
  return 0;
}

int SetFontLineSpacing(int line_spacing, int font) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  data->line_spacing = line_spacing;
  data->line_spacing_set = 1;
  return 0;
}

int SetFontTextCode(int char_code, int font) {
  FontHandleData* data = LookupFontHandle(font);
  if (!data) return -1;
  data->text_char_code = char_code;
  return 0;
}

int QueryFontFaces(char* table, int maximum, int japanese_only, int by_charset, int charset, const char* face,
                   int exist) {
  char family[kFaceBytes] = {};
  // An empty filter is no filter: it matches every face.
  if (face && ConvertCharCodeString(face, -1, GetApiCharCode(), family, sizeof family, kCharCodeUtf8) < 0) return -1;
  const bool filtered = face && family[0];
  // The names are gathered in a list that grows with them, never in a table sized for every face there could be.
  const std::vector<std::string> names = platform::glyphs::ListFamilies(
      filtered ? family : nullptr, !by_charset && japanese_only, by_charset ? CodePageOfCharset(charset) : 0);
  if (exist && !table) return names.empty() ? 0 : 1;
  constexpr int kEntryBytes = 64;
  int count = static_cast<int>(names.size());
  if (maximum > 0) count = std::min(count, maximum);
  for (int i = 0; table && i < count; ++i) {
    char* entry = table + static_cast<ptrdiff_t>(i) * kEntryBytes;
    std::memset(entry, 0, kEntryBytes);
    (void)ConvertCharCodeString(names[i].c_str(), -1, kCharCodeUtf8, entry, kEntryBytes,
                                GetApiCharCode());  // Cut to the entry, always terminated.
  }
  return count;
}

int ListFontFaceNames(char* table, int maximum, int japanese_only) {
  return QueryFontFaces(table, maximum, japanese_only, 0, -1, nullptr, 0);
}

int CheckFontFaceExists(const char* face, int charset) { return QueryFontFaces(nullptr, 0, 0, 1, charset, face, 1); }

// The default font.

namespace {

void SetterRule(int32_t* set_before_start) {
  if (g_FontModule.started) {
    // Without a default font the handle stays -1, which its users refuse.
    (void)CreateDefaultFont();
  } else {
    *set_before_start = 1;
  }
}

}  // namespace

int SetDefaultFontFaceWide(const char16_t* face, int charset) {
  DefaultFontSettings& d = Default();
  CopyFace(d.face, face);
  if (charset != d.charset_index) {
    d.charset_index = charset;
    d.charset_changed = 1;
  }
  if (!g_FontModule.started) d.charset_set = 1;
  SetterRule(&d.face_set);
  return 0;
}

int SetDefaultFontFace(const char* face, int charset) {
  char16_t wide[kFaceUnits] = {};
  if (face && ConvertCharCodeString(face, -1, GetApiCharCode(), wide, sizeof wide, kCharCodeUtf16Le) <= 0) return -1;
  return SetDefaultFontFaceWide(face ? wide : nullptr, charset);
}

int SetDefaultFontSize(int size) {
  // A negative size is the default size, so that the default font is not remade at every use.
  Default().size = size < 0 ? kDefaultFontSize : std::min(size, kLargestFontSize);
  SetterRule(&Default().size_set);
  return 0;
}

int SetDefaultFontThickness(int thickness) {
  // Held as the font keeps it (a negative one is the default), so that the default font is not remade at every use.
  Default().thickness = thickness < 0 ? kDefaultThickness : std::min(thickness, kHeaviestThickness);
  SetterRule(&Default().thickness_set);
  return 0;
}

int SetDefaultFontType(int type) {
  Default().type = type == -1 ? 0 : type;
  SetterRule(&Default().type_set);
  return 0;
}

int SetDefaultFontSpacing(int spacing) {
  DefaultFontSettings& d = Default();
  if (g_FontModule.started) {
    // Without a default font the handle stays -1, which its users refuse.
    (void)CreateDefaultFont();
    d.spacing = spacing;
    // The font was looked up just before.
    (void)SetFontSpacing(spacing, d.handle);
  } else {
    d.spacing = spacing;
    d.spacing_set = 1;
  }
  return 0;
}

namespace {

// The glyph image of the fallback font, unpacked once.
[[nodiscard]] bool UnpackFallbackImage() {
  if (fallback.image) return true;
  const std::span<const char> text{kFallbackGlyphImageText, std::strlen(kFallbackGlyphImageText)};
  const int64_t packed_size = DecodeBase64Blob(text, nullptr, 0);
  if (packed_size <= 0) return false;
  std::vector<uint8_t> packed(static_cast<size_t>(packed_size));
  if (DecodeBase64Blob(text, packed.data(), packed.size()) != packed_size) return false;
  const int64_t size = DecodeArchiveLZ(packed, {});
  if (size <= 0) return false;
  auto* image = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(size)));
  if (!image) return false;
  if (DecodeArchiveLZ(packed, {image, static_cast<size_t>(size)}) != size) {
    MemFree(image);
    return false;
  }
  fallback.image = image;
  fallback.image_size = static_cast<int>(size);
  return true;
}

[[nodiscard]] int CreateFallbackFont(const FontCreateSettings* settings) {
  DefaultFontSettings& d = Default();
  d.handle = CreateFontFromDataFile(settings, kFallbackFontFile, static_cast<int>(kFallbackFontFileSize), 0, -1,
                                    GetASyncLoadEnabled());
  if (!UnpackFallbackImage()) return -1;
  if (fallback.graphs[0] <= 0) {
    const uint32_t saved = g_GraphCreationSettings.transparentColor;
    g_GraphCreationSettings.transparentColor = 0xFF00FF;
    // A failure leaves the handles at -1, which the loop below and the glyph draw skip.
    (void)CreateDivGraphFromFileImage(fallback.image, fallback.image_size, kFallbackGlyphCount, kFallbackGlyphColumns,
                                      kFallbackGlyphRows, kFallbackGlyphWidth, kFallbackGlyphHeight, fallback.graphs, 1,
                                      0, nullptr, 0);
    g_GraphCreationSettings.transparentColor = saved;
    for (int& graph : fallback.graphs) {
      if (graph > 0)
        (void)SetHandleDeleteNotify(graph,
                                    &graph);  // fails only for a handle already gone, which has nothing to notify
    }
  }
  for (int i = 0; i < kFallbackGlyphCount; ++i) {
    const char16_t one[2] = {static_cast<char16_t>(i), 0};
    // A picture that cannot be added leaves its character without one.
    (void)AddImageGlyphWide(d.handle, one, fallback.graphs[i], 0, 0, kFallbackGlyphWidth);
  }
  fallback.in_use = 1;
  if (d.handle > 0)
    (void)SetHandleDeleteNotify(d.handle,
                                &d.handle);  // fails only for a handle already gone, which has nothing to notify
  return 0;
}

}  // namespace

int SetDefaultFontState(const char16_t* face, int size, int thickness, int type, int charset, int edge_size,
                        int italic) {
  DefaultFontSettings& d = Default();
  CopyFace(d.face, face);
  d.size = size < 0 ? kDefaultFontSize : std::min(size, kLargestFontSize);
  d.thickness = thickness < 0 ? kDefaultThickness : std::min(thickness, kHeaviestThickness);
  d.type = type < 0 ? 0 : type;
  d.edge_size = edge_size < 0 ? kDefaultEdgeSize : edge_size;
  if (d.edge_size > 1) d.type |= kFontTypeEdgeBit;
  d.italic = italic;
  if (charset != d.charset_index) {
    d.charset_index = charset;
    d.charset_changed = 1;
  }
  if (g_FontModule.started) {
    // Without a default font the handle stays -1, which its users refuse.
    (void)CreateDefaultFont();
  } else {
    d.face_set = d.size_set = d.thickness_set = d.type_set = d.charset_set = d.edge_size_set = d.italic_set = 1;
  }
  return 0;
}

int CreateDefaultFont() {
  if (!g_FontModule.started) return -1;
  DefaultFontSettings& d = Default();
  if (d.handle > 0) {
    const FontHandleData* font = LookupOwn(d.handle);
    if (fallback.in_use) {
      // The fallback stays until its glyph pictures are gone (a screen-mode change, every graph deleted).
      if (font && fallback.graphs[0] > 0) return 0;
    } else if (font) {
      // Compared as the font was made, so that a setting the screen cannot show does not remake it at every use.
      const int type = TypeOnScreen(d.type == -1 ? 0 : d.type);
      const int edge = d.edge_size == -1 ? kDefaultEdgeSize : d.edge_size;
      const int size = d.size == -1 ? kDefaultFontSize : d.size;
      const int thickness = d.thickness == -1 ? kDefaultThickness : d.thickness;
      const bool same = (d.face[0] == 0 || SameFace(d.face, font->face_wide)) && type == font->font_type &&
                        size == font->base.size && thickness == font->base.thickness && !d.charset_changed &&
                        (!(type & kFontTypeEdgeBit) || edge == font->edge_size) &&
                        (d.italic != 0) == (font->base.italic != 0);  // Any italic but 0 makes an italic font.
      if (same) return 0;
    }
    (void)DeleteHandle(d.handle);  // the handle goes either way; it fails only when already gone
    d.handle = -1;
  }
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  const int handle = CreateHandle(kHandleTypeFont, 0, -1);
  if (handle == -1) return -1;
  const int edge = d.type & kFontTypeEdgeBit ? d.edge_size : -1;
  const int made =
      SetupFontHandle(&settings, handle, d.face, d.size, d.thickness, d.type, d.charset_index, edge, d.italic, 0);
  d.charset_changed = 0;
  if (made != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    d.handle = -1;
    return CreateFallbackFont(&settings);
  }
  d.handle = handle;
  fallback.in_use = 0;
  // The font was looked up just before.
  (void)SetFontSpacing(d.spacing, handle);
  if (d.line_spacing_on) (void)SetFontLineSpacing(d.line_spacing, handle);
  (void)SetHandleDeleteNotify(handle, &d.handle);  // fails only for a handle already gone, which has nothing to notify
  return 0;
}

int GetDefaultFontHandle() {
  // Without a default font the handle stays -1, which its users refuse.
  (void)CreateDefaultFont();
  return Default().handle;
}

// The module's life.

namespace {

// What the default font is made again from: the font's own identity, or the settings while there is no default font
// or the built-in font stands in (its face, size and edge are not the game's, and would replace them for good).
struct DefaultFontIdentity {
  char16_t face[kFaceUnits];
  int size, thickness, type, charset, edge_size, italic;
};

[[nodiscard]] DefaultFontIdentity CurrentDefaultFontIdentity() {
  const DefaultFontSettings& d = Default();
  DefaultFontIdentity id;
  const FontHandleData* font = fallback.in_use ? nullptr : LookupOwn(d.handle);
  if (font) {
    CopyFace(id.face, font->face_wide);
    id.size = font->base.size;
    id.thickness = font->base.thickness;
    id.type = font->font_type;
    id.charset = font->base.charset_index;
    id.edge_size = font->edge_size;
    id.italic = font->base.italic;
  } else {
    CopyFace(id.face, d.face);
    id.size = d.size;
    id.thickness = d.thickness;
    id.type = d.type;
    id.charset = d.charset_index;
    // As a font made from the settings keeps it: only a type with the edge has one.
    id.edge_size = d.type & kFontTypeEdgeBit ? d.edge_size : 0;
    id.italic = d.italic;
  }
  return id;
}

// A screen-mode change ends and starts the fonts with the graphics; the default font's settings are carried over.
struct SavedDefaultFont {
  int valid = 0;
  DefaultFontIdentity id;
  int spacing;
};
SavedDefaultFont saved_default;

void SaveDefaultFont() {
  saved_default.valid = 0;
  const int handle = GetDefaultFontHandle();
  if (CheckFontHandleValid(handle) != 1) return;
  SavedDefaultFont& s = saved_default;
  s.id = CurrentDefaultFontIdentity();
  // The built-in font does not take the default spacing when it is made.
  s.spacing = fallback.in_use ? Default().spacing : GetFontSpacing(handle);
  s.valid = 1;
}

void RestoreDefaultFont() {
  const SavedDefaultFont& s = saved_default;
  if (!s.valid) return;
  // The default-font setters always succeed.
  (void)SetDefaultFontState(s.id.face, s.id.size, s.id.thickness, s.id.type, s.id.charset, s.id.edge_size, s.id.italic);
  (void)SetDefaultFontSpacing(s.spacing);
}

}  // namespace

int InitializeFonts() {
  if (g_FontModule.started) return -1;
  if (InitHandleType(kHandleTypeFont, sizeof(FontHandleData), kMaximumFonts, InitFontHandleBlock, ReleaseFontHandleData,
                     u"Font") != 0) {
    return -1;
  }
  g_FontModule.started = 1;
  SetScreenModeHooks({SaveDefaultFont, RestoreDefaultFont, nullptr});
  DefaultFontSettings& d = Default();
  if (!d.face_set) d.face[0] = 0;
  if (!d.size_set) d.size = kDefaultFontSize;
  if (!d.thickness_set) d.thickness = kDefaultThickness;
  if (!d.type_set) d.type = 0;
  if (!d.charset_set) {
    d.charset_index = GetCharSetIndex();
    d.charset_changed = 1;
  }
  if (!d.edge_size_set) d.edge_size = kDefaultEdgeSize;
  if (!d.italic_set) d.italic = 0;
  if (!d.spacing_set) d.spacing = 0;
  d.line_spacing_on = 0;
  d.face_set = d.size_set = d.thickness_set = d.type_set = d.charset_set = d.edge_size_set = d.italic_set =
      d.spacing_set = 0;
  d.handle = -1;
  return ResetFonts(0);
}

int ResetFonts(int delete_only) {
  (void)LogWriteUtf16(u"フォントの初期化を行います\n");
  {
    LogIndentScope indent;
    DefaultFontSettings& d = Default();
    const DefaultFontIdentity id = CurrentDefaultFontIdentity();
    (void)DeleteHandlesOfType(kHandleTypeFont, nullptr);  // fails only for a type never set up
    d.handle = -1;
    // The built-in font went with the others: whatever is made now is no longer it, and follows the settings again.
    fallback.in_use = 0;
    if (!delete_only) {
      FontCreateSettings settings;
      FillFontCreateSettings(&settings);
      d.handle = CreateFontHandleWide(&settings, id.face, id.size, id.thickness, id.type, id.charset,
                                      id.type & kFontTypeEdgeBit ? id.edge_size : -1, id.italic, -1, 0);
      if (d.handle != -1) {
        d.charset_changed = 0;
        // The default spacing goes with the default font, however it is made.
        (void)SetFontSpacing(d.spacing, d.handle);
        if (d.line_spacing_on) (void)SetFontLineSpacing(d.line_spacing, d.handle);
        (void)SetHandleDeleteNotify(d.handle,
                                    &d.handle);  // fails only for a handle already gone, which has nothing to notify
      }
    }
  }
  (void)LogWriteUtf16(u"フォントの初期化は正常に終了しました\n");
  return 0;
}

int ReinitializeFonts() { return ResetFonts(0); }

namespace {

int restore_count = 0;
int restore_handles[kMaximumFonts];

[[nodiscard]] int CollectFont(HANDLEHEAD* head) {
  if (restore_count < kMaximumFonts) restore_handles[restore_count++] = head->handle;
  return 0;
}

}  // namespace

int RestoreAllFonts() {
  if (!g_FontModule.started) return -1;
  restore_count = 0;
  (void)DeleteHandlesOfType(kHandleTypeFont, CollectFont);  // fails only for a type never set up
  std::sort(restore_handles, restore_handles + restore_count,
            [](int a, int b) { return (a & 0x3FFFF) < (b & 0x3FFFF); });
  DefaultFontSettings& d = Default();
  for (int i = 0; i < restore_count; ++i) {
    const int handle = restore_handles[i];
    FontHandleData* font = LookupOwn(handle);
    if (!font) continue;
    const bool was_default = handle == d.handle;
    char16_t face[kFaceUnits];
    CopyFace(face, font->face_wide);
    const int size = font->base.size, thickness = font->base.thickness, type = font->font_type,
              charset = font->base.charset_index, edge = font->edge_size, italic = font->base.italic,
              spacing = font->spacing, line_set = font->line_spacing_set, line = font->line_spacing,
              text_code = font->text_char_code, image_count = font->image_glyph_count;
    int* deleted_flag = font->deleted_flag;
    // Image glyphs stand for graphs of their own, which outlive the cache: they come back with the font.
    static GlyphCacheEntry images[kImageGlyphMax];
    std::copy_n(font->image_glyphs, image_count, images);
    // A data-file font is read again from its own copy of the file, kept aside while the handle is remade.
    uint8_t* file_copy = nullptr;
    const uint32_t file_size = font->file_size;
    const bool from_file = font->from_data_file;
    if (from_file) {
      file_copy = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(file_size, 1)));
      if (!file_copy) {
        (void)LogWriteUtf16(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました\n");
        continue;
      }
      std::memcpy(file_copy, font->file_image, file_size);
    }
    // The owner hears of a deletion only when the font does not come back.
    font->deleted_flag = nullptr;
    const auto tell_gone = [deleted_flag] {
      if (deleted_flag) *deleted_flag = 1;
    };
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    if (CreateHandle(kHandleTypeFont, 0, handle) != handle) {
      MemFree(file_copy);
      tell_gone();
      continue;
    }
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    const int setup = from_file
                          ? SetupFontFromDataFile(&settings, handle, file_copy, static_cast<int>(file_size), edge, 0)
                          : SetupFontHandle(&settings, handle, face, size, thickness, type, charset,
                                            type & kFontTypeEdgeBit ? edge : -1, italic, 0);
    MemFree(file_copy);
    if (setup != 0) {
      (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
      tell_gone();
      continue;
    }
    auto* restored = reinterpret_cast<FontHandleData*>(LookupHandleNoLock(handle));
    restored->spacing = spacing;
    if (line_set) (void)SetFontLineSpacing(line, handle);
    restored->text_char_code = text_code;
    restored->deleted_flag = deleted_flag;
    std::copy_n(images, image_count, restored->image_glyphs);
    restored->image_glyph_count = image_count;
    // The default font keeps its handle rather than being made again beside the restored one.
    if (was_default) {
      d.handle = handle;
      (void)SetHandleDeleteNotify(handle,
                                  &d.handle);  // fails only for a handle already gone, which has nothing to notify
    }
  }
  return 0;
}

int TerminateFonts() {
  if (!g_FontModule.started) return -1;
  // Deleting every font has no failure to report.
  (void)ResetFonts(1);
  (void)TermHandleType(kHandleTypeFont);  // fails only for a type never set up
  MemFree(fallback.image);
  fallback.image = nullptr;
  fallback.image_size = 0;
  for (int& graph : fallback.graphs) {
    if (graph > 0) (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
    graph = 0;
  }
  fallback.in_use = 0;
  ReleaseTextWorkImages();
  g_FontModule.started = 0;
  return 0;
}

}  // namespace ReZev
