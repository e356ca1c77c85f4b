// Interim bodies until the font module lands: no font can be made or drawn.
#include "library/font/font_handle.h"

namespace ReZev {

void InitFontCreateParams(FontCreateParams* params) {
  if (params) *params = FontCreateParams{16, 6, 0, -1, -1, 0};
}
int CreateFontHandleFromWideName(const FontCreateParams*, const char16_t*, int, int, int, int, int, int, int, int) {
  return -1;
}
int SetFontLostFlag(int, int*) { return -1; }
int DrawWideTextToHandle(int, int, const char16_t*, int, unsigned, int, unsigned, int) { return -1; }
int GetWideTextWidthToHandle(const char16_t*, int, int, int, int) { return 0; }

}  // namespace ReZev
