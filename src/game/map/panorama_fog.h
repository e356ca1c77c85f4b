#pragma once

#include <cstdint>

/// A full-screen image repeated endlessly in both directions, scrolled at a speed, moved against the map scroll by
/// a parallax divisor and shaken with the screen: the panorama below the map, or the fog above it. What it shows is
/// chosen by the system state's settings, which scripts and the map set-up write; the layer notices a change when it
/// is drawn. Positions are in eighths of a pixel.
class Game_ScrollLayer {
 public:
  /// The number setting last loaded for: -1 none, -2 an image given by name.
  int32_t loadedNumber = -1;
  /// Set by `Forget`: the next draw loads what the settings say, whatever number they hold (every int is one a
  /// script can write).
  bool forgotten = false;
  int32_t graphicIndex = -1;  // Registry index, -1 while there is no image.
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t accumX = 0;
  int32_t accumY = 0;

  void UpdatePanorama();
  void UpdateFog();
  void DrawPanorama();
  void DrawFog();
  void LoadPanoramaByNumber();
  void LoadPanoramaByName();
  void LoadFogByNumber();
  void LoadFogByName();
  /// Forgets what was loaded, for settings that were replaced wholesale: a layer whose `number` setting is none
  /// lets its image go, any other loads what its settings say at its next draw, even the number it had.
  void Forget(int32_t number);
};
