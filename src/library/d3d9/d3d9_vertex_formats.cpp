/*
 * Describes the numbered vertex kinds twice, as a size with an FVF code and as a list of
 * declaration elements, and builds the model layouts as lists computed from their number. Creation
 * turns the lists into device declarations held in one global table, and release unbinds what the
 * cached device state holds before it empties that table. Selecting the input for a kind goes
 * through the FVF code and does not read the table. Sizes, codes and offsets are written out
 * separately, so a changed layout has to be changed in each place.
 */
#include "library/d3d9/d3d9_vertex_formats.h"

#include <algorithm>
#include <array>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_state_cache.h"

namespace ReZev {

D3D9VertexDecls g_D3D9VertexDecls;

namespace {

using namespace D3DDECLTYPE;
using namespace D3DDECLUSAGE;

// Indexed by kind, as {bytes, FVF code}. The bytes must equal the end of the last element in
// D3D9KindElements: kind 3 ends with a FLOAT2 at 32, and 32 + 8 = 40.
constexpr std::array<D3D9VertexKind, kD3D9VertexKinds> kKinds{
    {{28, 324}, {20, 68}, {28, 324}, {40, 708}, {40, 708}, {16, 66}, {24, 322}, {48, 722}, {88, 722}, {84, 2116}}};

// Stream 0 and the default method are fixed here because each layout is one interleaved vertex.
[[nodiscard]] D3DVERTEXELEMENT9 E(int offset, uint8_t type, uint8_t usage, uint8_t index = 0) {
  return {0, static_cast<uint16_t>(offset), type, 0, usage, index};
}

[[nodiscard]] int TypeBytes(uint8_t type) {
  switch (type) {
    case FLOAT1:
    case D3DCOLOR:
    case UBYTE4:
      return 4;
    case FLOAT2:
      return 8;
    case FLOAT3:
      return 12;
    // FLOAT4 is the only other type the layouts here use. A smaller type added to a model layout
    // needs its own case, or the offsets after it come out too large.
    default:
      return 16;
  }
}

[[nodiscard]] std::vector<D3DVERTEXELEMENT9> Lit3D() {
  return {E(0, FLOAT3, POSITION),    E(12, FLOAT3, NORMAL),   E(24, D3DCOLOR, COLOR),
          E(28, D3DCOLOR, COLOR, 1), E(32, FLOAT2, TEXCOORD), E(40, FLOAT2, TEXCOORD, 1)};
}

// Carries a second, four-component position and the tangent frame on top of what Lit3D holds,
// which makes 88 bytes against 48.
[[nodiscard]] std::vector<D3DVERTEXELEMENT9> Shader3D() {
  return {E(0, FLOAT3, POSITION),    E(12, FLOAT4, POSITION, 1), E(28, FLOAT3, NORMAL),
          E(40, FLOAT3, TANGENT),    E(52, FLOAT3, BINORMAL),    E(64, D3DCOLOR, COLOR),
          E(68, D3DCOLOR, COLOR, 1), E(72, FLOAT2, TEXCOORD),    E(80, FLOAT2, TEXCOORD, 1)};
}

void Destroy(IDirect3DVertexDeclaration9*& declaration) {
  if (declaration) (void)D3DApi_Release(declaration);  // The reference count left is the other holders' business.
  // Cleared so that a second pass over the table does not release the same reference twice.
  declaration = nullptr;
}

[[nodiscard]] IDirect3DVertexDeclaration9* Create(std::vector<D3DVERTEXELEMENT9> elements) {
  // The list is taken by value, so the end marker the device needs goes into this copy only.
  elements.push_back(kD3DDECL_END);
  IDirect3DVertexDeclaration9* declaration = nullptr;
  return D3D9Api_CreateVertexDeclaration(elements.data(), &declaration) == kD3D_OK ? declaration : nullptr;
}

}  // namespace

const D3D9VertexKind& D3D9VertexKindOf(int kind) {
  return kKinds[static_cast<size_t>(kind >= 0 && kind < kD3D9VertexKinds ? kind : 0)];
}

std::vector<D3DVERTEXELEMENT9> D3D9KindElements(int kind) {
  switch (kind) {
    case 1:
      return {E(0, FLOAT4, POSITION), E(16, D3DCOLOR, COLOR)};
    case 3:
    case 4:
      return {E(0, FLOAT4, POSITION), E(16, D3DCOLOR, COLOR), E(20, D3DCOLOR, COLOR, 1), E(24, FLOAT2, TEXCOORD),
              E(32, FLOAT2, TEXCOORD, 1)};
    case 5:
      return {E(0, FLOAT3, POSITION), E(12, D3DCOLOR, COLOR)};
    case 6:
      return {E(0, FLOAT3, POSITION), E(12, D3DCOLOR, COLOR), E(16, FLOAT2, TEXCOORD)};
    case 7:
      return Lit3D();
    case 8:
      return Shader3D();
    case 9: {
      std::vector<D3DVERTEXELEMENT9> elements{E(0, FLOAT4, POSITION), E(16, D3DCOLOR, COLOR)};
      for (int i = 0; i < 8; ++i) elements.push_back(E(20 + 8 * i, FLOAT2, TEXCOORD, static_cast<uint8_t>(i)));
      return elements;
    }
    // An unknown number also lands here, in step with D3D9VertexKindOf, which falls back to kind
    // 0.
    default:  // 0 and 2
      return {E(0, FLOAT4, POSITION), E(16, D3DCOLOR, COLOR), E(20, FLOAT2, TEXCOORD)};
  }
}

std::vector<D3DVERTEXELEMENT9> D3D9UserShader3DElements(int layout) { return layout == 1 ? Shader3D() : Lit3D(); }

std::vector<D3DVERTEXELEMENT9> D3D9ModelElements(int number) {
  if (number < 0 || number >= kD3D9ModelDeclarations) return {};
  // Undoes D3D9ModelDeclarationNumber. Number 40 gives 4 coordinate sets, skin 1 and tangent 1,
  // since (1 * 3 + 1) * 9 + 4 = 40.
  const int texcoords = number % 9, skin = (number / 9) % 3, tangent = number / 27;
  std::vector<D3DVERTEXELEMENT9> out{E(0, FLOAT3, POSITION)};
  int offset = 12;
  // Each element starts where the one before it ended, so the order of the calls below is the
  // memory layout. Number 40 puts the indices at 12, weights at 16, tangent at 32, binormal at 44,
  // normal at 56, colours at 68 and 72 and coordinates from 76, 140 bytes in all.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index = 0) {
    out.push_back(E(offset, type, usage, index));
    offset += TypeBytes(type);
  };
  if (skin >= 1) add(UBYTE4, BLENDINDICES);
  if (skin == 2) add(UBYTE4, BLENDINDICES, 1);
  if (skin >= 1) add(FLOAT4, BLENDWEIGHT);
  if (skin == 2) add(FLOAT4, BLENDWEIGHT, 1);
  if (tangent) {
    add(FLOAT3, TANGENT);
    add(FLOAT3, BINORMAL);
  }
  add(FLOAT3, NORMAL);
  add(D3DCOLOR, COLOR);
  add(D3DCOLOR, COLOR, 1);
  for (int i = 0; i < texcoords; ++i) add(FLOAT4, TEXCOORD, static_cast<uint8_t>(i));
  return out;
}

int D3D9ElementsSize(std::span<const D3DVERTEXELEMENT9> elements) {
  int size = 0;
  // Takes the furthest end instead of a sum, so the order of the elements does not matter; an
  // empty list gives 0.
  for (const auto& e : elements) size = std::max(size, e.Offset + TypeBytes(e.Type));
  return size;
}

int Graphics_D3D9_VertexDecls_Create() {
  auto& d = g_D3D9VertexDecls;
  for (auto& declaration : d.model) Destroy(declaration);
  for (auto& declaration : d.kind) Destroy(declaration);
  for (auto& declaration : d.user_3d) Destroy(declaration);
  for (int i = 0; i < kD3D9ModelDeclarations; ++i) d.model[static_cast<size_t>(i)] = Create(D3D9ModelElements(i));
  for (int i = 0; i < kD3D9VertexKinds; ++i) d.kind[static_cast<size_t>(i)] = Create(D3D9KindElements(i));
  for (int i = 0; i < kD3D9UserShader3DLayouts; ++i)
    d.user_3d[static_cast<size_t>(i)] = Create(D3D9UserShader3DElements(i));
  return 0;
}

int Graphics_D3D9_VertexDecls_Release() {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  // Through the state cache, which then holds neither a shader nor a declaration that is about to go.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_ClearVertexShader(0);
  (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  // Has to come before the releases below, so that the cached state keeps no pointer to a
  // declaration that is gone.
  if (g_D3D9DeviceState.declaration) {
    (void)D3D9Api_SetVertexDeclaration(nullptr);  // The device refuses only once it is gone, or a stage out of range.
    g_D3D9DeviceState.declaration = nullptr;
    g_D3D9DeviceState.changed = 1;
  }
  auto& d = g_D3D9VertexDecls;
  for (auto& declaration : d.model) Destroy(declaration);
  for (auto& declaration : d.kind) Destroy(declaration);
  for (auto& declaration : d.user_3d) Destroy(declaration);
  return 0;
}

int Graphics_D3D9_SetVertexInput(int kind) { return Graphics_D3D9_StateCache_SetFVF(D3D9VertexKindOf(kind).fvf); }

}  // namespace ReZev
