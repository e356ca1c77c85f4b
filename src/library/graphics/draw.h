#pragma once

namespace ReZev {

enum BlendMode : int { kBlendNone = 0, kBlendAlpha = 1 };

/// Blend mode of later drawing, with its parameter (clamped 0 to 255).
int SetBlendMode(int mode, int parameter);
/// The colour multiplied into later drawing, each part clamped 0 to 255.
int SetDrawBrightness(int red, int green, int blue);
/// A box from (x1, y1) to (x2, y2), filled when `fill` is set. -1 on failure.
int DrawRectangle(int x1, int y1, int x2, int y2, unsigned color, int fill);
/// Shows the back screen. -1 on failure.
int FlipScreen();

}  // namespace ReZev
