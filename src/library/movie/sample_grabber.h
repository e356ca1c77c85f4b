#pragma once

// An in-place filter that hands every sample passing through it to a caller's function, optionally making the
// upstream filter write straight into one caller-owned buffer.

#include <utility>

#include "library/movie/transform_filter.h"

namespace ReZev {

inline constexpr CLSID CLSID_SampleGrabber = MakeGuid("2FA4F053-6D60-4CB0-9503-8E89234F3F73");
inline constexpr IID IID_IGrabberSample = MakeGuid("6B652FFF-11FE-4FCE-92AD-0266B5D7C78F");

/// Called for each sample on the streaming thread with its times in 100 ns (segment start added) and 1 when
/// the media type changed since the last call. S_OK passes the sample on, S_FALSE drops it, a failure stops it.
using SampleCallback = HRESULT (*)(D_IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                   int32_t type_changed, void* user);

class D_IGrabberSample : public D_IUnknown {
 public:
  /// Null accepts every type; otherwise each of major, sub- and format type that is not GUID_NULL must match.
  [[nodiscard]] virtual HRESULT SetAcceptedType(const AM_MEDIA_TYPE* type) = 0;
  [[nodiscard]] virtual HRESULT GetConnectionType(AM_MEDIA_TYPE* out) = 0;
  [[nodiscard]] virtual HRESULT SetSampleCallback(SampleCallback callback, void* user) = 0;
  /// One buffer of the caller's, for the upstream filter to write into; only while both pins are unconnected.
  [[nodiscard]] virtual HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, uint8_t* buffer) = 0;

 protected:
  ~D_IGrabberSample() = default;
};

class D_CSampleGrabberInPin;

/// Hands out samples over the caller's delivery buffer; it never owns that memory.
class D_CSampleGrabberAllocator final : public D_CMemAllocator {
 public:
  D_CSampleGrabberAllocator(D_CSampleGrabberInPin* pin, HRESULT* result);
  ~D_CSampleGrabberAllocator() override;

  [[nodiscard]] HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  [[nodiscard]] HRESULT AllocateBuffers() override;

 private:
  void GrabberFreeSamples();

  D_CSampleGrabberInPin* pin_;
  uint8_t* delivery_block_ = nullptr;
};

class D_CSampleGrabber;

class D_CSampleGrabberInPin final : public D_CTransInPlaceInputPin {
 public:
  explicit D_CSampleGrabberInPin(D_CSampleGrabber* grabber);
  ~D_CSampleGrabberInPin() override;

  [[nodiscard]] HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override;
  [[nodiscard]] HRESULT GetAllocator(D_IMemAllocator** out) override;
  [[nodiscard]] HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) override;
  [[nodiscard]] HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) override;

  [[nodiscard]] HRESULT SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& properties, uint8_t* buffer);
  [[nodiscard]] const ALLOCATOR_PROPERTIES& DeliveryProperties() const { return delivery_properties_; }
  [[nodiscard]] uint8_t* DeliveryBuffer() const { return delivery_buffer_; }
  /// The type-changed flag for the next callback, cleared as it is read.
  [[nodiscard]] int32_t TakeTypeChanged() { return std::exchange(type_changed_, 0); }

 private:
  D_CSampleGrabber* grabber_;
  D_CSampleGrabberAllocator* private_allocator_ = nullptr;
  ALLOCATOR_PROPERTIES delivery_properties_{};
  uint8_t* delivery_buffer_ = nullptr;
  int32_t type_changed_ = 0;
};

class D_CSampleGrabber final : public D_CTransInPlaceFilter, public D_IGrabberSample {
 public:
  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT SetAcceptedType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT GetConnectionType(AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT SetSampleCallback(SampleCallback callback, void* user) override;
  [[nodiscard]] HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, uint8_t* buffer) override;

  [[nodiscard]] HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT TransformInPlace(D_IMediaSample* sample) override;

  [[nodiscard]] const AM_MEDIA_TYPE& AcceptedType() const { return accepted_.type; }
  [[nodiscard]] D_IGrabberSample* AsGrabber() { return this; }

 private:
  friend D_CSampleGrabber* CreateSampleGrabber(D_IUnknown* owner, HRESULT* result);
  D_CSampleGrabber(D_IUnknown* owner, HRESULT* result);
  [[nodiscard]] bool MakePins() override;

  D_CMediaTypeHolder accepted_;
  SampleCallback callback_ = nullptr;
  D_CCritSec grabber_lock_;
  void* user_ = nullptr;
};

/// A new grabber, deleted by its owner with `DestroyFilterObject`; null (E_OUTOFMEMORY in `result`) on failure.
[[nodiscard]] D_CSampleGrabber* CreateSampleGrabber(D_IUnknown* owner, HRESULT* result);

}  // namespace ReZev
