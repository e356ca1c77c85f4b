#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// How a text box reaches the drawing library. The defaults call the library; a test may put its own in place to
/// see every glyph and image where it lands.
struct TextBoxDrawCalls {
  int (*draw_text)(int x, int y, const char* text, unsigned colour, int font, unsigned edge_colour);
  int (*draw_scaled_text)(float x, float y, double scale_x, double scale_y, const char* text, unsigned colour, int font,
                          unsigned edge_colour);
  /// Turned by `angle` radians about the text's own top-left.
  int (*draw_rotated_text)(int x, int y, double scale_x, double scale_y, double angle, unsigned colour, int font,
                           unsigned edge_colour, const char* text);
  int (*text_width)(const char* text, int font);
  int (*draw_stretched)(int x1, int y1, int x2, int y2, int graph);
  /// The graph's top-left lands on (x, y), scaled and turned about it.
  int (*draw_rotated_graph)(int x, int y, double scale_x, double scale_y, double angle, int graph);
};
extern const TextBoxDrawCalls kLibraryTextDrawCalls;
extern const TextBoxDrawCalls* g_TextDrawCalls;

/// The number of choices of the choice being laid out: a choice box keeps one line record per choice.
extern int32_t choiceCount;

/// The game's one text layout engine. Its text carries the script's escape codes as marker blocks (0x01, length,
/// code, arguments; numbers in base-64 digits each stored as digit + 14). `Draw` walks it character by character
/// with a pen, a font, a colour, an edge and a shadow, either only measuring (recording every line's width, top
/// and height) or drawing what the typing progress has revealed.
///
/// Progress units: a one-byte character counts 1, a longer one 2, the bytes of a marker 0 (except an icon's digits
/// and an image's name). A character is revealed when its end, less the uncounted bytes before it, is within
/// `typingProgress`. Pen positions are in screen pixels relative to the origin; line records are unscaled.
class Game_TextBox {
 public:
  /// Also sets the library's default font type and thickness, as every text box construction does.
  Game_TextBox();

  /// Lays the text out; with `draw` false only measures. `angle` in radians about the origin (ignored before game
  /// data version 230); the scales multiply positions and glyphs.
  void Draw(bool draw, double angle, double scale_x, double scale_y);
  /// Measures the text at angle 0 and scale 1: the number of lines, the widest line and the deepest line bottom,
  /// in game pixels.
  [[nodiscard]] int32_t Measure(int32_t* width, int32_t* height);
  /// Records the pen in the current line's entries; called after everything that the measure walk places.
  void RecordLine(int32_t lineHeight);
  /// Entry `index` of the colour table, black outside it.
  [[nodiscard]] uint32_t GetTableColour(int32_t index) const;

  std::string text;
  std::string sourceText;
  std::string lastSourceText;
  float originX = 0;
  float originY = 0;
  int32_t penX = 0;
  int32_t penY = 0;
  int32_t lineIndex = 0;
  int32_t readPos = 0;
  int32_t colourIndex = 0;
  int32_t fontSize = 24;
  int32_t edgeWidth = 0;
  double typingSpeed = 240.0;
  double typingProgress = 0.0;
  double previousProgress = 0.0;
  uint8_t showAll = 0;
  std::vector<int32_t> lineWidths;
  std::vector<int32_t> lineTops;
  std::vector<int32_t> lineHeights;
  std::vector<int32_t> lineWidthsScaled;
  int32_t fontSlot = 0;
  uint8_t choiceMode = 0;
  uint8_t keyWaitPending = 0;
  uint8_t autoClose = 0;
  int32_t pauseAt = 0;
  int32_t pauseFrames = 0;
  int32_t keyWaitAt = 0;
  int32_t maxLineWidth = 0;
  int32_t maxLineWidthScaled = 0;
  int32_t uncountedBytes = 0;
  int32_t imageOffsetY = 0;
  int32_t renderFactor = 1;
  uint8_t colourTableStale = 1;
  int32_t edgeColourIndex = -1;
  int32_t shadowColourIndex = -1;
  std::vector<uint32_t> colourTable;
  int32_t nearestFilterOwner = 0;
};

/// A font size as the game draws it: odd sizes that render badly are moved to a neighbour and the size is capped,
/// by the screen scale and the game-data version.
[[nodiscard]] int32_t AdjustFontSize(int32_t size);
