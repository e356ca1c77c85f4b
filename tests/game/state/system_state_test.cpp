/*
 * Checks the part of the game state that is saved as one section, and the small rules around it. A
 * state is written through the two passes of a save stream, and its bytes are compared with a
 * layout packed in Python or with the bytes of another state. Comparing bytes lets the round-trip
 * and truncation tests cover the written fields without listing them. The remaining tests cover
 * values derived from window and tile sizes, and when a screen copy is taken again.
 */
#include "game/state/system_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/state/save_stream.h"
#include "support/files.h"

namespace {

// Write runs twice on the same state and must emit the same fields both times, since the first run
// sizes the buffer that the second one fills.
std::vector<std::byte> Saved(Game_SystemState& state) {
  SaveStream stream;
  stream.BeginCountPass();
  state.Write(stream);
  stream.BeginWritePass();
  state.Write(stream);
  return stream.buffer;
}

Game_SystemState Changed() {
  Game_SystemState state;
  state.speed_factor = 0.5f;
  state.follower_shadows = {1, -1, -2, 3, 4};
  // The empty entry in the middle must keep its place through a save, so that the third chip is
  // still found at index 2.
  state.custom_chip_list.chips = {{"water.png", 4, 8, -2, 3}, {}, {"灯.png", 1, 1, 0, 0}};
  state.panoramaText = "sky.png";
  state.fogText = "霧.png";
  state.face_names[2] = "Serif";
  state.key_wait_cursor_x = -7;
  state.bgm_master_volume = 40;
  state.current_bgs_file = "BGS/rain.ogg";
  state.title_override = "title";
  state.event_start_lock = 3;
  return state;
}

// The defaults, packed field by field from the documented layout, with `custom_chips` in Python after the tile
// draw mode. Texts and lists are otherwise empty: a zero count each.
std::string PackedDefaults(const std::string& custom_chips) {
  // custom_chips is pasted in as Python source and may use the helpers defined here: i packs
  // 32-bit integers, t a text behind its length in bytes.
  return test::RunPython(
      "import sys,struct\n"
      "def i(*v): return struct.pack('<%di' % len(v), *v)\n"
      "def t(s): s = s.encode(); return i(len(s)) + s\n"
      "b = struct.pack('<f', 1.0)\n"
      "b += i(0,0,0,1,100,100) + i(0,0,0,1,1) + i(255,-1,-1,-1,-1,-1) + i(0,0,0) + i(0,0,0)\n"
      "b += " +
      custom_chips +
      "\n"
      "b += i(-1,0,0,0) + i(0,0) + i(-1,0,0,0,255,0) + i(0,0)\n"
      "b += i(22,0,0,0,12) + i(0,0,0,0,0) + i(0,0,0,0,0) + i(0)\n"
      "b += i(-1,-1,120,1) + struct.pack('<hh', 0, 0) + i(0)\n"
      "b += i(-1,-1,0,1,0,-1,-1,-1,0,0) + i(0,1000000,100)\n"
      "b += i(-1,-1,100,100,100) + i(0,0) + i(0,0,0,0,0,0) + i(0)\n"
      "sys.stdout.buffer.write(b)\n");
}

std::string AsText(const std::vector<std::byte>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(SystemState, DefaultSectionMatchesTheLayoutPackedByHand) {
  Game_SystemState state;
  EXPECT_EQ(AsText(Saved(state)), PackedDefaults("i(0)"));
}

// The custom chips are saved with the game: per chip its file, frames, interval and offsets; the sizes and the skip
// table's marks are not, since the images give them again.
TEST(SystemState, CustomChipsAreSavedAndComeBackToBeMeasuredAgain) {
  Game_SystemState state;
  state.custom_chip_list.chips = {{"a.png", 2, 5, -3, 7}, {}};
  // Neither of these two values appears in the expected bytes. After the load the sizes are empty
  // and a rebuild is requested, whatever was set here.
  state.custom_chip_list.sizes = {160016, 0};
  state.custom_chip_list.rebuildRequested = false;
  const auto bytes = Saved(state);
  // The second chip was left at its defaults, which are saved as an empty name, 1 frame, interval
  // 1 and no offsets.
  EXPECT_EQ(AsText(bytes), PackedDefaults("i(2) + t('a.png') + i(2,5,-3,7) + t('') + i(1,1,0,0)"));

  SaveStream stream;
  stream.BeginRead(bytes, kSaveFormatVersion, true);
  Game_SystemState loaded;
  ASSERT_TRUE(loaded.Read(stream));
  const CustomChipList& list = loaded.custom_chip_list;
  ASSERT_EQ(list.chips.size(), 2u);
  EXPECT_EQ(list.chips[0].file, "a.png");
  EXPECT_EQ(list.chips[0].interval, 5);
  EXPECT_EQ(list.chips[0].offsetY, 7);
  EXPECT_TRUE(list.sizes.empty());
  EXPECT_TRUE(list.rebuildRequested);
}

TEST(SystemState, RoundTripsEverySavedFieldButTheLock) {
  auto state = Changed();
  const auto bytes = Saved(state);

  SaveStream stream;
  stream.BeginRead(bytes, kSaveFormatVersion, true);
  Game_SystemState loaded;
  ASSERT_TRUE(loaded.Read(stream));
  EXPECT_EQ(stream.Remaining(), 0u);
  EXPECT_EQ(loaded.event_start_lock, 0);  // A loaded game starts unlocked.
  // The load reset the lock to 0, so it is put back to 3 before the bytes of both states are
  // compared.
  loaded.event_start_lock = state.event_start_lock;
  EXPECT_EQ(Saved(loaded), bytes);
  EXPECT_EQ(loaded.fogText, "霧.png");
  ASSERT_EQ(loaded.custom_chip_list.chips.size(), 3u);
  EXPECT_EQ(loaded.custom_chip_list.chips[2].file, "灯.png");
}

TEST(SystemState, EveryTruncationFailsAndLeavesTheStateAsItWas) {
  auto state = Changed();
  const auto bytes = Saved(state);
  // The baseline for the loop: a state that never read anything. A failed read must leave no field
  // changed, even when the cut comes near the end and nearly the whole section was readable.
  Game_SystemState fresh;
  const auto fresh_bytes = Saved(fresh);
  for (size_t length = 0; length < bytes.size(); ++length) {
    SaveStream stream;
    stream.BeginRead({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)}, kSaveFormatVersion, true);
    Game_SystemState loaded;
    EXPECT_FALSE(loaded.Read(stream)) << length;
    EXPECT_TRUE(stream.read_error) << length;
    EXPECT_EQ(Saved(loaded), fresh_bytes) << length;
  }
}

TEST(SystemState, MessageFontSizeFollowsTheWidthOverTheScale) {
  struct Case {
    int32_t width, scale, size;
  };
  // The width is divided by the scale first: below 640 gives 12, from 640 to 799 gives 22, and
  // from 800 gives 28. So 1278 / 2 = 639 still gets 12, while 2400 / 3 = 800 gets 28.
  for (const auto& c : {Case{320, 1, 12}, Case{639, 1, 12}, Case{640, 1, 22}, Case{799, 1, 22}, Case{800, 1, 28},
                        Case{1280, 2, 22}, Case{1920, 3, 22}, Case{2400, 3, 28}, Case{1278, 2, 12}}) {
    EXPECT_EQ(Game_SystemState::MessageFontSizeFor(c.width, c.scale), c.size) << c.width << '/' << c.scale;
  }
}

TEST(SystemState, TileSizeSetsTheKeyWaitCursorAndChoiceMarginDefaults) {
  Game_SystemState state;
  state.ApplyTileSize(16);
  EXPECT_EQ(state.key_wait_cursor_x, 160);
  EXPECT_EQ(state.key_wait_cursor_y, 68);  // 68.8 truncated
  EXPECT_EQ(state.choice_margin_x, 8);     // 6.4 truncated, + 2
  EXPECT_EQ(state.choice_margin_y, 8);
  // At 40 nothing is cut off: 40 x 4.3 = 172, and 40 x 0.4 + 2 = 18.
  state.ApplyTileSize(40);
  EXPECT_EQ(state.key_wait_cursor_y, 172);
  EXPECT_EQ(state.choice_margin_x, 18);
}

int32_t g_next_graph = 100;
std::vector<int32_t> g_replaced;
// Receives the graph that is being replaced, -1 when there is none yet, and returns the number of
// the new one.
int32_t CopyScreen(int32_t old_graph) {
  g_replaced.push_back(old_graph);
  return g_next_graph++;
}

TEST(SystemState, CapturesOnlyWhenMissingOrAskedToRefresh) {
  Game_SystemState state;
  state.copy_screen = CopyScreen;
  EXPECT_EQ(state.CaptureScreen(kCaptureScreen), 1);  // No copy yet.
  EXPECT_EQ(state.screen_copy.graph, 100);
  EXPECT_EQ(state.CaptureScreen(kCaptureScreen), 0);  // Kept.
  // A refresh needs both flags: refresh set and copied back at 0. The capture that follows clears
  // refresh and sets copied, so the next request keeps the copy.
  state.screen_copy.refresh = 1;
  EXPECT_EQ(state.CaptureScreen(kCaptureScreen), 0);  // Refresh asked, but already copied.
  state.screen_copy.copied = 0;
  EXPECT_EQ(state.CaptureScreen(kCaptureScreen), 1);
  EXPECT_EQ(state.screen_copy.graph, 101);
  EXPECT_EQ(state.screen_copy.refresh, 0);
  EXPECT_EQ(state.screen_copy.copied, 1);
  EXPECT_EQ(state.map_screen_copy.graph, -1);  // The other kind stays untouched.

  // Takes both copies although screen_copy is already up to date: 102 replaces 101, then 103 fills
  // the map copy, whose old graph was -1.
  EXPECT_EQ(state.CaptureScreen(kCaptureBothAgain), 1);
  EXPECT_EQ(state.screen_copy.graph, 102);
  EXPECT_EQ(state.map_screen_copy.graph, 103);
  EXPECT_EQ(g_replaced, (std::vector<int32_t>{-1, 100, 101, -1}));
  // Any copy here would have returned 1; a kind of 5 captures nothing.
  EXPECT_EQ(state.CaptureScreen(5), 0);
}

}  // namespace
