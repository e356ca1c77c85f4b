#pragma once

// The sample game's window graphics, inline icons, shadow and story pictures.

#include "canvas.h"

namespace art {

/// The window skin: 3 x 3 pieces of 16 pixels, a rounded blue frame with a translucent gradient inside.
Canvas WindowSkin();
/// The panel behind the message text, drawn with the skin's look: 632 x 180.
Canvas MessagePanel();
/// The key-wait cursor: a small bobbing arrow, `kMessageCursorRows` frames of 16 x 16 one under the other.
inline constexpr int kMessageCursorRows = 4;
Canvas MessageCursor();
/// The choice cursor: one frame of 3 x 3 pieces of 8 pixels, a soft gold highlight bar.
Canvas ChoiceCursor();

/// Inline icons of 24 x 24: 1 a star, 2 a lantern, 3 a charm, 4 a heart.
inline constexpr int kIconCount = 4;
Canvas Icon(int number);

/// A character shadow sheet: 3 x 4 cells of 32 x 16, each a soft dark ellipse.
Canvas ShadowSheet();
/// The memory stone's sheet, laid out as a character's: 3 x 4 cells of 32 x 48, glowing brighter with the pattern.
Canvas MemoryStoneSheet();

/// The pictures of the story: the lantern and the charm (128 x 128), the cave's crystal (160 x 160), the ending
/// (640 x 480), and the cave's panorama and fog (640 x 480 each).
Canvas LanternPicture();
Canvas CharmPicture();
Canvas CrystalPicture();
Canvas EndingPicture();
Canvas CavePanorama();
Canvas CaveFog();

}  // namespace art
