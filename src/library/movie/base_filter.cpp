/*
 * Gives filters and pins their common behaviour: state changes that reach the connected pins,
 * media type negotiation, allocator agreement, sample checks and enumerators. An output pin's
 * Connect tries types until one passes its own checks, the peer's ReceiveConnection and
 * FinishConnection; a failed attempt is undone before the next. Pins hold a reference to their
 * peer while connected, but filters hold none to their graph. State and connection changes run
 * under a lock passed in by the owner, and enumerators compare version numbers to notice that
 * their list has changed.
 */
#include "library/movie/base_filter.h"

#include <algorithm>
#include <cstring>

#include "library/base/memory.h"
#include "library/movie/media_sample.h"

namespace ReZev {
namespace {

constexpr char16_t kNoName[] = u"";

// Tells answers that merely mean "not this type" from failures worth reporting. Negotiation goes
// on after either kind, but a hard failure such as E_OUTOFMEMORY is remembered and a soft one is
// not.
[[nodiscard]] bool IsSoftRefusal(HRESULT result) {
  return Succeeded(result) || result == E_FAIL || result == E_INVALIDARG || result == VFW_E_TYPE_NOT_ACCEPTED;
}

// S_FALSE from a type check becomes VFW_E_TYPE_NOT_ACCEPTED, while a specific failure such as
// E_OUTOFMEMORY is kept. Without this, callers testing with Succeeded would take S_FALSE for a
// connection.
[[nodiscard]] HRESULT AsTypeRefusal(HRESULT result) {
  return (Succeeded(result) || result == E_FAIL || result == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : result;
}

}  // namespace

// ---- Filter ----

D_CBaseFilter::D_CBaseFilter(D_IUnknown* outer, D_CCritSec* lock, const CLSID& clsid)
    : D_CUnknown(outer), clsid_(clsid), lock_(lock) {}

// The graph and the event sink are held without references, so they are not released here.
D_CBaseFilter::~D_CBaseFilter() {
  MemFree(name_);
  if (clock_) clock_->Release();
}

HRESULT D_CBaseFilter::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    return GetInterface(static_cast<D_IBaseFilter*>(this), out);
  }
  if (iid == IID_IAMovieSetup) return GetInterface(static_cast<D_IAMovieSetup*>(this), out);
  return D_CUnknown::InnerQueryInterface(iid, out);
}

HRESULT D_CBaseFilter::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = clsid_;
  return S_OK;
}

// Visits the connected pins even after one fails, and the filter ends up stopped in any case. The
// first failure is the one returned.
HRESULT D_CBaseFilter::Stop() {
  D_CLockHolder hold{*lock_};
  HRESULT kept = S_OK;
  if (state_ != State_Stopped) {
    for (int32_t i = 0; i < PinCount(); ++i) {
      D_CBasePin* pin = PinAt(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT result = pin->Deactivate();
      if (Failed(result) && Succeeded(kept)) kept = result;
    }
  }
  state_ = State_Stopped;
  return kept;
}

HRESULT D_CBaseFilter::Pause() {
  D_CLockHolder hold{*lock_};
  // Pins are activated on the way up from stopped; coming from running, just the state changes. If
  // a pin fails, the state stays stopped.
  if (state_ == State_Stopped) {
    for (int32_t i = 0; i < PinCount(); ++i) {
      D_CBasePin* pin = PinAt(i);
      if (!pin || !pin->IsConnected()) continue;
      const HRESULT result = pin->Activate();
      if (Failed(result)) return result;
    }
  }
  state_ = State_Paused;
  return S_OK;
}

HRESULT D_CBaseFilter::Run(REFERENCE_TIME start) {
  D_CLockHolder hold{*lock_};
  // Stored before the state is looked at, so a second Run on a running filter still moves the
  // start time that CurrentStreamTime subtracts, without starting the pins again.
  start_time_ = start;
  if (state_ == State_Stopped) {
    // Through the interface, so that a derived filter's Pause runs.
    const HRESULT paused = static_cast<D_IBaseFilter*>(this)->Pause();
    if (Failed(paused)) return paused;
  }
  if (state_ == State_Running) return S_OK;
  for (int32_t i = 0; i < PinCount(); ++i) {
    D_CBasePin* pin = PinAt(i);
    if (!pin || !pin->IsConnected()) continue;
    const HRESULT result = pin->StartRunning(start);
    if (Failed(result)) return result;
  }
  state_ = State_Running;
  return S_OK;
}

// The timeout is unused because the state changes here are finished by the time their calls
// return.
HRESULT D_CBaseFilter::GetState(uint32_t, FILTER_STATE* out) {
  if (!out) return E_POINTER;
  *out = state_;
  return S_OK;
}

HRESULT D_CBaseFilter::SetSyncSource(D_IReferenceClock* clock) {
  D_CLockHolder hold{*lock_};
  // The new clock gains its reference before the old one loses its own. In the other order,
  // setting the same clock again could destroy it. Null removes the clock.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

// A filter without a clock answers S_OK with null; otherwise the caller must release the clock it
// gets.
HRESULT D_CBaseFilter::GetSyncSource(D_IReferenceClock** out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{*lock_};
  *out = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

HRESULT D_CBaseFilter::EnumPins(D_IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) D_CEnumPins(this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Matches against the pin's name, the same string the base QueryId hands out. A null id or a pin
// without a name matches nothing. The caller owns the reference to the pin found.
HRESULT D_CBaseFilter::FindPin(const char16_t* id, D_IPin** out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{*lock_};
  for (int32_t i = 0; i < PinCount(); ++i) {
    D_CBasePin* pin = PinAt(i);
    if (id && pin && pin->Name() && WinLstrcmpW(pin->Name(), id) == 0) {
      *out = pin->AsPin();
      pin->AsPin()->AddRef();
      return S_OK;
    }
  }
  *out = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT D_CBaseFilter::QueryFilterInfo(FILTER_INFO* out) {
  if (!out) return E_POINTER;
  (void)WinLstrcpynW(out->achName, name_ ? name_ : kNoName, kMaxFilterName);  // returns the name it wrote
  // The graph may be null; if not, the caller must release it.
  out->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

HRESULT D_CBaseFilter::JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) {
  D_CLockHolder hold{*lock_};
  // No reference is taken: the graph holds its filters, and a reference back would keep both alive
  // for good. A null graph means leaving, which also clears the event sink.
  graph_ = graph;
  event_sink_ = nullptr;
  if (graph) {
    void* sink = nullptr;
    if (Succeeded(graph->QueryInterface(IID_IMediaEventSink, &sink)) && sink) {
      event_sink_ = static_cast<D_IMediaEventSink*>(sink);
      event_sink_->Release();  // Held without a reference: the graph outlives its filters' membership.
    }
  }
  MemFree(name_);
  name_ = name ? WideDuplicate(name) : nullptr;
  return S_OK;
}

HRESULT D_CBaseFilter::QueryVendorInfo(char16_t**) { return E_NOTIMPL; }

// Registration goes through the system's filter mapper. A system without one answers why it cannot be made; the
// library has no way to register through a mapper it is given, so it says so rather than claim the filter
// (un)registered.
HRESULT D_CBaseFilter::ChangeRegistration() {
  // A filter with no registration record has nothing to register, and S_FALSE says so without a
  // failure.
  if (!RegistrationRecord()) return S_FALSE;
  void* mapper = nullptr;
  const HRESULT made = CreateInstance(CLSID_FilterMapper, nullptr, IID_IUnknown, &mapper);
  if (Failed(made)) return made;
  if (mapper) static_cast<D_IUnknown*>(mapper)->Release();
  return E_NOTIMPL;
}

HRESULT D_CBaseFilter::Register() { return ChangeRegistration(); }

HRESULT D_CBaseFilter::Unregister() { return ChangeRegistration(); }

// Both times are in units of 100 ns. With the clock at 150000000 and a start time of 100000000 the
// stream time is 50000000, or 5 seconds. If the clock fails, nothing is subtracted.
HRESULT D_CBaseFilter::CurrentStreamTime(REFERENCE_TIME* out) {
  if (!clock_) return VFW_E_NO_CLOCK;
  const HRESULT result = clock_->GetTime(out);
  if (Failed(result)) return result;
  *out -= start_time_;
  return S_OK;
}

HRESULT D_CBaseFilter::PostGraphEvent(int32_t code, intptr_t param1, intptr_t param2) {
  if (!event_sink_) return E_NOTIMPL;
  // For EC_COMPLETE the second parameter is replaced by this filter's interface, whatever the
  // caller passed.
  if (code == EC_COMPLETE) param2 = reinterpret_cast<intptr_t>(AsBaseFilter());
  return event_sink_->Notify(code, param1, param2);
}

// ---- Pin ----

D_CBasePin::D_CBasePin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name, PIN_DIRECTION direction)
    : D_CUnknown(nullptr), direction_(direction), lock_(lock), filter_(filter) {
  if (name) name_ = WideDuplicate(name);
}

D_CBasePin::~D_CBasePin() { MemFree(name_); }

HRESULT D_CBasePin::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IPin) return GetInterface(static_cast<D_IPin*>(this), out);
  if (iid == IID_IQualityControl) return GetInterface(static_cast<D_IQualityControl*>(this), out);
  return D_CUnknown::InnerQueryInterface(iid, out);
}

// The side that starts a connection. Under the lock it refuses a pin that is connected or that may
// not connect while active, then leaves the search for a type to NegotiateMediaType.
HRESULT D_CBasePin::Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  if (!peer) return E_POINTER;
  D_CLockHolder hold{*lock_};
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (RefusesWhileActive()) return VFW_E_NOT_STOPPED;
  const HRESULT result = NegotiateMediaType(peer, type);
  // A failed attempt has already called ReleaseConnection in TryConnectWith. This call also covers
  // failures before any attempt, so overrides must tolerate being called twice in a row.
  if (Failed(result)) {
    (void)ReleaseConnection();  // The connection failed already; that failure is what the caller hears.
    return result;
  }
  return S_OK;
}

// The answering side, called from the other pin's TryConnectWith. It needs a definite type and
// repeats the checks for its own end. On failure it undoes just its own half; the calling pin
// clears the other.
HRESULT D_CBasePin::ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  if (!peer || !type) return E_POINTER;
  D_CLockHolder hold{*lock_};
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (RefusesWhileActive()) return VFW_E_NOT_STOPPED;
  HRESULT result = VetPeer(peer);
  if (Failed(result)) {
    (void)ReleaseConnection();  // The connection failed already; that failure is what the caller hears.
    return result;
  }
  result = AcceptsMediaType(type);
  // S_FALSE is a refusal too, so the test is against S_OK, and the answer is turned into a failure
  // code for the calling pin.
  if (result != S_OK) {
    (void)ReleaseConnection();  // The connection failed already; that failure is what the caller hears.
    return AsTypeRefusal(result);
  }
  peer->AddRef();
  // Stored before FinishConnection, so that an override can already reach the peer there. The
  // failure branch takes back both the pointer and its reference.
  peer_ = peer;
  result = AdoptMediaType(type);
  if (Succeeded(result)) result = FinishConnection(peer);
  if (Failed(result)) {
    peer_.load()->Release();
    peer_ = nullptr;
    (void)ReleaseConnection();  // The connection failed already; that failure is what the caller hears.
    return result;
  }
  return S_OK;
}

// Works on this pin alone; the peer has to be disconnected separately. Without a connection the
// answer is S_FALSE.
HRESULT D_CBasePin::Disconnect() {
  D_CLockHolder hold{*lock_};
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  return DropConnection();
}

HRESULT D_CBasePin::ConnectedTo(D_IPin** out) {
  if (!out) return E_POINTER;
  // The atomic pointer is read once, so the test, the result and the AddRef concern the same peer.
  // When not connected, the caller gets null along with the failure.
  D_IPin* peer = peer_;
  *out = peer;
  if (!peer) return VFW_E_NOT_CONNECTED;
  peer->AddRef();
  return S_OK;
}

HRESULT D_CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{*lock_};
  // The copy has its own format block, which the caller frees. Without a connection the record is
  // emptied, so freeing it is harmless.
  if (IsConnected()) return DuplicateMediaType(*out, media_type_.type);
  InitMediaType(*out);
  return VFW_E_NOT_CONNECTED;
}

HRESULT D_CBasePin::QueryPinInfo(PIN_INFO* out) {
  if (!out) return E_POINTER;
  // The filter pointer carries a reference for the caller to release.
  out->pFilter = filter_ ? filter_->AsBaseFilter() : nullptr;
  if (out->pFilter) out->pFilter->AddRef();
  out->dir = direction_;
  (void)WinLstrcpynW(out->achName, name_ ? name_ : kNoName, kMaxPinName);  // returns the name it wrote
  return S_OK;
}

HRESULT D_CBasePin::QueryDirection(PIN_DIRECTION* out) {
  if (!out) return E_POINTER;
  *out = direction_;
  return S_OK;
}

HRESULT D_CBasePin::QueryId(char16_t** out) { return CopyWideToTaskMemory(name_ ? name_ : kNoName, out); }

// A failure from the type check becomes S_FALSE, so callers hear a plain no instead of an error.
HRESULT D_CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  const HRESULT result = AcceptsMediaType(type);
  return Failed(result) ? S_FALSE : result;
}

HRESULT D_CBasePin::EnumMediaTypes(D_IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) D_CEnumMediaTypes(this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT D_CBasePin::QueryInternalConnections(D_IPin**, uint32_t*) { return E_NOTIMPL; }

// Just records the segment. Passing it downstream is a separate step, through an output pin's
// SendNewSegment.
HRESULT D_CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segment_start_ = start;
  segment_stop_ = stop;
  segment_rate_ = rate;
  return S_OK;
}

HRESULT D_CBasePin::Notify(D_IBaseFilter*, Quality) { return S_OK; }

// No reference is added, so the sink must stay alive for as long as it is set.
HRESULT D_CBasePin::SetSink(D_IQualityControl* sink) {
  D_CLockHolder hold{*lock_};
  quality_sink_ = sink;
  return S_OK;
}

HRESULT D_CBasePin::AdoptMediaType(const AM_MEDIA_TYPE* type) {
  // When given its own stored type, the pin must return here: the next line would free the format
  // block that the copy reads from.
  if (type == &media_type_.type) return S_OK;
  ReleaseMediaTypeContents(media_type_.type);
  return DuplicateMediaType(media_type_.type, *type);
}

// Two pins of the same direction cannot be joined. If the peer fails to tell its direction, its
// error is passed on.
HRESULT D_CBasePin::VetDirection(D_IPin* peer) {
  PIN_DIRECTION peer_direction{};
  const HRESULT result = peer->QueryDirection(&peer_direction);
  if (Failed(result)) return result;
  return peer_direction == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT D_CBasePin::VetPeer(D_IPin* peer) { return VetDirection(peer); }

// By default a pin proposes no types. Any answer other than S_OK ends the enumerator's list, so
// this gives an empty one.
HRESULT D_CBasePin::ProposedMediaType(int32_t, AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

HRESULT D_CBasePin::DropConnection() {
  D_IPin* peer = peer_;
  if (!peer) return S_FALSE;
  // Runs while the peer is still stored, so an override can use it; if it fails, the connection
  // stays as it was. The pointer is cleared before Release, which may destroy the peer.
  const HRESULT result = ReleaseConnection();
  if (Failed(result)) return result;
  peer_ = nullptr;
  peer->Release();
  return S_OK;
}

HRESULT D_CBasePin::NegotiateMediaType(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  // A fully specified type gets a single attempt, with no search. A partial type, or none, leads
  // to the lists below, where a partial type serves as a filter.
  if (type && !IsMediaTypeWildcard(*type)) return TryConnectWith(peer, type);
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    // With try_own_types_first_ false, pass 0 takes the peer's list and pass 1 this pin's; with it
    // true, the order is reversed. Both lists are tried unless the first gives a connection.
    const bool own = (pass == 1) != try_own_types_first_;
    D_IEnumMediaTypes* types = nullptr;
    const HRESULT got = own ? EnumMediaTypes(&types) : peer->EnumMediaTypes(&types);
    if (Failed(got) || !types) continue;
    const HRESULT tried = TryTypeList(peer, type, types);
    types->Release();
    if (Succeeded(tried)) return S_OK;
    // A later hard failure replaces an earlier one, while soft refusals leave the result alone. If
    // nothing but soft refusals came, the caller hears VFW_E_NO_ACCEPTABLE_TYPES.
    if (!IsSoftRefusal(tried)) result = tried;
  }
  return result;
}

// Tries the listed types one by one until one connects. The first hard failure is kept for the
// caller: after E_FAIL, E_OUTOFMEMORY and E_FAIL again, the result is E_OUTOFMEMORY.
HRESULT D_CBasePin::TryTypeList(D_IPin* peer, const AM_MEDIA_TYPE* type, D_IEnumMediaTypes* types) {
  HRESULT result = types->Reset();
  if (Failed(result)) return result;
  HRESULT remembered = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* fetched = nullptr;
    uint32_t count = 0;
    if (types->Next(1, &fetched, &count) != S_OK || count != 1 || !fetched) break;
    HRESULT attempt = VFW_E_NO_ACCEPTABLE_TYPES;
    // Types that do not fit the partial type are passed over without troubling the peer.
    if (!type || MatchesMediaTypeMask(*fetched, *type)) attempt = TryConnectWith(peer, fetched);
    if (Failed(attempt) && !IsSoftRefusal(attempt) && Succeeded(remembered)) remembered = attempt;
    DisposeMediaType(fetched);
    if (attempt == S_OK) return S_OK;
  }
  return Failed(remembered) ? remembered : VFW_E_NO_ACCEPTABLE_TYPES;
}

// One full attempt with one type. The order matters: both of this pin's own checks come first,
// then the peer and type are stored, because the peer may call back into this pin during
// ReceiveConnection. Derived pins hook in through VetPeer, AcceptsMediaType and FinishConnection.
HRESULT D_CBasePin::TryConnectWith(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  HRESULT result = VetPeer(peer);
  if (Succeeded(result)) {
    result = AcceptsMediaType(type);
    if (result == S_OK) {
      peer->AddRef();
      peer_ = peer;
      result = AdoptMediaType(type);
      if (Succeeded(result)) result = peer->ReceiveConnection(AsPin(), type);
      if (Succeeded(result)) {
        // By now the peer considers itself connected. If this last step fails, it has to be told
        // to disconnect, or it would keep a reference to a pin that has given up.
        result = FinishConnection(peer);
        if (Succeeded(result)) return result;
        (void)peer->Disconnect();  // The connection failed already; that failure is what the caller hears.
      }
    } else {
      result = AsTypeRefusal(result);
    }
  }
  (void)ReleaseConnection();  // The connection failed already; that failure is what the caller hears.
  // A refusal before the peer was stored leaves null here, and nothing is released. Otherwise the
  // exchange clears the pointer and gives back the one reference taken above.
  if (D_IPin* stored = peer_.exchange(nullptr)) stored->Release();
  return result;
}

// ---- Input pin ----

D_CBaseInputPin::D_CBaseInputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBasePin(filter, lock, name, PINDIR_INPUT) {}

D_CBaseInputPin::~D_CBaseInputPin() {
  DisposeMediaType(received_type_copy_);
  if (allocator_) allocator_->Release();
}

HRESULT D_CBaseInputPin::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<D_IMemInputPin*>(this), out);
  return D_CBasePin::InnerQueryInterface(iid, out);
}

// The allocator is made on first request and kept, so later callers get the same one until
// NotifyAllocator replaces it. The caller receives a reference of its own.
HRESULT D_CBaseInputPin::GetAllocator(D_IMemAllocator** out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{*lock_};
  if (!allocator_) {
    void* made = nullptr;
    RegisterFilterClasses();
    const HRESULT result = CreateInstance(CLSID_MemoryAllocator, nullptr, IID_IMemAllocator, &made);
    if (Failed(result)) return result;
    allocator_ = static_cast<D_IMemAllocator*>(made);
  }
  *out = allocator_;
  allocator_->AddRef();
  return S_OK;
}

HRESULT D_CBaseInputPin::NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) {
  if (!allocator) return E_POINTER;
  D_CLockHolder hold{*lock_};
  // An output pin often passes back the very allocator that GetAllocator gave it. Releasing first
  // could destroy it before the new reference is taken.
  allocator->AddRef();
  if (allocator_) allocator_->Release();
  allocator_ = allocator;
  read_only_ = read_only != 0;
  return S_OK;
}

HRESULT D_CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// Checks that the pin may take data, gathers the sample's properties in one record and tests a
// changed media type. It does not process the data; an override calls it first and goes on only
// after S_OK.
HRESULT D_CBaseInputPin::Receive(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  const HRESULT check = StreamingCheck();
  if (check != S_OK) return check;

  auto& p = sample_properties_;
  if (received_type_copy_) {
    // The record may still point to the copy about to be freed, so that pointer is cleared first.
    // A type that came from IMediaSample2 is not kept in the copy and is not freed here.
    if (p.pMediaType == received_type_copy_) p.pMediaType = nullptr;
    DisposeMediaType(received_type_copy_);
    received_type_copy_ = nullptr;
  }
  void* as_sample2 = nullptr;
  // The newer interface fills the whole record in one call. Its reference is needed just for that
  // call and is given back before the result is checked.
  if (Succeeded(sample->QueryInterface(IID_IMediaSample2, &as_sample2)) && as_sample2) {
    auto* sample2 = static_cast<D_IMediaSample2*>(as_sample2);
    const HRESULT got = sample2->GetProperties(sizeof(p), reinterpret_cast<uint8_t*>(&p));
    sample2->Release();
    if (Failed(got)) return got;
  } else {
    // A sample of another kind answers field by field.
    p = {};
    p.cbData = sizeof(p);
    if (sample->IsDiscontinuity() == S_OK) p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    if (sample->IsPreroll() == S_OK) p.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (sample->IsSyncPoint() == S_OK) p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (Succeeded(sample->GetTime(&p.tStart, &p.tStop))) p.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
    // A plain sample hands out a copy of its new type, which the pin keeps until the next sample.
    if (sample->GetMediaType(&p.pMediaType) == S_OK) {
      p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      received_type_copy_ = p.pMediaType;
    }
    (void)sample->GetPointer(&p.pbBuffer);  // Fails only for a null out pointer.
    p.lActual = sample->GetActualDataLength();
    p.cbBuffer = sample->GetSize();
  }

  // A sample may announce a new format in mid-stream. If the pin cannot accept it, the error flag
  // makes StreamingCheck refuse later samples with VFW_E_RUNTIME_ERROR until the flag is cleared,
  // as EndFlush does.
  if ((p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && p.pMediaType && AcceptsMediaType(p.pMediaType) != S_OK) {
    runtime_error_ = true;
    (void)EndOfStream();  // The stream ends on an error already; the refusal below is what the source sees.
    (void)filter_->PostGraphEvent(
        EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED,
        0);  // Without an event sink the graph hears of nothing; the refusal below is what the source sees.
    return VFW_E_INVALIDMEDIATYPE;
  }
  return S_OK;
}

// Stops at the first answer other than S_OK, including the S_FALSE of a flush. If the second of
// three samples is refused, `done` is 1 and the third is not offered. The count covers accepted
// samples, and with none to deliver the result is S_OK.
HRESULT D_CBaseInputPin::ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) {
  if (!samples) return E_POINTER;
  int32_t received = 0;
  HRESULT result = S_OK;
  for (int32_t i = 0; i < count; ++i) {
    result = Receive(samples[i]);
    if (result != S_OK) break;
    ++received;
  }
  if (done) *done = received;
  return result;
}

// Answers S_FALSE, meaning Receive will not block, only if there is at least one connected output
// and the input behind each of them says the same. Any doubt gives S_OK: no pins, no connected
// outputs, or a peer without IMemInputPin.
HRESULT D_CBaseInputPin::ReceiveCanBlock() {
  const int32_t pins = filter_->PinCount();
  if (pins <= 0) return S_OK;
  int32_t outputs = 0;
  for (int32_t i = 0; i < pins; ++i) {
    D_CBasePin* pin = filter_->PinAt(i);
    if (!pin) continue;
    PIN_DIRECTION direction{};
    const HRESULT result = pin->QueryDirection(&direction);
    if (Failed(result)) return result;
    if (direction != PINDIR_OUTPUT) continue;
    D_IPin* peer = nullptr;
    // An unconnected output does not count, since nothing can block there. For a connected one,
    // ConnectedTo has added a reference that is released below, once the input interface has been
    // asked for.
    if (Failed(pin->ConnectedTo(&peer)) || !peer) continue;
    ++outputs;
    void* input = nullptr;
    const HRESULT asked = peer->QueryInterface(IID_IMemInputPin, &input);
    peer->Release();
    if (Failed(asked) || !input) return S_OK;
    auto* mem_input = static_cast<D_IMemInputPin*>(input);
    const HRESULT blocks = mem_input->ReceiveCanBlock();
    mem_input->Release();
    if (blocks != S_FALSE) return S_OK;
  }
  return outputs > 0 ? S_FALSE : S_OK;
}

// Sets the flag that makes Receive answer S_FALSE. It does not forward the flush; a filter with
// outputs has to pass it on itself.
HRESULT D_CBaseInputPin::BeginFlush() {
  D_CLockHolder hold{*lock_};
  flushing_ = true;
  return S_OK;
}

HRESULT D_CBaseInputPin::EndFlush() {
  D_CLockHolder hold{*lock_};
  flushing_ = false;
  // A flush also ends the state after a refused format change, so new samples are considered
  // again.
  runtime_error_ = false;
  return S_OK;
}

HRESULT D_CBaseInputPin::Notify(D_IBaseFilter* sender, Quality) { return sender ? S_OK : E_POINTER; }

// The order decides which answer wins when several apply: stopped, then flushing, then the earlier
// error. Flushing gives S_FALSE, a success code, so callers must compare with S_OK.
HRESULT D_CBaseInputPin::StreamingCheck() {
  if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
  if (flushing_) return S_FALSE;
  if (runtime_error_) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// An explicitly set sink takes precedence; otherwise the notice goes upstream to the connected
// output pin. VFW_E_NOT_FOUND means that neither could take it.
HRESULT D_CBaseInputPin::ForwardQualityNotice(Quality quality) {
  if (quality_sink_) return quality_sink_->Notify(filter_->AsBaseFilter(), quality);
  D_IPin* peer = peer_;
  if (!peer) return VFW_E_NOT_FOUND;
  void* control = nullptr;
  if (Failed(peer->QueryInterface(IID_IQualityControl, &control)) || !control) return VFW_E_NOT_FOUND;
  auto* quality_control = static_cast<D_IQualityControl*>(control);
  const HRESULT result = quality_control->Notify(filter_->AsBaseFilter(), quality);
  quality_control->Release();
  return result;
}

// ---- Output pin ----

D_CBaseOutputPin::D_CBaseOutputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name)
    : D_CBasePin(filter, lock, name, PINDIR_OUTPUT) {}

D_CBaseOutputPin::~D_CBaseOutputPin() {
  // The peer's input reference goes with the connection; a pin deleted while connected leaves its peer alone,
  // which may already be gone.
  if (allocator_) allocator_->Release();
}

HRESULT D_CBaseOutputPin::VetPeer(D_IPin* peer) {
  const HRESULT result = VetDirection(peer);
  if (Failed(result)) return result;
  void* input = nullptr;
  const HRESULT asked = peer->QueryInterface(IID_IMemInputPin, &input);
  if (Failed(asked)) return asked;
  // Negotiation calls VetPeer again for each type it tries, so the interface from the last attempt
  // must be released before it is replaced. The new one keeps the reference from the query until
  // the connection is released.
  if (peer_input_) peer_input_->Release();
  peer_input_ = static_cast<D_IMemInputPin*>(input);
  return S_OK;
}

// Settles on one allocator that both pins can use. The peer's own is tried first, then a newly
// made one. On success the peer has been told of it and `out` holds a reference; on failure `out`
// is null.
HRESULT D_CBaseOutputPin::ChooseAllocator(D_IMemInputPin* peer, D_IMemAllocator** out) {
  *out = nullptr;
  ALLOCATOR_PROPERTIES properties{};
  (void)peer->GetAllocatorRequirements(
      &properties);  // A peer without requirements leaves the record zero, and the defaults below apply.
  // An alignment of 0 has no meaning as a divisor or multiple, so it becomes 1, which restricts
  // nothing.
  if (properties.cbAlign == 0) properties.cbAlign = 1;

  HRESULT result = peer->GetAllocator(out);
  if (Succeeded(result)) {
    result = SizeBuffers(*out, &properties);
    if (Succeeded(result)) result = peer->NotifyAllocator(*out, 0);
    if (Succeeded(result)) return S_OK;
  }
  // The peer's allocator may have been obtained and then failed to be sized or accepted. Its
  // reference goes before the second attempt overwrites the pointer.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  result = MakeAllocator(out);
  if (Succeeded(result)) result = SizeBuffers(*out, &properties);
  if (Succeeded(result)) result = peer->NotifyAllocator(*out, 0);
  if (Failed(result) && *out) {
    (*out)->Release();
    *out = nullptr;
  }
  return result;
}

// Without an agreed allocator this fails before `out` is written, so the caller must not use the
// sample then.
HRESULT D_CBaseOutputPin::GetOutputBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          uint32_t flags) {
  if (!allocator_) return E_NOINTERFACE;
  return allocator_->GetBuffer(out, start, stop, flags);
}

HRESULT D_CBaseOutputPin::DeliverSample(D_IMediaSample* sample) {
  return peer_input_ ? peer_input_->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT D_CBaseOutputPin::MakeAllocator(D_IMemAllocator** out) {
  // Starts as null so that a failed creation leaves `out` null, which ChooseAllocator relies on
  // when it decides whether to release.
  void* made = nullptr;
  RegisterFilterClasses();
  const HRESULT result = CreateInstance(CLSID_MemoryAllocator, nullptr, IID_IMemAllocator, &made);
  *out = static_cast<D_IMemAllocator*>(made);
  return result;
}

HRESULT D_CBaseOutputPin::SendEndOfStream() {
  // The atomic pointer is copied once, so that the test and the call use the same peer even if the
  // connection is dropped in between. The other Send methods do likewise.
  D_IPin* peer = peer_;
  return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT D_CBaseOutputPin::SendBeginFlush() {
  D_IPin* peer = peer_;
  return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT D_CBaseOutputPin::SendEndFlush() {
  D_IPin* peer = peer_;
  return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT D_CBaseOutputPin::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  D_IPin* peer = peer_;
  return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// Decommitting first makes the allocator stop giving out buffers, which also wakes callers waiting
// for one. If it fails, the pointer and its reference stay with the caller. On success the
// caller's own pointer is cleared, so a second call does nothing.
HRESULT DecommitAndReleaseAllocator(D_IMemAllocator*& allocator) {
  if (!allocator) return S_OK;
  const HRESULT result = allocator->Decommit();
  if (Failed(result)) return result;
  allocator->Release();
  allocator = nullptr;
  return S_OK;
}

// The allocator goes first. If it cannot be decommitted, the peer's input interface is kept too,
// leaving the pair as it was.
HRESULT D_CBaseOutputPin::ReleaseAllocatorAndPeerInput() {
  const HRESULT dropped = DecommitAndReleaseAllocator(allocator_);
  if (Failed(dropped)) return dropped;
  if (peer_input_) {
    peer_input_->Release();
    peer_input_ = nullptr;
  }
  return S_OK;
}

// ---- Pin enumerator ----

D_CEnumPins::D_CEnumPins(D_CBaseFilter* filter)
    : pin_count_(filter->PinCount()), filter_(filter), version_(filter->PinSetVersion()) {
  // The enumerator may outlive the caller's use of the filter, so it keeps the filter alive until
  // its destructor.
  filter_->AddRef();
}

D_CEnumPins::D_CEnumPins(D_CBaseFilter* filter, const D_CEnumPins& source)
    : position_(source.position_), pin_count_(source.pin_count_), filter_(filter), version_(source.version_) {
  filter_->AddRef();
  // The clone takes over which pins were already given out, so it too leaves them out after a
  // change of the pin set. If memory runs out, the list is just shorter.
  for (auto* node = source.handed_out_.Head(); node; node = node->next) {
    if (!handed_out_.Append(node->object)) break;
  }
}

D_CEnumPins::~D_CEnumPins() { filter_->Release(); }

// Being noexcept, this may return null, and the new expression then skips the constructor.
// EnumPins and Clone turn that null into E_OUTOFMEMORY.
void* D_CEnumPins::operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void D_CEnumPins::operator delete(void* block) noexcept { MemFree(block); }

HRESULT D_CEnumPins::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IEnumPins || iid == IID_IUnknown) return GetInterface(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t D_CEnumPins::AddRef() { return static_cast<uint32_t>(++reference_count_); }

uint32_t D_CEnumPins::Release() {
  // The count is copied first, because the object's own counter is gone after the delete.
  const int32_t count = --reference_count_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

HRESULT D_CEnumPins::Next(uint32_t count, D_IPin** pins, uint32_t* fetched) {
  if (!pins) return E_POINTER;
  // Without `fetched` the caller could not tell how many of several pins came, so null is allowed
  // just for a count of 0 or 1.
  if (fetched) {
    *fetched = 0;
  } else if (count > 1) {
    return E_INVALIDARG;
  }
  // Unlike Skip and Clone, Next recovers from a changed pin set by starting over. If two pins were
  // handed out and a third is then added, the restart passes over the first two and returns the
  // new one.
  if (filter_->PinSetVersion() != version_) {
    // Pins already handed out stay in the list, so they are not handed out again.
    version_ = filter_->PinSetVersion();
    pin_count_ = filter_->PinCount();
    position_ = 0;
  }
  // With 3 pins, position 2 and a count of 5, this is 1. The result can be lower still, because
  // pins handed out before a restart are passed over below.
  const int64_t wanted = std::min<int64_t>(count, static_cast<int64_t>(pin_count_) - position_);
  if (wanted <= 0) return S_FALSE;
  uint32_t handed = 0;
  while (position_ != pin_count_) {
    D_CBasePin* pin = filter_->PinAt(position_++);
    if (!pin) return VFW_E_ENUM_OUT_OF_SYNC;
    if (handed_out_.Find(pin)) continue;
    pins[handed] = pin->AsPin();
    pin->AsPin()->AddRef();
    (void)handed_out_.Append(pin);  // A pin not remembered may be handed out again after the pin set changes, no worse.
    if (++handed == wanted) break;
  }
  if (fetched) *fetched = handed;
  return handed == count ? S_OK : S_FALSE;
}

// Moves on without recording the skipped pins, so they may still come up if the pin set changes
// and Next starts over. Asking for more than remain moves nothing and gives S_FALSE.
HRESULT D_CEnumPins::Skip(uint32_t count) {
  if (filter_->PinSetVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
  if (static_cast<uint32_t>(pin_count_ - position_) < count) return S_FALSE;
  position_ += static_cast<int32_t>(count);
  return S_OK;
}

HRESULT D_CEnumPins::Reset() {
  version_ = filter_->PinSetVersion();
  pin_count_ = filter_->PinCount();
  position_ = 0;
  // Forgetting the pins handed out lets Next return them again from the start.
  handed_out_.FreeAll();
  return S_OK;
}

HRESULT D_CEnumPins::Clone(D_IEnumPins** out) {
  if (!out) return E_POINTER;
  // A copy of an outdated position would be of no use, so the caller must call Reset or Next
  // first.
  if (filter_->PinSetVersion() != version_) {
    *out = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *out = new (std::nothrow) D_CEnumPins(filter_, *this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- Media-type enumerator ----

D_CEnumMediaTypes::D_CEnumMediaTypes(D_CBasePin* pin) : pin_(pin), version_(pin->TypeListVersion()) {
  // Keeps the pin alive, because the types are not stored here but asked from the pin as they are
  // needed.
  pin_->AsPin()->AddRef();
}

D_CEnumMediaTypes::D_CEnumMediaTypes(D_CBasePin* pin, const D_CEnumMediaTypes& source)
    : position_(source.position_), pin_(pin), version_(source.version_) {
  pin_->AsPin()->AddRef();
}

D_CEnumMediaTypes::~D_CEnumMediaTypes() { pin_->AsPin()->Release(); }

void* D_CEnumMediaTypes::operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void D_CEnumMediaTypes::operator delete(void* block) noexcept { MemFree(block); }

HRESULT D_CEnumMediaTypes::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IEnumMediaTypes || iid == IID_IUnknown) return GetInterface(this, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t D_CEnumMediaTypes::AddRef() { return static_cast<uint32_t>(++reference_count_); }

uint32_t D_CEnumMediaTypes::Release() {
  const int32_t count = --reference_count_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

HRESULT D_CEnumMediaTypes::Next(uint32_t count, AM_MEDIA_TYPE** types, uint32_t* fetched) {
  if (!types) return E_POINTER;
  // A changed type list is not picked up here, unlike the pin enumerator's restart: the caller
  // must call Reset before going on.
  if (pin_->TypeListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
  if (fetched) {
    *fetched = 0;
  } else if (count > 1) {
    return E_INVALIDARG;
  }
  D_CMediaTypeHolder local;
  uint32_t filled = 0;
  while (filled < count) {
    ReleaseMediaTypeContents(local.type);
    InitMediaType(local.type);
    // A pin may end its list with VFW_S_NO_MORE_ITEMS, which is a success code, so just S_OK
    // counts as a type.
    if (pin_->ProposedMediaType(position_++, &local.type) != S_OK) break;
    auto* record = static_cast<AM_MEDIA_TYPE*>(TaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!record) break;
    *record = local.type;  // The format block and owner pass over; the local is left empty.
    // The record in task memory now owns the format block. Without this reset the local holder
    // would free the same block again. The caller disposes of each record, as TryTypeList does.
    InitMediaType(local.type);
    types[filled++] = record;
  }
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT D_CEnumMediaTypes::Skip(uint32_t count) {
  if (count == 0) return S_OK;
  if (pin_->TypeListVersion() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
  // The position moves before the pin is asked, and stays moved if the list turns out shorter.
  // From position 0, skipping 2 leads to position 2 and asks for type 1, the last one skipped; a
  // pin with a single type then gives S_FALSE.
  position_ += static_cast<int32_t>(count);
  D_CMediaTypeHolder scratch;
  return pin_->ProposedMediaType(position_ - 1, &scratch.type) == S_OK ? S_OK : S_FALSE;
}

HRESULT D_CEnumMediaTypes::Reset() {
  position_ = 0;
  // Taking over the pin's present version is what lets an enumerator be used again after
  // VFW_E_ENUM_OUT_OF_SYNC.
  version_ = pin_->TypeListVersion();
  return S_OK;
}

HRESULT D_CEnumMediaTypes::Clone(D_IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  // The clone copies the position and version, so it goes on where this one stands. An outdated
  // enumerator cannot be cloned until it is reset.
  if (pin_->TypeListVersion() != version_) {
    *out = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *out = new (std::nothrow) D_CEnumMediaTypes(pin_, *this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ReZev
