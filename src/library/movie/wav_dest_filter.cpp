#include "library/movie/wav_dest_filter.h"

#include <cstring>
#include <limits>
#include <vector>

namespace ReZev {
namespace {

constexpr uint32_t kHeaderWithoutFormat = 28;  // "RIFF", size, "WAVE", "fmt ", format size, "data", data size.
constexpr uint32_t kRiffChunkHeader = 8;
constexpr uint32_t kTemplateMerit = 0x200000;

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

[[nodiscard]] D_CUnknown* CreateWavDestObject(D_IUnknown* owner, HRESULT* result) {
  return CreateWavDest(owner, result);
}

constexpr char16_t kName[] = u"WAV Dest";
constexpr FilterSetup kWavDestSetup{&CLSID_WavDest, kName, kTemplateMerit, 0, nullptr};

}  // namespace

const FilterTemplate WavDestTemplate[] = {{kName, &CLSID_WavDest, &CreateWavDestObject, nullptr, &kWavDestSetup}};
const int WavDestTemplateCount = 1;

HRESULT D_CWavDestOutputPin::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_WAVE ? S_OK : S_FALSE;
}

D_CWavDestFilter::D_CWavDestFilter(D_IUnknown* owner, HRESULT* result) : D_CTransformFilter(owner, CLSID_WavDest) {
  if (result && Failed(*result)) return;
  output_ = new (std::nothrow) D_CWavDestOutputPin(this);
  if (!output_) {
    if (result) *result = E_OUTOFMEMORY;
    return;
  }
  input_ = new (std::nothrow) D_CTransformInputPin(this, u"In");
  if (!input_ && result) *result = E_OUTOFMEMORY;
}

D_CWavDestFilter* CreateWavDest(D_IUnknown* owner, HRESULT* result) {
  return new (std::nothrow) D_CWavDestFilter(owner, result);
}

HRESULT D_CWavDestFilter::AcceptInputType(const AM_MEDIA_TYPE* type) {
  return type->formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT D_CWavDestFilter::AcceptTypePair(const AM_MEDIA_TYPE* input, const AM_MEDIA_TYPE*) {
  const HRESULT result = AcceptInputType(input);
  return Failed(result) ? result : S_OK;
}

HRESULT D_CWavDestFilter::ProposeOutputType(int32_t position, AM_MEDIA_TYPE* out) {
  if (position != 0) return VFW_S_NO_MORE_ITEMS;
  if (!out) return E_POINTER;
  out->majortype = MEDIATYPE_Stream;
  out->subtype = MEDIASUBTYPE_WAVE;
  return S_OK;
}

HRESULT D_CWavDestFilter::SizeOutputBuffers(D_IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  if (!input_ || !input_->IsConnected()) return E_UNEXPECTED;
  if (!allocator || !properties) return E_POINTER;
  D_IMemAllocator* input_allocator = nullptr;
  HRESULT result = input_->GetAllocator(&input_allocator);
  if (Failed(result)) return result;
  ALLOCATOR_PROPERTIES input_properties{};
  result = input_allocator->GetProperties(&input_properties);
  input_allocator->Release();
  if (Failed(result)) return result;
  ALLOCATOR_PROPERTIES request{1, input_properties.cbBuffer, 1, 0}, granted{};
  result = allocator->SetProperties(&request, &granted);
  if (Failed(result)) return result;
  return granted.cBuffers < request.cBuffers || granted.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
}

HRESULT D_CWavDestFilter::OnStreamStart() {
  data_bytes_ = 0;
  const uint32_t format_size = input_->ConnectionType().cbFormat;
  // The header's own size field is 32 bits; a format block that cannot fit in it is refused.
  if (format_size > std::numeric_limits<uint32_t>::max() - kHeaderWithoutFormat) return E_FAIL;
  header_size_ = kHeaderWithoutFormat + format_size;
  return S_OK;
}

HRESULT D_CWavDestFilter::OnStreamStop() {
  D_IPin* peer = output_ ? output_->Peer() : nullptr;
  if (!peer) return E_FAIL;
  void* as_stream = nullptr;
  HRESULT result = peer->QueryInterface(IID_IStream, &as_stream);
  if (Failed(result)) return result;
  auto* stream = static_cast<D_IStream*>(as_stream);

  const AM_MEDIA_TYPE& type = input_->ConnectionType();
  std::vector<uint8_t> header;
  header.reserve(header_size_);
  PutTag(header, "RIFF");
  PutU32(header, data_bytes_ + header_size_ - kRiffChunkHeader);
  PutTag(header, "WAVE");
  PutTag(header, "fmt ");
  PutU32(header, type.cbFormat);
  if (type.cbFormat) header.insert(header.end(), type.pbFormat, type.pbFormat + type.cbFormat);
  PutTag(header, "data");
  PutU32(header, data_bytes_);

  result = stream->Seek(0, D_IStream::kSet, nullptr);
  if (Succeeded(result)) result = stream->Write(header.data(), static_cast<uint32_t>(header.size()), nullptr);
  stream->Release();
  return result;
}

HRESULT D_CWavDestFilter::ReceiveSample(D_IMediaSample* sample) {
  const uint32_t remembered = data_bytes_;
  const HRESULT result = D_CTransformFilter::ReceiveSample(sample);
  if (result != S_OK) data_bytes_ = remembered;  // A declined delivery does not count its bytes.
  return result;
}

HRESULT D_CWavDestFilter::TransformInto(D_IMediaSample* in, D_IMediaSample* out) {
  if (!in || !out) return E_POINTER;
  const int32_t length = in->GetActualDataLength();
  uint8_t* from = nullptr;
  uint8_t* to = nullptr;
  // An output buffer smaller than the data fails rather than being overrun.
  if (length < 0 || length > out->GetSize()) return E_FAIL;
  if (Failed(in->GetPointer(&from)) || Failed(out->GetPointer(&to))) return E_POINTER;
  if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));

  REFERENCE_TIME start = 0, stop = 0;
  if (in->GetTime(&start, &stop) == S_OK)
    (void)out->SetTime(&start, &stop);  // Records a flag or a time of the sample in hand, which cannot fail.
  int64_t media_start = 0, media_end = 0;
  if (in->GetMediaTime(&media_start, &media_end) == S_OK)
    (void)out->SetMediaTime(&media_start,
                            &media_end);  // Records a flag or a time of the sample in hand, which cannot fail.
  AM_MEDIA_TYPE* type = nullptr;
  (void)in->GetMediaType(&type);  // Without a type of its own the sample leaves `type` null and passes none on.
  (void)out->SetMediaType(
      type);  // A type that cannot be copied leaves the sample with none, and the peer keeps the connection's.
  DisposeMediaType(type);
  (void)out->SetActualDataLength(length);  // A refusal keeps the sample's own length, which is what is written below.

  const uint32_t n = static_cast<uint32_t>(out->GetActualDataLength());
  const uint64_t base = uint64_t{header_size_} + data_bytes_;
  if (base + n > std::numeric_limits<uint32_t>::max()) return E_FAIL;
  data_bytes_ += n;
  REFERENCE_TIME position = static_cast<REFERENCE_TIME>(base);
  REFERENCE_TIME end = position + n;
  (void)out->SetTime(&position, &end);  // Records a flag or a time of the sample in hand, which cannot fail.
  return S_OK;
}

}  // namespace ReZev
