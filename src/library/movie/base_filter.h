#pragma once

// The base filter with its state machine over its pins, the pins with their connection and media-type
// negotiation, the input pin's allocator handshake and sample admission, the output pin's allocator choice and
// delivery, and the two enumerators over pins and proposed media types.

#include <atomic>

#include "library/movie/filter_object.h"

namespace ReZev {

class D_CBasePin;

/// Decommits `allocator` and drops the pin's reference to it; null is left alone. A failed decommit keeps the
/// allocator, so that the connection is not released with samples still out.
[[nodiscard]] HRESULT DecommitAndReleaseAllocator(D_IMemAllocator*& allocator);

/// A filter in a media graph. Derived filters supply `PinCount` and `PinAt`; a pin that `PinAt(n)` cannot give
/// (null, as when a filter could not make its pins) is passed over by every walk over the pins.
class D_CBaseFilter : public D_CUnknown, public D_IBaseFilter, public D_IAMovieSetup {
 public:
  /// `lock` is the filter-wide lock, owned by the derived filter and shared with its pins.
  D_CBaseFilter(D_IUnknown* outer, D_CCritSec* lock, const CLSID& clsid);
  ~D_CBaseFilter() override;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;

  // D_IUnknown parts, through the outer object.
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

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
  [[nodiscard]] HRESULT QueryVendorInfo(char16_t** out) override;
  [[nodiscard]] HRESULT Register() override;
  [[nodiscard]] HRESULT Unregister() override;

  /// The stream time of the running filter: the clock's time minus the start time.
  [[nodiscard]] virtual HRESULT CurrentStreamTime(REFERENCE_TIME* out);
  [[nodiscard]] virtual int32_t PinSetVersion() { return pin_set_version_; }
  [[nodiscard]] virtual int32_t PinCount() = 0;
  [[nodiscard]] virtual D_CBasePin* PinAt(int32_t n) = 0;
  /// What registration would record of this filter: none for every filter of the library.
  [[nodiscard]] virtual const void* RegistrationRecord() { return nullptr; }

  /// E_NOTIMPL without an event sink. EC_COMPLETE carries this filter as its second parameter.
  [[nodiscard]] HRESULT PostGraphEvent(int32_t code, intptr_t param1, intptr_t param2);

  [[nodiscard]] D_IBaseFilter* AsBaseFilter() { return this; }
  [[nodiscard]] FILTER_STATE State() const { return state_; }
  [[nodiscard]] bool IsStopped() const { return state_ == State_Stopped; }
  [[nodiscard]] D_CCritSec* FilterLock() const { return lock_; }
  [[nodiscard]] D_IFilterGraph* Graph() const { return graph_; }
  [[nodiscard]] D_IMediaEventSink* EventSink() const { return event_sink_; }
  [[nodiscard]] D_IReferenceClock* Clock() const { return clock_; }
  [[nodiscard]] REFERENCE_TIME StartTime() const { return start_time_; }

 protected:
  void BumpPinSetVersion() { ++pin_set_version_; }

  std::atomic<FILTER_STATE> state_{State_Stopped};
  D_IReferenceClock* clock_ = nullptr;
  REFERENCE_TIME start_time_ = 0;

 private:
  /// Register and Unregister alike: S_FALSE without a registration record, else the failure to make the
  /// system's filter mapper, or E_NOTIMPL when one was made (nothing here registers through it).
  [[nodiscard]] HRESULT ChangeRegistration();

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

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  /// A pin is referenced through its filter.
  uint32_t InnerAddRef() override { return filter_->AddRef(); }
  uint32_t InnerRelease() override { return filter_->Release(); }

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT Connect(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT ReceiveConnection(D_IPin* peer, const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT Disconnect() override;
  [[nodiscard]] HRESULT ConnectedTo(D_IPin** out) override;
  [[nodiscard]] HRESULT ConnectionMediaType(AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT QueryPinInfo(PIN_INFO* out) override;
  [[nodiscard]] HRESULT QueryDirection(PIN_DIRECTION* out) override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override;
  [[nodiscard]] HRESULT QueryInternalConnections(D_IPin** pins, uint32_t* count) override;
  [[nodiscard]] HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  [[nodiscard]] HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;
  [[nodiscard]] HRESULT SetSink(D_IQualityControl* sink) override;

  [[nodiscard]] virtual int32_t TypeListVersion() { return type_list_version_; }
  [[nodiscard]] virtual HRESULT Activate() { return S_OK; }
  [[nodiscard]] virtual HRESULT Deactivate() { return S_OK; }
  [[nodiscard]] virtual HRESULT StartRunning(REFERENCE_TIME) { return S_OK; }
  [[nodiscard]] virtual HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type);
  [[nodiscard]] virtual HRESULT VetPeer(D_IPin* peer);
  [[nodiscard]] virtual HRESULT ReleaseConnection() { return S_OK; }
  [[nodiscard]] virtual HRESULT FinishConnection(D_IPin*) { return S_OK; }
  /// The pin's preferred type number `position` into `out`: S_OK, or another code when there is none.
  [[nodiscard]] virtual HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out);
  [[nodiscard]] virtual HRESULT DropConnection();

  [[nodiscard]] D_IPin* AsPin() { return this; }
  [[nodiscard]] bool IsConnected() const { return peer_ != nullptr; }
  [[nodiscard]] D_IPin* Peer() const { return peer_; }
  [[nodiscard]] const AM_MEDIA_TYPE& ConnectionType() const { return media_type_.type; }
  [[nodiscard]] D_CBaseFilter* Filter() const { return filter_; }
  [[nodiscard]] PIN_DIRECTION Direction() const { return direction_; }
  [[nodiscard]] const char16_t* Name() const { return name_; }
  /// Lets Connect and the release of a connection proceed while the filter is not stopped.
  void SetMayReconnectWhileActive(bool on) { may_reconnect_while_active_ = on; }
  [[nodiscard]] bool MayReconnectWhileActive() const { return may_reconnect_while_active_; }
  void SetTryOwnTypesFirst(bool on) { try_own_types_first_ = on; }
  void BumpTypeListVersion() { ++type_list_version_; }

 protected:
  [[nodiscard]] HRESULT NegotiateMediaType(D_IPin* peer, const AM_MEDIA_TYPE* type);
  [[nodiscard]] HRESULT TryTypeList(D_IPin* peer, const AM_MEDIA_TYPE* type, D_IEnumMediaTypes* types);
  [[nodiscard]] HRESULT TryConnectWith(D_IPin* peer, const AM_MEDIA_TYPE* type);
  [[nodiscard]] HRESULT VetDirection(D_IPin* peer);
  [[nodiscard]] bool RefusesWhileActive() const { return !filter_->IsStopped() && !may_reconnect_while_active_; }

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

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT GetAllocator(D_IMemAllocator** out) override;
  [[nodiscard]] HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) override;
  [[nodiscard]] HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) override;
  /// Checks the streaming state and captures the sample's properties; derived pins call it first.
  [[nodiscard]] HRESULT Receive(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT ReceiveMultiple(D_IMediaSample** samples, int32_t count, int32_t* done) override;
  [[nodiscard]] HRESULT ReceiveCanBlock() override;
  [[nodiscard]] HRESULT BeginFlush() override;
  [[nodiscard]] HRESULT EndFlush() override;
  [[nodiscard]] HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;

  [[nodiscard]] virtual HRESULT StreamingCheck();
  /// Sends a quality notice to the quality sink, or else to the peer's quality control.
  [[nodiscard]] HRESULT ForwardQualityNotice(Quality quality);

  [[nodiscard]] D_IMemInputPin* AsMemInputPin() { return this; }
  [[nodiscard]] D_IMemAllocator* Allocator() const { return allocator_; }
  [[nodiscard]] bool IsFlushing() const { return flushing_; }
  [[nodiscard]] bool IsReadOnly() const { return read_only_; }
  [[nodiscard]] const AM_SAMPLE2_PROPERTIES& SampleProperties() const { return sample_properties_; }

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

  [[nodiscard]] HRESULT VetPeer(D_IPin* peer) override;

  [[nodiscard]] virtual HRESULT ChooseAllocator(D_IMemInputPin* peer, D_IMemAllocator** out);
  [[nodiscard]] virtual HRESULT SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
  [[nodiscard]] virtual HRESULT GetOutputBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                                uint32_t flags);
  [[nodiscard]] virtual HRESULT DeliverSample(D_IMediaSample* sample);
  /// The memory allocator made through the class table.
  [[nodiscard]] virtual HRESULT MakeAllocator(D_IMemAllocator** out);
  [[nodiscard]] virtual HRESULT SendEndOfStream();
  [[nodiscard]] virtual HRESULT SendBeginFlush();
  [[nodiscard]] virtual HRESULT SendEndFlush();
  [[nodiscard]] virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // An output pin receives no stream notices.
  [[nodiscard]] HRESULT EndOfStream() override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT BeginFlush() override { return E_UNEXPECTED; }
  [[nodiscard]] HRESULT EndFlush() override { return E_UNEXPECTED; }

  [[nodiscard]] D_IMemAllocator* Allocator() const { return allocator_; }
  [[nodiscard]] D_IMemInputPin* PeerInput() const { return peer_input_; }

 protected:
  /// Decommits and drops the allocator and the peer's input interface.
  [[nodiscard]] HRESULT ReleaseAllocatorAndPeerInput();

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

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT Next(uint32_t count, D_IPin** pins, uint32_t* fetched) override;
  [[nodiscard]] HRESULT Skip(uint32_t count) override;
  [[nodiscard]] HRESULT Reset() override;
  [[nodiscard]] HRESULT Clone(D_IEnumPins** out) override;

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

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT Next(uint32_t count, AM_MEDIA_TYPE** types, uint32_t* fetched) override;
  [[nodiscard]] HRESULT Skip(uint32_t count) override;
  [[nodiscard]] HRESULT Reset() override;
  [[nodiscard]] HRESULT Clone(D_IEnumMediaTypes** out) override;

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  int32_t position_ = 0;
  D_CBasePin* pin_;
  int32_t version_;
  std::atomic<int32_t> reference_count_{1};
};

}  // namespace ReZev
