#pragma once

// The base filter with its state machine over its pins, the pins with their connection and media-type
// negotiation, the input pin's allocator handshake and sample admission, the output pin's allocator choice and
// delivery, and the two enumerators over pins and proposed media types.

#include <atomic>

#include "library/movie/filter_object.h"

namespace ReZev {

class D_CBasePin;

/// A filter in a media graph. Derived filters supply `PinCount` and `PinAt`; `PinAt(n)` for n below
/// `PinCount()` must return a pin.
class D_CBaseFilter : public D_CUnknown, public D_IBaseFilter, public D_IAMovieSetup {
 public:
  /// `lock` is the filter-wide lock, owned by the derived filter and shared with its pins.
  D_CBaseFilter(D_IUnknown* outer, D_CCritSec* lock, const CLSID& clsid);
  ~D_CBaseFilter() override;

  HRESULT InnerQueryInterface(const IID& iid, void** out) override;

  // D_IUnknown parts, through the outer object.
  HRESULT QueryInterface(const IID& iid, void** out) override { return Outer()->QueryInterface(iid, out); }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  HRESULT GetClassID(CLSID* out) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(uint32_t timeout_ms, FILTER_STATE* out) override;
  HRESULT SetSyncSource(D_IReferenceClock* clock) override;
  HRESULT GetSyncSource(D_IReferenceClock** out) override;
  HRESULT EnumPins(D_IEnumPins** out) override;
  HRESULT FindPin(const char16_t* id, D_IPin** out) override;
  HRESULT QueryFilterInfo(FILTER_INFO* out) override;
  HRESULT JoinFilterGraph(D_IFilterGraph* graph, const char16_t* name) override;
  HRESULT QueryVendorInfo(char16_t** out) override;
  HRESULT Register() override;
  HRESULT Unregister() override;

  /// The stream time of the running filter: the clock's time minus the start time.
  virtual HRESULT CurrentStreamTime(REFERENCE_TIME* out);
  virtual int32_t PinSetVersion() { return pin_set_version_; }
  virtual int32_t PinCount() = 0;
  virtual D_CBasePin* PinAt(int32_t n) = 0;
  /// What registration would record of this filter: none for every filter of the library.
  virtual const void* RegistrationRecord() { return nullptr; }

  /// E_NOTIMPL without an event sink. EC_COMPLETE carries this filter as its second parameter.
  HRESULT PostGraphEvent(int32_t code, intptr_t param1, intptr_t param2);

  D_IBaseFilter* AsBaseFilter() { return this; }
  FILTER_STATE State() const { return state_; }
  bool IsStopped() const { return state_ == State_Stopped; }
  D_CCritSec* FilterLock() const { return lock_; }
  D_IFilterGraph* Graph() const { return graph_; }
  D_IMediaEventSink* EventSink() const { return event_sink_; }
  D_IReferenceClock* Clock() const { return clock_; }
  REFERENCE_TIME StartTime() const { return start_time_; }

 protected:
  void BumpPinSetVersion() { ++pin_set_version_; }

  std::atomic<FILTER_STATE> state_{State_Stopped};
  D_IReferenceClock* clock_ = nullptr;
  REFERENCE_TIME start_time_ = 0;

 private:
  CLSID clsid_;
  D_CCritSec* lock_;
  char16_t* name_ = nullptr;
  D_IFilterGraph* graph_ = nullptr;
  D_IMediaEventSink* event_sink_ = nullptr;
  std::atomic<int32_t> pin_set_version_{1};
};

/// One end of a connection between two filters.
class D_CBasePin : public D_CUnknown, public D_IPin, public D_IQualityControl {
 public:
  D_CBasePin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name, PIN_DIRECTION direction);
  ~D_CBasePin() override;

  HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  /// A pin is referenced through its filter.
  uint32_t InnerAddRef() override { return filter_->AddRef(); }
  uint32_t InnerRelease() override { return filter_->Release(); }

  HRESULT QueryInterface(const IID& iid, void** out) override { return Outer()->QueryInterface(iid, out); }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(D_IPin** out) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) override;
  HRESULT QueryPinInfo(PIN_INFO* out) override;
  HRESULT QueryDirection(PIN_DIRECTION* out) override;
  HRESULT QueryId(char16_t** out) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override;
  HRESULT QueryInternalConnections(D_IPin** pins, uint32_t* count) override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;
  HRESULT SetSink(D_IQualityControl* sink) override;

  virtual int32_t TypeListVersion() { return type_list_version_; }
  virtual HRESULT Activate() { return S_OK; }
  virtual HRESULT Deactivate() { return S_OK; }
  virtual HRESULT StartRunning(REFERENCE_TIME) { return S_OK; }
  virtual HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type);
  virtual HRESULT VetPeer(D_IPin* peer);
  virtual HRESULT ReleaseConnection() { return S_OK; }
  virtual HRESULT FinishConnection(D_IPin*) { return S_OK; }
  /// The pin's preferred type number `position` into `out`: S_OK, or another code when there is none.
  virtual HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out);
  virtual HRESULT DropConnection();

  D_IPin* AsPin() { return this; }
  bool IsConnected() const { return peer_ != nullptr; }
  D_IPin* Peer() const { return peer_; }
  const AM_MEDIA_TYPE& ConnectionType() const { return media_type_.type; }
  D_CBaseFilter* Filter() const { return filter_; }
  PIN_DIRECTION Direction() const { return direction_; }
  const char16_t* Name() const { return name_; }
  /// Lets Connect and the release of a connection proceed while the filter is not stopped.
  void SetMayReconnectWhileActive(bool on) { may_reconnect_while_active_ = on; }
  bool MayReconnectWhileActive() const { return may_reconnect_while_active_; }
  void SetTryOwnTypesFirst(bool on) { try_own_types_first_ = on; }
  void BumpTypeListVersion() { ++type_list_version_; }

 protected:
  HRESULT NegotiateMediaType(D_IPin* peer, const AM_MEDIA_TYPE* type);
  HRESULT TryTypeList(D_IPin* peer, const AM_MEDIA_TYPE* type, D_IEnumMediaTypes* types);
  HRESULT TryConnectWith(D_IPin* peer, const AM_MEDIA_TYPE* type);
  HRESULT VetDirection(D_IPin* peer);
  bool RefusesWhileActive() const { return !filter_->IsStopped() && !may_reconnect_while_active_; }

  char16_t* name_ = nullptr;
  std::atomic<D_IPin*> peer_{nullptr};
  PIN_DIRECTION direction_;
  D_CCritSec* lock_;
  std::atomic<bool> runtime_error_{false};
  bool may_reconnect_while_active_ = false;
  bool try_own_types_first_ = false;
  D_CBaseFilter* filter_;
  D_IQualityControl* quality_sink_ = nullptr;
  std::atomic<int32_t> type_list_version_{1};
  D_CMediaTypeHolder media_type_;
  REFERENCE_TIME segment_start_ = 0;
  REFERENCE_TIME segment_stop_ = INT64_MAX;
  double segment_rate_ = 1.0;
};

/// An input pin: the allocator handshake, admission of received samples and flushing.
class D_CBaseInputPin : public D_CBasePin, public D_IMemInputPin {
 public:
  D_CBaseInputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name);
  ~D_CBaseInputPin() override;

  HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  HRESULT QueryInterface(const IID& iid, void** out) override { return Outer()->QueryInterface(iid, out); }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  HRESULT GetAllocator(D_IMemAllocator** out) override;
  HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) override;
  /// Checks the streaming state and captures the sample's properties; derived pins call it first.
  HRESULT Receive(D_IMediaSample* sample) override;
  HRESULT ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) override;
  HRESULT ReceiveCanBlock() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;

  virtual HRESULT StreamingCheck();
  /// Sends a quality notice to the quality sink, or else to the peer's quality control.
  HRESULT ForwardQualityNotice(Quality quality);

  D_IMemInputPin* AsMemInputPin() { return this; }
  D_IMemAllocator* Allocator() const { return allocator_; }
  bool IsFlushing() const { return flushing_; }
  bool IsReadOnly() const { return read_only_; }
  const AM_SAMPLE2_PROPERTIES& SampleProperties() const { return sample_properties_; }

 protected:
  D_IMemAllocator* allocator_ = nullptr;
  bool read_only_ = false;
  std::atomic<bool> flushing_{false};
  AM_SAMPLE2_PROPERTIES sample_properties_{};
  /// The copy of a new type that a plain sample handed out; it stays until the next sample or the pin's end.
  AM_MEDIA_TYPE* received_type_copy_ = nullptr;
};

/// An output pin: chooses the allocator with its peer and delivers samples and stream notices to it.
class D_CBaseOutputPin : public D_CBasePin {
 public:
  D_CBaseOutputPin(D_CBaseFilter* filter, D_CCritSec* lock, const char16_t* name);
  ~D_CBaseOutputPin() override;

  HRESULT VetPeer(D_IPin* peer) override;

  virtual HRESULT ChooseAllocator(D_IMemInputPin* peer, D_IMemAllocator** out);
  virtual HRESULT SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT GetOutputBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop, uint32_t flags);
  virtual HRESULT DeliverSample(D_IMediaSample* sample);
  /// The memory allocator made through the class table.
  virtual HRESULT MakeAllocator(D_IMemAllocator** out);
  virtual HRESULT SendEndOfStream();
  virtual HRESULT SendBeginFlush();
  virtual HRESULT SendEndFlush();
  virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // An output pin receives no stream notices.
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  D_IMemAllocator* Allocator() const { return allocator_; }
  D_IMemInputPin* PeerInput() const { return peer_input_; }

 protected:
  /// Decommits and drops the allocator and the peer's input interface.
  HRESULT ReleaseAllocatorAndPeerInput();

  D_IMemAllocator* allocator_ = nullptr;
  D_IMemInputPin* peer_input_ = nullptr;
};

/// Hands out a filter's pins. Pins already handed out are not handed out again after the filter's pin set
/// changes.
class D_CEnumPins final : public D_IEnumPins {
 public:
  explicit D_CEnumPins(D_CBaseFilter* filter);
  D_CEnumPins(D_CBaseFilter* filter, const D_CEnumPins& source);
  ~D_CEnumPins();

  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT Next(uint32_t count, D_IPin** pins, uint32_t* fetched) override;
  HRESULT Skip(uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(D_IEnumPins** out) override;

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  static constexpr int32_t kHandedOutCache = 10;

  int32_t position_ = 0;
  int32_t pin_count_;
  D_CBaseFilter* filter_;
  int32_t version_;
  std::atomic<int32_t> reference_count_{1};
  D_CObjectList handed_out_{kHandedOutCache};
};

/// Hands out copies of a pin's proposed media types.
class D_CEnumMediaTypes final : public D_IEnumMediaTypes {
 public:
  explicit D_CEnumMediaTypes(D_CBasePin* pin);
  D_CEnumMediaTypes(D_CBasePin* pin, const D_CEnumMediaTypes& source);
  ~D_CEnumMediaTypes();

  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT Next(uint32_t count, AM_MEDIA_TYPE** types, uint32_t* fetched) override;
  HRESULT Skip(uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(D_IEnumMediaTypes** out) override;

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  int32_t position_ = 0;
  D_CBasePin* pin_;
  int32_t version_;
  std::atomic<int32_t> reference_count_{1};
};

}  // namespace ReZev
