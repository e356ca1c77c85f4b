/*
 * Picks a device format for each kind of graph, then builds and tears down the Direct3D 11 objects
 * behind a graph's tiles. The survey fills g_D3D11TextureFormats from what the device supports and
 * logs each choice, so it has to run before a graph is created by format index. Creation turns the
 * graph's settings into one TileSpec and applies it to tile after tile; a failure at one tile
 * releases the whole graph. Views that shaders read are released through a path that first clears
 * them out of the state cache and the draw cache, which would otherwise keep pointers to dead
 * objects.
 */
#include "library/d3d11/d3d11_textures.h"

#include <algorithm>
#include <string>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/graphics/graph.h"

namespace ReZev {

// Rebuilt as a whole by the survey and read when a graph is created, for its colour format and its
// depth format.
D3D11TEXTUREFORMATS g_D3D11TextureFormats{};

namespace {

constexpr uint32_t kFeatureLevel10_0 = 0xA000;
// These numbers serve both render-target and shader-resource views. Depth views count differently,
// which is why they have constants of their own below: 5 is an array here but a multisampled
// texture there.
constexpr uint32_t kViewTexture2D = 4, kViewTexture2DArray = 5, kViewTexture2DMS = 6, kViewTextureCube = 9;
constexpr uint32_t kDepthViewTexture2D = 3, kDepthViewTexture2DMS = 5;

struct FormatName {
  DXGI_FORMAT format;
  const char* name;
};
// Used for log text alone. A format missing here can still be chosen and used, but the log then
// calls it DXGI_FORMAT_UNKNOWN, so a new candidate in the rows below wants a line here too.
constexpr FormatName kNames[] = {
    {DXGI_FORMAT::R32G32B32A32_FLOAT, "DXGI_FORMAT_R32G32B32A32_FLOAT"},
    {DXGI_FORMAT::R16G16B16A16_FLOAT, "DXGI_FORMAT_R16G16B16A16_FLOAT"},
    {DXGI_FORMAT::R16G16B16A16_UNORM, "DXGI_FORMAT_R16G16B16A16_UNORM"},
    {DXGI_FORMAT::R32G32_FLOAT, "DXGI_FORMAT_R32G32_FLOAT"},
    {DXGI_FORMAT::R8G8B8A8_UNORM, "DXGI_FORMAT_R8G8B8A8_UNORM"},
    {DXGI_FORMAT::R16G16_FLOAT, "DXGI_FORMAT_R16G16_FLOAT"},
    {DXGI_FORMAT::R16G16_UNORM, "DXGI_FORMAT_R16G16_UNORM"},
    {DXGI_FORMAT::D32_FLOAT, "DXGI_FORMAT_D32_FLOAT"},
    {DXGI_FORMAT::R32_FLOAT, "DXGI_FORMAT_R32_FLOAT"},
    {DXGI_FORMAT::D24_UNORM_S8_UINT, "DXGI_FORMAT_D24_UNORM_S8_UINT"},
    {DXGI_FORMAT::R8G8_UNORM, "DXGI_FORMAT_R8G8_UNORM"},
    {DXGI_FORMAT::R16_FLOAT, "DXGI_FORMAT_R16_FLOAT"},
    {DXGI_FORMAT::D16_UNORM, "DXGI_FORMAT_D16_UNORM"},
    {DXGI_FORMAT::R16_UNORM, "DXGI_FORMAT_R16_UNORM"},
    {DXGI_FORMAT::R8_UNORM, "DXGI_FORMAT_R8_UNORM"},
    {DXGI_FORMAT::BC1_UNORM, "DXGI_FORMAT_BC1_UNORM"},
    {DXGI_FORMAT::BC2_UNORM, "DXGI_FORMAT_BC2_UNORM"},
    {DXGI_FORMAT::BC3_UNORM, "DXGI_FORMAT_BC3_UNORM"},
    {DXGI_FORMAT::B5G6R5_UNORM, "DXGI_FORMAT_B5G6R5_UNORM"},
    {DXGI_FORMAT::B5G5R5A1_UNORM, "DXGI_FORMAT_B5G5R5A1_UNORM"},
    {DXGI_FORMAT::B8G8R8A8_UNORM, "DXGI_FORMAT_B8G8R8A8_UNORM"},
    {DXGI_FORMAT::B8G8R8X8_UNORM, "DXGI_FORMAT_B8G8R8X8_UNORM"},
    {DXGI_FORMAT::BC7_UNORM, "DXGI_FORMAT_BC7_UNORM"},
    {DXGI_FORMAT::BC7_UNORM_SRGB, "DXGI_FORMAT_BC7_UNORM_SRGB"},
    {DXGI_FORMAT::B4G4R4A4_UNORM, "DXGI_FORMAT_B4G4R4A4_UNORM"},
};

// Copies char by char into 16-bit units, which is correct for ASCII; the format names it is given
// are all ASCII.
[[nodiscard]] std::u16string Wide(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// `line` with its "%s" replaced by `insert`, written as one log line: the line break is added where the text does
// not end with one of its own, so that no empty line follows it.
void LogWith(const char16_t* line, const std::u16string& insert = {}) {
  std::u16string text(line);
  // The first "%s" alone is replaced, and by plain text substitution, so a percent sign elsewhere
  // in the line or in the insert has no effect. A line without "%s" is logged as it stands.
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, insert);
  if (!text.ends_with(u'\n')) text += u'\n';
  (void)LogWriteUtf16(text.c_str());
}

// All bits of `needed` must be present: with kTarget, a format that can be a texture but not a
// render target is refused. A failing query counts as not supported.
[[nodiscard]] bool Supports(DXGI_FORMAT format, uint32_t needed) {
  uint32_t support = 0;
  return D3D11Api_CheckFormatSupport(format, &support) == kS_OK && (support & needed) == needed;
}

constexpr uint32_t kPlain = kD3D11_FORMAT_SUPPORT_TEXTURE2D;
constexpr uint32_t kTarget = kD3D11_FORMAT_SUPPORT_TEXTURE2D | kD3D11_FORMAT_SUPPORT_RENDER_TARGET;

/// One row of the survey. `fallback` is a format, or with `fallbackRow` set the value of that earlier row.
struct SurveyRow {
  // Index into the table's `formats`, the same numbering as a graph's formatIndex.
  int entry;
  // Tried from left to right, so the preferred format comes first. Four candidates fill the array
  // and need no closing 0.
  std::array<uint32_t, 4> candidates;  // 0 ends the list.
  uint32_t needed;
  // The row named must stand earlier in the list, because its result is read while this row is
  // surveyed.
  int fallbackRow;  // -1: `fallback` is a format.
  // Not read when `fallbackRow` is set. As a format, 0 is DXGI_FORMAT::UNKNOWN, which marks the
  // entry as unusable and makes the creation of a graph with it fail.
  uint32_t fallback;
  const char16_t* log;   // "%s" is the chosen format's name.
  const char16_t* none;  // The whole line when nothing was taken; null: the log line with the fallback's name.
  // A row that sets this must also set `none`, since one of the two is turned into a string
  // without a null check.
  const char16_t* found = nullptr;  // For the block-compressed rows: what stands for "%s" when taken.
};

// The rows of entries 6 to 48 in the order they are surveyed.
const SurveyRow kRows[] = {
    {6, {85, 86}, kPlain, -1, 28, u"16bit カラーフォーマットは %s です", nullptr},
    {7, {88}, kPlain, 6, 0, u"32bit カラーフォーマットは %s です", nullptr},
    {8, {115}, kPlain, -1, 28, u"アルファ付き 16bit カラーフォーマットは %s です", nullptr},
    {9, {}, kPlain, -1, 28, u"アルファ付き 32bit カラーフォーマットは %s です", nullptr},
    {10, {86}, kPlain, -1, 28, u"アルファテスト用 16bit カラーフォーマットは %s です", nullptr},
    {11, {}, kPlain, -1, 28, u"アルファテスト用 32bit カラーフォーマットは %s です", nullptr},
    {12, {71}, kPlain, 10, 0, u"ＤＸＴ１テクスチャフォーマットは%s", u"使えません", u" DXGI_FORMAT_BC1_UNORM です"},
    {13, {}, kPlain, 9, 0, u"ＤＸＴ２テクスチャフォーマットは使えません", u"", u""},
    {14, {74}, kPlain, 9, 0, u"ＤＸＴ３テクスチャフォーマットは%s", u"使えません", u" DXGI_FORMAT_BC2_UNORM です"},
    {15, {}, kPlain, 9, 0, u"ＤＸＴ４テクスチャフォーマットは使えません", u"", u""},
    {16, {77}, kPlain, 9, 0, u"ＤＸＴ５テクスチャフォーマットは%s", u"使えません", u" DXGI_FORMAT_BC3_UNORM です"},
    {17, {98}, kPlain, 9, 0, u"BC7_UNORM テクスチャフォーマットは%s", u"使えません", u" DXGI_FORMAT_BC7_UNORM です"},
    {18,
     {99},
     kPlain,
     9,
     0,
     u"BC7_UNORM_SRGB テクスチャフォーマットは%s",
     u"使えません",
     u" DXGI_FORMAT_BC7_UNORM_SRGB です"},
    {24,
     {11},
     kPlain,
     -1,
     0,
     u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {25,
     {10},
     kPlain,
     -1,
     0,
     u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できるABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {26,
     {2, 10},
     kPlain,
     -1,
     0,
     u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できるABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {27,
     {61, 49, 28},
     kPlain,
     -1,
     0,
     u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {28,
     {56, 35, 11},
     kPlain,
     -1,
     0,
     u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {29,
     {54, 34, 10, 2},
     kPlain,
     -1,
     0,
     u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {30,
     {41, 16, 2, 10},
     kPlain,
     -1,
     0,
     u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {31,
     {49, 28},
     kPlain,
     -1,
     0,
     u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\\n"},
    {32,
     {35, 11},
     kPlain,
     -1,
     0,
     u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\\n"},
    {33,
     {34, 10, 2},
     kPlain,
     -1,
     0,
     u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\\n"},
    {34,
     {16, 2, 10},
     kPlain,
     -1,
     0,
     u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\\n"},
    {35,
     {85, 88, 28},
     kTarget,
     -1,
     0,
     u"描画用 16bit カラーフォーマットは %s です",
     u"使用できる 16bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {36,
     {88, 28},
     kTarget,
     -1,
     0,
     u"描画用 32bit カラーフォーマットは %s です",
     u"使用できる 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {37,
     {28},
     kTarget,
     -1,
     0,
     u"描画用アルファ付き 32bit カラーフォーマットは %s です",
     u"使用できるアルファ付き 32bit 描画可能カラーフォーマットが見つかりませんでした\n"},
    {38,
     {11},
     kTarget,
     -1,
     0,
     u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {39,
     {10},
     kTarget,
     -1,
     0,
     u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {40,
     {2, 10},
     kTarget,
     -1,
     0,
     u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {41,
     {61, 49, 28},
     kTarget,
     -1,
     0,
     u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {42,
     {56, 35, 11},
     kTarget,
     -1,
     0,
     u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {43,
     {54, 34, 10, 2},
     kTarget,
     -1,
     0,
     u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {44,
     {41, 16, 2, 10},
     kTarget,
     -1,
     0,
     u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
    {45,
     {49, 28},
     kTarget,
     -1,
     0,
     u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数 8 ビット型カラーフォーマットがありませんでした\n"},
    {46,
     {35, 11},
     kTarget,
     -1,
     0,
     u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル整数 16 ビット型カラーフォーマットがありませんでした\n"},
    {47,
     {34, 10, 2},
     kTarget,
     -1,
     0,
     u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットがありませんでした\n"},
    {48,
     {16, 2, 10},
     kTarget,
     -1,
     0,
     u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
     u"使用できる描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットがありませんでした\n"},
};

// Takes the first supported candidate, else the fallback, and stores it before logging. Entry 7,
// for example, becomes 88 when the device supports it, and otherwise whatever entry 6 was given:
// 85, 86 or 28.
void SurveyRowInto(const SurveyRow& row, std::array<DXGI_FORMAT, kD3D11FormatIndexes>& formats) {
  DXGI_FORMAT chosen = DXGI_FORMAT::UNKNOWN;
  bool taken = false;
  for (uint32_t candidate : row.candidates) {
    // An empty list stops here at once, so entry 9 goes straight to its fallback 28, and entry 13
    // in turn takes over entry 9's value.
    if (candidate == 0) break;
    if (Supports(static_cast<DXGI_FORMAT>(candidate), row.needed)) {
      chosen = static_cast<DXGI_FORMAT>(candidate);
      taken = true;
      break;
    }
  }
  if (!taken) {
    // The fallback is not checked against the device.
    chosen =
        row.fallbackRow >= 0 ? formats[static_cast<size_t>(row.fallbackRow)] : static_cast<DXGI_FORMAT>(row.fallback);
  }
  formats[static_cast<size_t>(row.entry)] = chosen;
  if (row.found) {  // The block-compressed rows say only whether their format can be used.
    LogWith(row.log, taken ? row.found : row.none);
  } else if (!taken && row.none) {
    // Reached by rows that have no substitute format. Rows with a null `none` go on to the line
    // below, which names the fallback as if it had been a candidate.
    LogWith(row.none);
  } else {
    LogWith(row.log, Wide(Graphics_D3D11_FormatName(chosen)));
  }
}

}  // namespace

// Never returns null, so the result can go straight into a log line. The strings are constants and
// need no release.
const char* Graphics_D3D11_FormatName(DXGI_FORMAT format) {
  for (const FormatName& entry : kNames) {
    if (entry.format == format) return entry.name;
  }
  return "DXGI_FORMAT_UNKNOWN";
}

// The order matters: each depth entry may copy the one before it, the rows refer back to earlier
// rows, and entry 49 copies a result of the rows.
void Graphics_D3D11_TextureFormat_Survey(int screenBits) {
  D3D11TEXTUREFORMATS& table = g_D3D11TextureFormats;
  // Starts from an empty table, so a second survey keeps nothing of the first. Entries 19 to 23
  // have no row and stay as this leaves them.
  table = {};
  table.screen = DXGI_FORMAT::R8G8B8A8_UNORM;
  LogWith(u"画面のフォーマットは %s です", Wide(Graphics_D3D11_FormatName(table.screen)));

  // The three formats are those of the texture, of the view shaders read and of the depth-stencil
  // view. This entry is taken without asking the device, as the last resort of the two below.
  table.depth[0] = {DXGI_FORMAT::D16_UNORM, DXGI_FORMAT::R16_UNORM, DXGI_FORMAT::D16_UNORM};
  LogWith(u"16bit Zバッファフォーマットは %s です", Wide(Graphics_D3D11_FormatName(DXGI_FORMAT::D16_UNORM)));
  // The typeless texture format lets one texture be seen both as depth and as a readable colour
  // value, each through its own view format.
  table.depth[1] = Supports(DXGI_FORMAT::D24_UNORM_S8_UINT, kD3D11_FORMAT_SUPPORT_DEPTH_STENCIL)
                       ? D3D11DEPTHFORMAT{DXGI_FORMAT::R24G8_TYPELESS, DXGI_FORMAT::R24_UNORM_X8_TYPELESS,
                                          DXGI_FORMAT::D24_UNORM_S8_UINT}
                       : table.depth[0];
  LogWith(u"24bit Zバッファフォーマットは %s です", Wide(Graphics_D3D11_FormatName(table.depth[1].depth)));
  // Falls back one step at a time: with neither D32 nor D24 supported, all three entries end up as
  // the 16-bit one.
  table.depth[2] = Supports(DXGI_FORMAT::D32_FLOAT, kD3D11_FORMAT_SUPPORT_DEPTH_STENCIL)
                       ? D3D11DEPTHFORMAT{DXGI_FORMAT::R32_TYPELESS, DXGI_FORMAT::R32_FLOAT, DXGI_FORMAT::D32_FLOAT}
                       : table.depth[1];
  LogWith(u"32bit Zバッファフォーマットは %s です", Wide(Graphics_D3D11_FormatName(table.depth[2].depth)));

  for (int i = 0; i < 6; ++i) table.formats[static_cast<size_t>(i)] = DXGI_FORMAT::R8G8B8A8_UNORM;
  for (const SurveyRow& row : kRows) SurveyRowInto(row, table.formats);
  // Has to follow the rows, which fill entries 35 and 36. Any depth other than 32 takes the 16-bit
  // target format.
  table.formats[49] = screenBits == 32 ? table.formats[36] : table.formats[35];
  table.formats[50] = DXGI_FORMAT::R8_UNORM;
}

// Null both for a tile without its texture record and for one whose objects have not been made or
// are already released.
D3D11GRAPHTEXTURE* Graphics_D3D11_GraphTexture(const GRAPHTEXTILE& tile) {
  return tile.texture ? static_cast<D3D11GRAPHTEXTURE*>(tile.texture->objects[0]) : nullptr;
}

ID3D11RenderTargetView* Graphics_D3D11_TileTargetView(const D3D11GRAPHTEXTURE& tile, int face, int mip) {
  // The array exists only for drawable tiles whose texture was made here, so a tile around an
  // outside texture gives null.
  if (!tile.targetViews || face < 0 || face >= tile.faces || mip < 0 || mip >= tile.levels) return nullptr;
  // The mips of one face lie together, in the order MakeTile fills them: with 3 levels, face 2 and
  // mip 1 are at 2 * 3 + 1 = 7.
  return tile.targetViews[face * tile.levels + mip];
}

// Lets go of a view in a fixed order: draw what is pending, unbind it, make the draw cache forget
// it, and release it last. Null is accepted, and the result is always 0, so tear-down code can
// call it for views that were never made.
int Graphics_D3D11_ShaderResourceView_Release(ID3D11ShaderResourceView* view) {
  if (!view) return 0;
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  const bool held =
      std::find(state.psShaderResources.begin(), state.psShaderResources.end(), view) != state.psShaderResources.end();
  if (held) Graphics_D3D11_StateCache_FlushPending();  // What was batched with it is drawn first.
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_UnbindShaderResource(view);
  // The draw cache forgets its draw texture once a bound view goes; it forgets this view also when no slot held it
  // any more, since it would otherwise keep a view that no longer exists.
  D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  // Worked out before the draw texture is reset below, as that call may change the very fields
  // compared here.
  const bool named = cache.drawTexture == view || cache.blendTexture == view;
  if ((held || named) && D3D11Api_IsDeviceCreated()) {
    (void)Graphics_D3D11_SetDrawTexture(nullptr, nullptr);  // Always 0: the device is there.
    // A blend texture that goes changes the textures too, with or without a draw texture to forget.
    if (named) {
      cache.textureChanged = 1;
      state.changed = 1;
    }
  }
  // Still needed after the reset above, which is skipped when the device is gone; the pointer must
  // not outlive the view in that case either.
  if (cache.drawTexture == view) {
    cache.drawTexture = nullptr;
    cache.drawTextureResource = nullptr;
  }
  if (cache.blendTexture == view) cache.blendTexture = nullptr;
  (void)D3D11Api_ReleaseShaderResourceView(view);  // The reference count left is the other holders' business.
  return 0;
}

namespace {

// Releases the `count` views of an array of them, then the array.
template <typename View>
void ReleaseViews(View**& views, int count, uint32_t (*release)(View*)) {
  // The array is null for tiles that never needed one and after an earlier release.
  if (!views) return;
  for (int i = 0; i < count; ++i) {
    // Entries may be null when creation stopped partway through the array.
    if (views[i]) release(views[i]);
  }
  MemFree(views);
  // The pointer is passed by reference, so this clears the owner's field and a second call does
  // nothing.
  views = nullptr;
}

// Works on a half-made tile as well, since each step tolerates a null. The D3D11GRAPHTEXTURE
// itself is left to the caller to free.
void ReleaseTileObjects(D3D11GRAPHTEXTURE& t) {
  // Relies on MakeTile setting `faces` and `levels` before it makes anything.
  ReleaseViews(t.targetViews, t.faces * t.levels, D3D11Api_ReleaseRenderTargetView);
  (void)Graphics_D3D11_ShaderResourceView_Release(t.view);  // Tear-down goes on whatever one step reports.
  t.view = nullptr;
  // The reference count left is the other holders' business.
  if (t.multisampleTexture) (void)D3D11Api_ReleaseTexture2D(t.multisampleTexture);
  t.multisampleTexture = nullptr;
  // The reference count left is the other holders' business.
  if (t.texture && !t.outside) (void)D3D11Api_ReleaseTexture2D(t.texture);
  // An outside texture is merely forgotten here; the tile took no reference of its own when it
  // stored the pointer.
  t.texture = nullptr;
  ReleaseViews(t.depthViews, t.levels, D3D11Api_ReleaseDepthStencilView);
  (void)Graphics_D3D11_ShaderResourceView_Release(t.depthView);  // Tear-down goes on whatever one step reports.
  t.depthView = nullptr;
  // The reference count left is the other holders' business.
  if (t.depthTexture) (void)D3D11Api_ReleaseTexture2D(t.depthTexture);
  t.depthTexture = nullptr;
}

// The depth texture with every view of it: a view left behind would go on showing the texture released here.
void ReleaseDepth(D3D11GRAPHTEXTURE& t, int levels) {
  (void)Graphics_D3D11_ShaderResourceView_Release(t.depthView);  // Always 0: it lets go of the view.
  t.depthView = nullptr;
  // `levels` must be the length the array was allocated with.
  if (t.depthViews) {
    for (int i = 0; i < levels; ++i) {
      // The reference count left is the other holders' business.
      if (t.depthViews[i]) (void)D3D11Api_ReleaseDepthStencilView(t.depthViews[i]);
    }
    MemFree(t.depthViews);
    t.depthViews = nullptr;
  }
  // The reference count left is the other holders' business.
  if (t.depthTexture) (void)D3D11Api_ReleaseTexture2D(t.depthTexture);
  t.depthTexture = nullptr;
}

// What the tiles of one graph have in common, worked out once per creation.
struct TileSpec {
  DXGI_FORMAT format;
  // With `samples` above 1 a tile gets two textures, one drawn into and one that shaders read.
  uint32_t samples, quality;
  int levels;
  bool cube, target, own_depth;
  // Points into the format table and is not owned. It must be set before a tile that has its own
  // depth is made.
  const D3D11DEPTHFORMAT* depth;
};

// Makes what the tile still lacks and keeps the colour textures and views already there; the
// tile's own depth is made anew each time. On failure it returns -1 and leaves the finished parts
// in place, because the caller releases the whole graph.
[[nodiscard]] int MakeTile(GRAPHTEXTILE& tile, const TileSpec& spec, ID3D11Texture2D* outside, int async) {
  if (!tile.texture) return -1;
  auto*& slot = tile.texture->objects[0];
  if (!slot) {
    // The zeroed memory matters: null fields are how the steps below, and the release, tell what
    // has not been made.
    slot = MemAllocZero(sizeof(D3D11GRAPHTEXTURE));
    if (!slot) return -1;
  }
  D3D11GRAPHTEXTURE& t = *static_cast<D3D11GRAPHTEXTURE*>(slot);
  const auto width = static_cast<uint32_t>(tile.textureWidth), height = static_cast<uint32_t>(tile.textureHeight);
  const auto levels = static_cast<uint32_t>(spec.levels);
  const int faces = spec.cube ? 6 : 1;
  // Stored before the first object is made, so that a release after a failure walks the view
  // arrays with the right count.
  t.faces = faces;
  t.levels = spec.levels;
  // An outside texture gets just the shader view further down: no multisample texture, no target
  // views and no depth.
  if (outside) {
    t.texture = outside;
    t.outside = 1;
  } else {
    D3D11_TEXTURE2D_DESC desc{
        width,
        height,
        levels,
        spec.cube ? 6u : 1u,
        spec.format,
        spec.samples,
        spec.quality,
        D3D11_USAGE::DEFAULT,
        spec.target ? kD3D11_BIND_SHADER_RESOURCE | kD3D11_BIND_RENDER_TARGET : kD3D11_BIND_SHADER_RESOURCE,
        0,
        spec.cube ? kD3D11_RESOURCE_MISC_TEXTURECUBE : 0};
    if (spec.samples > 1 && !t.multisampleTexture &&
        D3D11Api_CreateTexture2D_ASync(&desc, nullptr, &t.multisampleTexture, async) != kS_OK) {
      t.multisampleTexture = nullptr;
      (void)LogWriteUtf16(u"マルチサンプルテクスチャの作成に失敗しました\n");
      return -1;
    }
    // The same description now serves the single-sample texture, the one the shader view is made
    // from.
    desc.SampleCount = 1;
    desc.SampleQuality = 0;
    if (!t.texture && D3D11Api_CreateTexture2D_ASync(&desc, nullptr, &t.texture, async) != kS_OK) {
      t.texture = nullptr;
      (void)LogWriteUtf16(u"テクスチャの作成に失敗しました\n");
      return -1;
    }
    if (spec.target) {
      if (!t.targetViews) {
        // Zeroed so that views not yet made read as null, both in the loop below and in a release
        // after a failure.
        t.targetViews = static_cast<ID3D11RenderTargetView**>(
            MemAllocZero(sizeof(ID3D11RenderTargetView*) * static_cast<size_t>(faces * spec.levels)));
        if (!t.targetViews) {
          (void)LogWriteUtf16(
              u"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました\n");
          return -1;
        }
      }
      // Drawing goes to the multisampled texture when there is one.
      ID3D11Texture2D* drawn = t.multisampleTexture ? t.multisampleTexture : t.texture;
      for (int f = 0; f < faces; ++f) {
        for (int m = 0; m < spec.levels; ++m) {
          ID3D11RenderTargetView*& view = t.targetViews[f * spec.levels + m];
          if (view) continue;
          // A cube's faces are slices of a texture array, so one face is reached by an array view.
          // A cube never gets here with more than one sample, as the creation leaves cubes out of
          // multisampling.
          const uint32_t dimension = spec.cube          ? kViewTexture2DArray
                                     : spec.samples > 1 ? kViewTexture2DMS
                                                        : kViewTexture2D;
          // Each view shows one mip of one face.
          const D3D11_VIEW_DESC view_desc{spec.format, dimension, static_cast<uint32_t>(m), static_cast<uint32_t>(f),
                                          1};
          if (D3D11Api_CreateRenderTargetView_ASync(drawn, &view_desc, &view, async) != kS_OK) {
            view = nullptr;
            (void)LogPrintfUtf16(
                u"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
                static_cast<int>(spec.format), static_cast<int>(width), static_cast<int>(height));
            return -1;
          }
        }
      }
      if (spec.own_depth) {
        // Drops the old depth texture with its views first; the creation below writes over the
        // pointers and would lose them.
        ReleaseDepth(t, t.levels);
        D3D11_TEXTURE2D_DESC depth{width,
                                   height,
                                   levels,
                                   1,
                                   spec.depth->texture,
                                   spec.samples,
                                   spec.quality,
                                   D3D11_USAGE::DEFAULT,
                                   kD3D11_BIND_DEPTH_STENCIL,
                                   0,
                                   0};
        // The D16 texture has a typed depth format that a shader view cannot use, so it is bound
        // as depth alone; the typeless ones can be read as well.
        if (spec.depth->texture != DXGI_FORMAT::D16_UNORM) depth.BindFlags |= kD3D11_BIND_SHADER_RESOURCE;
        if (D3D11Api_CreateTexture2D_ASync(&depth, nullptr, &t.depthTexture, async) != kS_OK) {
          // Second try without shader access, for a device that refuses the combination. Drawing
          // with depth then still works, though the depth cannot be sampled.
          depth.BindFlags = kD3D11_BIND_DEPTH_STENCIL;
          if (D3D11Api_CreateTexture2D_ASync(&depth, nullptr, &t.depthTexture, async) != kS_OK) {
            t.depthTexture = nullptr;
            (void)LogWriteUtf16(u"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました\n");
            return -1;
          }
        }
        t.depthViews = static_cast<ID3D11DepthStencilView**>(
            MemAllocZero(sizeof(ID3D11DepthStencilView*) * static_cast<size_t>(spec.levels)));
        if (!t.depthViews) {
          (void)LogWriteUtf16(
              u"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました\n");
          return -1;
        }
        for (int m = 0; m < spec.levels; ++m) {
          const D3D11_VIEW_DESC view_desc{spec.depth->depth,
                                          spec.samples > 1 ? kDepthViewTexture2DMS : kDepthViewTexture2D,
                                          static_cast<uint32_t>(m), 0, 1};
          if (D3D11Api_CreateDepthStencilView_ASync(t.depthTexture, &view_desc, &t.depthViews[m], async) != kS_OK) {
            t.depthViews[m] = nullptr;
            (void)LogWriteUtf16(u"深度バッファ用深度ステンシルビューの作成に失敗しました\n");
            return -1;
          }
        }
      } else {
        // Clears away a depth texture left from an earlier call; on a new tile it does nothing.
        ReleaseDepth(t, t.levels);
      }
    }
  }
  if (!t.view) {
    // Covers all mips from level 0, and for a cube the six faces together.
    const D3D11_VIEW_DESC view_desc{spec.format, spec.cube ? kViewTextureCube : kViewTexture2D, 0, 0, levels};
    if (D3D11Api_CreateShaderResourceView_ASync(t.texture, &view_desc, &t.view, async) != kS_OK) {
      t.view = nullptr;
      (void)LogPrintfUtf16(
          u"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d \n",
          static_cast<int>(spec.format), static_cast<int>(width), static_cast<int>(height));
      return -1;
    }
  }
  // A D16 texture is passed over, as it was made without shader access.
  if (t.depthTexture && !t.depthView && t.depthTexture->desc.Format != DXGI_FORMAT::D16_UNORM) {
    const D3D11_VIEW_DESC view_desc{spec.depth->view, kViewTexture2D, 0, 0, levels};
    if (D3D11Api_CreateShaderResourceView_ASync(t.depthTexture, &view_desc, &t.depthView, async) != kS_OK)
      t.depthView = nullptr;  // A depth texture nobody samples is still a depth texture.
  }
  // New textures have undefined contents, so targets start as transparent black with depth at the
  // far value 1. Every failure above has returned, so no target view is null here. An outside
  // texture keeps its picture.
  if (spec.target && !outside) {
    // The clears fail only without the device that has just made the views.
    const float clear[4] = {0, 0, 0, 0};
    for (int i = 0; i < t.faces * t.levels; ++i)
      (void)D3D11Api_ClearRenderTargetView_ASync(t.targetViews[i], clear, async);
    if (t.depthViews) {
      for (int m = 0; m < t.levels; ++m) {
        (void)D3D11Api_ClearDepthStencilView_ASync(t.depthViews[m], kD3D11_CLEAR_DEPTH, 1.0f, 0, async);
      }
    }
  }
  return 0;
}

}  // namespace

// All or nothing: either each tile has its objects, or -1 comes back with none left.
int Graphics_D3D11_OrigTexture_Create(GRAPHORIG* orig, int async) {
  if (!D3D11Api_IsDeviceCreated() || !orig) return -1;
  // A graph that is not a texture needs nothing from the device and counts as done.
  if (!orig->format.textureFlag) return 0;
  auto* outside = static_cast<ID3D11Texture2D*>(orig->outsideTexture);
  const bool valid_index = orig->formatIndex >= 0 && orig->formatIndex < kD3D11FormatIndexes;
  const DXGI_FORMAT format =
      valid_index ? g_D3D11TextureFormats.formats[static_cast<size_t>(orig->formatIndex)] : DXGI_FORMAT::UNKNOWN;
  // An outside texture already exists, so a missing format stops only those that would have to be
  // created.
  if (!outside && format == DXGI_FORMAT::UNKNOWN) {
    (void)LogWriteUtf16(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  // Starts with one sample and at least one level: a mipCount of 0 still gives the base image.
  TileSpec spec{
      format, 1,      0, std::max(1, orig->mipCount), orig->format.cubeMapFlag != 0, orig->format.drawValidFlag != 0,
      false,  nullptr};
  // Cubes, outside textures and devices below feature level 10.0 stay at one sample, whatever the
  // graph asks for.
  if (!outside && orig->format.multiSampleCount != 0 && !spec.cube && D3D11Api_GetFeatureLevel() >= kFeatureLevel10_0) {
    spec.samples = orig->format.multiSampleCount;
    spec.quality = orig->format.multiSampleQuality;
    // What the device cannot take is lowered in place; one sample is the floor below.
    (void)D3D11Api_CheckMultisampleQualityLevels_ASync(format, &spec.samples, &spec.quality, 0, async);
    if (spec.samples < 1) spec.samples = 1;
  }
  // For a drawable graph, 4 samples against a screen with 1, or 1 against a screen with 4, bring a
  // depth buffer of its own. With 1 on both sides it gets one only if hasDepthBuffer asks for it.
  const uint32_t screen_samples = g_D3D11ScreenMultisample.count;
  // A graph whose sampling differs from the screen's cannot share the screen's depth buffer.
  spec.own_depth = spec.target && ((screen_samples == 1 && spec.samples > 1) ||
                                   (screen_samples > 1 && spec.samples == 1) || orig->hasDepthBuffer);
  // Out-of-range values are pulled to the nearest entry: -1 reads entry 0 and 7 reads entry 2.
  spec.depth = &g_D3D11TextureFormats.depth[static_cast<size_t>(std::clamp(orig->depthBufferFormat, 0, 2))];
  for (int i = 0; i < orig->tileCount; ++i) {
    orig->format.placementFlag = 0;
    if (MakeTile(orig->tiles[i], spec, outside, async) < 0) {
      (void)Graphics_D3D11_OrigTexture_Release(orig);  // Tear-down goes on whatever one step reports.
      return -1;
    }
  }
  return 0;
}

// Can be called on a partly made graph and more than once, because tiles without objects are
// passed over.
int Graphics_D3D11_OrigTexture_Release(GRAPHORIG* orig) {
  if (!orig || !orig->format.textureFlag) return 0;
  for (int i = 0; i < orig->tileCount; ++i) {
    GRAPHTEXTILE& tile = orig->tiles[i];
    D3D11GRAPHTEXTURE* t = Graphics_D3D11_GraphTexture(tile);
    if (!t) continue;
    ReleaseTileObjects(*t);
    MemFree(t);
    // Clearing the slot makes the tile count as not made, for a later release as for a later
    // creation. The texture record itself stays.
    tile.texture->objects[0] = nullptr;
  }
  return 0;
}

}  // namespace ReZev
