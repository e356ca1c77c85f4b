#pragma once

namespace ReZev {

/// The colour code of the current screen format for red, green and blue (0 to 255 each).
unsigned GetColorCode(int red, int green, int blue);

}  // namespace ReZev
