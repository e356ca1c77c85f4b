// The player of MP4, QuickTime and ASF movies: the platform's source reader decodes the pictures, this player
// keeps the clock, reads forward as the clock passes frames, and converts the frame it stands on.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "library/base/clock.h"
#include "library/base/wide_arithmetic.h"
#include "library/file/stream.h"
#include "library/graphics/graphics_system.h"
#include "library/image/image_tables.h"
#include "library/movie/byte_stream.h"
#include "library/movie/frame_limit.h"
#include "library/movie/movie_platform.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "platform/media/video_reader.h"

namespace ReZev {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // 100-ns units.
constexpr int64_t kDefaultPeriod = 166666;     // 60 frames a second, when the stream names no rate.
constexpr int kLoopBit = 2;
constexpr int kPlaneShaderModel = 200;  // Shader model x 100 that the GPU conversion of planes needs.

// Set just before the reader's first start, and cleared by `EndMediaFoundation`: a start is tried once, and a
// failed one fails only the open that tried it.
bool g_ReaderStarted = false;

}  // namespace

std::optional<IyuvLayout> FindIyuvLayout(size_t length, int width, int height) {
  // Each row: the roundings of the luma width and height, then of the chroma width and height.
  constexpr int kRoundings[][4] = {{16, 32, 8, 16}, {16, 16, 8, 8}, {8, 8, 4, 4}, {4, 4, 2, 2}, {2, 2, 1, 1}};
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto up = [](int value, int multiple) { return (value + multiple - 1) / multiple * multiple; };
  // Odd sizes keep their last chroma column and row.
  const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
  for (const auto& r : kRoundings) {
    const IyuvLayout layout{up(width, r[0]), up(height, r[1]), up(chroma_width, r[2]), up(chroma_height, r[3])};
    const uint64_t needed = static_cast<uint64_t>(layout.y_stride) * layout.y_rows +
                            2 * static_cast<uint64_t>(layout.chroma_stride) * layout.chroma_rows;
    if (length >= needed) return layout;
  }
  return std::nullopt;
}

int SampleFrameOf(int64_t time, int64_t period, int numerator, int denominator) {
  const int64_t stamp = HeldSum(time, period / 4);
  int64_t frame = 0;
  if (numerator <= 0 || denominator <= 0) {
    frame = stamp / std::max<int64_t>(period, 1);
  } else if (stamp > 0) {
    // The rate in 1/4096 frames a second, as the reader counts it.
    const uint64_t rate = static_cast<uint64_t>(numerator) * 4096 / static_cast<uint64_t>(denominator);
    frame = HeldQuotient(Multiply64To128(static_cast<uint64_t>(stamp), rate), 4096 * kTicksPerSecond);
  }
  return static_cast<int>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

struct PlatformMovie {
  std::unique_ptr<platform::media::ByteSource> source;
  std::unique_ptr<platform::media::VideoReader> reader;
  platform::media::VideoFormat format;
  int64_t period = kDefaultPeriod;  // 100-ns units.
  int64_t fixed_rate = 0;           // 16.16 frames a second.
  int total_frames = 0;
  int current_frame = 0;
  int64_t last_sample_time = -1;
  int last_sample_frame = -1;
  uint64_t last_clock = 0;
  int64_t play_time = 0;  // Microseconds.
  std::vector<uint8_t> y, uv;
  int y_pitch = 0, uv_pairs = 0, uv_rows = 0, uv_pitch = 0;
  std::vector<uint32_t> rgb;
  BASEIMAGE image{};
  bool rgb_done = false;  // The current frame is in the image, or in the record's plane graphs.
  bool have_planes = false;
};

namespace {

/// Where `frame` starts, in microseconds. A frame that the clock reached far past the movie's end (a loop at a speed
/// past the clock's range) can start past the int64 range of microseconds: it is held at that range's end.
[[nodiscard]] int64_t FrameStartUs(const PlatformMovie& p, int64_t frame) {
  if (frame <= 0) return 0;
  if (p.format.rate_numerator == 0)
    return HeldQuotient(Multiply64To128(static_cast<uint64_t>(frame), kDefaultPeriod), 10);
  const Uint128 product = Multiply64To128(static_cast<uint64_t>(frame),
                                          uint64_t{1000000} * static_cast<uint64_t>(p.format.rate_denominator));
  return HeldQuotient(product, static_cast<uint64_t>(p.format.rate_numerator));
}

/// Where `frame` starts, in the reader's 100-ns units.
[[nodiscard]] int64_t FramePosition(const PlatformMovie& p, int frame) {
  if (p.format.rate_numerator == 0) return static_cast<int64_t>(frame) * kDefaultPeriod;
  const Uint128 product = Multiply64To128(static_cast<uint64_t>(std::max(frame, 0)) * kTicksPerSecond,
                                          static_cast<uint64_t>(p.format.rate_denominator));
  return static_cast<int64_t>(Divide128By64(product, static_cast<uint64_t>(p.format.rate_numerator)));
}

/// The frame shown at `microseconds`, by the stream's own rate. The 16.16 rate of the clock is a little slow at
/// rates such as 24000/1001, so it would put a time on a frame's start into the frame before, while the reader,
/// positioned at that time, shows the frame itself.
/// Held to the top of int64, so that a frame past the movie's end is never cut back into it.
[[nodiscard]] int64_t TimeToFrame(const PlatformMovie& p, int64_t microseconds) {
  if (p.format.rate_numerator == 0) return MovieTimeToFrame(microseconds, p.fixed_rate);
  if (microseconds <= 0) return 0;
  const Uint128 product =
      Multiply64To128(static_cast<uint64_t>(microseconds), static_cast<uint64_t>(p.format.rate_numerator));
  // A time in ms times a rate in 1/s never reaches 2^64 frames.
  return static_cast<int64_t>(std::min<uint64_t>(
      Divide128By64(product, static_cast<uint64_t>(p.format.rate_denominator) * 1000000), INT64_MAX));
}

[[nodiscard]] int SampleFrame(const PlatformMovie& p, int64_t time) {
  return SampleFrameOf(time, p.period, p.format.rate_numerator, p.format.rate_denominator);
}

/// Copies the planes of a sample whose buffer holds the Y, U and V planes one after the other, in the first of the
/// layouts that its length can hold. False when it holds none of them.
[[nodiscard]] bool CopyPlanes(PlatformMovie& p, const platform::media::VideoSample& sample) {
  const int w = p.format.width, h = p.format.height;
  const auto layout = FindIyuvLayout(sample.bytes.size(), w, h);
  if (!layout) return false;
  for (int row = 0; row < h; ++row)
    std::copy_n(&sample.bytes[static_cast<size_t>(row) * layout->y_stride], w,
                &p.y[static_cast<size_t>(row) * p.y_pitch]);
  const uint8_t* u = sample.bytes.data() + static_cast<size_t>(layout->y_stride) * layout->y_rows;
  const uint8_t* v = u + static_cast<size_t>(layout->chroma_stride) * layout->chroma_rows;
  for (int row = 0; row < p.uv_rows; ++row) {
    uint8_t* out = &p.uv[static_cast<size_t>(row) * p.uv_pitch];
    for (int x = 0; x < p.uv_pairs; ++x) {
      out[2 * x] = u[static_cast<size_t>(row) * layout->chroma_stride + x];
      out[2 * x + 1] = v[static_cast<size_t>(row) * layout->chroma_stride + x];
    }
  }
  p.have_planes = true;
  return true;
}

void ConvertPlanes(PlatformMovie& p) {
  const auto& t = YuvTables;
  const auto clamp = [](int32_t v) { return static_cast<uint32_t>(ClampTable[(v >> 14) + kClampTableOffset]); };
  const int w = p.format.width, h = p.format.height;
  const int pitch = p.image.pitch / 4;
  for (int row = 0; row < h; ++row) {
    const uint8_t* y = &p.y[static_cast<size_t>(row) * p.y_pitch];
    const uint8_t* uv = &p.uv[static_cast<size_t>(std::min(row / 2, p.uv_rows - 1)) * p.uv_pitch];
    uint32_t* out = &p.rgb[static_cast<size_t>(row) * pitch];
    for (int x = 0; x < w; ++x) {
      const int pair = std::min(x / 2, p.uv_pairs - 1) * 2;
      const int u = uv[pair], v = uv[pair + 1];
      const int32_t luma = t.y_term[y[x]];
      out[x] = clamp(luma + t.blue_from_u[u]) | clamp(luma + t.green_from_u[u] + t.green_from_v[v]) << 8 |
               clamp(luma + t.red_from_v[v]) << 16 | 0xff000000u;
    }
  }
}

/// With programmable shaders and the GPU conversion allowed, the planes go into the record's plane graphs, which
/// the graph's owner converts. False when the CPU must convert them; the record then has no plane graphs.
[[nodiscard]] bool HandPlanesToGpu(MOVIEHANDLE& movie) {
  PlatformMovie& p = *movie.platform;
  if (movie.settings[2] == 0 && GetShaderModelVersion() >= kPlaneShaderModel) {
    const PlaneView y{p.y, p.format.width, p.format.height, p.y_pitch};
    const PlaneView uv{p.uv, p.uv_pairs, p.uv_rows, p.uv_pitch};
    if (FillPlaneGraphs(movie.conversion, y, uv, PlaneRange::kStudio)) return true;
  }
  ReleasePlaneGraphs(movie.conversion);
  return false;
}

/// Reads forward to the current frame and converts it. -1 when no frame could be read; the previous picture
/// then stays.
[[nodiscard]] int ReadFrame(MOVIEHANDLE& movie) {
  PlatformMovie& p = *movie.platform;
  if (p.rgb_done) return 0;
  platform::media::VideoSample sample;
  bool read = false;
  while (p.last_sample_frame < p.current_frame) {
    if (!p.reader->ReadSample(sample)) break;
    p.last_sample_time = sample.time;
    p.last_sample_frame = SampleFrame(p, sample.time);
    read = true;
  }
  // A read with no new sample keeps the planes it has.
  if (read && !CopyPlanes(p, sample)) read = false;
  if (!p.have_planes) return -1;
  if (!HandPlanesToGpu(movie)) ConvertPlanes(p);
  p.rgb_done = true;
  movie.frame_updated = 0;
  return read ? 0 : -1;
}

void RestartSound(MOVIEHANDLE& movie, int64_t at_us) {
  if (movie.sound == -1) return;
  if (movie.playing) (void)StopSoundMemPlay(movie.sound, 0);  // fails only for a sound already gone
  (void)SetSoundMemPlayTimeMs(
      at_us / 1000, movie.sound);  // a time past the sound's end leaves it where it stands; the picture moves anyway
  if (movie.playing)
    (void)PlaySoundMemByType(movie.sound, kPlayBackground,
                             0);  // a sound that cannot play leaves the picture running alone
}

[[nodiscard]] int SeekFrame(MOVIEHANDLE& movie, int frame, int64_t position) {
  PlatformMovie& p = *movie.platform;
  if (frame < 0 || frame >= p.total_frames) return -1;
  if (!p.reader->SetPosition(position)) return -1;
  p.current_frame = frame;
  p.play_time = FrameStartUs(p, frame);
  p.last_sample_time = -1;
  p.last_sample_frame = -1;
  p.rgb_done = false;
  RestartSound(movie, p.play_time);
  return 0;
}

}  // namespace

int OpenReaderMovie(MOVIEHANDLE& movie, const char16_t* path, int async) {
  if (!g_ReaderStarted) {
    g_ReaderStarted = true;
    if (!platform::media::VideoReader::Start()) return -1;
  }
  const StreamHandle stream = FileStreamOpen(path, 0, 1, 0);
  if (stream == 0) return -1;
  // The file, which may be a member of an archive, is read through the byte stream over the library stream.
  int64_t length = -1;
  if (FileStreamSeek(stream, 0, 2) == 0) length = FileStreamTell(stream);
  auto p = std::make_unique<PlatformMovie>();
  if (length >= 0 && FileStreamSeek(stream, 0, 0) == 0) {
    p->source = MakeByteStreamSource(StreamSource{GetFileStreamOps(), reinterpret_cast<void*>(stream)}, length, true);
  }
  if (!p->source) {
    (void)FileStreamClose(stream);  // the stream is let go either way
    return -1;
  }
  p->reader = platform::media::VideoReader::Open(*p->source);
  if (!p->reader) return -1;
  p->format = p->reader->Format();
  const auto& f = p->format;
  if (!MovieFrameWithinLimit(f.width, f.height)) return -1;
  if (f.rate_numerator != 0) {
    p->period = static_cast<int64_t>(f.rate_denominator) * kTicksPerSecond / f.rate_numerator;
    p->fixed_rate = static_cast<int64_t>(f.rate_numerator) * 65536 / f.rate_denominator;
    p->total_frames = static_cast<int>(std::min<uint64_t>(
        Divide128By64(Multiply64To128(static_cast<uint64_t>(f.duration), static_cast<uint64_t>(f.rate_numerator)),
                      static_cast<uint64_t>(f.rate_denominator) * kTicksPerSecond),
        INT32_MAX));
  } else {
    p->fixed_rate = 65536 * kTicksPerSecond / kDefaultPeriod;
    p->total_frames = static_cast<int>(std::min<int64_t>(f.duration / kDefaultPeriod, INT32_MAX));
  }
  // A header can claim more frames than an int counts: the count is held there. None at all fails, since seeks and
  // loops divide by it.
  if (p->total_frames <= 0) return -1;
  p->y_pitch = (f.width + 15) / 16 * 16;
  p->uv_pairs = (f.width + 1) / 2;
  p->uv_rows = (f.height + 1) / 2;
  p->uv_pitch = p->y_pitch;
  p->y.assign(static_cast<size_t>(p->y_pitch) * f.height, 0);
  p->uv.assign(static_cast<size_t>(p->uv_pitch) * p->uv_rows, 0);
  const int rgb_pitch = (f.width * 4 + 15) / 16 * 16;
  p->rgb.assign(static_cast<size_t>(rgb_pitch / 4) * f.height, 0xff000000u);
  (void)CreateXRGB8ColorFormat(&p->image.format);  // Fills the record; cannot fail.
  p->image.width = f.width;
  p->image.height = f.height;
  p->image.pitch = rgb_pitch;
  p->image.pixels = p->rgb.data();
  p->image.mip_map_count = 1;

  movie.platform = p.release();
  movie.width = f.width;
  movie.height = f.height;
  movie.current_image = &movie.platform->image;
  movie.play_speed = 1.0;

  // The sound of the same file, through the platform's media reader alone.
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.keep_on_delete_all = 1;
  settings.load_kind = kSoundLoadFileStream;
  settings.decoder_skip_flags = ~static_cast<int32_t>(kSkipMediaReader);
  settings.ogg_reader = 1;
  movie.sound = LoadSoundMemFromFileWithSettings(settings, path, 1, -1, async);
  if (movie.sound != -1) {
    movie.sound_length_ms = GetSoundMemTotalTime(movie.sound);
    movie.sound_frequency = GetSoundMemFrequency(movie.sound);
  }
  movie.sound_longer = 0;
  if (ReadFrame(movie) != 0 && !movie.platform->have_planes) {
    ReleaseReaderMovie(movie);
    return -1;
  }
  return 0;
}

int PauseReaderMovie(MOVIEHANDLE& movie) {
  if (movie.platform == nullptr) return -1;
  if (movie.sound != -1) (void)StopSoundMemPlay(movie.sound, 0);  // fails only for a sound already gone
  (void)AdvanceMovieFrame(movie.head.handle,
                          0);  // The frame catches up where it can; the movie was looked up just before.
  return 0;
}

int ResumeReaderMovie(MOVIEHANDLE& movie, int, int) {
  PlatformMovie* p = movie.platform;
  if (p == nullptr) return -1;
  (void)ReadFrame(movie);  // Without a new sample the frame on show stays.
  if (movie.sound != -1)
    (void)PlaySoundMemByType(movie.sound, kPlayBackground,
                             0);  // a sound that cannot play leaves the picture running alone
  p->last_clock = GetMicroSecondCounter();
  p->play_time = FrameStartUs(*p, p->current_frame);
  return 0;
}

int SeekReaderMovieTime(MOVIEHANDLE& movie, int milliseconds) {
  PlatformMovie* p = movie.platform;
  if (p == nullptr || milliseconds < 0) return -1;
  const int64_t frame = TimeToFrame(*p, static_cast<int64_t>(milliseconds) * 1000);
  if (frame >= p->total_frames) return -1;
  if (SeekFrame(movie, static_cast<int>(frame), static_cast<int64_t>(milliseconds) * 10000) != 0) return -1;
  (void)ReadFrame(movie);  // Without a new sample the frame on show stays.
  return 0;
}

int SeekReaderMovieFrame(MOVIEHANDLE& movie, int frame) {
  PlatformMovie* p = movie.platform;
  if (p == nullptr) return -1;
  return SeekFrame(movie, frame, FramePosition(*p, frame));
}

int TellReaderMovieTime(MOVIEHANDLE& movie) {
  PlatformMovie* p = movie.platform;
  if (p == nullptr) return -1;
  (void)AdvanceMovieFrame(movie.head.handle,
                          0);  // The frame catches up where it can; the movie was looked up just before.
  // A file's frame rate can put a frame's start past the int range of milliseconds: it is told as that range's end.
  return static_cast<int>(std::min<int64_t>(FrameStartUs(*p, p->current_frame) / 1000, INT32_MAX));
}

int GetReaderMovieTotalFrames(const MOVIEHANDLE& movie) { return movie.platform ? movie.platform->total_frames : -1; }

int64_t GetReaderMovieFrameTimeUs(const MOVIEHANDLE& movie) {
  return movie.platform ? movie.platform->period / 10 : -1;
}

int SetReaderMovieVolume(MOVIEHANDLE& movie, int volume) {
  if (movie.platform == nullptr) return -1;
  if (movie.sound != -1)
    (void)SetSoundMemVolume10000(std::clamp(volume, 0, 10000), movie.sound);  // fails only for a sound already gone
  return 0;
}

int SetReaderMovieSpeed(MOVIEHANDLE& movie, double speed) {
  if (movie.platform == nullptr) return -1;
  movie.play_speed = speed;
  if (movie.sound != -1)
    (void)SetSoundMemFrequency(SaturateToInt(movie.sound_frequency * speed),
                               movie.sound);  // a rate out of the output's range is held at its bound there
  return 0;
}

int UpdateReaderMovie(MOVIEHANDLE& movie) {
  PlatformMovie* p = movie.platform;
  if (p == nullptr) return -1;
  if (!movie.paused) {
    const uint64_t now = GetMicroSecondCounter();
    p->play_time = HeldSum(p->play_time, ScaledElapsed(static_cast<int64_t>(now - p->last_clock), movie.play_speed));
    p->last_clock = now;
    const int64_t reached = MovieTimeToFrame(p->play_time, p->fixed_rate);
    const bool looping = (movie.play_type & kLoopBit) != 0;
    int frame = static_cast<int>(
        reached >= p->total_frames ? (looping ? reached % p->total_frames : p->total_frames - 1) : reached);
    if (frame < p->current_frame && looping && reached >= p->total_frames) {
      movie.new_frame = 1;
      // Back to the start: the play time runs on from the new frame.
      const int64_t over = p->play_time - FrameStartUs(*p, reached);
      if (SeekPlatformMovieFrame(movie, frame) == 0) p->play_time += std::max<int64_t>(over, 0);
      (void)ReadFrame(movie);  // Without a new sample the frame on show stays.
      movie.last_frame_change = now;
    } else if (frame > p->current_frame) {
      movie.new_frame = 1;
      int step = frame - p->current_frame;
      if (step == 2) {
        // A step of two stays two only when the last change lies far enough back; otherwise the movie steps
        // by one now and by three next time, which keeps a 60-frame movie drawn at 30 in step with the clock.
        const int64_t period_us = p->period / 10;
        const int64_t q = (period_us / 10 + static_cast<int64_t>(movie.last_frame_change) - static_cast<int64_t>(now)) /
                          std::max<int64_t>(period_us, 1);
        if (q < 2) step = 1;
      }
      p->current_frame += step;
      if (p->last_sample_frame < p->current_frame) p->rgb_done = false;
      (void)ReadFrame(movie);  // Without a new sample the frame on show stays.
      movie.last_frame_change = now;
    } else if (p->current_frame >= p->total_frames - 1 && !looping) {
      if (movie.sound == -1 || CheckSoundMemPlaying(movie.sound) != 1) {
        movie.playing = 0;
        movie.paused = 1;
      }
    }
  }
  if (!p->rgb_done) (void)ReadFrame(movie);  // Without a new sample the frame on show stays.
  return 0;
}

void ReleaseReaderMovie(MOVIEHANDLE& movie) {
  if (movie.platform == nullptr) return;
  if (movie.sound != -1)
    (void)DeleteHandle(movie.sound);  // the handle goes either way; it fails only when already gone
  movie.sound = -1;
  delete movie.platform;
  movie.platform = nullptr;
  movie.current_image = nullptr;
}

int EndMediaFoundation() {
  g_ReaderStarted = false;
  return 0;
}

int IsMediaFoundationStarted() { return g_ReaderStarted ? 1 : 0; }

}  // namespace ReZev
