/*
 * Gathers the timing state of a renderer whose per-sample virtuals, such as PlanSample,
 * DrawDecision, RenderBegins and RenderEnds, override those of the base renderer. Starting a
 * stream runs ResetQualityFigures, and the D_IQualProp getters hand figures out as 32-bit values,
 * while the running sums behind them are kept in 64 bits.
 */
#pragma once

// The video renderer over the base renderer: it measures lateness, drops frames that cannot be shown in time,
// reports quality upstream and keeps the playback statistics.

#include "library/movie/base_renderer.h"

namespace ReZev {

class D_CBaseVideoRenderer : public D_CBaseRenderer, public D_IQualProp, public D_IQualityControl {
 public:
  explicit D_CBaseVideoRenderer(const CLSID& clsid, D_IUnknown* outer = nullptr);
  ~D_CBaseVideoRenderer() override = default;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  // Only forwards to the outer object, so support for a further interface belongs in
  // InnerQueryInterface.
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT get_FramesDroppedInRenderer(int32_t* out) override;
  [[nodiscard]] HRESULT get_FramesDrawn(int32_t* out) override;
  [[nodiscard]] HRESULT get_AvgFrameRate(int32_t* out) override;
  [[nodiscard]] HRESULT get_Jitter(int32_t* out) override;
  [[nodiscard]] HRESULT get_AvgSyncOffset(int32_t* out) override;
  [[nodiscard]] HRESULT get_DevSyncOffset(int32_t* out) override;
  [[nodiscard]] HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;
  [[nodiscard]] HRESULT SetSink(D_IQualityControl* sink) override;
  [[nodiscard]] HRESULT JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) override;

  void RenderBegins(D_IMediaSample* sample) override;
  void RenderEnds(D_IMediaSample* sample) override;
  // A failed reset is returned as the result of the start.
  [[nodiscard]] HRESULT StreamingBegins() override { return ResetQualityFigures(); }
  [[nodiscard]] HRESULT StreamingEnds() override;
  [[nodiscard]] bool PlanSample(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT DrawDecision(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  virtual void LogFrameTiming(int32_t lateness, int32_t frame_time);
  virtual void RenderedElsewhere(D_IMediaSample* sample);
  [[nodiscard]] virtual HRESULT ResetQualityFigures();
  [[nodiscard]] virtual HRESULT ReportQuality(int32_t late, REFERENCE_TIME real_stream_time);

  [[nodiscard]] int32_t Throttle() const { return throttle_; }

 private:
  // Needs no per-frame history: for the values 2, 4 and 6 the arguments are 3, 56 and 12. The
  // squares come before the plain sum, and both are int64_t, so swapped arguments still compile.
  [[nodiscard]] HRESULT StdDevOf(int32_t n, int64_t sum_of_squares, int64_t sum, int32_t* out);
  void ThrottlePause();

  int32_t normal_run_ = 0;
  bool supplier_handles_quality_ = false;
  // Atomic, so Throttle() can be read from another thread; the plain fields around it give no such
  // guarantee.
  std::atomic<int32_t> throttle_{0};
  int32_t render_average_ = 0;
  int32_t last_render_ = 0;
  uint32_t render_start_ = 0;
  int32_t earliness_ = 0;
  int32_t wait_average_ = 0;
  int32_t frame_average_ = -1;
  int32_t duration_ = 0;
  REFERENCE_TIME remembered_stamp_ = 0;
  int32_t frames_dropped_ = 0;
  int32_t frames_drawn_ = 0;
  int64_t sum_of_accuracy_ = 0;
  // Squares outgrow 32 bits quickly: 2,148 frames that are each off by 1000 already add up to
  // 2,148,000,000.
  int64_t sum_of_squared_accuracy_ = 0;
  REFERENCE_TIME last_draw_ = -1000;
  int64_t sum_of_squared_frame_times_ = 0;
  int64_t sum_of_frame_times_ = 0;
  int32_t lateness_ = 0;
  int32_t frame_time_ = 0;
  uint32_t streaming_start_ = 0;
};

}  // namespace ReZev
