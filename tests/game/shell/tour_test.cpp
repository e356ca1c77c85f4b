// The tour: its walkthrough read into the player's schedule, and the whole sample game played by the real player
// without a display, on the GPU and in software.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/tour_schedule.h"
#include "support/files.h"
#include "support/paths.h"
#include "walkthrough.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReturn = 40, kRight = 79, kZ = 29;

tour::Plan Read(std::string_view text) {
  std::string error;
  std::optional<tour::Plan> plan = tour::ReadWalkthrough(text, error);
  EXPECT_TRUE(plan) << error;
  return plan.value_or(tour::Plan{});
}

// The keys that the player reads in each frame of the schedule made from `walkthrough`: "R" Return, ">" Right,
// "Z" Z, "-" none.
std::string PlayedKeys(std::string_view walkthrough, int frames) {
  std::string error;
  auto schedule = platform::ParseTourSchedule(tour::ScheduleText(Read(walkthrough), "/out", {}), error);
  EXPECT_TRUE(schedule) << error;
  if (!schedule) return {};
  platform::TourPlayback playback{std::move(*schedule)};
  std::string seen;
  for (int frame = 0; frame < frames; ++frame, playback.Advance()) {
    std::string held;
    if (playback.held()[kReturn]) held += "R";
    if (playback.held()[kRight]) held += ">";
    if (playback.held()[kZ]) held += "Z";
    seen += held.empty() ? "-" : held;
  }
  return seen;
}

TEST(TourWalkthrough, StepsBecomeTheKeysOfEachFrame) {
  const struct {
    const char* walkthrough;
    const char* keys;
  } kCases[] = {
      {"press Return\n", "RR--"},
      {"wait 3  # a comment\n\npress Return\nhold Right 3\n", "---RR>>>-"},
      // A hold right after a step on the same key keeps it down: one long hold.
      {"hold Right 2\nhold Right 3\nwait 1\npress Right\n", ">>>>>->>-"},
      {"press Return\nwait 1\npress Return\npress Z\n", "RR-RRZZ-"},
  };
  for (const auto& [walkthrough, keys] : kCases) {
    EXPECT_EQ(PlayedKeys(walkthrough, static_cast<int>(std::string_view{keys}.size())), keys) << walkthrough;
  }
}

TEST(TourWalkthrough, ShotsAndTheEndingComeAtTheFramesOfTheSteps) {
  const tour::Plan plan = Read("wait 10\nshot title\nhold Down 16\nshot walked\nexpect-ending\n");
  ASSERT_EQ(plan.shots.size(), 2u);
  EXPECT_EQ(plan.shots[0].frame, 10);
  EXPECT_EQ(plan.shots[0].name, "title");
  EXPECT_EQ(plan.shots[1].frame, 26);
  EXPECT_EQ(plan.frames, 26);
  EXPECT_TRUE(plan.expects_ending);

  // The player closes the window if the game has not ended by the bounds, or soon after the ending mark.
  std::string error;
  const auto schedule = platform::ParseTourSchedule(tour::ScheduleText(plan, "/out", {100, 20}), error);
  ASSERT_TRUE(schedule) << error;
  EXPECT_EQ(schedule->close_frame, 26 + 100 + 20);
  EXPECT_EQ(schedule->close_after_line_from, 26);
  EXPECT_EQ(schedule->close_after_line_frames, 20);
  EXPECT_EQ(schedule->close_line, "The end of the sample game.");
  EXPECT_FALSE(Read("wait 4\n").expects_ending);
}

TEST(TourWalkthrough, AWrongStepIsNamedByItsLine) {
  const struct {
    const char* walkthrough;
    const char* named;
  } kCases[] = {
      {"wait 2\nrun 4\n", "line 2: unknown step \"run\""},
      {"wait 0\n", "line 1: \"wait N\""},
      {"wait two\n", "line 1: \"wait N\""},
      {"press Enter\n", "line 1: unknown key \"Enter\"; the keys are Up, Down"},
      {"hold Right\n", "line 1: \"hold KEY N\""},
      {"hold Right -3\n", "line 1: \"hold KEY N\""},
      {"press Return\npress Return\n", "line 2: Return is still down from line 1"},
      {"shot ../up\n", "line 1: \"shot NAME\""},
      {"shot a\nwait 1\nshot a\n", "line 3: a shot named a came before"},
      {"expect-ending\nwait 1\n", "line 2: \"expect-ending\" must be the last step"},
  };
  for (const auto& [walkthrough, named] : kCases) {
    std::string error;
    EXPECT_FALSE(tour::ReadWalkthrough(walkthrough, error)) << walkthrough;
    EXPECT_NE(error.find(named), std::string::npos) << walkthrough << " gave: " << error;
  }
}

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

// The sample game as `make play` assembles it, in `folder`.
void AssembleSample(const fs::path& folder) {
  const fs::path data = folder / "Data";
  test::RunCommand(Tool("zolt-build-data") + " " + data.string());
  test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
  if (fs::exists(Tool("zolt-sample-sound"))) test::RunCommand(Tool("zolt-sample-sound") + " " + data.string());
  if (fs::exists(Tool("zolt-sample-movie"))) test::RunCommand(Tool("zolt-sample-movie") + " " + data.string());
  fs::copy_file(Tool("zolt-player"), folder / "zolt-player");
}

// The driver's exit code and what it printed.
std::pair<int, std::string> RunTour(const fs::path& game, const fs::path& walkthrough, const fs::path& output,
                                    const std::string& more = "") {
  const fs::path printed = output.parent_path() / "tour.txt";
  const std::string command = Tool("zolt-tour") + " --game " + game.string() + " --walkthrough " +
                              walkthrough.string() + " --output " + output.string() + " " + more + " >" +
                              printed.string() + " 2>&1; echo $?";
  const int code = std::stoi(test::RunCommand(command));
  return {code, test::ReadText(printed)};
}

// The driver's checks, each shown by a stand-in for the player that fails in one way.
TEST(TourDriver, SaysWhichCheckARunFailed) {
  const struct {
    const char* player;  // A shell script; its folder is the tour's game folder.
    const char* more;
    std::vector<std::string> said;
  } kCases[] = {
      {"exit 3", "", {"the player exited with 3", "the shot first.png was not written"}},
      {"echo 'Picture/none.png was not found' >\"$(dirname \"$0\")/Game_ErrorLog.txt\"; exec sleep 600",
       "",
       {"the error log is not empty:\nPicture/none.png was not found", "stopped at the error screen"}},
      {"exec sleep 600", "--deadline 1", {"the player did not end within 1 seconds and was stopped"}},
      {"exit 0", "", {"never showed its ending mark"}},
  };
  for (const auto& [player, more, said] : kCases) {
    const test::TempFolder folder;
    test::WriteFile(folder.Path() / "game" / "zolt-player", "#!/bin/sh\n" + std::string{player} + "\n");
    fs::permissions(folder.Path() / "game" / "zolt-player", fs::perms::owner_all);
    test::WriteFile(folder.Path() / "walkthrough.txt", "wait 1\nshot first\nexpect-ending\n");
    const std::string command = Tool("zolt-tour") + " --game " + (folder.Path() / "game").string() + " --walkthrough " +
                                (folder.Path() / "walkthrough.txt").string() + " --output " +
                                (folder.Path() / "out").string() + " " + more + " 2>&1; echo \"exit $?\"";
    const std::string printed = test::RunCommand(command);
    EXPECT_TRUE(printed.ends_with("exit 1\n")) << printed;
    for (const std::string& text : said) EXPECT_NE(printed.find(text), std::string::npos) << player << ": " << printed;
  }
}

class Tour : public testing::Test {
 protected:
  void SetUp() override { AssembleSample(game_); }

  test::TempFolder folder_;
  fs::path game_ = folder_.Path() / "sample";
  fs::path output_ = folder_.Path() / "tour";
};

TEST_F(Tour, PlaysTheSampleGameToItsEndWithAnEmptyErrorLogTheSameWayTwice) {
  const fs::path walkthrough = test::SourcePath("tools/tour/walkthrough.txt");
  std::string error;
  const std::optional<tour::Plan> plan = tour::ReadWalkthrough(test::ReadText(walkthrough), error);
  ASSERT_TRUE(plan) << error;
  EXPECT_TRUE(plan->expects_ending);
  // Under the sanitizers on a loaded machine the game runs many times slower than it would be played; the
  // deadline keeps both runs inside the test's own time limit, so that a stuck game is reported by the driver.
  const fs::path again = folder_.Path() / "again";
  for (const fs::path& output : {output_, again}) {
    const auto [code, printed] = RunTour(game_, walkthrough, output, "--deadline 270");
    ASSERT_EQ(code, 0) << printed;
    EXPECT_FALSE(fs::exists(output / "game" / "Game_ErrorLog.txt"));
  }
  for (const tour::Shot& shot : plan->shots) {
    const fs::path file = output_ / (shot.name + ".png");
    // Pillow reads each shot back as the game's whole screen.
    EXPECT_EQ(test::RunPython("from PIL import Image; print(Image.open('" + file.string() + "').size)"), "(640, 480)\n")
        << shot.name;
    // The villagers wander at random and the party walks: the same steps show the same pictures to the pixel.
    EXPECT_EQ(test::ReadFile(file), test::ReadFile(again / file.filename())) << shot.name;
  }
  // The tour's game folder is its own: the sample's keeps no save or settings of the tour.
  EXPECT_FALSE(fs::exists(game_ / "Game.ini"));
  EXPECT_FALSE(fs::exists(game_ / "Save"));
}

// ImageMagick's count of the pixels of two pictures that differ by more than `fuzz` percent, and their mean
// difference as a fraction of full scale.
std::pair<int64_t, double> Difference(const fs::path& a, const fs::path& b, int fuzz) {
  const std::string files = a.string() + " " + b.string() + " null: 2>&1";
  const int64_t count =
      std::stoll(test::RunCommand("compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + files + "; true"));
  const std::string mean = test::RunCommand("compare -metric MAE " + files + "; true");
  const size_t open = mean.find('(');
  return {count, open == std::string::npos ? 1.0 : std::stod(mean.substr(open + 1))};
}

// Several tours of one walkthrough played at the same time, each into its own output with its own options: the
// exit code and what each printed, in the order given.
std::vector<std::pair<int, std::string>> RunToursTogether(const fs::path& game, const fs::path& walkthrough,
                                                          const std::vector<std::pair<fs::path, std::string>>& runs) {
  std::string command;
  for (const auto& [output, more] : runs) {
    const fs::path printed = output.string() + ".txt";
    command += "(" + Tool("zolt-tour") + " --game " + game.string() + " --walkthrough " + walkthrough.string() +
               " --output " + output.string() + " " + more + " >" + printed.string() + " 2>&1; echo $? >" +
               printed.string() + ".code) & ";
  }
  test::RunCommand(command + "wait");
  std::vector<std::pair<int, std::string>> results;
  for (const auto& [output, more] : runs) {
    const std::string printed = output.string() + ".txt";
    const std::string code = test::ReadText(printed + ".code");
    results.emplace_back(code.empty() ? -1 : std::stoi(code), test::ReadText(printed));
  }
  return results;
}

// All three renderers play the whole tour, the two GPU back ends side by side with software.
TEST_F(Tour, ShowsTheSamePicturesOnTheGpuAsInSoftware) {
  const fs::path walkthrough = test::SourcePath("tools/tour/walkthrough.txt");
  std::string error;
  const std::optional<tour::Plan> plan = tour::ReadWalkthrough(test::ReadText(walkthrough), error);
  ASSERT_TRUE(plan) << error;
  const fs::path software = folder_.Path() / "software", older = folder_.Path() / "d3d9";
  const std::vector<std::pair<fs::path, std::string>> runs = {
      {output_, "--soft-mode 0 --old-directx 0"},
      {older, "--soft-mode 0 --old-directx 1"},
      {software, "--soft-mode 1"},
  };
  const auto results = RunToursTogether(game_, walkthrough, runs);
  for (size_t i = 0; i < runs.size(); ++i)
    ASSERT_EQ(results[i].first, 0) << runs[i].second << "\n" << results[i].second;
  // The player kept the renderer that the tour gave it in its settings.
  EXPECT_NE(test::ReadText(older / "game" / "Game.ini").find("Old_DirectX_Use=1"), std::string::npos);
  EXPECT_NE(test::ReadText(output_ / "game" / "Game.ini").find("Old_DirectX_Use=0"), std::string::npos);
  // The renderers round blending and glyph edges apart by a few levels, and software shows the seam of a turned
  // picture's two triangles under additive light: on both GPU back ends, at most 1 % of a shot's pixels are more
  // than 6 % apart from software, and the mean difference stays under 1 %.
  constexpr int64_t kPixels = 640 * 480;
  for (const fs::path& gpu : {output_, older}) {
    for (const tour::Shot& shot : plan->shots) {
      const std::string name = shot.name + ".png";
      const auto [apart, mean] = Difference(gpu / name, software / name, 6);
      EXPECT_LE(apart, kPixels / 100) << gpu.filename() << " " << shot.name;
      EXPECT_LT(mean, 0.01) << gpu.filename() << " " << shot.name;
    }
  }
}

TEST_F(Tour, AGameThatNeverShowsItsEndingFailsAndSaysSo) {
  const fs::path walkthrough = folder_.Path() / "short.txt";
  test::WriteFile(walkthrough, "wait 5\nshot early\nexpect-ending\n");
  const auto [code, printed] = RunTour(game_, walkthrough, output_, "--ending-frames 30 --exit-frames 5");
  EXPECT_EQ(code, 1) << printed;
  EXPECT_NE(printed.find("never showed its ending mark \"The end of the sample game.\""), std::string::npos) << printed;
  EXPECT_TRUE(fs::exists(output_ / "early.png")) << printed;
}

}  // namespace
