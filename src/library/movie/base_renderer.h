#pragma once

// A filter with one input pin that holds each sample until the reference clock says it is due, then lets the
// derived class draw it.

#include <atomic>

#include "library/movie/base_filter.h"
#include "library/movie/one_shot_timer.h"
#include "library/movie/position_pass_through.h"
#include "platform/system/event.h"

namespace ReZev {

class D_CBaseRenderer;

class D_CRendererInputPin final : public D_CBaseInputPin {
 public:
  explicit D_CRendererInputPin(D_CBaseRenderer* renderer);
  ~D_CRendererInputPin() override;

  HRESULT Activate() override;
  HRESULT Deactivate() override;
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT VetPeer(D_IPin* peer) override { return VetDirection(peer); }
  HRESULT ReleaseConnection() override;
  HRESULT FinishConnection(D_IPin* peer) override;
  HRESULT QueryId(char16_t** out) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Receive(D_IMediaSample* sample) override;

  /// The base input pin's Receive: the streaming check and the sample's properties.
  HRESULT AdmitBase(D_IMediaSample* sample) { return D_CBaseInputPin::Receive(sample); }
  void ClearRuntimeError() { runtime_error_ = false; }

 private:
  D_CBaseRenderer* renderer_;
};

class D_CBaseRenderer : public D_CBaseFilter {
 public:
  explicit D_CBaseRenderer(const CLSID& clsid, D_IUnknown* outer = nullptr);
  ~D_CBaseRenderer() override;

  HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  /// VFW_S_STATE_INTERMEDIATE while a pause still waits for its first sample.
  HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) override;
  HRESULT FindPin(const char16_t* id, D_IPin** out) override;
  int32_t PinCount() override { return 1; }
  D_CBasePin* PinAt(int32_t n) override;

  virtual HRESULT PositionInterface(const IID& iid, void** out);
  virtual HRESULT LetSourceWait(bool allow);
  virtual HRESULT AwaitRenderTime();
  virtual HRESULT SettleStateChange(FILTER_STATE old_state);
  virtual void FirstSampleWhilePaused(D_IMediaSample*) {}
  virtual void RenderBegins(D_IMediaSample*) {}
  virtual void RenderEnds(D_IMediaSample*) {}
  virtual HRESULT StreamingBegins() { return S_OK; }
  virtual HRESULT StreamingEnds() { return S_OK; }
  virtual void WaitBegins() {}
  virtual void WaitEnds() {}
  virtual void ReadyRenderTarget() {}
  /// True when the sample is scheduled (or due at once).
  virtual bool PlanSample(D_IMediaSample* sample);
  virtual HRESULT SampleTimesFor(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
  /// S_OK: draw now; S_FALSE: draw when due (the start may move); a failure drops the sample.
  virtual HRESULT DrawDecision(D_IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return S_FALSE; }
  virtual HRESULT DeliverCompletion();
  virtual HRESULT ClearEndOfStream();
  virtual HRESULT StreamEnded();
  virtual HRESULT CancelClockAdvise();
  virtual HRESULT DropHeldSample();
  virtual HRESULT PinActivated() { return S_OK; }
  virtual HRESULT PinDeactivated();
  virtual HRESULT BeginStreaming();
  virtual HRESULT EndStreaming();
  virtual HRESULT FlushStarted();
  virtual HRESULT FlushFinished();
  virtual HRESULT ConnectionBroken();
  virtual HRESULT MediaTypeChosen(const AM_MEDIA_TYPE*) { return S_OK; }
  virtual HRESULT ConnectionCompleted(D_IPin* peer);
  virtual HRESULT AdmitSample(D_IMediaSample* sample);
  virtual HRESULT HandleSample(D_IMediaSample* sample);
  virtual bool HoldsSample();
  virtual D_IMediaSample* HeldSample();
  virtual HRESULT RenderSample(D_IMediaSample* sample);
  virtual HRESULT DrawSample(D_IMediaSample* sample) = 0;
  virtual HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) = 0;

  D_CCritSec& InterfaceLock() { return interface_lock_; }
  D_CCritSec& RendererLock() { return renderer_lock_; }
  D_CRendererInputPin* InputPin() { return input_pin_; }
  bool IsStreaming() const { return streaming_; }
  bool CompletionDelivered() const { return completion_delivered_; }
  /// Streaming failures reach the graph once as an abort, then as completion.
  void ReportStreamingError(HRESULT failure);

 protected:
  HRESULT SignalCompletion();
  void KillCompletionTimer();
  /// Waits, while a source thread is inside HandleSample, until it has left.
  void DrainReceive();
  D_CRendererPosPassThru* PositionObject() const { return position_; }

  D_IQualityControl* quality_sink_ = nullptr;

 private:
  static void CompletionTimerFired(void* renderer);

  D_CRendererPosPassThru* position_ = nullptr;
  platform::Event render_event_{platform::Event::Reset::Automatic};
  std::atomic<bool> thread_signal_{false};
  platform::Event settled_event_{platform::Event::Reset::Manual};
  std::atomic<bool> streaming_{false};
  std::atomic<uintptr_t> advise_cookie_{0};  // Cleared by the source thread without a lock.
  D_IMediaSample* held_sample_ = nullptr;
  std::atomic<bool> end_of_stream_{false};
  std::atomic<bool> completion_delivered_{false};
  D_CRendererInputPin* input_pin_ = nullptr;
  D_CCritSec interface_lock_;
  D_CCritSec renderer_lock_;
  std::atomic<bool> in_receive_{false};
  REFERENCE_TIME signal_time_ = 0;
  std::atomic<bool> completion_timer_armed_{false};
  OneShotTimer completion_timer_{&D_CBaseRenderer::CompletionTimerFired, this};
  D_CCritSec creation_lock_;
};

}  // namespace ReZev
