#include <algorithm>
#include <cmath>

#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/wide_arithmetic.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/file/stream.h"
#include "library/filter/graph_filter.h"
#include "library/movie/byte_stream.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "library/movie/mp3_graph_decode.h"
#include "library/movie/theora_decode.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "library/window/window_system.h"

namespace ReZev {

namespace {
constexpr int64_t kFixedOne = 65536;  // 16.16 fixed point.
}

int64_t HeldQuotient(Uint128 dividend, uint64_t divisor) {
  if (dividend.high >= divisor) return INT64_MAX;
  return static_cast<int64_t>(std::min<uint64_t>(Divide128By64(dividend, divisor), INT64_MAX));
}

int64_t MovieTimeToFrame(int64_t microseconds, int64_t fixedRate) {
  if (microseconds <= 0 || fixedRate <= 0) return 0;
  const Uint128 product = Multiply64To128(static_cast<uint64_t>(microseconds), static_cast<uint64_t>(fixedRate));
  return HeldQuotient(product, static_cast<uint64_t>(kFixedOne) * 1000000u);
}

int64_t ScaledElapsed(int64_t elapsed, double speed) {
  if (speed >= 0.999999999 && speed <= 1.0000000001) return elapsed;
  // NaN stands still like any speed of 0 or below; one past the 16.16 range runs at its top.
  if (!(speed > 0)) return 0;
  const double fixed = speed * kFixedOne;
  const int64_t factor = fixed >= 0x1p63 ? INT64_MAX : static_cast<int64_t>(fixed);
  if (elapsed <= 0 || factor <= 0) return 0;
  return HeldQuotient(Multiply64To128(static_cast<uint64_t>(elapsed), static_cast<uint64_t>(factor)), kFixedOne);
}

namespace {

constexpr int kMaxMovieHandles = 100;
constexpr int kLoopBit = 2;

struct MovieModule {
  bool registered = false;
};
MovieModule g_Movies;

[[nodiscard]] int InitMovieHandleCallback(HANDLEHEAD* head) {
  auto* movie = reinterpret_cast<MOVIEHANDLE*>(head);
  movie->graph = -1;
  movie->sound = -1;
  movie->play_type = kPlayBackground;
  movie->play_speed = 1.0;
  movie->conversion = kNoPlaneGraphs;
  return 0;
}

void CloseStream(MOVIEHANDLE& movie) {
  if (movie.stream == nullptr) return;
  if (movie.stream_kind == 0)
    (void)FileStreamClose(reinterpret_cast<StreamHandle>(movie.stream));  // the stream is let go either way
  else
    (void)MemoryStreamClose(movie.stream);  // the stream is let go either way
  movie.stream = nullptr;
}

[[nodiscard]] int DeleteMovieHandleCallback(HANDLEHEAD* head) {
  auto& movie = *reinterpret_cast<MOVIEHANDLE*>(head);
  if (movie.theora) {
    CloseTheoraDecode(movie.decoder);
    movie.decoder = nullptr;
    if (movie.sound != -1)
      (void)DeleteHandle(movie.sound);  // the handle goes either way; it fails only when already gone
    movie.sound = -1;
    movie.theora = 0;
  }
  ReleasePlatformMovie(movie);
  ReleasePlaneGraphs(movie.conversion);
  CloseStream(movie);
  movie.current_image = nullptr;
  return 0;
}

[[nodiscard]] MOVIEHANDLE* Lookup(HandleValue handle) {
  if (!g_Movies.registered) return nullptr;
  auto* movie = reinterpret_cast<MOVIEHANDLE*>(LookupLoadedHandle(handle, kHandleTypeMovie));
  if (movie == nullptr || HandleLoadSteps(movie->head) != 0) return nullptr;
  return movie;
}

/// A movie opens paused on its first frame, whichever player holds it; the caller learns its size.
void StandOpenedMovie(MOVIEHANDLE& movie, int* width, int* height) {
  if (width) *width = movie.width;
  if (height) *height = movie.height;
  movie.new_frame = 0;
  movie.paused = 1;
  movie.playing = 0;
  movie.play_type = kPlayBackground;
}

/// The start of the current frame, in microseconds.
[[nodiscard]] int64_t CurrentFrameStart(const MOVIEHANDLE& movie) {
  return static_cast<int64_t>(1000000.0 / movie.frames_per_second * GetTheoraDecodeCurrentFrame(movie.decoder));
}

void StartSound(MOVIEHANDLE& movie) {
  if (movie.sound == -1) return;
  (void)PlaySoundMemByType(movie.sound, movie.sound_longer ? movie.play_type : kPlayBackground,
                           0);  // a sound that cannot play leaves the picture running alone
}

void AdvanceTheoraClock(MOVIEHANDLE& movie) {
  TheoraMovieInfo info;
  if (ReadTheoraMovieInfo(movie.decoder, &info) != 0) return;
  if (movie.paused) return;
  const uint64_t now = GetMicroSecondCounter();
  const int64_t elapsed = static_cast<int64_t>(now - movie.last_clock);
  movie.play_time = HeldSum(movie.play_time, ScaledElapsed(elapsed, movie.play_speed));
  movie.last_clock = now;

  const int total = info.total_frames;
  const int64_t reached = MovieTimeToFrame(movie.play_time, static_cast<int64_t>(movie.frames_per_second * kFixedOne));
  const bool looping = (movie.play_type & kLoopBit) != 0;
  int64_t frame = reached;
  if (frame >= total) frame = looping ? frame % total : total - 1;
  const int current = GetTheoraDecodeCurrentFrame(movie.decoder);
  // Only a looping movie that has run past its end steps back: a play time truncated just below the current
  // frame's start is not a wrap.
  const bool wrapped = looping && reached >= total && frame < current;
  if (frame > current || wrapped) {
    movie.new_frame = 1;
    const int step = wrapped ? total - current + static_cast<int>(frame) : static_cast<int>(frame) - current;
    if (wrapped && !movie.sound_longer && movie.sound != -1)
      (void)PlaySoundMemByType(movie.sound, kPlayBackground,
                               1);                        // a sound that cannot play leaves the picture running alone
    (void)AdvanceTheoraDecodeFrame(movie.decoder, step);  // Always 0.
    movie.last_frame_change = now;
  } else if (current == total - 1 && !looping) {
    // The movie ends only once its sound has ended too.
    if (movie.sound == -1 || CheckSoundMemPlaying(movie.sound) != 1) {
      movie.playing = 0;
      movie.paused = 1;
    }
  }
}

}  // namespace

MovieLoadSettings g_MovieLoadSettings{};

void FillMovieLoadSettings(int settings[3]) {
  settings[0] = g_MovieLoadSettings.side_by_side_alpha;
  settings[1] = g_MovieLoadSettings.platform_alpha;
  settings[2] = g_MovieLoadSettings.no_shader_conversion;
}

namespace {
// Every program that holds the movie module decodes whole MP3 files through its filter graph, and reads what the
// media reader decodes through its byte stream, also before the library starts, as the sound decoders expect.
[[maybe_unused]] const bool g_SoundDecodersLent = [] {
  SetWholeMp3Decode(DecodeMp3ThroughFilterGraph);
  SetMediaByteSourceMaker(MakeByteStreamSource);
  return true;
}();
}  // namespace

int InitMovieHandleType() {
  if (g_Movies.registered) return -1;
  if (InitHandleType(kHandleTypeMovie, sizeof(MOVIEHANDLE), kMaxMovieHandles, InitMovieHandleCallback,
                     DeleteMovieHandleCallback, u"Movie") != 0)
    return -1;
  g_Movies.registered = true;
  SetGraphFilterMovieAdvance(AdvanceMovieFrame);
  // A device's loss takes the frame images of movie graphs: the movie makes them again.
  SetD3D11MovieHooks({InvalidateMovieFrameImage});
  SetD3D9MovieHooks({InvalidateMovieFrameImage});
  // The window's activation changes pause and resume the movies with their sounds.
  SetWindowMovieHooks({PauseAllMovies, RestartMoviesAfterActivation});
  return 0;
}

int TermMovieHandleType() {
  if (!g_Movies.registered) return -1;
  SetWindowMovieHooks({});
  SetD3D11MovieHooks({});
  SetD3D9MovieHooks({});
  (void)EndMediaFoundation();  // Always 0.
  SetGraphFilterMovieAdvance(nullptr);
  (void)TermHandleType(kHandleTypeMovie);  // fails only for a type never set up
  g_Movies.registered = false;
  return 0;
}

HandleValue OpenMovieHandle(HandleValue graph, const int settings[3], const char16_t* fileName, const void* image,
                            int64_t imageSize, int* width, int* height, int async) {
  if (!g_Movies.registered) return -1;
  const HandleValue handle = CreateHandle(kHandleTypeMovie, async, -1);
  if (handle == -1) return -1;
  auto* movie = reinterpret_cast<MOVIEHANDLE*>(LookupHandleNoLock(handle));
  // The load step that an asynchronous open holds ends with the open, either way; before a delete, which would
  // otherwise wait for it.
  const auto end_step = [&] {
    if (async) (void)DetachHandleASyncJob(handle);  // the handle is live: this open holds it
  };
  const auto fail = [&] {
    end_step();
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  };
  const auto opened = [&] {
    StandOpenedMovie(*movie, width, height);
    end_step();
    return handle;
  };
  movie->graph = graph;
  for (int i = 0; i < 3; ++i) movie->settings[i] = settings ? settings[i] : 0;

  const StreamOps* ops;
  if (fileName) {
    movie->stream = reinterpret_cast<void*>(FileStreamOpen(fileName, 0, 1, 0));
    movie->stream_kind = 0;
    ops = &GetFileStreamOps();
  } else {
    // A file image that is not there, or that no stream can span, is a memory movie that cannot be opened.
    if (image != nullptr && imageSize > 0 && imageSize <= UINT32_MAX)
      movie->stream = OpenMemoryStream(image, static_cast<uint32_t>(imageSize));
    movie->stream_kind = 1;
    ops = &GetMemoryStreamOps();
  }
  if (movie->stream) movie->decoder = OpenTheoraDecode(*ops, movie->stream, kTheoraMovieStockSize, movie->settings[2]);
  if (movie->decoder == nullptr) {
    CloseStream(*movie);
    if (fileName == nullptr) {
      (void)LogWriteUtf16(u"ムービーファイルオープン処理時に失敗しました\n");
      return fail();
    }
    if (OpenPlatformMovie(*movie, fileName, async) != 0) {
      (void)LogWriteUtf16(u"ムービーファイルオープン処理時にエラーが発生しました\n");
      return fail();
    }
    return opened();
  }

  TheoraMovieInfo info{};
  // The decoder was made just now, so its figures are there.
  static_cast<void>(ReadTheoraMovieInfo(movie->decoder, &info));
  movie->theora = 1;
  movie->width = info.width;
  movie->height = info.height;
  movie->total_frames = info.total_frames;
  movie->frames_per_second = info.frames_per_second;
  movie->length_ms = SaturateToInt(1000.0 / info.frames_per_second * info.total_frames);

  // The sound track of the same file; only the Ogg Vorbis decoder is given the chance.
  SOUNDLOADSETTINGS sound_settings;
  FillSoundLoadSettings(sound_settings);
  sound_settings.keep_on_delete_all = 1;
  sound_settings.load_kind = fileName ? kSoundLoadFileStream : kSoundLoadMemoryImage;
  sound_settings.decoder_skip_flags = ~static_cast<int32_t>(kSkipVorbis);
  sound_settings.ogg_reader = 1;
  movie->sound = fileName ? LoadSoundMemFromFileWithSettings(sound_settings, fileName, 1, -1, async)
                          : LoadSoundMemFromMemImageWithSettings(sound_settings, 1, -1, image, imageSize, 1, -1, async);
  if (movie->sound != -1) {
    movie->sound_length_ms = GetSoundMemTotalTime(movie->sound);
    movie->sound_frequency = GetSoundMemFrequency(movie->sound);
    movie->sound_longer = movie->sound_length_ms > movie->length_ms ? 1 : 0;
  }
  movie->play_speed = 1.0;
  movie->current_image = GetTheoraDecodeImage(movie->decoder);
  return opened();
}

int PlayMovieHandle(HandleValue handle, int playType, int resumeOnly) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (playType == -1) playType = movie->play_type;
  if (playType == 0) playType = kPlayBackground;
  if (!movie->paused || (resumeOnly == 1 && movie->playing == 0)) return 0;
  movie->new_frame = 0;
  movie->paused = 0;
  movie->play_type = playType;
  movie->playing = 1;
  if (!movie->theora) return ResumePlatformMovie(*movie, playType, resumeOnly);
  movie->last_clock = GetMicroSecondCounter();
  movie->play_time = CurrentFrameStart(*movie);
  StartSound(*movie);
  return 0;
}

int StopMovieHandle(HandleValue handle, int keepState) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (movie->paused) return 0;
  if (!movie->theora) {
    if (PausePlatformMovie(*movie) != 0) return 0;
  } else {
    if (movie->sound != -1) (void)StopSoundMemPlay(movie->sound, 0);  // fails only for a sound already gone
    (void)AdvanceMovieFrame(handle, 0);  // The frame catches up where it can; the movie was looked up just before.
  }
  movie->paused = 1;
  if (!keepState) movie->playing = 0;
  return 0;
}

int SeekMovieHandle(HandleValue handle, int milliseconds) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  movie->new_frame = 0;
  if (!movie->theora) return SeekPlatformMovieTime(*movie, milliseconds);
  if (milliseconds < 0 || milliseconds >= movie->length_ms) return -1;
  if (SeekTheoraDecodeTime(movie->decoder, static_cast<int64_t>(milliseconds) * 1000) != 0) return -1;
  movie->play_time = CurrentFrameStart(*movie);
  if (movie->sound != -1) {
    if (movie->playing) (void)StopSoundMemPlay(movie->sound, 0);  // fails only for a sound already gone
    (void)SetSoundMemPlayTimeMs(
        milliseconds, movie->sound);  // a time past the sound's end leaves it where it stands; the picture moves anyway
    if (movie->playing)
      (void)PlaySoundMemByType(movie->sound, kPlayBackground,
                               0);  // a sound that cannot play leaves the picture running alone
  }
  return 0;
}

int TellMovieHandleTime(HandleValue handle) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (!movie->theora) return TellPlatformMovieTime(*movie);
  (void)AdvanceMovieFrame(handle, 0);  // The frame catches up where it can; the movie was looked up just before.
  // In floating point: a file may hold millions of frames, whose number times 1000 leaves the int range.
  return SaturateToInt(GetTheoraDecodeCurrentFrame(movie->decoder) * 1000.0 / movie->frames_per_second);
}

int GetMovieHandleState(HandleValue handle) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  return movie->theora ? movie->playing : GetPlatformMovieState(*movie);
}

int GetMovieHandleTotalFrames(HandleValue handle) {
  const MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  return movie->theora ? movie->total_frames : GetPlatformMovieTotalFrames(*movie);
}

int64_t GetMovieHandleFrameTimeUs(HandleValue handle) {
  const MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  return movie->theora ? static_cast<int64_t>(1000000.0 / movie->frames_per_second)
                       : GetPlatformMovieFrameTimeUs(*movie);
}

int SetMovieHandleVolume(int volume, HandleValue handle) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (!movie->theora) return SetPlatformMovieVolume(*movie, volume);
  if (movie->sound != -1)
    (void)SetSoundMemVolume10000(
        volume, movie->sound);  // the volume is clamped to its scale there; fails only for a sound already gone
  return 0;
}

int SetMovieHandlePlaySpeed(HandleValue handle, double speed) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (!movie->theora) return SetPlatformMovieSpeed(*movie, speed);
  movie->play_speed = speed;
  if (movie->sound != -1)
    (void)SetSoundMemFrequency(SaturateToInt(movie->sound_frequency * speed),
                               movie->sound);  // a rate out of the output's range is held at its bound there
  return 0;
}

int SetMovieHandleUpdateCallback(HandleValue handle, MovieUpdateCallback callback, void* user) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  movie->callback = callback;
  movie->callback_user = user;
  return 0;
}

namespace {

[[nodiscard]] int AdvanceNow(MOVIEHANDLE& movie) {
  if (movie.graph_movie) return UpdatePlatformMovie(movie);  // Calls back only with a new frame.
  // A platform update fails only without a reader; the callback then finds the frame it had.
  if (movie.theora)
    AdvanceTheoraClock(movie);
  else if (movie.platform)
    static_cast<void>(UpdatePlatformMovie(movie));
  if (movie.callback) {
    movie.callback(&movie, movie.callback_user);
    movie.callback_ran = 1;
  }
  return 0;
}

}  // namespace

int AdvanceMovieFrame(HandleValue handle, int) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  // Bringing the frame into its graph runs filters that draw that graph, and every draw asks for the frame again:
  // the inner ask finds it on its way in. A filter-graph movie holds its sink's frame lock there, which the inner
  // ask would wait for once the next frame had come.
  if (movie->advancing) return 0;
  movie->advancing = 1;
  const int result = AdvanceNow(*movie);
  movie->advancing = 0;
  return result;
}

namespace {

[[nodiscard]] int PauseOne(HANDLEHEAD* head) {
  auto& movie = *reinterpret_cast<MOVIEHANDLE*>(head);
  if (movie.paused) return 0;
  if (!movie.theora) {
    if (PausePlatformMovie(movie) == 0) movie.paused = 1;
    return 0;
  }
  if (movie.sound != -1) (void)StopSoundMemPlay(movie.sound, 0);  // fails only for a sound already gone
  (void)AdvanceMovieFrame(movie.head.handle,
                          0);  // The frame catches up where it can; the movie was looked up just before.
  movie.paused = 1;
  return 0;
}

[[nodiscard]] int RestartOne(HANDLEHEAD* head) {
  auto& movie = *reinterpret_cast<MOVIEHANDLE*>(head);
  if (!movie.paused || movie.playing != 1) return 0;
  movie.new_frame = 0;
  movie.paused = 0;
  if (movie.play_type == 0) movie.play_type = kPlayBackground;
  if (!movie.theora) {
    // A movie that cannot resume stays as it stood; the others are restarted all the same.
    static_cast<void>(ResumePlatformMovie(movie, movie.play_type, 1));
    return 0;
  }
  movie.last_clock = GetMicroSecondCounter();
  movie.play_time = CurrentFrameStart(movie);
  StartSound(movie);
  return 0;
}

}  // namespace

int PauseAllMovies() {
  if (!g_Movies.registered) return -1;
  // The predicate selects nothing, so the walk only visits.
  (void)DeleteHandlesOfType(kHandleTypeMovie, PauseOne);  // fails only for a type never set up
  return 0;
}

int RestartMoviesAfterActivation() {
  if (!g_Movies.registered) return -1;
  (void)DeleteHandlesOfType(kHandleTypeMovie, RestartOne);  // fails only for a type never set up
  return 0;
}

int InvalidateMovieFrameImage(HandleValue handle) {
  MOVIEHANDLE* movie = Lookup(handle);
  if (movie == nullptr) return -1;
  if (movie->theora) MarkTheoraDecodeSurfaceLost(movie->decoder);
  return 0;
}

MOVIEHANDLE* GetMovieHandleData(HandleValue handle) { return Lookup(handle); }

}  // namespace ReZev
