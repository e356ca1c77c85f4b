#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "../graphics/graphics_fixture.h"
#include "library/archive/archive_stream.h"
#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/movie/movie_platform.h"
#include "library/movie/movie_system.h"
#include "movie_clips.h"
#include "platform/media/graph_manager.h"
#include "platform/media/graph_parts.h"
#include "support/archive_packer.h"
#include "support/hang_guard.h"
#include "support/loader_thread.h"
#include "support/peak_memory.h"

namespace ReZev {
namespace {

using testing::kClipFrames;

struct GraphClip {
  const char* file;
  const char* codec;
  int rate;  // Frames a second; 30 frames in all.
};
// MPEG-1 knows only the broadcast rates.
constexpr GraphClip kGraphClips[] = {{"clip.avi", "mpeg4", 10}, {"clip.mpg", "mpeg1video", 25}};
constexpr testing::ClipLayout kLayout{"4:2:0", "yuv420p", 64, 48, 1};

void MakeGraphClip(const GraphClip& clip, bool with_sound) {
  std::string command = "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=64x48:r=" + std::to_string(clip.rate) +
                        ":d=" + std::to_string(kClipFrames / static_cast<double>(clip.rate)) +
                        ",format=yuv420p,geq=lum='40+6*N':cb='if(lt(X,W/2),90,170)':cr='if(lt(Y,H/2),100,180)'\"";
  if (with_sound)
    command +=
        " -f lavfi -i \"sine=frequency=440:duration=" + std::to_string(kClipFrames / static_cast<double>(clip.rate)) +
        "\" -c:a mp2";
  command += " -frames:v " + std::to_string(kClipFrames) + " -c:v " + std::string(clip.codec) + " -g 8 -q:v 2 \"" +
             clip.file + "\"";
  test::RunCommand(command);
}

class GraphMovie : public testing::SoftwareGraphics, public ::testing::WithParamInterface<GraphClip> {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    // Temporary copies go to a folder of this test's own, so that what is left behind can be seen.
    std::filesystem::create_directories("tmp");
    setenv("TMPDIR", std::filesystem::absolute("tmp").c_str(), 1);
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
    MakeGraphClip(GetParam(), true);
    // ffmpeg's own pictures: each frame's top-left Y, U and V.
    for (const auto& frame : testing::DecodeWithFfmpeg(GetParam().file, kLayout)) {
      const size_t luma = static_cast<size_t>(kLayout.width) * kLayout.height;
      const size_t chroma = luma / 4;
      corners_.push_back({frame[0], frame[luma], frame[luma + chroma]});
    }
    ASSERT_EQ(corners_.size(), static_cast<size_t>(kClipFrames));
  }
  void TearDown() override {
    if (graph_ != -1) (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }

  int PeriodMs() const { return 1000 / GetParam().rate; }

  /// The frame of ffmpeg's decoding whose colour the graph's top-left pixel shows.
  int ShownFrame() {
    const uint32_t pixel = Pixel(graph_, 0, 0);
    const auto clamped = [](double value) { return std::clamp(value, 0.0, 255.0); };
    int best = -1;
    double distance = 1e9;
    for (int frame = 0; frame < kClipFrames; ++frame) {
      const auto& [y8, u8, v8] = corners_[static_cast<size_t>(frame)];
      // The sink converts with full-range BT.601.
      const double y = y8, u = u8 - 128.0, v = v8 - 128.0;
      const double off = std::abs(clamped(y + 1.402 * v) - (pixel >> 16 & 0xFF)) +
                         std::abs(clamped(y - 0.344 * u - 0.714 * v) - (pixel >> 8 & 0xFF)) +
                         std::abs(clamped(y + 1.772 * u) - (pixel & 0xFF));
      if (off < distance) distance = off, best = frame;
    }
    return best;
  }

  /// Advances the movie as every draw of its graph does, until `done` holds; false after a generous while.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 20000; ++i) {
      EXPECT_EQ(AdvanceMovieFrame(GetGraphData(graph_)->orig->movieHandle, 0), 0);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  /// The picture shown stands where the movie's position says, give or take the frames in flight.
  void ExpectShownMatchesPosition() {
    const int tell = TellGraphMovieTime(graph_);
    const int shown = ShownFrame();
    EXPECT_LE(std::abs(shown - tell / PeriodMs()), 2) << "shown " << shown << " at " << tell << " ms";
  }

  void CheckPlaySeekAndWrap() {
    EXPECT_EQ(GetGraphMovieTotalFrames(graph_), kClipFrames);
    EXPECT_EQ(GetGraphMovieFrameTimeUs(graph_), PeriodMs() * 1000);
    EXPECT_EQ(GetGraphMovieState(graph_), 0) << "a movie opens paused";
    EXPECT_EQ(TellGraphMovieTime(graph_), 0);

    ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() >= 3; }));
    EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
    WaitFor([&] { return true; });
    ExpectShownMatchesPosition();

    // Play goes on from where the movie stopped, never back; a seek while playing shows the frame it lands on
    // and plays on from there.
    const int stopped_at = TellGraphMovieTime(graph_);
    ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
    EXPECT_GE(TellGraphMovieTime(graph_), stopped_at);
    const int target = 15 * PeriodMs() + PeriodMs() / 2;
    ASSERT_EQ(SeekGraphMovie(graph_, target), 0);
    EXPECT_GE(TellGraphMovieTime(graph_), target);
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() >= 15; }));
    EXPECT_LE(ShownFrame(), 18);

    // Played to the end, it stops on the last frame.
    ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
    EXPECT_EQ(TellGraphMovieTime(graph_), kClipFrames * PeriodMs());
    EXPECT_EQ(ShownFrame(), kClipFrames - 1);

    // The loop bit wraps at the end and goes on playing.
    ASSERT_EQ(SeekGraphMovie(graph_, 26 * PeriodMs()), 0);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) < 20 * PeriodMs(); })) << "wraps";
    ASSERT_TRUE(WaitFor([&] { return ShownFrame() < 20; }));
    EXPECT_EQ(GetGraphMovieState(graph_), 1);
    EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
    WaitFor([&] { return true; });
    ExpectShownMatchesPosition();
  }

  bool NoTemporaryFileLeft() { return std::filesystem::is_empty("tmp"); }

  std::vector<std::array<uint8_t, 3>> corners_;
  HandleValue graph_ = -1;
};

TEST_P(GraphMovie, PlaysSeeksAndWrapsThroughTheFilterGraph) {
  graph_ = LoadGraphFile(GetParam().file, 0);
  ASSERT_NE(graph_, -1);
  EXPECT_EQ(GetGraphData(graph_)->width, kLayout.width);
  EXPECT_NE(GetMovieHandleData(GetGraphData(graph_)->orig->movieHandle)->graph_movie, nullptr)
      << "the filter graph plays it";
  EXPECT_EQ(GetGraphData(graph_)->height, kLayout.height);
  CheckPlaySeekAndWrap();
  // Volume and speed reach the graph.
  EXPECT_EQ(SetGraphMovieVolume(0, graph_), 0);
  EXPECT_EQ(SetGraphMoviePlaySpeed(graph_, 2.0), 0);
}

TEST_P(GraphMovie, AnArchivedMovieIsPlayedFromACopyThatGoesWithTheHandle) {
  std::filesystem::create_directories("pack/Movie");
  std::filesystem::rename(GetParam().file, std::filesystem::path("pack/Movie") / GetParam().file);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  std::filesystem::remove_all("pack");
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  graph_ = LoadGraphFile((std::string("Data/Movie/") + GetParam().file).c_str(), 0);
  ASSERT_NE(graph_, -1) << test::ReadText("Log.txt");
  ASSERT_FALSE(NoTemporaryFileLeft());
  const auto copy = std::filesystem::directory_iterator("tmp")->path();
  EXPECT_EQ(copy.extension(), std::filesystem::path(GetParam().file).extension()) << "the copy keeps its extension";
  CheckPlaySeekAndWrap();
  (void)DeleteGraphHandle(graph_);  // A handle already gone is nothing to delete.
  graph_ = -1;
  EXPECT_TRUE(NoTemporaryFileLeft());
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

TEST_P(GraphMovie, ACopyThatCannotBeWrittenWholeFailsTheOpenAndIsDeleted) {
  std::filesystem::create_directories("pack/Movie");
  std::filesystem::rename(GetParam().file, std::filesystem::path("pack/Movie") / GetParam().file);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  // Files of this process may grow no further than a part of the movie: the copy's writes come up short.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{4096, 4096};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  graph_ = LoadGraphFile((std::string("Data/Movie/") + GetParam().file).c_str(), 0);
  EXPECT_EQ(graph_, -1);
  EXPECT_TRUE(NoTemporaryFileLeft());
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

// The platform's filter graph with a say over what it grants: the steps a test names are refused, everything
// else goes to the graph itself.
using platform::AM_MEDIA_TYPE;
using platform::E_FAIL;
using platform::GUID;
using platform::HRESULT;
using platform::IID;
using platform::S_OK;

struct Refusals {
  bool pause = false, run = false, volume = false, media_time = false;
} refusals;

class RefusingGraph final : public platform::D_IGraphBuilder,
                            public platform::D_IMediaControl,
                            public platform::D_IMediaSeeking,
                            public platform::D_IBasicAudio {
 public:
  explicit RefusingGraph(void* graph) : graph_(static_cast<platform::D_IGraphBuilder*>(graph)) {
    EXPECT_EQ(graph_->QueryInterface(platform::IID_IMediaControl, reinterpret_cast<void**>(&control_)), S_OK);
    EXPECT_EQ(graph_->QueryInterface(platform::IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)), S_OK);
    EXPECT_EQ(graph_->QueryInterface(platform::IID_IBasicAudio, reinterpret_cast<void**>(&audio_)), S_OK);
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == platform::IID_IMediaControl)
      *out = static_cast<platform::D_IMediaControl*>(this);
    else if (iid == platform::IID_IMediaSeeking)
      *out = static_cast<platform::D_IMediaSeeking*>(this);
    else if (iid == platform::IID_IBasicAudio)
      *out = static_cast<platform::D_IBasicAudio*>(this);
    else if (iid == platform::IID_IUnknown || iid == platform::IID_IGraphBuilder)
      *out = static_cast<platform::D_IGraphBuilder*>(this);
    else
      return graph_->QueryInterface(iid, out);
    (void)AddRef();  // A count, not a status.
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Reconnect(platform::D_IPin* pin) override { return graph_->Reconnect(pin); }
  HRESULT ReconnectEx(platform::D_IPin* pin, const AM_MEDIA_TYPE* type) override {
    return graph_->ReconnectEx(pin, type);
  }
  HRESULT AddFilter(platform::D_IBaseFilter* filter, const char16_t* name) override {
    return graph_->AddFilter(filter, name);
  }
  HRESULT RemoveFilter(platform::D_IBaseFilter* filter) override { return graph_->RemoveFilter(filter); }
  HRESULT EnumFilters(platform::D_IEnumFilters** out) override { return graph_->EnumFilters(out); }
  HRESULT ConnectDirect(platform::D_IPin* output, platform::D_IPin* input, const AM_MEDIA_TYPE* type) override {
    return graph_->ConnectDirect(output, input, type);
  }
  HRESULT Connect(platform::D_IPin* output, platform::D_IPin* input) override { return graph_->Connect(output, input); }
  HRESULT Render(platform::D_IPin* output) override { return graph_->Render(output); }
  HRESULT RenderFile(const char16_t* path, const char16_t* play_list) override {
    return graph_->RenderFile(path, play_list);
  }

  HRESULT Run() override { return refusals.run ? E_FAIL : control_->Run(); }
  HRESULT Pause() override { return refusals.pause ? E_FAIL : control_->Pause(); }
  HRESULT Stop() override { return control_->Stop(); }
  HRESULT GetState(int32_t timeout_ms, platform::FILTER_STATE* out) override {
    return control_->GetState(timeout_ms, out);
  }

  HRESULT GetCapabilities(uint32_t* out) override { return seeking_->GetCapabilities(out); }
  HRESULT CheckCapabilities(uint32_t* capabilities) override { return seeking_->CheckCapabilities(capabilities); }
  HRESULT IsFormatSupported(const GUID* format) override { return seeking_->IsFormatSupported(format); }
  HRESULT QueryPreferredFormat(GUID* out) override { return seeking_->QueryPreferredFormat(out); }
  HRESULT GetTimeFormat(GUID* out) override { return seeking_->GetTimeFormat(out); }
  HRESULT IsUsingTimeFormat(const GUID* format) override { return seeking_->IsUsingTimeFormat(format); }
  HRESULT SetTimeFormat(const GUID* format) override {
    if (refusals.media_time && format && *format == platform::TIME_FORMAT_MEDIA_TIME) return E_FAIL;
    return seeking_->SetTimeFormat(format);
  }
  HRESULT GetDuration(int64_t* out) override { return seeking_->GetDuration(out); }
  HRESULT GetStopPosition(int64_t* out) override { return seeking_->GetStopPosition(out); }
  HRESULT GetCurrentPosition(int64_t* out) override { return seeking_->GetCurrentPosition(out); }
  HRESULT ConvertTimeFormat(int64_t* target, const GUID* target_format, int64_t source,
                            const GUID* source_format) override {
    return seeking_->ConvertTimeFormat(target, target_format, source, source_format);
  }
  HRESULT SetPositions(int64_t* current, uint32_t current_flags, int64_t* stop, uint32_t stop_flags) override {
    return seeking_->SetPositions(current, current_flags, stop, stop_flags);
  }
  HRESULT GetPositions(int64_t* current, int64_t* stop) override { return seeking_->GetPositions(current, stop); }
  HRESULT GetAvailable(int64_t* earliest, int64_t* latest) override { return seeking_->GetAvailable(earliest, latest); }
  HRESULT SetRate(double rate) override { return seeking_->SetRate(rate); }
  HRESULT GetRate(double* out) override { return seeking_->GetRate(out); }
  HRESULT GetPreroll(int64_t* out) override { return seeking_->GetPreroll(out); }

  HRESULT put_Volume(int32_t volume) override { return refusals.volume ? E_FAIL : audio_->put_Volume(volume); }

 private:
  ~RefusingGraph() {
    // Counts, not statuses.
    (void)audio_->Release();
    (void)seeking_->Release();
    (void)control_->Release();
    (void)graph_->Release();
  }

  platform::D_IGraphBuilder* graph_;
  platform::D_IMediaControl* control_ = nullptr;
  platform::D_IMediaSeeking* seeking_ = nullptr;
  platform::D_IBasicAudio* audio_ = nullptr;
  uint32_t references_ = 1;
};

platform::HRESULT MakeRefusingGraph(platform::D_IUnknown* outer, const platform::IID& iid, void** out) {
  void* graph = nullptr;
  const platform::HRESULT made = platform::graph::CreateFilterGraph(outer, platform::IID_IGraphBuilder, &graph);
  if (platform::Failed(made)) return made;
  auto* refusing = new RefusingGraph(graph);
  const platform::HRESULT asked = refusing->QueryInterface(iid, out);
  (void)refusing->Release();  // A count: the caller holds what it asked for.
  return asked;
}

/// The platform's filter graph is made refusing as `refusals` says while the fixture lives.
struct RefusingGraphs {
  RefusingGraphs() {
    refusals = {};
    EXPECT_TRUE(platform::RegisterClassFactory(platform::CLSID_FilterGraph, MakeRefusingGraph));
  }
  ~RefusingGraphs() {
    refusals = {};
    EXPECT_TRUE(platform::RegisterClassFactory(platform::CLSID_FilterGraph, platform::graph::CreateFilterGraph));
  }
};

TEST_P(GraphMovie, APauseRunOrVolumeTheGraphRefusesFailsAndLeavesTheMovieAsItStood) {
  const RefusingGraphs graphs;
  graph_ = LoadGraphFile(GetParam().file, 0);
  ASSERT_NE(graph_, -1) << test::ReadText("Log.txt");
  const HandleValue movie = GetGraphData(graph_)->orig->movieHandle;
  MOVIEHANDLE* record = GetMovieHandleData(movie);
  ASSERT_NE(record, nullptr);

  refusals.run = true;
  EXPECT_EQ(ResumeGraphMovie(*record), -1);
  refusals.run = false;
  ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
  refusals.pause = true;
  EXPECT_EQ(PauseGraphMovie(*record), -1);
  EXPECT_EQ(StopMovieHandle(movie, 0), 0) << "a stop the graph refuses changes nothing";
  EXPECT_EQ(record->paused, 0);
  EXPECT_EQ(record->playing, 1);
  refusals.pause = false;
  EXPECT_EQ(StopMovieHandle(movie, 0), 0);
  EXPECT_EQ(record->paused, 1);

  refusals.volume = true;
  EXPECT_EQ(SetMovieHandleVolume(5000, movie), -1);
  refusals.volume = false;
  EXPECT_EQ(SetMovieHandleVolume(5000, movie), 0);
}

TEST_P(GraphMovie, AnOpenFailsWhenTheGraphCannotCountInMediaTimeAgain) {
  const RefusingGraphs graphs;
  refusals.media_time = true;
  const size_t logged = test::ReadText("Log.txt").size();
  graph_ = LoadGraphFile(GetParam().file, 0);
  EXPECT_EQ(graph_, -1);
  EXPECT_NE(test::ReadText("Log.txt").find("Movie File Open Error : ", logged), std::string::npos);
  refusals.media_time = false;
  graph_ = LoadGraphFile(GetParam().file, 0);
  EXPECT_NE(graph_, -1);
}

// An open that is a step of an asynchronous load, run on a loader thread.
struct LoaderOpen {
  const char* file = nullptr;
  std::atomic<HandleValue> movie{-1};
  std::atomic<bool> done{false};
  std::atomic<int> graphs_made{0};
  std::atomic<int> graphs_made_on_main_thread{0};
} loader_open;

platform::HRESULT CountedFilterGraph(platform::D_IUnknown* outer, const platform::IID& iid, void** out) {
  ++loader_open.graphs_made;
  if (IsASyncLoadMainThread() != 0) ++loader_open.graphs_made_on_main_thread;
  return platform::graph::CreateFilterGraph(outer, iid, out);
}

void OpenOnTheLoaderThread(ASyncLoadJob*) {
  int settings[3] = {};
  const std::u16string name(loader_open.file, loader_open.file + std::strlen(loader_open.file));
  loader_open.movie = OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr, 1);
  loader_open.done = true;
}

TEST_P(GraphMovie, AnOpenOnALoaderThreadHasItsFilterGraphMadeOnTheMainThread) {
  ASSERT_TRUE(platform::RegisterClassFactory(platform::CLSID_FilterGraph, CountedFilterGraph));
  loader_open.file = GetParam().file;
  loader_open.done = false;
  loader_open.graphs_made = loader_open.graphs_made_on_main_thread = 0;
  const bool ran = test::RunOnALoaderThread(OpenOnTheLoaderThread, loader_open.done);
  ASSERT_TRUE(platform::RegisterClassFactory(platform::CLSID_FilterGraph, platform::graph::CreateFilterGraph));
  ASSERT_TRUE(ran);
  const HandleValue movie = loader_open.movie;
  ASSERT_NE(movie, -1) << test::ReadText("Log.txt");
  EXPECT_EQ(loader_open.graphs_made, 1);
  EXPECT_EQ(loader_open.graphs_made_on_main_thread, 1);
  EXPECT_EQ(IsHandleASyncLoading(movie), 0) << "the open's load step ended with it";
  const MOVIEHANDLE* record = GetMovieHandleData(movie);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->graph_movie, nullptr) << "the filter graph plays it";
  EXPECT_EQ(GetMovieHandleTotalFrames(movie), kClipFrames);
  EXPECT_EQ(DeleteHandle(movie), 0);
}

/// Threads of this process.
size_t ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

TEST_P(GraphMovie, DeletingInMidPlayOrMidSeekNeitherHangsNorLeaks) {
  size_t threads = 0;
  for (int round = 0; round < 6; ++round) {
    if (round == 1) threads = ThreadCount();  // After the first round, whatever the system keeps for good.

    graph_ = LoadGraphFile(GetParam().file, 0);
    ASSERT_NE(graph_, -1);
    ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    for (int seek = 0; seek < round; ++seek)
      (void)SeekGraphMovie(graph_, (seek * 7 % kClipFrames) * PeriodMs());  // -1 for a graph without a movie.
    if (round % 2) WaitFor([&] { return ShownFrame() > 0; });
    if (round % 3 == 2) (void)StopGraphMovie(graph_, 0);  // -1 for a graph without a movie: nothing to stop.
    (void)DeleteGraphHandle(graph_);                      // A handle already gone is nothing to delete.
    graph_ = -1;
  }
  EXPECT_EQ(ThreadCount(), threads) << "a deleted movie leaves no thread of its graph behind";
}

TEST_P(GraphMovie, SeeksStopsAndPlaysAtAnyMomentOfAFrameNeverHang) {
  // Each seek flushes the graph while its threads deliver: one frame waits for its time, one falls due, one is
  // drawn. The pauses between seeks land anywhere within a frame's period.
  const ::test::HangGuard guard{std::chrono::seconds(120), "seeks of a playing movie"};
  graph_ = LoadGraphFile(GetParam().file, 0);
  ASSERT_NE(graph_, -1);
  const int movie = GetGraphData(graph_)->orig->movieHandle;
  ASSERT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
  std::mt19937 random{static_cast<uint32_t>(GetParam().rate)};
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  for (int seek = 0; seek < 400; ++seek) {
    ASSERT_EQ(SeekGraphMovie(graph_, below(kClipFrames * PeriodMs())), 0);
    EXPECT_EQ(AdvanceMovieFrame(movie, 0), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(below(PeriodMs() * 1000 / 4)));
    if (seek % 40 == 20) {
      EXPECT_EQ(StopGraphMovie(graph_, 0), 0);
      EXPECT_EQ(PlayGraphMovie(graph_, 3, 0), 0);
    }
  }
  ASSERT_EQ(SeekGraphMovie(graph_, 0), 0);
  EXPECT_TRUE(WaitFor([&] { return TellGraphMovieTime(graph_) >= 5 * PeriodMs(); })) << "it plays on";
  EXPECT_EQ(GetGraphMovieState(graph_), 1);
}

TEST_P(GraphMovie, ACutFileStillPlaysToItsEnd) {
  const auto whole = test::ReadFile(GetParam().file);
  test::WriteFile(GetParam().file, std::span{whole}.first(whole.size() * 2 / 3));
  graph_ = LoadGraphFile(GetParam().file, 0);
  if (graph_ == -1) GTEST_SKIP() << "the container refuses a cut file";  // Nothing to play, nothing to hang.
  ASSERT_EQ(PlayGraphMovie(graph_, 1, 0), 0);
  ASSERT_TRUE(WaitFor([&] { return GetGraphMovieState(graph_) == 0; }));
}

/// The filter graph's own movies, opened straight as Movie handles.
class GraphMovieOpen : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    ASSERT_EQ(InitMovieHandleType(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(TermMovieHandleType(), 0);
    SoftwareGraphics::TearDown();
  }

  /// Makes an MPEG-4 AVI at 10 frames a second from ffmpeg's `inputs`, rewrites its video stream header's scale and
  /// rate (32-bit, little-endian, 20 bytes into it) to claim `scale` / `rate` seconds a frame, and opens it; -1 when
  /// the open fails.
  static HandleValue OpenClaimingPeriod(const std::string& inputs, uint32_t scale, uint32_t rate) {
    test::RunCommand("ffmpeg -v error -y " + inputs + " -c:v mpeg4 made.avi");
    test::RunPython(R"(
import struct
data = bytearray(open('made.avi', 'rb').read())
header = data.find(b'strh') + 8
assert struct.unpack_from('<II', data, header + 20) == (1, 10)
struct.pack_into('<II', data, header + 20, )" +
                    std::to_string(scale) + ", " + std::to_string(rate) + R"()
open('claimed.avi', 'wb').write(data)
)");
    const int settings[3] = {};
    return OpenMovieHandle(-1, settings, u"claimed.avi", nullptr, 0, nullptr, nullptr, 0);
  }
};

TEST_F(GraphMovieOpen, AHeaderClaimingAHugeFrameIsRefusedBeforeAnyRoomIsTakenForIt) {
  test::RunCommand("ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=1 -c:v mjpeg clip.avi");
  // The main header's and the stream format's width and height (32-bit, little-endian) and every picture's frame
  // header (16-bit, big-endian) claim 16,000 x 16,000: its XRGB image alone would be some 1 GB, four times the
  // decoded-picture limit.
  test::RunPython(R"(
import struct
data = bytearray(open('clip.avi', 'rb').read())
main = data.find(b'avih') + 8
assert struct.unpack_from('<II', data, main + 32) == (64, 48)
struct.pack_into('<II', data, main + 32, 16000, 16000)
bitmap = data.find(b'strf') + 8
assert struct.unpack_from('<ii', data, bitmap + 4) == (64, 48)
struct.pack_into('<ii', data, bitmap + 4, 16000, 16000)
at = data.find(b'\xff\xc0')
while at >= 0:
    data[at + 5:at + 9] = (16000).to_bytes(2, 'big') * 2
    at = data.find(b'\xff\xc0', at + 2)
open('huge.avi', 'wb').write(data)
)");
  const int settings[3] = {};
  const long before = test::PeakResidentKiB(true);
  ASSERT_GT(before, 0);
  const HandleValue huge = OpenMovieHandle(-1, settings, u"huge.avi", nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(huge, -1);
  EXPECT_LT(test::PeakResidentKiB(false) - before, 64 * 1024) << "KiB held while refusing the file";
  if (huge != -1) (void)DeleteHandle(huge);  // the handle goes either way

  // The clip as made opens.
  const HandleValue movie = OpenMovieHandle(-1, settings, u"clip.avi", nullptr, 0, nullptr, nullptr, 0);
  ASSERT_NE(movie, -1);
  EXPECT_EQ(GetMovieHandleData(movie)->width, 64);
  EXPECT_EQ(DeleteHandle(movie), 0);
}

TEST_F(GraphMovieOpen, ANameTooLongForTheGraphIsRefusedRatherThanCutToAnotherFile) {
  // The name's first 1,535 units, all that the graph's path holds, name a playable clip; the whole name, one letter
  // longer, names a file that is no movie at all.
  std::string folder;
  for (int i = 0; i < 7; ++i) folder += std::string(200, char('a' + i)) + "/";
  folder += std::string(119, 'h') + "/";
  std::filesystem::create_directories(folder);
  test::RunCommand("ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=10:d=1 -c:v mpeg4 \"" + folder +
                   "clip.avi\"");
  const std::string whole = folder + "clip.avix";
  ASSERT_EQ(whole.size(), 1536u);
  test::WriteFile(whole, "no movie here");
  const std::u16string name(whole.begin(), whole.end());
  const int settings[3] = {};
  const HandleValue movie = OpenMovieHandle(-1, settings, name.c_str(), nullptr, 0, nullptr, nullptr, 0);
  EXPECT_EQ(movie, -1) << "the clip that the cut name would find is not the file asked for";
  if (movie != -1) (void)DeleteHandle(movie);  // the handle goes either way
}

TEST_F(GraphMovieOpen, APositionPastTheIntRangeOfMillisecondsIsToldAsItsEnd) {
  // A frame every 10^6 s: frame 25 then lies at 2.5 x 10^14 units of 100 ns, which times the sound's 44,100 frames a
  // second is past 2^63.
  const HandleValue movie = OpenClaimingPeriod(
      "-f lavfi -i color=c=gray:s=64x48:r=10:d=3 -f lavfi -i sine=frequency=440:duration=3 -c:a mp2", 1000000, 1);
  ASSERT_NE(movie, -1);
  MOVIEHANDLE& data = *GetMovieHandleData(movie);
  ASSERT_NE(data.graph_movie, nullptr);
  const struct { int frame, told_ms; } cases[] = {{2, 2000000000}, {25, INT32_MAX}};
  for (const auto& c : cases) {
    ASSERT_EQ(SeekGraphMovieFrame(data, c.frame), 0);
    EXPECT_EQ(TellGraphMovieTime(data), c.told_ms) << c.frame;
  }
  EXPECT_EQ(DeleteHandle(movie), 0);
}

// 500 small pictures, a key frame every 250.
constexpr const char* kFiveHundredFrames = "-f lavfi -i color=c=gray:s=32x32:r=10:d=50 -frames:v 500 -g 250";

TEST_F(GraphMovieOpen, AStopTimeTimesTheRatePastSixtyFourBitsStillCountsTheFrames) {
  // 2147483646 / 2147483647 frames a second: 500 frames last 5,000,000,002 units of 100 ns, which times the rate's
  // numerator is past 2^63.
  const HandleValue movie = OpenClaimingPeriod(kFiveHundredFrames, 2147483647, 2147483646);
  ASSERT_NE(movie, -1);
  ASSERT_NE(GetMovieHandleData(movie)->graph_movie, nullptr);
  // 5,000,000,002 x 2147483646 / (2147483647 x 10^7) = 499.99999997, truncated as every time in frames is.
  EXPECT_EQ(GetMovieHandleTotalFrames(movie), 499);
  EXPECT_EQ(DeleteHandle(movie), 0);
}

TEST_F(GraphMovieOpen, AMovieWhoseLastFramesLiePastTheEndOfTimeOpensSeeksAndPlaysUpToIt) {
  // A frame every 2147483647 s: frame 429 starts 9.2127 x 10^18 units of 100 ns in, one period short of 2^63, and
  // the 500 frames' duration lies past it.
  const HandleValue movie = OpenClaimingPeriod(kFiveHundredFrames, 2147483647, 1);
  ASSERT_NE(movie, -1);
  MOVIEHANDLE& data = *GetMovieHandleData(movie);
  ASSERT_NE(data.graph_movie, nullptr);
  // The duration is held at 2^63 - 1, which holds 429 whole periods of 21,474,836,470,000,000.
  EXPECT_EQ(GetMovieHandleTotalFrames(movie), 429);
  // A seek past the end stands at it; played from there, the pictures up to it are decoded and the last is shown.
  ASSERT_EQ(SeekGraphMovieFrame(data, 450), 0);
  EXPECT_EQ(TellGraphMovieTime(data), INT32_MAX);
  ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
  for (int advance = 0; advance < 20; ++advance) {
    EXPECT_EQ(AdvanceMovieFrame(movie, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(DeleteHandle(movie), 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, GraphMovie, ::testing::ValuesIn(kGraphClips),
                         [](const auto& info) { return std::string(info.param.codec); });

}  // namespace
}  // namespace ReZev
