/*
 * Finds out which pixel formats the device accepts and records the choice for each purpose in one
 * global table. Each numbered row has a list of candidates in order of preference, and the first
 * one the check function accepts is stored and logged. Later rows fall back on or copy earlier
 * ones, so the order of the steps matters. The survey stops with -1 when a basic colour format has
 * no candidate left; the special formats may stay UNKNOWN.
 */
#include "library/d3d9/d3d9_format_survey.h"

#include <initializer_list>

#include "library/base/log.h"

namespace ReZev {

// Rewritten from scratch by each survey.
D3D9FormatTable g_D3D9Formats;

namespace {

using F = D3DFORMAT;

// Covers the depth formats and the candidates of every Row; one added there without a case here is
// logged with an empty name. The DXT formats bring their own text.
[[nodiscard]] const char16_t* NameOf(F format) {
  switch (format) {
    case F::A8R8G8B8:
      return u"D3DFMT_A8R8G8B8";
    case F::X8R8G8B8:
      return u"D3DFMT_X8R8G8B8";
    case F::R5G6B5:
      return u"D3DFMT_R5G6B5";
    case F::X1R5G5B5:
      return u"D3DFMT_X1R5G5B5";
    case F::A1R5G5B5:
      return u"D3DFMT_A1R5G5B5";
    case F::A4R4G4B4:
      return u"D3DFMT_A4R4G4B4";
    case F::G16R16:
      return u"D3DFMT_G16R16";
    case F::A16B16G16R16:
      return u"D3DFMT_A16B16G16R16";
    case F::L8:
      return u"D3DFMT_L8";
    case F::A8L8:
      return u"D3DFMT_A8L8";
    case F::L16:
      return u"D3DFMT_L16";
    case F::R16F:
      return u"D3DFMT_R16F";
    case F::G16R16F:
      return u"D3DFMT_G16R16F";
    case F::A16B16G16R16F:
      return u"D3DFMT_A16B16G16R16F";
    case F::R32F:
      return u"D3DFMT_R32F";
    case F::G32R32F:
      return u"D3DFMT_G32R32F";
    case F::A32B32G32R32F:
      return u"D3DFMT_A32B32G32R32F";
    case F::D16:
      return u"D3DFMT_D16";
    case F::D24X8:
      return u"D3DFMT_D24X8";
    case F::D32:
      return u"D3DFMT_D32";
    default:
      return u"";
  }
}

// A row with a logged line: the first candidate that passes, else what `none` says.
struct Row {
  // Place in the table's `texture` array.
  int index;
  const char16_t* line;  // With one %s for the format's name.
  // Refers to an array it does not own, so a Row is only good as long as the expression or list
  // that made it.
  std::initializer_list<F> candidates;
  const char16_t* missing;  // Logged when nothing passes; the row then holds 0.
  // Finding nothing then ends the survey.
  bool fatal = false;
  // Handed to the check as its second argument.
  bool render_target = false;
};

struct Survey {
  D3D9FormatCheck check;
  D3D9FormatTable& table;

  // Stops at the first success, so the order of the list is the order of preference.
  F First(std::initializer_list<F> candidates, bool render_target) const {
    for (const F candidate : candidates) {
      if (check(candidate, render_target) == kD3D_OK) return candidate;
    }
    return F::UNKNOWN;
  }

  // Changes only the logged name; the table still holds X1R5G5B5.
  const char16_t* Name(F format, bool rename_x1) const {
    return rename_x1 && format == F::X1R5G5B5 ? u"D3DFMT_R5G5B5" : NameOf(format);
  }

  bool Take(const Row& row) {
    const F found = First(row.candidates, row.render_target);
    // Stored before the test, so a row that finds nothing is set to UNKNOWN.
    table.texture[static_cast<size_t>(row.index)] = found;
    if (found != F::UNKNOWN) {
      (void)LogPrintfUtf16(row.line, Name(found, row.index == 35 || row.index == 36));
      return true;
    }
    (void)LogWriteUtf16(row.missing);
    // False only for a fatal row; any other reports success, and its users have to test the entry
    // for UNKNOWN.
    return !row.fatal;
  }

  // Stores a compressed format or, when the check refuses it, the uncompressed choice of row
  // `fallback`, which must be filled by then. `name` carries the end of the Japanese sentence
  // because the refusal ends it differently.
  void Dxt(int index, F candidate, int fallback, const char16_t* line, const char16_t* name) {
    if (check(candidate, false) == kD3D_OK) {
      table.texture[static_cast<size_t>(index)] = candidate;
      (void)LogPrintfUtf16(line, name);
      return;
    }
    table.texture[static_cast<size_t>(index)] = table.texture[static_cast<size_t>(fallback)];
    (void)LogPrintfUtf16(line, u"使えません");
  }
};

}  // namespace

// Leaves out the render-target flag, so with this check the device is asked the same question
// about a format for textures and for render targets.
HRESULT D3D9FormatCheckOfDevice(D3DFORMAT format, bool) { return D3D9Api_CheckDeviceFormat(format); }

// `screen` is the display format: it decides which 16-bit render target is tried first and whether
// the screen-dependent rows take the 16-bit or the 32-bit choices. Returns 0 on success. After -1
// the table keeps the rows filled so far.
int Graphics_D3D9_SurveyFormats(D3DFORMAT screen, D3D9FormatCheck check) {
  auto& t = g_D3D9Formats;
  t = D3D9FormatTable{};
  Survey s{check, t};
  auto& row = t.texture;
  const bool wide_screen = screen == F::X8R8G8B8;

  // Depth formats: the 16-bit one is taken as it is, the others as the device matches them.
  t.depth16 = F::D16;
  t.depth24 = s.First({F::D24X8, F::D32}, false);
  // Taken without asking, like `depth16`, so this entry is never UNKNOWN; `depth32` asks about D16
  // as well and can be.
  if (t.depth24 == F::UNKNOWN) t.depth24 = F::D16;
  t.depth32 = s.First({F::D32, F::D24X8, F::D16}, false);
  (void)LogPrintfUtf16(u"16bit Zバッファフォーマットは %s です", NameOf(t.depth16));
  (void)LogPrintfUtf16(u"24bit Zバッファフォーマットは %s です", NameOf(t.depth24));
  if (t.depth32 != F::UNKNOWN) (void)LogPrintfUtf16(u"32bit Zバッファフォーマットは %s です", NameOf(t.depth32));

  // Comes before row 7, which borrows its result.
  if (!s.Take({6,
               u"16bit カラーフォーマットは %s です",
               {F::R5G6B5, F::X1R5G5B5},
               u"使用できる 16bit カラーフォーマットが見つかりませんでした\n",
               true}))
    return -1;
  row[7] = s.First({F::X8R8G8B8}, false);
  // No 32-bit colour is not an error: the row takes the 16-bit format, which is known to be set
  // here.
  if (row[7] == F::UNKNOWN) row[7] = row[6];
  (void)LogPrintfUtf16(u"32bit カラーフォーマットは %s です", NameOf(row[7]));
  const std::initializer_list<Row> fatal_rows{
      {8,
       u"アルファ付き 16bit カラーフォーマットは %s です",
       {F::A4R4G4B4, F::A8R8G8B8},
       u"使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
       true},
      {9,
       u"アルファ付き 32bit カラーフォーマットは %s です",
       {F::A8R8G8B8, F::A4R4G4B4},
       u"使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
       true},
      {10,
       u"アルファテスト用 16bit カラーフォーマットは %s です",
       {F::A1R5G5B5, F::A8R8G8B8, F::A4R4G4B4},
       u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
       true},
      {11,
       u"アルファテスト用 32bit カラーフォーマットは %s です",
       {F::A8R8G8B8, F::A1R5G5B5, F::A4R4G4B4},
       u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
       true}};
  // Rows 9 and 10 have to be settled before the DXT rows, which fall back on them.
  for (const auto& r : fatal_rows) {
    if (!s.Take(r)) return -1;
  }
  // DXT1 falls back on the alpha-test format of row 10, the other four on the full-alpha format of
  // row 9. Both are fatal rows, so none of these five ends up UNKNOWN.
  s.Dxt(12, F::DXT1, 10, u"ＤＸＴ１テクスチャフォーマットは%s", u"D3DFMT_DXT1 です");
  s.Dxt(13, F::DXT2, 9, u"ＤＸＴ２テクスチャフォーマットは%s", u"D3DFMT_DXT2 です");
  s.Dxt(14, F::DXT3, 9, u"ＤＸＴ３テクスチャフォーマットは%s", u"D3DFMT_DXT3 です");
  s.Dxt(15, F::DXT4, 9, u"ＤＸＴ４テクスチャフォーマットは%s", u"D3DFMT_DXT4 です");
  s.Dxt(16, F::DXT5, 9, u"ＤＸＴ５テクスチャフォーマットは%s", u"D3DFMT_DXT5 です");
  // Copied from row 9 without a check or a log line.
  row[17] = row[18] = row[9];

  // Every screen format but R5G6B5 puts X1R5G5B5 first. On an X8R8G8B8 screen, row 35 therefore
  // tries X1R5G5B5, R5G6B5 and then X8R8G8B8.
  const F own16 = screen == F::R5G6B5 ? F::R5G6B5 : F::X1R5G5B5;
  const F other16 = own16 == F::R5G6B5 ? F::X1R5G5B5 : F::R5G6B5;
  // Rows 24 to 34 are for textures, 35 to 48 for render targets. Where the exact layout is
  // refused, many lists go on to more channels or another precision: row 29 wants R16F but accepts
  // G16R16F, whose extra channel goes unused by a one-channel reader.
  const std::initializer_list<Row> rows{
      {24,
       u"ABGR 整数 16 ビット型カラーフォーマットは %s です",
       {F::A16B16G16R16},
       u"使用できるABGR整数16ビット型カラーフォーマットがありませんでした\n"},
      {25,
       u"ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::A16B16G16R16F},
       u"使用できるABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
      {26,
       u"ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できるABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
      {27,
       u"１チャンネル整数 8 ビット型カラーフォーマットは %s です",
       {F::A8R8G8B8},
       u"使用できる１チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
      {28,
       u"１チャンネル整数 16 ビット型カラーフォーマットは %s です",
       {F::G16R16, F::A16B16G16R16},
       u"使用できる１チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
      {29,
       u"１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::R16F, F::G16R16F, F::A16B16G16R16F, F::A32B32G32R32F},
       u"使用できる１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
      {30,
       u"１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::R32F, F::G32R32F, F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できる１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
      {31,
       u"２チャンネル整数 8 ビット型カラーフォーマットは %s です",
       {F::A8R8G8B8},
       u"使用できる２チャンネル整数8ビット型カラーフォーマットがありませんでした\n"},
      {32,
       u"２チャンネル整数 16 ビット型カラーフォーマットは %s です",
       {F::G16R16, F::A16B16G16R16},
       u"使用できる２チャンネル整数16ビット型カラーフォーマットがありませんでした\n"},
      {33,
       u"２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::G16R16F, F::A16B16G16R16F, F::A32B32G32R32F},
       u"使用できる２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n"},
      {34,
       u"２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::G32R32F, F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できる２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n"},
      {35,
       u"描画用 16bit カラーフォーマットは %s です",
       {own16, other16, F::X8R8G8B8},
       u"使用できる描画用 16bit カラーフォーマットがありませんでした\n",
       false,
       true},
      {36,
       u"描画用 32bit カラーフォーマットは %s です",
       {F::X8R8G8B8, F::R5G6B5, F::X1R5G5B5},
       u"使用できる描画用 32bit カラーフォーマットがありませんでした\n",
       false,
       true},
      {37,
       u"描画用アルファ付き 32bit カラーフォーマットは %s です",
       {F::A8R8G8B8, F::A4R4G4B4},
       u"使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
       false,
       true},
      {38,
       u"描画用 ABGR 整数 16 ビット型カラーフォーマットは %s です",
       {F::A16B16G16R16},
       u"使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {39,
       u"描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::A16B16G16R16F},
       u"使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {40,
       u"描画用 ABGR 浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {41,
       u"描画用１チャンネル整数 8 ビット型カラーフォーマットは %s です",
       {F::L8, F::A8L8, F::A8R8G8B8},
       u"使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {42,
       u"描画用１チャンネル整数 16 ビット型カラーフォーマットは %s です",
       {F::L16, F::G16R16, F::A16B16G16R16},
       u"使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {43,
       u"描画用１チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::R16F, F::G16R16F, F::A16B16G16R16F, F::A32B32G32R32F},
       u"使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {44,
       u"描画用１チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::R32F, F::G32R32F, F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {45,
       u"描画用２チャンネル整数 8 ビット型カラーフォーマットは %s です",
       {F::A8L8, F::A8R8G8B8},
       u"使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {46,
       u"描画用２チャンネル整数 16 ビット型カラーフォーマットは %s です",
       {F::G16R16, F::A16B16G16R16},
       u"使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {47,
       u"描画用２チャンネル浮動小数点 16 ビット型カラーフォーマットは %s です",
       {F::G16R16F, F::A16B16G16R16F, F::A32B32G32R32F},
       u"使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
       false,
       true},
      {48,
       u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは %s です",
       {F::G32R32F, F::A32B32G32R32F, F::A16B16G16R16F},
       u"使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
       false,
       true}};
  // No row here is fatal, so Take has no failure to report and the loop runs to its end.
  for (const auto& r : rows) s.Take(r);

  // These rows follow the screen's depth and copy finished entries, so they come last. On an
  // R5G6B5 screen rows 0 and 1 repeat row 6 and rows 2 and 3 repeat row 8; on an X8R8G8B8 screen
  // they repeat rows 7 and 9.
  row[0] = row[1] = wide_screen ? row[7] : row[6];
  row[2] = row[3] = wide_screen ? row[9] : row[8];
  row[4] = row[5] = wide_screen ? row[11] : row[10];
  // Unlike rows 0 to 5 this one can be UNKNOWN, since its sources, rows 35 and 36, are not fatal.
  row[49] = wide_screen ? row[36] : row[35];
  row[50] = wide_screen ? row[11] : row[10];
  return 0;
}

}  // namespace ReZev
