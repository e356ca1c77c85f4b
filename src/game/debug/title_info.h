#pragma once

#include <cstdint>
#include <string>

// The window title and the test-play overlay: `UpdateTitleInfo` runs once per drawn frame, counts the drawn frames
// per second, keeps the title in its information mode (`Game_ScreenState::TitleInfoMode`, switched with F8),
// draws the replay clock, and in test play the debug overlay while F8 is held.

void UpdateTitleInfo();

/// The drawn frames of the last full second, as the read-only system variable gives them.
[[nodiscard]] int32_t DrawnFramesPerSecond();

/// The plain title: the game's title template (or the default one) with "<TITLE>" and "<TITLE_PLUS>" filled in,
/// unless the title-bar override text is set, which then is the whole title.
[[nodiscard]] std::string PlainTitle(const std::string& title_template, const std::string& title,
                                     const std::string& title_plus, const std::string& override_text);

/// The event-processing part of the detailed title for the longest update time of the last five frames, in
/// microseconds: "12.3ms" followed by a bar of up to 21 symbols.
[[nodiscard]] std::string EventTimeText(int64_t longest_us);

/// The replay clock "hh:mm:ss" of a frame count at 60 frames a second.
[[nodiscard]] std::string ReplayClockText(int32_t frames);
