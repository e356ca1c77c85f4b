/*
 * The source's thread carries a sample through the pin's Receive into HandleSample, which admits
 * it, waits for its time, draws it and drops it. State changes and flushes steer that thread from
 * outside through atomic flags and two events: one wakes it, the other tells GetState that a
 * change is complete. Where both locks are needed, the interface lock is taken before the renderer
 * lock.
 */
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

  [[nodiscard]] HRESULT Activate() override;
  [[nodiscard]] HRESULT Deactivate() override;
  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  // Skips the copy when handed the pin's own type, because releasing that type first would destroy
  // what is to be copied.
  [[nodiscard]] HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT VetPeer(D_IPin* peer) override { return VetDirection(peer); }
  [[nodiscard]] HRESULT ReleaseConnection() override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT EndOfStream() override;
  [[nodiscard]] HRESULT BeginFlush() override;
  [[nodiscard]] HRESULT EndFlush() override;
  [[nodiscard]] HRESULT Receive(D_IMediaSample* sample) override;

  /// The base input pin's Receive: the streaming check and the sample's properties.
  [[nodiscard]] HRESULT AdmitBase(D_IMediaSample* sample) { return D_CBaseInputPin::Receive(sample); }
  void ClearRuntimeError() { runtime_error_ = false; }

 private:
  D_CBaseRenderer* renderer_;
};

class D_CBaseRenderer : public D_CBaseFilter {
 public:
  explicit D_CBaseRenderer(const CLSID& clsid, D_IUnknown* outer = nullptr);
  ~D_CBaseRenderer() override;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT Stop() override;
  [[nodiscard]] HRESULT Pause() override;
  [[nodiscard]] HRESULT Run(REFERENCE_TIME start) override;
  /// VFW_S_STATE_INTERMEDIATE while a pause still waits for its first sample.
  [[nodiscard]] HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) override;
  [[nodiscard]] HRESULT FindPin(const char16_t* id, D_IPin** out) override;
  [[nodiscard]] int32_t PinCount() override { return 1; }
  [[nodiscard]] D_CBasePin* PinAt(int32_t n) override;

  [[nodiscard]] virtual HRESULT PositionInterface(const IID& iid, void** out);
  [[nodiscard]] virtual HRESULT LetSourceWait(bool allow);
  [[nodiscard]] virtual HRESULT AwaitRenderTime();
  // Returns S_FALSE and clears the settled event while a pause still needs a sample. A missing
  // connection or an ended stream counts as settled, since no sample would come to complete the
  // pause.
  [[nodiscard]] virtual HRESULT SettleStateChange(FILTER_STATE old_state);
  virtual void FirstSampleWhilePaused(D_IMediaSample*) {}
  virtual void RenderBegins(D_IMediaSample*) {}
  virtual void RenderEnds(D_IMediaSample*) {}
  [[nodiscard]] virtual HRESULT StreamingBegins() { return S_OK; }
  [[nodiscard]] virtual HRESULT StreamingEnds() { return S_OK; }
  virtual void WaitBegins() {}
  virtual void WaitEnds() {}
  virtual void ReadyRenderTarget() {}
  /// True when the sample is scheduled (or due at once).
  [[nodiscard]] virtual bool PlanSample(D_IMediaSample* sample);
  [[nodiscard]] virtual HRESULT SampleTimesFor(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
  /// S_OK: draw now; S_FALSE: draw when due (the start may move); a failure drops the sample.
  [[nodiscard]] virtual HRESULT DrawDecision(D_IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return S_FALSE; }
  [[nodiscard]] virtual HRESULT DeliverCompletion();
  [[nodiscard]] virtual HRESULT ClearEndOfStream();
  [[nodiscard]] virtual HRESULT StreamEnded();
  [[nodiscard]] virtual HRESULT CancelClockAdvise();
  [[nodiscard]] virtual HRESULT DropHeldSample();
  [[nodiscard]] virtual HRESULT PinActivated() { return S_OK; }
  [[nodiscard]] virtual HRESULT PinDeactivated();
  [[nodiscard]] virtual HRESULT BeginStreaming();
  [[nodiscard]] virtual HRESULT EndStreaming();
  [[nodiscard]] virtual HRESULT FlushStarted();
  [[nodiscard]] virtual HRESULT FlushFinished();
  [[nodiscard]] virtual HRESULT ConnectionBroken();
  [[nodiscard]] virtual HRESULT MediaTypeChosen(const AM_MEDIA_TYPE*) { return S_OK; }
  [[nodiscard]] virtual HRESULT ConnectionCompleted(D_IPin* peer);
  // On success the receive flag stays set for HandleSample to clear; each failure clears it here,
  // or a later drain would never end.
  [[nodiscard]] virtual HRESULT AdmitSample(D_IMediaSample* sample);
  [[nodiscard]] virtual HRESULT HandleSample(D_IMediaSample* sample);
  [[nodiscard]] virtual bool HoldsSample();
  // Adds a reference for the caller, who must release it; null when no sample is held.
  [[nodiscard]] virtual D_IMediaSample* HeldSample();
  [[nodiscard]] virtual HRESULT RenderSample(D_IMediaSample* sample);
  [[nodiscard]] virtual HRESULT DrawSample(D_IMediaSample* sample) = 0;
  [[nodiscard]] virtual HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) = 0;

  [[nodiscard]] D_CCritSec& InterfaceLock() { return interface_lock_; }
  [[nodiscard]] D_CCritSec& RendererLock() { return renderer_lock_; }
  [[nodiscard]] D_CRendererInputPin* InputPin() { return input_pin_; }
  [[nodiscard]] bool IsStreaming() const { return streaming_; }
  [[nodiscard]] bool CompletionDelivered() const { return completion_delivered_; }
  /// Streaming failures reach the graph once as an abort, then as completion.
  void ReportStreamingError(HRESULT failure);

 protected:
  [[nodiscard]] HRESULT SignalCompletion();
  // Call it without the renderer lock: it waits for a running timer callback, and that callback
  // takes the lock.
  void KillCompletionTimer();
  /// Waits, while a source thread is inside HandleSample, until it has left.
  void DrainReceive();
  [[nodiscard]] D_CRendererPosPassThru* PositionObject() const { return position_; }

  D_IQualityControl* quality_sink_ = nullptr;

 private:
  static void CompletionTimerFired(void* renderer);

  D_CRendererPosPassThru* position_ = nullptr;
  platform::Event render_event_{platform::Event::Reset::Automatic};
  // Raised before the render event is set, so a woken source thread leaves without drawing. Stop
  // and a flush clear that event again soon after, so AwaitRenderTime also looks at this flag
  // every 10 ms and cannot miss the release.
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
  // HandleSample clears this before taking the interface lock, because Stop and a flush hold that
  // lock while polling for it to drop; the other order would deadlock.
  std::atomic<bool> in_receive_{false};
  // Stop time of the last admitted sample, in 100 ns units from the stream's start. With a start
  // of 50,000,000, a stop time of 20,000,000 and a clock at 69,000,000, DeliverCompletion sets its
  // timer for 100 ms; at 69,600,000 only 40 ms remain, so it signals at once.
  REFERENCE_TIME signal_time_ = 0;
  std::atomic<bool> completion_timer_armed_{false};
  OneShotTimer completion_timer_{&D_CBaseRenderer::CompletionTimerFired, this};
  // Must allow re-entry by its owner: PositionInterface holds it while calling PinAt, which takes
  // it again.
  D_CCritSec creation_lock_;
};

}  // namespace ReZev
