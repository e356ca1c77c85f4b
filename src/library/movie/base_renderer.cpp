#include "library/movie/base_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "library/base/clock.h"

namespace ReZev {
namespace {

constexpr char16_t kInputPinName[] = u"In";
constexpr uint32_t kInfinite = 0xFFFFFFFF;
constexpr int32_t kImmediateCompletionMs = 50;  // Completion nearer than this is sent at once.
constexpr int64_t kRenderWaitSliceMs = 10;      // How often a waiting source thread looks for a stop.
constexpr auto kDrainPoll = std::chrono::milliseconds(1);

}  // namespace

// ---- Renderer input pin ----

D_CRendererInputPin::D_CRendererInputPin(D_CBaseRenderer* renderer)
    : D_CBaseInputPin(renderer, &renderer->InterfaceLock(), kInputPinName), renderer_(renderer) {}

D_CRendererInputPin::~D_CRendererInputPin() {
  if (allocator_) {
    allocator_->Release();
    allocator_ = nullptr;
  }
}

HRESULT D_CRendererInputPin::Activate() { return renderer_->PinActivated(); }

HRESULT D_CRendererInputPin::Deactivate() {
  runtime_error_ = false;
  return renderer_->PinDeactivated();
}

HRESULT D_CRendererInputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) { return renderer_->AcceptsMediaType(type); }

HRESULT D_CRendererInputPin::AdoptMediaType(const AM_MEDIA_TYPE* type) {
  if (type != &media_type_.type) {
    ReleaseMediaTypeContents(media_type_.type);
    if (Failed(DuplicateMediaType(media_type_.type, *type))) return E_OUTOFMEMORY;
  }
  return renderer_->MediaTypeChosen(type);
}

HRESULT D_CRendererInputPin::ReleaseConnection() {
  const HRESULT broken = renderer_->ConnectionBroken();
  if (Failed(broken)) return broken;
  return DecommitAndReleaseAllocator(allocator_);
}

HRESULT D_CRendererInputPin::FinishConnection(D_IPin* peer) {
  const HRESULT result = renderer_->ConnectionCompleted(peer);
  return Failed(result) ? result : S_OK;
}

HRESULT D_CRendererInputPin::QueryId(char16_t** out) { return CopyWideToTaskMemory(kInputPinName, out); }

HRESULT D_CRendererInputPin::EndOfStream() {
  D_CLockHolder hold_interface{renderer_->InterfaceLock()};
  D_CLockHolder hold_renderer{renderer_->RendererLock()};
  const HRESULT check = StreamingCheck();
  if (check != S_OK) return check;
  const HRESULT result = renderer_->StreamEnded();
  return Failed(result) ? result : S_OK;
}

HRESULT D_CRendererInputPin::BeginFlush() {
  D_CLockHolder hold_interface{renderer_->InterfaceLock()};
  {
    D_CLockHolder hold_renderer{renderer_->RendererLock()};
    (void)D_CBaseInputPin::BeginFlush();  // Always S_OK: it only raises the flushing flag.
    (void)renderer_->FlushStarted();      // A derived renderer's notice; the flush goes on whatever it says.
  }
  return renderer_->ClearEndOfStream();
}

HRESULT D_CRendererInputPin::EndFlush() {
  D_CLockHolder hold_interface{renderer_->InterfaceLock()};
  D_CLockHolder hold_renderer{renderer_->RendererLock()};
  const HRESULT result = renderer_->FlushFinished();
  if (Succeeded(result)) return D_CBaseInputPin::EndFlush();
  return result;
}

HRESULT D_CRendererInputPin::Receive(D_IMediaSample* sample) {
  const HRESULT result = renderer_->HandleSample(sample);
  if (Failed(result)) {
    D_CLockHolder hold{renderer_->InterfaceLock()};
    if (!renderer_->IsStopped() && !flushing_ && !runtime_error_) {
      renderer_->ReportStreamingError(result);
      runtime_error_ = true;
    }
  }
  return result;
}

// ---- Renderer ----

D_CBaseRenderer::D_CBaseRenderer(const CLSID& clsid, D_IUnknown* outer)
    : D_CBaseFilter(outer, &interface_lock_, clsid) {
  settled_event_.Set();
}

D_CBaseRenderer::~D_CBaseRenderer() {
  KillCompletionTimer();
  // Ending: no one is left to hear of a failure.
  (void)EndStreaming();
  (void)DropHeldSample();
  delete position_;
  delete input_pin_;
}

HRESULT D_CBaseRenderer::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) return PositionInterface(iid, out);
  return D_CBaseFilter::InnerQueryInterface(iid, out);
}

HRESULT D_CBaseRenderer::PositionInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{creation_lock_};
  if (!position_) {
    D_CBasePin* pin = PinAt(0);
    if (!pin) return E_OUTOFMEMORY;
    HRESULT result = S_OK;
    position_ = new (std::nothrow) D_CRendererPosPassThru(Outer(), &result, pin->AsPin());
    if (!position_) return E_OUTOFMEMORY;
    if (Failed(result)) {
      delete position_;
      position_ = nullptr;
      return result;
    }
  }
  return position_->InnerQueryInterface(iid, out);
}

D_CBasePin* D_CBaseRenderer::PinAt(int32_t n) {
  D_CLockHolder hold{creation_lock_};
  if (n != 0) return nullptr;
  if (!input_pin_) input_pin_ = new (std::nothrow) D_CRendererInputPin(this);
  return input_pin_;
}

HRESULT D_CBaseRenderer::FindPin(const char16_t* id, D_IPin** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!id || WinLstrcmpW(id, kInputPinName) != 0) return VFW_E_NOT_FOUND;
  D_CBasePin* pin = PinAt(0);
  if (!pin) return E_OUTOFMEMORY;
  *out = pin->AsPin();
  pin->AsPin()->AddRef();
  return S_OK;
}

HRESULT D_CBaseRenderer::Stop() {
  D_CLockHolder hold{interface_lock_};
  if (state_ == State_Stopped) return S_OK;
  if (!input_pin_ || !input_pin_->IsConnected()) {
    state_ = State_Stopped;
    return S_OK;
  }
  (void)D_CBaseFilter::Stop();  // The renderer stops streaming whatever the pins say of their deactivation.
  if (D_IMemAllocator* allocator = input_pin_->Allocator()) (void)allocator->Decommit();  // Wakes a blocked source.
  // The renderer's own bookkeeping, which always succeeds.
  (void)EndStreaming();
  (void)LetSourceWait(false);
  (void)ClearEndOfStream();
  (void)CancelClockAdvise();  // S_FALSE only when no advise was pending.
  settled_event_.Set();
  DrainReceive();
  return S_OK;
}

HRESULT D_CBaseRenderer::Pause() {
  D_CLockHolder hold{interface_lock_};
  const FILTER_STATE old_state = state_;
  if (old_state == State_Paused) return SettleStateChange(State_Paused);
  if (!input_pin_ || !input_pin_->IsConnected()) {
    state_ = State_Paused;
    return SettleStateChange(State_Paused);
  }
  const HRESULT result = D_CBaseFilter::Pause();
  if (Failed(result)) return result;
  // The renderer's own bookkeeping, which always succeeds.
  (void)EndStreaming();
  (void)LetSourceWait(true);
  (void)CancelClockAdvise();  // S_FALSE only when no advise was pending.
  KillCompletionTimer();
  if (D_IMemAllocator* allocator = input_pin_->Allocator())
    (void)allocator->Commit();  // A failed commit shows to the source, whose next GetBuffer fails.
  if (old_state == State_Stopped) (void)DropHeldSample();  // The renderer's own bookkeeping, which always succeeds.
  return SettleStateChange(old_state);
}

HRESULT D_CBaseRenderer::Run(REFERENCE_TIME start) {
  D_CLockHolder hold{interface_lock_};
  const FILTER_STATE old_state = state_;
  if (old_state == State_Running) return S_OK;
  if (!input_pin_ || !input_pin_->IsConnected()) {
    (void)PostGraphEvent(EC_COMPLETE, S_OK, 0);  // Without an event sink the graph hears of nothing.
    state_ = State_Running;
    return S_OK;
  }
  settled_event_.Set();
  const HRESULT result = D_CBaseFilter::Run(start);
  if (Failed(result)) return result;
  // Coming from stopped, the pause on the way waits for a first sample; a running renderer waits for none.
  settled_event_.Set();
  (void)LetSourceWait(true);  // The renderer's own bookkeeping, which always succeeds.
  if (D_IMemAllocator* allocator = input_pin_->Allocator())
    (void)allocator->Commit();  // A failed commit shows to the source, whose next GetBuffer fails.
  if (old_state == State_Stopped) (void)DropHeldSample();  // The renderer's own bookkeeping, which always succeeds.
  return BeginStreaming();
}

HRESULT D_CBaseRenderer::GetState(uint32_t timeout_ms, FILTER_STATE* out) {
  if (!out) return E_POINTER;
  const bool settled = settled_event_.Wait(timeout_ms == kInfinite ? -1 : int64_t{timeout_ms});
  *out = state_;
  return settled ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT D_CBaseRenderer::LetSourceWait(bool allow) {
  thread_signal_ = !allow;
  if (!allow) render_event_.Set();  // Wakes a waiting source thread at once; it sees the signal first.
  return S_OK;
}

HRESULT D_CBaseRenderer::AwaitRenderTime() {
  WaitBegins();
  bool released = false;
  for (;;) {
    if (thread_signal_) {
      released = true;
      break;
    }
    if (render_event_.Wait(kRenderWaitSliceMs)) {
      released = thread_signal_;
      break;
    }
  }
  WaitEnds();
  if (released) return VFW_E_STATE_CHANGED;
  // The advise has fired. No lock here: a flush holds the renderer lock while it waits for this thread to
  // leave, so taking it would wait for ever.
  advise_cookie_ = 0;
  return S_OK;
}

HRESULT D_CBaseRenderer::SettleStateChange(FILTER_STATE old_state) {
  if (!input_pin_ || !input_pin_->IsConnected() || end_of_stream_) {
    settled_event_.Set();
    return S_OK;
  }
  if (HoldsSample() && old_state != State_Stopped) {
    settled_event_.Set();
    return S_OK;
  }
  settled_event_.Clear();
  return S_FALSE;
}

bool D_CBaseRenderer::PlanSample(D_IMediaSample* sample) {
  if (!sample) return false;
  REFERENCE_TIME start = 0, end = 0;
  const HRESULT result = SampleTimesFor(sample, &start, &end);
  if (Failed(result)) return false;
  if (result == S_OK) {
    render_event_.Set();
    return true;
  }
  D_IReferenceClock* clock = Clock();
  if (!clock) return false;
  uintptr_t cookie = 0;
  const bool advised = Succeeded(clock->AdviseTime(StartTime(), start, &render_event_, &cookie));
  advise_cookie_ = cookie;
  return advised;
}

HRESULT D_CBaseRenderer::SampleTimesFor(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (Failed(sample->GetTime(start, end))) return S_OK;
  if (*end < *start) return VFW_E_START_TIME_AFTER_END;
  if (!Clock()) return S_OK;
  return DrawDecision(sample, start, end);
}

HRESULT D_CBaseRenderer::CancelClockAdvise() {
  // Under the renderer lock, which every new advise is made under; the source thread clears a fired one
  // without it.
  D_CLockHolder hold{renderer_lock_};
  const uintptr_t cookie = advise_cookie_.exchange(0);
  if (cookie != 0) {
    if (D_IReferenceClock* clock = Clock())
      (void)clock->Unadvise(cookie);  // A cookie the clock no longer knows has nothing left to cancel.
  }
  render_event_.Clear();
  return cookie != 0 ? S_OK : S_FALSE;
}

HRESULT D_CBaseRenderer::DropHeldSample() {
  D_CLockHolder hold{renderer_lock_};
  if (held_sample_) {
    held_sample_->Release();
    held_sample_ = nullptr;
  }
  return S_OK;
}

bool D_CBaseRenderer::HoldsSample() {
  D_CLockHolder hold{renderer_lock_};
  return held_sample_ != nullptr;
}

D_IMediaSample* D_CBaseRenderer::HeldSample() {
  D_CLockHolder hold{renderer_lock_};
  if (held_sample_) held_sample_->AddRef();
  return held_sample_;
}

HRESULT D_CBaseRenderer::PinDeactivated() {
  if (position_) (void)position_->ForgetMediaTime();  // The position only forgets its last time; nothing waits on it.
  return DropHeldSample();
}

HRESULT D_CBaseRenderer::BeginStreaming() {
  D_CLockHolder hold{renderer_lock_};
  if (streaming_) return S_OK;
  streaming_ = true;
  (void)StreamingBegins();  // A derived renderer's notice; streaming begins whatever it says.
  if (!held_sample_) return DeliverCompletion();
  if (!PlanSample(held_sample_)) render_event_.Set();  // The waiting source thread renders at once.
  return S_OK;
}

HRESULT D_CBaseRenderer::EndStreaming() {
  D_CLockHolder hold{renderer_lock_};
  completion_delivered_ = false;
  if (streaming_) {
    streaming_ = false;
    (void)StreamingEnds();  // The renderer's own bookkeeping, which always succeeds.
  }
  return S_OK;
}

HRESULT D_CBaseRenderer::ClearEndOfStream() {
  KillCompletionTimer();
  D_CLockHolder hold{renderer_lock_};
  end_of_stream_ = false;
  completion_delivered_ = false;
  signal_time_ = 0;
  return S_OK;
}

HRESULT D_CBaseRenderer::StreamEnded() {
  if (state_ == State_Stopped) return S_OK;
  end_of_stream_ = true;
  if (held_sample_) return S_OK;  // Completion follows its rendering.
  settled_event_.Set();
  if (streaming_) (void)DeliverCompletion();  // The renderer's own bookkeeping, which always succeeds.
  return S_OK;
}

HRESULT D_CBaseRenderer::DeliverCompletion() {
  if (!end_of_stream_ || completion_delivered_ || completion_timer_armed_) return S_OK;
  D_IReferenceClock* clock = Clock();
  if (!clock) return SignalCompletion();
  REFERENCE_TIME now = 0;
  (void)clock->GetTime(&now);  // A clock that cannot tell counts as at 0: the end is signalled late, never lost.
  // The stop time is the stream's own: the sum is taken wide, and an end further off than a 32-bit count of
  // milliseconds waits as long as the timer can rather than wrapping round to a time that has passed.
  const __int128 due = (static_cast<__int128>(StartTime()) + signal_time_ - now) / 10000;
  const auto delay = static_cast<int32_t>(std::clamp<__int128>(due, INT32_MIN, INT32_MAX));
  if (delay < kImmediateCompletionMs) return SignalCompletion();
  completion_timer_armed_ = true;
  if (!completion_timer_.Start(delay)) {
    completion_timer_armed_ = false;
    return SignalCompletion();
  }
  return S_OK;
}

void D_CBaseRenderer::CompletionTimerFired(void* user) {
  auto* renderer = static_cast<D_CBaseRenderer*>(user);
  D_CLockHolder hold{renderer->renderer_lock_};
  if (renderer->completion_timer_armed_.exchange(false))
    (void)renderer->DeliverCompletion();  // The renderer's own bookkeeping, which always succeeds.
}

void D_CBaseRenderer::KillCompletionTimer() {
  completion_timer_armed_ = false;
  completion_timer_.Kill();  // Returns once no call is running.
}

HRESULT D_CBaseRenderer::SignalCompletion() {
  if (!streaming_) return S_OK;
  completion_timer_armed_ = false;
  if (position_) (void)position_->MarkEndPosition();  // Without upstream seeking there is no end position to note.
  completion_delivered_ = true;
  return PostGraphEvent(EC_COMPLETE, S_OK, 0);
}

void D_CBaseRenderer::ReportStreamingError(HRESULT failure) {
  (void)PostGraphEvent(EC_ERRORABORT, failure, 0);  // Without an event sink the graph hears of nothing.
  D_CLockHolder hold{renderer_lock_};
  if (streaming_ && !completion_delivered_) (void)SignalCompletion();  // An error is being reported already.
}

HRESULT D_CBaseRenderer::FlushStarted() {
  if (state_ == State_Paused) settled_event_.Clear();
  (void)LetSourceWait(false);  // The renderer's own bookkeeping, which always succeeds.
  (void)CancelClockAdvise();   // S_FALSE only when no advise was pending.
  (void)DropHeldSample();      // The renderer's own bookkeeping, which always succeeds.
  DrainReceive();
  return S_OK;
}

HRESULT D_CBaseRenderer::FlushFinished() {
  if (position_) (void)position_->ForgetMediaTime();  // The position only forgets its last time; nothing waits on it.
  return LetSourceWait(true);
}

HRESULT D_CBaseRenderer::ConnectionBroken() {
  if (quality_sink_) {
    quality_sink_->Release();
    quality_sink_ = nullptr;
  }
  if (!input_pin_ || !input_pin_->IsConnected()) return S_FALSE;
  if (state_ != State_Stopped && !input_pin_->MayReconnectWhileActive()) return VFW_E_NOT_STOPPED;
  // The renderer's own bookkeeping, which always succeeds.
  (void)ClearEndOfStream();
  (void)DropHeldSample();
  if (state_ == State_Running) (void)EndStreaming();
  return S_OK;
}

HRESULT D_CBaseRenderer::ConnectionCompleted(D_IPin*) {
  if (state_ == State_Running) {
    const HRESULT result = BeginStreaming();
    if (Failed(result)) return result;
  }
  return S_OK;
}

HRESULT D_CBaseRenderer::AdmitSample(D_IMediaSample* sample) {
  D_CLockHolder hold{interface_lock_};
  in_receive_ = true;
  if (input_pin_->AdmitBase(sample) != S_OK) {
    in_receive_ = false;
    return E_FAIL;
  }
  const AM_SAMPLE2_PROPERTIES& properties = input_pin_->SampleProperties();
  if ((properties.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && properties.pMediaType) {
    const HRESULT adopted = input_pin_->AdoptMediaType(properties.pMediaType);
    if (Failed(adopted)) {
      in_receive_ = false;
      return adopted;
    }
  }
  D_CLockHolder hold_renderer{renderer_lock_};
  if (held_sample_ || end_of_stream_) {
    settled_event_.Set();
    in_receive_ = false;
    return E_UNEXPECTED;
  }
  if (position_)
    (void)position_->NoteSampleMediaTime(sample);  // A sample without a media time leaves the last one standing.
  if (streaming_ && !PlanSample(sample)) {
    in_receive_ = false;
    return VFW_E_SAMPLE_REJECTED;
  }
  signal_time_ = properties.tStop;
  sample->AddRef();
  held_sample_ = sample;
  return S_OK;
}

HRESULT D_CBaseRenderer::HandleSample(D_IMediaSample* sample) {
  const HRESULT admitted = AdmitSample(sample);
  if (admitted == VFW_E_SAMPLE_REJECTED) return S_OK;  // Dropped.
  if (Failed(admitted)) return admitted;

  if (state_ == State_Paused) {
    ReadyRenderTarget();
    in_receive_ = false;
    {
      D_CLockHolder hold{interface_lock_};
      if (state_ == State_Stopped) return S_OK;
      in_receive_ = true;
      D_CLockHolder hold_renderer{renderer_lock_};
      FirstSampleWhilePaused(sample);
    }
    settled_event_.Set();  // The pause is complete.
  }

  if (Failed(AwaitRenderTime())) {
    in_receive_ = false;
    return S_OK;
  }

  ReadyRenderTarget();
  in_receive_ = false;
  D_CLockHolder hold{interface_lock_};
  if (state_ == State_Stopped) return S_OK;
  D_CLockHolder hold_renderer{renderer_lock_};
  (void)RenderSample(held_sample_);  // A sample that cannot be drawn goes like a drawn one.
  // The renderer's own bookkeeping, which always succeeds.
  (void)DropHeldSample();
  (void)DeliverCompletion();
  (void)CancelClockAdvise();  // S_FALSE only when no advise was pending.
  return S_OK;
}

HRESULT D_CBaseRenderer::RenderSample(D_IMediaSample* sample) {
  if (!sample || !streaming_) return S_FALSE;
  RenderBegins(sample);
  (void)DrawSample(sample);  // A sample that cannot be drawn goes like a drawn one.
  RenderEnds(sample);
  return S_OK;
}

void D_CBaseRenderer::DrainReceive() {
  while (in_receive_) std::this_thread::sleep_for(kDrainPoll);  // Sleeps, leaving the processor to that thread.
}

}  // namespace ReZev
