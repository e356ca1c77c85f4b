/*
 * Supplies test pins and filters whose public fields set their answers and count the calls they
 * get, together with a plain allocator, its buffers and an event log. TwoPinFilter creates and
 * deletes its pins and shares one lock with them. Connecting the output pin picks an allocator,
 * activating the pin commits it, and disconnecting gives it up. The log, buffers and allocator
 * return a fixed reference count, so whoever owns them must outlive their users.
 */
#pragma once

// Small filters for the graph tests: a source with an output pin that proposes a list of types, and a sink
// whose input pin takes one major type and keeps what it receives.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "library/movie/base_filter.h"
#include "library/movie/media_sample.h"

namespace ReZev::test {

inline constexpr GUID kAudio = MakeGuid("11111111-0000-0000-0000-000000000001");
inline constexpr GUID kVideo = MakeGuid("11111111-0000-0000-0000-000000000002");
inline constexpr GUID kPcm = MakeGuid("11111111-0000-0000-0000-000000000003");
inline constexpr GUID kFormat = MakeGuid("11111111-0000-0000-0000-000000000004");
inline constexpr CLSID kTestClass = MakeGuid("11111111-0000-0000-0000-0000000000FF");

// The default format type is not null, so a type given just a major type does not count as a
// wildcard. No format block is attached, and a test that wants one sets it afterwards.
inline AM_MEDIA_TYPE MakeType(const GUID& major, const GUID& sub = GUID_NULL, const GUID& format = kFormat) {
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  type.majortype = major;
  type.subtype = sub;
  type.formattype = format;
  return type;
}

/// Records the graph events a filter posts.
class EventLog final : public D_IMediaEventSink, public D_IFilterGraph {
 public:
  // The two bases sit at different addresses inside the object, so each interface needs its own
  // cast. IUnknown is answered through one fixed base to keep the identity the same on each
  // request.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaEventSink) {
      *out = static_cast<D_IMediaEventSink*>(this);
      return S_OK;
    }
    if (iid == IID_IFilterGraph || iid == IID_IUnknown) {
      *out = static_cast<D_IFilterGraph*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Notify(int32_t code, intptr_t param1, intptr_t) override {
    // The same lock is taken in Count, so events may be posted from another thread while a test
    // counts them.
    std::lock_guard lock{mutex};
    events.push_back({code, param1});
    return S_OK;
  }
  HRESULT Reconnect(D_IPin*) override { return E_NOTIMPL; }

  int Count(int32_t code) {
    std::lock_guard lock{mutex};
    int n = 0;
    for (const auto& event : events) n += event.code == code;
    return n;
  }

  struct Event {
    int32_t code;
    intptr_t param;
  };
  std::mutex mutex;
  std::vector<Event> events;
};

class TwoPinFilter;

class TestInputPin final : public D_CBaseInputPin {
 public:
  TestInputPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseInputPin(filter, lock, u"In") {}
  // Looks at the major type alone and refuses with S_FALSE, which is not a failure code but still
  // differs from the S_OK that means acceptance.
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override {
    return type->majortype == accepted_major ? S_OK : S_FALSE;
  }
  HRESULT Receive(D_IMediaSample* sample) override {
    // The base class checks state, flushing and type changes first. Anything but S_OK, including
    // the S_FALSE of a flush, is passed on without counting the sample.
    const HRESULT result = D_CBaseInputPin::Receive(sample);
    if (result != S_OK) return result;
    ++received;
    return S_OK;
  }
  HRESULT EndOfStream() override {
    ++ends;
    return S_OK;
  }
  HRESULT Activate() override {
    // Counted before the result is returned, so an activation made to fail through activate_result
    // is counted too.
    ++activations;
    return activate_result;
  }
  HRESULT StartRunning(REFERENCE_TIME) override {
    ++runs;
    return S_OK;
  }
  HRESULT ReceiveCanBlock() override { return can_block ? *can_block : D_CBaseInputPin::ReceiveCanBlock(); }

  GUID accepted_major = kAudio;
  std::optional<HRESULT> can_block;  // Set: the pin answers this instead of asking downstream.
  HRESULT activate_result = S_OK;
  int activations = 0;
  int runs = 0;
  // Atomic, so that a test can read it while samples arrive on another thread.
  std::atomic<int> received{0};
  int ends = 0;
};

class TestOutputPin final : public D_CBaseOutputPin {
 public:
  TestOutputPin(D_CBaseFilter* filter, D_CCritSec* lock) : D_CBaseOutputPin(filter, lock, u"Out") {}
  // Accepts whatever is offered, which leaves the choice of type to the input pin on the other
  // side.
  HRESULT AcceptsMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override {
    // The end of the list is a success code, not an error. The copy made below belongs to the
    // caller, so proposals stays intact.
    if (position < 0 || position >= static_cast<int32_t>(proposals.size())) return VFW_S_NO_MORE_ITEMS;
    return DuplicateMediaType(*out, proposals[static_cast<size_t>(position)]);
  }
  HRESULT SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    // Asks for 2 buffers of 64 bytes with alignment 1 and no prefix, whatever the other side
    // suggested.
    ALLOCATOR_PROPERTIES request{2, 64, 1, 0}, actual{};
    (void)properties;
    return allocator->SetProperties(&request, &actual);
  }
  HRESULT FinishConnection(D_IPin*) override { return ChooseAllocator(peer_input_, &allocator_); }
  HRESULT ReleaseConnection() override { return ReleaseAllocatorAndPeerInput(); }
  // An unconnected pin has no allocator and answers S_OK, so its filter can still be paused or
  // run.
  HRESULT Activate() override { return allocator_ ? allocator_->Commit() : S_OK; }
  HRESULT Deactivate() override { return allocator_ ? allocator_->Decommit() : S_OK; }

  // The types are plain structs, so the code that fills this list also has to release any format
  // blocks in it.
  std::vector<AM_MEDIA_TYPE> proposals;
};

/// A buffer that answers only the plain sample interface, as samples from outside the library do: every
/// property is set and read one call at a time.
class PlainBuffer final : public D_IMediaSample {
 public:
  // The size is converted to an unsigned type, so it must not be negative. The bytes start out as
  // zero.
  explicit PlainBuffer(int32_t size) : bytes(static_cast<size_t>(size)) {}
  ~PlainBuffer() { DisposeMediaType(type); }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMediaSample || iid == IID_IUnknown) {
      *out = static_cast<D_IMediaSample*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }  // The allocator keeps every buffer it made.
  uint32_t Release() override { return 1; }
  HRESULT GetPointer(uint8_t** out) override {
    *out = bytes.data();
    return S_OK;
  }
  int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!timed) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_time;
    *stop = stop_time;
    return S_OK;
  }
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    // Both ends are needed. If either pointer is null the sample counts as untimed, and GetTime
    // then fails without touching its outputs.
    timed = start && stop;
    if (timed) {
      start_time = *start;
      stop_time = *stop;
    }
    return S_OK;
  }
  HRESULT IsSyncPoint() override { return sync ? S_OK : S_FALSE; }
  HRESULT SetSyncPoint(int32_t on) override {
    sync = on != 0;
    return S_OK;
  }
  HRESULT IsPreroll() override { return preroll ? S_OK : S_FALSE; }
  HRESULT SetPreroll(int32_t on) override {
    preroll = on != 0;
    return S_OK;
  }
  int32_t GetActualDataLength() override { return actual; }
  HRESULT SetActualDataLength(int32_t length) override {
    // With a 64-byte buffer a length of 64 is accepted, while 65 or -1 is refused and the earlier
    // length stays.
    if (length < 0 || length > GetSize()) return VFW_E_BUFFER_OVERFLOW;
    actual = length;
    return S_OK;
  }
  HRESULT GetMediaType(AM_MEDIA_TYPE** out) override {
    *out = type ? NewMediaTypeCopy(*type) : nullptr;
    return *out ? S_OK : S_FALSE;
  }
  // Stores a copy, so the caller keeps ownership of next. A null pointer removes the type, after
  // which GetMediaType answers S_FALSE.
  HRESULT SetMediaType(const AM_MEDIA_TYPE* next) override {
    DisposeMediaType(type);
    type = next ? NewMediaTypeCopy(*next) : nullptr;
    return S_OK;
  }
  HRESULT IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
  HRESULT SetDiscontinuity(int32_t on) override {
    discontinuity = on != 0;
    return S_OK;
  }
  HRESULT GetMediaTime(int64_t* start, int64_t* stop) override {
    if (!media_timed) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = media_start;
    *stop = media_stop;
    return S_OK;
  }
  HRESULT SetMediaTime(int64_t* start, int64_t* stop) override {
    media_timed = start && stop;
    if (media_timed) {
      media_start = *start;
      media_stop = *stop;
    }
    return S_OK;
  }

  std::vector<uint8_t> bytes;
  int32_t actual = 0;
  bool timed = false, sync = false, preroll = false, discontinuity = false, media_timed = false;
  REFERENCE_TIME start_time = 0, stop_time = 0;
  int64_t media_start = 0, media_stop = 0;
  AM_MEDIA_TYPE* type = nullptr;
  // What the filter asked the allocator for when it took this buffer.
  uint32_t asked_flags = 0;
  // These record whether a time pointer was passed, not the time itself.
  bool asked_start = false, asked_stop = false;
};

/// An allocator of plain buffers that makes a new one for every request and keeps them all, so that a test can
/// look at each buffer a filter took. It lives as long as the test that owns it.
class PlainAllocator final : public D_IMemAllocator {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IMemAllocator || iid == IID_IUnknown) {
      *out = static_cast<D_IMemAllocator*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // Grants the request unchanged. The new size applies to buffers made from now on, not to those
  // already taken.
  HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    properties = *request;
    *actual = properties;
    return S_OK;
  }
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* out) override {
    *out = properties;
    return S_OK;
  }
  HRESULT Commit() override { return S_OK; }
  // Committing and decommitting have no effect here, so GetBuffer works in either state.
  HRESULT Decommit() override { return S_OK; }
  HRESULT GetBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop, uint32_t flags) override {
    // Makes a new buffer on each call, without waiting or keeping to the agreed number. Each one
    // is held through its own pointer, so its address stays valid when the vector grows.
    auto& buffer = *taken.emplace_back(std::make_unique<PlainBuffer>(properties.cbBuffer));
    buffer.asked_flags = flags;
    buffer.asked_start = start != nullptr;
    buffer.asked_stop = stop != nullptr;
    *out = &buffer;
    return S_OK;
  }
  HRESULT ReleaseBuffer(D_IMediaSample*) override { return S_OK; }

  ALLOCATOR_PROPERTIES properties{1, 64, 1, 0};
  std::vector<std::unique_ptr<PlainBuffer>> taken;
};

/// A filter with an optional input and an optional output pin.
class TwoPinFilter final : public D_CBaseFilter {
 public:
  // The base is constructed before the lock member, so at this point its constructor may do no
  // more than keep the address.
  TwoPinFilter(bool input, bool output) : D_CBaseFilter(nullptr, &lock, kTestClass) {
    // A failed allocation leaves a null pin, which PinCount and PinAt then treat as absent.
    if (input) in = new (std::nothrow) TestInputPin(this, &lock);
    if (output) out = new (std::nothrow) TestOutputPin(this, &lock);
  }
  ~TwoPinFilter() override {
    // Deleted in the destructor body, while the lock and the base part that the pins point to
    // still exist. Pins in extra belong to the test and are left alone.
    delete in;
    delete out;
  }
  int32_t PinCount() override { return (in ? 1 : 0) + (out ? 1 : 0) + static_cast<int32_t>(extra.size()); }
  D_CBasePin* PinAt(int32_t n) override {
    // Each pin that exists uses up one index. With both pins present, PinAt(2) counts down to 1
    // and then to 0, which selects extra[0]. Without an input, index 0 is the output. Negative or
    // too large values give null.
    if (in && n-- == 0) return in;
    if (out && n-- == 0) return out;
    return n >= 0 && n < static_cast<int32_t>(extra.size()) ? extra[static_cast<size_t>(n)] : nullptr;
  }
  void AddExtraPin(D_CBasePin* pin) {
    extra.push_back(pin);
    // Tells open enumerators that the set has changed, so they do not carry on with old positions.
    BumpPinSetVersion();
  }
  const void* RegistrationRecord() override { return record; }

  D_CCritSec lock;
  TestInputPin* in = nullptr;
  TestOutputPin* out = nullptr;
  std::vector<D_CBasePin*> extra;  // A null entry stands for a pin that could not be made.
  const void* record = nullptr;    // Set: the filter asks to be registered with the system.
};

}  // namespace ReZev::test
