/*
 * Supplies the building blocks of the graph's filters: media types with owned format blocks,
 * pooled samples, and the shared behaviour of filters and pins. An output pin's Connect offers its
 * proposals one by one to the peer's ReceiveConnection, then settles with the peer on an
 * allocator. Pausing a stopped filter commits the connected output pins' allocators, after which
 * GetBuffer hands out samples, Deliver passes them to the peer's Receive, and a pooled sample's
 * last Release puts it back in its pool. Stopping decommits again, which wakes a thread waiting
 * for a buffer. Connections are made and broken only while the pin's filter is stopped.
 */
#include "platform/media/graph_parts.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace platform::graph {

// ---- Media types ----

void MediaType::Clear() {
  // Overwrites the pointers without freeing them, so a type that owns a format block or a pUnk
  // reference must go through Free first.
  std::memset(&type, 0, sizeof type);
  type.bFixedSizeSamples = 1;
  type.lSampleSize = 1;
}

// Nulls each pointer after letting it go, so a second call finds nothing left to release. The
// GUIDs and sample fields keep their values.
void MediaType::Free() {
  TaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

// Returns nothing on failure: a caller learns of it from pbFormat being null, as Assign does. The
// old block is freed before the copy, so `bytes` must not point into it.
void MediaType::SetFormat(const void* bytes, uint32_t size) {
  TaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (size == 0) return;
  type.pbFormat = static_cast<uint8_t*>(TaskMemAlloc(size));
  if (!type.pbFormat) return;
  std::memcpy(type.pbFormat, bytes, size);
  // Set only once the bytes are there, so cbFormat never counts a block that could not be
  // allocated.
  type.cbFormat = size;
}

// Makes a deep copy and returns false when the format block could not be allocated. Free runs
// first, so `from` must not be this object's own record.
bool MediaType::Assign(const AM_MEDIA_TYPE& from) {
  Free();
  type = from;
  // The plain copy above brought in the source's pointer. Left in place, SetFormat would free a
  // block that still belongs to `from`.
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) type.pUnk->AddRef();
  if (from.cbFormat && from.pbFormat) {
    SetFormat(from.pbFormat, from.cbFormat);
    return type.pbFormat != nullptr;
  }
  return true;
}

// Puts both the record and its format block in task memory, so the result can go to a caller who
// frees it, or back to DeleteTaskMediaType. Returns null when either allocation fails.
AM_MEDIA_TYPE* NewTaskMediaType(const AM_MEDIA_TYPE& from) {
  auto* record = static_cast<AM_MEDIA_TYPE*>(TaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!record) return nullptr;
  *record = from;
  // Drops the source's pointer taken over by the plain copy; a source with no format must not
  // leave two owners of one block.
  record->pbFormat = nullptr;
  record->cbFormat = 0;
  if (from.cbFormat && from.pbFormat) {
    record->pbFormat = static_cast<uint8_t*>(TaskMemAlloc(from.cbFormat));
    if (!record->pbFormat) {
      TaskMemFree(record);
      return nullptr;
    }
    std::memcpy(record->pbFormat, from.pbFormat, from.cbFormat);
    record->cbFormat = from.cbFormat;
  }
  // Taken last, so the failure path above has no reference to give back.
  if (record->pUnk) record->pUnk->AddRef();
  return record;
}

void DeleteTaskMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  TaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  TaskMemFree(type);
}

// GUID_NULL in the mask stands for any value; in `type` it is an ordinary value. A mask with only
// the audio major type set thus matches every audio type, whatever its subtype. Format blocks are
// not compared.
bool MatchesMask(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& mask) {
  if (!(mask.majortype == GUID_NULL) && !(mask.majortype == type.majortype)) return false;
  if (!(mask.subtype == GUID_NULL) && !(mask.subtype == type.subtype)) return false;
  if (!(mask.formattype == GUID_NULL) && !(mask.formattype == type.formattype)) return false;
  return true;
}

MediaType PcmType(int rate, int channels) {
  MediaType pcm;
  pcm.type.majortype = MEDIATYPE_Audio;
  pcm.type.subtype = MEDIASUBTYPE_PCM;
  pcm.type.formattype = FORMAT_WaveFormatEx;
  WaveFormat format;
  format.channels = static_cast<uint16_t>(channels);
  format.rate = static_cast<uint32_t>(rate);
  // Two bytes per 16-bit sample and channel: 44100 Hz stereo gives a block of 4 bytes and 44100 *
  // 4 = 176400 bytes per second.
  format.block_align = static_cast<uint16_t>(channels * 2);
  format.bytes_per_second = format.rate * format.block_align;
  pcm.type.lSampleSize = format.block_align;
  // The fields are copied one by one to fixed offsets, so padding in WaveFormat cannot shift the
  // layout that ReadPcmFormat reads back.
  uint8_t bytes[kWaveFormatBytes];
  std::memcpy(bytes + 0, &format.tag, 2);
  std::memcpy(bytes + 2, &format.channels, 2);
  std::memcpy(bytes + 4, &format.rate, 4);
  std::memcpy(bytes + 8, &format.bytes_per_second, 4);
  std::memcpy(bytes + 12, &format.block_align, 2);
  std::memcpy(bytes + 14, &format.bits, 2);
  std::memcpy(bytes + 16, &format.extra, 2);
  pcm.SetFormat(bytes, kWaveFormatBytes);
  return pcm;
}

// Accepts only 16-bit PCM whose block size agrees with its channels, so stereo must state 4. `out`
// may already be overwritten when the result is false.
bool ReadPcmFormat(const AM_MEDIA_TYPE& type, WaveFormat& out) {
  if (!(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx)) return false;
  // The fields read end at byte 16; the extra-size field after them is not needed, so a format
  // block without it passes too.
  if (!type.pbFormat || type.cbFormat < 16) return false;
  std::memcpy(&out.tag, type.pbFormat + 0, 2);
  std::memcpy(&out.channels, type.pbFormat + 2, 2);
  std::memcpy(&out.rate, type.pbFormat + 4, 4);
  std::memcpy(&out.bytes_per_second, type.pbFormat + 8, 4);
  std::memcpy(&out.block_align, type.pbFormat + 12, 2);
  std::memcpy(&out.bits, type.pbFormat + 14, 2);
  return out.tag == kWaveFormatPcm && out.bits == 16 && out.channels > 0 && out.rate > 0 &&
         out.block_align == out.channels * 2;
}

// ---- Samples and their pool ----

PoolSample::PoolSample(SamplePool& pool, int32_t size) : pool_(pool), bytes_(static_cast<size_t>(size)) {}

HRESULT PoolSample::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *out = static_cast<D_IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t PoolSample::AddRef() { return static_cast<uint32_t>(++references_); }

// At zero the sample goes back to its pool instead of being deleted. Return may drop the pool's
// last reference and destroy this sample with it, so only the local count is used afterwards.
uint32_t PoolSample::Release() {
  const int32_t count = --references_;
  if (count == 0) pool_.Return(this);
  return static_cast<uint32_t>(count);
}

HRESULT PoolSample::GetPointer(uint8_t** out) {
  if (!out) return E_POINTER;
  *out = bytes_.data();
  return S_OK;
}

// Either pointer may be null. With only a start set, a start of 100 gives an end of 101 and the
// success code VFW_S_NO_STOP_TIME, so a caller who needs a real end must check for it.
HRESULT PoolSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!(flags_ & kTimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = start_;
  if (end) {
    // The next tick after a start-only time; a start at the end of time has none and ends there.
    REFERENCE_TIME next = 0;
    *end = (flags_ & kStopValid) ? stop_ : __builtin_add_overflow(start_, 1, &next) ? start_ : next;
  }
  return (flags_ & kStopValid) ? S_OK : VFW_S_NO_STOP_TIME;
}

// A null start clears both times, even if an end is given; a null end leaves a start-only time.
HRESULT PoolSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  flags_ &= ~(kTimeValid | kStopValid);
  if (!start) return S_OK;
  start_ = *start;
  flags_ |= kTimeValid;
  if (end) {
    stop_ = *end;
    flags_ |= kStopValid;
  }
  return S_OK;
}

HRESULT PoolSample::SetFlag(uint32_t flag, int32_t on) {
  flags_ = on ? flags_ | flag : flags_ & ~flag;
  return S_OK;
}

HRESULT PoolSample::SetActualDataLength(int32_t length) {
  // GetSize is the capacity fixed when the pool made the sample; a length of 0 is allowed.
  if (length < 0 || length > GetSize()) return VFW_E_BUFFER_OVERFLOW;
  actual_ = length;
  return S_OK;
}

// S_FALSE with a null result means the sample carries no type of its own. Otherwise the caller
// owns the copy and frees it.
HRESULT PoolSample::GetMediaType(AM_MEDIA_TYPE** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!media_type_) return S_FALSE;
  *out = NewTaskMediaType(*media_type_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT PoolSample::SetMediaType(const AM_MEDIA_TYPE* type) {
  // The old type goes first, so a failed copy leaves the sample with no type rather than an
  // outdated one.
  DeleteTaskMediaType(media_type_);
  media_type_ = nullptr;
  if (!type) return S_OK;
  media_type_ = NewTaskMediaType(*type);
  return media_type_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT PoolSample::GetMediaTime(int64_t* start, int64_t* end) {
  if (!(flags_ & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  if (start) *start = media_start_;
  if (end) *end = media_stop_;
  return S_OK;
}

// Unlike SetTime, this needs both ends: if either is null, the media time is marked as not set.
HRESULT PoolSample::SetMediaTime(int64_t* start, int64_t* end) {
  if (!start || !end) {
    flags_ &= ~kMediaTimeValid;
    return S_OK;
  }
  media_start_ = *start;
  media_stop_ = *end;
  flags_ |= kMediaTimeValid;
  return S_OK;
}

// Clears what one user could leave behind for the next. The times need no reset, since the cleared
// flags make them unreadable, and the buffer's bytes stay as they were.
void PoolSample::Recycle() {
  flags_ = 0;
  actual_ = 0;
  DeleteTaskMediaType(media_type_);
  media_type_ = nullptr;
}

SamplePool* SamplePool::Make() { return new (std::nothrow) SamplePool(); }

// Each sample handed out holds a reference to the pool, so by the time the count reaches zero all
// of them are back and can be deleted here.
SamplePool::~SamplePool() {
  for (PoolSample* sample : all_) {
    sample->Recycle();
    delete sample;
  }
}

HRESULT SamplePool::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
    *out = static_cast<D_IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t SamplePool::AddRef() { return static_cast<uint32_t>(++references_); }

uint32_t SamplePool::Release() {
  const int32_t count = --references_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

HRESULT SamplePool::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  std::lock_guard lock{mutex_};
  // The properties can change only while the pool is decommitted and every sample is back, because
  // Commit may replace all the samples to fit them.
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cBuffers <= 0 || request->cbBuffer <= 0 || request->cBuffers > 1024) return E_INVALIDARG;
  properties_ = *request;
  properties_.cbAlign = std::max(request->cbAlign, 1);
  // No prefix is offered whatever was asked for; the caller must read `actual` to see what was
  // granted.
  properties_.cbPrefix = 0;
  *actual = properties_;
  return S_OK;
}

HRESULT SamplePool::GetProperties(ALLOCATOR_PROPERTIES* out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{mutex_};
  *out = properties_;
  return S_OK;
}

HRESULT SamplePool::Commit() {
  std::lock_guard lock{mutex_};
  if (properties_.cBuffers <= 0) return VFW_E_SIZENOTSET;
  if (committed_) return S_OK;
  const auto size = static_cast<size_t>(properties_.cBuffers);
  // Samples are rebuilt only when their number or size changed, so a Decommit and Commit with the
  // same properties keeps the memory, even with samples still out. All samples share one size, so
  // looking at the first is enough.
  if (all_.size() != size || (!all_.empty() && all_.front()->GetSize() != properties_.cbBuffer)) {
    if (outstanding_ > 0) return VFW_E_BUFFERS_OUTSTANDING;
    for (PoolSample* sample : all_) delete sample;
    all_.clear();
    free_.clear();
    for (size_t i = 0; i < size; ++i) {
      auto* sample = new (std::nothrow) PoolSample(*this, properties_.cbBuffer);
      // committed_ stays false and all_ is shorter than the count asked for, so a later Commit
      // sees the mismatch and builds the set afresh.
      if (!sample) return E_OUTOFMEMORY;
      all_.push_back(sample);
      free_.push_back(sample);
    }
  }
  committed_ = true;
  return S_OK;
}

// Wakes every thread waiting in GetBuffer, each of which then returns VFW_E_NOT_COMMITTED. Samples
// still out stay valid and come back through Return.
HRESULT SamplePool::Decommit() {
  std::lock_guard lock{mutex_};
  committed_ = false;
  freed_.notify_all();
  return S_OK;
}

HRESULT SamplePool::GetBuffer(D_IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, uint32_t flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::unique_lock lock{mutex_};
  for (;;) {
    // Tested before the free list and again after every wake, so a decommitted pool gives out
    // nothing even when samples are free.
    if (!committed_) return VFW_E_NOT_COMMITTED;
    if (!free_.empty()) break;
    if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    freed_.wait(lock);
  }
  // The sample returned last is handed out first.
  PoolSample* sample = free_.back();
  free_.pop_back();
  ++outstanding_;
  AddRef();  // A sample out keeps its pool alive.
  sample->AddRef();
  *out = sample;
  return S_OK;
}

// Does nothing with the sample: it comes back through its own last Release, and returning it here
// too would put it on the free list twice.
HRESULT SamplePool::ReleaseBuffer(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  return S_OK;
}

void SamplePool::Return(PoolSample* sample) {
  sample->Recycle();
  {
    std::lock_guard lock{mutex_};
    free_.push_back(sample);
    --outstanding_;
    freed_.notify_one();
  }
  // Gives back the reference taken in GetBuffer. It may be the last one and delete the pool, so it
  // must come after the lock on the pool's own mutex has ended.
  Release();
}

// ---- Enumerators ----

namespace {

using PinList = ListEnumerator<D_IEnumPins, D_IPin, D_IPin*, IID_IEnumPins>;

using TypeList = ListEnumerator<D_IEnumMediaTypes, AM_MEDIA_TYPE, MediaType, IID_IEnumMediaTypes>;

// Cuts the name to fit and always terminates it: with a capacity of 4, "abcdef" becomes "abc". A
// null source gives an empty name.
void CopyName(char16_t* to, const char16_t* from, size_t capacity) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < capacity; ++i) to[i] = from[i];
  to[i] = 0;
}

// Exact and case-sensitive. A mere prefix does not match: "In" against "Input" stops at the
// terminator against 'p'.
[[nodiscard]] bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace

// ---- Filters ----

FilterBase::~FilterBase() {
  if (clock_) clock_->Release();
}

HRESULT FilterBase::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *out = static_cast<D_IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t FilterBase::AddRef() { return static_cast<uint32_t>(++references_); }

uint32_t FilterBase::Release() {
  const int32_t count = --references_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

HRESULT FilterBase::GetClassID(CLSID* out) {
  if (!out) return E_POINTER;
  *out = clsid_;
  return S_OK;
}

HRESULT FilterBase::Stop() {
  std::lock_guard lock{state_mutex_};
  const FILTER_STATE from = state_;
  if (from == State_Stopped) return S_OK;
  // The new state is visible before StateChanged runs; the hook learns the old one from its
  // argument. The lock is held throughout, so two state changes of one filter cannot overlap.
  state_ = State_Stopped;
  state_changed_.notify_all();
  (void)StateChanged(from);  // a stop always stops: every filter's stop undoes its own start and cannot fail
  for (Pin* pin : Pins())
    if (pin->IsConnected()) pin->Deactivate();
  return S_OK;
}

HRESULT FilterBase::Pause() {
  std::lock_guard lock{state_mutex_};
  const FILTER_STATE from = state_;
  // Pins are activated before StateChanged, so the allocators are already committed when the hook
  // starts work that needs buffers. A running filter's pins are active already.
  if (from == State_Stopped) {
    for (Pin* pin : Pins())
      if (pin->IsConnected()) pin->Activate();
  }
  state_ = State_Paused;
  state_changed_.notify_all();
  const HRESULT changed = from != State_Paused ? StateChanged(from) : S_OK;
  // Only a failed start is undone, down to the pins. A failure on the way from running leaves the
  // filter paused.
  if (Failed(changed) && from == State_Stopped) {
    state_ = State_Stopped;
    state_changed_.notify_all();
    for (Pin* pin : Pins())
      if (pin->IsConnected()) pin->Deactivate();
  }
  return changed;
}

HRESULT FilterBase::Run(REFERENCE_TIME start) {
  // Starting from stopped passes through Pause, so StateChanged is called twice, first with
  // State_Stopped and then with State_Paused. Pause takes state_mutex_ itself, so it runs before
  // the lock below.
  if (State() == State_Stopped) {
    const HRESULT paused = Pause();
    if (Failed(paused)) return paused;
  }
  std::lock_guard lock{state_mutex_};
  const FILTER_STATE from = state_;
  start_time_ = start;
  state_ = State_Running;
  state_changed_.notify_all();
  // A second Run while running only replaces the start time.
  return from != State_Running ? StateChanged(from) : S_OK;
}

// Answers at once with the current state; the timeout is not used.
HRESULT FilterBase::GetState(uint32_t, FILTER_STATE* out) {
  if (!out) return E_POINTER;
  *out = state_;
  return S_OK;
}

HRESULT FilterBase::SetSyncSource(D_IReferenceClock* clock) {
  std::lock_guard lock{clock_mutex_};
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot drop its last reference in between.
  if (clock) clock->AddRef();
  if (clock_) clock_->Release();
  clock_ = clock;
  return S_OK;
}

HRESULT FilterBase::GetSyncSource(D_IReferenceClock** out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{clock_mutex_};
  *out = clock_;
  if (clock_) clock_->AddRef();
  return S_OK;
}

bool FilterBase::HasClock() {
  std::lock_guard lock{clock_mutex_};
  return clock_ != nullptr;
}

// Gives -1 both without a clock and when the clock fails to answer.
REFERENCE_TIME FilterBase::ClockTime() {
  std::lock_guard lock{clock_mutex_};
  REFERENCE_TIME now = -1;
  if (!clock_ || Failed(clock_->GetTime(&now))) return -1;
  return now;
}

// Time since the start given to Run: a clock at 5,000,000 with a start of 3,000,000 gives
// 2,000,000, which is 0.2 s in 100-ns units. It is -1 when the filter is not running or has no
// clock time, and also negative while the start still lies ahead.
REFERENCE_TIME FilterBase::StreamTime() {
  if (State() != State_Running) return -1;
  const REFERENCE_TIME now = ClockTime();
  if (now < 0) return -1;
  std::lock_guard lock{state_mutex_};
  return now - start_time_;
}

HRESULT FilterBase::EnumPins(D_IEnumPins** out) {
  if (!out) return E_POINTER;
  std::vector<D_IPin*> pins;
  for (Pin* pin : Pins()) pins.push_back(pin);
  *out = new (std::nothrow) PinList(std::move(pins));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilterBase::FindPin(const char16_t* id, D_IPin** out) {
  if (!id || !out) return E_POINTER;
  *out = nullptr;
  for (Pin* pin : Pins()) {
    if (SameName(pin->Name(), id)) {
      pin->AddRef();
      *out = pin;
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// The graph in the result carries a reference that the caller must release; it is null outside a
// graph.
HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{graph_mutex_};
  CopyName(out->achName, name_, kMaxFilterName);
  out->pGraph = graph_;
  if (graph_) graph_->AddRef();
  return S_OK;
}

// A null graph means the filter is leaving: the event sink is cleared with it, so later events go
// nowhere.
HRESULT FilterBase::JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) {
  std::lock_guard lock{graph_mutex_};
  graph_ = graph;
  events_ = nullptr;
  if (graph) {
    void* sink = nullptr;
    if (Succeeded(graph->QueryInterface(IID_IMediaEventSink, &sink)) && sink) {
      events_ = static_cast<D_IMediaEventSink*>(sink);
      events_->Release();  // Held without a reference, as the graph holds this filter.
    }
  }
  CopyName(name_, name, kMaxFilterName);
  return S_OK;
}

void FilterBase::PostEvent(int32_t code, intptr_t param1, intptr_t param2) {
  D_IMediaEventSink* events = nullptr;
  {
    std::lock_guard lock{graph_mutex_};
    // Copied under the lock but called outside it, so that Notify can call back into methods such
    // as QueryFilterInfo that take graph_mutex_.
    events = events_;
  }
  if (events) (void)events->Notify(code, param1, param2);  // An event nobody listens to is dropped.
}

// ---- Pins ----

Pin::Pin(FilterBase& filter, const char16_t* name, PIN_DIRECTION direction) : filter_(filter), direction_(direction) {
  CopyName(name_, name, kMaxPinName);
}

Pin::~Pin() {
  if (D_IPin* peer = peer_.exchange(nullptr)) peer->Release();
}

HRESULT Pin::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<D_IPin*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Breaks this pin's side only; the peer keeps its own pointer and reference until its Disconnect
// is called. S_FALSE means there was no connection.
HRESULT Pin::Disconnect() {
  std::lock_guard lock{mutex_};
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  D_IPin* peer = peer_.exchange(nullptr);
  if (!peer) return S_FALSE;
  // The hook runs with peer_ already null but with type_ still holding the connection's type.
  Disconnected();
  type_.Free();
  type_ = MediaType{};
  peer->Release();
  return S_OK;
}

HRESULT Pin::ConnectedTo(D_IPin** out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{mutex_};
  *out = peer_;
  if (!*out) return VFW_E_NOT_CONNECTED;
  (*out)->AddRef();
  return S_OK;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{mutex_};
  // Zeroed up front, so a caller that frees `out` after a failure finds no stale pointers.
  std::memset(out, 0, sizeof *out);
  if (!peer_) return VFW_E_NOT_CONNECTED;
  AM_MEDIA_TYPE* copy = NewTaskMediaType(type_.type);
  if (!copy) return E_OUTOFMEMORY;
  *out = *copy;
  TaskMemFree(copy);  // The format block now belongs to `out`.
  return S_OK;
}

HRESULT Pin::QueryPinInfo(PIN_INFO* out) {
  if (!out) return E_POINTER;
  out->pFilter = &filter_;
  // The caller must release the filter returned in pFilter.
  filter_.AddRef();
  out->dir = direction_;
  CopyName(out->achName, name_, kMaxPinName);
  return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* out) {
  if (!out) return E_POINTER;
  *out = direction_;
  return S_OK;
}

// The id is the pin's name, which is what FindPin looks up. The copy includes the terminator, so
// "Out" takes 8 bytes, and the caller frees it.
HRESULT Pin::QueryId(char16_t** out) {
  if (!out) return E_POINTER;
  size_t length = 0;
  while (name_[length]) ++length;
  *out = static_cast<char16_t*>(TaskMemAlloc((length + 1) * sizeof(char16_t)));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, name_, (length + 1) * sizeof(char16_t));
  return S_OK;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  // Any answer other than S_OK, including an error from Accepts, becomes a plain refusal.
  return Accepts(*type) == S_OK ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(D_IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) TypeList(Proposals());
  return *out ? S_OK : E_OUTOFMEMORY;
}

OutputPin::~OutputPin() = default;

// Takes only a type that equals one of the pin's proposals, down to the bytes of the format block.
// Sizes are compared first, so memcmp stays within both blocks.
HRESULT OutputPin::Accepts(const AM_MEDIA_TYPE& type) {
  for (const MediaType& own : Proposals()) {
    if (own.type.majortype == type.majortype && own.type.subtype == type.subtype &&
        own.type.formattype == type.formattype && own.type.cbFormat == type.cbFormat &&
        (own.type.cbFormat == 0 || std::memcmp(own.type.pbFormat, type.pbFormat, type.cbFormat) == 0))
      return S_OK;
  }
  return S_FALSE;
}

HRESULT OutputPin::Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  if (!peer) return E_POINTER;
  // Held through the whole handshake. The peer calls back QueryDirection during it, which takes no
  // lock.
  std::lock_guard lock{mutex_};
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
  for (const MediaType& own : Proposals()) {
    // `type` narrows the pin's own proposals and is not itself offered, so the peer sees a full
    // type even when the caller gave only a major type.
    if (type && !MatchesMask(own.type, *type)) continue;
    result = TryType(peer, own.type);
    if (Succeeded(result)) return S_OK;
  }
  // The last proposal's failure, or VFW_E_NO_ACCEPTABLE_TYPES when none matched `type`.
  return result;
}

HRESULT OutputPin::TryType(D_IPin* peer, const AM_MEDIA_TYPE& type) {
  HRESULT result = peer->ReceiveConnection(this, &type);
  if (Failed(result)) return result;
  peer->AddRef();
  // Set before ChooseAllocator, which finds the peer's input interface through it. Connected comes
  // last, when type and allocator are both in place.
  peer_ = peer;
  result = type_.Assign(type) ? ChooseAllocator() : E_OUTOFMEMORY;
  if (Succeeded(result)) result = Connected();
  if (Succeeded(result)) return S_OK;
  (void)peer->Disconnect();  // The connection failed already; that failure is what the caller hears.
  // Drops the allocator and the input interface, so that the next proposal starts from an
  // unconnected pin.
  Disconnected();
  peer_ = nullptr;
  peer->Release();
  return result;
}

HRESULT OutputPin::ChooseAllocator() {
  input_ = QueryAs<D_IMemInputPin>(peer_, IID_IMemInputPin);
  if (!input_) return E_NOINTERFACE;
  ALLOCATOR_PROPERTIES wanted{};
  (void)input_->GetAllocatorRequirements(
      &wanted);  // A peer without requirements leaves the record zero, and the defaults below apply.
  const ALLOCATOR_PROPERTIES needs = BufferNeeds();
  // The larger wish wins for each value separately: a peer asking for 8 buffers of 1024 bytes and
  // a pin needing 4 of 4096 give 8 of 4096.
  wanted.cBuffers = std::max(wanted.cBuffers, needs.cBuffers);
  wanted.cbBuffer = std::max(wanted.cbBuffer, needs.cbBuffer);
  wanted.cbAlign = std::max(wanted.cbAlign, 1);
  wanted.cbPrefix = 0;
  const auto try_allocator = [&](D_IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES granted{};
    if (Failed(allocator->SetProperties(&wanted, &granted))) return false;
    // Fewer buffers than wished for will do as long as there is one, but each must hold what this
    // pin writes.
    if (granted.cbBuffer < needs.cbBuffer || granted.cBuffers < 1) return false;
    return Succeeded(input_->NotifyAllocator(allocator, 0));
  };
  // The peer's allocator is tried first; a pool of our own is made only if the peer has none,
  // grants too little or refuses it.
  Ref<D_IMemAllocator> theirs;
  if (Succeeded(input_->GetAllocator(theirs.OutTyped())) && theirs && try_allocator(theirs.get())) {
    allocator_ = std::move(theirs);
    return S_OK;
  }
  Ref<D_IMemAllocator> own{SamplePool::Make()};
  if (!own) return E_OUTOFMEMORY;
  if (!try_allocator(own.get())) return VFW_E_NO_ALLOCATOR;
  allocator_ = std::move(own);
  return S_OK;
}

void OutputPin::Disconnected() {
  // A separate mutex, since Disconnect and TryType already hold mutex_ when they get here.
  std::lock_guard lock{delivery_mutex_};
  if (allocator_) (void)allocator_->Decommit();  // Letting go: a failed decommit leaves nothing to undo.
  allocator_.Reset();
  input_.Reset();
}

void OutputPin::Activate() {
  if (allocator_) (void)allocator_->Commit();  // A failed commit shows at GetBuffer, which then gives no sample.
}

void OutputPin::Deactivate() {
  if (allocator_) (void)allocator_->Decommit();  // Letting go: a failed decommit leaves nothing to undo.
}

// Waits until a sample is free. An empty result means there is no allocator or it gave none, as
// when a stop decommits it during the wait, so callers must test it.
Ref<D_IMediaSample> OutputPin::GetBuffer() {
  Ref<D_IMediaSample> sample;
  if (allocator_ && Failed(allocator_->GetBuffer(sample.OutTyped(), nullptr, nullptr, 0))) sample.Reset();
  return sample;
}

HRESULT OutputPin::Deliver(D_IMediaSample* sample) { return input_ ? input_->Receive(sample) : VFW_E_NOT_CONNECTED; }

HRESULT OutputPin::DeliverEndOfStream() {
  // Read once, so the null test and the call use the same pointer even if the pin is disconnected
  // in between.
  D_IPin* peer = peer_;
  return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverBeginFlush() {
  D_IPin* peer = peer_;
  return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndFlush() {
  D_IPin* peer = peer_;
  return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  D_IPin* peer = peer_;
  return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

InputPin::~InputPin() = default;

// Adds only the sample-receiving interface. IUnknown is left to Pin, so the pin keeps one identity
// whichever interface it was asked through.
HRESULT InputPin::QueryInterface(const IID& iid, void** out) {
  if (iid == IID_IMemInputPin) {
    if (!out) return E_POINTER;
    *out = static_cast<D_IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return Pin::QueryInterface(iid, out);
}

HRESULT InputPin::ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) {
  if (!peer || !type) return E_POINTER;
  std::lock_guard lock{mutex_};
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_.State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PIN_DIRECTION direction{};
  if (Failed(peer->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  // All checks come before the first change, so a refusal up to here leaves the pin as it was.
  if (Accepts(*type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!type_.Assign(*type)) return E_OUTOFMEMORY;
  peer->AddRef();
  peer_ = peer;
  const HRESULT result = Connected();
  if (Failed(result)) {
    // Undoes the steps above, so the pin is free for the output's next proposal.
    Disconnected();
    peer_ = nullptr;
    peer->Release();
    type_ = MediaType{};
  }
  return result;
}

HRESULT InputPin::GetAllocator(D_IMemAllocator** out) {
  if (!out) return E_POINTER;
  std::lock_guard lock{mutex_};
  // Made on the first request and kept, so repeated calls offer the same pool until
  // NotifyAllocator replaces it.
  if (!allocator_) allocator_.Reset(SamplePool::Make());
  *out = allocator_.get();
  if (!*out) return E_OUTOFMEMORY;
  (*out)->AddRef();
  return S_OK;
}

HRESULT InputPin::NotifyAllocator(D_IMemAllocator* allocator, int32_t) {
  if (!allocator) return E_POINTER;
  std::lock_guard lock{mutex_};
  // Referenced before the old allocator is let go, because the output often chooses the very pool
  // that GetAllocator offered.
  allocator->AddRef();
  allocator_.Reset(allocator);
  return S_OK;
}

HRESULT InputPin::ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) {
  if (!samples) return E_POINTER;
  int32_t n = 0;
  HRESULT result = S_OK;
  for (; n < count; ++n) {
    result = Receive(samples[n]);
    // Anything but S_OK ends the batch, including the success code S_FALSE. If the third of five
    // samples gets S_FALSE, `done` is 2 and the result is S_FALSE.
    if (result != S_OK) break;
  }
  if (done) *done = n;
  return result;
}

void InputPin::Disconnected() { allocator_.Reset(); }

}  // namespace platform::graph
