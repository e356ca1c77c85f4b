#pragma once

namespace ReZev {

/// The default font's settings; each re-creates the font when fonts are started, else marks it for that.
/// `face` is in the API char code; -1 selects the library's default for charset, size (16), type and thickness (6).
[[nodiscard]] int SetDefaultFontFace(const char* face, int charset);
[[nodiscard]] int SetDefaultFontFaceWide(const char16_t* face, int charset);
/// Any negative size is 16.
[[nodiscard]] int SetDefaultFontSize(int size);
[[nodiscard]] int SetDefaultFontType(int type);
[[nodiscard]] int SetDefaultFontThickness(int thickness);
[[nodiscard]] int SetDefaultFontSpacing(int spacing);
/// The default font's whole state at once; negative size, thickness, type and edge size are the defaults, and an
/// edge size above 1 adds the edge to the type.
[[nodiscard]] int SetDefaultFontState(const char16_t* face, int size, int thickness, int type, int charset,
                                      int edge_size, int italic);
/// Makes the default font when a setting changed since it was made; at once otherwise. 0 or -1.
[[nodiscard]] int CreateDefaultFont();
/// The default font, made first when needed; -1 when none can be made.
[[nodiscard]] int GetDefaultFontHandle();

/// Draws `text` (API char code) with the default font. -1 on failure.
[[nodiscard]] int DrawTextWithDefaultFont(int x, int y, const char* text, unsigned color, unsigned edge_color);
/// The drawn width in pixels of `length` bytes of `text` with the default font.
[[nodiscard]] int GetTextWidthWithDefaultFont(const char* text, int length, int vertical);

}  // namespace ReZev
