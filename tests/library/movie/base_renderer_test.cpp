#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <thread>

#include "filter_fixture.h"
#include "library/base/system_functions.h"
#include "library/movie/quality_maths.h"
#include "library/movie/video_renderer.h"
#include "platform/system/event.h"
#include "support/fake_clock.h"
#include "support/hang_guard.h"

namespace ReZev::test {
namespace {

/// A reference clock that moves only when the test steps it, and sets each advise's event once its time comes.
class HandClock final : public D_IReferenceClock {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT GetTime(REFERENCE_TIME* out) override {
    std::lock_guard lock{mutex_};
    *out = now_;
    return S_OK;
  }
  HRESULT AdviseTime(REFERENCE_TIME base, REFERENCE_TIME offset, platform::Event* event, uintptr_t* cookie) override {
    std::lock_guard lock{mutex_};
    *cookie = ++last_cookie_;
    advises_[*cookie] = {base + offset, event};
    FireDue();
    return S_OK;
  }
  HRESULT Unadvise(uintptr_t cookie) override {
    std::lock_guard lock{mutex_};
    return advises_.erase(cookie) ? S_OK : S_FALSE;
  }
  void Step(REFERENCE_TIME to) {
    std::lock_guard lock{mutex_};
    now_ = to;
    FireDue();
  }
  size_t Pending() {
    std::lock_guard lock{mutex_};
    return advises_.size();
  }

 private:
  void FireDue() {
    for (auto it = advises_.begin(); it != advises_.end();) {
      if (it->second.first <= now_) {
        it->second.second->Set();
        it = advises_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::mutex mutex_;
  REFERENCE_TIME now_ = 0;
  uintptr_t last_cookie_ = 0;
  std::map<uintptr_t, std::pair<REFERENCE_TIME, platform::Event*>> advises_;
};

class CountingRenderer final : public D_CBaseVideoRenderer {
 public:
  CountingRenderer() : D_CBaseVideoRenderer(kTestClass) {}
  /// With `hold_after_wait`, a source thread whose render time came stays there until a flush has begun.
  void WaitEnds() override {
    if (!hold_after_wait) return;
    waited = true;
    while (!flush_started) std::this_thread::yield();
  }
  HRESULT FlushStarted() override {
    flush_started = true;
    return D_CBaseVideoRenderer::FlushStarted();
  }
  HRESULT DrawSample(D_IMediaSample* sample) override {
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    drawn_starts.push_back(start);
    // Drawing that costs real time makes the renderer's measured draw time count against late frames.
    if (slow_draw_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow_draw_ms));
    return S_OK;
  }
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override { return type->majortype == kVideo ? S_OK : S_FALSE; }
  [[nodiscard]] HRESULT Report(int32_t late) { return ReportQuality(late, 0); }
  std::vector<REFERENCE_TIME> drawn_starts;
  int slow_draw_ms = 0;
  std::atomic<bool> hold_after_wait{false}, waited{false}, flush_started{false};
};

constexpr REFERENCE_TIME kFrame = 100000;  // 10 ms.

struct Playback {
  Playback() {
    source.out->proposals = {MakeType(kVideo)};
    EXPECT_EQ(source.out->Connect(renderer.PinAt(0)->AsPin(), nullptr), S_OK);
    EXPECT_TRUE(Succeeded(renderer.JoinFilterGraph(&log, u"video")));
    EXPECT_TRUE(Succeeded(renderer.SetSyncSource(&clock)));
  }
  ~Playback() {
    // Teardown; what the test checks is checked above.
    (void)renderer.Stop();
    (void)source.out->Disconnect();
    renderer.PinAt(0)->Disconnect();
    (void)renderer.SetSyncSource(nullptr);  // Teardown; what the test checks is checked above.
    ReleaseMediaTypeContents(source.out->proposals[0]);
  }
  /// Sends one sample with the given times; Receive returns once it is drawn or dropped.
  HRESULT Send(REFERENCE_TIME start, REFERENCE_TIME end) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    sample->SetTime(&start, &end);
    const HRESULT result = source.out->DeliverSample(sample);
    sample->Release();
    return result;
  }
  int32_t Dropped() {
    int32_t n = -1;
    EXPECT_TRUE(Succeeded(renderer.get_FramesDroppedInRenderer(&n)));
    return n;
  }

  TwoPinFilter source{false, true};
  CountingRenderer renderer;
  HandClock clock;
  EventLog log;
};

template <typename Condition>
void WaitFor(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(VideoRenderer, ALateFrameIsDroppedAndTheNextOneShownAtOnce) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  FILTER_STATE state{};
  EXPECT_EQ(play.renderer.GetState(0, &state), S_OK) << "run straight from stopped, nothing is left to settle";
  EXPECT_EQ(state, State_Running);
  play.renderer.RenderedElsewhere(nullptr);  // Starts the draw-time measurement.
  play.renderer.slow_draw_ms = 30;

  EXPECT_EQ(play.Send(0, kFrame), S_OK);  // Due now.
  play.renderer.slow_draw_ms = 0;
  play.clock.Step(200 * 10000);  // The next frame is 200 ms late.
  EXPECT_EQ(play.Send(kFrame, 2 * kFrame), S_OK);
  EXPECT_EQ(play.Dropped(), 1);
  EXPECT_EQ(play.Send(200 * 10000 + 80000, 200 * 10000 + 80000 + kFrame), S_OK);  // On time after the drop.
  EXPECT_EQ(play.Dropped(), 1);
  ASSERT_EQ(play.renderer.drawn_starts.size(), 2u);
  EXPECT_EQ(play.renderer.drawn_starts[1], 200 * 10000 + 80000);
  int32_t drawn = 0;
  EXPECT_TRUE(Succeeded(play.renderer.get_FramesDrawn(&drawn)));
  EXPECT_EQ(drawn, 3);  // With the frame shown elsewhere.
}

TEST(VideoRenderer, AnEarlyFrameWaitsForTheClockAndCompletionIsSignalledOnce) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  HRESULT sent = E_FAIL;
  std::thread source{[&] { sent = play.Send(50 * kFrame, 51 * kFrame); }};
  WaitFor([&] { return play.clock.Pending() == 1; });
  EXPECT_TRUE(play.renderer.drawn_starts.empty());
  play.clock.Step(50 * kFrame);
  source.join();
  EXPECT_EQ(sent, S_OK);
  ASSERT_EQ(play.renderer.drawn_starts.size(), 1u);

  // The last frame ends 10 ms from now: completion is immediate, and a second end of stream adds nothing.
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 0);
  EXPECT_EQ(play.source.out->SendEndOfStream(), S_OK);
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 1);
  EXPECT_EQ(play.source.out->SendEndOfStream(), S_OK);
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 1);
  EXPECT_EQ(play.Send(60 * kFrame, 61 * kFrame), E_UNEXPECTED);  // After the end: one abort, no second completion.
  EXPECT_EQ(play.log.Count(EC_ERRORABORT), 1);
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 1);
}

TEST(VideoRenderer, ASampleEndingBeforeItStartsIsDroppedAndANewTypeIsAdopted) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  EXPECT_EQ(play.Send(2 * kFrame, kFrame), S_OK) << "dropped, not an error";
  EXPECT_TRUE(play.renderer.drawn_starts.empty());
  EXPECT_EQ(play.Dropped(), 1);
  EXPECT_EQ(play.log.Count(EC_ERRORABORT), 0);

  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(play.source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
  AM_MEDIA_TYPE changed = MakeType(kVideo, kPcm);
  sample->SetMediaType(&changed);
  EXPECT_EQ(play.source.out->DeliverSample(sample), S_OK);
  sample->Release();
  ReleaseMediaTypeContents(changed);
  EXPECT_EQ(play.renderer.drawn_starts.size(), 1u);
  EXPECT_EQ(play.renderer.InputPin()->ConnectionType().subtype, kPcm) << "the sample's type is the connection's now";
}

TEST(VideoRenderer, AStillLastingMinutesIsDrawnAndTheNextFrameToo) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  constexpr REFERENCE_TIME kFiveMinutes = 300 * REFERENCE_TIME{10000000};  // Beyond 32 bits of 100 ns.
  EXPECT_EQ(play.Send(0, kFiveMinutes), S_OK);
  play.clock.Step(kFiveMinutes);
  EXPECT_EQ(play.Send(kFiveMinutes + 80000, kFiveMinutes + 80000 + kFrame), S_OK);
  EXPECT_EQ(play.renderer.drawn_starts.size(), 2u);
  EXPECT_EQ(play.Dropped(), 0);
}

// Times at the ends of 64 bits, as a hostile stream may name them: the frame is the longest there is and long late,
// so it is drawn, not dropped for a duration or lateness that wrapped round.
TEST(VideoRenderer, AFrameSpanningTheWholeTimeRangeIsDrawn) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  constexpr REFERENCE_TIME kFirst = std::numeric_limits<REFERENCE_TIME>::min();
  constexpr REFERENCE_TIME kLast = std::numeric_limits<REFERENCE_TIME>::max();
  EXPECT_EQ(play.Send(kFirst, kLast), S_OK);
  ASSERT_EQ(play.renderer.drawn_starts.size(), 1u);
  EXPECT_EQ(play.Dropped(), 0);
}

TEST(VideoRenderer, CompletionFarAheadComesByTimerOnce) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  EXPECT_EQ(play.Send(0, 20 * kFrame), S_OK);  // Shown now, but it lasts 200 ms.
  EXPECT_EQ(play.source.out->SendEndOfStream(), S_OK);
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 0);
  play.clock.Step(20 * kFrame);
  WaitFor([&] { return play.log.Count(EC_COMPLETE) == 1; });
  EXPECT_TRUE(Succeeded(play.source.out->SendEndOfStream()));
  EXPECT_EQ(play.log.Count(EC_COMPLETE), 1);
}

TEST(VideoRenderer, AnEndBeyondTheTimersRangeWaitsRatherThanCompletingAtOnce) {
  struct Case {
    REFERENCE_TIME run_start, stop;
  };
  // Just past 2^31 ms, which a 32-bit count of milliseconds takes for a time long gone; and the latest stop time a
  // stream can name, whose sum with the run's start leaves 64 bits.
  constexpr Case kCases[] = {{0, (REFERENCE_TIME{1} << 31) * 10000 + 1000 * 10000},
                             {kFrame, std::numeric_limits<REFERENCE_TIME>::max()}};
  for (const Case& c : kCases) {
    Playback play;
    ASSERT_EQ(play.source.Run(c.run_start), S_OK);
    ASSERT_EQ(play.renderer.Run(c.run_start), S_OK);
    play.clock.Step(c.run_start);
    EXPECT_EQ(play.Send(0, c.stop), S_OK);
    ASSERT_EQ(play.renderer.drawn_starts.size(), 1u) << c.stop;
    EXPECT_EQ(play.source.out->SendEndOfStream(), S_OK);
    EXPECT_EQ(play.log.Count(EC_COMPLETE), 0) << "the end is weeks away, not past: " << c.stop;
  }
}

TEST(VideoRenderer, PauseSettlesOnItsFirstSampleAndStopReleasesAWaitingSource) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  EXPECT_EQ(play.renderer.Pause(), S_FALSE);
  FILTER_STATE state{};
  EXPECT_EQ(play.renderer.GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
  HRESULT sent = E_FAIL;
  std::thread source{[&] { sent = play.Send(5 * kFrame, 6 * kFrame); }};
  EXPECT_EQ(play.renderer.GetState(0xFFFFFFFF, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  EXPECT_TRUE(play.renderer.HoldsSample());
  EXPECT_TRUE(play.renderer.drawn_starts.empty());

  EXPECT_EQ(play.renderer.Stop(), S_OK);  // The source thread is waiting for its time: Stop lets it go.
  source.join();
  EXPECT_EQ(sent, S_OK);
  EXPECT_TRUE(play.renderer.drawn_starts.empty());
  EXPECT_FALSE(play.renderer.HoldsSample());
}

TEST(VideoRenderer, TheFrameHeldInPauseIsDrawnWhenTheClockReachesItAfterRun) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  EXPECT_EQ(play.renderer.Pause(), S_FALSE);
  HRESULT sent = E_FAIL;
  std::thread source{[&] { sent = play.Send(5 * kFrame, 6 * kFrame); }};
  FILTER_STATE state{};
  EXPECT_EQ(play.renderer.GetState(0xFFFFFFFF, &state), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  WaitFor([&] { return play.clock.Pending() == 1; });
  EXPECT_TRUE(play.renderer.drawn_starts.empty());
  play.clock.Step(5 * kFrame - 80000);  // Due 8 ms before its time.
  source.join();
  EXPECT_EQ(sent, S_OK);
  ASSERT_EQ(play.renderer.drawn_starts.size(), 1u);
  EXPECT_EQ(play.renderer.drawn_starts[0], 5 * kFrame);

  // A sample without times is drawn at once.
  D_IMediaSample* untimed = nullptr;
  ASSERT_EQ(play.source.out->GetOutputBuffer(&untimed, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(play.source.out->DeliverSample(untimed), S_OK);
  untimed->Release();
  EXPECT_EQ(play.renderer.drawn_starts.size(), 2u);
}

TEST(VideoRenderer, FramesAreShown8msEarlyOnlyFrom8msOn) {
  {
    Playback play;
    ASSERT_EQ(play.source.Run(0), S_OK);
    ASSERT_EQ(play.renderer.Run(0), S_OK);
    EXPECT_EQ(play.Send(80000, 80000 + kFrame), S_OK);  // Due at 0: drawn while the clock stands at 0.
    EXPECT_EQ(play.renderer.drawn_starts.size(), 1u);
  }
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  std::thread source{[&] { play.Send(50000, 50000 + kFrame); }};
  WaitFor([&] { return play.clock.Pending() == 1; });
  play.clock.Step(49999);
  EXPECT_EQ(play.clock.Pending(), 1u) << "not biased: still waiting for its own time";
  play.clock.Step(50000);
  source.join();
  EXPECT_EQ(play.renderer.drawn_starts.size(), 1u);
}

TEST(VideoRenderer, DeletedWhileASourceWaitsNeitherHangsNorLeaks) {
  for (int round = 0; round < 3; ++round) {
    auto play = std::make_unique<Playback>();
    ASSERT_EQ(play->source.Run(0), S_OK);
    ASSERT_EQ(play->renderer.Run(0), S_OK);
    std::thread source{[&] { play->Send(90 * kFrame, 91 * kFrame); }};
    WaitFor([&] { return play->clock.Pending() == 1; });
    if (round == 1) play->renderer.PinAt(0)->BeginFlush();
    EXPECT_EQ(play->renderer.Stop(), S_OK);
    source.join();
    play.reset();
  }
}

TEST(VideoRenderer, AFlushAsAFrameFallsDueReleasesTheSourceThread) {
  // The source thread's wait has ended with its frame due, and the flush (a seek) comes before it draws.
  // What both threads use is shared with them, so that a deadlock fails the test and leaves them hanging.
  auto play = std::make_shared<Playback>();
  play->renderer.hold_after_wait = true;
  ASSERT_EQ(play->source.Run(0), S_OK);
  ASSERT_EQ(play->renderer.Run(0), S_OK);
  auto sent = std::make_shared<std::atomic<HRESULT>>(E_FAIL);
  std::thread source{[play, sent] { *sent = play->Send(5 * kFrame, 6 * kFrame); }};
  WaitFor([&] { return play->clock.Pending() == 1; });
  play->clock.Step(5 * kFrame);
  WaitFor([&] { return play->renderer.waited.load(); });
  if (!::test::ReturnsWithin(std::chrono::seconds(5), [play] { play->renderer.PinAt(0)->BeginFlush(); })) {
    source.detach();
    FAIL() << "the flush waits for the source thread, which waits for the flush's lock";
  }
  source.join();
  EXPECT_EQ(*sent, S_OK);
  EXPECT_TRUE(play->renderer.drawn_starts.empty()) << "the flush dropped the frame";
  EXPECT_EQ(play->renderer.PinAt(0)->EndFlush(), S_OK);
  play->renderer.hold_after_wait = false;
  play->clock.Step(6 * kFrame);
  EXPECT_EQ(play->Send(6 * kFrame, 7 * kFrame), S_OK);
  EXPECT_EQ(play->renderer.drawn_starts.size(), 1u) << "a frame after the flush is shown";
}

/// Counts the references the renderer holds on it.
class CountedQualitySink final : public D_IQualityControl {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  HRESULT Notify(D_IBaseFilter*, Quality) override { return S_OK; }
  HRESULT SetSink(D_IQualityControl*) override { return S_OK; }
  int references = 0;
};

/// Keeps the quality messages it is sent.
class QualityRecorder final : public D_IQualityControl {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Notify(D_IBaseFilter*, Quality quality) override {
    messages.push_back(quality);
    return S_OK;
  }
  HRESULT SetSink(D_IQualityControl*) override { return S_OK; }
  std::vector<Quality> messages;
};

TEST(VideoRenderer, QualityMessagesAskForFewerFramesTheLaterTheyCome) {
  QualityRecorder upstream;  // Outlives the connection, whose end lets go of it.
  Playback play;
  EXPECT_TRUE(Succeeded(play.renderer.SetSink(&upstream)));
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  EXPECT_EQ(play.Send(0, kFrame), S_OK);  // No frame rate known yet: full rate.
  // Late by 0.3 s and by 0.8 s, counting the 8 ms display bias.
  struct Lateness {
    REFERENCE_TIME start, now;
    int32_t proportion;
  };
  for (const auto& [start, now, proportion] :
       {Lateness{2 * kFrame, 3120000, 700}, Lateness{3 * kFrame, 8220000, 500}}) {
    play.clock.Step(now);
    EXPECT_EQ(play.Send(start, start + kFrame), S_OK);
    ASSERT_FALSE(upstream.messages.empty());
    EXPECT_EQ(upstream.messages.back().Proportion, proportion) << start;
    EXPECT_EQ(upstream.messages.back().TimeStamp, now);
  }
  ASSERT_EQ(upstream.messages.size(), 3u);
  EXPECT_EQ(upstream.messages[0].Proportion, 1000);
  EXPECT_EQ(play.renderer.drawn_starts.size(), 3u) << "late frames are still drawn while drawing costs nothing";
}

TEST(VideoRenderer, ADrawHeldUpForMinutesCountsAsALongDrawNotANegativeOne) {
  ::test::FakeMillisecondClock fake_clock{0};
  // Two draws of the same length: the first only sets the last draw, the second makes the average a quarter of it,
  // and a quality message adds half the average to the lateness. Each draw starts a second before the counter wraps.
  // A draw counts for at most 2^31 / 4 units of 100 ns, 53,687 ms.
  struct Draw {
    uint64_t milliseconds;
    int32_t late;
  };
  for (const auto& [milliseconds, late] :
       {Draw{40, 400000 / 8}, Draw{53687, 536870000 / 8}, Draw{120000, 536870000 / 8}, Draw{250000, 536870000 / 8}}) {
    QualityRecorder upstream;  // Outlives the renderer, which lets go of it.
    CountingRenderer renderer;
    EXPECT_TRUE(Succeeded(renderer.SetSink(&upstream)));
    for (int draw = 0; draw < 2; ++draw) {
      fake_clock.Set(0x7FFFFFFF - 1000);
      renderer.RenderBegins(nullptr);
      fake_clock.Advance(milliseconds);
      renderer.RenderEnds(nullptr);
    }
    EXPECT_EQ(renderer.Report(0), S_OK);
    ASSERT_EQ(upstream.messages.size(), 1u);
    EXPECT_EQ(upstream.messages[0].Late, late) << milliseconds;
  }
}

TEST(VideoRenderer, AQualitySinkIsReleasedOnceForEachTimeItWasSet) {
  CountedQualitySink first, second;
  {
    Playback play;
    EXPECT_TRUE(Succeeded(play.renderer.SetSink(&first)));
    EXPECT_TRUE(Succeeded(play.renderer.SetSink(&second)));
    EXPECT_EQ(first.references, 0);
    EXPECT_EQ(second.references, 1);
  }  // Breaking the connection lets the sink go.
  EXPECT_EQ(second.references, 0);
}

TEST(VideoRenderer, RunWithoutAnInputCompletesAtOnce) {
  CountingRenderer renderer;
  EventLog log;
  EXPECT_TRUE(Succeeded(renderer.JoinFilterGraph(&log, u"video")));
  EXPECT_EQ(renderer.Run(0), S_OK);
  EXPECT_EQ(log.Count(EC_COMPLETE), 1);
  D_IPin* pin = nullptr;
  EXPECT_EQ(renderer.FindPin(u"in", &pin), VFW_E_NOT_FOUND);
  EXPECT_EQ(renderer.FindPin(u"In", &pin), S_OK);
  (void)renderer.JoinFilterGraph(nullptr, nullptr);  // Teardown; what the test checks is checked above.
  EXPECT_EQ(log.Count(EC_WINDOW_DESTROYED), 1);
}

TEST(VideoRenderer, QualityFiguresFollowTheirRules) {
  struct Throttle {
    int32_t proportion, sleep_ms;
  };
  CountingRenderer renderer;
  for (const auto& [proportion, sleep_ms] :
       {Throttle{1000, 0}, Throttle{900, 3}, Throttle{500, 25}, Throttle{0, 199}}) {
    EXPECT_TRUE(Succeeded(renderer.Notify(nullptr, Quality{Famine, proportion, 0, 0})));
    EXPECT_EQ(renderer.Throttle() / 10000, sleep_ms) << proportion;
  }
  EXPECT_TRUE(Succeeded(renderer.Notify(nullptr, Quality{Famine, -500, 0, 0})));
  EXPECT_GT(renderer.Throttle(), 0);

  EXPECT_EQ(IntSqrt(0), 0);
  EXPECT_EQ(IntSqrt(144), 12);
  EXPECT_EQ(IntSqrt(0x40000001u), 0x8000);
  EXPECT_EQ(MulAddDiv64(INT64_MAX, 4, 0, 2), INT64_MAX);
  EXPECT_EQ(MulAddDiv64(3000000000LL, 3000000000LL, 0, 3), 3000000000000000000LL);

  int32_t jitter = -1;
  EXPECT_EQ(renderer.get_Jitter(&jitter), S_OK);
  EXPECT_EQ(jitter, 0);  // No clock.
}

TEST(VideoRenderer, SyncOffsetFiguresComeFromTheLatenessOfDrawnFrames) {
  Playback play;
  ASSERT_EQ(play.source.Run(0), S_OK);
  ASSERT_EQ(play.renderer.Run(0), S_OK);
  // Each frame is drawn 10 ms after its start, 18 ms once the 8 ms display bias applies (from the second on).
  // The first two drawn frames do not count, so four offsets of 18 ms are summed over 5 intervals:
  // average 72 / 5 = 14, deviation sqrt((4 * 18 * 18 - 72 * 72 / 5) / 4) = sqrt(65) = 8.
  for (int i = 0; i < 6; ++i) {
    play.clock.Step(i * kFrame + kFrame);
    EXPECT_EQ(play.Send(i * kFrame, (i + 1) * kFrame), S_OK);
  }
  int32_t deviation = -1, average = -1;
  EXPECT_EQ(play.renderer.get_DevSyncOffset(&deviation), S_OK);
  EXPECT_EQ(play.renderer.get_AvgSyncOffset(&average), S_OK);
  EXPECT_EQ(deviation, 8);
  EXPECT_EQ(average, 14);

  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(play.renderer.Stop(), S_OK);
  int32_t rate = -1, later = -1;
  EXPECT_EQ(play.renderer.get_AvgFrameRate(&rate), S_OK);
  EXPECT_GT(rate, 0);
  EXPECT_LE(rate, 6 * 100000 / 20) << "six frames in at least 20 ms";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Succeeded(play.renderer.get_AvgFrameRate(&later)));
  EXPECT_EQ(later, rate) << "the streaming period is frozen when streaming ends";
}

}  // namespace
}  // namespace ReZev::test
