#pragma once
// The mask screen: a byte plane over the draw screen through which drawing passes where its byte is 0. While
// masking is effective every drawing call draws into a work copy of the rectangle it may touch, and only the
// pixels whose mask byte is 0 are written back. Mask images (Mask handles) are stamped onto the plane. Main
// thread only.
#include <cstdint>

#include "library/base/handle.h"
#include "library/graphics/mem_img.h"

namespace ReZev {

/// What the mask module keeps.
struct MaskModuleState {
  int initialised;
  uint8_t* bytes;  // The plane, row after row; null while absent.
  int pitch;       // Width rounded up to a multiple of 4.
  int width, height;
  int created;
  int useMask;    // The last value given to SetMaskScreenEnable.
  int effective;  // useMask and created.
  MEMIMG workImage;
  int workImageValid;
  int bracketDepth;
  int areaPending;  // A bracket opened by model drawing is still open.
};
extern MaskModuleState g_MaskState;

/// The bytes of one mask image, after the handle's common head.
struct MASKDATA {
  HANDLEHEAD head;
  uint8_t* bytes;
  int pitch;
  int width, height;
};

[[nodiscard]] int InitializeMaskSystem();
[[nodiscard]] int TerminateMaskSystem();
/// Makes the plane, covering both the screen and the draw target, all 0, and switches masking on.
[[nodiscard]] int MakeMaskScreen();
[[nodiscard]] int ReleaseMaskScreen();
/// Fills the whole plane with 0xFF (`flag` non-zero: nothing passes) or 0.
[[nodiscard]] int PaintMaskScreen(int flag);
/// -1 while there is no plane.
[[nodiscard]] int SetMaskScreenEnable(int flag);
[[nodiscard]] int GetMaskScreenEnable();
/// Mode 0 AND, 1 OR, 2 copy; any other mode changes nothing. -1 for an invalid handle.
[[nodiscard]] int DrawMaskToMaskScreen(int x, int y, HandleValue mask, int mode);
[[nodiscard]] int GetMaskHandleSize(int* width, int* height, HandleValue mask);
/// Loads a mask from an image file (the first channel byte of each pixel); with `async` the load is queued and
/// the handle returned at once. -1 on failure.
[[nodiscard]] HandleValue LoadMaskWide(const char16_t* fileName, int async = 0);
/// `fileName` in the library's 8-bit char code; loads asynchronously when the library is set to.
[[nodiscard]] HandleValue LoadMaskFromFile(const char* fileName);
/// Deletes a handle of any type.
[[nodiscard]] int DeleteMaskHandle(HandleValue handle);
[[nodiscard]] int DeleteAllMasks();
/// The plane grows to at least `width` x `height`, keeping what it holds; nothing when `make` is 0.
[[nodiscard]] int CreateMaskScreenBuffers(int make, int width, int height);
[[nodiscard]] int ReleaseMaskScreenSurfaces();
[[nodiscard]] int RestoreMaskScreen();

/// Brackets one drawing call with the rectangle (right and bottom exclusive) it may touch; they nest, and only
/// the outermost pair copies pixels.
[[nodiscard]] int BeginMaskedDraw(int x1, int y1, int x2, int y2);
[[nodiscard]] int EndMaskedDraw(int x1, int y1, int x2, int y2);
/// Closes a bracket left open by model drawing.
void CloseMaskPendingArea();

}  // namespace ReZev
