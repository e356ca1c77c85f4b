// The Direct3D 9 model codes reach the slots whose descriptors carry the features of their digits: the codes are
// composed here from the back end's mixed-radix rules, and each descriptor is read back from the unpacked code set.
#include <gtest/gtest.h>

#include <string>

#include "library/d3d9/d3d9_shaders.h"

namespace ReZev {
namespace {

struct CodeCase {
  const char* what;
  bool pixel, sm3;
  int code;
  D3D9ModelTable table;
  const char* descriptor;
};

// W specular, G light categories (pixel / 2 % 10), V, U normal map, p3840 sub-texture mode; the shader-model-3 pixel
// codes take d1 (the six lights' combination) at 2, their digits from 168 on, and shadow maps at 80640.
const CodeCase kCases[] = {
    {"standard lit", true, false, 1 + 2 * 1 + 20 + 40 + 3840 * 3, D3D9ModelTable::StandardLitPixel,
     "model9.ps LIT=1 LIGHT_COUNT=3 SPECULAR=1 SUB_TEXTURE=1 SUB_MODE=3 NORMAL_MAP=1 TOON=0 SPECULAR_MAP=1 SHADOW=0"},
    {"standard lit, sub texture by alpha, shadows", true, false, 2 * 4 + 3840 * 4 + 19200 * 1,
     D3D9ModelTable::StandardLitPixel,
     "model9.ps LIT=1 LIGHT_COUNT=3 SPECULAR=0 SUB_TEXTURE=1 SUB_MODE=0 NORMAL_MAP=0 TOON=0 SPECULAR_MAP=0 SHADOW=1"},
    {"toon type 2 lit, sphere added", true, false, 2 * 3 + 80 + 160 + 320 + 1920, D3D9ModelTable::LitPixel,
     "model9.ps LIT=1 LIGHT_COUNT=3 SPECULAR=0 SUB_TEXTURE=0 SUB_MODE=0 NORMAL_MAP=0 TOON=2 SPHERE=1 "
     "TOON_DIFFUSE_MODULATE=0 TOON_SPECULAR_MODULATE=0 SPECULAR_MAP=0 SHADOW=0"},
    {"material type 5", true, false, 230400 * 5 + 2 * 3, D3D9ModelTable::MaterialPixel,
     "model9.ps LIT=0 MATERIAL_TYPE=5"},
    {"standard into a shadow map", true, false, 76800 + 2 * 1 + 40, D3D9ModelTable::StandardShadowPixel,
     "model9.ps SHADOW_MAP=1"},
    {"shader-model-3 toon type 1, both gradations modulating, shadows", true, true,
     161280 + 1 + 2 * 5 + 168 + 1344 + 2688 + 80640, D3D9ModelTable::Sm3Pixel,
     "model9.ps LIT=1 LIGHT_COUNT=6 SPECULAR=1 SUB_TEXTURE=0 SUB_MODE=0 NORMAL_MAP=0 TOON=1 SPHERE=0 "
     "TOON_DIFFUSE_MODULATE=1 TOON_SPECULAR_MODULATE=1 SPECULAR_MAP=0 SHADOW=1"},
    {"shader-model-3 standard", true, true, 2 * 7 + 168 + 336 + 16128 * 2, D3D9ModelTable::Sm3StandardPixel,
     "model9.ps LIT=1 LIGHT_COUNT=6 SPECULAR=0 SUB_TEXTURE=1 SUB_MODE=2 NORMAL_MAP=1 TOON=0 SPECULAR_MAP=1 SHADOW=0"},
    {"shader-model-3 vertex", false, true, 2 + 4 * (1 + 2 * 2) + 24, D3D9ModelTable::Sm3Vertex,
     "model9.vs KIND=2 NORMAL_MAP=1 FOG=2 SHADOW=1"},
};

TEST(ModelShaderCodes, EachCodeReachesTheDescriptorOfItsDigits) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Model_Unpack(), 1);
  const auto& m = g_D3D9ModelShaders;
  for (const CodeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    D3D9ModelTable table{};
    int slot = -1;
    ASSERT_TRUE(c.sm3 ? Graphics_D3D9_ModelShaderSlotSm3(c.pixel, c.code, &table, &slot)
                      : Graphics_D3D9_ModelShaderSlot(c.pixel, c.code, &table, &slot));
    ASSERT_EQ(table, c.table);
    const auto t = static_cast<size_t>(table);
    ASSERT_LT(static_cast<size_t>(slot), m.code[t].size());
    const uint8_t* code = m.code[t][static_cast<size_t>(slot)];
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(code), m.size[t][static_cast<size_t>(slot)]), c.descriptor);
  }
  (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
}

}  // namespace
}  // namespace ReZev
