/*
 * Hands out reusable buffers for media data, each wrapped in a reference-counted sample.
 * Committing the allocator maps one memory block, or reuses the one it has, and cuts it into
 * samples on a free list. GetBuffer takes a sample off that list with a count of one, and the
 * sample's last Release sends it back through ReleaseBuffer instead of deleting it. Sizes have to
 * be set before the commit, since SetProperties refuses a committed allocator or one with samples
 * out. The free list, the counters and the committed and pending states are guarded by lock_,
 * while a semaphore holds the callers that wait for a free sample.
 */
#include "library/movie/media_sample.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "library/base/memory.h"
#include "library/movie/movie_platform.h"

namespace ReZev {
namespace {

constexpr uint32_t kSettableFlags = 0x1DF;  // Everything but media-time valid and end of stream.
constexpr uint32_t kPropertiesSize = sizeof(AM_SAMPLE2_PROPERTIES);

// How far into AM_SAMPLE2_PROPERTIES a caller's size must reach to cover each field.
[[nodiscard]] constexpr uint32_t EndOf(size_t offset, size_t size) { return static_cast<uint32_t>(offset + size); }
// The limits rise in the order the fields lie in the record, so a size that covers one field
// covers those before it: the type flags end at byte 8, the sample flags at 12, the stop time at
// 32.
constexpr uint32_t kCoversTypeFlags = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags), 4);
constexpr uint32_t kCoversFlags = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags), 4);
constexpr uint32_t kCoversActual = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, lActual), 4);
constexpr uint32_t kCoversStart = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, tStart), 8);
constexpr uint32_t kCoversStop = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, tStop), 8);
constexpr uint32_t kCoversStreamId = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), 4);
constexpr uint32_t kCoversMediaType = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType), sizeof(void*));
constexpr uint32_t kCoversBuffer = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer), sizeof(void*));
constexpr uint32_t kCoversBufferSize = EndOf(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer), 4);

}  // namespace

void RegisterFilterClasses() {
  // A static local, so the registration runs once, on the first call; its outcome is kept and a
  // failure is not tried again.
  static const bool registered = platform::RegisterClassFactory(CLSID_MemoryAllocator, &D_CMemAllocator::Create);
  (void)registered;
}

// Found by mapping a single byte and reading how large the mapping came out; 4096 stands in when
// no size is reported. Measured once and then kept.
size_t AllocationGranularity() {
  static const size_t granularity = [] {
    const auto page = platform::MapMemory(1);
    platform::UnmapMemory(page);
    return page.size ? page.size : size_t{4096};
  }();
  return granularity;
}

// ---- Sample ----

D_CMediaSample::D_CMediaSample(D_CBaseAllocator* allocator, uint8_t* buffer, int32_t size)
    : buffer_(buffer), actual_length_(size), buffer_size_(size), allocator_(allocator) {}

// Only the media type belongs to the sample. The buffer is a slice of the allocator's block and
// goes with it.
D_CMediaSample::~D_CMediaSample() { DisposeMediaType(media_type_); }

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor, which is what AllocateBuffers tests for.
void* D_CMediaSample::operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }
void D_CMediaSample::operator delete(void* block) noexcept { MemFree(block); }

HRESULT D_CMediaSample::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IMediaSample || iid == IID_IMediaSample2 || iid == IID_IUnknown) {
    return GetInterface(static_cast<D_IMediaSample2*>(this), out);
  }
  return E_NOINTERFACE;
}

uint32_t D_CMediaSample::AddRef() { return static_cast<uint32_t>(++reference_count_); }

uint32_t D_CMediaSample::Release() {
  int32_t count;
  // A count of 1 means the caller is the only holder, so a plain store is enough. Otherwise the
  // decrement decides: if two threads both read 2, one gets 1 and returns, and the other gets 0
  // and goes on to hand the sample back.
  if (reference_count_.load() == 1) {
    reference_count_.store(0);  // The last holder.
    count = 0;
  } else {
    count = --reference_count_;
    if (count > 0) return static_cast<uint32_t>(count);
  }
  // The state of this use is cleared before the sample is handed back: once it is on the free
  // list, another thread may take it at once, and it must not find an old type or flags that call
  // old times valid.
  if (flags_ & AM_SAMPLE_TYPECHANGED) (void)SetMediaType(nullptr);  // Clearing the type cannot fail.
  flags_ = 0;
  type_specific_flags_ = 0;
  stream_id_ = 0;
  (void)allocator_->ReleaseBuffer(this);  // The allocator takes back every sample it made.
  return 0;
}

HRESULT D_CMediaSample::GetPointer(uint8_t** out) {
  if (!out) return E_POINTER;
  *out = buffer_;
  return S_OK;
}

HRESULT D_CMediaSample::SetActualDataLength(int32_t length) {
  if (length > buffer_size_) return VFW_E_BUFFER_OVERFLOW;
  // A negative length would reach every copy that trusts this field.
  if (length < 0) return E_INVALIDARG;
  actual_length_ = length;
  return S_OK;
}

// Three outcomes: with a stop time both values are returned as set; with a start alone, say 500,
// the end is given as 501 under a success code that says no stop is known; with neither it fails
// and leaves the outputs alone.
HRESULT D_CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start || !end) return E_POINTER;
  if (flags_ & AM_SAMPLE_STOPVALID) {
    *start = start_;
    *end = end_;
    return S_OK;
  }
  if (!(flags_ & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  *end = HeldSum(start_, 1);  // A start at the end of time has no later tick.
  return VFW_S_NO_STOP_TIME;
}

HRESULT D_CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (!start) {
    // A null start drops both times, whatever `end` holds, so no stop is left valid without a
    // start.
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    return S_OK;
  }
  start_ = *start;
  if (end) {
    end_ = *end;
    flags_ |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
  } else {
    flags_ = (flags_ | AM_SAMPLE_TIMEVALID) & ~AM_SAMPLE_STOPVALID;
  }
  return S_OK;
}

HRESULT D_CMediaSample::GetMediaTime(int64_t* start, int64_t* end) {
  // Tested before the pointers, so a sample without media time answers "not set" even to null
  // arguments.
  if (!(flags_ & AM_SAMPLE_MEDIATIMEVALID)) return VFW_E_MEDIA_TIME_NOT_SET;
  if (!start || !end) return E_POINTER;
  *start = media_start_;
  // A start near an end of the 64-bit range with an offset beyond it is held at that end.
  *end = HeldSum(media_start_, media_end_offset_);
  return S_OK;
}

// The end is stored as a distance from the start: 1000 to 1030 keeps 1000 and 30, and GetMediaTime
// adds them up again. A null start clears the media time; a start without an end is refused.
HRESULT D_CMediaSample::SetMediaTime(int64_t* start, int64_t* end) {
  if (!start) {
    flags_ &= ~AM_SAMPLE_MEDIATIMEVALID;
    return S_OK;
  }
  if (!end) return E_POINTER;
  media_start_ = *start;
  // The offset keeps the low 32 bits of the distance, which is taken in wrapping arithmetic.
  media_end_offset_ =
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(*end) - static_cast<uint64_t>(*start)));
  flags_ |= AM_SAMPLE_MEDIATIMEVALID;
  return S_OK;
}

HRESULT D_CMediaSample::SetFlag(uint32_t flag, int32_t on) {
  flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
  return S_OK;
}

HRESULT D_CMediaSample::GetMediaType(AM_MEDIA_TYPE** out) {
  if (!out) return E_POINTER;
  // No pending type change is a normal answer, S_FALSE with a null type, not an error. Otherwise
  // the caller gets a copy of its own, separate from the sample's.
  if (!(flags_ & AM_SAMPLE_TYPECHANGED) || !media_type_) {
    *out = nullptr;
    return S_FALSE;
  }
  *out = NewMediaTypeCopy(*media_type_);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT D_CMediaSample::SetMediaType(const AM_MEDIA_TYPE* type) {
  // The old type goes first, so when the copy fails the sample is left with no type and a cleared
  // flag, not with the previous type.
  DisposeMediaType(media_type_);
  media_type_ = nullptr;
  if (!type) {
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
    return S_OK;
  }
  media_type_ = NewMediaTypeCopy(*type);
  if (!media_type_) {
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
    return E_OUTOFMEMORY;
  }
  flags_ |= AM_SAMPLE_TYPECHANGED;
  return S_OK;
}

// The caller's size says how much of the record it knows, and only that much is written: a size of
// 16 ends after lActual. A size of 0 succeeds without looking at `out`.
HRESULT D_CMediaSample::GetProperties(uint32_t size, uint8_t* out) {
  if (size == 0) return S_OK;
  if (!out) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p{};
  p.cbData = std::min(size, kPropertiesSize);
  p.dwTypeSpecificFlags = type_specific_flags_;
  // The record has no field for media times, so their flag is held back.
  p.dwSampleFlags = flags_ & ~AM_SAMPLE_MEDIATIMEVALID;
  p.lActual = actual_length_;
  p.tStart = start_;
  p.tStop = end_;
  p.dwStreamId = stream_id_;
  // This is the sample's own type, not a copy: it lasts only until the sample's type is replaced
  // or the sample goes back to its allocator.
  p.pMediaType = (flags_ & AM_SAMPLE_TYPECHANGED) ? media_type_ : nullptr;
  p.pbBuffer = buffer_;
  p.cbBuffer = buffer_size_;
  std::memcpy(out, &p, p.cbData);
  return S_OK;
}

// Works in two passes: everything is checked and the new type copied first, and only then are
// fields changed, so a refused call leaves the sample as it was. Fields beyond the given size keep
// their values.
HRESULT D_CMediaSample::SetProperties(uint32_t size, const uint8_t* in) {
  if (size < sizeof(uint32_t)) return S_OK;
  if (!in) return E_POINTER;
  AM_SAMPLE2_PROPERTIES p{};
  uint32_t own_length = 0;
  std::memcpy(&own_length, in, sizeof(own_length));
  if (own_length > kPropertiesSize) return E_INVALIDARG;
  // The record opens with its own length, and the smaller of the two sizes counts: a size of 48
  // with a record that says 16 applies nothing past lActual.
  size = std::min(size, own_length);
  if (size > kPropertiesSize) return E_INVALIDARG;
  std::memcpy(&p, in, size);

  if (size >= kCoversFlags) {
    if (p.dwSampleFlags & ~kSettableFlags) return E_INVALIDARG;
    // Marking the time valid for the first time needs both times in the record; otherwise whatever
    // start_ and end_ still held would pass as valid.
    if ((p.dwSampleFlags & AM_SAMPLE_TIMEVALID) && !(flags_ & AM_SAMPLE_TIMEVALID) && size < kCoversStop) {
      return E_INVALIDARG;
    }
  }
  // The buffer cannot be exchanged through here: its pointer must be null or the present one, and
  // its size 0 or the present one.
  if (size >= kCoversBuffer && p.pbBuffer && p.pbBuffer != buffer_) return E_INVALIDARG;
  if (size >= kCoversBufferSize && p.cbBuffer != 0 && (p.cbBuffer != buffer_size_ || p.cbBuffer < p.lActual)) {
    return E_INVALIDARG;
  }
  if (size >= kCoversActual && (p.lActual < 0 || p.lActual > buffer_size_)) return E_INVALIDARG;

  AM_MEDIA_TYPE* new_type = nullptr;
  const bool takes_type = size >= kCoversMediaType && size >= kCoversFlags && (p.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
  if (takes_type) {
    if (!p.pMediaType) return E_POINTER;
    // The one step here that can run out of memory, so it comes before the first change to the
    // sample.
    new_type = NewMediaTypeCopy(*p.pMediaType);
    if (!new_type) return E_OUTOFMEMORY;
  }

  if (size >= kCoversStreamId) stream_id_ = p.dwStreamId;
  if (size >= kCoversFlags) {
    // The media-time flag is not settable here, so its present state is carried over.
    flags_ = (flags_ & AM_SAMPLE_MEDIATIMEVALID) | p.dwSampleFlags;
    type_specific_flags_ = p.dwTypeSpecificFlags;
  } else if (size >= kCoversTypeFlags) {
    type_specific_flags_ = p.dwTypeSpecificFlags;
  }
  if (size >= kCoversActual) actual_length_ = p.lActual;
  if (size >= kCoversStop) end_ = p.tStop;
  if (size >= kCoversStart) start_ = p.tStart;
  if (takes_type) {
    DisposeMediaType(media_type_);
    media_type_ = new_type;
  }
  // The flag follows the type actually held: leaving it out of the new flags does not drop an
  // earlier type, which takes SetMediaType(nullptr).
  if (media_type_) {
    flags_ |= AM_SAMPLE_TYPECHANGED;
  } else {
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
  }
  return S_OK;
}

// ---- Base allocator ----

D_CBaseAllocator::D_CBaseAllocator(D_IUnknown* outer, HRESULT* result, bool use_semaphore, bool release_callback)
    : D_CUnknown(outer), release_callback_(release_callback) {
  // Without a semaphore GetBuffer cannot wait and reports a timeout when no sample is free.
  // `result` is written only on failure, so the caller sets it to S_OK beforehand.
  if (use_semaphore) {
    semaphore_.reset(new (std::nothrow) std::counting_semaphore<>(0));
    if (!semaphore_ && result) *result = E_OUTOFMEMORY;
  }
}

D_CBaseAllocator::~D_CBaseAllocator() {
  if (notify_) notify_->Release();
}

HRESULT D_CBaseAllocator::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IMemAllocator) return GetInterface(static_cast<D_IMemAllocator*>(this), out);
  if (iid == IID_IMemAllocatorCallbackTemp && release_callback_) {
    return GetInterface(static_cast<D_IMemAllocatorCallbackTemp*>(this), out);
  }
  return D_CUnknown::InnerQueryInterface(iid, out);
}

HRESULT D_CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{lock_};
  *out = {count_, size_, alignment_, prefix_};
  return S_OK;
}

HRESULT D_CBaseAllocator::Commit() {
  D_CLockHolder hold{lock_};
  if (committed_) return S_OK;
  committed_ = true;
  // Samples are still out from the last commit, so the buffers and the reference taken then are
  // still held. Calling off the pending decommit is enough; a second AddRef would never be
  // matched.
  if (decommit_pending_) {
    decommit_pending_ = false;
    return S_OK;
  }
  const HRESULT result = AllocateBuffers();
  if (Failed(result)) {
    committed_ = false;
    return result;
  }
  AddRef();  // Held while committed: samples out point back here.
  return S_OK;
}

HRESULT D_CBaseAllocator::Decommit() {
  bool release = false;
  {
    D_CLockHolder hold{lock_};
    if (!committed_ && !decommit_pending_) return S_OK;
    committed_ = false;
    // With samples still out the buffers must stay; ReleaseBuffer finishes the decommit when the
    // last one returns.
    if (free_count_ < allocated_) {
      decommit_pending_ = true;
    } else {
      decommit_pending_ = false;
      ReleaseBuffers();
      release = true;
    }
    // Threads waiting in GetBuffer wake, find the allocator no longer committed and return instead
    // of waiting on.
    WakeWaiters();
  }
  // Done after the lock is let go, since this may be the last reference and would destroy lock_
  // along with the object.
  if (release) Release();
  return S_OK;
}

HRESULT D_CBaseAllocator::GetBuffer(D_IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, uint32_t flags) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A wake only says that a sample may be free: another thread can take it first, so each round
  // looks again under the lock. The wait itself is outside the lock, or no sample could be
  // returned meanwhile.
  for (;;) {
    {
      D_CLockHolder hold{lock_};
      if (!committed_) return VFW_E_NOT_COMMITTED;
      if (D_CMediaSample* sample = PopFree()) {
        sample->reference_count_ = 1;
        *out = sample;
        return S_OK;
      }
      ++waiting_;
    }
    if ((flags & AM_GBF_NOWAIT) || !semaphore_) return VFW_E_TIMEOUT;
    semaphore_->acquire();
  }
}

HRESULT D_CBaseAllocator::ReleaseBuffer(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  bool release = false;
  D_IMemAllocatorNotifyCallbackTemp* notify = nullptr;
  {
    D_CLockHolder hold{lock_};
    PushFree(static_cast<D_CMediaSample*>(sample));
    WakeWaiters();
    if (decommit_pending_ && free_count_ == allocated_) {
      ReleaseBuffers();
      decommit_pending_ = false;
      release = true;
    }
    // The callback is referenced under the lock but called outside it, so SetNotify can replace it
    // meanwhile without ending it in mid-call.
    notify = notify_;
    if (notify) notify->AddRef();
  }
  if (notify) {
    (void)notify->NotifyRelease();  // A notice to the owner's callback; nothing waits on its answer.
    notify->Release();
  }
  if (release) Release();
  return S_OK;
}

HRESULT D_CBaseAllocator::SetNotify(D_IMemAllocatorNotifyCallbackTemp* callback) {
  D_CLockHolder hold{lock_};
  // The new callback is referenced before the old one is released, so setting the same one again
  // cannot destroy it.
  if (callback) callback->AddRef();
  if (notify_) notify_->Release();
  notify_ = callback;
  return S_OK;
}

// The configured count less the samples out: 4 configured, 4 made and 1 on the list gives 1, and
// before any are made it gives 4.
HRESULT D_CBaseAllocator::GetFreeCount(int32_t* out) {
  if (!out) return E_POINTER;
  D_CLockHolder hold{lock_};
  *out = count_ + free_count_ - allocated_;
  return S_OK;
}

// Called with lock_ held. It wakes all counted waiters at once and starts the count afresh; those
// that find nothing count themselves again in GetBuffer.
void D_CBaseAllocator::WakeWaiters() {
  if (waiting_ > 0 && semaphore_) semaphore_->release(waiting_);
  waiting_ = 0;
}

// Called with lock_ held. The list is last in, first out, so the sample returned latest is handed
// out next.
void D_CBaseAllocator::PushFree(D_CMediaSample* sample) {
  sample->next_ = free_head_;
  free_head_ = sample;
  ++free_count_;
}

D_CMediaSample* D_CBaseAllocator::PopFree() {
  D_CMediaSample* sample = free_head_;
  if (!sample) return nullptr;
  free_head_ = sample->next_;
  sample->next_ = nullptr;
  --free_count_;
  return sample;
}

// ---- Memory allocator ----

D_CMemAllocator::D_CMemAllocator(D_IUnknown* outer, HRESULT* result, bool use_semaphore, bool release_callback)
    : D_CBaseAllocator(outer, result, use_semaphore, release_callback) {}

D_CMemAllocator::~D_CMemAllocator() {
  (void)Decommit();  // Ending: no one is left to hear of a failure.
  FreeBufferBlock();
}

HRESULT D_CMemAllocator::Create(D_IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;  // Never aggregated.
  HRESULT result = S_OK;
  auto* allocator = new (std::nothrow) D_CCountedMemAllocator(&result);
  if (!allocator) return E_OUTOFMEMORY;
  if (Failed(result)) {
    delete allocator;
    return result;
  }
  // This reference keeps the new object alive during the query. Dropping it afterwards leaves the
  // caller's interface as the holder, or ends the object if the query failed.
  allocator->InnerAddRef();
  result = allocator->InnerQueryInterface(iid, out);
  allocator->InnerRelease();
  return result;
}

HRESULT D_CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!actual || !request) return E_POINTER;
  D_CLockHolder hold{lock_};
  *actual = {};
  const int32_t alignment = request->cbAlign;
  // With a granularity of 4096, an alignment of 4096 passes (4095 & 4096 is 0) and 8192 is refused
  // (8191 & 4096 is not).
  if (alignment <= 0 || ((alignment - 1) & AllocationGranularity()) != 0) return VFW_E_BADALIGN;
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (free_count_ < allocated_) return VFW_E_BUFFERS_OUTSTANDING;
  if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;

  // Rounded so that size + prefix is a multiple of the alignment; a size that cannot be held fails.
  const int64_t framed = int64_t{request->cbBuffer} + request->cbPrefix;
  // For 1000 bytes with a prefix of 16 and an alignment of 64, 1016 rounds up to 1024, which
  // leaves a size of 1008.
  const int64_t rounded = (framed + alignment - 1) / alignment * alignment - request->cbPrefix;
  if (rounded > std::numeric_limits<int32_t>::max()) return E_OUTOFMEMORY;

  size_ = static_cast<int32_t>(rounded);
  count_ = request->cBuffers;
  alignment_ = alignment;
  prefix_ = request->cbPrefix;
  *actual = {count_, size_, alignment_, prefix_};
  // Makes the next commit build a new block. A count or size of 0 is accepted here and fails only
  // at that commit.
  changed_ = true;
  return S_OK;
}

HRESULT D_CMemAllocator::AllocateBuffers() {
  // Commit already holds lock_ when it calls this, so the lock has to let the same thread in
  // again.
  D_CLockHolder hold{lock_};
  if (count_ < 1 || size_ < 1 || alignment_ < 1) return VFW_E_SIZENOTSET;
  // Unchanged properties mean that the block and samples of an earlier commit still fit and are
  // used again.
  if (!changed_) return S_OK;
  if (block_.address) FreeBufferBlock();

  int64_t block_size = int64_t{size_} + prefix_;
  if (alignment_ > 1) block_size = (block_size + alignment_ - 1) / alignment_ * alignment_;
  // Count times size must fit what a buffer index can reach; an overflow fails instead of a short block.
  if (block_size > std::numeric_limits<int64_t>::max() / count_) return E_OUTOFMEMORY;
  const int64_t total = block_size * count_;
  if (static_cast<uint64_t>(total) > std::numeric_limits<size_t>::max() / 2) return E_OUTOFMEMORY;
  block_ = platform::MapMemory(static_cast<size_t>(total));
  if (!block_.address) return E_OUTOFMEMORY;

  auto* base = static_cast<uint8_t*>(block_.address);
  // Each buffer starts after its prefix: with a prefix of 16 and blocks of 1024 they lie at 16,
  // 1040 and 2064. If a sample cannot be made, allocated_ matches those on the list and changed_
  // stays true, so the next commit frees them and starts over.
  for (; allocated_ < count_; ++allocated_) {
    auto* sample = new (std::nothrow) D_CMediaSample(this, base + prefix_ + allocated_ * block_size, size_);
    if (!sample) return E_OUTOFMEMORY;
    PushFree(sample);
  }
  changed_ = false;
  return S_OK;
}

// Deletes only samples on the free list, so all must be back before this runs; one still out would
// be left pointing into unmapped memory.
void D_CMemAllocator::FreeBufferBlock() {
  while (D_CMediaSample* sample = PopFree()) delete sample;
  allocated_ = 0;
  if (block_.address) platform::UnmapMemory(block_);
  block_ = {};
}

}  // namespace ReZev
