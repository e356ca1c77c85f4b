#pragma once
// The frame every drawing call draws in, shared by the shape and graph drawers of this folder and the text drawer.
#include <optional>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/window/window_control.h"

namespace ReZev {

[[nodiscard]] inline bool HardwareDrawing() { return g_HardwareGraphicsReady != 0; }

/// Runs `draw` over the rectangle it may touch, which `make_box` gives: inside the mask bracket while masking is
/// effective, and, when the device lacks subtractive blending and the source lives on the device, between the
/// inverting passes over the part of that rectangle inside the draw area. The rectangle is asked for only then, so
/// a plain draw goes straight to the renderer. `make_box` may instead give nothing, when nothing the draw touches
/// can show: the draw is then skipped and the result is 0. The caller has tested for an empty area.
/// The caller has waited for the window as it must (`DrawInLazyFrame` waits first).
template <class MakeBox, class Draw>
[[nodiscard]] int DrawInAwakeLazyFrame(MakeBox&& make_box, bool deviceSource, Draw&& draw) {
  // Refused only without a device, when the draw below refuses too.
  if (HardwareDrawing()) (void)Setup2DTransform();
  const bool emulate = deviceSource && HardwareDrawing() && g_DrawSettings.blendMode == kBlendSub &&
                       !g_GraphicsDeviceCaps.blendOperationSupported;
  const bool masked = g_MaskState.effective != 0;
  if (!emulate && !masked) return draw();
  const DRAWSETTINGS& s = g_DrawSettings;
  const DrawRect area{s.drawArea[0], s.drawArea[1], s.drawArea[2], s.drawArea[3]};
  const std::optional<DrawRect> made = make_box();
  if (!made) return 0;
  DrawRect box = *made;
  (void)ClipRect(&box, &area);  // Always 0.
  if (masked)
    // -1 only when the back end cannot bracket: the draw then goes unmasked.
    (void)BeginMaskedDraw(box.x1, box.y1, box.x2, box.y2);
  const int inverted = emulate ? SubBlendEmulation_Pre(&box) : 0;
  int result = draw();
  const int inverted_back = emulate ? SubBlendEmulation_Post(&box) : 0;
  // An inverting pass that did not draw leaves an addition where a subtraction was asked for.
  if (inverted != 0 || inverted_back != 0) result = -1;
  if (masked) (void)EndMaskedDraw(box.x1, box.y1, box.x2, box.y2);  // -1 only when the back end cannot bracket.
  return result;
}

/// As `DrawInAwakeLazyFrame`, after waiting while the window is hidden.
template <class MakeBox, class Draw>
[[nodiscard]] int DrawInLazyFrame(MakeBox&& make_box, bool deviceSource, Draw&& draw) {
  // A hidden window draws nothing until it comes back, unless the game runs in the background. An end request met
  // while waiting stays set for the next message step to see.
  (void)WaitWhileInactive();
  return DrawInAwakeLazyFrame(make_box, deviceSource, draw);
}

/// As `DrawInLazyFrame`, with the rectangle already known.
template <class Draw>
[[nodiscard]] int DrawInFrame(DrawRect box, bool deviceSource, Draw&& draw) {
  return DrawInLazyFrame([&] { return box; }, deviceSource, draw);
}

}  // namespace ReZev
