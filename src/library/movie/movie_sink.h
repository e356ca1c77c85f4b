#pragma once

// The video renderer that a movie's filter graph draws into: it takes uncompressed video in eleven layouts,
// keeps the newest frame (as X8R8G8B8 for the YUV layouts) and, when the GPU converts YUV, a Y plane and an
// interleaved UV plane. The movie update reads the buffers under `FrameLock`.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "library/image/base_image.h"
#include "library/movie/video_renderer.h"

namespace ReZev {

inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA");
inline constexpr GUID MEDIASUBTYPE_RGB8 = MakeGuid("E436EB7A-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_NV12 = MakeGuid("3231564E-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YUY2 = MakeGuid("32595559-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_UYVY = MakeGuid("59565955-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_YVYU = MakeGuid("55595659-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_NV11 = MakeGuid("3131564E-0000-0010-8000-00AA00389B71");

inline constexpr CLSID CLSID_MovieRender = MakeGuid("71771540-2017-11CF-AE26-0020AFD79767");

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct VIDEOINFOHEADER {
  int32_t rcSource[4];
  int32_t rcTarget[4];
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

/// Subtype indices, in the order the player knows them.
enum MovieSinkSubtype : int32_t {
  kSinkRGB24 = 0,
  kSinkRGB32,
  kSinkYV12,
  kSinkNV12,
  kSinkYUY2,
  kSinkUYVY,
  kSinkYVYU,
  kSinkNV11,
  kSinkRGB565,
  kSinkRGB555,
  kSinkRGB8,
};

/// The buffers live as long as the sink: releasing one of its interfaces frees nothing, since the graph takes and
/// lets go of them while it plays and the movie's update and draws read the newest frame between two samples.
class D_CMovieRender final : public D_CBaseVideoRenderer {
 public:
  explicit D_CMovieRender(D_IUnknown* outer = nullptr);
  ~D_CMovieRender() override;

  [[nodiscard]] HRESULT MediaTypeChosen(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT DrawSample(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT AcceptsMediaType(const AM_MEDIA_TYPE* type) override;
  /// Makes the buffers the chosen type needs and that are missing.
  void PrepareFrameBuffers();

  /// Held by the sink while it writes or remakes the buffers; the movie update holds it while it reads them.
  [[nodiscard]] std::mutex& FrameLock() { return frame_lock_; }
  /// True once when a sample has been stored since the last call.
  [[nodiscard]] bool TakeNewFrame() { return new_frame_.exchange(false); }

  bool type_set = false;
  bool no_planes = false;
  bool first_frame_converted = false;
  bool needs_conversion = false;
  int32_t subtype_index = 0;   // Of the chosen type.
  uint32_t palette[256] = {};  // Blue, green, red, reserved bytes.
  uint8_t* frame_buffer = nullptr;
  uint8_t* plane_buffer = nullptr;
  uint8_t* uv_plane = nullptr;
  bool bottom_up = false;
  int32_t width = 0, height = 0, pitch = 0;
  int32_t y_width = 0, y_height = 0, y_pitch = 0;
  int32_t uv_width = 0, uv_height = 0, uv_pitch = 0;  // U, V pairs per row, rows, bytes per row.

 private:
  void FreeBuffers();
  /// Bytes a sample of the chosen type must carry.
  [[nodiscard]] int64_t SampleBytes() const;

  BASEIMAGE conversion_image_{};
  bool has_conversion_image_ = false;
  std::atomic<bool> new_frame_{false};
  std::mutex frame_lock_;
};

/// The sink, or null when memory runs out; `result` is 0 on success.
[[nodiscard]] D_CMovieRender* CreateMovieRender(D_IUnknown* outer, HRESULT* result);

}  // namespace ReZev
