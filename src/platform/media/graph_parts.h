#pragma once

// The pieces the graph manager's own filters are made of: media-type records, a memory allocator with its
// samples, a base filter with its state and clock, and input and output pins that speak to any other filter
// through the pin and allocator interfaces alone.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "platform/media/graph_manager.h"

namespace platform::graph {

inline constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
inline constexpr uint16_t kWaveFormatPcm = 1;

/// The wave format record as it travels in a media type: 18 bytes, packed.
struct WaveFormat {
  uint16_t tag = kWaveFormatPcm;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;
  uint16_t bits = 16;
  uint16_t extra = 0;
};
inline constexpr uint32_t kWaveFormatBytes = 18;

/// A media type record that owns its format block.
class MediaType {
 public:
  MediaType() { Clear(); }
  // A copy whose format block could not be allocated holds none (cbFormat 0), which every reader of the
  // format refuses; a constructor has no other way to say so.
  explicit MediaType(const AM_MEDIA_TYPE& type) : MediaType() { (void)Assign(type); }
  ~MediaType() { Free(); }
  MediaType(const MediaType& other) : MediaType() { (void)Assign(other.type); }
  MediaType& operator=(const MediaType& other) {
    if (this != &other) (void)Assign(other.type);
    return *this;
  }

  /// False when the format block could not be allocated: the record then holds the type without a format.
  [[nodiscard]] bool Assign(const AM_MEDIA_TYPE& from);
  void SetFormat(const void* bytes, uint32_t size);
  void Free();

  AM_MEDIA_TYPE type;

 private:
  void Clear();
};

/// A record from the task allocator, for enumerators and samples to hand out.
[[nodiscard]] AM_MEDIA_TYPE* NewTaskMediaType(const AM_MEDIA_TYPE& from);
void DeleteTaskMediaType(AM_MEDIA_TYPE* type);
/// Each of major, sub- and format type that is not GUID_NULL in `mask` must match.
[[nodiscard]] bool MatchesMask(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& mask);
[[nodiscard]] MediaType PcmType(int rate, int channels);
/// The wave record of a 16-bit PCM type, or false.
[[nodiscard]] bool ReadPcmFormat(const AM_MEDIA_TYPE& type, WaveFormat& out);

/// Takes a reference on construction from a raw pointer only when asked; releases on destruction.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { Reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  void Reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  [[nodiscard]] T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  /// For out-parameters: the old reference is dropped first.
  [[nodiscard]] void** Out() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }
  [[nodiscard]] T** OutTyped() {
    Reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

template <typename T>
[[nodiscard]] Ref<T> QueryAs(D_IUnknown* object, const IID& iid) {
  Ref<T> result;
  if (object && Failed(object->QueryInterface(iid, result.Out()))) result.Reset();
  return result;
}

// How an enumerator keeps, hands out and lets go of what it lists: a counted object is referenced while listed and
// handed out with a reference of its own. Other kinds (media types) bring overloads of their own.
template <typename T>
void HoldListed(T* item) {
  item->AddRef();
}
template <typename T>
void DropListed(T* item) {
  item->Release();
}
template <typename T>
[[nodiscard]] T* HandOutListed(T* item) {
  item->AddRef();
  return item;
}
// Media types are listed as copies and handed out as new task-memory records (null when none can be had).
inline void HoldListed(const MediaType&) {}
inline void DropListed(const MediaType&) {}
[[nodiscard]] inline AM_MEDIA_TYPE* HandOutListed(const MediaType& type) { return NewTaskMediaType(type.type); }

/// An enumerator over a list (pins, filters, media types), handing out `Out` pointers made from its `Stored` items.
/// A hand-out that cannot be made ends the batch.
template <typename Enum, typename Out, typename Stored, const IID& kIid>
class ListEnumerator final : public Enum {
 public:
  explicit ListEnumerator(std::vector<Stored> items, size_t position = 0)
      : items_(std::move(items)), position_(position) {
    for (const Stored& item : items_) HoldListed(item);
  }
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == kIid) {
      *out = static_cast<Enum*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references_); }
  uint32_t Release() override {
    const int32_t count = --references_;
    if (count == 0) delete this;
    return static_cast<uint32_t>(count);
  }
  [[nodiscard]] HRESULT Next(uint32_t count, Out** out, uint32_t* fetched) override {
    if (!out) return E_POINTER;
    uint32_t n = 0;
    while (n < count && position_ < items_.size()) {
      out[n] = HandOutListed(items_[position_++]);
      if (!out[n]) break;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  [[nodiscard]] HRESULT Skip(uint32_t count) override {
    position_ = std::min(items_.size(), position_ + count);
    return position_ < items_.size() ? S_OK : S_FALSE;
  }
  [[nodiscard]] HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  [[nodiscard]] HRESULT Clone(Enum** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) ListEnumerator(items_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~ListEnumerator() {
    for (const Stored& item : items_) DropListed(item);
  }
  std::vector<Stored> items_;
  size_t position_;
  std::atomic<int32_t> references_{1};
};

class SamplePool;

/// A buffer of the pool with its times and flags.
class PoolSample final : public D_IMediaSample {
 public:
  PoolSample(SamplePool& pool, int32_t size);
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT GetPointer(uint8_t** out) override;
  [[nodiscard]] int32_t GetSize() override { return static_cast<int32_t>(bytes_.size()); }
  [[nodiscard]] HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  [[nodiscard]] HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  [[nodiscard]] HRESULT IsSyncPoint() override { return Flag(kSync); }
  [[nodiscard]] HRESULT SetSyncPoint(int32_t on) override { return SetFlag(kSync, on); }
  [[nodiscard]] HRESULT IsPreroll() override { return Flag(kPreroll); }
  [[nodiscard]] HRESULT SetPreroll(int32_t on) override { return SetFlag(kPreroll, on); }
  [[nodiscard]] int32_t GetActualDataLength() override { return actual_; }
  [[nodiscard]] HRESULT SetActualDataLength(int32_t length) override;
  [[nodiscard]] HRESULT GetMediaType(AM_MEDIA_TYPE** out) override;
  [[nodiscard]] HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT IsDiscontinuity() override { return Flag(kDiscontinuity); }
  [[nodiscard]] HRESULT SetDiscontinuity(int32_t on) override { return SetFlag(kDiscontinuity, on); }
  [[nodiscard]] HRESULT GetMediaTime(int64_t* start, int64_t* end) override;
  [[nodiscard]] HRESULT SetMediaTime(int64_t* start, int64_t* end) override;

  /// Back to a fresh state before the pool hands it out again.
  void Recycle();

 private:
  static constexpr uint32_t kSync = 1, kPreroll = 2, kDiscontinuity = 4, kTimeValid = 8, kStopValid = 16,
                            kMediaTimeValid = 32;
  [[nodiscard]] HRESULT Flag(uint32_t flag) const { return (flags_ & flag) ? S_OK : S_FALSE; }
  [[nodiscard]] HRESULT SetFlag(uint32_t flag, int32_t on);

  SamplePool& pool_;
  std::vector<uint8_t> bytes_;
  std::atomic<int32_t> references_{0};
  uint32_t flags_ = 0;
  int32_t actual_ = 0;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  int64_t media_start_ = 0, media_stop_ = 0;
  AM_MEDIA_TYPE* media_type_ = nullptr;
};

/// A memory allocator: equal buffers, handed out while committed, waiting for a free one unless told not to.
/// It lives by its reference count, and so do its samples' hold on it.
class SamplePool final : public D_IMemAllocator {
 public:
  [[nodiscard]] static SamplePool* Make();

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  [[nodiscard]] HRESULT GetProperties(ALLOCATOR_PROPERTIES* out) override;
  [[nodiscard]] HRESULT Commit() override;
  [[nodiscard]] HRESULT Decommit() override;
  [[nodiscard]] HRESULT GetBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                  uint32_t flags) override;
  [[nodiscard]] HRESULT ReleaseBuffer(D_IMediaSample* sample) override;

 private:
  SamplePool() = default;
  ~SamplePool();
  void Return(PoolSample* sample);
  friend class PoolSample;

  std::mutex mutex_;
  std::condition_variable freed_;
  std::atomic<int32_t> references_{1};
  ALLOCATOR_PROPERTIES properties_{};
  bool committed_ = false;
  int32_t outstanding_ = 0;
  std::vector<PoolSample*> free_;
  std::vector<PoolSample*> all_;
};

class Pin;

/// The state, clock, graph and pins of one of the graph manager's filters. It lives by its reference count; its
/// pins are referenced through it.
class FilterBase : public D_IBaseFilter {
 public:
  explicit FilterBase(const CLSID& clsid) : clsid_(clsid) {}
  virtual ~FilterBase();

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT GetClassID(CLSID* out) override;
  [[nodiscard]] HRESULT Stop() override;
  [[nodiscard]] HRESULT Pause() override;
  [[nodiscard]] HRESULT Run(REFERENCE_TIME start) override;
  [[nodiscard]] HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) override;
  [[nodiscard]] HRESULT SetSyncSource(D_IReferenceClock* clock) override;
  [[nodiscard]] HRESULT GetSyncSource(D_IReferenceClock** out) override;
  [[nodiscard]] HRESULT EnumPins(D_IEnumPins** out) override;
  [[nodiscard]] HRESULT FindPin(const char16_t* id, D_IPin** out) override;
  [[nodiscard]] HRESULT QueryFilterInfo(FILTER_INFO* out) override;
  [[nodiscard]] HRESULT JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) override;
  [[nodiscard]] HRESULT QueryVendorInfo(char16_t** out) override {
    return out ? (*out = nullptr, E_NOTIMPL) : E_POINTER;
  }

  [[nodiscard]] virtual std::span<Pin* const> Pins() = 0;
  [[nodiscard]] FILTER_STATE State() const { return state_.load(); }
  /// The clock's time (100 ns), or -1 without a clock.
  [[nodiscard]] REFERENCE_TIME ClockTime();
  /// The stream time of the running filter, or -1 without a clock or while not running.
  [[nodiscard]] REFERENCE_TIME StreamTime();
  [[nodiscard]] bool HasClock();
  void PostEvent(int32_t code, intptr_t param1, intptr_t param2);

 protected:
  /// Called under the state lock after the state has changed; `from` is the old state. A failure from a pause out
  /// of the stopped state puts the filter back to stopped and is the pause's answer.
  [[nodiscard]] virtual HRESULT StateChanged(FILTER_STATE /*from*/) { return S_OK; }

  std::mutex state_mutex_;
  std::condition_variable state_changed_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  REFERENCE_TIME start_time_ = 0;

 private:
  CLSID clsid_;
  std::atomic<int32_t> references_{1};
  std::mutex clock_mutex_;
  std::mutex graph_mutex_;
  D_IReferenceClock* clock_ = nullptr;
  D_IFilterGraph* graph_ = nullptr;  // Not referenced: the graph outlives its membership.
  D_IMediaEventSink* events_ = nullptr;
  char16_t name_[kMaxFilterName] = {};
};

/// A pin of a `FilterBase`: connection, type and allocator bookkeeping shared by both directions.
class Pin : public D_IPin {
 public:
  Pin(FilterBase& filter, const char16_t* name, PIN_DIRECTION direction);
  virtual ~Pin();

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override { return filter_.AddRef(); }
  uint32_t Release() override { return filter_.Release(); }
  [[nodiscard]] HRESULT Disconnect() override;
  [[nodiscard]] HRESULT ConnectedTo(D_IPin** out) override;
  [[nodiscard]] HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT QueryPinInfo(PIN_INFO* out) override;
  [[nodiscard]] HRESULT QueryDirection(PIN_DIRECTION* out) override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override;
  [[nodiscard]] HRESULT QueryInternalConnections(D_IPin**, uint32_t*) override { return E_NOTIMPL; }

  /// S_OK when the pin takes the type.
  [[nodiscard]] virtual HRESULT Accepts(const AM_MEDIA_TYPE& type) = 0;
  /// The types the pin proposes, best first.
  [[nodiscard]] virtual std::vector<MediaType> Proposals() { return {}; }
  /// Called with the connection made and the type stored; a failure undoes it.
  [[nodiscard]] virtual HRESULT Connected() { return S_OK; }
  virtual void Disconnected() {}
  /// Committing and decommitting the allocator as the filter leaves and enters the stopped state.
  virtual void Activate() {}
  virtual void Deactivate() {}

  [[nodiscard]] bool IsConnected() const { return peer_.load() != nullptr; }
  [[nodiscard]] D_IPin* Peer() const { return peer_.load(); }
  [[nodiscard]] const AM_MEDIA_TYPE& ConnectionType() const { return type_.type; }
  [[nodiscard]] const char16_t* Name() const { return name_; }
  [[nodiscard]] PIN_DIRECTION Direction() const { return direction_; }
  [[nodiscard]] FilterBase& Filter() { return filter_; }

 protected:
  std::recursive_mutex mutex_;
  FilterBase& filter_;
  std::atomic<D_IPin*> peer_{nullptr};
  MediaType type_;

 private:
  char16_t name_[kMaxPinName] = {};
  PIN_DIRECTION direction_;
};

/// An output pin that offers its proposals, agrees an allocator with the peer's input and delivers to it.
class OutputPin : public Pin {
 public:
  OutputPin(FilterBase& filter, const char16_t* name) : Pin(filter, name, PINDIR_OUTPUT) {}
  ~OutputPin() override;

  [[nodiscard]] HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT ReceiveConnection(D_IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT EndOfStream() override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT BeginFlush() override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT EndFlush() override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  [[nodiscard]] HRESULT Accepts(const AM_MEDIA_TYPE& type) override;
  void Disconnected() override;
  void Activate() override;
  void Deactivate() override;

  /// How many buffers of how many bytes the pin needs.
  [[nodiscard]] virtual ALLOCATOR_PROPERTIES BufferNeeds() = 0;

  /// A sample to fill; waits for a free buffer. Null while the allocator is decommitted.
  [[nodiscard]] Ref<D_IMediaSample> GetBuffer();
  [[nodiscard]] HRESULT Deliver(D_IMediaSample* sample);
  [[nodiscard]] HRESULT DeliverEndOfStream();
  [[nodiscard]] HRESULT DeliverBeginFlush();
  [[nodiscard]] HRESULT DeliverEndFlush();
  [[nodiscard]] HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 private:
  [[nodiscard]] HRESULT TryType(D_IPin* peer, const AM_MEDIA_TYPE& type);
  [[nodiscard]] HRESULT ChooseAllocator();

  std::mutex delivery_mutex_;
  Ref<D_IMemInputPin> input_;
  Ref<D_IMemAllocator> allocator_;
};

/// An input pin: stores what it is offered and takes samples on the streaming thread.
class InputPin : public Pin, public D_IMemInputPin {
 public:
  InputPin(FilterBase& filter, const char16_t* name) : Pin(filter, name, PINDIR_INPUT) {}
  ~InputPin() override;

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override { return Pin::AddRef(); }
  uint32_t Release() override { return Pin::Release(); }
  [[nodiscard]] HRESULT Connect(D_IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT EndOfStream() override { return S_OK; }
  [[nodiscard]] HRESULT BeginFlush() override { return S_OK; }
  [[nodiscard]] HRESULT EndFlush() override { return S_OK; }
  [[nodiscard]] HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  [[nodiscard]] HRESULT GetAllocator(D_IMemAllocator** out) override;
  [[nodiscard]] HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) override;
  [[nodiscard]] HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT Receive(D_IMediaSample*) override { return S_OK; }
  [[nodiscard]] HRESULT ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) override;
  [[nodiscard]] HRESULT ReceiveCanBlock() override { return S_OK; }
  void Disconnected() override;

 private:
  Ref<D_IMemAllocator> allocator_;
};

/// A filter that lives in the graph's own family. Each returns null when memory runs out.
[[nodiscard]] FilterBase* MakeNullRenderer();
[[nodiscard]] FilterBase* MakeAudioRenderer();
[[nodiscard]] FilterBase* MakeMpegAudioDecoder();

/// The graph's source of one file: an output pin for the pictures (YV12) and, when the file has sound, one for
/// the sound (16-bit PCM). Positions are 100-ns units from the stream's start.
class FileSource : public FilterBase {
 public:
  using FilterBase::FilterBase;
  /// Null when the file is no AVI or MPEG program stream with pictures.
  [[nodiscard]] static FileSource* Open(const char* path);
  [[nodiscard]] virtual OutputPin* VideoPin() = 0;
  [[nodiscard]] virtual OutputPin* AudioPin() = 0;  // Null without sound.
  [[nodiscard]] virtual REFERENCE_TIME Duration() = 0;
  /// Frames a second of the pictures, as a fraction; the numerator is 0 when unknown.
  virtual void FrameRate(int* numerator, int* denominator) = 0;
  /// Flushes the streams, moves them and starts a new segment at `position`, ending at `stop`.
  virtual void SetSegment(REFERENCE_TIME position, REFERENCE_TIME stop, double rate) = 0;
};
/// A media time as a time since the segment's start at its rate, held within 64 bits: the media time is the stream's
/// own and the rate the caller's, either of which can make the quotient too large to name. A rate that is not above
/// 0 counts as 1.
[[nodiscard]] REFERENCE_TIME SegmentStreamTime(REFERENCE_TIME media, REFERENCE_TIME segment_start, double rate);
/// The monotonic clock of a graph, referenced once for the caller.
[[nodiscard]] D_IReferenceClock* MakeSystemClock();

/// The class table's makers of the graph and of the null renderer.
[[nodiscard]] HRESULT CreateFilterGraph(D_IUnknown* outer, const IID& iid, void** out);
[[nodiscard]] HRESULT CreateNullRenderer(D_IUnknown* outer, const IID& iid, void** out);

/// The audio renderer's volume, hundredths of a decibel.
void SetAudioRendererVolume(FilterBase& renderer, int32_t volume);

}  // namespace platform::graph
