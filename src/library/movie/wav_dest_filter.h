#pragma once

// A transform filter that turns a stream of wave-format audio samples into the bytes of a RIFF/WAVE file:
// samples pass unchanged, stamped with their byte position in the file, and the header is written at the
// start of the downstream stream when streaming stops.

#include "library/movie/transform_filter.h"

namespace ReZev {

inline constexpr CLSID CLSID_WavDest = MakeGuid("3C78B8E2-6C4D-11D1-ADE2-0000F8754B99");

class D_CWavDestOutputPin final : public D_CTransformOutputPin {
 public:
  explicit D_CWavDestOutputPin(D_CTransformFilter* filter) : D_CTransformOutputPin(filter, u"Out") {}
  /// Only the "stream"/WAVE type.
  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT EnumMediaTypes(D_IEnumMediaTypes** out) override { return D_CBasePin::EnumMediaTypes(out); }
};

class D_CWavDestFilter final : public D_CTransformFilter {
 public:
  [[nodiscard]] HRESULT AcceptInputType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT AcceptTypePair(const AM_MEDIA_TYPE* input, const AM_MEDIA_TYPE* output) override;
  [[nodiscard]] HRESULT ProposeOutputType(int32_t position, AM_MEDIA_TYPE* out) override;
  [[nodiscard]] HRESULT SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  [[nodiscard]] HRESULT OnStreamStart() override;
  /// Writes the header through the output peer's D_IStream.
  [[nodiscard]] HRESULT OnStreamStop() override;
  [[nodiscard]] HRESULT ReceiveSample(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT TransformInto(D_IMediaSample* in, D_IMediaSample* out) override;

  [[nodiscard]] uint32_t DataByteCount() const { return data_bytes_; }
  [[nodiscard]] uint32_t HeaderSize() const { return header_size_; }

 private:
  friend D_CWavDestFilter* CreateWavDest(D_IUnknown* owner, HRESULT* result);
  D_CWavDestFilter(D_IUnknown* owner, HRESULT* result);
  [[nodiscard]] bool MakePins() override { return input_ && output_; }

  uint32_t data_bytes_ = 0;
  uint32_t header_size_ = 0;
};

/// A new WAV writer with its "Out" and "In" pins, or null when memory runs out.
[[nodiscard]] D_CWavDestFilter* CreateWavDest(D_IUnknown* owner, HRESULT* result);

/// What a filter registers itself with: its class, name and merit, and its pins (none listed here).
struct FilterSetup {
  const CLSID* clsid;
  const char16_t* name;
  uint32_t merit;
  uint32_t pin_count;
  const void* pins;
};

/// One entry of the library's class-factory table.
struct FilterTemplate {
  const char16_t* name;
  const CLSID* clsid;
  D_CUnknown* (*create)(D_IUnknown* owner, HRESULT* result);
  /// Run when the module loads and unloads; none for the WAV writer.
  void (*initialise)(bool loading, const CLSID* clsid);
  const FilterSetup* setup;
};
extern const FilterTemplate WavDestTemplate[];
extern const int WavDestTemplateCount;

}  // namespace ReZev
