// The soak: its random steps, the reading of the player's reports, the test for a level that keeps rising, and a
// short soak of the sample game on each renderer.
#include "soak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"
#include "walkthrough.h"

namespace {

namespace fs = std::filesystem;

constexpr int kF4 = 61, kF5 = 62, kF11 = 68, kF12 = 69;

// A walkthrough with a save: its steps up to the shot "save" are the saving rounds' way to the stone.
constexpr char kWalkthrough[] =
    "# The title.\nwait 150\nshot title\npress Return\nhold Left 112\npress Return\nwait 60\nshot save\n"
    "wait 2\npress Return\nwait 30\nshot cave\nhold Up 99\n";

// How many times each key goes down in a plan.
std::map<int, int> Presses(const tour::Plan& plan) {
  std::map<int, int> presses;
  for (const tour::KeyChange& key : plan.keys) presses[key.usage] += key.down ? 1 : 0;
  return presses;
}

tour::Plan Plan(const std::string& steps) {
  std::string error;
  std::optional<tour::Plan> plan = tour::ReadWalkthrough(steps, error);
  EXPECT_TRUE(plan) << error;
  return plan.value_or(tour::Plan{});
}

TEST(SoakSteps, PlayTheWholeRunInRoundsOfResetsSavesLoadsAndModeKeys) {
  const soak::SoakPlan soak = soak::SoakSteps(kWalkthrough, 100000, 7);
  const std::string& steps = soak.steps;
  const tour::Plan plan = Plan(steps);
  EXPECT_EQ(plan.frames, 100000);
  EXPECT_TRUE(plan.shots.empty());
  EXPECT_TRUE(soak.saves);
  EXPECT_FALSE(soak::SoakSteps("wait 150\npress Return\n", 10000, 7).saves);
  EXPECT_FALSE(plan.expects_ending);
  const std::map<int, int> presses = Presses(plan);
  // Rounds of 1,200 to 2,400 frames of random keys, each after F12.
  EXPECT_GE(presses.at(kF12), 100000 / 2500);
  EXPECT_LE(presses.at(kF12), 100000 / 1200 + 1);
  for (const int key : {kF4, kF5, kF11}) EXPECT_GT(presses.at(key), 10) << key;
  // Every other round plays the way to the stone and saves, with the walkthrough's own steps and nothing after its
  // shot; the others continue the saved game.
  int saves = 0;
  for (size_t at = 0; (at = steps.find("hold Left 112\n", at)) != std::string::npos; ++at) ++saves;
  EXPECT_GE(saves, presses.at(kF12) / 2);
  EXPECT_LE(saves, (presses.at(kF12) + 1) / 2);
  EXPECT_EQ(steps.find("hold Up 99\n"), std::string::npos);
  EXPECT_NE(steps.find("press Down\nwait 4\npress Return\n"), std::string::npos);
  // Each round is reported on its title, 140 frames after F12 (pressed and let go in 3 frames), before any other key.
  EXPECT_EQ(soak.title_frames.size(), static_cast<size_t>(presses.at(kF12)));
  for (const int64_t title : soak.title_frames) {
    const auto reset = std::ranges::find_if(plan.keys, [&](const tour::KeyChange& key) {
      return key.usage == kF12 && key.down && key.frame == title - 143;
    });
    ASSERT_NE(reset, plan.keys.end()) << title;
    EXPECT_GT(std::next(reset, 2)->frame, title);  // After F12's release, the next key comes after the report.
  }

  // The seed gives the keys: the same again, another differs.
  EXPECT_EQ(soak::SoakSteps(kWalkthrough, 100000, 7).steps, steps);
  EXPECT_NE(soak::SoakSteps(kWalkthrough, 100000, 8).steps, steps);
  // A short run still ends at its frame count, even inside a leg.
  for (const int64_t frames : {1, 2, 500, 4000})
    EXPECT_EQ(Plan(soak::SoakSteps(kWalkthrough, frames, 3).steps).frames, frames);
}

TEST(SoakReport, ReadsEachLineAndNamesAWrongOne) {
  std::string error;
  const auto samples =
      soak::ReadReport("frame=0 resident_kib=900 graph=3\n\nframe=2000 resident_kib=950 graph=4\n", error);
  ASSERT_TRUE(samples) << error;
  ASSERT_EQ(samples->size(), 2u);
  EXPECT_EQ((*samples)[1].frame, 2000);
  EXPECT_EQ((*samples)[1].values.at("resident_kib"), 950);
  EXPECT_EQ((*samples)[1].values.at("graph"), 4);
  for (const char* wrong : {"frame=0 graph\n", "frame=0 graph=x\n", "frame=0 =3\n", "graph=3\n", "frame=0 g=3y\n"}) {
    EXPECT_FALSE(soak::ReadReport(wrong, error)) << wrong;
    EXPECT_NE(error.find("report line 1"), std::string::npos) << error;
  }
}

// Samples every 1,000 frames of one value.
std::vector<soak::Sample> Series(const char* name, const std::vector<int64_t>& values) {
  std::vector<soak::Sample> samples;
  for (size_t i = 0; i < values.size(); ++i) samples.push_back({static_cast<int64_t>(i) * 1000, {{name, values[i]}}});
  return samples;
}

TEST(SoakGrowth, ASteadyClimbFailsWhileTheScenesOwnUpsAndDownsPass) {
  const struct {
    const char* name;
    std::vector<int64_t> values;
    bool growing;
  } kCases[] = {
      {"graph", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, false},
      // The title and the map take different pictures: the level swings but does not move.
      {"graph", {12, 30, 12, 31, 12, 30, 12, 30, 12, 31}, false},
      // One graph more each round: it leaks.
      {"graph", {12, 30, 14, 32, 16, 34, 18, 36, 20, 38}, true},
      // A late spike is not a level.
      {"graph", {12, 30, 12, 30, 12, 30, 12, 30, 12, 90}, false},
      // The climb of the warm-up (the first tenth) is left out.
      {"graph", {0, 20, 20, 20, 20, 21, 20, 20, 20, 20}, false},
      // Resident memory is allowed a tenth or 16 MiB.
      {"resident_kib", {90000, 95000, 92000, 96000, 99000, 101000, 100000, 104000, 103000, 105000}, false},
      {"resident_kib", {90000, 95000, 120000, 130000, 150000, 160000, 180000, 190000, 200000, 220000}, true},
      {"block_bytes", {8 << 20, 8 << 20, 9 << 20, 10 << 20, 12 << 20, 14 << 20, 16 << 20, 18 << 20, 20 << 20}, true},
  };
  for (const auto& [name, values, growing] : kCases) {
    const std::vector<soak::Growth> found = soak::GrowingValues(Series(name, values));
    EXPECT_EQ(!found.empty(), growing) << name << " " << testing::PrintToString(values);
    if (!found.empty()) {
      EXPECT_EQ(found[0].name, name);
    }
  }
  EXPECT_TRUE(soak::GrowingValues({}).empty());
}

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

class Soak : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = game_ / "Data";
    test::RunCommand(Tool("zolt-build-data") + " " + data.string());
    test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
    if (fs::exists(Tool("zolt-sample-sound"))) test::RunCommand(Tool("zolt-sample-sound") + " " + data.string());
    if (fs::exists(Tool("zolt-sample-movie"))) test::RunCommand(Tool("zolt-sample-movie") + " " + data.string());
    fs::copy_file(Tool("zolt-player"), game_ / "zolt-player");
  }

  test::TempFolder folder_;
  fs::path game_ = folder_.Path() / "sample";
};

// The short soak, on the three renderers at once: no crash, no error, a save made, and the reports written.
TEST_F(Soak, AShortRunOnEachRendererEndsCleanlyWithItsReports) {
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"d3d11", "--soft-mode 0 --old-directx 0"}, {"d3d9", "--soft-mode 0 --old-directx 1"}, {"soft", "--soft-mode 1"}};
  std::string command;
  for (const auto& [name, more] : runs) {
    const fs::path output = folder_.Path() / name;
    command += "(" + Tool("zolt-soak") + " --game " + game_.string() + " --walkthrough " +
               test::SourcePath("tools/tour/walkthrough.txt").string() + " --output " + output.string() +
               " --frames 3000 --seed 11 --deadline 270 " + more + " >" + output.string() + ".txt 2>&1; echo $? >" +
               output.string() + ".code) & ";
  }
  {
    const test::PlayLock lock;
    test::RunCommand(command + "wait");
  }
  for (const auto& [name, more] : runs) {
    const fs::path output = folder_.Path() / name;
    const std::string printed = test::ReadText(output.string() + ".txt");
    EXPECT_EQ(test::ReadText(output.string() + ".code"), "0\n") << name << "\n" << printed;
    EXPECT_NE(printed.find("seed 11"), std::string::npos) << printed;
    std::string error;
    const auto samples = soak::ReadReport(test::ReadText(output / "Report.txt"), error);
    ASSERT_TRUE(samples) << error;
    // A report on each round's title (here the first round's) and one at the end.
    ASSERT_GE(samples->size(), 2u) << name;
    EXPECT_EQ(samples->front().frame, 143) << name;
    EXPECT_EQ(samples->back().frame, 3000) << name;
    EXPECT_GT(samples->back().values.at("resident_kib"), 0);
    EXPECT_GT(samples->back().values.at("graph"), 0);
    // The first round saved beside the memory stone, and the settings kept their renderer.
    EXPECT_FALSE(fs::is_empty(output / "game" / "Save")) << name;
    EXPECT_NE(
        test::ReadText(output / "game" / "Game.ini").find("Old_DirectX_Use=" + std::string{name == "d3d9" ? "1" : "0"}),
        std::string::npos);
  }
}

}  // namespace
