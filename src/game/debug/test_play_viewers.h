#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_PictureSlot;

// The two test-play pages over the frozen game screen: the variable viewer (F9) and the picture list (F7). Each
// runs its own input loop until the author leaves it; outside test play both return at once.

/// Lists every normal variable, string variable, system variable and system string, page by page. With
/// `reset_scroll` the horizontal scroll starts at 0.
void ShowVariableViewer(bool reset_scroll);
/// Lists the pictures (with Shift or the middle button held at the opening, only those under the mouse) with
/// their place, size, source, drawing values and the events that last showed and moved them.
void ShowPictureDebugPage();

/// One line of the variable viewer: a section header (yellow) or an entry (white).
struct ViewerLine {
  bool header;
  std::string text;
};
/// The viewer's lines in their order, from the variable store and the names of the system database.
std::vector<ViewerLine> VariableViewerLines();
/// The page width: the screen width (whole multiples of the scale) + 20, down to a multiple of 320, at least 320.
int32_t ViewerPageWidth(int32_t screen_width, int32_t scale);

/// The filled part of a progress bar inside [left, left + width) for the entries before this page and those shown
/// by its end, out of `total`. An empty total gives an empty part at `left`.
struct BarSpan {
  int32_t begin, end;
};
BarSpan ProgressBarSpan(int32_t left, int32_t width, int32_t before, int32_t shown, int32_t total);

/// The three text lines of a picture's entry in the picture list.
std::vector<std::string> PictureEntryLines(const Game_PictureSlot& picture);
/// Pictures per page of the list for line height `line`.
int32_t PicturesPerPage(int32_t screen_height, int32_t line);
