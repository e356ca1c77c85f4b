#include "game/picture/picture_text.h"

PictureTextHooks g_PictureTextHooks;

void MeasurePictureText(Game_TextBox& box, int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  (void)box.Measure(&width, &height);  // The line count is not wanted here.
}
