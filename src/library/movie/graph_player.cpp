// The player of AVI and MPEG movies: the platform's filter graph renders the file into the library's video
// sink and plays it, with its sound, on the graph's own clock and threads. Once per update the player hands a
// new frame to the movie's owner and watches for the end.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/system_functions.h"
#include "library/file/plain_file.h"
#include "library/file/stream.h"
#include "library/image/yuv_frame.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_sink.h"
#include "library/sound/sound_play.h"
#include "platform/media/graph_manager.h"

namespace ReZev {

namespace {

constexpr int64_t kDefaultPeriod = 166666;  // 100-ns units: 60 frames a second.
constexpr int kLoopBit = 2;
constexpr size_t kPathChars = 3072 / sizeof(char16_t);
constexpr int64_t kCopyPiece = 1 << 20;
constexpr uint32_t kStateWaitMs = 1000;

template <typename T>
void ReleaseInto(T*& face) {
  if (face) face->Release();
  face = nullptr;
}

}  // namespace

struct GraphMovie {
  platform::D_IGraphBuilder* builder = nullptr;
  platform::D_IMediaControl* control = nullptr;
  platform::D_IMediaSeeking* seeking = nullptr;
  platform::D_IBasicAudio* audio = nullptr;
  D_CMovieRender* sink = nullptr;  // Owned here; the graph only references it.
  int64_t period = kDefaultPeriod;
  int64_t frame_count = 0;
  int64_t end_time = 0;
  char16_t path[kPathChars] = {};
  bool temporary = false;  // `path` names a copy made for the graph, deleted with the movie.
  BASEIMAGE frame_image{};
  // A frame that the sink keeps as planes, converted here, since the graph's owner copies one image.
  std::vector<uint32_t> plane_pixels;
  BASEIMAGE plane_image{};

  void ReleaseGraph() {
    ReleaseInto(audio);
    ReleaseInto(seeking);
    ReleaseInto(control);
    ReleaseInto(builder);
  }
};

namespace {

void Log(const char16_t* text) { (void)LogWriteWide(text); }

void LogOpenError(const char16_t* file) {
  Log(u"Movie File Open Error : ");
  Log(file);
  Log(u"\n");
}

/// The extension of a path's file name, without its dot; empty when there is none.
std::u16string ExtensionOf(const char16_t* path) {
  const std::u16string text{path};
  const size_t name = text.find_last_of(u"\\/");
  const size_t dot = text.find_last_of(u'.');
  if (dot == std::u16string::npos || (name != std::u16string::npos && dot < name)) return {};
  return text.substr(dot + 1);
}

/// Copies an archive member into a new temporary file of the same extension, whose path goes to `graph.path`.
/// False, with no copy left behind, when any piece is not written whole.
[[nodiscard]] bool CopyToTemporaryFile(GraphMovie& graph, StreamHandle stream, const char16_t* file) {
  if (graph.temporary) return false;
  const int64_t here = FileStreamTell(stream);
  if (FileStreamSeek(stream, 0, 2) != 0) return false;
  const int64_t size = FileStreamTell(stream);
  if (size < 0 || FileStreamSeek(stream, here, 0) != 0) return false;
  std::unique_ptr<uint8_t, decltype(&MemFree)> buffer{static_cast<uint8_t*>(MemAlloc(kCopyPiece)), &MemFree};
  if (!buffer) return false;
  const WriteOnlyFile copy = CreateTempFileForWrite(graph.path, sizeof graph.path, ExtensionOf(file).c_str());
  if (copy == 0) return false;
  graph.temporary = true;
  bool whole = true;
  for (int64_t left = size - here; left > 0 && whole;) {
    const auto piece = static_cast<uint32_t>(std::min(left, kCopyPiece));
    const size_t read = FileStreamRead(buffer.get(), 1, piece, stream);
    size_t written = 0;
    whole = read == piece && WriteOnlyFileWrite(copy, buffer.get(), piece, &written) == 0 && written == piece;
    left -= piece;
  }
  // A copy whose last bytes did not reach the disk is as short as one that was cut.
  if (WriteOnlyFileClose(copy) != 0) whole = false;
  if (!whole) {
    // A short copy would play as a cut movie, or not at all, and stay behind in the temporary folder.
    (void)WriteOnlyFileDelete(graph.path);  // a copy that cannot be deleted stays behind; nothing else to do
    graph.temporary = false;
  }
  return whole;
}

void DescribeSinkFrame(MOVIEHANDLE& movie) {
  GraphMovie& graph = *movie.graph_movie;
  const D_CMovieRender& sink = *graph.sink;
  BASEIMAGE& image = graph.frame_image;
  image = {};
  image.width = sink.width;
  image.height = sink.height;
  image.pitch = sink.pitch;
  image.pixels = sink.frame_buffer;
  image.mip_map_count = 1;
  switch (sink.subtype_index) {
    case kSinkRGB24:
      (void)CreateFullColorFormat(&image.format);  // Fills the record; cannot fail.
      break;
    case kSinkRGB565:
      (void)CreateR5G6B5ColorFormat(&image.format);  // Fills the record; cannot fail.
      break;
    case kSinkRGB555:
      (void)CreateX1R5G5B5ColorFormat(&image.format);  // Fills the record; cannot fail.
      break;
    case kSinkRGB8:
      (void)CreatePal8ColorFormat(&image.format, 0);  // Fills the record; cannot fail.
      for (int i = 0; i < 256; ++i) {
        const uint32_t entry = sink.palette[i];  // Blue, green, red, reserved.
        image.format.palette[i] = 0xFF000000u | (entry & 0x00FFFFFFu);
      }
      break;
    default:
      (void)CreateXRGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
      break;
  }
  movie.current_image = &image;
}

/// The sink's Y plane and interleaved UV plane as one X8R8G8B8 picture, in the colours the sink gives its own
/// frames.
void ConvertSinkPlanes(GraphMovie& graph) {
  const D_CMovieRender& sink = *graph.sink;
  const int w = sink.y_width, h = sink.y_height;
  if (w <= 0 || h <= 0 || sink.uv_width <= 0 || sink.uv_height <= 0) return;
  graph.plane_pixels.resize(static_cast<size_t>(w) * h);
  graph.plane_image = {};
  (void)CreateXRGB8ColorFormat(&graph.plane_image.format);  // Fills the record; cannot fail.
  graph.plane_image.width = w;
  graph.plane_image.height = h;
  graph.plane_image.pitch = w * 4;
  graph.plane_image.pixels = graph.plane_pixels.data();
  graph.plane_image.mip_map_count = 1;
  // Both planes hold samples: the sizes were tested above.
  (void)DecodeSplitPlanesToXRGB(sink.plane_buffer, sink.y_pitch, sink.uv_plane, sink.uv_pitch, w, h, sink.uv_width,
                                sink.uv_height, &graph.plane_image);
}

[[nodiscard]] bool SinkPlanesToGraphs(MOVIEHANDLE& movie) {
  const D_CMovieRender& sink = *movie.graph_movie->sink;
  if (movie.settings[2] == 0 && sink.y_width > 0 && sink.y_height > 0 && sink.uv_width > 0 && sink.uv_height > 0) {
    const size_t y_bytes = static_cast<size_t>(sink.y_pitch) * sink.y_height;
    const PlaneView y{{sink.plane_buffer, y_bytes}, sink.y_width, sink.y_height, sink.y_pitch};
    const PlaneView uv{{sink.uv_plane, static_cast<size_t>(sink.uv_pitch) * sink.uv_height},
                       sink.uv_width,
                       sink.uv_height,
                       sink.uv_pitch};
    if (FillPlaneGraphs(movie.conversion, y, uv, PlaneRange::kFull)) return true;
  }
  ReleasePlaneGraphs(movie.conversion);
  return false;
}

void RunCallback(MOVIEHANDLE& movie) {
  movie.frame_updated = 0;
  movie.callback(&movie, movie.callback_user);
  movie.callback_ran = 1;
}

}  // namespace

int OpenGraphMovie(MOVIEHANDLE& movie, const char16_t* file, int async) {
  auto graph = std::make_unique<GraphMovie>();
  movie.callback_ran = 0;
  const auto fail = [&](const char16_t* message) {
    graph->ReleaseGraph();
    if (message) Log(message);
    movie.graph_movie = graph.release();  // The sink goes with the record.
    return -1;
  };

  // Through the system-function table, as every object of the platform's class table is made; an open that is a
  // step of an asynchronous load runs on a loader thread, and has the graph made on the main thread.
  constexpr uint32_t kInProcessServerOrHandler = 3;
  void* made = nullptr;
  if (platform::Failed(WinCoCreateInstanceASync(platform::CLSID_FilterGraph, nullptr, kInProcessServerOrHandler,
                                                platform::IID_IGraphBuilder, &made, async)))
    return fail(u"CoCreateInstance Error : CLSID_FilterGraph\n");
  graph->builder = static_cast<platform::D_IGraphBuilder*>(made);
  HRESULT made_sink = S_OK;
  graph->sink = CreateMovieRender(nullptr, &made_sink);
  if (!graph->sink || Failed(graph->builder->AddFilter(graph->sink->AsBaseFilter(), u"MovieRenderer")))
    return fail(u"Could not add renderer filter to graph!\n");
  const auto query = [&](const IID& iid, auto*& face) {
    void* found = nullptr;
    if (Failed(graph->builder->QueryInterface(iid, &found))) return false;
    face = static_cast<std::remove_reference_t<decltype(face)>>(found);
    return true;
  };
  if (!query(platform::IID_IBasicAudio, graph->audio)) return fail(u"QueryInterface Error : IID_IBasicAudio\n");
  if (!query(platform::IID_IMediaControl, graph->control)) return fail(u"QueryInterface Error : IID_IMediaControl\n");
  if (!query(platform::IID_IMediaSeeking, graph->seeking)) return fail(u"QueryInterface Error : IID_IMediaSeeking\n");

  // A name that the path cannot hold whole is kept out of it: cut, it would name another file.
  const size_t length = std::u16string_view{file}.size();
  const bool fits = length < kPathChars;
  if (fits) {
    for (size_t i = 0; i < length; ++i) graph->path[i] = file[i] == u'/' ? u'\\' : file[i];
    graph->path[length] = 0;
  }
  const auto open_error = [&] {
    graph->ReleaseGraph();
    LogOpenError(file);
    movie.graph_movie = graph.release();
    return -1;
  };

  const StreamHandle stream = FileStreamOpen(file, 0, 1, 0);
  if (stream == 0) return open_error();
  if (FileStreamInArchive(stream) == 1) {
    const bool copied = CopyToTemporaryFile(*graph, stream, file);
    (void)FileStreamClose(stream);  // the stream is let go either way
    if (!copied) return open_error();
    if (Failed(graph->builder->RenderFile(graph->path, nullptr))) {
      (void)WriteOnlyFileDelete(graph->path);  // a copy that cannot be deleted stays behind; nothing else to do
      graph->temporary = false;
      return open_error();
    }
  } else {
    (void)FileStreamClose(stream);  // the stream is let go either way
    if (!fits || Failed(graph->builder->RenderFile(graph->path, nullptr))) return open_error();
  }

  platform::D_IMediaSeeking& seeking = *graph->seeking;
  if (Failed(seeking.GetStopPosition(&graph->end_time))) return open_error();
  if (Succeeded(seeking.SetTimeFormat(&platform::TIME_FORMAT_FRAME))) {
    (void)seeking.GetStopPosition(&graph->frame_count);  // No count keeps 0, which takes the default period.
    // Left counting frames, every later seek would take its times for frame numbers.
    if (Failed(seeking.SetTimeFormat(&platform::TIME_FORMAT_MEDIA_TIME))) return open_error();
  }
  int64_t duration = 0;
  (void)seeking.GetDuration(&duration);  // No duration keeps 0, which takes the default period.
  // A stream that names no rate or no frames gets the default period rather than a division by zero.
  graph->period = duration == 0 || graph->frame_count <= 0 ? kDefaultPeriod : graph->end_time / graph->frame_count;
  if (graph->period <= 0) graph->period = kDefaultPeriod;

  movie.graph_movie = graph.release();
  {
    std::lock_guard lock{movie.graph_movie->sink->FrameLock()};
    DescribeSinkFrame(movie);
  }
  movie.width = movie.graph_movie->sink->width;
  movie.height = movie.graph_movie->sink->height;
  movie.play_speed = 1.0;
  return 0;
}

int PauseGraphMovie(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->control) return -1;
  return Succeeded(graph->control->Pause()) ? 0 : -1;
}

int ResumeGraphMovie(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->control) return -1;
  return Succeeded(graph->control->Run()) ? 0 : -1;
}

int SeekGraphMovieTime(MOVIEHANDLE& movie, int milliseconds) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->seeking) return -1;
  int64_t position = static_cast<int64_t>(milliseconds) * 10000;
  return Succeeded(graph->seeking->SetPositions(&position, platform::AM_SEEKING_AbsolutePositioning, nullptr,
                                                platform::AM_SEEKING_NoPositioning))
             ? 0
             : -1;
}

int SeekGraphMovieFrame(MOVIEHANDLE& movie, int frame) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->seeking) return -1;
  // The period comes from the file and the frame from the game: a position past the media time's range is held at
  // its end.
  const double at = static_cast<double>(graph->period) * frame;
  int64_t position = at >= 0x1p63    ? std::numeric_limits<int64_t>::max()
                     : at <= -0x1p63 ? std::numeric_limits<int64_t>::min()
                                     : static_cast<int64_t>(at);
  return Succeeded(graph->seeking->SetPositions(&position, platform::AM_SEEKING_AbsolutePositioning, nullptr,
                                                platform::AM_SEEKING_NoPositioning))
             ? 0
             : -1;
}

int TellGraphMovieTime(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  int64_t position = 0;
  if (!graph || !graph->seeking || Failed(graph->seeking->GetCurrentPosition(&position))) return -1;
  // A file's frame period can put a position past the int range of milliseconds: it is told as that range's end.
  return SaturateToInt(static_cast<double>(position) / 10000.0);
}

int GetGraphMovieState(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->control || !graph->seeking) return movie.playing;
  platform::FILTER_STATE state{};
  if (graph->control->GetState(static_cast<int32_t>(kStateWaitMs), &state) == S_OK) {
    int64_t position = 0;
    (void)graph->seeking->GetCurrentPosition(&position);  // A position that cannot be read is 0: not yet the end.
    if (!(movie.play_type & kLoopBit) && position >= graph->end_time && state == platform::State_Stopped) {
      movie.playing = 0;
      movie.paused = 1;
    }
  }
  return movie.playing;
}

int GetGraphMovieTotalFrames(const MOVIEHANDLE& movie) {
  return movie.graph_movie ? static_cast<int>(static_cast<uint32_t>(movie.graph_movie->frame_count)) : -1;
}

int64_t GetGraphMovieFrameTimeUs(const MOVIEHANDLE& movie) {
  return movie.graph_movie ? movie.graph_movie->period / 10 : -1;
}

int SetGraphMovieVolume(MOVIEHANDLE& movie, int volume) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->audio) return -1;
  return Succeeded(graph->audio->put_Volume(std::clamp(volume, 0, 10000) - 10000)) ? 0 : -1;
}

int SetGraphMovieSpeed(MOVIEHANDLE& movie, double speed) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph || !graph->seeking) return -1;
  movie.play_speed = speed;
  return Succeeded(graph->seeking->SetRate(speed)) ? 0 : -1;
}

int UpdateGraphMovie(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph) return -1;
  if (graph->sink && graph->sink->TakeNewFrame()) {
    movie.new_frame = 1;
    if (movie.callback) {
      std::lock_guard lock{graph->sink->FrameLock()};
      if (graph->sink->plane_buffer) {
        // The GPU converts the planes from the record's plane graphs; the CPU only where they cannot be had.
        if (!SinkPlanesToGraphs(movie)) {
          ConvertSinkPlanes(*graph);
          movie.current_image = &graph->plane_image;
        }
        RunCallback(movie);
      } else if (graph->sink->frame_buffer) {
        DescribeSinkFrame(movie);  // The buffer may have been made anew.
        RunCallback(movie);
      }
    }
  }
  if (graph->seeking && graph->control) {
    int64_t position = 0;
    if (Succeeded(graph->seeking->GetCurrentPosition(&position)) && position >= graph->end_time) {
      if (movie.play_type & kLoopBit) {
        int64_t start = 0;
        // A rewind or a run that fails leaves the movie at its end, where the next update tries again.
        (void)graph->seeking->SetPositions(&start, platform::AM_SEEKING_AbsolutePositioning, nullptr,
                                           platform::AM_SEEKING_NoPositioning);
        (void)graph->control->Run();
      } else {
        (void)graph->control->Pause();  // At its end the movie counts as over, paused or not.
        movie.playing = 0;
        movie.paused = 1;
      }
    }
  }
  return 0;
}

void ReleaseGraphMovie(MOVIEHANDLE& movie) {
  GraphMovie* graph = movie.graph_movie;
  if (!graph) return;
  if (graph->control)
    (void)graph->control->Stop();  // Taking the graph apart: each part lets go whatever the others say.
  graph->ReleaseGraph();           // The graph lets go of the sink and closes the file.
  graph->sink = DestroyFilterObject(graph->sink);
  if (graph->temporary)
    (void)WriteOnlyFileDelete(graph->path);  // a copy that cannot be deleted stays behind; nothing else to do
  delete graph;
  movie.graph_movie = nullptr;
  movie.current_image = nullptr;
}

}  // namespace ReZev
