/*
 * Carries samples through a filter with one input pin and one output pin, either into a fresh
 * output buffer or in place. The pins decide little themselves: connection, type, flush and
 * streaming calls go to the filter, which reaches the other side through its two pin pointers. A
 * sample enters at the input pin's `Receive`, goes through the filter's `ReceiveSample` and leaves
 * by the output pin's `DeliverSample`, all under the receive lock. Flushes and state changes take
 * the filter lock, and where both locks are needed the filter lock comes first. The in-place pins
 * also pass types and allocators between the two neighbours, so that both sides can work on one
 * buffer.
 */
#include "library/movie/transform_filter.h"

#include <cstring>

#include "library/movie/position_pass_through.h"

namespace ReZev {
namespace {

constexpr char16_t kInId[] = u"In";
constexpr char16_t kOutId[] = u"Out";
// The two request flags are separate bits, so a sample that follows a skipped one and is no sync
// point asks for its buffer with 1 | 2 = 3.
constexpr uint32_t kPreviousFrameSkipped = 1;
constexpr uint32_t kNotSyncPoint = 2;
// Four 32-bit fields (size, type flags, sample flags, actual length) make 16 bytes, and two 64-bit
// times bring it to 32. The stream id, media type and buffer fields lie beyond and stay untouched
// by a write of this length.
constexpr uint32_t kPropertiesUpToTimes = 32;  // Size, flags, actual length, start and stop.
// Stops just short of the buffer pointer, so a write of this length carries the stream id and
// media type too but leaves the target sample its own buffer.
constexpr uint32_t kPropertiesUpToBuffer = static_cast<uint32_t>(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer));

}  // namespace

// ---- Input pin ----

D_CTransformInputPin::D_CTransformInputPin(D_CTransformFilter* filter, const char16_t* name)
    : D_CBaseInputPin(filter, filter->FilterLock(), name), transform_(filter) {}

// The type must pass on its own first, and only then against the output's type if that side is
// already connected. Any result but S_OK counts as a refusal, S_FALSE included.
HRESULT D_CTransformInputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  const HRESULT result = transform_->AcceptInputType(type);
  if (result != S_OK) return result;
  D_CTransformOutputPin* output = transform_->OutputPin();
  if (output && output->IsConnected()) return transform_->AcceptTypePair(type, &output->ConnectionType());
  return S_OK;
}

// The old format data is released before the new type is duplicated, so `type` must not point at
// the pin's own stored type. The transform is told last, when the pin already holds the new type.
HRESULT D_CTransformInputPin::AdoptMediaType(const AM_MEDIA_TYPE* type) {
  ReleaseMediaTypeContents(media_type_.type);
  if (Failed(DuplicateMediaType(media_type_.type, *type))) return E_OUTOFMEMORY;
  return transform_->OnTypeSet(PINDIR_INPUT, type);
}

HRESULT D_CTransformInputPin::VetPeer(D_IPin* peer) {
  const HRESULT result = transform_->OnConnectCheck(PINDIR_INPUT, peer);
  if (Failed(result)) return result;
  return VetDirection(peer);
}

HRESULT D_CTransformInputPin::ReleaseConnection() {
  (void)transform_->OnConnectBreak(
      PINDIR_INPUT);  // The transform hears of the break; the connection goes whatever it says.
  return DecommitAndReleaseAllocator(allocator_);
}

// Success codes other than S_OK are flattened to S_OK; failures pass through unchanged.
HRESULT D_CTransformInputPin::FinishConnection(D_IPin* peer) {
  const HRESULT result = transform_->OnConnectComplete(PINDIR_INPUT, peer);
  return Failed(result) ? result : S_OK;
}

// The runtime error is cleared even when there is no allocator, so that the next run does not
// start with the old one.
HRESULT D_CTransformInputPin::Deactivate() {
  runtime_error_ = false;
  if (!allocator_) return VFW_E_NO_ALLOCATOR;
  flushing_ = false;
  return allocator_->Decommit();
}

// The order decides which answer wins: a missing output connection is reported before a flush, and
// a flush before a stopped filter. S_FALSE for a flush is a success code, so callers must compare
// with S_OK and not use `Failed`.
HRESULT D_CTransformInputPin::StreamingCheck() {
  D_CTransformOutputPin* output = transform_->OutputPin();
  if (!output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (flushing_) return S_FALSE;
  if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
  if (runtime_error_) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT D_CTransformInputPin::QueryId(char16_t** out) { return CopyWideToTaskMemory(kInId, out); }

// The receive lock is held through the whole transform and delivery, so a stop or an end of stream
// waits until the sample is done. A base result of S_FALSE also ends here and goes back to the
// sender without a transform.
HRESULT D_CTransformInputPin::Receive(D_IMediaSample* sample) {
  D_CLockHolder hold{transform_->ReceiveLock()};
  const HRESULT result = D_CBaseInputPin::Receive(sample);
  if (result != S_OK) return result;
  return transform_->ReceiveSample(sample);
}

// Taking the receive lock keeps the notice behind a sample that is still being transformed.
HRESULT D_CTransformInputPin::EndOfStream() {
  D_CLockHolder hold{transform_->ReceiveLock()};
  const HRESULT check = StreamingCheck();
  if (check != S_OK) return check;
  return transform_->OnEndOfStream();
}

// Takes the pin's lock and not the receive lock: a streaming thread may hold the latter while it
// is blocked downstream, and this very flush is what frees it. The pin enters its own flush before
// downstream is told, so new samples are turned away first.
HRESULT D_CTransformInputPin::BeginFlush() {
  D_CLockHolder hold{*lock_};
  D_CTransformOutputPin* output = transform_->OutputPin();
  if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  const HRESULT result = D_CBaseInputPin::BeginFlush();
  if (Failed(result)) return result;
  return transform_->OnBeginFlush();
}

// Runs in the opposite order to `BeginFlush`: downstream leaves the flush first, so this pin lets
// samples in only after the other side has been told. A downstream failure takes precedence over
// the pin's own result.
HRESULT D_CTransformInputPin::EndFlush() {
  D_CLockHolder hold{*lock_};
  D_CTransformOutputPin* output = transform_->OutputPin();
  if (!IsConnected() || !output || !output->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The pin's own flush ends even when downstream refuses its end, or every later sample would be dropped.
  const HRESULT downstream = transform_->OnEndFlush();
  const HRESULT ended = D_CBaseInputPin::EndFlush();
  return Failed(downstream) ? downstream : ended;
}

HRESULT D_CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  (void)D_CBasePin::NewSegment(start, stop, rate);  // Always S_OK: it only records the segment.
  return transform_->OnNewSegment(start, stop, rate);
}

// ---- Output pin ----

D_CTransformOutputPin::D_CTransformOutputPin(D_CTransformFilter* filter, const char16_t* name)
    : D_CBaseOutputPin(filter, filter->FilterLock(), name), transform_(filter) {}

// The pass-through exists only if somebody asked for seeking; the pin holds one reference to it.
D_CTransformOutputPin::~D_CTransformOutputPin() {
  if (position_) position_->Release();
}

// Seeking and position requests are answered by a pass-through aimed at the input pin. It is made
// at the first request and kept, so both interfaces come from the same object; a failed creation
// leaves `position_` open for another try.
HRESULT D_CTransformOutputPin::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!position_) {
      D_CTransformInputPin* input = transform_->InputPin();
      const HRESULT made = MakeSeekingPassThrough(Outer(), 0, input ? input->AsPin() : nullptr, &position_);
      if (Failed(made)) return made;
    }
    return position_->QueryInterface(iid, out);
  }
  return D_CBaseOutputPin::InnerQueryInterface(iid, out);
}

HRESULT D_CTransformOutputPin::Activate() { return allocator_ ? allocator_->Commit() : VFW_E_NO_ALLOCATOR; }

HRESULT D_CTransformOutputPin::Deactivate() {
  runtime_error_ = false;
  return allocator_ ? allocator_->Decommit() : VFW_E_NO_ALLOCATOR;
}

// An output type means something only relative to the input's type, so the input has to be
// connected first.
HRESULT D_CTransformOutputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  D_CTransformInputPin* input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_INVALIDARG;
  return transform_->AcceptTypePair(&input->ConnectionType(), type);
}

HRESULT D_CTransformOutputPin::AdoptMediaType(const AM_MEDIA_TYPE* type) {
  ReleaseMediaTypeContents(media_type_.type);
  if (Failed(DuplicateMediaType(media_type_.type, *type))) return E_OUTOFMEMORY;
  return transform_->OnTypeSet(PINDIR_OUTPUT, type);
}

// The checks run from the cheapest to the base class: a connected input, then the transform's
// veto, then the base's own vetting of the peer.
HRESULT D_CTransformOutputPin::VetPeer(D_IPin* peer) {
  D_CTransformInputPin* input = transform_->InputPin();
  if (!input || !input->IsConnected()) return E_UNEXPECTED;
  const HRESULT result = transform_->OnConnectCheck(PINDIR_OUTPUT, peer);
  if (Failed(result)) return result;
  return D_CBaseOutputPin::VetPeer(peer);
}

HRESULT D_CTransformOutputPin::ReleaseConnection() {
  (void)transform_->OnConnectBreak(
      PINDIR_OUTPUT);  // The transform hears of the break; the connection goes whatever it says.
  return ReleaseAllocatorAndPeerInput();
}

// The allocator is chosen only once the transform has agreed, so a refusal costs no negotiation.
// The in-place output pin needs the reverse order.
HRESULT D_CTransformOutputPin::FinishConnection(D_IPin* peer) {
  const HRESULT result = transform_->OnConnectComplete(PINDIR_OUTPUT, peer);
  if (Failed(result)) return result;
  return ChooseAllocator(peer_input_, &allocator_);
}

// Without a connected input the list is simply empty: the answer is a success code that ends an
// enumeration, not an error.
HRESULT D_CTransformOutputPin::ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) {
  D_CTransformInputPin* input = transform_->InputPin();
  if (!input || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return transform_->ProposeOutputType(position, out);
}

HRESULT D_CTransformOutputPin::SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  return transform_->SizeOutputBuffers(allocator, properties);
}

HRESULT D_CTransformOutputPin::QueryId(char16_t** out) { return CopyWideToTaskMemory(kOutId, out); }

// S_FALSE from the transform means that it did not deal with the notice, which then travels
// upstream through the input pin. Any other result, success or failure, ends it here.
HRESULT D_CTransformOutputPin::Notify(D_IBaseFilter*, Quality quality) {
  const HRESULT result = transform_->OnQualityNotice(quality);
  if (result != S_FALSE) return result;
  D_CTransformInputPin* input = transform_->InputPin();
  return input ? input->ForwardQualityNotice(quality) : VFW_E_NOT_FOUND;
}

// The new reference is taken before the old one is dropped, so adopting the allocator already held
// cannot destroy it in between. Null just lets go of the current one.
void D_CTransformOutputPin::AdoptAllocator(D_IMemAllocator* allocator) {
  if (allocator) allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
}

// ---- Transform filter ----

D_CTransformFilter::D_CTransformFilter(D_IUnknown* outer, const CLSID& clsid)
    : D_CBaseFilter(outer, &filter_lock_, clsid) {}

D_CTransformFilter::~D_CTransformFilter() {
  delete input_;
  delete output_;
}

// If the output pin cannot be made, the input pin goes too, so a failed call leaves no half-built
// pair and the next `PinAt` can try again.
bool D_CTransformFilter::MakePins() {
  if (!input_) {
    input_ = new (std::nothrow) D_CTransformInputPin(this, u"XForm In");
    if (!input_) return false;
  }
  if (!output_) {
    output_ = new (std::nothrow) D_CTransformOutputPin(this, u"XForm Out");
    if (!output_) {
      delete input_;
      input_ = nullptr;
      return false;
    }
  }
  return true;
}

// Pins are made on first demand. Null means either an `n` other than 0 and 1 or a failed
// allocation; `FindPin` passes only 0 and 1, so it can read null as out of memory.
D_CBasePin* D_CTransformFilter::PinAt(int32_t n) {
  if ((!input_ || !output_) && !MakePins()) return nullptr;
  if (n == 0) return input_;
  if (n == 1) return output_;
  return nullptr;
}

// Matches the ids that the pins return from `QueryId`, "In" and "Out", not the names they are
// constructed with. The pin handed out carries a reference for the caller.
HRESULT D_CTransformFilter::FindPin(const char16_t* id, D_IPin** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  D_CBasePin* pin = nullptr;
  if (id && WinLstrcmpW(id, kInId) == 0) {
    pin = PinAt(0);
  } else if (id && WinLstrcmpW(id, kOutId) == 0) {
    pin = PinAt(1);
  } else {
    return VFW_E_NOT_FOUND;
  }
  if (!pin) return E_OUTOFMEMORY;
  *out = pin->AsPin();
  pin->AsPin()->AddRef();
  return S_OK;
}

HRESULT D_CTransformFilter::Stop() {
  D_CLockHolder hold{filter_lock_};
  if (state_ == State_Stopped) return S_OK;
  // With one side unconnected, `Pause` never called `OnStreamStart`, so there is no stream to stop
  // and only the state and the end-of-stream mark are reset.
  if (!input_ || !output_ || !input_->IsConnected() || !output_->IsConnected()) {
    state_ = State_Stopped;
    end_of_stream_sent_ = false;
    return S_OK;
  }
  // A pin's deactivation only lets go of its allocator; the transform's own stop below decides the result.
  (void)input_->Deactivate();
  // Taken only after the input's allocator is decommitted, and it waits out a sample still in
  // progress. From here on no `Receive` can run beside the output's deactivation and
  // `OnStreamStop`.
  D_CLockHolder hold_receive{receive_lock_};
  (void)output_->Deactivate();
  const HRESULT result = OnStreamStop();
  if (Succeeded(result)) {
    state_ = State_Stopped;
    end_of_stream_sent_ = false;
  }
  return result;
}

// Four cases: already paused, no input, no output, or both connected. Only the last one starts the
// stream, and only from the stopped state; coming from running, the base class alone makes the
// change.
HRESULT D_CTransformFilter::Pause() {
  D_CLockHolder hold{filter_lock_};
  HRESULT result = S_OK;
  if (state_ == State_Paused) {
  } else if (!input_ || !input_->IsConnected()) {
    // With no input no data will ever come, so downstream is told of the end at once instead of
    // waiting for a sample. The mark limits this to one notice until `Stop` clears it.
    if (output_ && !end_of_stream_sent_) {
      (void)output_->SendEndOfStream();  // A peer that refuses the notice has nothing to end.
      end_of_stream_sent_ = true;
    }
    state_ = State_Paused;
  } else if (!output_ || !output_->IsConnected()) {
    state_ = State_Paused;
  } else {
    if (state_ == State_Stopped) {
      D_CLockHolder hold_receive{receive_lock_};
      result = OnStreamStart();
    }
    // A failed `OnStreamStart` skips the base call, so the state does not move to paused.
    if (Succeeded(result)) result = D_CBaseFilter::Pause();
  }
  // Each pause, even a repeated one, forgets earlier skips and allows a new quality event.
  sample_skipped_ = false;
  quality_changed_ = false;
  return result;
}

// Gets an output buffer and gives it the input sample's times and flags, but not its data or
// length. On success `*out` holds a reference that the caller must release.
HRESULT D_CTransformFilter::PrepareOutputSample(D_IMediaSample* in, D_IMediaSample** out) {
  const AM_SAMPLE2_PROPERTIES& p = input_->SampleProperties();
  REFERENCE_TIME start = p.tStart, stop = p.tStop;
  uint32_t flags = sample_skipped_ ? kPreviousFrameSkipped : 0;
  if (!(p.dwSampleFlags & AM_SAMPLE_SPLICEPOINT)) flags |= kNotSyncPoint;
  // A time is passed only when the input marks it valid; otherwise the allocator gets null instead
  // of a meaningless number.
  const HRESULT got = output_->GetOutputBuffer(out, (p.dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &start : nullptr,
                                               (p.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr, flags);
  if (Failed(got)) return got;
  D_IMediaSample* sample = *out;

  void* as_sample2 = nullptr;
  if (Succeeded(sample->QueryInterface(IID_IMediaSample2, &as_sample2)) && as_sample2) {
    auto* sample2 = static_cast<D_IMediaSample2*>(as_sample2);
    AM_SAMPLE2_PROPERTIES own{};
    (void)sample2->GetProperties(16, reinterpret_cast<uint8_t*>(&own));  // A sample that cannot say keeps them clear.
    AM_SAMPLE2_PROPERTIES written{};
    written.cbData = kPropertiesUpToTimes;
    written.dwTypeSpecificFlags = p.dwTypeSpecificFlags;
    // The type-change flag comes from the output sample, the other flags from the input. An input
    // with splice point and type change therefore yields only the splice point, unless the output
    // buffer itself arrived with a new type.
    written.dwSampleFlags = (p.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (own.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
    // The output keeps its own length, since the input's length says nothing about the transformed
    // data.
    written.lActual = own.lActual;
    written.tStart = p.tStart;
    written.tStop = p.tStop;
    // A refusal leaves the sample as the allocator made it; its data still goes out.
    (void)sample2->SetProperties(kPropertiesUpToTimes, reinterpret_cast<uint8_t*>(&written));
    if (p.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) sample_skipped_ = false;
    sample2->Release();
  } else {
    // Records a flag or a time of the sample in hand, which cannot fail.
    if (p.dwSampleFlags & AM_SAMPLE_TIMEVALID) (void)sample->SetTime(&start, &stop);
    if (p.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) (void)sample->SetSyncPoint(1);
    if (p.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) {
      (void)sample->SetDiscontinuity(1);  // Records a flag or a time of the sample in hand, which cannot fail.
      sample_skipped_ = false;
    }
    int64_t media_start = 0, media_end = 0;
    if (in->GetMediaTime(&media_start, &media_end) == S_OK)
      (void)sample->SetMediaTime(&media_start,
                                 &media_end);  // Records a flag or a time of the sample in hand, which cannot fail.
  }
  return S_OK;
}

// Remembers the skip for the next buffer request, but posts the graph event only once until
// `Pause` resets it: three skipped frames in a row give one event.
void D_CTransformFilter::NoteSkippedSample() {
  sample_skipped_ = true;
  if (!quality_changed_) {
    (void)PostGraphEvent(EC_QUALITY_CHANGE, 0, 0);  // Without an event sink the graph hears of nothing.
    quality_changed_ = true;
  }
}

HRESULT D_CTransformFilter::ReceiveSample(D_IMediaSample* sample) {
  // A nonzero stream id marks data outside the main stream, which goes downstream as it came,
  // without a transform.
  if (input_->SampleProperties().dwStreamId != 0) return output_->DeliverSample(sample);
  D_IMediaSample* out = nullptr;
  HRESULT result = PrepareOutputSample(sample, &out);
  if (Failed(result)) return result;
  result = TransformInto(sample, out);
  if (result == S_OK) {
    result = output_->DeliverSample(out);
    // The skip was already reported through the buffer request for this sample, so the mark ends
    // here whatever the delivery returned.
    sample_skipped_ = false;
  } else if (result == S_FALSE) {
    NoteSkippedSample();
    result = S_OK;
  }
  out->Release();
  return result;
}

HRESULT D_CTransformFilter::OnEndOfStream() { return output_ ? output_->SendEndOfStream() : S_OK; }
HRESULT D_CTransformFilter::OnBeginFlush() { return output_ ? output_->SendBeginFlush() : S_OK; }
HRESULT D_CTransformFilter::OnEndFlush() { return output_ ? output_->SendEndFlush() : S_OK; }
HRESULT D_CTransformFilter::OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return output_ ? output_->SendNewSegment(start, stop, rate) : S_OK;
}

// ---- In-place filter ----

D_CTransInPlaceInputPin::D_CTransInPlaceInputPin(D_CTransInPlaceFilter* filter, const char16_t* name)
    : D_CTransformInputPin(filter, name), in_place_(filter) {}

// The data keeps its type on the way through, so instead of checking a pair the pin asks the
// downstream peer whether it would take the same type.
HRESULT D_CTransInPlaceInputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  const HRESULT result = in_place_->AcceptInputType(type);
  if (result != S_OK) return result;
  D_CTransformOutputPin* output = in_place_->OutputPin();
  if (output && output->IsConnected()) return output->Peer()->QueryAccept(type);
  return S_OK;
}

HRESULT D_CTransInPlaceInputPin::FinishConnection(D_IPin* peer) {
  return in_place_->OnConnectComplete(PINDIR_INPUT, peer);
}

// Offers the downstream peer's own types, since whatever comes in must also suit that peer.
HRESULT D_CTransInPlaceInputPin::EnumMediaTypes(D_IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  D_CTransformOutputPin* output = in_place_->OutputPin();
  if (!output || !output->IsConnected()) {
    *out = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  return output->Peer()->EnumMediaTypes(out);
}

namespace {
[[nodiscard]] D_IMemInputPin* PeerInputOf(D_CTransformOutputPin* output) {
  return output && output->IsConnected() ? output->PeerInput() : nullptr;
}
}  // namespace

// Hands the upstream side the downstream peer's allocator and lets the output pin adopt it as
// well. This is what makes both pins share one allocator, so that samples need no copy. With no
// peer the base class supplies one.
HRESULT D_CTransInPlaceInputPin::GetAllocator(D_IMemAllocator** out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{*lock_};
  if (D_IMemInputPin* peer = PeerInputOf(in_place_->OutputPin())) {
    const HRESULT result = peer->GetAllocator(out);
    if (Succeeded(result)) in_place_->OutputPin()->AdoptAllocator(*out);
    return result;
  }
  return D_CBaseInputPin::GetAllocator(out);
}

// Settles the allocators of both sides once the upstream pin has chosen. Normally the choice is
// passed on downstream and shared; if the buffers are read-only and the transform writes, the
// output side gets a second allocator and samples are copied.
HRESULT D_CTransInPlaceInputPin::NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) {
  if (!allocator) return E_POINTER;
  D_CLockHolder hold{*lock_};
  // Records what was announced, whatever comes of it; `read_only_` below changes only when the
  // whole negotiation succeeds.
  read_only_notice_ = read_only != 0;
  D_CTransformOutputPin* output = in_place_->OutputPin();
  D_IMemInputPin* peer = PeerInputOf(output);
  if (!peer) return D_CBaseInputPin::NotifyAllocator(allocator, read_only);

  HRESULT result = S_OK;
  if (read_only && in_place_->ModifiesData()) {
    // The transform writes into its buffers, so the output side needs an allocator of its own.
    D_IMemAllocator* own = output->Allocator();
    // Tries the output's current allocator, then the peer's, then a new one. Each way leaves `own`
    // with one reference for this method, which is given back after the output has adopted it.
    if (own) {
      own->AddRef();
    } else if (Failed(peer->GetAllocator(&own)) || !own) {
      result = output->MakeAllocator(&own);
      if (Failed(result)) return result;
    }
    // The same allocator on both sides would have the transform write into the read-only buffers,
    // so this fails.
    if (own == allocator) {
      own->Release();
      return E_FAIL;
    }
    output->AdoptAllocator(own);
    own->Release();
    ALLOCATOR_PROPERTIES wanted{}, granted{};
    result = allocator->GetProperties(&wanted);
    if (Succeeded(result)) result = own->SetProperties(&wanted, &granted);
    // A successful call may still grant less than was asked: 4 buffers wanted and 3 granted is a
    // failure here, because the second allocator has to match the first in count, size and
    // alignment.
    if (Succeeded(result) && (granted.cBuffers < wanted.cBuffers || granted.cbBuffer < wanted.cbBuffer ||
                              granted.cbAlign < wanted.cbAlign)) {
      result = E_FAIL;
    }
    // The peer is told 0 for read-only, since these buffers belong to the output side and not to
    // the upstream sender.
    if (Succeeded(result)) result = peer->NotifyAllocator(own, 0);
  } else {
    // The output adopts the allocator only after the peer has agreed, so a refusal leaves the
    // output with the one it had.
    result = peer->NotifyAllocator(allocator, read_only);
    if (Succeeded(result)) output->AdoptAllocator(allocator);
  }
  if (Failed(result)) return result;
  // Referenced before the old one is released, because upstream may announce the allocator that is
  // already in place.
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  read_only_ = read_only != 0;
  return S_OK;
}

HRESULT D_CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) {
  D_IMemInputPin* peer = PeerInputOf(in_place_->OutputPin());
  return peer ? peer->GetAllocatorRequirements(out) : E_NOTIMPL;
}

D_CTransInPlaceOutputPin::D_CTransInPlaceOutputPin(D_CTransInPlaceFilter* filter, const char16_t* name)
    : D_CTransformOutputPin(filter, name), in_place_(filter) {}

// While streaming with two allocators only the current type is accepted. Otherwise a type must
// suit both the filter and the upstream peer, as it would have to hold on both sides.
HRESULT D_CTransInPlaceOutputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  if (!in_place_->SharesOneAllocator() && !in_place_->IsStopped()) {
    return MediaTypesEqual(*type, media_type_.type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  const HRESULT result = in_place_->AcceptInputType(type);
  if (result != S_OK) return result;
  D_CTransformInputPin* input = in_place_->InputPin();
  if (input && input->IsConnected()) return input->Peer()->QueryAccept(type);
  return S_OK;
}

// The allocator is settled first, because `OnConnectComplete` may at once reconnect the input, and
// that negotiation works with the output's allocator.
HRESULT D_CTransInPlaceOutputPin::FinishConnection(D_IPin* peer) {
  const HRESULT result = ChooseAllocator(peer_input_, &allocator_);
  if (Failed(result)) return result;
  return in_place_->OnConnectComplete(PINDIR_OUTPUT, peer);
}

D_CTransInPlaceFilter::D_CTransInPlaceFilter(D_IUnknown* outer, const CLSID& clsid, bool modifies_data)
    : D_CTransformFilter(outer, clsid), modifies_data_(modifies_data) {}

bool D_CTransInPlaceFilter::MakePins() {
  if (!input_) {
    input_ = new (std::nothrow) D_CTransInPlaceInputPin(this, u"Input");
    if (!input_) return false;
  }
  if (!output_) {
    output_ = new (std::nothrow) D_CTransInPlaceOutputPin(this, u"Output");
    if (!output_) {
      delete input_;
      input_ = nullptr;
      return false;
    }
  }
  return true;
}

// Decides in `ReceiveSample` between working in the sender's buffer and copying, so every change
// of either pin's allocator changes the data path.
bool D_CTransInPlaceFilter::SharesOneAllocator() const {
  return input_ && output_ && input_->Allocator() == output_->Allocator();
}

// Sizes the output like the input's allocator, with one buffer of one byte as the fallback when
// there is none. Count, size and alignment are raised to at least 1: an input of 4 buffers, 4096
// bytes and alignment 0 becomes a request for 4, 4096 and 1.
HRESULT D_CTransInPlaceFilter::SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) {
  ALLOCATOR_PROPERTIES wanted{1, 1, 1, 0};
  if (input_ && input_->IsConnected() && input_->Allocator()) {
    const HRESULT read = input_->Allocator()->GetProperties(&wanted);
    if (Failed(read)) return read;
  }
  ALLOCATOR_PROPERTIES request{std::max(1, wanted.cBuffers), std::max(1, wanted.cbBuffer), wanted.cbAlign, 0};
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES granted{};
  const HRESULT result = allocator->SetProperties(&request, &granted);
  if (Failed(result)) return result;
  if (granted.cBuffers < request.cBuffers || granted.cbBuffer < request.cbBuffer || granted.cbAlign < request.cbAlign) {
    return E_FAIL;
  }
  return S_OK;
}

// The newer graph interface can reconnect with a given type; the fallback can only name the pin
// and leaves the type to a fresh negotiation.
HRESULT D_CTransInPlaceFilter::ReconnectThroughGraph(D_IPin* pin, const AM_MEDIA_TYPE* type) {
  D_IFilterGraph* graph = Graph();
  if (!graph) return E_NOINTERFACE;
  void* graph2 = nullptr;
  if (Succeeded(graph->QueryInterface(IID_IFilterGraph2, &graph2)) && graph2) {
    auto* second = static_cast<D_IFilterGraph2*>(graph2);
    const HRESULT result = second->ReconnectEx(pin, type);
    second->Release();
    return result;
  }
  return graph->Reconnect(pin);
}

// Brings both connections to one type. A new output connection reconnects the input with the
// output's type; when that input completes, the types are equal and nothing more happens, which
// keeps the two sides from reconnecting each other without end.
HRESULT D_CTransInPlaceFilter::OnConnectComplete(PIN_DIRECTION direction, D_IPin*) {
  if (!Graph()) return VFW_E_NOT_IN_GRAPH;
  if (direction == PINDIR_OUTPUT) {
    if (input_->IsConnected()) return ReconnectThroughGraph(input_->AsPin(), &output_->ConnectionType());
    return S_OK;
  }
  if (output_->IsConnected() && !MediaTypesEqual(output_->ConnectionType(), input_->ConnectionType())) {
    return ReconnectThroughGraph(output_->AsPin(), &input_->ConnectionType());
  }
  return S_OK;
}

// Returns a sample from the output's allocator with the source's properties and data, holding one
// reference for the caller, or null on failure, with any sample already obtained released.
D_IMediaSample* D_CTransInPlaceFilter::CopySample(D_IMediaSample* source) {
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = source->GetTime(&start, &stop) == S_OK;
  D_IMediaSample* copy = nullptr;
  if (Failed(output_->GetOutputBuffer(&copy, timed ? &start : nullptr, timed ? &stop : nullptr,
                                      sample_skipped_ ? kPreviousFrameSkipped : 0)) ||
      !copy) {
    return nullptr;
  }
  void* as_sample2 = nullptr;
  if (Succeeded(copy->QueryInterface(IID_IMediaSample2, &as_sample2)) && as_sample2) {
    auto* sample2 = static_cast<D_IMediaSample2*>(as_sample2);
    // A local copy, so that changing the size field does not touch the properties kept by the
    // input pin.
    AM_SAMPLE2_PROPERTIES p = input_->SampleProperties();
    p.cbData = kPropertiesUpToBuffer;
    const HRESULT written = sample2->SetProperties(kPropertiesUpToBuffer, reinterpret_cast<uint8_t*>(&p));
    sample2->Release();
    if (Failed(written)) {
      copy->Release();
      return nullptr;
    }
  } else {
    // Records a flag or a time of the sample in hand, which cannot fail.
    if (timed) (void)copy->SetTime(&start, &stop);
    if (source->IsSyncPoint() == S_OK) (void)copy->SetSyncPoint(1);
    if (source->IsDiscontinuity() == S_OK || sample_skipped_) (void)copy->SetDiscontinuity(1);
    if (source->IsPreroll() == S_OK) (void)copy->SetPreroll(1);
    AM_MEDIA_TYPE* type = nullptr;
    if (source->GetMediaType(&type) == S_OK && type) {
      (void)copy->SetMediaType(
          type);  // A type that cannot be copied leaves the sample with none, and the peer keeps the connection's.
      DisposeMediaType(type);
    }
  }
  sample_skipped_ = false;
  int64_t media_start = 0, media_end = 0;
  if (source->GetMediaTime(&media_start, &media_end) == S_OK)
    (void)copy->SetMediaTime(&media_start,
                             &media_end);  // Records a flag or a time of the sample in hand, which cannot fail.

  // The copy must hold the whole of the source; a smaller buffer fails instead of overrunning.
  const int32_t length = source->GetActualDataLength();
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  // The length is checked before it is set or used: 1000 bytes for a buffer of 800 end here, and
  // `ReceiveSample` then returns E_UNEXPECTED.
  if (length < 0 || length > copy->GetSize() || Failed(copy->SetActualDataLength(length)) ||
      Failed(source->GetPointer(&from)) || Failed(copy->GetPointer(&to))) {
    copy->Release();
    return nullptr;
  }
  if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
  return copy;
}

HRESULT D_CTransInPlaceFilter::ReceiveSample(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  if (input_->SampleProperties().dwStreamId != 0) {
    return output_->IsConnected() ? output_->DeliverSample(sample) : S_OK;
  }
  D_IMediaSample* working = sample;
  // Fixed once for the whole call, so that the release at the end matches the copy made here.
  // Without a copy the sample still belongs to the sender and must not be released.
  const bool copied = !SharesOneAllocator();
  if (copied) {
    working = CopySample(sample);
    if (!working) return E_UNEXPECTED;
  }
  HRESULT result = TransformInPlace(working);
  if (result == S_OK) result = output_->DeliverSample(working);
  if (copied) working->Release();
  return result;
}

}  // namespace ReZev
