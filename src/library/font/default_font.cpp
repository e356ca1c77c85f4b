// Until the font module is in place no font exists: nothing is drawn and every text is 0 pixels wide.
#include "library/font/default_font.h"

namespace ReZev {

int SetDefaultFontFace(const char*, int) { return -1; }
int SetDefaultFontSize(int) { return -1; }
int SetDefaultFontType(int) { return -1; }
int SetDefaultFontThickness(int) { return -1; }
int DrawTextWithDefaultFont(int, int, const char*, unsigned, unsigned) { return -1; }
int GetTextWidthWithDefaultFont(const char*, int, int) { return 0; }

}  // namespace ReZev
