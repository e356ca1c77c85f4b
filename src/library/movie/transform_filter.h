/*
 * Declares a filter base class with a pin class for either side, and a second set derived from
 * these for work on a single buffer. The pins keep a plain pointer to their filter and the filter
 * keeps pointers to its pins, so either side can reach the other. A concrete transform filter has
 * to supply five pure virtual functions. The in-place base defines four of them and adds
 * TransformInPlace, which leaves that one and AcceptInputType to the concrete class.
 */
#pragma once

// Filters with one input and one output pin: the transform filter, which turns each input sample into a new
// output sample, and the in-place filter, which works on the sample's own buffer and passes it on.

#include "library/movie/base_filter.h"
#include "library/movie/media_sample.h"

namespace ReZev {

class D_CTransformFilter;

class D_CTransformInputPin : public D_CBaseInputPin {
 public:
  D_CTransformInputPin(D_CTransformFilter* filter, const char16_t* name);

  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT VetPeer(D_IPin* peer) override;
  [[nodiscard]] HRESULT ReleaseConnection() override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;
  [[nodiscard]] HRESULT Deactivate() override;
  [[nodiscard]] HRESULT StreamingCheck() override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT Receive(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT EndOfStream() override;
  [[nodiscard]] HRESULT BeginFlush() override;
  [[nodiscard]] HRESULT EndFlush() override;
  [[nodiscard]] HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  [[nodiscard]] REFERENCE_TIME SegmentStart() const { return segment_start_; }

 protected:
  D_CTransformFilter* transform_;
};

class D_CTransformOutputPin : public D_CBaseOutputPin {
 public:
  D_CTransformOutputPin(D_CTransformFilter* filter, const char16_t* name);
  ~D_CTransformOutputPin() override;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT Activate() override;
  [[nodiscard]] HRESULT Deactivate() override;
  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT AdoptMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT VetPeer(D_IPin* peer) override;
  [[nodiscard]] HRESULT ReleaseConnection() override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;
  [[nodiscard]] HRESULT ProposedMediaType(int32_t position, AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT SizeBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  [[nodiscard]] HRESULT QueryId(char16_t** out) override;
  [[nodiscard]] HRESULT Notify(D_IBaseFilter* sender, Quality quality) override;

  /// Takes `allocator` as this pin's own (a reference is added).
  void AdoptAllocator(D_IMemAllocator* allocator);

 protected:
  D_CTransformFilter* transform_;
  // Held as plain D_IUnknown, so an interface must be queried from it before use; null until
  // something is stored.
  D_IUnknown* position_ = nullptr;
};

class D_CTransformFilter : public D_CBaseFilter {
 public:
  D_CTransformFilter(D_IUnknown* outer, const CLSID& clsid);
  ~D_CTransformFilter() override;

  // Fixed at 2 whether or not MakePins has run, so the count does not show that input_ and output_
  // are set.
  [[nodiscard]] int32_t PinCount() override { return 2; }
  [[nodiscard]] D_CBasePin* PinAt(int32_t n) override;
  [[nodiscard]] HRESULT FindPin(const char16_t* id, D_IPin** out) override;
  [[nodiscard]] HRESULT Stop() override;
  [[nodiscard]] HRESULT Pause() override;

  [[nodiscard]] virtual HRESULT TransformInto(D_IMediaSample* in, D_IMediaSample* out) = 0;
  [[nodiscard]] virtual HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) = 0;
  // Sees both types at once, for filters whose possible outputs depend on the input chosen;
  // AcceptInputType is given the input type alone.
  [[nodiscard]] virtual HRESULT AcceptTypePair(const AM_MEDIA_TYPE* input, const AM_MEDIA_TYPE* output) = 0;
  [[nodiscard]] virtual HRESULT SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) = 0;
  [[nodiscard]] virtual HRESULT ProposeOutputType(int32_t position, AM_MEDIA_TYPE* out) = 0;
  [[nodiscard]] virtual HRESULT OnStreamStart() { return S_OK; }
  [[nodiscard]] virtual HRESULT OnStreamStop() { return S_OK; }
  // S_FALSE is a success code too, so a plain success test cannot tell it from S_OK. The video
  // renderer takes S_OK from a quality sink as the supplier handling quality and anything else as
  // not, so code that passes this result on must keep the two apart.
  [[nodiscard]] virtual HRESULT OnQualityNotice(Quality) { return S_FALSE; }
  // The direction says which pin a call concerns, here and in the three connection hooks below; an
  // override that cares about one side has to test it first.
  [[nodiscard]] virtual HRESULT OnTypeSet(PIN_DIRECTION, const AM_MEDIA_TYPE*) { return S_OK; }
  [[nodiscard]] virtual HRESULT OnConnectCheck(PIN_DIRECTION, D_IPin*) { return S_OK; }
  [[nodiscard]] virtual HRESULT OnConnectBreak(PIN_DIRECTION) { return S_OK; }
  [[nodiscard]] virtual HRESULT OnConnectComplete(PIN_DIRECTION, D_IPin*) { return S_OK; }
  [[nodiscard]] virtual HRESULT ReceiveSample(D_IMediaSample* sample);
  [[nodiscard]] virtual HRESULT OnEndOfStream();
  [[nodiscard]] virtual HRESULT OnBeginFlush();
  [[nodiscard]] virtual HRESULT OnEndFlush();
  [[nodiscard]] virtual HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Gives the pointer as it stands: no reference is added, and it is null until the pin has been
  // made.
  [[nodiscard]] D_CTransformInputPin* InputPin() const { return input_; }
  [[nodiscard]] D_CTransformOutputPin* OutputPin() const { return output_; }
  [[nodiscard]] D_CCritSec& ReceiveLock() { return receive_lock_; }

 protected:
  /// Makes the two pins when they are missing; false when they cannot be had.
  [[nodiscard]] virtual bool MakePins();
  [[nodiscard]] HRESULT PrepareOutputSample(D_IMediaSample* in, D_IMediaSample** out);
  void NoteSkippedSample();

  bool end_of_stream_sent_ = false;
  bool sample_skipped_ = false;
  bool quality_changed_ = false;
  // Two separate locks: holding one does not keep out a thread that takes the other.
  D_CCritSec filter_lock_;
  D_CCritSec receive_lock_;
  // Typed as the plain transform pins, so an override of MakePins can store derived pins here,
  // such as the in-place ones.
  D_CTransformInputPin* input_ = nullptr;
  D_CTransformOutputPin* output_ = nullptr;
};

class D_CTransInPlaceFilter;

class D_CTransInPlaceInputPin : public D_CTransformInputPin {
 public:
  D_CTransInPlaceInputPin(D_CTransInPlaceFilter* filter, const char16_t* name);

  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;
  [[nodiscard]] HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override;
  [[nodiscard]] HRESULT GetAllocator(D_IMemAllocator** out) override;
  [[nodiscard]] HRESULT NotifyAllocator(D_IMemAllocator* allocator, int32_t read_only) override;
  [[nodiscard]] HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* out) override;

 protected:
  D_CTransInPlaceFilter* in_place_;
  bool read_only_notice_ = false;
};

class D_CTransInPlaceOutputPin : public D_CTransformOutputPin {
 public:
  D_CTransInPlaceOutputPin(D_CTransInPlaceFilter* filter, const char16_t* name);

  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT FinishConnection(D_IPin* peer) override;

 private:
  D_CTransInPlaceFilter* in_place_;
};

class D_CTransInPlaceFilter : public D_CTransformFilter {
 public:
  /// `modifies_data`: the transform writes into the buffers, so a read-only upstream allocator is not shared.
  D_CTransInPlaceFilter(D_IUnknown* outer, const CLSID& clsid, bool modifies_data);

  // Defined because the base has it pure, but in-place work has no separate output sample; a call
  // fails rather than passing off an unfilled output as done.
  [[nodiscard]] HRESULT TransformInto(D_IMediaSample*, D_IMediaSample*) override { return E_UNEXPECTED; }
  // Fails for position 0 as for any other, so no output type can be had from this hook.
  [[nodiscard]] HRESULT ProposeOutputType(int32_t, AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  // Agrees without looking at either type, so a refusal has to come from another check such as
  // AcceptInputType.
  [[nodiscard]] HRESULT AcceptTypePair(const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override { return S_OK; }
  [[nodiscard]] HRESULT SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  [[nodiscard]] HRESULT OnConnectComplete(PIN_DIRECTION direction, D_IPin* peer) override;
  [[nodiscard]] HRESULT ReceiveSample(D_IMediaSample* sample) override;

  // The one sample is both input and output: what is written replaces the data that was read, so a
  // step that needs the old values must read them first.
  [[nodiscard]] virtual HRESULT TransformInPlace(D_IMediaSample* sample) = 0;

  [[nodiscard]] bool ModifiesData() const { return modifies_data_; }
  [[nodiscard]] bool SharesOneAllocator() const;

 protected:
  [[nodiscard]] bool MakePins() override;
  /// A copy of `source` in a buffer of the output allocator, with its times, flags and data; null on failure.
  [[nodiscard]] D_IMediaSample* CopySample(D_IMediaSample* source);
  [[nodiscard]] HRESULT ReconnectThroughGraph(D_IPin* pin, const AM_MEDIA_TYPE* type);

 private:
  // Has no initialiser here, so the constructor must set it before ModifiesData is read.
  bool modifies_data_;
};

}  // namespace ReZev
