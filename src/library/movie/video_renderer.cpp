/*
 * Decides for a video frame whether to draw it now, hold it for its time or drop it, and keeps the
 * averages and sums behind that choice. DrawDecision measures the sample against the clock, has
 * ReportQuality tell the supplier, and answers S_OK, S_FALSE or a failure. It leaves lateness_ and
 * frame_time_ for LogFrameTiming, whose sums the getters read under the interface lock.
 * RenderBegins and RenderEnds time the draw, and the resulting render_average_ feeds later
 * decisions.
 */
#include "library/movie/video_renderer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>

#include "library/base/clock.h"
#include "library/movie/quality_maths.h"

namespace ReZev {
namespace {

constexpr REFERENCE_TIME kDisplayBias = 80000;       // 8 ms: frames are shown a little before their time.
constexpr int64_t kLateClamp = 500000000;            // 50 s.
constexpr int32_t kMaxFrameTime = 10000000;          // 1 s.
constexpr int32_t kWaitAverageWorthKeeping = 80000;  // 8 ms.
constexpr int32_t kTooEarlyToHurry = -9000000;       // 0.9 s early.
constexpr int32_t kUnitsPerMs = 10000;
/// Four of these in 100-ns units still fit 32 bits: the render average adds a draw to three times itself.
constexpr int32_t kLongestDrawMs = INT32_MAX / 4 / kUnitsPerMs;

[[nodiscard]] uint32_t NowMs() { return static_cast<uint32_t>(GetMilliSecondCounter()); }

// The limit must itself fit in 32 bits, or the cast would change a clamped value.
[[nodiscard]] int32_t Clamp32(int64_t value, int64_t limit) {
  return static_cast<int32_t>(std::clamp(value, -limit, limit));
}

// Sample times are the stream's own, anywhere in 64 bits: their differences and sums are taken wide and held at the
// ends of the range rather than wrapping round to a time on the other side.
[[nodiscard]] int64_t Held(__int128 value) {
  return static_cast<int64_t>(
      std::clamp<__int128>(value, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}
[[nodiscard]] int64_t Difference(int64_t a, int64_t b) { return Held(static_cast<__int128>(a) - b); }
[[nodiscard]] int64_t Sum(int64_t a, int64_t b) { return Held(static_cast<__int128>(a) + b); }

void SleepMs(int32_t ms) {
  if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

D_CBaseVideoRenderer::D_CBaseVideoRenderer(const CLSID& clsid, D_IUnknown* outer) : D_CBaseRenderer(clsid, outer) {
  (void)ResetQualityFigures();  // Always S_OK.
}

HRESULT D_CBaseVideoRenderer::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IQualProp) return GetInterface(static_cast<D_IQualProp*>(this), out);
  if (iid == IID_IQualityControl) return GetInterface(static_cast<D_IQualityControl*>(this), out);
  return D_CBaseRenderer::InnerQueryInterface(iid, out);
}

HRESULT D_CBaseVideoRenderer::get_FramesDroppedInRenderer(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};
  *out = frames_dropped_;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::get_FramesDrawn(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};
  *out = frames_drawn_;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::get_AvgFrameRate(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};
  // streaming_start_ has two meanings: a starting time while streaming, and the length of the run
  // in milliseconds once StreamingEnds has replaced it. With 300 frames in 10000 ms the result is
  // 3000, for 30.00 frames per second.
  const int32_t t =
      IsStreaming() ? MilliSecondsSince(static_cast<int>(streaming_start_)) : static_cast<int32_t>(streaming_start_);
  // Frames per second times 100, rounded to nearest.
  *out = t > 0 ? static_cast<int32_t>((int64_t{100000} * frames_drawn_ + t / 2) / t) : 0;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::get_Jitter(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};  // The figures change under it on the streaming thread.
  return StdDevOf(frames_drawn_ - 2, sum_of_squared_frame_times_, sum_of_frame_times_, out);
}

HRESULT D_CBaseVideoRenderer::get_AvgSyncOffset(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};
  *out = (!Clock() || frames_drawn_ <= 1) ? 0 : static_cast<int32_t>(sum_of_accuracy_ / (frames_drawn_ - 1));
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::get_DevSyncOffset(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{InterfaceLock()};
  return StdDevOf(frames_drawn_ - 1, sum_of_squared_accuracy_, sum_of_accuracy_, out);
}

// Sample deviation from running totals, so no list of figures is kept. For 10 and 20 the squares
// add up to 500 and the sum is 30: 500 - 900 / 2 leaves 50, divided by n - 1 = 1.
HRESULT D_CBaseVideoRenderer::StdDevOf(int32_t n, int64_t sum_of_squares, int64_t sum, int32_t* out) {
  if (!out) return E_POINTER;
  // get_Jitter and get_DevSyncOffset already hold this lock, so it must let the same thread enter
  // again.
  D_CLockHolder hold{InterfaceLock()};
  if (!Clock() || n <= 1) {
    *out = 0;
    return S_OK;
  }
  // The mean square's correction is sum × sum / n: the product is formed exactly, then divided.
  const int64_t x = (sum_of_squares - MulAddDiv64(sum, sum, 0, n)) / (n - 1);
  *out = IntSqrt(static_cast<uint32_t>(x));
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::Notify(D_IBaseFilter*, Quality quality) {
  // Negative proportions would make the divisor vanish; they count as the slowest rate.
  const int32_t proportion = std::max(quality.Proportion, 0);
  // At 1000 and above there is no pause. At 500 the result is 253028, a pause of 25 ms after a
  // draw; at 0 it is 1998622, or 199 ms.
  throttle_ = proportion >= 1000 ? 0 : 388880000 / (proportion + 167) - 330000;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::SetSink(D_IQualityControl* sink) {
  // Referenced, so that the release when the connection breaks is balanced.
  if (sink) sink->AddRef();
  // The new sink is referenced before the old one is released, so setting the same sink again
  // cannot destroy it in between.
  if (quality_sink_) quality_sink_->Release();
  quality_sink_ = sink;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) {
  // A null graph while one is still set means the filter is leaving. The event must go out before
  // the base call, which is handed the null graph.
  if (!graph && Graph()) {
    void* self = nullptr;
    if (Succeeded(QueryInterface(IID_IBaseFilter, &self)) && self) {
      (void)PostGraphEvent(EC_WINDOW_DESTROYED, reinterpret_cast<intptr_t>(self),
                           0);  // Without an event sink the graph hears of nothing.
      static_cast<D_IBaseFilter*>(self)->Release();
    }
  }
  return D_CBaseRenderer::JoinFilterGraph(graph, name);
}

void D_CBaseVideoRenderer::RenderBegins(D_IMediaSample*) {
  LogFrameTiming(lateness_, frame_time_);
  render_start_ = NowMs();
}

void D_CBaseVideoRenderer::RenderEnds(D_IMediaSample*) {
  // A draw held up for minutes counts as the longest that the averages below can add up without overflowing.
  const int32_t t = std::min(MilliSecondsSince(static_cast<int>(render_start_)), kLongestDrawMs) * kUnitsPerMs;
  // A draw at least twice as long as both the average and the previous draw stays out of the
  // average, but still becomes last_render_, so a second one like it counts. With both at 40000, a
  // draw of 200000 is skipped; another gives (200000 + 120000) / 4 = 80000.
  if (t < 2 * render_average_ || t < 2 * last_render_) render_average_ = (t + 3 * render_average_) / 4;
  last_render_ = t;
  ThrottlePause();
}

void D_CBaseVideoRenderer::ThrottlePause() { SleepMs(throttle_ > 0 ? throttle_ / kUnitsPerMs : 0); }

void D_CBaseVideoRenderer::RenderedElsewhere(D_IMediaSample*) {
  render_average_ = 0;
  last_render_ = 5000000;
  LogFrameTiming(lateness_, frame_time_);
  ThrottlePause();
}

HRESULT D_CBaseVideoRenderer::StreamingEnds() {
  // Turns the starting time into a length, so it must happen once per run: a second call would
  // take the length for a starting time.
  streaming_start_ = static_cast<uint32_t>(MilliSecondsSince(static_cast<int>(streaming_start_)));
  return S_OK;
}

bool D_CBaseVideoRenderer::PlanSample(D_IMediaSample* sample) {
  if (D_CBaseRenderer::PlanSample(sample)) return true;
  ++frames_dropped_;
  return false;
}

void D_CBaseVideoRenderer::LogFrameTiming(int32_t lateness, int32_t frame_time) {
  int32_t l = lateness / kUnitsPerMs;
  if (l > 1000 || l < -1000) l = frames_drawn_ <= 1 ? 0 : (l > 0 ? 1000 : -1000);
  // The counter does not yet include this frame, so the first two frames add nothing to the
  // accuracy sums and the first three nothing to the frame times.
  if (frames_drawn_ > 1) {
    sum_of_accuracy_ += l;
    sum_of_squared_accuracy_ += int64_t{l} * l;
  }
  if (frames_drawn_ > 2) {
    int32_t f = frame_time / kUnitsPerMs;
    if (f > 1000 || f < 0) f = 1000;
    sum_of_squared_frame_times_ += int64_t{f} * f;
    sum_of_frame_times_ += f;
  }
  ++frames_drawn_;
}

HRESULT D_CBaseVideoRenderer::ResetQualityFigures() {
  last_draw_ = -1000;
  streaming_start_ = NowMs();
  render_average_ = 0;
  frame_average_ = -1;
  duration_ = 0;
  last_render_ = 0;
  wait_average_ = 0;
  render_start_ = 0;
  frames_drawn_ = 0;
  frames_dropped_ = 0;
  sum_of_accuracy_ = sum_of_squared_accuracy_ = 0;
  sum_of_frame_times_ = sum_of_squared_frame_times_ = 0;
  lateness_ = frame_time_ = 0;
  normal_run_ = 0;
  earliness_ = 0;
  throttle_ = 0;
  remembered_stamp_ = 0;
  return S_OK;
}

HRESULT D_CBaseVideoRenderer::ReportQuality(int32_t late, REFERENCE_TIME real_stream_time) {
  Quality message{};
  message.Type = (frame_average_ < 0 || frame_average_ > 2 * render_average_) ? Famine : Flood;
  int32_t proportion = 1000;
  if (frame_average_ >= 0) {
    if (late > 0) {
      proportion = std::max<int32_t>(1000 - static_cast<int32_t>(int64_t{late} / 10000), 500);
    } else if (wait_average_ > 20000 && late < -20000) {
      // The divisor stays above 20000 here. The whole-number division comes first: with a frame
      // average of 400000, a wait average of 100000 gives 1 and so 1000, while 300000 gives 3,
      // held to 2000.
      if (wait_average_ < frame_average_ && frame_average_ + 20000 > wait_average_) {
        proportion = static_cast<int32_t>(
            std::min<int64_t>(frame_average_ / (int64_t{frame_average_} + 20000 - wait_average_) * 1000, 2000));
      } else {
        proportion = 2000;
      }
    }
  }
  message.Proportion = proportion;
  message.Late = late + render_average_ / 2;
  message.TimeStamp = real_stream_time;

  if (!quality_sink_ && InputPin()) {
    D_IPin* peer = InputPin()->Peer();
    void* control = nullptr;
    if (peer && Succeeded(peer->QueryInterface(IID_IQualityControl, &control)) && control) {
      quality_sink_ = static_cast<D_IQualityControl*>(control);
    }
  }
  if (!quality_sink_) return S_FALSE;
  return quality_sink_->Notify(AsBaseFilter(), message);
}

HRESULT D_CBaseVideoRenderer::DrawDecision(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (*start >= kDisplayBias) {
    *start -= kDisplayBias;
    *end -= kDisplayBias;
  }
  remembered_stamp_ = *start;
  REFERENCE_TIME now = 0;
  (void)Clock()->GetTime(&now);  // A clock that cannot tell counts as at 0: the sample counts as early.
  const REFERENCE_TIME real_stream_time = Difference(now, StartTime());
  const int32_t late = Clamp32(Difference(real_stream_time, *start), kLateClamp);
  supplier_handles_quality_ = ReportQuality(late, real_stream_time) == S_OK;

  // A frame longer than the 32-bit range (a still shown for minutes) counts as the longest one, not as a
  // wrapped, negative duration that would drop it.
  const auto frame_duration = static_cast<int32_t>(std::clamp<int64_t>(Difference(*end, *start), INT32_MIN, INT32_MAX));
  // A change of more than 1/32 restarts the average: at 400000 the margin is 12500, so small
  // rounding in the stamps leaves it alone.
  if (std::abs(frame_duration - duration_) > duration_ / 32) frame_average_ = duration_ = frame_duration;

  const bool just_dropped = (supplier_handles_quality_ && sample->IsDiscontinuity() == S_OK) || normal_run_ == -1;
  if (late > 0) {
    earliness_ = 0;
  } else if (late >= earliness_ || just_dropped) {
    earliness_ = late;
  } else {
    // earliness_ is zero or negative, so this moves it towards zero: -80000 becomes -70000. Frames
    // shown early slip back to their own time over several frames, not in one jump.
    earliness_ -= earliness_ / 8;
  }
  // Kept aside for now, because the test for drawing below still needs the average without this
  // frame.
  const int32_t new_wait_average = (std::max(0, -late) + 3 * wait_average_) / 4;
  const int64_t since_last_draw = Difference(real_stream_time, last_draw_);
  const auto frame_time = static_cast<int32_t>(std::min<int64_t>(since_last_draw, kMaxFrameTime));

  // One reason is enough: drawing is cheap, the frame is not too late, there has been time to
  // spare, or nothing was drawn for over 1 s. For a 40 ms frame, too late starts at 20 ms, or
  // beyond 160 ms when the supplier handles quality.
  const bool drawn =
      3 * int64_t{render_average_} <= frame_average_ ||
      (supplier_handles_quality_ ? late <= 4 * int64_t{frame_duration} : 2 * int64_t{late} < frame_duration) ||
      wait_average_ > kWaitAverageWorthKeeping || since_last_draw > kMaxFrameTime;
  if (!drawn) {
    wait_average_ = new_wait_average;
    // Makes the next frame count as just dropped, which sends it down the hurry path unless it is
    // over 0.9 s early. last_draw_ stays as it was, so the gap keeps growing until a frame is
    // forced through.
    normal_run_ = -1;
    return E_FAIL;
  }

  // Catching up means drawing at once, without waiting for the start time. For a 40 ms frame this
  // begins when the average gap exceeds 42.5 ms, provided the frame is less than 400 ms early.
  const bool hurry = just_dropped || (frame_average_ > int64_t{frame_duration} + frame_duration / 16 &&
                                      late > -10 * int64_t{frame_duration});
  if (hurry && late >= kTooEarlyToHurry) {
    normal_run_ = 0;
    wait_average_ = 3 * wait_average_ / 4;
    frame_average_ = static_cast<int32_t>((frame_time + 3 * int64_t{frame_average_}) / 4);
    lateness_ = late;
    frame_time_ = frame_time;
    last_draw_ = real_stream_time;
    earliness_ = std::min(earliness_, late);
    return S_OK;
  }

  ++normal_run_;
  frame_average_ = frame_duration;
  *start = Sum(*start, std::max(earliness_, -frame_duration));
  wait_average_ = new_wait_average;
  // The draw is still to come, so the figures are worked out from the planned start, which was
  // moved earlier by at most one frame, and not from the present time.
  if (late < 0) {
    frame_time_ = Clamp32(Difference(*start, last_draw_), kLateClamp);
    last_draw_ = *start;
    lateness_ = Clamp32(Difference(*start, remembered_stamp_), kLateClamp);
    return S_FALSE;
  }
  last_draw_ = real_stream_time;
  lateness_ = late;
  frame_time_ = frame_time;
  return S_OK;
}

}  // namespace ReZev
