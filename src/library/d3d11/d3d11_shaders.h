#pragma once

// The Direct3D 11 back end's built-in shaders. Their code is kept in the program as four packed code sets and an
// archive of shader files (made at build time, Base64 text of LZ streams); a set is unpacked on first need into
// tables of `SHADERCODEINFO`, one per shader group, in the group orders below. A code is a shader descriptor
// (d3d11_pipeline.h); an entry of size 0 is a shader that is not built and stays null.

#include <array>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

struct SHADERDATA;
struct ArchiveReader;

/// One unpacked shader: its code and size, null and 0 while absent.
struct SHADERCODEINFO {
  const void* code;
  uint32_t size;
};

/// The base set: 258 shaders.
struct D3D11BASESHADERCODE {
  std::array<SHADERCODEINFO, 7> standardVertex;    // By vertex kind.
  std::array<SHADERCODEINFO, 14> untexturedPixel;  // [category x 2 + alpha test]
  std::array<SHADERCODEINFO, 224> texturedPixel;   // [group x 56 + category x 8 + variant x 4 + depth x 2 + alpha]
  SHADERCODEINFO maskPixel;
  SHADERCODEINFO reverseMaskPixel;
  std::array<SHADERCODEINFO, 4> maskPixels;
  std::array<SHADERCODEINFO, 4> reverseMaskPixels;
  SHADERCODEINFO copyVertex;
  SHADERCODEINFO copyVertex8;
  SHADERCODEINFO copyPixel;
};
/// Groups of `texturedPixel`: plain texture, then blend textures of kinds 0, 1 and 2.
inline constexpr int kD3D11TexturedGroupSize = 56;

/// The 3D-drawing set: 2822 shaders.
struct D3D11NORMAL3DSHADERCODE {
  std::array<SHADERCODEINFO, 8> pixelLightingVertex;  // [fog + 4 x shadow]
  std::array<SHADERCODEINFO, 2352>
      pixelLightingPixel;  // [variant + 2 x (blend + 7 x (six-light number + 84 x shadow))]
  std::array<SHADERCODEINFO, 2> shadowMapVertex;
  std::array<SHADERCODEINFO, 4> unlitVertex;             // [fog]
  std::array<SHADERCODEINFO, 160> vertexLightingVertex;  // [three-light number + 20 x (fog + 4 x shadow)]
  std::array<SHADERCODEINFO, 2> shadowMapPixel;          // [variant]
  std::array<SHADERCODEINFO, 14> unlitPixel;             // [variant + 2 x blend]
  std::array<SHADERCODEINFO, 280> vertexLightingPixel;   // [variant + 2 x (blend + 7 x (class number + 10 x shadow))]
};

inline constexpr int kD3D11BaseShaderCount = 258;
inline constexpr int kD3D11FilterSizeCount = 512;
inline constexpr int kD3D11Normal3DShaderCount = 2822;
inline constexpr int kD3D11ModelShaderCount = 2476;

/// The unpacked tables; all null until their set is unpacked.
extern D3D11BASESHADERCODE g_D3D11BaseShaderCode;
extern D3D11NORMAL3DSHADERCODE g_D3D11Normal3DShaderCode;
/// The model set in its 18 groups' order, for the model module.
extern std::array<SHADERCODEINFO, kD3D11ModelShaderCount> g_D3D11ModelShaderCode;
/// The graph filters' sizes and their code entries.
extern std::array<SHADERCODEINFO, kD3D11FilterSizeCount> g_D3D11FilterShaderCode;
/// The archive of shader files, open while the base set is unpacked.
[[nodiscard]] ArchiveReader* Graphics_D3D11_ShaderFileArchive();

/// The light-combination numbers: six non-increasing light kinds (0 off, 1 point, 2 spot, 3 directional) give 0 to
/// 83; three give 0 to 19; three light classes (0 none, 1 point or spot, 2 directional) give 0 to 9.
[[nodiscard]] int Graphics_D3D11_LightCombination6(const int kinds[6]);
[[nodiscard]] int Graphics_D3D11_LightCombination3(const int kinds[3]);
[[nodiscard]] int Graphics_D3D11_LightClassCombination3(const int kinds[3]);

/// 1 on success (also when already done), 0 on failure.
[[nodiscard]] int Graphics_D3D11_ShaderCode_Base_Unpack();
[[nodiscard]] int Graphics_D3D11_ShaderCode_Normal3D_Unpack();
[[nodiscard]] int Graphics_D3D11_ShaderCode_Model_Unpack();
/// Always 1.
[[nodiscard]] int Graphics_D3D11_ShaderCode_Base_Release();
/// Frees all three code sets; their Base64 text stays decoded.
void Graphics_D3D11_ShaderCode_ReleaseAll();

/// The device objects of the base set, made at start-up; null where the code is absent.
struct D3D11BASESHADERS {
  std::array<ID3D11VertexShader*, 7> standardVertex;
  std::array<ID3D11PixelShader*, 14> untexturedPixel;
  std::array<ID3D11PixelShader*, 224> texturedPixel;
  ID3D11PixelShader* maskPixel;
  ID3D11PixelShader* reverseMaskPixel;
  std::array<ID3D11PixelShader*, 4> maskPixels;
  std::array<ID3D11PixelShader*, 4> reverseMaskPixels;
  ID3D11VertexShader* copyVertex;
  ID3D11VertexShader* copyVertex8;
  ID3D11PixelShader* copyPixel;
};
extern D3D11BASESHADERS g_D3D11BaseShaders;

/// Releases every built-in shader object, unpacks the base code and makes the base objects; 0 or -1.
[[nodiscard]] int Graphics_D3D11_Shader_Base_Create();
/// Unbinds and releases every built-in shader object; 0, -1 without a device.
[[nodiscard]] int Graphics_D3D11_Shader_ReleaseAll();

/// What the 3D shader choice reads beside the state cache, kept by the draw preparation and the graphics core.
struct D3D11SHADER3DINPUTS {
  int32_t blendMode;          // The draw cache's.
  int32_t alphaChannel;       // The draw cache's alpha-channel switch.
  int32_t transparentColour;  // The draw cache's transparent-colour switch.
  int32_t hasDrawTexture;
  int32_t drawTargetAlpha;   // The draw target has an alpha channel.
  int32_t shadowMapsSet;     // Shadow maps set for drawing.
  int32_t drawingShadowMap;  // Drawing into a shadow map.
  int32_t enabledLights;
  int32_t pixelVariant;  // 0 or 1, as the blend refresh keeps it.
  int32_t pixelSwitch3D;
};
extern D3D11SHADER3DINPUTS g_D3D11Shader3DInputs;
/// Writes the 3D pixel switch into the pixel base buffer.
[[nodiscard]] int Graphics_D3D11_SetDrawPixelSwitch3D(int on);

/// The vertex and pixel shader of an ordinary 3D draw, made on first use and bound; 1, or 0 when one cannot be
/// made (its code is absent or its creation fails).
[[nodiscard]] int Graphics_D3D11_Shader_Normal3DDraw_Setup();
/// The code entries `Graphics_D3D11_Shader_Normal3DDraw_Setup` would choose now.
void Graphics_D3D11_Shader_Normal3DChoice(const SHADERCODEINFO** vertex, const SHADERCODEINFO** pixel);

/// 0, or -(i + 1) when entry i fails (creation stops there).
[[nodiscard]] int Graphics_D3D11_CreateVertexShaders(const SHADERCODEINFO* codes, ID3D11VertexShader** shaders,
                                                     int count);
/// 0, or -1 at the first failure.
[[nodiscard]] int Graphics_D3D11_CreatePixelShaders(const SHADERCODEINFO* codes, ID3D11PixelShader** shaders,
                                                    int count);
/// 1 when the alpha test is on with another comparison than "greater".
[[nodiscard]] int Graphics_D3D11_NeedAlphaTestShader(int enable, int function);

/// A Shader handle's device object from its code (kind 0 vertex, 1 pixel, 2 geometry); 0 or -1.
[[nodiscard]] int Graphics_D3D11_UserShader_Create(int handle, int kind, const void* code, int size, int freeCode,
                                                   int async);
[[nodiscard]] int Graphics_D3D11_UserShader_Release(SHADERDATA* shader);

}  // namespace ReZev
