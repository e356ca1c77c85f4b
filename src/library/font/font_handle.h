#pragma once

namespace ReZev {

/// What a new font handle is made from.
struct FontCreateParams {
  int size;
  int thickness;
  int font_type;
  int charset;
  int edge_size;
  int italic;
};

void InitFontCreateParams(FontCreateParams* params);
/// Null `face` is the default face; -1 `reuse` makes a new handle. The handle, or -1.
int CreateFontHandleFromWideName(const FontCreateParams* params, const char16_t* face, int size, int thickness,
                                 int font_type, int charset, int edge_size, int italic, int reuse, int async);
/// Registers an int that the font sets when it is deleted, and clears it now. -2 is the default font.
int SetFontLostFlag(int font, int* flag);
int DrawWideTextToHandle(int x, int y, const char16_t* text, int length, unsigned color, int font, unsigned edge_color,
                         int vertical);
/// Length 0 measures up to the terminator.
int GetWideTextWidthToHandle(const char16_t* text, int length, int maximum_length, int font, int vertical);

}  // namespace ReZev
