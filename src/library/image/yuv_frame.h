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
