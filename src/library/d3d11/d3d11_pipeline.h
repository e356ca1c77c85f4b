#pragma once

// The pipeline half of the Direct3D 11 layer: blend, depth, rasterizer and sampler state objects, shaders, input
// layouts, the context's bindings and the draws. Included by d3d11_api.h; use that header.
//
// Shader "code" is a short text descriptor, not compiled byte code: "<template> NAME=VALUE ...", for example
// "2d.vs KIND=1" or "2d.ps TEXTURE=1 CATEGORY=0". The first draw with a pair of shaders turns both descriptors into
// #defines over the template's GLSL source and keeps the linked program for every later draw.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ReZev {

enum class D3D11_BLEND : uint32_t {
  ZERO = 1,
  ONE = 2,
  SRC_COLOR = 3,
  INV_SRC_COLOR = 4,
  SRC_ALPHA = 5,
  INV_SRC_ALPHA = 6,
  DEST_ALPHA = 7,
  INV_DEST_ALPHA = 8,
  DEST_COLOR = 9,
  INV_DEST_COLOR = 10,
  SRC_ALPHA_SAT = 11,
};
enum class D3D11_BLEND_OP : uint32_t { ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };
enum class D3D11_COMPARISON_FUNC : uint32_t {
  NEVER = 1,
  LESS = 2,
  EQUAL = 3,
  LESS_EQUAL = 4,
  GREATER = 5,
  NOT_EQUAL = 6,
  GREATER_EQUAL = 7,
  ALWAYS = 8,
};
enum class D3D11_STENCIL_OP : uint32_t { KEEP = 1, ZERO = 2, REPLACE = 3, INCR_SAT = 4, DECR_SAT = 5, INVERT = 6 };
enum class D3D11_FILL_MODE : uint32_t { WIREFRAME = 2, SOLID = 3 };
enum class D3D11_CULL_MODE : uint32_t { NONE = 1, FRONT = 2, BACK = 3 };
enum class D3D11_TEXTURE_ADDRESS_MODE : uint32_t { WRAP = 1, MIRROR = 2, CLAMP = 3, BORDER = 4, MIRROR_ONCE = 5 };
/// The filters the library uses, by their numbers; bit 2 chooses linear magnification.
inline constexpr uint32_t kD3D11_FILTER_MIN_MAG_MIP_POINT = 0;
inline constexpr uint32_t kD3D11_FILTER_MIN_MAG_MIP_LINEAR = 21;
inline constexpr uint32_t kD3D11_FILTER_ANISOTROPIC = 85;
enum class D3D11_PRIMITIVE_TOPOLOGY : uint32_t {
  UNDEFINED = 0,
  POINTLIST = 1,
  LINELIST = 2,
  LINESTRIP = 3,
  TRIANGLELIST = 4,
  TRIANGLESTRIP = 5,
};

struct D3D11_RENDER_TARGET_BLEND_DESC {
  int32_t BlendEnable;
  D3D11_BLEND SrcBlend, DestBlend;
  D3D11_BLEND_OP BlendOp;
  D3D11_BLEND SrcBlendAlpha, DestBlendAlpha;
  D3D11_BLEND_OP BlendOpAlpha;
  uint8_t RenderTargetWriteMask;
  bool operator==(const D3D11_RENDER_TARGET_BLEND_DESC&) const = default;
};

struct D3D11_BLEND_DESC {
  int32_t AlphaToCoverageEnable, IndependentBlendEnable;
  std::array<D3D11_RENDER_TARGET_BLEND_DESC, 8> RenderTarget;
  bool operator==(const D3D11_BLEND_DESC&) const = default;
};

struct D3D11_DEPTH_STENCILOP_DESC {
  D3D11_STENCIL_OP StencilFailOp, StencilDepthFailOp, StencilPassOp;
  D3D11_COMPARISON_FUNC StencilFunc;
  bool operator==(const D3D11_DEPTH_STENCILOP_DESC&) const = default;
};

struct D3D11_DEPTH_STENCIL_DESC {
  int32_t DepthEnable;
  uint32_t DepthWriteMask;  // 0 none, 1 all.
  D3D11_COMPARISON_FUNC DepthFunc;
  int32_t StencilEnable;
  uint8_t StencilReadMask, StencilWriteMask;
  D3D11_DEPTH_STENCILOP_DESC FrontFace, BackFace;
  bool operator==(const D3D11_DEPTH_STENCIL_DESC&) const = default;
};

struct D3D11_RASTERIZER_DESC {
  D3D11_FILL_MODE FillMode;
  D3D11_CULL_MODE CullMode;
  int32_t FrontCounterClockwise, DepthBias;
  float DepthBiasClamp, SlopeScaledDepthBias;
  int32_t DepthClipEnable, ScissorEnable, MultisampleEnable, AntialiasedLineEnable;
  bool operator==(const D3D11_RASTERIZER_DESC&) const = default;
};

struct D3D11_SAMPLER_DESC {
  uint32_t Filter;
  D3D11_TEXTURE_ADDRESS_MODE AddressU, AddressV, AddressW;
  float MipLODBias;
  uint32_t MaxAnisotropy;
  D3D11_COMPARISON_FUNC ComparisonFunc;
  std::array<float, 4> BorderColor;
  float MinLOD, MaxLOD;
  bool operator==(const D3D11_SAMPLER_DESC&) const = default;
};

struct D3D11_VIEWPORT {
  float TopLeftX, TopLeftY, Width, Height, MinDepth, MaxDepth;
};

struct ID3D11BlendState : D3D11Object {
  D3D11_BLEND_DESC desc{};
};
struct ID3D11DepthStencilState : D3D11Object {
  D3D11_DEPTH_STENCIL_DESC desc{};
};
struct ID3D11RasterizerState : D3D11Object {
  D3D11_RASTERIZER_DESC desc{};
};
struct ID3D11SamplerState : D3D11Object {
  D3D11_SAMPLER_DESC desc{};
};

/// A parsed shader descriptor: its template and its definitions in the order given.
struct ShaderDescriptor {
  std::string name;
  std::vector<std::pair<std::string, std::string>> defines;
};
/// False for an empty or malformed text, or a template of the wrong stage.
[[nodiscard]] bool ParseShaderDescriptor(const char* code, size_t size, bool vertex, ShaderDescriptor* out);

struct ID3D11VertexShader : D3D11Object {
  ShaderDescriptor descriptor;
  std::string text;  // The descriptor as given: the key of the program cache.
};
struct ID3D11PixelShader : D3D11Object {
  ShaderDescriptor descriptor;
  std::string text;
};
/// Never made: the GPU service has no geometry stage.
struct ID3D11GeometryShader : D3D11Object {};
struct ID3D11ClassLinkage;

/// Attribute locations of the templates, by semantic: POSITION 0, COLOR 1 and 2, TEXCOORD 3 to 6, NORMAL 7, TANGENT 8,
/// BINORMAL 9, BLENDINDICES 10 and 11, BLENDWEIGHT 12 and 13.
struct D3D11_INPUT_ELEMENT_DESC {
  const char* SemanticName;
  uint32_t SemanticIndex;
  DXGI_FORMAT Format;
  uint32_t InputSlot, AlignedByteOffset;
  uint32_t InputSlotClass, InstanceDataStepRate;
};
struct ID3D11InputLayout : D3D11Object {
  struct Element {
    int location;
    DXGI_FORMAT format;
    uint32_t offset;
  };
  std::vector<Element> elements;
};
/// The attribute location of a semantic, or -1 when the templates have none.
[[nodiscard]] int D3D11Api_SemanticLocation(const char* name, uint32_t index);

[[nodiscard]] HRESULT D3D11Api_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out);
[[nodiscard]] HRESULT D3D11Api_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                                       ID3D11DepthStencilState** out);
[[nodiscard]] HRESULT D3D11Api_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out);
[[nodiscard]] HRESULT D3D11Api_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out);
[[nodiscard]] uint32_t D3D11Api_ReleaseBlendState(ID3D11BlendState* state);
[[nodiscard]] uint32_t D3D11Api_ReleaseDepthStencilState(ID3D11DepthStencilState* state);
[[nodiscard]] uint32_t D3D11Api_ReleaseRasterizerState(ID3D11RasterizerState* state);
[[nodiscard]] uint32_t D3D11Api_ReleaseSamplerState(ID3D11SamplerState* state);

/// `code` is a descriptor of `size` bytes (a trailing zero is allowed); E_INVALIDARG when it does not parse.
[[nodiscard]] HRESULT D3D11Api_CreateVertexShader(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                  ID3D11VertexShader** out);
[[nodiscard]] HRESULT D3D11Api_CreateVertexShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                        ID3D11VertexShader** out, int async);
[[nodiscard]] HRESULT D3D11Api_CreatePixelShader(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                 ID3D11PixelShader** out);
[[nodiscard]] HRESULT D3D11Api_CreatePixelShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                       ID3D11PixelShader** out, int async);
/// Always E_FAIL: there is no geometry stage.
[[nodiscard]] HRESULT D3D11Api_CreateGeometryShader(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                    ID3D11GeometryShader** out);
[[nodiscard]] HRESULT D3D11Api_CreateGeometryShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                                          ID3D11GeometryShader** out, int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseVertexShader(ID3D11VertexShader* shader);
[[nodiscard]] uint32_t D3D11Api_ReleaseVertexShader_ASync(ID3D11VertexShader* shader, int async);
[[nodiscard]] uint32_t D3D11Api_ReleasePixelShader(ID3D11PixelShader* shader);
[[nodiscard]] uint32_t D3D11Api_ReleasePixelShader_ASync(ID3D11PixelShader* shader, int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseGeometryShader(ID3D11GeometryShader* shader);

/// E_INVALIDARG for a semantic the templates lack or a format that is no vertex attribute.
[[nodiscard]] HRESULT D3D11Api_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, uint32_t count,
                                                 const void* code, size_t size, ID3D11InputLayout** out);
[[nodiscard]] uint32_t D3D11Api_ReleaseInputLayout(ID3D11InputLayout* layout);

// The context. Bindings hold references until replaced or the device goes.
void D3D11Api_OMSetBlendState(ID3D11BlendState* state, const float factor[4], uint32_t sample_mask);
void D3D11Api_OMSetDepthStencilState(ID3D11DepthStencilState* state, uint32_t stencil_ref);
void D3D11Api_RSSetState(ID3D11RasterizerState* state);
void D3D11Api_RSSetViewports(uint32_t count, const D3D11_VIEWPORT* viewports);
void D3D11Api_PSSetSamplers(uint32_t first, uint32_t count, ID3D11SamplerState* const* samplers);
void D3D11Api_VSSetShader(ID3D11VertexShader* shader, void* const* instances, uint32_t instance_count);
void D3D11Api_PSSetShader(ID3D11PixelShader* shader, void* const* instances, uint32_t instance_count);
/// Only null can be bound: the stages other than vertex and pixel do not exist here.
void D3D11Api_GSSetShader(ID3D11GeometryShader* shader, void* const* instances, uint32_t instance_count);
void D3D11Api_HSSetShader(void* shader, void* const* instances, uint32_t instance_count);
void D3D11Api_DSSetShader(void* shader, void* const* instances, uint32_t instance_count);
void D3D11Api_CSSetShader(void* shader, void* const* instances, uint32_t instance_count);
inline constexpr int kD3D11ConstantBufferSlots = 14;
/// The templates read slots 0 to 3 of each stage.
void D3D11Api_VSSetConstantBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers);
void D3D11Api_PSSetConstantBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers);
void D3D11Api_IASetInputLayout(ID3D11InputLayout* layout);
void D3D11Api_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
/// Input slot 0 only.
void D3D11Api_IASetVertexBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers, const uint32_t* strides,
                                 const uint32_t* offsets);
/// R16_UINT or R32_UINT.
void D3D11Api_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, uint32_t offset);
/// Drops every binding, as a new context has none.
void D3D11Api_ClearState();

/// Draws with what is bound; nothing happens (and the log says why once) when a binding is missing or a program
/// does not build.
void D3D11Api_Draw(uint32_t vertex_count, uint32_t first_vertex);
void D3D11Api_DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex);
/// Draws that reached the GPU, and programs built, since the device was made.
[[nodiscard]] uint64_t D3D11Api_GetDrawCount();
[[nodiscard]] int D3D11Api_GetProgramCount();
/// Destroys the built programs; the device release calls it, since its GPU context goes with them.
void D3D11Api_ForgetPrograms();

/// Copies the single-sample resolve of a multisample texture into a plain one of the same size.
void D3D11Api_ResolveSubresource(ID3D11Texture2D* target, uint32_t target_sub, ID3D11Texture2D* source,
                                 uint32_t source_sub, DXGI_FORMAT format);

/// The GLSL source of a template's stage, or null; the templates live in d3d11_glsl_templates.cpp.
[[nodiscard]] const char* D3D11Api_TemplateSource(const std::string& name);

}  // namespace ReZev
