#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class SaveStream;

/// Followers behind the player.
constexpr int32_t kFollowerCount = 5;
/// A shadow number that draws no shadow.
constexpr int32_t kNoShadow = 255;

/// A copy of the screen that pictures can show, kept as a graph and as a soft image so that it survives a device
/// reset.
struct ScreenCapture {
  int32_t graph = -1;
  int32_t soft_image = -1;
  int32_t refresh = 0;
  int32_t copied = 0;
};

/// The custom chip mode's list: per chip index an image of its own, cut into `frames` rows, shown for `interval`
/// frames each and drawn shifted by the offset; `sizes` holds width x 10000 + height of each chip's first frame,
/// written when the images load. Scripts fill it and saves keep its chips; `rebuildRequested` asks for a new skip
/// table, and `builtTileX`/`builtTileY` remember the map tile at the view's corner that the skip table was built for.
struct CustomChip {
  std::string file;
  int32_t frames = 1;
  int32_t interval = 1;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
};
struct CustomChipList {
  std::vector<CustomChip> chips;
  std::vector<int32_t> sizes;
  bool rebuildRequested = true;
  int32_t builtTileX = -1;
  int32_t builtTileY = -1;
};

/// What `Game_SystemState::CaptureScreen` copies.
enum CaptureKind : int32_t { kCaptureMapScreen = 1, kCaptureScreen = 2, kCaptureBothAgain = 99 };

/// The game-wide settings that scripts change and saves keep. Everything but the screen captures is saved.
class Game_SystemState {
 public:
  /// How fast the game runs: 1.0, 0.5 or 0.25.
  float speed_factor = 1.0f;

  // Map and characters.
  int32_t scroll_lock = 0;      // The map does not follow the player while set.
  int32_t player_offset_x = 0;  // Pixels the follow line is shifted from the screen centre.
  int32_t player_offset_y = 0;
  /// The tile map's top-margin setting, which is also the map-zoom switch.
  int32_t top_margin = 1;
  int32_t diagonal_speed_x = 100;  // Percent.
  int32_t diagonal_speed_y = 100;
  /// While non-zero no trigger fires and nothing moves by itself or by input; a loaded game starts at 0.
  int32_t event_start_lock = 0;
  int32_t keep_moving = 0;        // Events move by themselves even while the lock is set.
  int32_t no_cells_in_saves = 0;  // 1: the map section of a save stores -1 for every cell.
  int32_t followers_follow = 1;
  int32_t follower_spacing = 1;  // Steps between two followers, not clamped.
  int32_t party_shadow = kNoShadow;
  /// -1 the party's shadow, -2 or less none, else a shadow number.
  std::array<int32_t, kFollowerCount> follower_shadows{-1, -1, -1, -1, -1};
  std::array<int32_t, 3> screen_tone{};
  int32_t character_offset_y = 0;  // Added to every sprite's screen position.
  int32_t map_mask = 0;            // -1, 0 or 1.
  int32_t tile_draw_mode = 0;      // 0 normal, 1 custom chips.
  CustomChipList custom_chip_list;

  // Panorama and fog. Scripts reach the numbers as system variables and the two texts as system strings; writing a
  // text selects the image by that name.
  int32_t panoramaNumber = -1;  // -1 none until a map or a script names one.
  int32_t panoramaSpeedX = 0;
  int32_t panoramaSpeedY = 0;
  int32_t panoramaParallax = 0;
  std::string panoramaText;
  int32_t panoramaByName = 0;
  int32_t fogNumber = -1;
  int32_t fogSpeedX = 0;
  int32_t fogSpeedY = 0;
  int32_t fogBlend = 0;
  int32_t fogOpacity = 255;
  int32_t fogParallax = 0;
  std::string fogText;
  int32_t fogByName = 0;

  // Text.
  /// 12, 22 or 28 by the screen width over the scale: below 640, below 800, otherwise.
  int32_t message_font_size = 22;
  int32_t font_thickness = 0;
  int32_t default_typing_speed = 0;
  int32_t shadow_offset = 0;    // 0: no shadow.
  int32_t ruby_font_size = 12;  // a font of size 0 cannot be made
  std::array<std::string, 5> face_names;
  std::array<int32_t, 5> font_status{};  // 1, -1 or 0.
  std::string current_font_family;

  // Message window.
  int32_t message_x = -1;  // Game pixels; -1 the default position.
  int32_t message_y = -1;
  int32_t message_typing_speed = 120;
  int32_t message_open_delay = 1;  // Frames.
  int16_t key_wait_cursor_x = 0;   // Tile size x 10 by default.
  int16_t key_wait_cursor_y = 0;   // Below the message position; tile size x 4.3 by default.
  int32_t mouse_operation = 0;     // 1: a left click confirms in the message and choice windows.

  // Choice window.
  int32_t choice_x = -1;
  int32_t choice_y = -1;
  int32_t choice_cursor = 0;
  int32_t choice_frame_mode = 1;     // 0 no frame, 1 a frame that fades in.
  int32_t choice_cursor_blend = 0;   // Blend mode - 1.
  int32_t choice_decide_sound = -1;  // Sound-effect ids; -1 none.
  int32_t choice_cursor_sound = -1;
  int32_t choice_cancel_sound = -1;
  int32_t choice_margin_x = 0;  // From game-data version 230 on; tile size x 4 / 10 + 2 in a new game.
  int32_t choice_margin_y = 0;

  // Pictures.
  int32_t picture_draw_mode = 0;  // 0 or 1; copied into every picture when it is shown.
  int32_t text_picture_typing_speed = 1'000'000;
  int32_t sound_master_volume = 100;  // Percent; scales the sound of every movie picture.

  // Sound.
  int32_t current_bgm = -1;  // -1 none.
  int32_t current_bgs = -1;
  int32_t bgm_master_volume = 100;  // Percent; never below 0.
  int32_t bgs_master_volume = 100;
  int32_t se_master_volume = 100;
  std::string current_bgm_file;  // Relative to the data folder.
  std::string current_bgs_file;
  int32_t bgm_volume = 0;  // As scripts read them.
  int32_t bgm_tempo = 0;
  int32_t bgm_item3 = 0;
  int32_t bgs_volume = 0;
  int32_t bgs_tempo = 0;
  int32_t bgs_item3 = 0;

  /// The title bar's text while not empty.
  std::string title_override;

  // Not saved: made again from the screen.
  ScreenCapture screen_copy;      // What "<SCREENSHOT>" pictures show.
  ScreenCapture map_screen_copy;  // What "<MAP_SCREENSHOT>" pictures show.

  /// The message font size for a screen of `screen_width` pixels drawn at `scale` (1 to 3).
  [[nodiscard]] static int32_t MessageFontSizeFor(int32_t screen_width, int32_t scale);

  /// Sets the defaults that follow from the tile size.
  void ApplyTileSize(int32_t tile_size);

  /// Copies the screen for `kind` when its graph is missing, or when asked to refresh and not yet copied; 99 copies
  /// both again. 1 when a new copy was taken.
  [[nodiscard]] int32_t CaptureScreen(int32_t kind);

  /// Makes a new copy of the screen and returns its graph, or -1; installed by the graphics side. Deletes
  /// `old_graph` when it makes a new one.
  using ScreenCopyFunction = int32_t (*)(int32_t old_graph);
  ScreenCopyFunction copy_screen = nullptr;

  void Write(SaveStream& stream);
  /// False and the stream's read error set when the section is cut short. A loaded game starts unlocked.
  [[nodiscard]] bool Read(SaveStream& stream);

 private:
  template <class Transfer>
  void TransferSaved(Transfer& transfer);
};
