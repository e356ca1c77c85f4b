/*
 * Lays out a text box's string and draws it, reading plain characters and 0x01 markers in one
 * pass. Draw resets the box when its source text changes, then starts a TextWalk, which moves the
 * pen through the text and hands characters, line breaks, icons, images and ruby groups to their
 * own methods. The same walk serves measuring and drawing: a measuring walk records line widths,
 * tops and heights in the box, and a drawing walk reads them back for alignment and line spacing.
 * Measure therefore has to run on a text before Draw can align it. Typing progress, pauses and key
 * waits live in the box and carry over from one walk to the next.
 */
#include "game/text/text_box.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/path_check.h"
#include "game/picture/graphic_registry.h"
#include "game/script/escape_codes.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "game/text/text_resources.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/image/color_code.h"
#include "library/text/char_code.h"
#include "library/text/code_string.h"

// In choice mode Glyph sets the length of the box's lineHeights to this count, so it must match
// the choices being laid out.
int32_t choiceCount = 0;

namespace {

// These wrappers give the library functions the signatures the call table needs; DrawString takes
// a result of -1 as a refusal.
[[nodiscard]] int LibraryDrawText(int x, int y, const char* text, unsigned colour, int font, unsigned edge_colour) {
  return ReZev::DrawTextToHandle(x, y, text, colour, font, edge_colour, 0);
}
[[nodiscard]] int LibraryDrawScaledText(float x, float y, double scale_x, double scale_y, const char* text,
                                        unsigned colour, int font, unsigned edge_colour) {
  return ReZev::DrawExtendTextToHandleF(x, y, scale_x, scale_y, text, colour, font, edge_colour, 0);
}
[[nodiscard]] int LibraryDrawRotatedText(int x, int y, double scale_x, double scale_y, double angle, unsigned colour,
                                         int font, unsigned edge_colour, const char* text) {
  return ReZev::DrawRotatedTextToHandle(x, y, scale_x, scale_y, 0.0, 0.0, angle, colour, font, edge_colour, 0, text);
}
[[nodiscard]] int LibraryTextWidth(const char* text, int font) {
  return ReZev::GetTextWidthToHandle(text, -1, font, 0);
}
[[nodiscard]] int LibraryDrawStretched(int x1, int y1, int x2, int y2, int graph) {
  return ReZev::DrawStretchGraph(x1, y1, x2, y2, graph, 1);
}
[[nodiscard]] int LibraryDrawRotatedGraph(int x, int y, double scale_x, double scale_y, double angle, int graph) {
  return ReZev::DrawGraphRotatedAtPoint(x, y, 0, 0, scale_x, scale_y, angle, graph, 1, 0, 0);
}

}  // namespace

// The entries are matched by position, so their order must follow the members of TextBoxDrawCalls.
const TextBoxDrawCalls kLibraryTextDrawCalls{LibraryDrawText,  LibraryDrawScaledText, LibraryDrawRotatedText,
                                             LibraryTextWidth, LibraryDrawStretched,  LibraryDrawRotatedGraph};
// Walks draw and measure through this pointer and don't test it for null. Pointing it at another
// table redirects text drawing, width measuring and image drawing together.
const TextBoxDrawCalls* g_TextDrawCalls = &kLibraryTextDrawCalls;

namespace {

// Opens a marker: this byte, a length byte, a code byte, then the arguments that Marker reads for
// that code.
constexpr char kMarker = 0x01;
// A digit is its byte minus 14, so bytes 15 and 16 read as 1 * 64 + 2 = 66.
constexpr int32_t kDigitBias = 14;
// Positions are stored with this added so that negative ones fit. A shift of zero is stored as
// 5000, which is 78 * 64 + 8, or bytes 92 and 22; the leading digit may thus exceed 63.
constexpr int32_t kPositionBias = 5000;
constexpr int32_t kSpacingBias = 1000;
// The adjustment is one raw byte: 120 means none, and 130 means 10, which pulls the following
// characters closer.
constexpr int32_t kAdjustmentBias = 120;
constexpr int32_t kRubyColour = 13;
constexpr int32_t kPauseFrames = 16;
constexpr int32_t kColourType = 12;  // system database type of the text colours
// Compared with counted bytes, so a text of up to a million of them appears at once. It must stay
// within int32_t, because Run casts the progress to that type.
constexpr double kShowAllProgress = 1000000.0;

// Option bytes of the basic game data.
constexpr size_t kLetterSpacingOption = 10;
constexpr size_t kLineSpacingOption = 11;
constexpr size_t kChoiceSpacingOption = 12;

// Game-data versions at which the layout changed.
constexpr int32_t kLineHeightAlwaysVersion = 203;
// From this version an absolute vertical position also clears the current line height.
constexpr int32_t kPositionResetsLineVersion = 220;
// Data below this version is drawn unrotated, and its ruby groups are typed under different
// counting rules.
constexpr int32_t kRotationVersion = 230;

// The values are the code bytes stored in the text, so they can't be renumbered. The three
// alignment codes must stay consecutive, since Marker subtracts kAlignLeft to get 0, 1 or 2. A
// value without a case in Marker is drawn as a glyph.
enum Code : uint8_t {
  kBackslash = 1,
  kColour = 2,
  kFontSize = 3,
  kLineHeight = 4,
  kEdgeOn = 5,
  kEdgeOff = 6,
  kLetterAdjust = 7,
  kRuby = 9,
  kInstantOff = 11,
  kSpeed = 12,
  kPause = 14,
  kKeyWait = 15,
  kAutoClose = 16,
  kFontSlot = 17,
  kLineSpacing = 18,
  kAlignLeft = 19,
  kAlignCentre = 20,
  kAlignRight = 21,
  kIcon = 22,
  kImage = 23,
  kShiftX = 24,
  kShiftY = 25,
  kSmoothOn = 26,
  kSmoothOff = 27,
  kPositionXOld = 28,
  kPositionX = 29,
  kPositionY = 30,
  kSharpIcon = 31,
  kInstantOn = 32,
  kEdgeColour = 33,
  kSharpImage = 34,
  kEdgeWidth = 35,
  kShadowColour = 36,
  kImageSize = 37,
  kLineStart = 38,
  kSizeChange = 39,
  kShadowOn = 40,
  kShadowOff = 41,
};

[[nodiscard]] int32_t GameVersion() { return g_BasicGameData.version; }

/// Render-scale pixels of a size in game pixels; a size read from a save may lie anywhere in the int range.
[[nodiscard]] int64_t RenderPixels(int32_t renderFactor, int32_t size) { return int64_t{renderFactor} * size / 2; }

/// Bytes of the UTF-8 character that starts at `at`, by its first byte as the library counts them; at least 1, so a
/// byte that starts no character is a character of its own.
[[nodiscard]] int32_t CharByteCount(const char* at) {
  return std::max(ReZev::GetCharByteCount(ReZev::kCharCodeUtf8, at), 1);
}

}  // namespace

// Fits a requested size in game pixels into the range for the screen scale and moves certain sizes
// to a neighbour. At scale 1, version 220 data allows 4 to 128 and older data 7 to 128; at higher
// scales the range is 2 to 128 / scale. At scale 2, for example, 13 becomes 12 and 100 becomes 64.
int32_t AdjustFontSize(int32_t size) {
  const int32_t scale = g_GameSettings.screen_scale;
  const bool modern = GameVersion() >= 220;
  if (scale < 2) {
    if (!modern) size = std::min(size, 128);
    // The lower limit comes before the switch, so a raised size goes through the replacements too.
    size = std::max(size, modern ? 4 : 7);
    switch (size) {
      case 8:
        size = 7;
        break;
      case 10:
      case 11:
        size = 9;
        break;
      case 13:
        size = 12;
        break;
      case 18:
        size = 17;
        break;
      case 22:
        size = 21;
        break;
      case 26:
        size = 25;
        break;
      default:
        break;
    }
    return std::min(size, 128);
  }
  if (!modern) size = std::min(size, 80);
  size = std::max(size, 2);
  switch (size) {
    case 4:
      size = 3;
      break;
    case 5:
      size = 6;
      break;
    case 9:
      size = 8;
      break;
    case 11:
      size = 10;
      break;
    case 13:
      size = 12;
      break;
    default:
      break;
  }
  // Dividing by the scale keeps the enlarged font within 128 pixels: 64 * 2 at scale 2, 42 * 3 at
  // scale 3.
  return std::min(size, 128 / scale);
}

Game_TextBox::Game_TextBox() {
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontType(34);
  (void)ReZev::SetDefaultFontThickness(5);
}

// An index outside the table gives black. The edge and shadow indices start at -1 and rely on this
// until a marker sets them.
uint32_t Game_TextBox::GetTableColour(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < colourTable.size()) return colourTable[static_cast<size_t>(index)];
  return ReZev::GetColorCode(0, 0, 0);
}

// Notes the pen's position for the current line during a measuring walk. The pen is in render
// pixels, so it is turned back into game pixels: with a render factor of 4, a pen at 100 is
// recorded as 50. The line height passed in is already in game pixels.
void Game_TextBox::RecordLine(int32_t lineHeight) {
  const size_t line = static_cast<size_t>(std::max(lineIndex, 0));
  if (lineWidths.size() <= line) {
    lineWidths.resize(line + 1, 0);
    lineTops.resize(line + 1, 0);
    lineHeights.resize(line + 1, 0);
    lineWidthsScaled.resize(line + 1, 0);
  }
  // The four vectors grow together, but a choice box cuts its heights to the choice count.
  if (lineTops.size() <= line) lineTops.resize(line + 1, 0);
  // Glyph may have cut the heights since the last call, so their size is checked apart from the
  // widths.
  if (lineHeights.size() <= line) lineHeights.resize(line + 1, 0);
  if (lineWidthsScaled.size() <= line) lineWidthsScaled.resize(line + 1, 0);
  const int32_t width = Saturate(int64_t{penX} * 2 / renderFactor);
  // A width can only grow, so moving the pen back to the left doesn't shorten the line. The
  // render-pixel width is stored alongside because AlignmentOffset works in render pixels.
  if (width > lineWidths[line]) {
    lineWidths[line] = width;
    lineWidthsScaled[line] = penX;
    maxLineWidth = std::max(maxLineWidth, width);
    maxLineWidthScaled = std::max(maxLineWidthScaled, penX);
  }
  // Top and height take the latest values, so the last thing placed on the line decides them.
  lineTops[line] = Saturate(int64_t{penY} * 2 / renderFactor);
  lineHeights[line] = lineHeight;
}

// Runs a walk that draws nothing and reports the widest line and the lowest line bottom in game
// pixels. Either pointer may be null. The result counts lines up to the last one with a record:
// "A\n\nB" gives 3, while "A\n" gives 1, because a line break alone adds no width entry.
int32_t Game_TextBox::Measure(int32_t* width, int32_t* height) {
  Draw(false, 0.0, 1.0, 1.0);
  int32_t widest = 0;
  int32_t deepest = 0;
  for (size_t line = 0; line < lineWidths.size(); ++line) {
    widest = std::max(widest, lineWidths[line]);
    // Tops and heights are bounds-checked because a choice box can leave fewer heights than
    // widths.
    const int32_t top = line < lineTops.size() ? lineTops[line] : 0;
    const int32_t bottom = Saturate(int64_t{top} + (line < lineHeights.size() ? lineHeights[line] : 0));
    deepest = std::max(deepest, bottom);
  }
  if (width) *width = widest;
  if (height) *height = deepest;
  return static_cast<int32_t>(lineWidths.size());
}

namespace {

/// One walk over a text box's text: the state that every walk starts afresh.
class TextWalk {
 public:
  // The walk keeps a reference to the box and uses its read position, pen and font fields as
  // working state, so two walks over one box must not overlap.
  TextWalk(Game_TextBox& box, bool draw, double angle, double scale_x, double scale_y)
      : box_(box), draw_(draw), angle_(angle), scale_x_(scale_x), scale_y_(scale_y) {}

  void Run();

 private:
  // Reading.
  [[nodiscard]] bool AtEnd() const { return box_.readPos >= static_cast<int32_t>(box_.text.size()); }
  // The unsigned cast keeps bytes above 127 from turning negative in the digit arithmetic. The
  // caller must have checked the position.
  [[nodiscard]] unsigned char Byte(int32_t at) const {
    return static_cast<unsigned char>(box_.text[static_cast<size_t>(at)]);
  }
  /// Takes `count` argument bytes as a base-64 number; they do not count toward the progress unless `counted`.
  [[nodiscard]] int32_t ReadNumber(int32_t count, bool counted = false);
  void SkipBytes(int32_t count);
  /// The characters up to `stop` (not included, which is skipped), a zero byte standing for a backslash.
  [[nodiscard]] std::string ReadUntil(char stop, bool counted);

  void Marker();
  void LineBreak();
  void Glyph(std::string_view character, bool plain);
  void Ruby();
  void Icon(bool sharp);
  void Image(bool sharp);
  void PlaceImage(int32_t graph, int32_t width, int32_t height, bool sharp);
  void PositionMarker(Code code, int32_t value);

  [[nodiscard]] int32_t Font(int32_t size) const;
  [[nodiscard]] int32_t AlignmentOffset() const;
  [[nodiscard]] int32_t LineSpacing() const;
  [[nodiscard]] bool Scaled() const { return scale_x_ != 1.0 || scale_y_ != 1.0; }
  [[nodiscard]] bool OffScreen(double x, double y) const;
  /// Where a point of pen-relative offset (dx, dy) lands, scaled as glyphs are.
  void Place(double dx, double dy, double& x, double& y) const;
  /// Draws `text` with its top-left at the pen-relative offset; false when the library refused.
  [[nodiscard]] bool DrawString(std::string_view text, double dx, double dy, uint32_t colour, int32_t font,
                                uint32_t edge);

  Game_TextBox& box_;
  const bool draw_;
  // Not const like draw_: Run clears the angle for older data and multiplies the scales by the
  // render percentage.
  double angle_;
  double scale_x_, scale_y_;

  int32_t render_percent_ = 100;
  int32_t smoothing_ = kSmoothingGame;
  int32_t letter_adjust_ = 0;
  int32_t image_percent_ = 100;
  // Where the pen returns horizontally after a line break, in render pixels.
  int32_t line_start_x_ = 0;
  // A separate flag, because an override of zero spacing differs from having no override.
  bool spacing_override_ = false;
  int32_t spacing_ = 0;
  int32_t alignment_ = 0;
  bool instant_ = false;
  int32_t shadow_offset_ = 0;
  // Height of the tallest item so far on the current line, in game pixels, whereas the pen is in
  // render pixels; it needs RenderPixels before being added to the pen.
  int32_t line_height_ = 0;
  bool placed_ = false;  // anything placed in this walk: a glyph, an image, an icon, a ruby group, a speed marker
};

// Stops at the end of the text, so a cut-off number keeps the digits read so far. Raising
// uncountedBytes along with the read position is what keeps marker arguments from using up typing
// progress.
int32_t TextWalk::ReadNumber(int32_t count, bool counted) {
  int32_t value = 0;
  for (int32_t i = 0; i < count && !AtEnd(); ++i) {
    value = value * 64 + (static_cast<int32_t>(Byte(box_.readPos)) - kDigitBias);
    ++box_.readPos;
    if (!counted) ++box_.uncountedBytes;
  }
  return value;
}

void TextWalk::SkipBytes(int32_t count) {
  for (int32_t i = 0; i < count && !AtEnd(); ++i) {
    ++box_.readPos;
    ++box_.uncountedBytes;
  }
}

// If the stop is missing, the rest of the text is taken.
std::string TextWalk::ReadUntil(char stop, bool counted) {
  std::string part;
  while (!AtEnd()) {
    const char c = box_.text[static_cast<size_t>(box_.readPos)];
    ++box_.readPos;
    if (!counted) ++box_.uncountedBytes;
    if (c == stop) break;
    part.push_back(c == '\0' ? '\\' : c);
  }
  return part;
}

// Asks for a font matching the current slot, size, thickness, edge and smoothing. The size is
// converted to render pixels: size 12 with a render factor of 4 asks for 24.
int32_t TextWalk::Font(int32_t size) const {
  const auto pixels = Saturate(RenderPixels(box_.renderFactor, size));
  return GetFontHandle(box_.fontSlot, pixels, g_SystemState.font_thickness, box_.edgeWidth, smoothing_);
}

// Shifts the line by half the slack for centre and by all of it for right. With a widest line of
// 300 and this one at 200, that is 50 or 100 at scale 1. The widths come from an earlier measuring
// walk; without one both are zero and the text stays at the left.
int32_t TextWalk::AlignmentOffset() const {
  if (alignment_ == 0) return 0;
  const size_t line = static_cast<size_t>(std::max(box_.lineIndex, 0));
  const int32_t own = line < box_.lineWidthsScaled.size() ? box_.lineWidthsScaled[line] : 0;
  return WholeInRange(static_cast<double>(int64_t{box_.maxLineWidthScaled} - own) * alignment_ * scale_x_ * 0.5);
}

// Extra gap between lines in render pixels, reduced for tiles smaller than 32. Integer division
// makes the order of steps matter: with tile 16 and factor 4, an override of 5 gives 10 * 16 / 32
// = 5, while an option of 5 gives 2 * 4 / 2 = 4.
int32_t TextWalk::LineSpacing() const {
  const int32_t tile = std::min(g_GameSettings.tile_size, 32);
  const int32_t rf = box_.renderFactor;
  if (spacing_override_) return ((rf * spacing_ / 2) * tile) / 32;
  const int32_t option = g_BasicGameData.options[box_.choiceMode ? kChoiceSpacingOption : kLineSpacingOption];
  return (option * tile / 32) * rf / 2;
}

// Tests a top-left point. The item extends right and down from it, so the left and top limits lie
// outside the screen by the font size plus two tiles: -84 for font size 20, tile 32 and scale 1.
bool TextWalk::OffScreen(double x, double y) const {
  // Rotated items are not culled, since they may reach back onto the screen from a point outside
  // it.
  if (angle_ != 0.0) return false;
  const int32_t scale = g_GameSettings.screen_scale;
  const int32_t tile = g_GameSettings.tile_size;
  const int32_t height = g_GameSettings.screen_height / scale * scale;
  const int32_t width = g_GameSettings.screen_width / scale * scale;
  const double top = -(std::trunc(box_.fontSize * scale_y_) + 2 * tile) * scale;
  const double left = -(std::trunc(box_.fontSize * scale_x_) + 2 * tile) * scale;
  return !(y < height && y > top && x < width && x > left);
}

void TextWalk::Place(double dx, double dy, double& x, double& y) const {
  const double offset = AlignmentOffset();
  if (Scaled() || angle_ != 0.0) {
    // The alignment offset already includes the horizontal scale, so only dx is multiplied: offset
    // 30, dx 10 and scale 2 give 50.
    dx = offset + dx * scale_x_;
    dy = dy * scale_y_;
  } else {
    dx += offset;
  }
  // Turns the offset about the box's origin, with the angle in radians, so that the whole text
  // rotates as one block.
  if (angle_ != 0.0) {
    const double c = std::cos(angle_);
    const double s = std::sin(angle_);
    x = box_.originX + dx * c - dy * s;
    y = box_.originY + dx * s + dy * c;
    return;
  }
  x = box_.originX + dx;
  y = box_.originY + dy;
}

bool TextWalk::DrawString(std::string_view text, double dx, double dy, uint32_t colour, int32_t font, uint32_t edge) {
  // A string_view need not end in a zero byte, and the draw calls take a C string.
  const std::string terminated{text};
  double x = 0;
  double y = 0;
  Place(dx, dy, x, y);
  const TextBoxDrawCalls& calls = *g_TextDrawCalls;
  // Rotation is tested first because that call also takes the scales; the scaled call has no
  // angle.
  if (angle_ != 0.0) {
    return calls.draw_rotated_text(WholeInRange(x), WholeInRange(y), scale_x_, scale_y_, angle_, colour, font, edge,
                                   terminated.c_str()) != -1;
  }
  if (Scaled()) {
    return calls.draw_scaled_text(static_cast<float>(x), static_cast<float>(y), scale_x_, scale_y_, terminated.c_str(),
                                  colour, font, edge) != -1;
  }
  return calls.draw_text(WholeInRange(x), WholeInRange(y), terminated.c_str(), colour, font, edge) != -1;
}

// Resets the per-walk state, then reads character by character until the text ends or a pause, the
// typing progress or a key wait stops it. Typing progress, pause and key-wait fields are left as
// they are, since they must last across walks; Draw clears them for a new text.
void TextWalk::Run() {
  Game_TextBox& box = box_;
  const Game_TextResources& resources = g_TextResources;
  if (GameVersion() < kRotationVersion) angle_ = 0.0;
  render_percent_ = resources.renderPercent;
  const int32_t factor = render_percent_ / 100;
  scale_x_ *= factor;
  scale_y_ *= factor;

  // Rows are read again only after something marks the table stale. Negative components become 0
  // before they are turned into a colour.
  if (box.colourTableStale) {
    box.colourTableStale = 0;
    box.colourTable.clear();
    const int32_t rows = GetDatabaseDataCount(g_SystemDatabase, kColourType);
    for (int32_t row = 0; row < rows; ++row) {
      const auto part = [&](int32_t item) {
        return std::max(GetDatabaseNumber(g_SystemDatabase, kColourType, row, item), 0);
      };
      box.colourTable.push_back(ReZev::GetColorCode(part(0), part(1), part(2)));
    }
  }

  box.readPos = 0;
  box.colourIndex = 0;
  box.fontSlot = 0;
  box.edgeWidth = 0;
  box.fontSize = AdjustFontSize(g_SystemState.message_font_size);
  box.edgeColourIndex = -1;
  box.shadowColourIndex = -1;
  box.penX = 0;
  box.penY = 0;
  box.lineIndex = 0;
  box.uncountedBytes = 0;
  // Twice the screen scale, so the formulas divide by 2. At 200 percent it is halved and the
  // drawing scale doubled instead: a size of 12 at screen scale 1 is laid out as 6 pixels and
  // drawn twice as large.
  box.renderFactor = 2 * g_GameSettings.screen_scale;
  if (render_percent_ == 200) box.renderFactor /= 2;
  box.renderFactor = std::max(box.renderFactor, 1);
  shadow_offset_ = g_SystemState.shadow_offset;
  // Makes the starting font ahead of the first glyph, which asks for it again.
  (void)Font(box.fontSize);

  const int32_t length = static_cast<int32_t>(box.text.size());
  while (box.readPos < length) {
    // A running pause stops the walk right behind its marker, because pauseAt is one more than
    // that position.
    if (box.pauseFrames > 0 && box.readPos >= box.pauseAt - 1) break;
    const int32_t start = box.readPos;
    // Limiting the count to the remaining length keeps a character cut off at the end of the text
    // from being read past it.
    const int32_t bytes = std::min(CharByteCount(&box.text[static_cast<size_t>(start)]), length - start);
    box.readPos += bytes;
    // A character counts for at most two units of typing. One of three bytes adds 1 here, so it
    // uses up 2.
    if (bytes > 2) box.uncountedBytes += bytes - 2;
    if (draw_) {
      // Instant text pushes the progress along with it, so it stays visible in later walks.
      // Otherwise a character appears once it is fully covered: the first one, of three bytes,
      // needs a progress of 2, since 3 > 2 + 1 is false.
      if (instant_) {
        box.typingProgress = std::max(box.typingProgress, static_cast<double>(box.readPos - box.uncountedBytes));
      } else if (box.readPos > static_cast<int32_t>(box.typingProgress) + box.uncountedBytes) {
        break;
      }
    }
    // Characters up to the wait marker are still handled; the first one behind it ends the walk
    // while the wait is pending.
    if (box.keyWaitPending && box.readPos > box.keyWaitAt) break;

    const char c = box.text[static_cast<size_t>(start)];
    if (c == kMarker) {
      Marker();
    } else if (c == '\n') {
      LineBreak();
    } else if (c != '\r') {
      Glyph(std::string_view{box.text}.substr(static_cast<size_t>(start), static_cast<size_t>(bytes)), false);
    }
  }
}

// Returns the pen to the line start and moves it down by the line height, plus the line spacing if
// the line being left has a recorded height. A drawing walk depends on the heights left by
// measuring, so both kinds of walk must go through the same breaks.
void TextWalk::LineBreak() {
  Game_TextBox& box = box_;
  const int32_t version = GameVersion();
  box.penX = line_start_x_;
  if (version >= kLineHeightAlwaysVersion || placed_) {
    // Gives an empty line the height of the current font; in a choice box it adds no height.
    if (line_height_ == 0 && !box.choiceMode && version >= kLineHeightAlwaysVersion) line_height_ = box.fontSize;
    Shift(box.penY, RenderPixels(box.renderFactor, line_height_));
  }
  const auto cover = [&](int32_t line) {
    if (box.lineHeights.size() <= static_cast<size_t>(line)) box.lineHeights.resize(static_cast<size_t>(line) + 1, 0);
  };
  const auto recorded = [&](int32_t line) {
    return static_cast<size_t>(line) < box.lineHeights.size() && box.lineHeights[static_cast<size_t>(line)] != 0;
  };
  if (!box.choiceMode) {
    if (recorded(box.lineIndex)) Shift(box.penY, LineSpacing());
    ++box.lineIndex;
    line_height_ = box.fontSize;
    cover(box.lineIndex);
    // This nonzero height makes an empty line count as recorded, so the next break still adds its
    // spacing. A glyph on the line replaces it through RecordLine.
    if (!draw_) box.lineHeights[static_cast<size_t>(box.lineIndex)] = box.renderFactor * box.fontSize / 2;
    return;
  }
  cover(box.lineIndex);
  if (recorded(box.lineIndex)) Shift(box.penY, LineSpacing());
  ++box.lineIndex;
  // In a choice box the height starts from zero and comes from what is placed on the line.
  line_height_ = 0;
}

// Draws one character at the pen, then moves the pen by its width. The pen also moves for a culled
// character and in a measuring walk, so positions don't depend on what is visible. Ruby passes
// plain for its base text, which skips the culling and the font cache check.
void TextWalk::Glyph(std::string_view character, bool plain) {
  Game_TextBox& box = box_;
  line_height_ = std::max(line_height_, box.fontSize);
  const int32_t font = Font(box.fontSize);
  if (draw_) {
    const double dx = box.penX;
    // The line height is what the walk has met so far; a line-height marker at the start of the
    // line lets earlier small glyphs sink as well.
    const int64_t sink = int64_t{line_height_} - box.fontSize;  // A smaller glyph sits on the line's bottom.
    const auto dy =
        static_cast<double>(Scaled() || angle_ != 0.0 ? box.penY + sink : box.penY + sink * box.renderFactor / 2);
    double x = 0;
    double y = 0;
    Place(dx, dy, x, y);
    const bool culled = !plain && OffScreen(x, y);
    if (!culled) {
      if (!plain && g_GameSettings.soft_mode == 0 &&
          (ReZev::GetFontTextureCacheFlag(font) != 1 || ReZev::CheckFontHandleValid(font) != 1)) {
        ShowErrorScreen(FormatMessage(GetLocalizedText(u"次の文字がキャッシュできませんでした。サイズを小さくしてくださ"
                                                       u"い =>　文字「%s」 フォントサイズ %d"),
                                      std::string{character}.c_str(), box.fontSize),
                        "", "");
        return;
      }
      // The shadow is drawn first so that the character covers it. Its edge has the same colour,
      // which keeps its outline as wide as the character's.
      if (shadow_offset_ != 0) {
        const uint32_t shadow = box.GetTableColour(box.shadowColourIndex);
        // A refused shadow goes with a refused glyph, which the draw below reports.
        (void)DrawString(character, dx + shadow_offset_, dy + shadow_offset_, shadow, font, shadow);
      }
      if (!DrawString(character, dx, dy, box.GetTableColour(box.colourIndex), font,
                      box.GetTableColour(box.edgeColourIndex))) {
        ShowErrorScreen("Can't Draw Message.", box.sourceText, std::string{character});
      }
    }
  }
  const std::string terminated{character};
  const int32_t width = g_TextDrawCalls->text_width(terminated.c_str(), font);
  // Letter spacing applies once to a single-byte character and twice to a longer one. With factor
  // 4, spacing 3, adjustment 2 and a width of 24, a three-byte character advances 24 - 6 - 4 = 14.
  const int32_t units = std::min<int32_t>(2, static_cast<int32_t>(character.size()));
  const int32_t spacing = g_BasicGameData.SignedOption(kLetterSpacingOption);
  const int32_t extra = character == " " && box.edgeWidth != 0 ? 2 : 0;
  Shift(box.penX,
        int64_t{width} - units * box.renderFactor * spacing / 4 - box.renderFactor * letter_adjust_ / 2 + extra);
  placed_ = true;
  // Recorded after the pen has moved, so the line width includes this character.
  if (!draw_) box.RecordLine(line_height_);
  if (box.choiceMode) box.lineHeights.resize(static_cast<size_t>(std::max(choiceCount, 0)), 0);
}

// Moves or sets the pen by a biased value in render pixels. The value shrinks with the render
// percentage because drawing enlarges it again: 5100 means 100, or 50 at 200 percent.
void TextWalk::PositionMarker(Code code, int32_t value) {
  Game_TextBox& box = box_;
  const int32_t offset = (value - kPositionBias) * 100 / render_percent_;
  switch (code) {
    case kShiftX:
      Shift(box.penX, offset);
      break;
    case kShiftY:
      Shift(box.penY, offset);
      break;
    case kPositionX:
      box.penX = offset;
      break;
    default:
      box.penY = offset;
      if (GameVersion() >= kPositionResetsLineVersion) line_height_ = 0;
      break;
  }
  if (!draw_) box.RecordLine(line_height_);
  // In older data a line break needs something placed before it moves down, and a position marker
  // counts as that.
  if (GameVersion() < kLineHeightAlwaysVersion) placed_ = true;
}

// Reads the code and its arguments and changes the walk or the box. How many bytes follow is fixed
// per code here; the length byte matters only for the font size. A code that reads too few or too
// many bytes would make the rest of its arguments appear as text.
void TextWalk::Marker() {
  Game_TextBox& box = box_;
  const int32_t length = std::min<int32_t>(2, static_cast<int32_t>(box.text.size()) - box.readPos);
  if (length < 2) {
    // A marker cut off before its code byte ends the walk.
    box.readPos = static_cast<int32_t>(box.text.size());
    return;
  }
  const char length_byte = box.text[static_cast<size_t>(box.readPos)];
  const Code code = static_cast<Code>(Byte(box.readPos + 1));
  box.readPos += 2;
  // Three bytes: the 0x01 that Run has already passed, the length and the code.
  box.uncountedBytes += 3;
  switch (code) {
    case kBackslash:
      Glyph("\\", false);
      return;
    case kColour: {
      const int32_t value = ReadNumber(3);
      SkipBytes(1);
      // Limited to the last row of the table; with an empty table this is -1, which GetTableColour
      // turns into black.
      box.colourIndex = std::min(value, static_cast<int32_t>(box.colourTable.size()) - 1);
      return;
    }
    case kFontSize: {
      // Both forms take three bytes in total: one digit and two skipped, or two digits and one
      // skipped.
      const bool one_digit = length_byte == 4;
      const int32_t value = ReadNumber(one_digit ? 1 : 2);
      SkipBytes(one_digit ? 2 : 1);
      box.fontSize = AdjustFontSize(value);
      line_height_ = std::max(line_height_, box.fontSize);
      return;
    }
    case kLineHeight: {
      // Replaces the height and may lower it, but the next glyph raises it to at least its font
      // size.
      line_height_ = ReadNumber(2);
      SkipBytes(1);
      return;
    }
    case kEdgeOn:
      box.edgeWidth = 1;
      return;
    case kEdgeOff:
      box.edgeWidth = 0;
      return;
    case kLetterAdjust:
      if (!AtEnd()) letter_adjust_ = static_cast<int32_t>(Byte(box.readPos)) - kAdjustmentBias;
      SkipBytes(1);
      return;
    case kRuby:
      Ruby();
      return;
    case kInstantOff:
      instant_ = false;
      return;
    case kSpeed: {
      const int32_t value = ReadNumber(3);
      SkipBytes(1);
      if (draw_) {
        // 0 and 65535 both select the system's default speed; other values are taken as they are,
        // with a minimum of 1.
        const int32_t speed = value == 0 || value == 65535 ? g_SystemState.default_typing_speed : value;
        box.typingSpeed = std::max(1, speed);
      }
      placed_ = true;
      return;
    }
    case kPause:
      // The position test keeps the marker from starting its pause again in each later walk. After
      // a marker ending at 10, pauseAt is 11, so 11 < 11 fails next time, while a marker further
      // on still passes.
      if (draw_ && box.pauseAt < box.readPos + 1) {
        box.pauseAt = box.readPos + 1;
        box.pauseFrames = kPauseFrames;
      }
      return;
    case kKeyWait:
      // The same forward-only test lets a wait that has been answered stay answered. Choice boxes
      // ignore waits.
      if (draw_ && !box.choiceMode && box.keyWaitAt < box.readPos) {
        box.keyWaitAt = box.readPos;
        box.keyWaitPending = 1;
      }
      return;
    case kAutoClose:
      if (draw_) box.autoClose = 1;
      return;
    case kFontSlot:
      box.fontSlot = std::clamp(ReadNumber(1), 0, 3);
      SkipBytes(1);
      return;
    case kLineSpacing:
      spacing_override_ = true;
      spacing_ = ReadNumber(2) - kSpacingBias;
      return;
    case kAlignLeft:
    case kAlignCentre:
    case kAlignRight:
      alignment_ = code - kAlignLeft;
      return;
    case kIcon:
    case kSharpIcon:
      Icon(code == kSharpIcon);
      return;
    case kImage:
    case kSharpImage:
      Image(code == kSharpImage);
      return;
    case kShiftX:
    case kShiftY:
    case kPositionXOld:
    case kPositionX:
    case kPositionY: {
      const int32_t value = ReadNumber(2);
      SkipBytes(1);
      PositionMarker(code == kPositionXOld ? kPositionX : code, value);
      return;
    }
    case kSmoothOn:
      smoothing_ = kSmoothingOn;
      return;
    case kSmoothOff:
      smoothing_ = kSmoothingOff;
      return;
    case kInstantOn:
      instant_ = true;
      return;
    case kEdgeColour:
      // Stored one higher than the table row, so 0 becomes -1 and gives black.
      box.edgeColourIndex = ReadNumber(3) - 1;
      return;
    case kEdgeWidth:
      box.edgeWidth = std::min(ReadNumber(2), 9);
      SkipBytes(1);
      return;
    case kShadowColour:
      box.shadowColourIndex = ReadNumber(3) - 1;
      return;
    case kImageSize:
      image_percent_ = ReadNumber(3);
      return;
    case kLineStart:
      line_start_x_ = (ReadNumber(2) - kPositionBias) * 100 / render_percent_;
      SkipBytes(1);
      return;
    case kSizeChange:
      // A change relative to the current size: 5004 turns size 20 into 24. The result goes through
      // AdjustFontSize and so stays in range.
      box.fontSize = AdjustFontSize(box.fontSize + ReadNumber(2) - kPositionBias);
      SkipBytes(1);
      line_height_ = std::max(line_height_, box.fontSize);
      return;
    case kShadowOn:
      // At least 1, so that the marker shows a shadow even if the system offset is 0.
      shadow_offset_ = std::max(g_SystemState.shadow_offset, 1);
      return;
    case kShadowOff:
      shadow_offset_ = 0;
      return;
    default:
      // An unknown code: its length and code bytes are drawn as a glyph.
      Glyph(std::string_view{box.text}.substr(static_cast<size_t>(box.readPos) - 2, 2), false);
      return;
  }
}

// The three digits count toward typing, unlike other marker arguments, so an icon takes time to
// appear. An unknown index or a missing picture places nothing and leaves the pen where it is.
void TextWalk::Icon(bool sharp) {
  const int32_t index = ReadNumber(3, /*counted=*/true);
  const Game_TextResources& resources = g_TextResources;
  if (index < 0 || index > 9999 || static_cast<size_t>(index) >= resources.iconHandles.size()) return;
  const int32_t graph = resources.iconHandles[static_cast<size_t>(index)];
  if (graph <= 0) return;
  // Widths and heights are read with the index checked against the handles, so the three lists
  // must have the same length.
  PlaceImage(graph, resources.iconWidths[static_cast<size_t>(index)], resources.iconHeights[static_cast<size_t>(index)],
             sharp);
}

// Reads a file name up to the closing bracket and places that picture. The whole name is read
// before any check, so a rejected name doesn't spill into the text.
void TextWalk::Image(bool sharp) {
  const std::string name = RestoreEscapeCodes(ReadUntil(']', /*counted=*/true));
  // The name can come from a script's strings: it must stay below the game folder.
  if (name.empty() || !IsSafeRelativePath(name, /*strict=*/true)) return;
  (void)LoadGraphic(1, 1, kDivideByCount, name);  // A failure was shown; the lookup below finds nothing then.
  const std::vector<int32_t>* handles = g_GraphicRegistry.Find(name);
  if (handles == nullptr || handles->empty() || (*handles)[0] == -1) return;
  const int32_t graph = (*handles)[0];
  int width = 0;
  int height = 0;
  (void)ReZev::GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
  PlaceImage(graph, width, height, sharp);
}

// Places an icon or image on the current line and moves the pen past it. A sharp one changes the
// global texture filter before drawing and sets it again at the end, so no return may be added in
// between.
void TextWalk::PlaceImage(int32_t graph, int32_t own_width, int32_t own_height, bool sharp) {
  Game_TextBox& box = box_;
  // The image size reaches 991231 percent, so the sizes and the places are worked in 64 bits.
  int64_t width = Saturate(int64_t{own_width} * image_percent_ / 100);
  const int64_t height = Saturate(int64_t{own_height} * image_percent_ / 100);
  const int64_t rf = box.renderFactor;
  const int32_t scale = g_GameSettings.screen_scale;
  // Settings that are always taken: table blend codes, clamped values.
  if (draw_ && sharp) (void)ReZev::SetTextureFilterMode(0);
  // A tall image raises the line height, which moves later characters on the line down to its
  // bottom.
  line_height_ = std::max<int32_t>(line_height_, static_cast<int32_t>(height));
  if (draw_) {
    const int64_t pen_x = box.penX;
    const int64_t pen_y = box.penY;
    const int64_t line = line_height_;
    auto x1 = static_cast<double>(pen_x);
    auto x2 = static_cast<double>(pen_x + rf * width / 2);
    auto y1 = static_cast<double>(pen_y + line - height + box.imageOffsetY);
    // With y1, this makes the drawn height rf * height / 2: an image of height 32 at factor 4
    // covers 64 pixels.
    auto y2 = static_cast<double>(pen_y + line + (rf - 2) * height / 2 + box.imageOffsetY);
    // At 200 percent Place doubles the corners, so they are set closer together. At screen scale 2
    // the factor is 2, and a width of 32 stays 32 here and becomes 64 on screen.
    if (render_percent_ == 200) {
      x2 = static_cast<double>(pen_x + rf * width / scale);
      y1 = static_cast<double>(pen_y + (line - 2 * height / rf) * rf / 2);
      y2 = static_cast<double>(pen_y + rf * line / 2);
    }
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    Place(x1, y1, left, top);
    Place(x2, y2, right, bottom);
    if (!OffScreen(left, top)) {
      const TextBoxDrawCalls& calls = *g_TextDrawCalls;
      if (angle_ != 0.0) {
        // The rotated call takes a scale instead of a second corner, so the image percentage goes
        // into that scale.
        const double percent = image_percent_ / 100.0;
        calls.draw_rotated_graph(WholeInRange(left), WholeInRange(top), scale * scale_x_ * percent,
                                 scale * scale_y_ * percent, angle_, graph);
      } else {
        calls.draw_stretched(WholeInRange(left), WholeInRange(top), WholeInRange(right), WholeInRange(bottom), graph);
      }
    }
  }
  // Makes the advance below equal to the width drawn at 200 percent, rf * width / scale.
  if (render_percent_ == 200) width = width * 2 / scale;
  Shift(box.penX, rf * width / 2 - rf * letter_adjust_ / 2);
  placed_ = true;
  if (!draw_) box.RecordLine(line_height_);
  // Settings that are always taken: table blend codes, clamped values.
  if (draw_ && sharp)
    (void)ReZev::SetTextureFilterMode(box.nearestFilterOwner == 1 ? 0 : g_GameSettings.texture_filter);
}

// Handles a group of base text, a comma, ruby text and a closing bracket. The base goes through
// Glyph and moves the pen; the ruby is then drawn above it without moving the pen, so even a wider
// ruby doesn't widen the line.
void TextWalk::Ruby() {
  Game_TextBox& box = box_;
  line_height_ = std::max(line_height_, box.fontSize);
  if (!draw_) box.RecordLine(line_height_);
  const int32_t kept_size = box.fontSize;
  const int32_t kept_colour = box.colourIndex;
  const int32_t start_x = box.penX;
  const bool modern = GameVersion() >= kRotationVersion;

  // The base: glyphs up to ",". While drawing newer data, it stops where the typing has got to, and the rest of
  // the group is read on as plain text.
  const int32_t base_start = box.readPos;
  const int32_t length = static_cast<int32_t>(box.text.size());
  bool comma = false;
  while (box.readPos < length) {
    // This return and the one for a missing comma come before the ruby size and colour are set, so
    // there is nothing to restore.
    if (draw_ && modern && box.readPos >= static_cast<int32_t>(box.typingProgress) + box.uncountedBytes) return;
    const int32_t at = box.readPos;
    const char c = box.text[static_cast<size_t>(at)];
    if (c == ',') {
      ++box.readPos;
      comma = true;
      break;
    }
    const int32_t bytes = std::min(CharByteCount(&box.text[static_cast<size_t>(at)]), length - at);
    box.readPos += bytes;
    if (bytes > 2) box.uncountedBytes += bytes - 2;
    std::string character = box.text.substr(static_cast<size_t>(at), static_cast<size_t>(bytes));
    // A zero byte stands for a backslash, as in ReadUntil.
    if (character == std::string(1, '\0')) character = "\\";
    Glyph(character, /*plain=*/true);
  }
  const int32_t base_bytes = box.readPos - base_start - (comma ? 1 : 0);
  if (!comma) return;

  box.fontSize = g_SystemState.ruby_font_size;
  // Read in measuring walks too, so that the read position passes the whole group.
  const std::string ruby = ReadUntil(']', /*counted=*/true);
  const int32_t font = Font(box.fontSize);
  const TextBoxDrawCalls& calls = *g_TextDrawCalls;
  if (draw_ && !ruby.empty()) {
    box.colourIndex = kRubyColour;
    const uint32_t colour = box.GetTableColour(kRubyColour);
    const uint32_t edge = box.GetTableColour(box.edgeColourIndex);
    const int32_t ruby_width = calls.text_width(ruby.c_str(), font);
    const int64_t base_width = int64_t{box.penX} - start_x;
    // The ruby's bottom meets the top of the base glyphs. With line height and base size 24, ruby
    // size 10 and factor 4, it starts 20 pixels above the pen.
    const auto top = static_cast<double>(int64_t{box.penY} + line_height_ - kept_size -
                                         RenderPixels(box.renderFactor, box.fontSize));
    // A ruby wider than its base is drawn as one string centred over it: a base from 100 to 140
    // with a ruby of 60 starts at 90.
    if (ruby_width > base_width) {
      // A ruby the library refuses is left out; the text it reads has been drawn and checked.
      (void)DrawString(ruby, static_cast<double>((int64_t{box.penX} + start_x) / 2 - ruby_width / 2), top, colour, font,
                       edge);
    } else {
      // Two passes over the ruby's characters, counting and then placing them, so that nothing is allocated.
      const auto for_each_character = [&ruby](auto&& visit) {
        for (size_t i = 0; i < ruby.size();) {
          const size_t bytes = std::min<size_t>(static_cast<size_t>(CharByteCount(&ruby[i])), ruby.size() - i);
          visit(std::string_view{ruby}.substr(i, bytes));
          i += bytes;
        }
      };
      // The base width is split into n equal cells with one character centred in each. A base of
      // 90 and three characters of 20 give offsets 5, 35 and 65. The ruby isn't empty here, so n
      // is at least 1.
      int32_t n = 0;
      for_each_character([&n](std::string_view) { ++n; });
      int32_t i = 0;
      for_each_character([&](std::string_view character) {
        const std::string terminated{character};
        const int32_t own = calls.text_width(terminated.c_str(), font);
        // A ruby character the library refuses is left out, as above.
        (void)DrawString(character, static_cast<double>(start_x + (base_width * i / n) + ((base_width / n) - own) / 2),
                         top, colour, font, edge);
        ++i;
      });
    }
  }
  if (draw_) {
    // The ruby's bytes were read as counted, so the progress is moved on for them; the maximum
    // keeps it from going back. A group ending at 30 with a base of 6 bytes raises it to at least
    // 24.
    box.typingProgress = std::max(box.typingProgress, static_cast<double>(box.readPos - base_bytes));
    if (!modern) box.uncountedBytes -= base_bytes;
  }
  // Colour and size go back to the base's values before the text after the group is read.
  box.colourIndex = kept_colour;
  box.fontSize = kept_size;
  placed_ = true;
  if (!draw_) box.RecordLine(line_height_);
}

}  // namespace

// Runs one walk over the text, drawing it or just measuring it. With an empty source text it
// returns before touching any state.
void Game_TextBox::Draw(bool draw, double angle, double scale_x, double scale_y) {
  if (sourceText.empty()) return;
  // Progress, waits and recorded lines are reset only for a different source text or an empty
  // working copy. Setting the same text again therefore doesn't restart the typing.
  if (lastSourceText != sourceText || text.empty()) {
    lastSourceText = sourceText;
    text = sourceText;
    lineWidths.clear();
    lineTops.clear();
    lineHeights.clear();
    lineWidthsScaled.clear();
    maxLineWidth = 0;
    maxLineWidthScaled = 0;
    typingProgress = showAll ? kShowAllProgress : 0.0;
    previousProgress = 0.0;
    pauseAt = 0;
    pauseFrames = 0;
    keyWaitAt = 0;
    uncountedBytes = 0;
    keyWaitPending = 0;
    autoClose = 0;
    // Looks for the first speed marker; the explicit length 3 sets how many bytes are searched
    // for. The marker takes effect only when a drawing walk reaches it, so until then the current
    // speed is capped by its position: at byte 3 the cap is 4 * 30 / frames, and never below 1.
    const size_t speed = text.find(std::string_view{"\x01\x06\x0C", 3});
    if (speed != std::string::npos) {
      const double frames = FramesPerUpdate();
      typingSpeed = std::max(1.0, std::min(typingSpeed, (static_cast<double>(speed) + 1.0) * 30.0 / frames));
    }
  }
  // A new TextWalk for each call gives alignment, spacing, smoothing and the other walk settings
  // their starting values.
  TextWalk{*this, draw, angle, scale_x, scale_y}.Run();
}
