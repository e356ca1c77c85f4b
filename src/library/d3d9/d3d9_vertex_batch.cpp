#include "library/d3d9/d3d9_vertex_batch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_settings.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"

namespace ReZev {

D3D9VERTEXBATCH g_D3D9VertexBatch;

namespace {

// Where a shadow map's platform part keeps its render-target texture.
constexpr int kShadowMapTextureSlot = 2;

// The fixed arrays the batch writes into, allocated with the program's static data.
alignas(16) std::array<D3D9Vertex2D, kD3D9BatchKind0Capacity> g_Kind0;
alignas(16) std::array<D3D9Vertex2DTex, kD3D9BatchKind1Capacity> g_Kind1;
alignas(16) std::array<D3D9Vertex2DBlend, kD3D9BatchKind2Capacity> g_Kind2;
alignas(16) std::array<std::byte, kD3D9BatchGroup1Bytes> g_Group1;

constexpr int kStrides[2][3] = {{20, 28, 40}, {16, 24, 24}};
constexpr int kVertexKinds[2][3] = {{1, 2, 3}, {5, 6, 6}};

void* Buffer(int group, int kind) {
  if (group == 1) return g_Group1.data();
  return kind == 0   ? static_cast<void*>(g_Kind0.data())
         : kind == 1 ? static_cast<void*>(g_Kind1.data())
                     : static_cast<void*>(g_Kind2.data());
}

[[nodiscard]] int CurrentKind() { return std::clamp(g_D3D9DrawCache.batch_kind, 0, 2); }

// Draws the pending vertices now, or throws them away when the blend graph is past its end.
void DrawPending() {
  auto& b = g_D3D9VertexBatch;
  if (b.count == 0) return;
  const int count = b.count;
  b.count = 0;
  if (g_D3D9DrawCache.batch_draw_nothing) return;
  (void)Graphics_D3D9_SetVertexInput(D3D9BatchVertexKind(
      b.group, b.kind));  // The caches and the device refuse only without a device, and then nothing is drawn.
  // The vertices are spent either way; a device that cannot draw is found lost at the flip.
  (void)D3D9Api_DrawPrimitiveUP(b.primitive, D3D9PrimitiveCount(b.primitive, count), Buffer(b.group, b.kind),
                                static_cast<uint32_t>(D3D9BatchStride(b.group, b.kind)));
  ++g_GraphicsSystem.drawCallCount;
}

}  // namespace

int D3D9BatchCapacity(int group, int kind) {
  if (group == 1) return kD3D9BatchGroup1Bytes / kStrides[1][std::clamp(kind, 0, 2)];
  return kind == 0 ? kD3D9BatchKind0Capacity : kind == 1 ? kD3D9BatchKind1Capacity : kD3D9BatchKind2Capacity;
}
int D3D9BatchStride(int group, int kind) { return kStrides[std::clamp(group, 0, 1)][std::clamp(kind, 0, 2)]; }
int D3D9BatchVertexKind(int group, int kind) { return kVertexKinds[std::clamp(group, 0, 1)][std::clamp(kind, 0, 2)]; }

uint32_t D3D9PrimitiveCount(D3DPRIMITIVETYPE type, int count) {
  const auto n = static_cast<uint32_t>(std::max(count, 0));
  switch (type) {
    case D3DPRIMITIVETYPE::POINTLIST:
      return n;
    case D3DPRIMITIVETYPE::LINELIST:
      return n / 2;
    case D3DPRIMITIVETYPE::LINESTRIP:
      return n > 0 ? n - 1 : 0;
    case D3DPRIMITIVETYPE::TRIANGLELIST:
      return n / 3;
    case D3DPRIMITIVETYPE::TRIANGLESTRIP:
    case D3DPRIMITIVETYPE::TRIANGLEFAN:
      return n > 1 ? n - 2 : 0;
  }
  return 0;
}

void Graphics_D3D9_VertexBatch_Reset() {
  for (auto& v : g_Kind0) v = {0, 0, 0, 1.0f, 0};
  for (auto& v : g_Kind1) v = {0, 0, 0, 1.0f, 0, 0, 0};
  for (auto& v : g_Kind2) v = {0, 0, 0, 1.0f, 0, 0xffffffffu, 0, 0, 0, 0};
  auto& b = g_D3D9VertexBatch;
  b = D3D9VERTEXBATCH{};
  // A batch of one point at the origin, as the device start leaves it.
  b.count = 1;
}

void* Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE type, int n) {
  (void)FlushPendingModelDraw();  // A model draw that fails is that draw lost; this batch goes on.
  auto& b = g_D3D9VertexBatch;
  const int kind = CurrentKind();
  if (b.group != 0 || b.primitive != type || b.kind != kind || b.count + n >= D3D9BatchCapacity(0, kind)) {
    DrawPending();
    b.group = 0;
    b.kind = kind;
    b.primitive = type;
  }
  auto* at = static_cast<std::byte*>(Buffer(0, kind)) + static_cast<ptrdiff_t>(b.count) * D3D9BatchStride(0, kind);
  b.count += n;
  return at;
}

namespace {

[[nodiscard]] int FlushNow() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  if (g_D3D9VertexBatch.count == 0) return 0;
  Graphics_D3D9_DrawBeginScene();
  DrawPending();
  return 0;
}

}  // namespace

// From a loader thread the batch is drawn on the main thread, which owns the device.
int Graphics_D3D9_FlushVertexBatch(int async) { return CallOrPost<FlushNow>(async); }

void Graphics_D3D9_FlushPendingDrawing() {
  (void)Graphics_Hardware_FlushVertexBatch(0);  // A batch the device refuses is dropped; the next draw starts anew.
  (void)FlushPendingModelDraw();                // A model draw that fails is that draw lost; this batch goes on.
}

const void* Graphics_D3D9_VertexBatch_Vertices() { return Buffer(g_D3D9VertexBatch.group, g_D3D9VertexBatch.kind); }

void Graphics_D3D9_VertexBatch_Drop() { g_D3D9VertexBatch.count = 0; }

void Graphics_D3D9_UpdateBaseDiffuseColor() {
  const uint32_t rgb = g_DrawSettings.brightColor & 0xffffffu;
  const uint32_t alpha = g_DrawSettings.blendMode == kBlendNone
                             ? 255u
                             : static_cast<uint32_t>(std::clamp(g_DrawSettings.blendParam, 0, 255));
  g_D3D9VertexBatch.base_diffuse = (alpha << 24) | rgb;
}

uint32_t Graphics_D3D9_OneColourDiffuse(uint32_t colour) {
  int r = 0, g = 0, b = 0;
  (void)GetColorComponents(colour, &r, &g, &b);  // Splits the colour; cannot fail.
  const uint32_t base = g_D3D9VertexBatch.base_diffuse;
  const auto scale = [](uint32_t base_part, int part) { return base_part * static_cast<uint32_t>(part) / 255u; };
  return (base & 0xff000000u) | scale((base >> 16) & 0xff, r) << 16 | scale((base >> 8) & 0xff, g) << 8 |
         scale(base & 0xff, b);
}

void Graphics_D3D9_DrawBeginScene() {
  if (!D3D9Api_IsDirect3D9Created() || g_D3D9Resources.scene_open) return;
  Graphics_D3D9_BeginScene();
  g_D3D9Resources.last_flags = 0;
}

int Graphics_D3D9_EndScene() {
  if (!D3D9Api_IsDirect3D9Created()) return 0;
  if (!g_D3D9Resources.scene_open) return 1;
  const HRESULT result = D3D9Api_EndScene();
  g_D3D9Resources.scene_open = 0;
  return result;
}

IDirect3DTexture9* Graphics_D3D9_TileTexture(const GRAPHTEXTILE* tile) {
  if (tile == nullptr) return nullptr;
  const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(*tile);
  return objects != nullptr ? objects->texture : nullptr;
}

namespace {

// Steps shared by both screen-vertex bodies: draw what is pending, open a scene, drop a blend texture.
void ScreenVertexStart() {
  Graphics_D3D9_FlushPendingDrawing();
  Graphics_D3D9_DrawBeginScene();
  auto& d = g_D3D9DrawCache;
  if (d.blend_texture != nullptr) {
    d.blend_texture = nullptr;
    d.shader_refresh = 1;
    d.texture_changed = 1;
    g_D3D9DeviceState.changed = 1;
  }
}

}  // namespace

int Graphics_D3D9_GraphFlags(const GRAPHDATA* graph) {
  int flags = kD3D9PrepTextured;
  if (graph->orig->format.alphaChannelFlag) flags |= kD3D9PrepAlphaChannel;
  if (graph->orig->format.oneBitAlphaFlag) flags |= kD3D9PrepTransparentColour;
  return flags;
}

namespace {

[[nodiscard]] IDirect3DTexture9* GraphTileTexture(GRAPHDATA* graph, int tile) {
  GRAPHORIG* orig = graph->orig;
  if (orig == nullptr || orig->tiles == nullptr || tile < 0 || tile >= orig->tileCount) return nullptr;
  return Graphics_D3D9_TileTexture(&orig->tiles[tile]);
}

void TextureAndPrepare(IDirect3DTexture9* texture, int flags) {
  // The caches refuse only without a device, and then nothing is drawn.
  if (g_D3D9DrawCache.texture != texture) (void)Graphics_D3D9_SetDrawTexture(texture);
  Graphics_D3D9_PrepareWhenNeeded(flags);
}

}  // namespace

int Graphics_D3D9_DrawScreenVertices(const SCREENVERTEX* vertices, int count, D3DPRIMITIVETYPE type, GRAPHDATA* graph,
                                     int trans, int depth_and_fog, int, int, int tile) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  ScreenVertexStart();
  int flags = trans | (depth_and_fog ? 0x58F8 : 0x5078);
  IDirect3DTexture9* texture = nullptr;
  if (graph != nullptr) {
    flags |= Graphics_D3D9_GraphFlags(graph);
    texture = GraphTileTexture(graph, tile);
  }
  TextureAndPrepare(texture, flags);
  (void)Graphics_D3D9_SetVertexInput(
      0);  // The caches and the device refuse only without a device, and then nothing is drawn.
  const HRESULT drawn = D3D9Api_DrawPrimitiveUP(type, D3D9PrimitiveCount(type, count), vertices, sizeof(SCREENVERTEX));
  ++g_GraphicsSystem.drawCallCount;
  return drawn == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_DrawFilterPrimitive(SCREENVERTEX* vertices, int count, D3DPRIMITIVETYPE type, GRAPHDATA* graph,
                                      int trans, int coordinate_source, int depth_and_fog, int flip_x, int flip_y,
                                      int tile, int shadow_map, int shadow_map_handle) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  IDirect3DTexture9* shadow_texture = nullptr;
  if (shadow_map) {
    // A shadow map that is gone draws nothing: the state of the last drawing is no stand-in for it.
    SHADOWMAPDATA* data = GetShadowMapData(shadow_map_handle);
    if (data == nullptr || data->platform == nullptr) return -1;
    shadow_texture = static_cast<IDirect3DTexture9*>(data->platform->objects[kShadowMapTextureSlot]);
    if (shadow_texture == nullptr) return -1;
  }
  ScreenVertexStart();
  int flags = (coordinate_source == 1 ? 0x1000 : 0x5078) | (depth_and_fog ? 0x0880 : 0) | trans;
  if (shadow_map) {
    TextureAndPrepare(shadow_texture, flags | kD3D9PrepTextured);
  } else {
    IDirect3DTexture9* texture = nullptr;
    if (graph != nullptr) {
      flags |= Graphics_D3D9_GraphFlags(graph);
      texture = GraphTileTexture(graph, tile);
    }
    TextureAndPrepare(texture, flags);
  }
  if (coordinate_source == 1 && graph != nullptr && !shadow_map && graph->drawTileCount > 0) {
    const GRAPHDRAWTILE& first = GraphDrawTiles(graph)[0];
    float u0 = first.vertex[0][2], u1 = first.vertex[1][2];
    float v0 = first.vertex[0][3], v1 = first.vertex[2][3];
    if (flip_x) std::swap(u0, u1);
    if (flip_y) std::swap(v0, v1);
    const float us[6] = {u0, u1, u0, u1, u0, u1}, vs[6] = {v0, v0, v1, v1, v1, v0};
    for (int q = 0; q + 6 <= count; q += 6)
      for (int i = 0; i < 6; ++i) vertices[q + i].u = us[i], vertices[q + i].v = vs[i];
  }
  (void)Graphics_D3D9_StateCache_SetFVF(0x144);  // The caches refuse only without a device, and then nothing is drawn.
  const HRESULT drawn = D3D9Api_DrawPrimitiveUP(type, D3D9PrimitiveCount(type, count), vertices, sizeof(SCREENVERTEX));
  ++g_GraphicsSystem.drawCallCount;
  return drawn == kD3D_OK ? 0 : -1;
}

const COLORFORMAT* Graphics_D3D9_GetColorFormatOfD3DFormat(uint32_t format) {
  struct Row {
    uint32_t format;
    int bits;
    uint32_t r, g, b, a;
    int channels, channel_bits, floats;
  };
  // A8L8 and V8U8 share one layout.
  static constexpr Row kRows[] = {
      {20, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 0, 0},
      {21, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0, 0, 0},
      {22, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0, 0},
      {23, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
      {24, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0},
      {25, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
      {26, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
      {27, 8, 0xE0, 0x1C, 0x03, 0, 0, 0, 0},
      {29, 16, 0xE0, 0x1C, 0x03, 0xFF00, 0, 0, 0},
      {30, 16, 0x0F00, 0x00F0, 0x000F, 0, 0, 0, 0},
      {31, 32, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
      {32, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, 0, 0},
      {33, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, 0, 0, 0},
      {34, 0, 0, 0, 0, 0, 2, 16, 0},
      {35, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, 0, 0, 0},
      {36, 0, 0, 0, 0, 0, 4, 16, 0},
      {50, 0, 0, 0, 0, 0, 1, 8, 0},
      {51, 0, 0, 0, 0, 0, 2, 8, 0},
      {81, 0, 0, 0, 0, 0, 1, 16, 0},
      {111, 0, 0, 0, 0, 0, 1, 16, 1},
      {112, 0, 0, 0, 0, 0, 2, 16, 1},
      {113, 0, 0, 0, 0, 0, 4, 16, 1},
      {114, 0, 0, 0, 0, 0, 1, 32, 1},
      {115, 0, 0, 0, 0, 0, 2, 32, 1},
      {116, 0, 0, 0, 0, 0, 4, 32, 1},
  };
  constexpr size_t kCount = std::size(kRows);
  static_assert(kCount == 25);
  static const std::array<COLORFORMAT, kCount> records = [] {
    std::array<COLORFORMAT, kCount> made{};
    for (size_t i = 0; i < kCount; ++i) {
      const Row& row = kRows[i];
      (void)CreateColorFormat(&made[i], row.bits, row.r, row.g, row.b, row.a, row.channels, row.channel_bits,
                              row.floats);  // Fills the record; cannot fail.
    }
    return made;
  }();
  if (format == 60) format = 51;
  for (size_t i = 0; i < kCount; ++i)
    if (kRows[i].format == format) return &records[i];
  return nullptr;
}

}  // namespace ReZev
