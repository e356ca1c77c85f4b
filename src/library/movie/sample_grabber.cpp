/*
 * Passes each sample that goes through an in-place filter to a caller's function, and can have the
 * upstream filter write into one caller-owned buffer. The grabber holds the accepted type and the
 * callback under one lock, while its input pin holds the buffer, its properties and a private
 * allocator. That allocator wraps the buffer in samples and reads it back through the pin. The
 * buffer has to be set before either pin connects, because the pin then offers the private
 * allocator and refuses any other.
 */
#include "library/movie/sample_grabber.h"

#include <utility>

namespace ReZev {

// ---- Allocator over the delivery buffer ----

D_CSampleGrabberAllocator::D_CSampleGrabberAllocator(D_CSampleGrabberInPin* pin, HRESULT* result)
    : D_CMemAllocator(nullptr, result, true, true), pin_(pin) {}

D_CSampleGrabberAllocator::~D_CSampleGrabberAllocator() {
  (void)Decommit();      // Ending: no one is left to hear of a failure.
  GrabberFreeSamples();  // The caller's buffer is never freed here.
}

// Deletes only the samples that are on the free list, then clears the count and block pointer so
// that AllocateBuffers can start from zero.
void D_CSampleGrabberAllocator::GrabberFreeSamples() {
  while (D_CMediaSample* sample = PopFree()) delete sample;
  allocated_ = 0;
  delivery_block_ = nullptr;
}

// The request is checked against the delivery properties, but the values reported and kept are the
// delivery ones. With one delivery buffer of 4096 bytes, a request for one of 1000 succeeds and
// reports 4096, while a request for two buffers fails with E_FAIL. Alignment and prefix must match
// exactly.
HRESULT D_CSampleGrabberAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  const HRESULT result = D_CMemAllocator::SetProperties(request, actual);
  if (Failed(result)) return result;
  const ALLOCATOR_PROPERTIES& delivery = pin_->DeliveryProperties();
  if (request->cbAlign != delivery.cbAlign) return VFW_E_BADALIGN;
  if (request->cbPrefix != delivery.cbPrefix || delivery.cbBuffer < request->cbBuffer ||
      delivery.cBuffers < request->cBuffers) {
    return E_FAIL;
  }
  D_CLockHolder hold{lock_};
  *actual = delivery;
  count_ = delivery.cBuffers;
  size_ = delivery.cbBuffer;
  alignment_ = delivery.cbAlign;
  prefix_ = delivery.cbPrefix;
  return S_OK;
}

HRESULT D_CSampleGrabberAllocator::AllocateBuffers() {
  D_CLockHolder hold{lock_};
  if (count_ < 1 || size_ < 1 || alignment_ < 1) return VFW_E_SIZENOTSET;
  if (!changed_) return S_OK;
  // A block left by an earlier run, even one that stopped halfway for lack of memory, is dropped
  // first. The loop below counts on allocated_ being 0.
  if (delivery_block_) GrabberFreeSamples();
  // Distance between samples, summed in 64 bits and rounded up to the alignment: size 1000, prefix
  // 4 and alignment 16 give 1004, then 1008. Sample data starts after the prefix, so the caller's
  // memory must hold prefix plus size bytes.
  int64_t step = int64_t{size_} + prefix_;
  if (alignment_ > 1) step = (step + alignment_ - 1) / alignment_ * alignment_;
  delivery_block_ = pin_->DeliveryBuffer();
  if (!delivery_block_) return E_OUTOFMEMORY;
  for (uint8_t* position = delivery_block_; allocated_ < count_; ++allocated_, position += step) {
    auto* sample = new (std::nothrow) D_CMediaSample(this, position + prefix_, size_);
    if (!sample) return E_OUTOFMEMORY;
    PushFree(sample);
  }
  changed_ = false;
  return S_OK;
}

// ---- Input pin ----

D_CSampleGrabberInPin::D_CSampleGrabberInPin(D_CSampleGrabber* grabber)
    : D_CTransInPlaceInputPin(grabber, u"Input"), grabber_(grabber) {}

D_CSampleGrabberInPin::~D_CSampleGrabberInPin() {
  // The pin owns its allocator: releases alone would never bring it down.
  delete private_allocator_;
}

HRESULT D_CSampleGrabberInPin::AdoptMediaType(const AM_MEDIA_TYPE* type) {
  // Stays raised until a callback takes it, so a type change made while no callback is set is
  // still reported later.
  type_changed_ = 1;
  ReleaseMediaTypeContents(media_type_.type);
  if (Failed(DuplicateMediaType(media_type_.type, *type))) return E_OUTOFMEMORY;
  return grabber_->OnTypeSet(PINDIR_INPUT, type);
}

// Offers a single entry that carries the accepted major type. The old contents of out are released
// first, so it must already be an initialised media type.
HRESULT D_CSampleGrabberInPin::ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) {
  if (!out) return E_POINTER;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  ReleaseMediaTypeContents(*out);
  InitMediaType(*out);
  out->majortype = grabber_->AcceptedType().majortype;
  return S_OK;
}

HRESULT D_CSampleGrabberInPin::EnumMediaTypes(D_IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  D_CTransformOutputPin* output = grabber_->OutputPin();
  // Once the output is connected, upstream is shown the downstream pin's own list, since the same
  // sample travels through both pins.
  if (output && output->IsConnected()) return output->Peer()->EnumMediaTypes(out);
  *out = new (std::nothrow) D_CEnumMediaTypes(this);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT D_CSampleGrabberInPin::GetAllocator(D_IMemAllocator** out) {
  if (!private_allocator_) return D_CTransInPlaceInputPin::GetAllocator(out);
  if (!out) return E_POINTER;
  *out = private_allocator_->AsAllocator();
  (*out)->AddRef();
  return S_OK;
}

HRESULT D_CSampleGrabberInPin::NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) {
  if (private_allocator_) {
    // Samples from another allocator would lie outside the caller's buffer, so only the private
    // one is accepted.
    if (allocator != private_allocator_->AsAllocator()) return E_FAIL;
    if (read_only && grabber_->ModifiesData()) return E_FAIL;
  }
  return D_CTransInPlaceInputPin::NotifyAllocator(allocator, read_only);
}

HRESULT D_CSampleGrabberInPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) {
  if (!out) return E_POINTER;
  if (private_allocator_) {
    *out = delivery_properties_;
    return S_OK;
  }
  return D_CTransInPlaceInputPin::GetAllocatorRequirements(out);
}

HRESULT D_CSampleGrabberInPin::SetDeliveryBuffer(const ALLOCATOR_PROPERTIES& properties, uint8_t* buffer) {
  if (properties.cBuffers != 1) return E_INVALIDARG;
  if (!buffer) return E_POINTER;
  // Stored on the pin before the allocator is made, as the allocator keeps no copy and asks the
  // pin when it is configured and committed. The memory must stay valid for as long as samples
  // over it are in use.
  delivery_buffer_ = buffer;
  delivery_properties_ = properties;
  delete private_allocator_;
  private_allocator_ = nullptr;
  HRESULT result = S_OK;
  private_allocator_ = new (std::nothrow) D_CSampleGrabberAllocator(this, &result);
  if (!private_allocator_) return E_OUTOFMEMORY;
  private_allocator_->AddRef();
  return result;
}

// ---- Grabber ----

D_CSampleGrabber::D_CSampleGrabber(D_IUnknown* owner, HRESULT* result)
    : D_CTransInPlaceFilter(owner, CLSID_SampleGrabber, false) {
  input_ = new (std::nothrow) D_CSampleGrabberInPin(this);
  // The result is written only on failure, so the caller must set it to a success value
  // beforehand.
  if (!input_ && result) *result = E_OUTOFMEMORY;
}

D_CSampleGrabber* CreateSampleGrabber(D_IUnknown* owner, HRESULT* result) {
  auto* grabber = new (std::nothrow) D_CSampleGrabber(owner, result);
  if (!grabber && result) *result = E_OUTOFMEMORY;
  return grabber;
}

bool D_CSampleGrabber::MakePins() {
  if (!input_) return false;
  return D_CTransInPlaceFilter::MakePins();
}

HRESULT D_CSampleGrabber::InnerQueryInterface(const IID& iid, void** out) {
  if (iid == IID_IGrabberSample) return GetInterface(static_cast<D_IGrabberSample*>(this), out);
  return D_CTransInPlaceFilter::InnerQueryInterface(iid, out);
}

HRESULT D_CSampleGrabber::SetAcceptedType(const AM_MEDIA_TYPE* type) {
  D_CLockHolder hold{grabber_lock_};
  ReleaseMediaTypeContents(accepted_.type);
  InitMediaType(accepted_.type);
  if (type) return DuplicateMediaType(accepted_.type, *type);
  return S_OK;
}

HRESULT D_CSampleGrabber::GetConnectionType(AM_MEDIA_TYPE* out) {
  if (!input_ || !input_->IsConnected()) return VFW_E_NOT_CONNECTED;
  return input_->ConnectionMediaType(out);
}

HRESULT D_CSampleGrabber::SetSampleCallback(SampleCallback callback, void* user) {
  // Function and user pointer change together under the lock that TransformInPlace holds during
  // the call. A change from another thread therefore waits for a running callback to return, and
  // no sample sees a mismatched pair.
  D_CLockHolder hold{grabber_lock_};
  callback_ = callback;
  user_ = user;
  return S_OK;
}

HRESULT D_CSampleGrabber::SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, uint8_t* buffer) {
  if (!input_ || !PinAt(1)) return E_POINTER;
  if (input_->IsConnected() || output_->IsConnected()) return E_INVALIDARG;
  return static_cast<D_CSampleGrabberInPin*>(input_)->SetDeliveryBuffer(properties, buffer);
}

// Compares major type, subtype and format type in that order and accepts at the first GUID_NULL in
// the accepted type. With only a major type set, every subtype and format of it passes.
HRESULT D_CSampleGrabber::AcceptInputType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  D_CLockHolder hold{grabber_lock_};
  const AM_MEDIA_TYPE& accepted = accepted_.type;
  if (accepted.majortype == GUID_NULL) return S_OK;
  if (!(type->majortype == accepted.majortype)) return VFW_E_INVALID_MEDIA_TYPE;
  if (accepted.subtype == GUID_NULL) return S_OK;
  if (!(type->subtype == accepted.subtype)) return VFW_E_INVALID_MEDIA_TYPE;
  if (accepted.formattype == GUID_NULL) return S_OK;
  return type->formattype == accepted.formattype ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT D_CSampleGrabber::TransformInPlace(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  D_CLockHolder hold{grabber_lock_};
  if (!callback_) return S_OK;
  // A sample without times is passed with the segment start as both.
  REFERENCE_TIME start = 0, stop = 0;
  if (Failed(sample->GetTime(&start, &stop))) start = stop = 0;
  auto* pin = static_cast<D_CSampleGrabberInPin*>(input_);
  start += pin->SegmentStart();
  stop += pin->SegmentStart();
  // The times are local copies, so changing them in the callback does not alter the sample. The
  // callback's return value becomes the result of the transform.
  return callback_(sample, &start, &stop, pin->TakeTypeChanged(), user_);
}

}  // namespace ReZev
