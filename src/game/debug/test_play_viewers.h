#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_PictureSlot;
struct InputState;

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
[[nodiscard]] std::vector<ViewerLine> VariableViewerLines();
/// Where a line of the variable viewer goes: its page, and its place before the horizontal scroll is subtracted.
struct ViewerPlace {
  int32_t page, x, y;
};
/// Lays the lines out in columns 320 pixels wide, rows 10 pixels high from y 10: a header stays in the current column
/// while its y is below the screen height - 8, an entry while below the height - 28, else each goes to the top of
/// the next column; a column whose x less `scroll` reaches the page width begins the next page at the first column.
[[nodiscard]] std::vector<ViewerPlace> LayOutViewerLines(const std::vector<ViewerLine>& lines, int32_t screen_height,
                                                         int32_t page_width, int32_t scroll);
/// After the last page: the scroll at which the viewer runs again, or -1 when it ends. It runs again while the
/// scroll is at most the last column's x less the screen height, moved on by `step` past that column but by no
/// more than a page.
[[nodiscard]] int32_t NextViewerScroll(int32_t scroll, int32_t last_column_x, int32_t screen_height, int32_t page_width,
                                       int32_t step);
/// The page width: the screen width (whole multiples of the scale) + 20, down to a multiple of 320, at least 320.
[[nodiscard]] int32_t ViewerPageWidth(int32_t screen_width, int32_t scale);

/// The filled part of a progress bar inside [left, left + width) for the entries before this page and those shown
/// by its end, out of `total`. An empty total gives an empty part at `left`.
struct BarSpan {
  int32_t begin, end;
};
[[nodiscard]] BarSpan ProgressBarSpan(int32_t left, int32_t width, int32_t before, int32_t shown, int32_t total);

/// One poll of the variable viewer's wait on a full page: true when the author goes on, by a press of confirm or the
/// left button, or by holding either for more than 30 polls. `held` counts those polls; it starts again at 0
/// whenever neither is held.
[[nodiscard]] bool ViewerGoesOn(const InputState& input, int& held);

/// What one poll of the picture list's wait does.
enum class PictureListStep { Wait, NextPage, PreviousPage, LeaveKeepingPage, LeaveFromStart };
/// The polls for which confirm, the left button or down, and for which up have been held; new for every page.
struct PictureListHold {
  int forward = 0, up = 0;
};
/// Ctrl, cancel or the right button leave, keeping the page; confirm, a left click, down or the wheel towards the
/// author turn to the next page, and on the last one confirm and the click leave for the first page while down and
/// the wheel wait; up or the wheel away turn back unless on the first page. A hold of more than 12 polls counts
/// as a press, except that down held on the last page keeps waiting.
[[nodiscard]] PictureListStep NextPictureListStep(const InputState& input, PictureListHold& hold, bool on_first_page,
                                                  bool on_last_page);

/// The pictures the list shows, in the picture list's order: every one not released, or with `under_mouse` only
/// those that the mouse-over test finds under the mouse position of the input state.
[[nodiscard]] std::vector<const Game_PictureSlot*> ListedPictures(bool under_mouse);

/// The three text lines of a picture's entry in the picture list.
[[nodiscard]] std::vector<std::string> PictureEntryLines(const Game_PictureSlot& picture);
/// Where a place `value` of the screen (`screen_size` pixels) lies in the list's small outline of it, `box_size` pixels
/// from `origin`: the offset truncated toward zero, and it and the sum held to the int range, however far off the
/// screen the picture was drawn (a NaN offset is 0).
[[nodiscard]] int32_t ScreenDiagramPlace(double value, int32_t origin, int32_t box_size, int32_t screen_size);
/// Pictures per page of the list for line height `line`.
[[nodiscard]] int32_t PicturesPerPage(int32_t screen_height, int32_t line);
