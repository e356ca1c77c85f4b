#pragma once

#include <cstdint>

class Game_PictureSlot;

/// The four ID bands pictures draw in: -2 IDs -100000 and below (after the panorama), -1 IDs -99999..-1 (after
/// the tile map), 0 IDs 0..99999 (before the message windows), 1 IDs 100000 and above (after them).
enum PictureBand : int32_t { kBandBelowMap = -2, kBandOverMap = -1, kBandBelowWindows = 0, kBandOverWindows = 1 };

/// The band a picture ID falls into.
[[nodiscard]] constexpr int32_t PictureBandOf(int32_t id) {
  if (id >= 100000) return kBandOverWindows;
  if (id >= 0) return kBandBelowWindows;
  if (id > -100000) return kBandOverMap;
  return kBandBelowMap;
}

/// Draws every picture of the band in ascending ID order, then switches drawing through the mask off.
void DrawPictureLayer(int band);
/// Draws one picture from its interpolated state and its effects, and records where it ended up (the last-drawn
/// rectangle and corners). Leaves the blend mode and bright colour neutral. `unused` is ignored.
void DrawPicture(Game_PictureSlot& picture, int unused = 1);
