#include "library/movie/movie_sink.h"

#include <cstring>
#include <new>

#include "library/base/memory.h"
#include "library/graphics/graphics_system.h"
#include "library/image/yuv_frame.h"
#include "library/movie/frame_limit.h"

namespace ReZev {

namespace {

// In the order a type is compared; each entry's position in the player's numbering follows.
struct SubtypeEntry {
  GUID subtype;
  int32_t index;
};
constexpr SubtypeEntry kSubtypes[] = {
    {MEDIASUBTYPE_RGB8, kSinkRGB8},   {MEDIASUBTYPE_RGB555, kSinkRGB555}, {MEDIASUBTYPE_RGB565, kSinkRGB565},
    {MEDIASUBTYPE_NV11, kSinkNV11},   {MEDIASUBTYPE_YVYU, kSinkYVYU},     {MEDIASUBTYPE_UYVY, kSinkUYVY},
    {MEDIASUBTYPE_YUY2, kSinkYUY2},   {MEDIASUBTYPE_NV12, kSinkNV12},     {MEDIASUBTYPE_YV12, kSinkYV12},
    {MEDIASUBTYPE_RGB32, kSinkRGB32}, {MEDIASUBTYPE_RGB24, kSinkRGB24},
};

constexpr int32_t kShaderModelForPlanes = 200;

[[nodiscard]] bool IsYuv(int32_t index) { return index >= kSinkYV12 && index <= kSinkNV11; }

[[nodiscard]] int32_t RoundUp4(int64_t n) { return static_cast<int32_t>((n + 3) & ~int64_t{3}); }

// -1 when the type is none of the accepted ones.
[[nodiscard]] int32_t SubtypeIndexOf(const AM_MEDIA_TYPE& type) {
  for (const auto& entry : kSubtypes)
    if (type.subtype == entry.subtype) return entry.index;
  return -1;
}

using Converter = int (*)(const uint8_t*, int, int, BASEIMAGE*);
using Splitter = int (*)(const uint8_t*, int, int, uint8_t*, uint8_t*);

[[nodiscard]] Converter ConverterOf(int32_t index) {
  switch (index) {
    case kSinkYV12:
      return DecodeYV12FrameToXRGB;
    case kSinkNV12:
      return DecodeNV12FrameToXRGB;
    case kSinkYUY2:
      return DecodeYUY2FrameToXRGB;
    case kSinkUYVY:
      return DecodeUYVYFrameToXRGB;
    case kSinkYVYU:
      return DecodeYVYUFrameToXRGB;
    case kSinkNV11:
      return DecodeNV11FrameToXRGB;
    default:
      return nullptr;
  }
}

[[nodiscard]] Splitter SplitterOf(int32_t index) {
  switch (index) {
    case kSinkYV12:
      return SplitYV12FrameToPlanes;
    case kSinkNV12:
      return SplitNV12FrameToPlanes;
    case kSinkYUY2:
      return SplitYUY2FrameToPlanes;
    case kSinkUYVY:
      return SplitUYVYFrameToPlanes;
    case kSinkYVYU:
      return SplitYVYUFrameToPlanes;
    case kSinkNV11:
      return SplitNV11FrameToPlanes;
    default:
      return nullptr;
  }
}

}  // namespace

D_CMovieRender::D_CMovieRender(D_IUnknown* outer) : D_CBaseVideoRenderer(CLSID_MovieRender, outer) {}

D_CMovieRender::~D_CMovieRender() {
  std::lock_guard lock{frame_lock_};
  FreeBuffers();
}

void D_CMovieRender::FreeBuffers() {
  MemFree(frame_buffer);
  frame_buffer = nullptr;
  MemFree(plane_buffer);
  plane_buffer = nullptr;
  uv_plane = nullptr;
  if (has_conversion_image_) (void)ReleaseBaseImage(&conversion_image_);  // Frees and clears the record; cannot fail.
  has_conversion_image_ = false;
  conversion_image_ = {};
}

HRESULT D_CMovieRender::AcceptsMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type->formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  if (type->majortype != MEDIATYPE_Video) return E_FAIL;
  return SubtypeIndexOf(*type) >= 0 ? S_OK : E_FAIL;
}

HRESULT D_CMovieRender::MediaTypeChosen(const AM_MEDIA_TYPE* type) {
  // The chosen type itself says the layout: a later query of another type must not change it.
  if (AcceptsMediaType(type) != S_OK) return E_FAIL;
  if (!type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_INVALIDARG;
  VIDEOINFOHEADER info;
  std::memcpy(&info, type->pbFormat, sizeof info);
  const int32_t index = SubtypeIndexOf(*type);
  const int64_t w = info.bmiHeader.biWidth;
  const int64_t h = info.bmiHeader.biHeight < 0 ? -int64_t{info.bmiHeader.biHeight} : info.bmiHeader.biHeight;
  if (w > 16384 || h > 16384 || !MovieFrameWithinLimit(w, h)) return E_INVALIDARG;
  if (index == kSinkRGB8 && type->cbFormat < sizeof(VIDEOINFOHEADER) + sizeof palette) return E_INVALIDARG;

  std::lock_guard lock{frame_lock_};
  FreeBuffers();
  subtype_index = index;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  bottom_up = info.bmiHeader.biHeight >= 0;
  needs_conversion = false;
  no_planes = false;
  y_width = y_height = y_pitch = uv_width = uv_height = uv_pitch = 0;
  switch (index) {
    case kSinkRGB24:
      pitch = RoundUp4(w * 3);
      break;
    case kSinkRGB565:
    case kSinkRGB555:
      pitch = RoundUp4(w * 2);
      break;
    case kSinkRGB8:
      pitch = RoundUp4(w);
      std::memcpy(palette, type->pbFormat + sizeof(VIDEOINFOHEADER), sizeof palette);
      break;
    default:
      pitch = width * 4;
      break;
  }
  if (IsYuv(index)) {
    bottom_up = false;
    needs_conversion = true;
    no_planes = GetShaderModelVersion() < kShaderModelForPlanes;
    y_width = width;
    y_height = height;
    y_pitch = width;
    uv_width = index == kSinkNV11 ? width / 4 : width / 2;
    uv_height = index == kSinkYV12 || index == kSinkNV12 ? height / 2 : height;
    // The splitters write chroma rows as long as the frame's own: a row of the luma's width, or half of it for
    // NV11. For an odd width (or an NV11 width that is no multiple of 4) that is longer than the pairs it holds,
    // and the plane and its readers take the longer row, so that neither runs past the buffer or shears.
    uv_pitch = index == kSinkNV11 ? width / 2 : width;
  }
  first_frame_converted = false;
  type_set = true;
  new_frame_ = false;
  PrepareFrameBuffers();
  return S_OK;
}

void D_CMovieRender::PrepareFrameBuffers() {
  if (!type_set) return;
  if (needs_conversion && !has_conversion_image_) {
    has_conversion_image_ = CreateXRGB8BaseImage(width, height, &conversion_image_) == 0;
    // The converters leave an odd last column or row unwritten: it shows black rather than whatever the memory
    // held before.
    if (has_conversion_image_)
      std::memset(conversion_image_.pixels, 0, static_cast<size_t>(conversion_image_.pitch) * height);
  }
  if (!frame_buffer) frame_buffer = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(pitch) * height));
  if (!plane_buffer && !no_planes && IsYuv(subtype_index)) {
    const size_t y_bytes = static_cast<size_t>(y_pitch) * y_height;
    plane_buffer = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(uv_pitch) * uv_height + y_bytes));
    uv_plane = plane_buffer ? plane_buffer + y_bytes : nullptr;
  }
}

int64_t D_CMovieRender::SampleBytes() const {
  const int64_t w = width, h = height;
  switch (subtype_index) {
    // The chroma as the converters and splitters read it: NV12 and NV11 rows as long as the frame's own.
    case kSinkYV12:
      return w * h + 2 * (w / 2) * (h / 2);
    case kSinkNV12:
      return w * h + w * (h / 2);
    case kSinkNV11:
      return w * h + (w / 2) * h;
    case kSinkYUY2:
    case kSinkUYVY:
    case kSinkYVYU:
      return 2 * w * h;
    default:
      return int64_t{pitch} * h;
  }
}

HRESULT D_CMovieRender::DrawSample(D_IMediaSample* sample) {
  if (!sample) return E_POINTER;
  std::lock_guard lock{frame_lock_};
  PrepareFrameBuffers();
  uint8_t* data = nullptr;
  if (!type_set || sample->GetPointer(&data) != S_OK || !data) return S_OK;
  // A sample shorter than a frame of the chosen type is dropped rather than read past its end.
  if (sample->GetActualDataLength() < SampleBytes()) return S_OK;

  if (frame_buffer && (!plane_buffer || !first_frame_converted)) {
    const uint8_t* source = data;
    if (needs_conversion) {
      if (!has_conversion_image_) return S_OK;
      ConverterOf(subtype_index)(data, width, height, &conversion_image_);
      source = static_cast<const uint8_t*>(conversion_image_.pixels);
    }
    first_frame_converted = true;
    if (bottom_up) {
      for (int32_t row = 0; row < height; ++row)
        std::memcpy(frame_buffer + static_cast<size_t>(height - 1 - row) * pitch,
                    source + static_cast<size_t>(row) * pitch, static_cast<size_t>(pitch));
    } else if (needs_conversion && conversion_image_.pitch != pitch) {
      for (int32_t row = 0; row < height; ++row)
        std::memcpy(frame_buffer + static_cast<size_t>(row) * pitch,
                    source + static_cast<size_t>(row) * conversion_image_.pitch, static_cast<size_t>(pitch));
    } else {
      std::memcpy(frame_buffer, source, static_cast<size_t>(pitch) * height);
    }
    new_frame_ = true;
  }
  if (plane_buffer) {
    SplitterOf(subtype_index)(data, y_width, y_height, plane_buffer, uv_plane);
    new_frame_ = true;
  }
  return S_OK;
}

D_CMovieRender* CreateMovieRender(D_IUnknown* outer, HRESULT* result) {
  auto* sink = new (std::nothrow) D_CMovieRender(outer);
  if (result) *result = sink ? S_OK : E_OUTOFMEMORY;
  return sink;
}

}  // namespace ReZev
