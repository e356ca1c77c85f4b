#pragma once
// The frame every drawing call draws in, shared by the shape and graph drawers of this folder.
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

inline bool HardwareDrawing() { return g_HardwareGraphicsReady != 0; }

/// Runs `draw`, bracketed, when the device lacks subtractive blending and the source lives on the device, by the
/// inverting passes over the part of `box` inside the draw area. The caller has tested for an empty area.
template <class Draw>
int DrawInFrame(DrawRect box, bool deviceSource, Draw&& draw) {
  if (HardwareDrawing()) Setup2DTransform();
  const bool emulate = deviceSource && HardwareDrawing() && g_DrawSettings.blendMode == kBlendSub &&
                       !g_GraphicsDeviceCaps.blendOperationSupported;
  if (!emulate) return draw();
  const DRAWSETTINGS& s = g_DrawSettings;
  const DrawRect area{s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  ClipRect(&box, &area);
  SubBlendEmulation_Pre(&box);
  const int result = draw();
  SubBlendEmulation_Post(&box);
  return result;
}

}  // namespace ReZev
