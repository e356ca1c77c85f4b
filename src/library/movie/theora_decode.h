#pragma once

#include <cstdint>
#include <span>

#include "library/base/handle.h"
#include "library/file/stream.h"
#include "library/image/base_image.h"

namespace ReZev {

/// The library's own Ogg Theora decoder. The whole file is indexed at open, so that a seek is a table lookup; a
/// decode thread of its own then keeps a stock of decoded pictures ahead of the shown frame. Every call below is
/// made from the main thread.
struct THEORADECODE;

struct TheoraMovieInfo {
  double frames_per_second;
  int total_frames;
  int width;  // The picture size; the frame image and the planes have the coded size, a multiple of 16.
  int height;
};

/// One decoded picture at the coded size: the Y plane and the U and V planes interleaved row by row (U first),
/// each at its own stride, with the picture at (picture_x, picture_y) of the Y plane. Valid until the next call on
/// the decoder.
struct TheoraPlanes {
  int picture_x, picture_y;
  std::span<const uint8_t> y;
  int y_width, y_height, y_stride;
  std::span<const uint8_t> uv;
  int chroma_width, chroma_height, uv_stride;
};

constexpr int kTheoraMovieStockSize = 20;

/// Null when the stream is not Ogg, holds no Theora stream, holds no frame, or cannot be indexed; the stream
/// stays the caller's and must outlive the decoder. The first frame is converted before the call returns.
/// `plane_option` set makes the fetch leave the planes to the caller.
[[nodiscard]] THEORADECODE* OpenTheoraDecode(const StreamOps& ops, void* stream, int stock_size, int plane_option);
void CloseTheoraDecode(THEORADECODE* decoder);

[[nodiscard]] int ReadTheoraMovieInfo(THEORADECODE* decoder, TheoraMovieInfo* info);
[[nodiscard]] int GetTheoraDecodeCurrentFrame(THEORADECODE* decoder);
/// Moves `n` frames on, wrapping once past the last frame; n <= 0 does nothing. 0.
[[nodiscard]] int AdvanceTheoraDecodeFrame(THEORADECODE* decoder, int n);
/// The frame that stands at the time, clamped into the movie. 0.
[[nodiscard]] int SeekTheoraDecodeTime(THEORADECODE* decoder, int64_t microseconds);
/// Clamps `frame` into the movie. 0.
[[nodiscard]] int SeekTheoraDecodeFrame(THEORADECODE* decoder, int frame);

/// Waits for the current frame and converts what is asked for and not yet done: the XRGB frame image, and the
/// plane graphs when the plane option is off and programmable shaders are in use. 1 when something was
/// delivered, 0 when there was nothing to do or no frame could be had.
[[nodiscard]] int FetchTheoraDecodeFrame(THEORADECODE* decoder, int image_flag, int planes_flag, int surface_flag);
/// The current frame as XRGB32 (blue, green, red, 255), converted first when it is not yet.
[[nodiscard]] const BASEIMAGE* GetTheoraDecodeImage(THEORADECODE* decoder);
/// The planes of the current frame after a fetch that asked for them; false before that.
[[nodiscard]] bool GetTheoraDecodePlanes(THEORADECODE* decoder, TheoraPlanes* planes);
/// The plane graphs of the current frame after a fetch that delivered them (Y: luma in blue at the coded size;
/// UV: U in blue, V in green at the chroma size; both stretched to full range), -1 before that. The decoder
/// owns and deletes them.
[[nodiscard]] HandleValue GetTheoraDecodeYGraph(THEORADECODE* decoder);
[[nodiscard]] HandleValue GetTheoraDecodeUvGraph(THEORADECODE* decoder);
/// True when the fetch last delivered the plane graphs for the current frame.
[[nodiscard]] bool TheoraDecodePlaneGraphsReady(THEORADECODE* decoder);
/// The decoded frame surface of a back end; no back end makes one, so always null.
[[nodiscard]] void* GetTheoraDecodeSurface(THEORADECODE* decoder);
/// No back end here makes a frame surface; the flag is kept so that the fetch knows.
void MarkTheoraDecodeSurfaceLost(THEORADECODE* decoder);

}  // namespace ReZev
