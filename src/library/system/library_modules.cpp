#include "library/system/library_modules.h"

#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/model/model_system.h"
#include "library/movie/movie_system.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_system.h"
#include "library/window/input.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"

namespace ReZev {

LibraryModules& Modules() {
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
      .init_sound = InitSoundSystem,
      .term_sound = TermSoundSystem,
      .end_playing_music = EndPlayingMusic,
      .init_base_image = InitBaseImageModule,
      .term_base_image = EndBaseImageModule,
      .init_soft_image = InitializeSoftImageSystem,
      .delete_all_soft_images = DeleteAllSoftImages,
      .term_soft_image = TerminateSoftImageSystem,
      .init_movie = InitMovieSystem,
      .term_movie = TermMovieSystem,
      .init_graphics = InitializeGraphics,
      .term_graphics = TerminateGraphics,
      .init_model = InitModelSystem,
      .term_model = TermModelSystem,
      .init_live2d = InitLive2DSystem,
      .term_live2d = TermLive2DSystem,
      .take_window_message = TakeWindowMessage,
      .dispatch_window_message = DispatchWindowMessage,
  };
  return modules;
}

}  // namespace ReZev
