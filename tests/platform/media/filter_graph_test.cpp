#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/graph_manager.h"
#include "platform/media/graph_parts.h"
#include "platform/system/event.h"
#include "support/files.h"
#include "support/no_new_threads.h"

namespace platform {
namespace {

template <typename T>
struct Face {
  T* p = nullptr;
  ~Face() {
    if (p) p->Release();
  }
  void** Out() { return reinterpret_cast<void**>(&p); }
  T* operator->() const { return p; }
};

/// A graph with a null renderer added to take the pictures.
struct NullGraph {
  NullGraph() {
    EXPECT_EQ(CreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, builder.Out()), S_OK);
    EXPECT_EQ(CreateInstance(CLSID_NullRenderer, nullptr, IID_IBaseFilter, pictures.Out()), S_OK);
    EXPECT_EQ(builder->AddFilter(pictures.p, u"Pictures"), S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaControl, control.Out()), S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaSeeking, seeking.Out()), S_OK);
    EXPECT_EQ(builder->QueryInterface(IID_IMediaEvent, events.Out()), S_OK);
  }
  ~NullGraph() {
    if (control.p) control->Stop();
  }
  /// The events that arrive within `ms`, counted by code.
  int CountWithin(int32_t wanted, int ms) {
    int count = 0;
    for (;;) {
      int32_t code = 0;
      intptr_t p1 = 0, p2 = 0;
      if (Failed(events->GetEvent(&code, &p1, &p2, ms))) return count;
      count += code == wanted;
    }
  }

  Face<D_IGraphBuilder> builder;
  Face<D_IBaseFilter> pictures;
  Face<D_IMediaControl> control;
  Face<D_IMediaSeeking> seeking;
  Face<D_IMediaEvent> events;
};

/// A filter without pins that takes every state but the one it is told to refuse.
class RefusingFilter final : public D_IBaseFilter {
 public:
  explicit RefusingFilter(FILTER_STATE refused) : refused_(refused) {}
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!(iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist))
      return E_NOINTERFACE;
    *out = static_cast<D_IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override { return --references_; }
  HRESULT GetClassID(CLSID* out) override {
    *out = GUID_NULL;
    return S_OK;
  }
  HRESULT Stop() override { return Become(State_Stopped); }
  HRESULT Pause() override { return Become(State_Paused); }
  HRESULT Run(REFERENCE_TIME) override { return Become(State_Running); }
  HRESULT GetState(uint32_t, FILTER_STATE* out) override {
    *out = state_;
    return S_OK;
  }
  HRESULT SetSyncSource(D_IReferenceClock*) override { return S_OK; }
  HRESULT GetSyncSource(D_IReferenceClock** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT EnumPins(D_IEnumPins**) override { return E_NOTIMPL; }
  HRESULT FindPin(const char16_t*, D_IPin**) override { return VFW_E_NOT_FOUND; }
  HRESULT QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
  HRESULT JoinFilterGraph(D_IFilterGraph*, const char16_t*) override { return S_OK; }
  HRESULT QueryVendorInfo(char16_t**) override { return E_NOTIMPL; }

  FILTER_STATE state_ = State_Stopped;

 private:
  HRESULT Become(FILTER_STATE state) {
    if (state == refused_) return E_FAIL;
    state_ = state;
    return S_OK;
  }
  FILTER_STATE refused_;
  uint32_t references_ = 1;
};

// A size that no other task block of a connection has.
constexpr uint32_t kOddFormatBytes = graph::kWaveFormatBytes + 5;

/// A filter with one output pin that proposes 16-bit PCM with a format block of kOddFormatBytes. Making its
/// first proposals set the task memory short for that size, so that the blocks refused are the connection's own
/// copies: the first the input pin's, the second the output pin's.
class PcmSource final : public graph::FilterBase {
 public:
  explicit PcmSource(int spared) : FilterBase(GUID_NULL), out_(*this, spared) {}
  std::span<graph::Pin* const> Pins() override { return {pins_, 1}; }
  graph::OutputPin& Out() { return out_; }

 private:
  class PcmPin final : public graph::OutputPin {
   public:
    PcmPin(FilterBase& filter, int spared) : OutputPin(filter, u"Out"), spared_(spared) {}
    std::vector<graph::MediaType> Proposals() override {
      std::vector<graph::MediaType> types{graph::PcmType(22050, 1)};
      std::vector<uint8_t> block(kOddFormatBytes, 0);
      std::memcpy(block.data(), types[0].type.pbFormat, graph::kWaveFormatBytes);
      types[0].SetFormat(block.data(), kOddFormatBytes);
      if (spared_ >= 0) {  // Only the first connection runs short.
        g_TaskMemoryShortage.spared = spared_;
        g_TaskMemoryShortage.bytes = kOddFormatBytes;
        spared_ = -1;
      }
      return types;
    }
    ALLOCATOR_PROPERTIES BufferNeeds() override { return {2, 4096, 1, 0}; }

   private:
    int spared_;
  };
  PcmPin out_;
  graph::Pin* pins_[1] = {&out_};
};

TEST(FilterGraph, AConnectionWhoseTypeCannotBeCopiedWholeIsRefusedOnBothSides) {
  // Spared 0: the input pin's copy is refused; spared 1: the output pin's, after the input took its own.
  for (const int spared : {0, 1}) {
    auto* source = new PcmSource(spared);
    graph::FilterBase* renderer = graph::MakeAudioRenderer();
    ASSERT_NE(renderer, nullptr);
    D_IPin* input = renderer->Pins()[0];
    EXPECT_EQ(source->Out().Connect(input, nullptr), E_OUTOFMEMORY) << spared;
    g_TaskMemoryShortage.bytes = 0;
    EXPECT_FALSE(source->Out().IsConnected()) << spared;
    EXPECT_FALSE(renderer->Pins()[0]->IsConnected()) << spared << ": the renderer keeps no half connection";
    // With the memory back, the same proposal connects.
    EXPECT_EQ(source->Out().Connect(input, nullptr), S_OK) << spared;
    EXPECT_EQ(source->Out().ConnectionType().cbFormat, kOddFormatBytes);
    EXPECT_EQ(source->Out().Disconnect(), S_OK);
    EXPECT_EQ(input->Disconnect(), S_OK);
    (void)renderer->Release();  // Counts, not statuses.
    (void)source->Release();
  }
}

// A start-only time ends at the next tick; at the end of time there is none, and the end stays there.
TEST(FilterGraph, APoolSamplesStartOnlyTimeEndsAtTheNextTickHeldAtTheEndOfTime) {
  graph::SamplePool* pool = graph::SamplePool::Make();
  ASSERT_NE(pool, nullptr);
  ALLOCATOR_PROPERTIES asked{1, 16, 1, 0}, granted{};
  ASSERT_EQ(pool->SetProperties(&asked, &granted), S_OK);
  ASSERT_EQ(pool->Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(pool->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  struct Case {
    REFERENCE_TIME start, end;
  };
  const Case cases[] = {{5, 6}, {-1, 0}, {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()}};
  for (const auto& c : cases) {
    REFERENCE_TIME start = c.start, got_start = 0, got_end = 0;
    ASSERT_EQ(sample->SetTime(&start, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&got_start, &got_end), VFW_S_NO_STOP_TIME) << c.start;
    EXPECT_EQ(got_start, c.start);
    EXPECT_EQ(got_end, c.end) << c.start;
  }
  (void)sample->Release();  // Counts, not statuses.
  (void)pool->Decommit();   // Teardown; what the test checks is checked above.
  (void)pool->Release();    // Counts, not statuses.
}

void MakeAvi(const char* file) {
  test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:r=10:d=1 -f lavfi -i sine=duration=1 "
      "-c:v mpeg4 -c:a mp2 " +
      std::string(file));
}

TEST(FilterGraph, MakesOnlyItsOwnClassesAndNeverTheFilterMapper) {
  Face<D_IGraphBuilder> builder;
  ASSERT_EQ(CreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, builder.Out()), S_OK);
  Face<D_IUnknown> aggregated;
  EXPECT_EQ(CreateInstance(CLSID_FilterGraph, builder.p, IID_IUnknown, aggregated.Out()), E_INVALIDARG);
  Face<D_IUnknown> mapper;
  EXPECT_EQ(CreateInstance(CLSID_FilterMapper, nullptr, IID_IUnknown, mapper.Out()), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(mapper.p, nullptr);
}

TEST(FilterGraph, RendersOnlyAviAndMpegFilesThatSomethingTakesThePicturesOf) {
  test::WriteFile("broken.png", test::ToBytes("\x89PNG\r\n\x1a\n broken"));
  test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:r=10:d=1 -c:v mpeg4 clip.mp4");
  NullGraph graph;
  for (const char16_t* file : {u"broken.png", u"clip.mp4", u"missing.avi"})
    EXPECT_EQ(graph.builder->RenderFile(file, nullptr), VFW_E_UNSUPPORTED_STREAM);

  MakeAvi("clip.avi");
  Face<D_IGraphBuilder> bare;
  ASSERT_EQ(CreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, bare.Out()), S_OK);
  EXPECT_EQ(bare->RenderFile(u"clip.avi", nullptr), VFW_E_CANNOT_RENDER) << "nothing takes the pictures";
  Face<D_IEnumFilters> left;
  ASSERT_EQ(bare->EnumFilters(reinterpret_cast<D_IEnumFilters**>(left.Out())), S_OK);
  D_IBaseFilter* any = nullptr;
  uint32_t fetched = 0;
  EXPECT_EQ(left->Next(1, &any, &fetched), S_FALSE) << "the source goes again";
}

// The header names a frame of 16384 x 8192, which the decoder opens but the player never shows: the source refuses
// it before sizing its buffers by it, even for a renderer that takes any picture.
TEST(FilterGraph, AFileNamingAFrameLargerThanThePlayerShowsIsRefused) {
  // Raw pictures: the decoder takes the frame's size from the header alone.
  test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:r=10:d=1 -c:v rawvideo -pix_fmt yuv420p huge.avi");
  test::Bytes bytes = test::ReadFile("huge.avi");
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  const size_t strf = text.find("strf");  // The video stream's format comes first.
  ASSERT_NE(strf, std::string_view::npos);
  const auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<std::byte>(value >> (8 * i));
  };
  put32(strf + 12, 16384);  // biWidth, after the chunk's size and biSize.
  put32(strf + 16, 8192);   // biHeight.
  test::WriteFile("huge.avi", bytes);
  NullGraph graph;
  EXPECT_EQ(graph.builder->RenderFile(u"huge.avi", nullptr), VFW_E_UNSUPPORTED_STREAM);
}

TEST(FilterGraph, SegmentTimesAreScaledByTheRateAndHeldWithinRange) {
  constexpr REFERENCE_TIME kMax = std::numeric_limits<REFERENCE_TIME>::max();
  constexpr REFERENCE_TIME kMin = std::numeric_limits<REFERENCE_TIME>::min();
  const struct {
    REFERENCE_TIME media, start;
    double rate;
    REFERENCE_TIME expected;
  } cases[] = {
      {3000000, 1000000, 2.0, 1000000},  // Two seconds of media in one at double speed.
      {3000000, 1000000, 0.0, 2000000},  // No rate counts as 1.
      {2, 1, 1e-300, kMax},              // A crawling rate names a time beyond the range.
      {1, 2, 1e-300, kMin},
      {kMax, kMin, 1.0, kMax},  // The difference itself leaves 64 bits.
      {kMin, kMax, 1.0, kMin},
  };
  for (const auto& c : cases)
    EXPECT_EQ(graph::SegmentStreamTime(c.media, c.start, c.rate), c.expected)
        << c.media << " " << c.start << " " << c.rate;
}

// An advise whose offset runs past the end of the range is due never, not at once: the near one after it comes
// first and the far one is still waiting.
TEST(FilterGraph, AnAdviseBeyondTheEndOfTimeIsNeverDue) {
  D_IReferenceClock* clock = graph::MakeSystemClock();
  ASSERT_NE(clock, nullptr);
  REFERENCE_TIME now = 0;
  ASSERT_EQ(clock->GetTime(&now), S_OK);
  Event far, near;
  uintptr_t far_cookie = 0, near_cookie = 0;
  ASSERT_EQ(clock->AdviseTime(std::numeric_limits<REFERENCE_TIME>::max(), 1, &far, &far_cookie), S_OK);
  ASSERT_EQ(clock->AdviseTime(now, 0, &near, &near_cookie), S_OK);
  EXPECT_TRUE(near.Wait());
  EXPECT_FALSE(far.Wait(0)) << "the far advise wrapped round to a time long past";
  EXPECT_EQ(clock->Unadvise(far_cookie), S_OK);
  (void)clock->Release();  // The count left is nobody's business once the test lets go.
}

TEST(FilterGraph, CompletesOnceWhenEveryRendererHasAndStandsAtTheStopTime) {
  MakeAvi("clip.avi");
  NullGraph graph;
  ASSERT_EQ(graph.builder->RenderFile(u".\\clip.avi", nullptr), S_OK) << "either separator";
  int64_t stop = 0, frames = 0;
  ASSERT_EQ(graph.seeking->GetStopPosition(&stop), S_OK);
  EXPECT_NEAR(static_cast<double>(stop), 1e7, 1e5);
  ASSERT_EQ(graph.seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  graph.seeking->GetStopPosition(&frames);
  EXPECT_EQ(frames, 10);
  ASSERT_EQ(graph.seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);

  ASSERT_EQ(graph.control->Run(), S_OK);
  int32_t code = 0;
  ASSERT_EQ(graph.events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  int64_t position = 0;
  graph.seeking->GetCurrentPosition(&position);
  EXPECT_EQ(position, stop);
  EXPECT_EQ(graph.CountWithin(EC_COMPLETE, 300), 0) << "one completion for the graph";

  // A seek back starts the streams over; the graph completes again, once.
  int64_t half = stop / 2;
  ASSERT_EQ(graph.seeking->SetPositions(&half, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  graph.seeking->GetCurrentPosition(&position);
  EXPECT_GE(position, half);
  EXPECT_LT(position, stop);
  ASSERT_EQ(graph.events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(graph.CountWithin(EC_COMPLETE, 300), 0);
}

// The clock and each stream need a thread of their own: without one the graph is not made, or the run fails and
// leaves the source stopped, so that a run with threads back plays the file through.
TEST(FilterGraph, AGraphOrARunThatGetsNoThreadFailsAndARunLaterPlays) {
  MakeAvi("clip.avi");
  {
    const test::NoNewThreads none;
    ASSERT_TRUE(none.ok());
    Face<D_IGraphBuilder> builder;
    EXPECT_EQ(CreateInstance(CLSID_FilterGraph, nullptr, IID_IGraphBuilder, builder.Out()), E_OUTOFMEMORY);
    EXPECT_EQ(builder.p, nullptr);
  }
  NullGraph graph;
  ASSERT_EQ(graph.builder->RenderFile(u"clip.avi", nullptr), S_OK);
  {
    const test::NoNewThreads none;
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(Failed(graph.control->Run()));
  }
  ASSERT_EQ(graph.control->Stop(), S_OK);
  ASSERT_EQ(graph.control->Run(), S_OK);
  int32_t code = 0;
  ASSERT_EQ(graph.events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

TEST(FilterGraph, PausingFreezesThePositionAndStoppingKeepsIt) {
  MakeAvi("clip.avi");
  NullGraph graph;
  ASSERT_EQ(graph.builder->RenderFile(u"clip.avi", nullptr), S_OK);
  ASSERT_EQ(graph.control->Run(), S_OK);
  int64_t position = 0;
  for (int i = 0; i < 10000 && position < 2000000; ++i) {
    graph.seeking->GetCurrentPosition(&position);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(position, 2000000);
  ASSERT_EQ(graph.control->Pause(), S_OK);
  int64_t paused = 0, later = 0;
  graph.seeking->GetCurrentPosition(&paused);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  graph.seeking->GetCurrentPosition(&later);
  EXPECT_EQ(later, paused);
  FILTER_STATE state{};
  EXPECT_EQ(graph.control->GetState(1000, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  ASSERT_EQ(graph.control->Stop(), S_OK);
  graph.seeking->GetCurrentPosition(&later);
  EXPECT_EQ(later, paused);
  EXPECT_EQ(graph.builder->RemoveFilter(graph.pictures.p), S_OK);
}

// A rate so high that one tick of the clock covers the whole film stands at the stop, not at a time cast from beyond
// the range.
TEST(FilterGraph, AtAHugeRateThePositionIsTheStop) {
  MakeAvi("clip.avi");
  NullGraph graph;
  ASSERT_EQ(graph.builder->RenderFile(u"clip.avi", nullptr), S_OK);
  int64_t stop = 0;
  ASSERT_EQ(graph.seeking->GetStopPosition(&stop), S_OK);
  ASSERT_EQ(graph.control->Run(), S_OK);
  ASSERT_EQ(graph.seeking->SetRate(1e300), S_OK);
  int64_t position = 0;
  for (int i = 0; i < 10000 && position != stop; ++i) {
    ASSERT_EQ(graph.seeking->GetCurrentPosition(&position), S_OK);
    ASSERT_GE(position, 0) << "a time wrapped past the range";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(position, stop);
}

TEST(FilterGraph, AStateChangeAsksEveryFilterAndAnswersWithTheFirstRefusal) {
  for (const FILTER_STATE refused : {State_Paused, State_Running, State_Stopped}) {
    NullGraph graph;
    RefusingFilter stubborn{refused};
    ASSERT_EQ(graph.builder->AddFilter(&stubborn, u"Stubborn"), S_OK);
    const HRESULT paused = graph.control->Pause();
    EXPECT_EQ(paused, refused == State_Paused ? E_FAIL : S_OK) << refused;
    const HRESULT ran = graph.control->Run();
    EXPECT_EQ(ran, refused == State_Running ? E_FAIL : S_OK) << refused;
    FILTER_STATE renderer = State_Stopped;
    EXPECT_EQ(graph.pictures->GetState(0, &renderer), S_OK);
    EXPECT_EQ(renderer, State_Running) << "a refusing filter keeps none of the others from running";
    EXPECT_EQ(graph.control->Stop(), refused == State_Stopped ? E_FAIL : S_OK) << refused;
    EXPECT_EQ(graph.builder->RemoveFilter(&stubborn), S_OK);
  }
}

}  // namespace
}  // namespace platform
