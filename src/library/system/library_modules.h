#pragma once

// The modules that the library start and end drive, reached through one table so that a start can be followed
// step by step, and a module replaced, where no real one can run.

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
  int (*init_sound)();
  int (*term_sound)();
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
  // The message step's pump.
  int (*take_window_message)(WindowMessage* message);
  void (*dispatch_window_message)(const WindowMessage* message);
};

/// The table in use; it starts out pointing at the real modules.
LibraryModules& Modules();

}  // namespace ReZev
