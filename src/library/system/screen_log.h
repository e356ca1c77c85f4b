#pragma once

namespace ReZev {

/// A fixed store of text lines that the screen flip can draw over the picture while its show flag is on.
/// 1 when it can be set up: the main window and a drawing device exist.
[[nodiscard]] int IsLogOutputReady();
/// -1 when not ready; 0 once set up (now or before).
[[nodiscard]] int InitScreenLog();
[[nodiscard]] int EndScreenLog();
[[nodiscard]] int CreateScreenLogFont();
void DrawScreenLog();
[[nodiscard]] int IsScreenLogShown();

}  // namespace ReZev
