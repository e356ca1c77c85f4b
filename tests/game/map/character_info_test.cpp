#include "game/map/character_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character_fixture.h"

namespace {

using character_test::AddEvent;
using character_test::EventRecord;

class CharacterInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    character_test::ResetGame();
    InstallCharacterInformation();
    g_VariableStore.sources.report = [this](const std::string& text) { reports.push_back(text); };
  }
  void TearDown() override { g_VariableStore.sources = {}; }

  std::vector<std::string> reports;
};

// Event 12 on tile (5, 5), half transparent and facing left, on its first page; the player on cell (3, 4) and the
// second follower on cell (7, 8). 32-pixel tiles: a cell is 16 pixels.
TEST_F(CharacterInfoTest, EventAndPartyFieldsNameWhereACharacterIsAndHowItLooks) {
  Game_Event& event = AddEvent(EventRecord(12, 5, 5));
  event.opacity = 128;
  event.direction = 4;
  event.pageIndex = 0;
  g_Player.SetPosition(3, 4, 1);
  g_Player.followers[1].SetPosition(7, 8, 1);

  const int32_t event_info = 9'100'000 + 12 * 10;
  const struct {
    int32_t id, value;
  } cases[] = {
      {event_info + 0, 10},
      {event_info + 1, 10},
      {event_info + 2, 160},
      {event_info + 3, 160},
      {event_info + 4, 4},
      {event_info + 5, event.GetScreenX(true)},
      {event_info + 6, event.GetScreenY(true)},
      {event_info + 7, 0},
      {event_info + 8, 128},
      {event_info + 9, 1},
      {9'180'000 + 0, 3},
      {9'180'000 + 1, 4},
      {9'180'000 + 3, 64},
      {9'180'000 + 9, 0},
      {9'180'000 + 20 + 0, 7},
      {9'180'000 + 20 + 1, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(g_VariableStore.GetNumber(c.id), c.value) << c.id;
  EXPECT_TRUE(reports.empty());

  // Walking to the next cell, it reads as moving until it arrives.
  ASSERT_TRUE(event.MoveInDirection(6, false));
  EXPECT_EQ(g_VariableStore.GetNumber(event_info + 0), 11);
  EXPECT_EQ(g_VariableStore.GetNumber(event_info + 7), 1);
}

TEST_F(CharacterInfoTest, AMissingEventOrMemberIsABadId) {
  AddEvent(EventRecord(12, 5, 5));
  for (const VariableCallId id : {9'100'000 + 13 * 10, 9'180'000 + 6 * 10, 9'189'999}) {
    reports.clear();
    EXPECT_EQ(g_VariableStore.GetNumber(id), 0) << id;
    EXPECT_EQ(reports.size(), 1u) << id;
  }
}

}  // namespace
