/*
 * Moves the game-wide settings to and from a save and takes the screen copies that pictures show.
 * `Write` and `Read` both run `TransferSaved`, and the `SaveTransfer` they pass decides the
 * direction, so the order of its calls is the layout of the section. The screen copies stay
 * outside that list.
 */
#include "game/state/system_state.h"

#include <algorithm>
#include <utility>

#include "game/state/save_stream.h"

namespace {

// Each chip's file, frames, interval and offsets. The sizes and the skip table's marks follow from the images, so a
// loaded list measures its chips and builds its table again.
void TransferCustomChips(SaveTransfer& t, CustomChipList& list) {
  // This is 20 bytes, and `ReadCount` refuses a count that the bytes left cannot hold before
  // `resize` allocates for it: with 100 bytes left 5 chips pass, while 6 would need 120 and set
  // the read error.
  constexpr size_t kSmallestChip = 5 * sizeof(int32_t);  // An empty name's count and four numbers.
  uint32_t count = static_cast<uint32_t>(list.chips.size());
  if (t.Reading()) {
    count = static_cast<uint32_t>(t.Stream().ReadCount(kSmallestChip));
    list = CustomChipList{};
    list.chips.resize(count);
  } else {
    t.Stream().WriteI32(static_cast<int32_t>(count));
  }
  for (CustomChip& chip : list.chips) {
    t.Text(chip.file);
    t.I32(chip.frames);
    t.I32(chip.interval);
    t.I32(chip.offsetX);
    t.I32(chip.offsetY);
  }
}

}  // namespace

int32_t Game_SystemState::MessageFontSizeFor(int32_t screen_width, int32_t scale) {
  // The floor of 1 keeps a scale of 0 from dividing by zero. A 1280-pixel screen at scale 2 gives
  // 640, which is no longer below 640, so the size is 22.
  const int32_t width = screen_width / std::max(scale, 1);
  if (width < 640) return 12;
  if (width < 800) return 22;
  return 28;
}

void Game_SystemState::ApplyTileSize(int32_t tile_size) {
  key_wait_cursor_x = static_cast<int16_t>(tile_size * 10);
  // Multiplying first keeps the tenths: a 16-pixel tile gives 688 / 10 = 68, while dividing first
  // would give 43.
  key_wait_cursor_y = static_cast<int16_t>(tile_size * 43 / 10);  // 4.3 tiles, truncated.
  // Newer data places the choice text by these margins; a new game starts with the inset older data has built in.
  choice_margin_x = tile_size * 4 / 10 + 2;
  choice_margin_y = choice_margin_x;
}

int32_t Game_SystemState::CaptureScreen(int32_t kind) {
  const auto capture = [this](ScreenCapture& copy, bool always) {
    // A successful copy clears `refresh` and sets `copied`, so a further refresh needs both fields
    // set back.
    const bool wanted = always || copy.graph == -1 || (copy.refresh == 1 && copy.copied == 0);
    if (!wanted || copy_screen == nullptr) return 0;
    const int32_t graph = copy_screen(copy.graph);
    // A failed copy leaves the record untouched, so the old graph number and any pending request
    // remain for the next call.
    if (graph == -1) return 0;
    copy.graph = graph;
    copy.refresh = 0;
    copy.copied = 1;
    return 1;
  };
  switch (kind) {
    case kCaptureScreen:
      return capture(screen_copy, false);
    case kCaptureMapScreen:
      return capture(map_screen_copy, false);
    case kCaptureBothAgain: {
      const int32_t screen = capture(screen_copy, true);
      // Both captures run even if the first fails, and the result is 1 when at least one
      // succeeded.
      return capture(map_screen_copy, true) | screen;
    }
    default:
      return 0;
  }
}

// The one list of saved fields, in file order, for both directions.
template <class Transfer>
void Game_SystemState::TransferSaved(Transfer& t) {
  // Fields carry no tag and are found by position alone: this one takes bytes 0 to 3 of the
  // section, `scroll_lock` 4 to 7. Adding, dropping or moving a line shifts everything after it in
  // existing saves.
  t.F32(speed_factor);
  t.I32(scroll_lock);
  t.I32(player_offset_x);
  t.I32(player_offset_y);
  t.I32(top_margin);
  t.I32(diagonal_speed_x);
  t.I32(diagonal_speed_y);
  t.I32(event_start_lock);
  t.I32(keep_moving);
  t.I32(no_cells_in_saves);
  t.I32(followers_follow);
  t.I32(follower_spacing);
  t.I32(party_shadow);
  // Fixed arrays store no count, so changing `kFollowerCount` changes the layout too.
  t.I32Array(follower_shadows);
  t.I32Array(screen_tone);
  t.I32(character_offset_y);
  t.I32(map_mask);
  t.I32(tile_draw_mode);
  TransferCustomChips(t, custom_chip_list);

  t.I32(panoramaNumber);
  t.I32(panoramaSpeedX);
  t.I32(panoramaSpeedY);
  t.I32(panoramaParallax);
  t.Text(panoramaText);
  t.I32(panoramaByName);
  t.I32(fogNumber);
  t.I32(fogSpeedX);
  t.I32(fogSpeedY);
  t.I32(fogBlend);
  t.I32(fogOpacity);
  t.I32(fogParallax);
  t.Text(fogText);
  t.I32(fogByName);

  t.I32(message_font_size);
  t.I32(font_thickness);
  t.I32(default_typing_speed);
  t.I32(shadow_offset);
  t.I32(ruby_font_size);
  t.TextArray(face_names);
  t.I32Array(font_status);
  t.Text(current_font_family);

  t.I32(message_x);
  t.I32(message_y);
  t.I32(message_typing_speed);
  t.I32(message_open_delay);
  t.I16(key_wait_cursor_x);
  t.I16(key_wait_cursor_y);
  t.I32(mouse_operation);

  t.I32(choice_x);
  t.I32(choice_y);
  t.I32(choice_cursor);
  t.I32(choice_frame_mode);
  t.I32(choice_cursor_blend);
  t.I32(choice_decide_sound);
  t.I32(choice_cursor_sound);
  t.I32(choice_cancel_sound);
  t.I32(choice_margin_x);
  t.I32(choice_margin_y);

  t.I32(picture_draw_mode);
  t.I32(text_picture_typing_speed);
  t.I32(sound_master_volume);

  t.I32(current_bgm);
  t.I32(current_bgs);
  t.I32(bgm_master_volume);
  t.I32(bgs_master_volume);
  t.I32(se_master_volume);
  t.Text(current_bgm_file);
  t.Text(current_bgs_file);
  t.I32(bgm_volume);
  t.I32(bgm_tempo);
  t.I32(bgm_item3);
  t.I32(bgs_volume);
  t.I32(bgs_tempo);
  t.I32(bgs_item3);

  t.Text(title_override);
}

void Game_SystemState::Write(SaveStream& stream) {
  SaveTransfer transfer{stream, false};
  TransferSaved(transfer);
}

bool Game_SystemState::Read(SaveStream& stream) {
  // Read into a copy, so that a damaged section leaves the running game as it was.
  Game_SystemState loaded = *this;
  SaveTransfer transfer{stream, true};
  // Members that the list does not name, such as `copy_screen`, keep their running values because
  // `loaded` began as a copy.
  loaded.TransferSaved(transfer);
  // The error flag stays set once raised, so one check after the whole list is enough.
  if (stream.read_error) return false;
  loaded.event_start_lock = 0;
  loaded.bgm_master_volume = std::max(loaded.bgm_master_volume, 0);
  loaded.bgs_master_volume = std::max(loaded.bgs_master_volume, 0);
  loaded.se_master_volume = std::max(loaded.se_master_volume, 0);
  loaded.screen_copy = screen_copy;
  loaded.map_screen_copy = map_screen_copy;
  *this = std::move(loaded);
  return true;
}
