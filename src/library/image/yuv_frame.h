#pragma once

#include <cstdint>

#include "library/image/base_image.h"

namespace ReZev {

// One decoded video frame into 32-bit B, G, R, 255 pixels (full-range BT.601), or into a Y plane of width bytes
// per row and a UV plane of U, V pairs. The destination must hold width x height pixels; nothing is checked.
// Pixel pairs and blocks are whole: an odd last column or row of the 4:2:0 layouts is not written.
[[nodiscard]] int DecodeNV11FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);
[[nodiscard]] int DecodeNV12FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);
[[nodiscard]] int DecodeYV12FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);
[[nodiscard]] int DecodeYUY2FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);
[[nodiscard]] int DecodeUYVYFrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);
[[nodiscard]] int DecodeYVYUFrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image);

/// A Y plane of `width` x `height` samples, `y_pitch` bytes a row, with a plane of interleaved U, V pairs, `pairs` a
/// row in `rows` rows of `uv_pitch` bytes, into the same pixels: each pixel takes the pair at its place scaled to
/// the chroma's size, so every pixel is written. -1, with nothing written, when either plane is empty.
[[nodiscard]] int DecodeSplitPlanesToXRGB(const uint8_t* y_plane, int y_pitch, const uint8_t* uv_plane, int uv_pitch,
                                          int width, int height, int pairs, int rows, BASEIMAGE* image);

[[nodiscard]] int SplitNV11FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);
[[nodiscard]] int SplitNV12FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);
[[nodiscard]] int SplitYV12FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);
[[nodiscard]] int SplitYUY2FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);
[[nodiscard]] int SplitUYVYFrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);
[[nodiscard]] int SplitYVYUFrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane,
                                         uint8_t* uv_plane);

}  // namespace ReZev
