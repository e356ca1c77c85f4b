/*
 * Checks the values that global objects hold once static construction is over, then a few
 * functions that work on shared globals or on storage the caller owns. The window hook is followed
 * through WindowMaximized, so each of its expectations depends on the calls before it. The MIDI
 * test plugs its own function into MidiClearListEntry and takes it out again at the end.
 */
#include "game/foundation/globals.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/common_event.h"
#include "game/data/tileset.h"
#include "game/foundation/random.h"
#include "game/foundation/text_conversion.h"
#include "game/picture/screen_mask.h"
#include "game/shell/replay.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/variable_store.h"

namespace {

// The last check holds only while nothing in this process has seeded or drawn from the generator,
// since the record keeps the state from its own construction.
TEST(Globals, AreBuiltBeforeTheEntryPoint) {
  EXPECT_EQ(DataFolderPath, "Data/");
  EXPECT_EQ(ArchiveExtension, ".zolt");
  EXPECT_EQ(g_ScreenState.scene_number, kSceneReset);
  ASSERT_EQ(g_CommonEvents.size(), 1u);
  EXPECT_EQ(g_CommonEvents[0].number, 0);
  EXPECT_EQ(g_Tilesets.size(), 1u);
  EXPECT_FALSE(g_ScreenMask.exists);
  EXPECT_TRUE(g_ScreenMask.recording);
  // The replay record took the random state when it was built, before anything drew from it.
  EXPECT_EQ(g_ReplayRecord.random_state(), GetRandomValue(kRandomRead, 0));
}

TEST(Globals, CharsetLocaleNamesGiveTheirCodePages) {
  const int code_pages[] = {932, 932, 949, 950, 936, 1252, 1252, 0, 0, 0};
  for (int index = 0; index < 10; ++index) {
    EXPECT_EQ(CodePageFromLocaleName(CharsetLocaleNames[index]), code_pages[index]) << index;
  }
  EXPECT_EQ(CharsetLocaleNames[6], "DEU_DEU.1252");
  // The table has ten entries, so 10 is the first index past it; the accessor answers with an
  // empty name instead of reading on.
  EXPECT_EQ(CharsetLocaleName(10), "");
  EXPECT_EQ(CharsetLocaleName(127), "");
}

TEST(GameWindowHook, FollowsMaximiseAndRestoreWhateverTheLowBits) {
  // 0xF032 differs from the plain maximise command 0xF030 only in its low four bits, and both must
  // set the flag.
  EXPECT_EQ(GameWindowHook(nullptr, kMessageSystemCommand, 0xF032, 0), 0);  // a title-bar double-click
  EXPECT_EQ(WindowMaximized, 1);
  EXPECT_EQ(GameWindowHook(nullptr, kMessageSystemCommand, 0xF060, 0), 0);  // another command
  EXPECT_EQ(WindowMaximized, 1);
  EXPECT_EQ(GameWindowHook(nullptr, 0x0005, 0xF120, 0), 0);  // another message
  EXPECT_EQ(WindowMaximized, 1);
  EXPECT_EQ(GameWindowHook(nullptr, kMessageSystemCommand, 0xF120, 0), 0);
  EXPECT_EQ(WindowMaximized, 0);
  EXPECT_EQ(GameWindowHook(nullptr, kMessageSystemCommand, 0xF030, 0), 0);
  EXPECT_EQ(WindowMaximized, 1);
}

TEST(CollectMonitorRect, KeepsTheFirst32AndLetsTheEnumerationFinish) {
  std::vector<MonitorRect> rects(32);
  MonitorRectList list{rects.data(), 0, 32};
  // The 33rd call finds the list full: it stores nothing but still returns 1. The last rectangle
  // kept is therefore number 31, with left 3100.
  for (int monitor = 0; monitor < 33; ++monitor) {
    const MonitorRect rect{monitor * 100, 0, monitor * 100 + 99, 50};
    EXPECT_EQ(CollectMonitorRect(nullptr, nullptr, &rect, &list), 1);
  }
  EXPECT_EQ(list.count, 32);
  EXPECT_EQ(rects[31].left, 3100);
  EXPECT_EQ(rects[31].right, 3199);
}

// At namespace scope, so the lambda below can count without a capture.
int clear_calls = 0;

TEST(MidiPlayer, IsOneObjectAndClearsOnlyALoadedLibrary) {
  EXPECT_EQ(CreateMidiPlayerInstance(), CreateMidiPlayerInstance());
  ClearMidiPlayList();  // Nothing loaded: nothing happens.
  MidiClearListEntry = [] { ++clear_calls; };
  ClearMidiPlayList();
  EXPECT_EQ(clear_calls, 1);
  // Back to the unloaded state, so that later tests do not call the lambda.
  MidiClearListEntry = nullptr;
}

TEST(DestroyVariableStore, EmptiesEveryContainer) {
  Game_VariableStore store;
  store.normal = {1, 2};
  store.strings = {"a"};
  store.spare_sets = {{3}};
  store.system = {4};
  store.system_strings = {"b"};
  store.event_self[{1, 2}] = {};
  store.common_self.resize(3);
  store.common_self_text.resize(3);
  DestroyVariableStore(store);
  EXPECT_TRUE(store.normal.empty() && store.strings.empty() && store.spare_sets.empty() && store.system.empty() &&
              store.system_strings.empty());
  EXPECT_TRUE(store.event_self.empty() && store.common_self.empty() && store.common_self_text.empty());
}

}  // namespace
