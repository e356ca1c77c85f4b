#pragma once

// The modules that the library start and end drive, reached through one table so that a start can be followed
// step by step, and a module replaced, where no real one can run.

#include "library/graphics/graphics_system.h"

namespace ReZev {

struct WindowMessage;

struct LibraryModules {
  int (*start_com)();
  int (*end_com)();
  int (*start_window)();
  int (*term_window)();
  int (*init_input)();
  int (*term_input)();
  int (*init_input_char_buffer)();
  int (*term_input_char_buffer)();
  int (*start_sound_decoders)();
  int (*end_sound_decoders)();
  int (*start_sound)();
  int (*end_sound)();
  int (*end_playing_music)();
  int (*init_base_image)();
  int (*term_base_image)();
  int (*init_soft_image)();
  int (*delete_all_soft_images)();
  int (*term_soft_image)();
  int (*init_movie)();
  int (*term_movie)();
  int (*init_graphics)();
  int (*term_graphics)();
  int (*init_model)();
  int (*term_model)();
  int (*init_live2d)();
  int (*term_live2d)();
  // The screen settings and display modes that the start checks.
  int (*get_full_screen_res_mode_in_use)();
  int (*get_screen_bit_depth)();
  void (*get_main_screen_size_setting)(int* width, int* height);
  int (*get_hardware_allowed)();
  int (*build_display_info_table)();
  int (*get_display_mode_count)(int display);
  DISPLAYMODE (*get_display_mode_info)(int mode, int display);
  int (*set_screen_mode)(int width, int height, int color_bits, int refresh_rate);
  // The message step's pump.
  int (*take_window_message)(WindowMessage* message);
  void (*dispatch_window_message)(const WindowMessage* message);
};

/// The table in use; it starts out pointing at the real modules.
[[nodiscard]] LibraryModules& Modules();

}  // namespace ReZev
