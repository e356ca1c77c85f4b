// The tour's schedule as the player reads it, and its playback frame by frame.
#include "platform/window/tour_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::ParseTourSchedule;
using platform::TourPlayback;

constexpr int kReturn = 40, kRight = 79;

TourPlayback Playback(std::string_view text) {
  std::string error;
  auto schedule = ParseTourSchedule(text, error);
  EXPECT_TRUE(schedule) << error;
  return TourPlayback{schedule ? std::move(*schedule) : platform::TourSchedule{}};
}

// Which of the two keys each of the first `frames` frames reads: "R" Return, ">" Right, "-" neither.
std::string KeysByFrame(TourPlayback& playback, int frames) {
  std::string seen;
  for (int frame = 1; frame <= frames; ++frame) {
    const bool enter = playback.held()[kReturn] != 0, right = playback.held()[kRight] != 0;
    seen += enter && right ? "*" : enter ? "R" : right ? ">" : "-";
    playback.Advance();
  }
  return seen;
}

TEST(TourSchedule, EachFrameReadsTheKeysOfItsOwnNumber) {
  // Entries out of order, and a key that goes down after 0 frames: the first frame holds it.
  auto playback = Playback(
      "# keys\noutput /tmp/out\ndown 5 79\nup 2 40\ndown 0 40\nup 8 79\n"
      "down 9 40\nup 10 40\n");
  EXPECT_EQ(KeysByFrame(playback, 12), "RR--->>>-R--");
  EXPECT_EQ(playback.frames_passed(), 12);
  EXPECT_EQ(playback.output(), "/tmp/out");
  EXPECT_FALSE(playback.seed());
  EXPECT_EQ(Playback("output /o\nseed 2147483646\n").seed(), 2147483646u);
}

TEST(TourSchedule, AShotIsTakenFromTheFirstFrameDrawnAfterItsTimeAndOnlyOnce) {
  auto playback = Playback("output /o\nshot 3 later\nshot 0 first\nshot 3 same-time\n");
  std::vector<std::vector<std::string>> taken;
  for (int frame = 1; frame <= 5; ++frame) {
    playback.Advance();  // The frame reads its input, and is then drawn.
    // Frame 2 is not drawn (a skipped draw): its shots wait for the next drawn frame.
    if (frame != 2) taken.push_back(playback.TakeShots());
  }
  using Names = std::vector<std::string>;
  EXPECT_EQ(taken, (std::vector<Names>{{"first"}, {}, {"later", "same-time"}, {}}));
}

TEST(TourSchedule, TheWindowClosesAtItsFrameOrSoonAfterTheClosingLine) {
  auto by_frame = Playback("output /o\nclose 3\n");
  for (int frame = 0; frame < 3; ++frame, by_frame.Advance()) EXPECT_FALSE(by_frame.CloseDue()) << frame;
  EXPECT_TRUE(by_frame.CloseDue());

  auto by_line = Playback("output /o\nclose-after-line 0 2 The end of the sample game.\nclose 100\n");
  by_line.NoteDebugText("The end of the sample game. Or not\r\nThe end of ");  // Not the line itself.
  by_line.Advance();
  by_line.NoteDebugText("the sample game.\r");  // Split across two pieces, CR LF on its own.
  EXPECT_FALSE(by_line.CloseDue());
  by_line.NoteDebugText("\nmore\r\n");
  by_line.Advance();
  EXPECT_FALSE(by_line.CloseDue());
  by_line.Advance();
  EXPECT_TRUE(by_line.CloseDue());

  // A line that comes before the last steps: the frames count from their end.
  auto after_steps = Playback("output /o\nclose-after-line 5 2 done\n");
  after_steps.NoteDebugText("done\r\n");
  for (int frame = 0; frame < 7; ++frame, after_steps.Advance()) EXPECT_FALSE(after_steps.CloseDue()) << frame;
  EXPECT_TRUE(after_steps.CloseDue());
}

TEST(TourSchedule, AReportIsDueAtTheFirstFrameAndEveryFrameCountAfterOrAtTheFramesNamed) {
  auto playback = Playback("output /o\nreport-every 3\n");
  std::string due;
  for (int frame = 0; frame < 8; ++frame, playback.Advance()) due += playback.ReportDue() ? "r" : "-";
  EXPECT_EQ(due, "r--r--r-");
  EXPECT_FALSE(Playback("output /o\n").ReportDue());
  // Frames named one by one, in any order, also with the periodic ones.
  auto named = Playback("output /o\nreport 5\nreport 1\nreport-every 4\n");
  due.clear();
  for (int frame = 0; frame < 8; ++frame, named.Advance()) due += named.ReportDue() ? "r" : "-";
  EXPECT_EQ(due, "rr--rr--");
}

TEST(TourSchedule, AWrongLineIsNamedWithWhatIsWrong) {
  const struct {
    const char* text;
    const char* named;
  } kCases[] = {
      {"down 0 40\n", "names no output folder"},
      {"output relative/folder\n", "line 1: the output folder must be an absolute path"},
      {"output /o\n\ndown x 40\n", "line 3: a frame count"},
      {"output /o\ndown -1 40\n", "line 2: a frame count"},
      {"output /o\nup 1 0\n", "line 2: a key's usage"},
      {"output /o\nup 1 512\n", "line 2: a key's usage"},
      {"output /o\nshot 1 ../outside\n", "line 2: a shot's name"},
      {"output /o\nshot 1 sub/name\n", "line 2: a shot's name"},
      {"output /o\nclose 4 soon\n", "line 2: \"close\" takes only"},
      {"output /o\nclose-after-line 4\n", "line 2: \"close-after-line\" takes two frame counts"},
      {"output /o\nclose-after-line 4 5\n", "line 2: the line to wait for"},
      {"output /o\njump 1\n", "line 2: unknown entry \"jump\""},
      {"output /o\nseed 0\n", "line 2: a seed is a number from 1"},
      {"output /o\nreport-every 0\n", "line 2: \"report-every\" takes one frame count above 0"},
      {"output /o\nreport-every 5 10\n", "line 2: \"report-every\" takes one frame count above 0"},
      {"output /o\nreport 5 10\n", "line 2: \"report\" takes only a frame count"},
      {"output /o\nseed 2147483647\n", "line 2: a seed is a number from 1"},
  };
  for (const auto& [text, named] : kCases) {
    std::string error;
    EXPECT_FALSE(ParseTourSchedule(text, error)) << text;
    EXPECT_NE(error.find(named), std::string::npos) << text << " gave: " << error;
  }
}

}  // namespace
