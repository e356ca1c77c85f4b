/*
 * Binds the library's start, end and message step to the modules that do the work, through one
 * table of callable entries. InitLibraryBody and EndModules call the start and end entries, the
 * display checks read modes and settings through it, and the message pump takes and dispatches
 * window messages with it. The table holds no record of what is running and enforces no order:
 * both stay with the callers.
 */
#include "library/system/library_modules.h"

#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/model/model_system.h"
#include "library/movie/movie_system.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_system.h"
#include "library/window/input.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"

namespace ReZev {

// Built on the first call and kept until the process ends, so no caller depends on the order in
// which static objects are set up.
LibraryModules& Modules() {
  // Designated initialisers must follow the order in which LibraryModules declares its members;
  // moving a member there means moving its line here.
  static LibraryModules modules{
      .start_com = StartComLibrary,
      .end_com = EndComLibrary,
      .start_window = StartWindowAndSystem,
      .term_window = TermWindowAndSystem,
      .init_input = InitInputSystem,
      .term_input = TermInputSystem,
      .init_input_char_buffer = InitInputCharBuffer,
      .term_input_char_buffer = TermInputCharBuffer,
      .start_sound_decoders = StartSoundDecoders,
      .end_sound_decoders = EndSoundDecoders,
      .start_sound = StartSoundSystem,
      .end_sound = EndSoundSystem,
      .end_playing_music = StopCurrentMusicHandle,
      .init_base_image = InitBaseImageModule,
      .term_base_image = EndBaseImageModule,
      .init_soft_image = InitializeSoftImageSystem,
      .delete_all_soft_images = DeleteAllSoftImages,
      .term_soft_image = TerminateSoftImageSystem,
      .init_movie = InitMovieHandleType,
      .term_movie = TermMovieHandleType,
      .init_graphics = InitializeGraphics,
      .term_graphics = TerminateGraphics,
      .init_model = MV1_StartUp,
      .term_model = MV1_ShutDown,
      .init_live2d = Live2D_StartUp,
      .term_live2d = Live2D_ShutDown,
      .get_full_screen_res_mode_in_use = GetFullScreenResModeInUse,
      .get_screen_bit_depth = GetScreenBitDepth,
      .get_main_screen_size_setting = [](int* width,
                                         int* height) { (void)GetMainScreenSizeSetting(width, height); },  // Always 0.
      .get_hardware_allowed = GetHardwareAllowed,
      .build_display_info_table = Graphics_SetupDisplayInfo,
      .get_display_mode_count = GetDisplayModeCount,
      .get_display_mode_info =
          [](int mode, int display) {
            // Zeroed so that a failed query yields a 0 x 0 mode, which DisplayHasMode passes over
            // when it looks for, say, 640 x 480.
            DISPLAYMODE info{};
            (void)GetDisplayModeInfo(&info, mode, display);  // -1 leaves the mode empty.
            return info;
          },
      .set_screen_mode = SetScreenMode,
      .take_window_message = TakeWindowMessage,
      .dispatch_window_message = DispatchWindowMessage,
  };
  // A reference to the one shared table, not a copy: an entry changed through it changes for every
  // later call.
  return modules;
}

}  // namespace ReZev
