#pragma once

// Texture format indexes of shared images, their pixel layouts, and the creation settings of a graph.

#include "library/base/handle.h"
#include "library/graphics/graph.h"
#include "library/image/base_image.h"

namespace ReZev {

/// The texture format index (0..48) of a hardware image's format bytes.
[[nodiscard]] int GetTextureFormatIndex(const GRAPHFORMATDESC* desc);
/// The pixel layout of a texture format index; null for 0..5, 23 and indexes above 48. Built once.
[[nodiscard]] const COLORFORMAT* GetTextureFormatColorFormat(int index);
/// The layout of a plain colour texture with only these four settings; used for glyph pages.
[[nodiscard]] const COLORFORMAT* GetTextureFormatColorData(int alpha, int oneBitAlpha, int is32Bit, int drawValid);

/// Registers a handle type of the graphics core. 0 when the type is ready for handles, also when an earlier start
/// left it registered; -1 when its table cannot be made.
[[nodiscard]] int RegisterGraphicsHandleType(int type, int blockSize, int maximum, HandleInitCallback init,
                                             HandleDeleteCallback onDelete, const char16_t* typeName);
/// Registers the Graph handle type; nothing changes when it is registered already. 0 or -1 as above.
[[nodiscard]] int RegisterGraphHandleType();
/// The size of a ShadowMap handle; -1 for anything else.
[[nodiscard]] int GetShadowMapDimensions(HandleValue handle, int* width, int* height);

/// Fills a record from the current global creation settings.
void InitGraphCreateParam(GRAPHCREATEPARAM* param);
void InitRenderTargetCreateParam(GRAPHCREATEPARAM* param, int bitDepth, int alpha);
void InitGraphCreateParamDefault(GRAPHCREATEPARAM* param, int bitDepth, int alpha, int oneBitAlpha);

}  // namespace ReZev
