// The choice window in the real player on a virtual X server: a script that starts with the game asks four
// choices, and each answer, given with the keys a player presses, saves the game to a slot of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/data/data_envelope.h"
#include "game/data/event_data.h"
#include "game/script/command_codes.h"
#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"
#include "support/x_display.h"

namespace {

namespace fs = std::filesystem;
using test::PlayerProcess;
using test::PlayLock;
using namespace std::chrono_literals;

// Deadlines for a game under the sanitizers on a loaded machine; they bound waits for something to be seen.
constexpr auto kStartDeadline = 120s;
constexpr auto kAnswerDeadline = 60s;
// How long a key is held before it is let go and pressed again, when the window did not take it yet.
constexpr auto kKeyHold = 1500ms;

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

EventCommand Line(std::vector<int32_t> numbers, uint8_t indent = 0, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.indent = indent;
  command.strings = std::move(strings);
  return command;
}

// Every answer a choice can give, in the order of the slots they save to: choice k saves answer j to slot
// 10 x (k + 1) + j.
constexpr std::array<int32_t, 7> kAnswers{2, 3, 4, 5, 100, 101, 102};
int32_t Slot(int32_t choice, int32_t answer) {
  for (size_t j = 0; j < kAnswers.size(); ++j) {
    if (kAnswers[j] == answer) return 10 * (choice + 1) + static_cast<int32_t>(j);
  }
  return -1;
}

struct Asked {
  int32_t options;  // bit 4 the left key answers 100, bit 5 the right key 101
  int32_t cancel;   // 1 no cancel, else the answer of the cancel key
  const char* key;  // what the player presses
  int32_t answer;   // what the choice must answer
};
// Each choice ignores the key of the one before, so a press that lands late cannot answer the next one.
const std::array<Asked, 4> kAsked{{
    {1 << 5, 1, "Right", 101},
    {1 << 4, 1, "Left", 100},
    {0, 5, "Escape", 5},
    {0, 1, "Return", 2},
}};

// The game's one automatic common event: a save to slot 1 that says the first choice is coming, then the choices.
std::vector<CommonEventData> ChoiceEvents() {
  CommonEventData event;
  event.name = "Choices";
  event.condition = static_cast<uint8_t>(static_cast<uint8_t>(CompareOperator::Equal) << 4 | 1);  // v0 == 0
  event.commands = {Line({kCommandSave, 1})};
  for (size_t k = 0; k < kAsked.size(); ++k) {
    event.commands.push_back(
        Line({kCommandChoice, 3 | kAsked[k].options, kAsked[k].cancel}, 0, {"one", "two", "three"}));
    for (const int32_t answer : kAnswers) {
      event.commands.push_back(Line({kCommandChoiceCase, answer}));
      event.commands.push_back(Line({kCommandSave, Slot(static_cast<int32_t>(k), answer)}, 1));
    }
    event.commands.push_back(Line({kCommandEndBranch}));
  }
  event.commands.push_back(EventCommand{});
  return {event};
}

// The sample game with its common events replaced by the choices.
void AssembleGame(const fs::path& folder) {
  const fs::path data = folder / "Data";
  test::RunCommand(Tool("zolt-build-data") + " " + data.string());
  test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
  fs::copy_file(Tool("zolt-player"), folder / "zolt-player");
  const std::array<uint8_t, 3> keys{0x27, 0x18, 0x28};
  test::WriteFile(data / "BasicData" / "CommonEvent.dat",
                  SealDataEnvelope(envelope_signature::kCommonEvents, WriteCommonEventBody(ChoiceEvents()), keys));
}

std::string Xdotool(const std::string& arguments) { return test::RunCommand("xdotool " + arguments + " 2>/dev/null"); }

unsigned long FindWindow(PlayerProcess& player) {
  const auto end = std::chrono::steady_clock::now() + kStartDeadline;
  while (std::chrono::steady_clock::now() < end && player.Running()) {
    try {
      const std::string found = Xdotool("search --onlyvisible --name 'Zolt Sample'");
      if (!found.empty()) return std::stoul(found);
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

std::set<std::string> Saves(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(folder / "Save", missing)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string SaveName(int32_t slot) {
  return "SaveData" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + ".sav";
}

TEST(ChoicePlay, EachKeyGivesItsStatedAnswerInTheRealPlayer) {
  test::XDisplay x{1024, 768};
  if (!x.Ok()) {
    if (test::XServerRequired()) FAIL() << "no virtual X server";
    GTEST_SKIP() << "no virtual X server here";
  }
  PlayLock lock;
  test::TempFolder folder;
  AssembleGame(folder.Path());
  PlayerProcess player{folder.Path() / "zolt-player", folder.Path()};
  const unsigned long window = FindWindow(player);
  ASSERT_NE(window, 0u) << player.Stderr();
  Xdotool("windowfocus " + std::to_string(window));

  const auto wait_for = [&](const std::string& name, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && player.Running()) {
      if (Saves(folder.Path()).contains(name)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return Saves(folder.Path()).contains(name);
  };
  ASSERT_TRUE(wait_for(SaveName(1), kStartDeadline)) << player.Stderr();

  std::set<std::string> expected{SaveName(1)};
  for (size_t k = 0; k < kAsked.size(); ++k) {
    const std::string wanted = SaveName(Slot(static_cast<int32_t>(k), kAsked[k].answer));
    expected.insert(wanted);
    // A key pressed before the choice takes input is not seen: it is held a while, let go and pressed again.
    const auto end = std::chrono::steady_clock::now() + kAnswerDeadline;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end && player.Running()) {
      Xdotool(std::string{"keydown "} + kAsked[k].key);
      answered = wait_for(wanted, kKeyHold);
      Xdotool(std::string{"keyup "} + kAsked[k].key);
    }
    ASSERT_TRUE(answered) << "choice " << k << " with " << kAsked[k].key << ": " << player.Stderr();
  }
  EXPECT_EQ(Saves(folder.Path()), expected);
  EXPECT_FALSE(fs::exists(folder.Path() / "Game_ErrorLog.txt")) << test::ReadText(folder.Path() / "Game_ErrorLog.txt");
}

}  // namespace
