#pragma once

// Numbers of the Direct3D 9 states, arguments and operations as the back end's tables store them.

#include <cstdint>

namespace ReZev {

/// Texture-stage argument sources, with the two modifier bits.
namespace D3DTA {
inline constexpr int DIFFUSE = 0, CURRENT = 1, TEXTURE = 2, TFACTOR = 3, SPECULAR = 4, TEMP = 5;
inline constexpr int SELECTMASK = 0xf, COMPLEMENT = 0x10, ALPHAREPLICATE = 0x20;
}  // namespace D3DTA

/// Texture-stage operations.
namespace D3DTOP {
inline constexpr int DISABLE = 1, SELECTARG1 = 2, SELECTARG2 = 3, MODULATE = 4, MODULATE2X = 5, MODULATE4X = 6, ADD = 7,
                     ADDSIGNED = 8, ADDSIGNED2X = 9, SUBTRACT = 10, ADDSMOOTH = 11, BLENDDIFFUSEALPHA = 12,
                     BLENDTEXTUREALPHA = 13, BLENDFACTORALPHA = 14, BLENDTEXTUREALPHAPM = 15, BLENDCURRENTALPHA = 16;
}  // namespace D3DTOP

namespace D3DBLEND {
inline constexpr int ZERO = 1, ONE = 2, SRCCOLOR = 3, INVSRCCOLOR = 4, SRCALPHA = 5, INVSRCALPHA = 6, DESTALPHA = 7,
                     INVDESTALPHA = 8, DESTCOLOR = 9, INVDESTCOLOR = 10, SRCALPHASAT = 11;
}  // namespace D3DBLEND

namespace D3DBLENDOP {
inline constexpr int ADD = 1, SUBTRACT = 2, REVSUBTRACT = 3, MIN = 4, MAX = 5;
}  // namespace D3DBLENDOP

namespace D3DCMP {
inline constexpr int NEVER = 1, LESS = 2, EQUAL = 3, LESSEQUAL = 4, GREATER = 5, NOTEQUAL = 6, GREATEREQUAL = 7,
                     ALWAYS = 8;
}  // namespace D3DCMP

/// Render states by number.
namespace D3DRS {
inline constexpr int ZENABLE = 7, FILLMODE = 8, SHADEMODE = 9, ZWRITEENABLE = 14, ALPHATESTENABLE = 15, SRCBLEND = 19,
                     DESTBLEND = 20, CULLMODE = 22, ZFUNC = 23, ALPHAREF = 24, ALPHAFUNC = 25, DITHERENABLE = 26,
                     ALPHABLENDENABLE = 27, FOGENABLE = 28, SPECULARENABLE = 29, FOGCOLOR = 34, FOGTABLEMODE = 35,
                     FOGSTART = 36, FOGEND = 37, FOGDENSITY = 38, TEXTUREFACTOR = 60, LIGHTING = 137, AMBIENT = 139,
                     FOGVERTEXMODE = 140, NORMALIZENORMALS = 143, DIFFUSEMATERIALSOURCE = 145,
                     SPECULARMATERIALSOURCE = 146, AMBIENTMATERIALSOURCE = 147, BLENDOP = 171, DEPTHBIAS = 195,
                     SEPARATEALPHABLENDENABLE = 206, SRCBLENDALPHA = 207, DESTBLENDALPHA = 208, BLENDOPALPHA = 209;
inline constexpr int kCount = 256;
}  // namespace D3DRS

/// Texture-stage states by number.
namespace D3DTSS {
inline constexpr int COLOROP = 1, COLORARG1 = 2, COLORARG2 = 3, ALPHAOP = 4, ALPHAARG1 = 5, ALPHAARG2 = 6,
                     TEXCOORDINDEX = 11, TEXTURETRANSFORMFLAGS = 24, RESULTARG = 28;
inline constexpr int kCount = 33;
}  // namespace D3DTSS
/// TEXTURETRANSFORMFLAGS: how many transformed components a stage keeps, and whether it divides by the last.
inline constexpr uint32_t kD3DTTFF_DISABLE = 0, kD3DTTFF_COUNT3 = 3, kD3DTTFF_PROJECTED = 256;

/// Sampler states by number.
namespace D3DSAMP {
inline constexpr int ADDRESSU = 1, ADDRESSV = 2, ADDRESSW = 3, MAGFILTER = 5, MINFILTER = 6, MIPFILTER = 7,
                     MAXANISOTROPY = 10;
inline constexpr int kCount = 14;
}  // namespace D3DSAMP

namespace D3DTADDRESS {
inline constexpr int WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4;
}
namespace D3DTEXF {
inline constexpr int NONE = 0, POINT = 1, LINEAR = 2, ANISOTROPIC = 3;
}
namespace D3DCULL {
inline constexpr int NONE = 1, CW = 2, CCW = 3;
}
namespace D3DSHADE {
inline constexpr int FLAT = 1, GOURAUD = 2;
}

/// Flexible vertex format bits.
namespace D3DFVF {
inline constexpr uint32_t XYZ = 0x2, XYZRHW = 0x4, POSITION_MASK = 0x400e, NORMAL = 0x10, DIFFUSE = 0x40,
                          SPECULAR = 0x80, TEXCOUNT_SHIFT = 8, TEXCOUNT_MASK = 0xf00;
}

enum class D3DPRIMITIVETYPE : uint32_t {
  POINTLIST = 1,
  LINELIST = 2,
  LINESTRIP = 3,
  TRIANGLELIST = 4,
  TRIANGLESTRIP = 5,
  TRIANGLEFAN = 6
};

}  // namespace ReZev
