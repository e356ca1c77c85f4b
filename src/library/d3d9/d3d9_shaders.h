#pragma once

// The built-in shaders: their packed code (unpacked once per process), the light-combination tables, the base
// shaders made at every device start, the variant numbers of the 3D and model shaders, and the filter size table.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "library/archive/archive_reader.h"
#include "library/d3d9/d3d9_device.h"

namespace ReZev {

/// The packed code, made at build time: Base64 blobs of LZ streams, decoded in place once.
extern char g_D3D9BaseShaderBlob[];
extern char g_D3D9FilterSizeBlob[];
extern char g_D3D9FilterShaderBlob[];
extern char g_D3D9ModelShaderBlob[];

/// Light kinds: 0 none, 1 point, 2 spot, 3 directional. Categories: 0 none, 1 point or spot, 2 directional.
struct D3D9LightTables {
  std::array<uint16_t, 4096> six{};  // By six kinds in base 4; 84 numbered combinations.
  std::array<std::array<uint8_t, 6>, 84> six_kinds{};
  std::array<uint16_t, 64> three{};  // By three kinds; 20 combinations.
  std::array<std::array<uint8_t, 3>, 20> three_kinds{};
  std::array<uint16_t, 27> category{};  // By three categories in base 3; 10 combinations, kinds stored.
  std::array<std::array<uint8_t, 3>, 10> category_kinds{};
};

inline constexpr int kD3D9FilterEntries = 512;
/// The filter codes begin after the whole table of 512 sizes.
inline constexpr int kD3D9FilterCodeStart = 1024;

struct D3D9ShaderCode {
  std::array<bool, 3> decoded{};  // Per blob; the text is decoded in place, so only once per process.
  std::array<int64_t, 3> decoded_size{};
  bool unpacked = false;
  ArchiveReader base{};
  std::vector<uint8_t> base_block;
  std::vector<uint8_t> size_block;
  ArchiveReader filter{};
  std::vector<uint8_t> filter_block;
  std::array<const uint8_t*, kD3D9FilterEntries> filter_code{};
  std::array<uint16_t, kD3D9FilterEntries> filter_size{};
  D3D9LightTables lights;
};
extern D3D9ShaderCode g_D3D9ShaderCode;

/// Points each entry of the filter size table `block` with a size at its code, the codes following one another
/// in entry order from byte 1024; false (and nothing pointed at) when the codes would run past the block.
[[nodiscard]] bool Graphics_D3D9_FilterCodes_Derive(std::span<const uint8_t> block,
                                                    std::array<const uint8_t*, kD3D9FilterEntries>& codes,
                                                    std::array<uint16_t, kD3D9FilterEntries>& sizes);

struct D3D9BuiltInShaders {
  IDirect3DVertexShader9* base_2d = nullptr;
  std::array<std::array<IDirect3DPixelShader9*, 2>, 7> untextured{};  // [category][alpha channel]
  // [blend graph kind + 1][category][ignore colour][ignore texture alpha][alpha channel]
  std::array<std::array<std::array<std::array<std::array<IDirect3DPixelShader9*, 2>, 2>, 2>, 7>, 4> blend{};
  IDirect3DPixelShader9* mask = nullptr;
  std::array<IDirect3DPixelShader9*, 4> mask_channel{}, mask_reverse{};
  // Variant numbers of the last selection.
  int lit_vertex_base = 0, pixel_base = 0, sm3_vertex_base = 0, sm3_pixel_base = 0;
  int extra_lights = 0;
};
extern D3D9BuiltInShaders g_D3D9Shaders;

/// The model shader tables, in the order of the model code set: lit, unlit and outline vertex shaders; lit, unlit
/// and plain pixel shaders; the shadow-map vertex and pixel shaders; then the shader-model-3 vertex shaders and
/// pixel shaders (the family with the toon digits, and the standard one), the material-type pixel shaders (types 3
/// to 8 at their own index), the standard lit pixel shaders, and the single shadow-map pixel shader of the
/// standard family.
enum class D3D9ModelTable : uint8_t {
  LitVertex,
  UnlitVertex,
  OutlineVertex,
  LitPixel,
  UnlitPixel,
  PlainPixel,
  ShadowVertex,
  ShadowPixel,
  Sm3Vertex,
  Sm3Pixel,
  Sm3StandardPixel,
  MaterialPixel,
  StandardLitPixel,
  StandardShadowPixel
};
inline constexpr std::array<int, 14> kD3D9ModelTableSizes{3840, 12, 12, 7680, 4, 5, 3, 12, 48, 32256, 6720, 9, 1600, 1};

struct D3D9ModelShaders {
  bool decoded = false;  // The blob's text, decoded in place once a process.
  int64_t decoded_size = 0;
  bool unpacked = false;
  std::vector<uint8_t> block;
  std::array<std::vector<const uint8_t*>, kD3D9ModelTableSizes.size()> code;
  std::array<std::vector<uint16_t>, kD3D9ModelTableSizes.size()> size;
  std::array<std::vector<IDirect3DShader9*>, kD3D9ModelTableSizes.size()> objects;
};
extern D3D9ModelShaders g_D3D9ModelShaders;

/// Unpacks the model code set on first use; 1 when unpacked, 0 when not (nothing kept).
[[nodiscard]] int Graphics_D3D9_ShaderCode_Model_Unpack();
/// The table and slot a model code selects (vertex stage or pixel stage); false for a table without code.
[[nodiscard]] bool Graphics_D3D9_ModelShaderSlot(bool pixel, int code, D3D9ModelTable* table, int* slot);

/// Builds the light tables on the first call and unpacks the three blobs; 1 when unpacked (or already), 0 on
/// failure with nothing kept.
[[nodiscard]] int Graphics_D3D9_ShaderCode_Base_Unpack();
/// Closes and frees the unpacked code; the blobs stay decoded. Always 1.
[[nodiscard]] int Graphics_D3D9_ShaderCode_Base_Release();
/// Makes the base shaders and decides whether programmable shaders are used (`g_GraphicsCore`); always 1.
[[nodiscard]] int Graphics_D3D9_Shader_Base_Create();
/// Releases every built-in shader; 0.
[[nodiscard]] int Graphics_D3D9_Shader_ReleaseAll();

/// What the selection reads of the lights, fog and shadow maps.
struct D3D9ShaderSelectionInput {
  int lighting = 0;
  std::array<int, 6> kinds{};  // Kinds of lights 0..5 (0 when off).
  int shadow_maps = 0;         // Any of the three slots holds a handle.
  int drawing_shadow_map = 0;
  int fog = 0, fog_mode = 0;
};
void Graphics_D3D9_Shader_UpdateSelection(const D3D9ShaderSelectionInput& input);

/// The shader-model-3 table and slot of an index (vertex stage) or code (pixel stage); false when negative.
[[nodiscard]] bool Graphics_D3D9_ModelShaderSlotSm3(bool pixel, int code, D3D9ModelTable* table, int* slot);

/// Sets the model shader pair of the codes (a negative code leaves that stage alone), made on first use from the
/// model code set: the shader-model-3 pair of `sm3_vertex_index` and `sm3_pixel_code` while a light beyond the
/// first three is on and the pair is eligible (or when the ordinary pair cannot be made), else the ordinary pair.
/// 1 when set, 0 without programmable shaders or when a needed shader cannot be had.
[[nodiscard]] int Graphics_D3D9_Shader_SetupModel(int vertex_code, int sm3_vertex_index, int pixel_code,
                                                  int sm3_pixel_code);

/// The built-in textured pixel shader for an alpha source (0 vertex, 1 texture alpha, 2 transparent colour), a
/// blend category and the pixel-variant switch; null when shaders are not in use.
[[nodiscard]] IDirect3DPixelShader9* Graphics_D3D9_Shader_Textured(int alpha_source, int category, int variant);

}  // namespace ReZev
