/*
 * Keeps the debug text as one code-page string and paints its tail into a pixel buffer that is
 * handed to a side window. Adding text only raises `DebugTextChanged`; the layout and the painting
 * wait for `RefreshDebugWindow`, so several lines added between two refreshes cost one layout. A
 * refresh serves the waiting events first, then splits the new tail into lines, then paints if
 * something asked for it. The drawing helpers share the one state object behind `Window()`, which
 * outlives a closed window.
 */
#include "game/debug/debug_window.h"

#include <algorithm>
#include <vector>

#include "game/foundation/error_screen.h"
#include "game/foundation/file_helpers.h"
#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/shell/start_up.h"
#include "library/window/window_control.h"
#include "platform/glyphs/glyph_source.h"
#include "platform/system/current_directory.h"
#include "platform/window/side_window.h"
#include "platform/window/tour_input.h"

std::string DebugLogText;
bool DebugTextChanged = false;
bool DebugWindowOpen = false;

namespace {

constexpr size_t kPaneTailBytes = 2000;
constexpr int kDisplayRightMargin = 200;
constexpr int kGapToGameWindow = 2;
constexpr char kDebugLogName[] = "DebugLog.txt";
// The game keeps running while its window is inactive: start-up chose so.
constexpr int kGameRunsWhileInactive = 1;

// The window's layout in pixels: a dialog of 132 x 295 units in an 8-point dialog face.
constexpr int kWindowWidth = 231;
constexpr int kWindowHeight = 480;
constexpr platform::PixelRect kPane{0, 0, 231, 439};
constexpr platform::PixelRect kHint{0, 444, 164, 28};
constexpr platform::PixelRect kSaveButton{164, 445, 65, 29};
constexpr int kScrollBar = 12;
constexpr int kLineHeight = 15;
constexpr int kTextCell = 13;
constexpr int kTextMargin = 3;
constexpr int kWheelLines = 3;
constexpr int kWheelPixels = 24;

// Each colour is a grey with three equal bytes, so the order of the channels in a pixel makes no
// difference.
constexpr uint32_t kFace = 0xF0F0F0, kPaper = 0xFFFFFF, kInk = 0x000000, kShadow = 0xA0A0A0, kLight = 0xFFFFFF,
                   kDark = 0x696969, kThumb = 0xC0C0C0;

struct DebugWindowState {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWindowWidth) * kWindowHeight);
  platform::glyphs::FacePointer face;
  std::vector<std::u32string> lines;  // The pane's text.
  int top_line = 0;
  int scroll_x = 0;  // Pixels.
  // In pixels, with one `kTextMargin` added to each line's width; it bounds `scroll_x`.
  int widest_line = 0;
  bool needs_paint = false;
};

[[nodiscard]] DebugWindowState& Window() {
  static DebugWindowState state;
  return state;
}

// Turns UTF-8 into code points. For E3 81 82 the length is 3, the lead keeps its low 4 bits (3),
// and two shifts by 6 give 0xC1 and then 0x3042. A sequence that breaks off becomes one '?'.
[[nodiscard]] std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    int taken = 1;
    for (; taken < length && i + taken < utf8.size(); ++taken) {
      const auto next = static_cast<uint8_t>(utf8[i + taken]);
      // The byte that breaks a sequence is not consumed, so the outer loop reads it again as a
      // lead and no following character is lost.
      if ((next & 0xC0) != 0x80) break;
      code = code << 6 | (next & 0x3F);
    }
    out += taken == length ? code : U'?';
    i += static_cast<size_t>(taken);
  }
  return out;
}

void Fill(platform::PixelRect r, uint32_t color) {
  auto& w = Window();
  // The clamping lets a rectangle reach past the window without writing outside the buffer.
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, kWindowHeight); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, kWindowWidth); ++x) {
      w.pixels[static_cast<size_t>(y) * kWindowWidth + x] = color;
    }
  }
}

// A 3D frame: raised for the button, sunken for the pane and the hint.
void Frame(platform::PixelRect r, bool sunken) {
  const uint32_t top_left = sunken ? kShadow : kLight, bottom_right = sunken ? kLight : kDark;
  Fill({r.x, r.y, r.width, 1}, top_left);
  Fill({r.x, r.y, 1, r.height}, top_left);
  // The bottom and right edges come last and so own the two corners they share with the top and
  // left edges.
  Fill({r.x, r.y + r.height - 1, r.width, 1}, bottom_right);
  Fill({r.x + r.width - 1, r.y, 1, r.height}, bottom_right);
}

[[nodiscard]] int TextWidth(const std::u32string& text) {
  auto& w = Window();
  if (!w.face) return 0;
  int width = 0;
  platform::glyphs::GlyphBitmap glyph{};
  for (const char32_t c : text) {
    if (platform::glyphs::RenderGlyph(*w.face, c, 0, platform::glyphs::BitmapKind::Grey256, &glyph)) {
      width += glyph.advance;
    }
  }
  return width;
}

// Draws `text` with its cell's top at (x, y), clipped to `clip`.
void DrawText(const std::u32string& text, int x, int y, platform::PixelRect clip) {
  auto& w = Window();
  if (!w.face) return;
  platform::glyphs::GlyphBitmap glyph{};
  for (const char32_t c : text) {
    if (x >= clip.x + clip.width) return;
    if (c == U'\t') {
      // A tab is a fixed step of 26 pixels (4 * 13 / 2), not a move to the next tab stop.
      x += 4 * kTextCell / 2;
      continue;
    }
    if (!platform::glyphs::RenderGlyph(*w.face, c, 0, platform::glyphs::BitmapKind::Grey256, &glyph)) continue;
    for (int row = 0; row < glyph.height; ++row) {
      const int py = y + glyph.top + row;
      if (py < clip.y || py >= clip.y + clip.height) continue;
      for (int column = 0; column < glyph.width; ++column) {
        const int px = x + glyph.left + column;
        if (px < clip.x || px >= clip.x + clip.width) continue;
        const uint32_t cover = glyph.pixels[row * glyph.pitch + column];
        if (cover == 0) continue;
        uint32_t& pixel = w.pixels[static_cast<size_t>(py) * kWindowWidth + px];
        uint32_t mixed = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t back = pixel >> shift & 0xFF, ink = kInk >> shift & 0xFF;
          // Adding 127 rounds the division to nearest: white paper under black ink with cover 128
          // gives (255 * 127 + 127) / 255 = 127.
          mixed |= ((back * (255 - cover) + ink * cover + 127) / 255) << shift;
        }
        pixel = mixed;
      }
    }
    x += glyph.advance;
  }
}

// (439 - 12 - 6) / 15 gives 28 whole lines; a partly visible line is not counted.
[[nodiscard]] int VisibleLines() { return (kPane.height - kScrollBar - 2 * kTextMargin) / kLineHeight; }
[[nodiscard]] int PaneTextWidth() { return kPane.width - kScrollBar - 2 * kTextMargin; }

void ClampScroll() {
  auto& w = Window();
  // With 100 lines and 28 visible, the top line stays within 0 to 72. The inner max keeps the
  // upper bound from going negative when the text is shorter than the pane, as `std::clamp` needs
  // ordered bounds.
  w.top_line = std::clamp(w.top_line, 0, std::max(0, static_cast<int>(w.lines.size()) - VisibleLines()));
  w.scroll_x = std::clamp(w.scroll_x, 0, std::max(0, w.widest_line - PaneTextWidth()));
}

// A scroll bar's thumb over `length` pixels for a view of `shown` out of `total` from `first`.
void Thumb(platform::PixelRect track, bool vertical, int first, int shown, int total) {
  Fill(track, kFace);
  // When everything fits, the track stays empty; this also keeps a zero total out of the division.
  if (total <= shown || total <= 0) return;
  const int length = vertical ? track.height : track.width;
  const int size = std::max(8, length * shown / total);
  // The thumb travels over what its own size leaves free, so it touches the end exactly at the
  // last position: for 28 of 100 lines on a 425 pixel track it is 119 long and starts at 306 when
  // `first` is 72.
  const int start = (length - size) * first / std::max(1, total - shown);
  Fill(vertical ? platform::PixelRect{track.x + 1, track.y + start, track.width - 2, size}
                : platform::PixelRect{track.x + start, track.y + 1, size, track.height - 2},
       kThumb);
}

void Paint() {
  auto& w = Window();
  Fill({0, 0, kWindowWidth, kWindowHeight}, kFace);
  // The pane without its one-pixel frame and the two scroll bars. As the clip for the lines, it
  // keeps text scrolled sideways off both.
  const platform::PixelRect paper{kPane.x + 1, kPane.y + 1, kPane.width - 2 - kScrollBar,
                                  kPane.height - 2 - kScrollBar};
  Fill(paper, kPaper);
  const int visible = VisibleLines();
  for (int i = 0; i < visible; ++i) {
    const size_t line = static_cast<size_t>(w.top_line + i);
    if (line >= w.lines.size()) break;
    DrawText(w.lines[line], paper.x + kTextMargin - w.scroll_x, paper.y + kTextMargin + i * kLineHeight, paper);
  }
  Thumb({paper.x + paper.width, paper.y, kScrollBar, paper.height}, true, w.top_line, visible,
        static_cast<int>(w.lines.size()));
  Thumb({paper.x, paper.y + paper.height, paper.width, kScrollBar}, false, w.scroll_x, PaneTextWidth(), w.widest_line);
  Frame(kPane, true);

  Frame(kHint, true);
  DrawText(Decode(" F3:デバッグウィンドウ切換"), kHint.x + 2, kHint.y + (kHint.height - kTextCell) / 2, kHint);
  Frame(kSaveButton, false);
  const std::u32string label = Decode("ログ保存");
  DrawText(label, kSaveButton.x + (kSaveButton.width - TextWidth(label)) / 2,
           kSaveButton.y + (kSaveButton.height - kTextCell) / 2, kSaveButton);
  // A frame that cannot be shown is skipped; the next one tries again.
  (void)platform::PresentSideWindow(w.pixels.data(), kWindowWidth * 4, kWindowWidth, kWindowHeight);
  w.needs_paint = false;
}

// The pane takes the new tail; the view goes to its last line and keeps its horizontal place.
void TakeText() {
  auto& w = Window();
  const std::string tail = DebugPaneTail(DebugLogText);
  w.lines.clear();
  w.widest_line = 0;
  // The bound includes `tail.size()`, so a last line without a line end is still taken. For
  // "a\r\nb\r\n" the final turn starts at 6 and finds an empty piece, which the check below drops;
  // empty lines in the middle are kept.
  for (size_t start = 0; start <= tail.size();) {
    size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    std::string_view line{tail.data() + start, end - start};
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!(end == tail.size() && line.empty())) {
      w.lines.push_back(Decode(CodePageToUtf8(line, nullptr, GameCharsetLocaleName())));
      w.widest_line = std::max(w.widest_line, TextWidth(w.lines.back()) + kTextMargin);
    }
    start = end + 1;
  }
  // One past the last line on purpose: `ClampScroll` brings it back to the last full page, for 100
  // lines from 100 to 72.
  w.top_line = static_cast<int>(w.lines.size());
  ClampScroll();
  w.needs_paint = true;
}

[[nodiscard]] bool Inside(platform::PixelRect r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

void PressSaveButton() {
  // The game must not stop while the file opens elsewhere.
  (void)ReZev::SetRunWhileInactive(1);  // A store: always 0.
  (void)SaveDebugLog();  // The notice follows only a write that worked; the button has nothing else to tell.
  (void)ReZev::SetRunWhileInactive(kGameRunsWhileInactive);  // A store: always 0.
  platform::FocusMainWindow();                               // The keys go to the game again, not to the button.
}

// One of the window's own messages: the close box, the button and the scrolling.
void DebugWindowProc(const platform::SideWindowEvent& event) {
  auto& w = Window();
  switch (event.kind) {
    case platform::SideWindowEventKind::CloseRequest:
      CloseDebugWindow();
      break;
    case platform::SideWindowEventKind::MouseButtonDown:
      // The button acts on the press; the release is ignored.
      if (event.code == 1 && Inside(kSaveButton, event.x, event.y)) PressSaveButton();
      break;
    case platform::SideWindowEventKind::MouseWheel:
      // A positive wheel step moves the view towards the start of the text.
      w.top_line -= event.y * kWheelLines;
      w.scroll_x -= event.x * kWheelPixels;
      ClampScroll();
      w.needs_paint = true;
      break;
    case platform::SideWindowEventKind::Exposed:
      w.needs_paint = true;
      break;
    case platform::SideWindowEventKind::MouseButtonUp:
      break;
  }
}

// The messages waiting for an open window, until one closes it.
void ServeWindowEvents() {
  // The flag is tested before each poll because an event may close the window; no further event is
  // then taken.
  for (platform::SideWindowEvent event; DebugWindowOpen && platform::PollSideWindowEvent(event);) {
    DebugWindowProc(event);
  }
}

}  // namespace

bool DebugTextWanted() { return DebugWindowOpen || platform::TourRunning(); }

void AppendDebugLine(std::string_view utf8_line) {
  if (!DebugTextWanted()) return;
  // Stored in the code page that `TakeText` converts back from, so the log must not receive raw
  // UTF-8.
  DebugLogText += Utf8ToCodePage(utf8_line, GameCharsetLocaleName());
  DebugLogText += "\r\n";
  DebugTextChanged = true;
}

std::string DebugPaneTail(std::string_view text) {
  // Only the view is shortened, so a long log is not copied whole: of 5000 bytes the first 3000
  // are skipped. The markers are restored after the cut.
  if (text.size() > kPaneTailBytes) text.remove_prefix(text.size() - kPaneTailBytes);
  return RestoreBackslashes(std::string{text});
}

DebugWindowPlace PlaceDebugWindow(int main_right, int main_top, int display_right) {
  // On a display ending at 1920, a game window ending at 1000 gives x = 1002, while one ending at
  // 1900 gives 1720.
  return {std::min(main_right + kGapToGameWindow, display_right - kDisplayRightMargin), main_top};
}

void OpenDebugWindow() {
  if (DebugWindowOpen) return;
  const platform::PixelRect main = platform::MainWindowFrame();
  const DebugWindowPlace place = PlaceDebugWindow(main.x + main.width, main.y, GameMonitorRect.right);
  // Nothing is changed before this succeeds, so a failed opening keeps the old log.
  if (!platform::OpenSideWindow({"デバッグウィンドウ", place.x, place.y, kWindowWidth, kWindowHeight})) return;
  auto& w = Window();
  // The face is kept for later openings. If it cannot be opened, text measures 0 and is not drawn,
  // and the next opening tries again.
  if (!w.face) w.face = platform::glyphs::OpenFace({"MS Shell Dlg", kTextCell, 400, false, 1});
  w.scroll_x = 0;
  DebugLogText.clear();
  // Set although the text is now empty: the next refresh must replace the lines left from an
  // earlier opening and paint the first picture.
  DebugTextChanged = true;
  DebugWindowOpen = true;
}

void RefreshDebugWindow() {
  if (!DebugWindowOpen || !platform::SideWindowIsOpen()) {
    DebugTextChanged = false;
    return;
  }
  ServeWindowEvents();
  // The close box may have been served just now, and nothing may be painted for a closed window.
  if (!DebugWindowOpen) return;
  // Has to come before the paint test, since `TakeText` sets `needs_paint`; new text thus shows in
  // the same call.
  if (DebugTextChanged) TakeText();
  DebugTextChanged = false;
  if (Window().needs_paint) Paint();
}

void CloseDebugWindow() {
  DebugWindowOpen = false;
  platform::CloseSideWindow();
}

bool SaveDebugLog() {
  std::string text;
  text.reserve(DebugLogText.size());
  for (size_t i = 0; i < DebugLogText.size(); ++i) {
    // The CR of each CR LF pair is dropped because `WriteTextFile` adds it again; otherwise lines
    // would end in CR CR LF. A lone CR stays. The work is done on a copy, so the log itself keeps
    // its line ends.
    if (DebugLogText[i] == '\r' && i + 1 < DebugLogText.size() && DebugLogText[i + 1] == '\n') continue;
    text += DebugLogText[i];
  }
  text = RestoreBackslashes(std::move(text));
  if (!WriteTextFile(text, kDebugLogName)) return false;
  // Without a viewer there is nothing to open it in.
  (void)platform::OpenWithDesktopProgram((platform::CurrentDirectory() + "/" + kDebugLogName).c_str());
  ShowErrorScreen(GetLocalizedText(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"), "", "");
  return true;
}
