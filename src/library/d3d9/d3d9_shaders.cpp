#include "library/d3d9/d3d9_shaders.h"

#include <cstring>
#include <span>
#include <string>

#include "library/archive/archive_decode.h"
#include "library/base/log.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

D3D9ShaderCode g_D3D9ShaderCode;
D3D9BuiltInShaders g_D3D9Shaders;
D3D9ModelShaders g_D3D9ModelShaders;

namespace {

void BuildLightTables(D3D9LightTables& t) {
  int n = 0;
  for (int k1 = 0; k1 <= 3; ++k1)
    for (int k2 = 0; k2 <= k1; ++k2)
      for (int k3 = 0; k3 <= k2; ++k3)
        for (int k4 = 0; k4 <= k3; ++k4)
          for (int k5 = 0; k5 <= k4; ++k5)
            for (int k6 = 0; k6 <= k5; ++k6) {
              t.six[static_cast<size_t>(((((k1 * 4 + k2) * 4 + k3) * 4 + k4) * 4 + k5) * 4 + k6)] =
                  static_cast<uint16_t>(n);
              t.six_kinds[static_cast<size_t>(n++)] = {static_cast<uint8_t>(k1), static_cast<uint8_t>(k2),
                                                       static_cast<uint8_t>(k3), static_cast<uint8_t>(k4),
                                                       static_cast<uint8_t>(k5), static_cast<uint8_t>(k6)};
            }
  n = 0;
  for (int k1 = 0; k1 <= 3; ++k1)
    for (int k2 = 0; k2 <= k1; ++k2)
      for (int k3 = 0; k3 <= k2; ++k3) {
        t.three[static_cast<size_t>((k1 * 4 + k2) * 4 + k3)] = static_cast<uint16_t>(n);
        t.three_kinds[static_cast<size_t>(n++)] = {static_cast<uint8_t>(k1), static_cast<uint8_t>(k2),
                                                   static_cast<uint8_t>(k3)};
      }
  constexpr uint8_t kKindOfCategory[] = {0, 1, 3};
  n = 0;
  for (int c1 = 0; c1 <= 2; ++c1)
    for (int c2 = 0; c2 <= c1; ++c2)
      for (int c3 = 0; c3 <= c2; ++c3) {
        t.category[static_cast<size_t>((c1 * 3 + c2) * 3 + c3)] = static_cast<uint16_t>(n);
        t.category_kinds[static_cast<size_t>(n++)] = {kKindOfCategory[c1], kKindOfCategory[c2], kKindOfCategory[c3]};
      }
}

// Decodes a blob's Base64 once, in place, then its LZ stream into a new block.
[[nodiscard]] bool Unpack(char* blob, bool& decoded, int64_t& decoded_size, std::vector<uint8_t>& block) {
  if (!decoded) {
    decoded = true;
    const size_t length = std::strlen(blob);
    decoded_size = DecodeBase64Blob({blob, length}, blob, length);
  }
  if (decoded_size < 0) return false;
  const std::span<const uint8_t> packed{reinterpret_cast<const uint8_t*>(blob), static_cast<size_t>(decoded_size)};
  const int64_t size = DecodeArchiveLZ(packed, {});
  if (size < 0) return false;
  block.assign(static_cast<size_t>(size), 0);
  return DecodeArchiveLZ(packed, block) == size;
}

void FreeBlocks(D3D9ShaderCode& code) {
  code.base_block = {};
  code.size_block = {};
  code.filter_block = {};
  code.filter_code.fill(nullptr);
  code.filter_size.fill(0);
}

template <typename T>
void Drop(T*& object) {
  if (object) (void)D3DApi_Release(object);  // The reference count left is the other holders' business.
  object = nullptr;
}

// Creates a shader from a file of the base archive; a missing file leaves it null and succeeds.
[[nodiscard]] bool CreateFromArchive(const std::string& name, bool pixel, IDirect3DShader9** out) {
  uint32_t position = 0, size = 0;
  auto& code = g_D3D9ShaderCode;
  // The names are plain ASCII, the same in every code page: they are looked up in the archive's own.
  if (GetArchiveFileLocation(code.base, code.base.code_page, name.c_str(), &position, &size) < 0) return true;
  const auto* image = static_cast<const uint8_t*>(GetArchiveMemoryImage(code.base));
  const HRESULT result = pixel ? D3D9Api_CreatePixelShader(image + position, size, out)
                               : D3D9Api_CreateVertexShader(image + position, size, out);
  return result == kD3D_OK;
}

[[nodiscard]] bool CreateBaseShaders() {
  auto& s = g_D3D9Shaders;
  if (!CreateFromArchive("Base2DVertexShader.vso", false, &s.base_2d)) {
    (void)LogWriteUtf16(u"２Ｄ描画用基本頂点シェーダーオブジェクトの作成に失敗しました\n");
    return false;
  }
  for (int type = 0; type < 7; ++type)
    for (int ach = 0; ach < 2; ++ach) {
      const std::string name = "ps_nonetex_type" + std::to_string(type) + "_ach" + std::to_string(ach) + ".pso";
      if (!CreateFromArchive(name, true, &s.untextured[static_cast<size_t>(type)][static_cast<size_t>(ach)])) {
        (void)LogWriteUtf16(u"基本シェーダーオブジェクトの作成に失敗しました\n");
        return false;
      }
    }
  for (int b = 0; b < 4; ++b)
    for (int t = 0; t < 7; ++t)
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i)
          for (int a = 0; a < 2; ++a) {
            const std::string name = "ps_blend" + std::to_string(b) + "_type" + std::to_string(t) + "_igcolor" +
                                     std::to_string(c) + "_igtalpha" + std::to_string(i) + "_ach" + std::to_string(a) +
                                     ".pso";
            auto& slot = s.blend[static_cast<size_t>(b)][static_cast<size_t>(t)][static_cast<size_t>(c)]
                                [static_cast<size_t>(i)][static_cast<size_t>(a)];
            if (!CreateFromArchive(name, true, &slot)) {
              (void)LogWriteUtf16(u"基本シェーダーオブジェクトの作成に失敗しました\n");
              return false;
            }
          }
  const char* channels[] = {"a", "r", "g", "b"};
  bool ok = CreateFromArchive("ps_mask_blend.pso", true, &s.mask);
  for (size_t i = 0; i < 4 && ok; ++i) {
    const std::string c = channels[i];
    ok = CreateFromArchive("ps_mask_blend_use_grhandle_ch" + c + ".pso", true, &s.mask_channel[i]) &&
         CreateFromArchive("ps_mask_blend_use_grhandle_ch" + c + "_reverse.pso", true, &s.mask_reverse[i]);
  }
  if (!ok) (void)LogWriteUtf16(u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
  return ok;
}

}  // namespace

bool Graphics_D3D9_FilterCodes_Derive(std::span<const uint8_t> block,
                                      std::array<const uint8_t*, kD3D9FilterEntries>& codes,
                                      std::array<uint16_t, kD3D9FilterEntries>& sizes) {
  codes.fill(nullptr);
  sizes.fill(0);
  if (block.size() < static_cast<size_t>(kD3D9FilterCodeStart)) return false;
  size_t at = kD3D9FilterCodeStart;
  for (size_t k = 0; k < kD3D9FilterEntries; ++k) {
    const auto size = static_cast<uint16_t>(block[2 * k] | (block[2 * k + 1] << 8));
    if (size == 0) continue;
    if (at + size > block.size()) {  // A table whose codes run past its block is refused whole.
      codes.fill(nullptr);
      sizes.fill(0);
      return false;
    }
    codes[k] = block.data() + at;
    sizes[k] = size;
    at += size;
  }
  return true;
}

int Graphics_D3D9_ShaderCode_Base_Unpack() {
  auto& code = g_D3D9ShaderCode;
  if (code.unpacked) return 1;
  code.lights = D3D9LightTables{};
  BuildLightTables(code.lights);
  FreeBlocks(code);
  bool ok = Unpack(g_D3D9BaseShaderBlob, code.decoded[0], code.decoded_size[0], code.base_block);
  if (ok) {
    InitArchiveReader(code.base);
    ok = OpenArchiveFromMemory(code.base, code.base_block.data(), code.base_block.size(), 0, 0, nullptr, nullptr) == 0;
  }
  ok = ok && Unpack(g_D3D9FilterSizeBlob, code.decoded[1], code.decoded_size[1], code.size_block) &&
       Graphics_D3D9_FilterCodes_Derive(code.size_block, code.filter_code, code.filter_size);
  ok = ok && Unpack(g_D3D9FilterShaderBlob, code.decoded[2], code.decoded_size[2], code.filter_block);
  if (ok) {
    InitArchiveReader(code.filter);
    ok = OpenArchiveFromMemory(code.filter, code.filter_block.data(), code.filter_block.size(), 0, 0, nullptr,
                               nullptr) == 0;
    if (!ok) CloseArchiveReader(code.base);
  }
  if (!ok) {
    FreeBlocks(code);
    return 0;
  }
  code.unpacked = true;
  return 1;
}

namespace {

void FreeModelCode() {
  auto& m = g_D3D9ModelShaders;
  m.block = {};
  for (auto& table : m.code) table.clear();
  for (auto& table : m.size) table.clear();
  m.unpacked = false;
}

}  // namespace

int Graphics_D3D9_ShaderCode_Model_Unpack() {
  auto& m = g_D3D9ModelShaders;
  if (m.unpacked) return 1;
  if (!Unpack(g_D3D9ModelShaderBlob, m.decoded, m.decoded_size, m.block)) {
    FreeModelCode();
    return 0;
  }
  size_t entries = 0;
  for (const int count : kD3D9ModelTableSizes) entries += static_cast<size_t>(count);
  size_t at = entries * 2, entry = 0;
  if (m.block.size() < at) {
    FreeModelCode();
    return 0;
  }
  for (size_t t = 0; t < m.code.size(); ++t) {
    const auto count = static_cast<size_t>(kD3D9ModelTableSizes[t]);
    m.code[t].assign(count, nullptr);
    m.size[t].assign(count, 0);
    if (m.objects[t].size() != count) m.objects[t].assign(count, nullptr);
    for (size_t k = 0; k < count; ++k, ++entry) {
      const auto size = static_cast<uint16_t>(m.block[2 * entry] | (m.block[2 * entry + 1] << 8));
      if (size == 0) continue;
      if (at + size > m.block.size()) {  // Codes that run past their block are refused whole.
        FreeModelCode();
        return 0;
      }
      m.code[t][k] = m.block.data() + at;
      m.size[t][k] = size;
      at += size;
    }
  }
  m.unpacked = true;
  return 1;
}

int Graphics_D3D9_ShaderCode_Base_Release() {
  FreeModelCode();
  auto& code = g_D3D9ShaderCode;
  if (!code.unpacked) return 1;
  CloseArchiveReader(code.base);
  CloseArchiveReader(code.filter);
  FreeBlocks(code);
  code.unpacked = false;
  return 1;
}

int Graphics_D3D9_Shader_ReleaseAll() {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  // Through the state cache, so that it holds no shader that is about to go.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_ClearVertexShader(0);
  (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  auto& s = g_D3D9Shaders;
  Drop(s.base_2d);
  for (auto& row : s.untextured)
    for (auto*& shader : row) Drop(shader);
  for (auto& b : s.blend)
    for (auto& t : b)
      for (auto& c : t)
        for (auto& i : c)
          for (auto*& shader : i) Drop(shader);
  Drop(s.mask);
  for (size_t i = 0; i < 4; ++i) {
    Drop(s.mask_channel[i]);
    Drop(s.mask_reverse[i]);
  }
  for (auto& table : g_D3D9ModelShaders.objects)
    for (auto*& shader : table) Drop(shader);
  return 0;
}

int Graphics_D3D9_Shader_Base_Create() {
  (void)Graphics_D3D9_Shader_ReleaseAll();  // Tear-down goes on whatever one release reports.
  g_GraphicsCore.GraphicsShaderValid = 0;
  if (D3D9Api_ShaderVersion() >= 0x200) {
    g_GraphicsCore.GraphicsShaderValid = 1;
    if (!Graphics_D3D9_ShaderCode_Base_Unpack()) {
      (void)LogWriteUtf16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
      g_GraphicsCore.GraphicsShaderValid = 0;
    } else if (!CreateBaseShaders()) {
      g_GraphicsCore.GraphicsShaderValid = 0;
    }
  }
  (void)LogWriteUtf16(g_GraphicsCore.GraphicsShaderValid ? u"プログラマブルシェーダーを使用します\n"
                                                         : u"プログラマブルシェーダーを使用しません\n");
  const float vertex_base[4] = {0.0f, 1.0f, 0.0f, 0.0f}, pixel_base[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 0, 0, 0, vertex_base, 1, 1);
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 3, 0, 0, pixel_base, 1, 1);
  return 1;
}

void Graphics_D3D9_Shader_UpdateSelection(const D3D9ShaderSelectionInput& in) {
  if (!g_GraphicsCore.GraphicsShaderValid) return;
  const auto& t = g_D3D9ShaderCode.lights;
  std::array<int, 6> k{};
  for (size_t i = 0; i < 6; ++i) k[i] = in.lighting ? in.kinds[i] & 3 : 0;
  auto& s = g_D3D9Shaders;
  s.extra_lights = k[3] || k[4] || k[5] ? 1 : 0;
  const int shadow = in.shadow_maps ? 1 : 0;
  const int kk = shadow + 4 * (in.drawing_shadow_map ? 1 : 0);
  const int fog = in.fog ? in.fog_mode & 3 : 0;
  auto category = [](int kind) { return kind == 3 ? 2 : kind == 0 ? 0 : 1; };
  s.lit_vertex_base = 2 * (t.three[static_cast<size_t>((k[0] * 4 + k[1]) * 4 + k[2])] + 20 * (fog + 24 * kk));
  s.pixel_base =
      2 * (t.category[static_cast<size_t>((category(k[0]) * 3 + category(k[1])) * 3 + category(k[2]))] + 9600 * kk);
  s.sm3_vertex_base = fog + 24 * shadow;
  s.sm3_pixel_base =
      2 * t.six[static_cast<size_t>(((((k[0] * 4 + k[1]) * 4 + k[2]) * 4 + k[3]) * 4 + k[4]) * 4 + k[5])] +
      80640 * shadow;
}

// A model code is mixed-radix. Vertex code a: f = a / 3840 % 3 (1 drawing a shadow map, 2 outline), h = a / 320 % 3
// (vertex kind), g = a / 40 % 4 (fog mode), e = a / 2 % 20 (light combination), p160 = a / 160 % 2 (normal map),
// p960 = a / 960 % 2 (shadow maps in use), s = a / 1920 % 2 (forced to 1: the device has shader model 3).
// Pixel code c: t = c / 230400 % 9 (material types 3 to 8), H = c / 76800 % 3 (1 drawing a shadow map), M forced to
// 1, O = c / 19200 % 2 (shadow maps in use), G = c / 2 % 10 (light categories), and the model's digits: W = c % 2
// specular, V = c / 20 % 2, U = c / 40 % 2 normal map, and p1920 = 1 for the family with the toon digits (p80 toon
// type 2, p160 toon, p320 sub-texture, sphere or specular-gradation mode, p960 specular map, V sub texture or the
// diffuse gradation's mode) or 0 for standard materials (p3840 sub-texture mode, V specular map).
bool Graphics_D3D9_ModelShaderSlot(bool pixel, int code, D3D9ModelTable* table, int* slot) {
  if (code < 0) return false;
  if (!pixel) {
    const int f = code / 3840 % 3, h = code / 320 % 3, g = code / 40 % 4, e = code / 2 % 20;
    if (f == 2) {
      *table = D3D9ModelTable::OutlineVertex, *slot = h * 4 + g;
      return true;
    }
    if (f == 1) {
      *table = D3D9ModelTable::ShadowVertex, *slot = h;
      return true;
    }
    if (e == 0) {
      *table = D3D9ModelTable::UnlitVertex, *slot = h * 4 + g;
      return true;
    }
    const int a0 = code % 2, p160 = code / 160 % 2, p960 = code / 960 % 2, s = 1;
    *table = D3D9ModelTable::LitVertex;
    *slot = a0 + 2 * (e + 20 * (g + 4 * (p160 + 2 * (h + 3 * (p960 + 2 * s)))));
    return true;
  }
  const int t = code / 230400 % 9, H = code / 76800 % 3, M = 1, O = code / 19200 % 2;
  const int G = code / 2 % 10, W = code % 2, V = code / 20 % 2, U = code / 40 % 2;
  const auto p = [&](int n) { return code / n % 2; };
  if (t >= 3) {
    *table = D3D9ModelTable::MaterialPixel, *slot = t;
    return true;
  }
  if (H == 2) return false;  // Nothing selects that shader.
  if (H == 1) {
    if (p(1920))
      *table = D3D9ModelTable::ShadowPixel, *slot = (p(960) * 3 + code / 320 % 3) * 2 + p(160);
    else
      *table = D3D9ModelTable::StandardShadowPixel, *slot = 0;
    return true;
  }
  if (p(1920)) {
    if (G == 0) {
      *table = D3D9ModelTable::UnlitPixel, *slot = p(960) * 2 + p(160);
      return true;
    }
    const int p320 = code / 320 % 3;
    *table = D3D9ModelTable::LitPixel;
    *slot = W + 2 * (G + 10 * (V + 2 * (U + 2 * (p(80) + 2 * (p(160) + 2 * (p320 + 3 * (p(960) + 2 * (O + 2 * M))))))));
    return true;
  }
  const int p3840 = code / 3840 % 5;
  if (G == 0) {
    *table = D3D9ModelTable::PlainPixel, *slot = p3840;
    return true;
  }
  *table = D3D9ModelTable::StandardLitPixel;
  *slot = W + 2 * (G + 10 * (V + 2 * (U + 2 * (p3840 + 5 * (O + 2 * M)))));
  return true;
}

// Shader-model-3 vertex index b: the slot itself. Pixel code d: g3 = d / 161280 % 2 (the family with the toon
// digits), f3 = d / 80640 % 2 (shadow maps in use), d0 = d % 2 (specular), d1 = d / 2 % 84 (the six lights'
// combination), and the model's digits q168, q336, q672, q1344, q2688 (three values), q8064, or q16128 (five).
bool Graphics_D3D9_ModelShaderSlotSm3(bool pixel, int code, D3D9ModelTable* table, int* slot) {
  if (code < 0) return false;
  if (!pixel) {
    *table = D3D9ModelTable::Sm3Vertex, *slot = code % 48;
    return true;
  }
  const int g3 = code / 161280 % 2, f3 = code / 80640 % 2, d0 = code % 2, d1 = code / 2 % 84;
  const auto q = [&](int n) { return code / n % 2; };
  if (g3) {
    *table = D3D9ModelTable::Sm3Pixel;
    *slot = d0 + 2 * (d1 + 84 * (q(168) + 2 * (q(336) + 2 * (q(672) + 2 * (q(1344) + 2 * (code / 2688 % 3 +
                                                                                          3 * (q(8064) + 2 * f3)))))));
    return true;
  }
  *table = D3D9ModelTable::Sm3StandardPixel;
  *slot = d0 + 2 * (d1 + 84 * (q(168) + 2 * (q(336) + 2 * (code / 16128 % 5 + 5 * f3))));
  return true;
}

namespace {

// The shader of a table slot, made from its code on first use; null when there is none or it cannot be made.
[[nodiscard]] IDirect3DShader9* ModelShaderIn(bool pixel, D3D9ModelTable table, int slot) {
  auto& m = g_D3D9ModelShaders;
  const auto t = static_cast<size_t>(table);
  if (slot < 0 || static_cast<size_t>(slot) >= m.objects[t].size()) return nullptr;
  IDirect3DShader9*& object = m.objects[t][static_cast<size_t>(slot)];
  if (object) return object;
  const uint8_t* bytes = m.code[t][static_cast<size_t>(slot)];
  if (!bytes) return nullptr;
  const uint16_t size = m.size[t][static_cast<size_t>(slot)];
  const HRESULT result =
      pixel ? D3D9Api_CreatePixelShader(bytes, size, &object) : D3D9Api_CreateVertexShader(bytes, size, &object);
  if (result != kD3D_OK) object = nullptr;
  return object;
}

[[nodiscard]] IDirect3DShader9* ModelShader(bool pixel, int code, bool sm3) {
  D3D9ModelTable table{};
  int slot = 0;
  const bool found = sm3 ? Graphics_D3D9_ModelShaderSlotSm3(pixel, code, &table, &slot)
                         : Graphics_D3D9_ModelShaderSlot(pixel, code, &table, &slot);
  return found ? ModelShaderIn(pixel, table, slot) : nullptr;
}

[[nodiscard]] bool HasCode(bool pixel, int code, bool sm3) {
  D3D9ModelTable table{};
  int slot = 0;
  const bool found = sm3 ? Graphics_D3D9_ModelShaderSlotSm3(pixel, code, &table, &slot)
                         : Graphics_D3D9_ModelShaderSlot(pixel, code, &table, &slot);
  const auto& codes = g_D3D9ModelShaders.code[static_cast<size_t>(table)];
  return found && slot >= 0 && static_cast<size_t>(slot) < codes.size() && codes[static_cast<size_t>(slot)];
}

// The shader-model-3 pair stands in for lit draws only: a lit vertex code (f = 0, e > 0) and a lit pixel code
// (H = 0, G > 0), both with code, on a device with shader model 3 in both stages.
[[nodiscard]] bool Sm3Eligible(int a, int b, int c, int d) {
  if (b < 0 || d < 0 || a < 0 || c < 0 || D3D9Api_ShaderVersion() < 0x300) return false;
  if (a / 3840 % 3 != 0 || a / 2 % 20 == 0) return false;
  if (c / 230400 % 9 >= 3 || c / 76800 % 3 != 0 || c / 2 % 10 == 0) return false;
  return HasCode(false, b, true) && HasCode(true, d, true);
}

[[nodiscard]] int SetPair(IDirect3DShader9* vertex, IDirect3DShader9* pixel) {
  // The caches refuse only without a device, and then nothing is drawn.
  if (vertex) (void)Graphics_D3D9_StateCache_SetVertexShader(vertex, 0);
  if (pixel) (void)Graphics_D3D9_StateCache_SetPixelShader(pixel, 0);
  return 1;
}

}  // namespace

int Graphics_D3D9_Shader_SetupModel(int vertex_code, int sm3_vertex_index, int pixel_code, int sm3_pixel_code) {
  if (!g_GraphicsCore.GraphicsShaderValid) return 0;
  if (vertex_code < 0 && pixel_code < 0) return 1;
  if (!Graphics_D3D9_ShaderCode_Model_Unpack()) return 0;
  const bool eligible = Sm3Eligible(vertex_code, sm3_vertex_index, pixel_code, sm3_pixel_code);
  const auto sm3 = [&] {
    IDirect3DShader9* vertex = ModelShader(false, sm3_vertex_index, true);
    IDirect3DShader9* pixel = ModelShader(true, sm3_pixel_code, true);
    return vertex && pixel ? SetPair(vertex, pixel) : 0;
  };
  if (g_D3D9Shaders.extra_lights && eligible) return sm3();
  IDirect3DShader9* vertex = vertex_code >= 0 ? ModelShader(false, vertex_code, false) : nullptr;
  IDirect3DShader9* pixel = pixel_code >= 0 ? ModelShader(true, pixel_code, false) : nullptr;
  if ((vertex_code >= 0 && !vertex) || (pixel_code >= 0 && !pixel)) return eligible ? sm3() : 0;
  return SetPair(vertex, pixel);
}

IDirect3DPixelShader9* Graphics_D3D9_Shader_Textured(int alpha_source, int category, int variant) {
  if (!g_GraphicsCore.GraphicsShaderValid || category < 0 || category > 6) return nullptr;
  const size_t ignore_alpha = alpha_source == 0 ? 1 : 0, alpha_channel = alpha_source == 1 ? 1 : 0;
  return g_D3D9Shaders.blend[0][static_cast<size_t>(category)][variant ? 1 : 0][ignore_alpha][alpha_channel];
}

}  // namespace ReZev
