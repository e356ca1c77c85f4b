/*
 * Turns Direct3D 11 style pipeline calls into draws of the GPU layer. The setters only record what
 * is bound in one shared context, which holds a reference to each bound object; a draw then
 * gathers that record, together with the render target, depth view and textures bound elsewhere,
 * into one draw state and vertex layout. Shader code here is a short text, a template name
 * followed by defines, which is parsed when the shader is created. The program for a vertex and
 * pixel pair is built at the first draw that needs it and then kept by its two texts, so a
 * template that fails to compile shows only at that draw.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/main_thread_call.h"
#include "platform/gpu/gpu.h"

namespace ReZev {

// The live-object counters live with the device record in d3d11_api.cpp.
void D3D11Api_CountCreated(D3D11ObjectKind kind);
void D3D11Api_CountReleased(D3D11ObjectKind kind);

namespace {

constexpr int kStageSlots = 4;         // Constant-buffer slots of a stage that the templates read.
// Vertex slots take bindings 0 to 3 and pixel slots 4 to 7, so pixel slot 2 is binding 6. Raising
// kStageSlots without raising this would make the two stages share bindings.
constexpr int kPixelStageBinding = 4;  // GL binding of pixel slot 0.
constexpr int kTemplateSamplers = 16;  // tex0 .. tex15.
// One past the last attribute index, so a layout accepts such an element and Gather skips it.
constexpr int kUnreadLocation = platform::gpu::kAttributes;  // No draw binds an attribute here.

// Object pointers in here own a reference and change only through Hold; the plain values are
// copies. In the starting state nothing is bound, and Gather refuses to draw.
struct Context {
  ID3D11BlendState* blend = nullptr;
  ID3D11DepthStencilState* depth = nullptr;
  ID3D11RasterizerState* rasterizer = nullptr;
  std::array<ID3D11SamplerState*, kD3D11ShaderResourceSlots> samplers{};
  ID3D11VertexShader* vertex_shader = nullptr;
  ID3D11PixelShader* pixel_shader = nullptr;
  std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots> vs_constants{};
  std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots> ps_constants{};
  ID3D11InputLayout* layout = nullptr;
  D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY::UNDEFINED;
  ID3D11Buffer* vertices = nullptr;
  uint32_t stride = 0, vertex_offset = 0;
  ID3D11Buffer* indices = nullptr;
  DXGI_FORMAT index_format = DXGI_FORMAT::R16_UINT;
  uint32_t index_offset = 0;
  D3D11_VIEWPORT viewport{};
  // Programs by "vertex descriptor|pixel descriptor"; -1 marks a pair that failed to build, tried no more.
  std::map<std::string, int> programs;
  // Counts only draws the GPU layer accepted, not those dropped on the way there.
  uint64_t draws = 0;
};

// The setters and draws change this without a lock, so they belong on one thread.
Context g_Context;

// Takes the new reference before dropping the old one: when the same object is bound again and the
// slot is its last holder, the reverse order would free it while it is being bound. Null reaches
// both helpers, as `next` when unbinding and as the old value of an empty slot.
template <typename Object>
void Hold(Object*& slot, Object* next) {
  (void)D3DApi_AddRef(next);                        // The new reference count is not needed.
  (void)D3DApi_Release(std::exchange(slot, next));  // The reference count left is the other holders' business.
}

// Every call makes a new object, even for an equal description; sharing equal states is left to
// the caller. `Kind` serves only the live-object counter.
template <typename Object, D3D11ObjectKind Kind, typename Desc>
[[nodiscard]] HRESULT CreateState(const Desc* desc, Object** out) {
  // A null argument returns before `out` is written; the device check below comes after, so that
  // failure leaves null in it.
  if (!desc || !out) return kE_INVALIDARG;
  *out = nullptr;
  if (!D3D11Api_IsDeviceCreated()) return kE_FAIL;
  auto* object = new Object;
  object->desc = *desc;
  *out = object;
  D3D11Api_CountCreated(Kind);
  return kS_OK;
}

template <D3D11ObjectKind Kind>
[[nodiscard]] uint32_t ReleaseCounted(D3D11Object* object) {
  D3D11Api_CountReleased(Kind);
  return D3DApi_Release(object);
}

// Names and values are pasted into shader source and joined into program keys, so spaces, '#', '='
// and '|' must not get through. `-1` and `2.0` pass, an empty word does not. The cast is needed
// because std::isalnum is undefined for negative char values.
[[nodiscard]] bool IsName(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
}

}  // namespace

// Reads a text such as `name.ps FOG=1 DEPTH=0` into the template name and the pairs (FOG, 1) and
// (DEPTH, 0), in the order given. `out` is written only on success, so a refused text leaves the
// caller's descriptor as it was.
bool ParseShaderDescriptor(const char* code, size_t size, bool vertex, ShaderDescriptor* out) {
  if (!code || !out) return false;
  // The size may count a terminator, which would otherwise become part of the last word and make
  // IsName refuse it.
  std::string_view text(code, size);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  ShaderDescriptor parsed;
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    // Only spaces and newlines separate words; a tab stays inside its word, which IsName then
    // refuses.
    if (text[at] == ' ' || text[at] == '\n') {
      ++at;
      continue;
    }
    // The last word has no separator after it: find_first_of gives npos, which the minimum turns
    // into the end of the text.
    const size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end;
    if (first) {
      // An unknown template is refused here, at creation, rather than at the first draw.
      if (!IsName(word) || !D3D11Api_TemplateSource(std::string(word))) return false;
      parsed.name = word;
      first = false;
      continue;
    }
    // The split is at the first '=', so `A=1=2` gives the value `1=2`, which IsName refuses, as it
    // does the empty value of `A=`.
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos || !IsName(word.substr(0, equals)) || !IsName(word.substr(equals + 1)))
      return false;
    parsed.defines.emplace_back(word.substr(0, equals), word.substr(equals + 1));
  }
  // Text that is empty or holds only separators names no template.
  if (first) return false;
  // Only the suffix tells the stages apart: every name that does not end in `.vs` counts as a
  // pixel template.
  const bool is_vertex = parsed.name.ends_with(".vs");
  if (is_vertex != vertex) return false;
  *out = std::move(parsed);
  return true;
}

HRESULT D3D11Api_CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** out) {
  return CreateState<ID3D11BlendState, D3D11ObjectKind::BlendState>(desc, out);
}
HRESULT D3D11Api_CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** out) {
  return CreateState<ID3D11DepthStencilState, D3D11ObjectKind::DepthStencilState>(desc, out);
}
HRESULT D3D11Api_CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** out) {
  return CreateState<ID3D11RasterizerState, D3D11ObjectKind::RasterizerState>(desc, out);
}
HRESULT D3D11Api_CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out) {
  return CreateState<ID3D11SamplerState, D3D11ObjectKind::SamplerState>(desc, out);
}
uint32_t D3D11Api_ReleaseBlendState(ID3D11BlendState* state) {
  return ReleaseCounted<D3D11ObjectKind::BlendState>(state);
}
uint32_t D3D11Api_ReleaseDepthStencilState(ID3D11DepthStencilState* state) {
  return ReleaseCounted<D3D11ObjectKind::DepthStencilState>(state);
}
uint32_t D3D11Api_ReleaseRasterizerState(ID3D11RasterizerState* state) {
  return ReleaseCounted<D3D11ObjectKind::RasterizerState>(state);
}
uint32_t D3D11Api_ReleaseSamplerState(ID3D11SamplerState* state) {
  return ReleaseCounted<D3D11ObjectKind::SamplerState>(state);
}

namespace {

template <typename Shader, D3D11ObjectKind Kind, bool Vertex>
[[nodiscard]] HRESULT CreateShader(const void* code, size_t size, ID3D11ClassLinkage*, Shader** out) {
  if (!out) return kE_INVALIDARG;
  *out = nullptr;
  if (!D3D11Api_IsDeviceCreated()) return kE_FAIL;
  ShaderDescriptor descriptor;
  // Only the descriptor is checked here. The source is first compiled when a draw pairs this
  // shader with one of the other stage.
  if (!ParseShaderDescriptor(static_cast<const char*>(code), size, Vertex, &descriptor)) return kE_INVALIDARG;
  auto* shader = new Shader;
  shader->descriptor = std::move(descriptor);
  // The text is kept because it is half of the program key. Without its trailing zeros, the same
  // descriptor passed with and without a terminator shares one program; a different order of
  // defines still makes another.
  shader->text.assign(static_cast<const char*>(code), size);
  while (!shader->text.empty() && shader->text.back() == '\0') shader->text.pop_back();
  *out = shader;
  D3D11Api_CountCreated(Kind);
  return kS_OK;
}

}  // namespace

HRESULT D3D11Api_CreateVertexShader(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                    ID3D11VertexShader** out) {
  return CreateShader<ID3D11VertexShader, D3D11ObjectKind::VertexShader, true>(code, size, linkage, out);
}
HRESULT D3D11Api_CreateVertexShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                          ID3D11VertexShader** out, int async) {
  return CallOrPost<D3D11Api_CreateVertexShader>(async, code, size, linkage, out);
}
HRESULT D3D11Api_CreatePixelShader(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                   ID3D11PixelShader** out) {
  return CreateShader<ID3D11PixelShader, D3D11ObjectKind::PixelShader, false>(code, size, linkage, out);
}
HRESULT D3D11Api_CreatePixelShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                         ID3D11PixelShader** out, int async) {
  return CallOrPost<D3D11Api_CreatePixelShader>(async, code, size, linkage, out);
}
// Geometry shaders are refused with or without a device, and `out` is nulled so that the caller
// holds no stale pointer. GSSetShader accordingly does nothing.
HRESULT D3D11Api_CreateGeometryShader(const void*, size_t, ID3D11ClassLinkage*, ID3D11GeometryShader** out) {
  if (out) *out = nullptr;
  return kE_FAIL;
}
HRESULT D3D11Api_CreateGeometryShader_ASync(const void* code, size_t size, ID3D11ClassLinkage* linkage,
                                            ID3D11GeometryShader** out, int async) {
  return CallOrPost<D3D11Api_CreateGeometryShader>(async, code, size, linkage, out);
}
uint32_t D3D11Api_ReleaseVertexShader(ID3D11VertexShader* shader) {
  return ReleaseCounted<D3D11ObjectKind::VertexShader>(shader);
}
uint32_t D3D11Api_ReleaseVertexShader_ASync(ID3D11VertexShader* shader, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleaseVertexShader>(async, shader));
}
uint32_t D3D11Api_ReleasePixelShader(ID3D11PixelShader* shader) {
  return ReleaseCounted<D3D11ObjectKind::PixelShader>(shader);
}
uint32_t D3D11Api_ReleasePixelShader_ASync(ID3D11PixelShader* shader, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleasePixelShader>(async, shader));
}
uint32_t D3D11Api_ReleaseGeometryShader(ID3D11GeometryShader* shader) {
  return ReleaseCounted<D3D11ObjectKind::GeometryShader>(shader);
}

// Gives each semantic a fixed attribute location from 0 to 13: COLOR1 is 2, TEXCOORD3 is 6,
// BLENDINDICES1 is 11 and BLENDWEIGHT0 is 12. Names must match in case too. -1 makes
// D3D11Api_CreateInputLayout refuse the whole layout.
int D3D11Api_SemanticLocation(const char* name, uint32_t index) {
  if (!name) return -1;
  const std::string_view semantic(name);
  if (semantic == "POSITION" && index == 0) return 0;
  if (semantic == "COLOR" && index < 2) return 1 + static_cast<int>(index);
  if (semantic == "TEXCOORD" && index < 4) return 3 + static_cast<int>(index);
  if (semantic == "NORMAL" && index == 0) return 7;
  // A second position is allowed in a layout but never fed to a shader; -1 here would refuse every
  // layout that contains one.
  if (semantic == "POSITION" && index == 1) return kUnreadLocation;
  // The model vertex's tangent space and blend data.
  if (semantic == "TANGENT" && index == 0) return 8;
  if (semantic == "BINORMAL" && index == 0) return 9;
  if (semantic == "BLENDINDICES" && index < 2) return 10 + static_cast<int>(index);
  if (semantic == "BLENDWEIGHT" && index < 2) return 12 + static_cast<int>(index);
  return -1;
}

namespace {

// Must agree with the format switch in Gather: a format accepted here without a case there would
// be read with the attribute's default type and component count.
[[nodiscard]] bool IsVertexFormat(DXGI_FORMAT format) {
  switch (format) {
    case DXGI_FORMAT::R32G32B32A32_FLOAT:
    case DXGI_FORMAT::R32G32B32_FLOAT:
    case DXGI_FORMAT::R32G32_FLOAT:
    case DXGI_FORMAT::R32_FLOAT:
    case DXGI_FORMAT::R8G8B8A8_UNORM:
    case DXGI_FORMAT::R8G8B8A8_UINT:
    case DXGI_FORMAT::B8G8R8A8_UNORM:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The shader code arguments are ignored, since locations come from the semantic names alone. A
// layout of zero elements is accepted.
HRESULT D3D11Api_CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, uint32_t count, const void*, size_t,
                                   ID3D11InputLayout** out) {
  if (!out || (!elements && count > 0)) return kE_INVALIDARG;
  *out = nullptr;
  if (!D3D11Api_IsDeviceCreated()) return kE_FAIL;
  // Owned until the end, so a refusal halfway through the elements frees the partly filled layout.
  auto layout = std::make_unique<ID3D11InputLayout>();
  for (uint32_t i = 0; i < count; ++i) {
    const D3D11_INPUT_ELEMENT_DESC& element = elements[i];
    const int location = D3D11Api_SemanticLocation(element.SemanticName, element.SemanticIndex);
    // Only input slot 0 is possible, because D3D11Api_IASetVertexBuffers keeps no other vertex
    // buffer.
    if (location < 0 || element.InputSlot != 0 || !IsVertexFormat(element.Format)) return kE_INVALIDARG;
    // The offset is taken as a plain byte count from the start of the vertex, so each element must
    // state its own.
    layout->elements.push_back({location, element.Format, element.AlignedByteOffset});
  }
  *out = layout.release();
  D3D11Api_CountCreated(D3D11ObjectKind::InputLayout);
  return kS_OK;
}

uint32_t D3D11Api_ReleaseInputLayout(ID3D11InputLayout* layout) {
  return ReleaseCounted<D3D11ObjectKind::InputLayout>(layout);
}

// The blend factor and sample mask are not kept, nor is the stencil reference below. Binding null
// makes Gather leave the matching part of the draw state at its defaults.
void D3D11Api_OMSetBlendState(ID3D11BlendState* state, const float*, uint32_t) { Hold(g_Context.blend, state); }
void D3D11Api_OMSetDepthStencilState(ID3D11DepthStencilState* state, uint32_t) { Hold(g_Context.depth, state); }
void D3D11Api_RSSetState(ID3D11RasterizerState* state) { Hold(g_Context.rasterizer, state); }

void D3D11Api_RSSetViewports(uint32_t count, const D3D11_VIEWPORT* viewports) {
  // Only the first viewport counts, and an empty call keeps the one already set.
  if (count > 0 && viewports) g_Context.viewport = viewports[0];
}

// A null array unbinds the whole range, and slots past the last one are ignored. The
// constant-buffer setters below work the same way.
void D3D11Api_PSSetSamplers(uint32_t first, uint32_t count, ID3D11SamplerState* const* samplers) {
  for (uint32_t i = 0; i < count && first + i < g_Context.samplers.size(); ++i) {
    Hold(g_Context.samplers[first + i], samplers ? samplers[i] : nullptr);
  }
}

void D3D11Api_VSSetShader(ID3D11VertexShader* shader, void* const*, uint32_t) { Hold(g_Context.vertex_shader, shader); }
void D3D11Api_PSSetShader(ID3D11PixelShader* shader, void* const*, uint32_t) { Hold(g_Context.pixel_shader, shader); }
// A program is one vertex and one pixel shader, so the other stages have nowhere to go and their
// setters do nothing.
void D3D11Api_GSSetShader(ID3D11GeometryShader*, void* const*, uint32_t) {}
void D3D11Api_HSSetShader(void*, void* const*, uint32_t) {}
void D3D11Api_DSSetShader(void*, void* const*, uint32_t) {}
void D3D11Api_CSSetShader(void*, void* const*, uint32_t) {}

void D3D11Api_VSSetConstantBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers) {
  // All slots hold their buffers, but Gather passes only the first kStageSlots of each stage to a
  // draw.
  for (uint32_t i = 0; i < count && first + i < kD3D11ConstantBufferSlots; ++i) {
    Hold(g_Context.vs_constants[first + i], buffers ? buffers[i] : nullptr);
  }
}
void D3D11Api_PSSetConstantBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers) {
  for (uint32_t i = 0; i < count && first + i < kD3D11ConstantBufferSlots; ++i) {
    Hold(g_Context.ps_constants[first + i], buffers ? buffers[i] : nullptr);
  }
}

void D3D11Api_IASetInputLayout(ID3D11InputLayout* layout) { Hold(g_Context.layout, layout); }
void D3D11Api_IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) { g_Context.topology = topology; }

void D3D11Api_IASetVertexBuffers(uint32_t first, uint32_t count, ID3D11Buffer* const* buffers, const uint32_t* strides,
                                 const uint32_t* offsets) {
  // A call that starts at another slot is ignored whole and leaves slot 0 as it was.
  if (first != 0 || count == 0) return;
  Hold(g_Context.vertices, buffers ? buffers[0] : nullptr);
  // A missing stride array gives 0, with which Gather refuses to draw.
  g_Context.stride = strides ? strides[0] : 0;
  g_Context.vertex_offset = offsets ? offsets[0] : 0;
}

void D3D11Api_IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, uint32_t offset) {
  Hold(g_Context.indices, buffer);
  // The format is stored unchecked; DrawRange drops an indexed draw whose format is neither
  // R16_UINT nor R32_UINT.
  g_Context.index_format = format;
  g_Context.index_offset = offset;
}

// Lets go of every held object, so nothing stays alive merely by being bound. Programs and the
// draw count survive. Stride, offsets and index format keep old values, which the next call that
// binds a buffer overwrites.
void D3D11Api_ClearState() {
  Context& c = g_Context;
  // The casts are needed because Hold deduces its type from both arguments, and a bare nullptr
  // does not match a pointer pattern.
  Hold(c.blend, static_cast<ID3D11BlendState*>(nullptr));
  Hold(c.depth, static_cast<ID3D11DepthStencilState*>(nullptr));
  Hold(c.rasterizer, static_cast<ID3D11RasterizerState*>(nullptr));
  for (auto*& sampler : c.samplers) Hold(sampler, static_cast<ID3D11SamplerState*>(nullptr));
  Hold(c.vertex_shader, static_cast<ID3D11VertexShader*>(nullptr));
  Hold(c.pixel_shader, static_cast<ID3D11PixelShader*>(nullptr));
  for (auto*& buffer : c.vs_constants) Hold(buffer, static_cast<ID3D11Buffer*>(nullptr));
  for (auto*& buffer : c.ps_constants) Hold(buffer, static_cast<ID3D11Buffer*>(nullptr));
  Hold(c.layout, static_cast<ID3D11InputLayout*>(nullptr));
  Hold(c.vertices, static_cast<ID3D11Buffer*>(nullptr));
  Hold(c.indices, static_cast<ID3D11Buffer*>(nullptr));
  c.topology = D3D11_PRIMITIVE_TOPOLOGY::UNDEFINED;
  c.viewport = {};
  // Targets and shader resources are not held in this context, so they are cleared through their
  // own setters.
  D3D11Api_OMSetRenderTargets(0, nullptr, nullptr);
  D3D11Api_PSSetShaderResources(0, kD3D11ShaderResourceSlots, nullptr);
}

// Pairs that failed are stored as -1 and have no program to destroy. Clearing them too lets each
// one be tried again at its next draw.
void D3D11Api_ForgetPrograms() {
  for (const auto& [key, program] : g_Context.programs) {
    if (program >= 0) platform::gpu::DestroyProgram(program);
  }
  g_Context.programs.clear();
  g_Context.draws = 0;
}

uint64_t D3D11Api_GetDrawCount() { return g_Context.draws; }

// Leaves out the pairs that failed to build, which also sit in the map.
int D3D11Api_GetProgramCount() {
  return static_cast<int>(std::count_if(g_Context.programs.begin(), g_Context.programs.end(),
                                        [](const auto& entry) { return entry.second >= 0; }));
}

namespace {

// GLSL, unlike C, does not take an undefined name in #if as 0 but reports an error. These names
// therefore get a 0 wherever the descriptor is silent; a new switch that a template tests with #if
// belongs here, or in every descriptor that uses the template.
constexpr const char* kDefaultedNames[] = {"KIND",       "TEXTURE", "CATEGORY", "VARIANT", "DEPTH",
                                           "ALPHA_TEST", "REVERSE", "FOG",      "SHADOWS", "SHADOW_DRAW"};

// The order matters: #version must come before everything else, and the descriptor's defines must
// precede the defaults. With `FOG=1` the source says `#define FOG 1`, the #ifndef for FOG is
// passed over, and the other listed names become 0. A template must not bring a #version of its
// own.
[[nodiscard]] std::string StageSource(const ShaderDescriptor& descriptor) {
  std::string source = "#version 330 core\n";
  for (const auto& [name, value] : descriptor.defines) source += "#define " + name + " " + value + "\n";
  for (const char* name : kDefaultedNames) {
    source += std::string("#ifndef ") + name + "\n#define " + name + " 0\n#endif\n";
  }
  source += D3D11Api_TemplateSource(descriptor.name);
  return source;
}

[[nodiscard]] int BuildProgram(const ID3D11VertexShader& vertex, const ID3D11PixelShader& pixel) {
  // '|' cannot occur in either text, because IsName refuses it, so two different pairs never join
  // to the same key.
  const std::string key = vertex.text + "|" + pixel.text;
  // This also finds failed pairs: they return -1 at once, so a broken shader is logged once and
  // not at every draw.
  if (const auto found = g_Context.programs.find(key); found != g_Context.programs.end()) return found->second;
  const std::string vs = StageSource(vertex.descriptor), ps = StageSource(pixel.descriptor);
  const int program = platform::gpu::CreateProgram(vs.c_str(), ps.c_str());
  if (program < 0) {
    (void)LogWriteUtf16(u"シェーダープログラムの作成に失敗しました\n");
  } else {
    // Blocks and samplers a template lacks are simply not there.
    for (int slot = 0; slot < kStageSlots; ++slot) {
      // A program that reads no such block has nothing to bind.
      (void)platform::gpu::BindUniformBlock(program, ("VSCB" + std::to_string(slot)).c_str(), slot);
      // A program that reads no such block has nothing to bind.
      (void)platform::gpu::BindUniformBlock(program, ("PSCB" + std::to_string(slot)).c_str(),
                                            kPixelStageBinding + slot);
    }
    // `texN` reads texture slot N, the same numbering in which Gather fills the textures and
    // sampling.
    for (int slot = 0; slot < kTemplateSamplers; ++slot) {
      // A program that samples no such texture has nothing to bind.
      (void)platform::gpu::BindSampler(program, ("tex" + std::to_string(slot)).c_str(), slot);
    }
  }
  // Stored on failure as well; that entry is what stops the repeated attempts.
  g_Context.programs.emplace(key, program);
  return program;
}

[[nodiscard]] platform::gpu::BlendFactor Factor(D3D11_BLEND blend) {
  using F = platform::gpu::BlendFactor;
  switch (blend) {
    case D3D11_BLEND::ZERO:
      return F::Zero;
    case D3D11_BLEND::ONE:
      return F::One;
    case D3D11_BLEND::SRC_COLOR:
      return F::SourceColour;
    case D3D11_BLEND::INV_SRC_COLOR:
      return F::InverseSourceColour;
    case D3D11_BLEND::SRC_ALPHA:
    case D3D11_BLEND::SRC_ALPHA_SAT:
      return F::SourceAlpha;
    case D3D11_BLEND::INV_SRC_ALPHA:
      return F::InverseSourceAlpha;
    case D3D11_BLEND::DEST_ALPHA:
      return F::TargetAlpha;
    case D3D11_BLEND::INV_DEST_ALPHA:
      return F::InverseTargetAlpha;
    case D3D11_BLEND::DEST_COLOR:
      return F::TargetColour;
    case D3D11_BLEND::INV_DEST_COLOR:
      return F::InverseTargetColour;
  }
  // Reached only by values outside the enumeration, such as the 0 of a zero-filled description, as
  // Direct3D 11 numbers its factors from 1. Operation likewise falls back to Add.
  return F::One;
}

[[nodiscard]] platform::gpu::BlendOp Operation(D3D11_BLEND_OP op) {
  using O = platform::gpu::BlendOp;
  switch (op) {
    case D3D11_BLEND_OP::ADD:
      return O::Add;
    case D3D11_BLEND_OP::SUBTRACT:
      return O::Subtract;
    case D3D11_BLEND_OP::REV_SUBTRACT:
      return O::ReverseSubtract;
    case D3D11_BLEND_OP::MIN:
      return O::Min;
    case D3D11_BLEND_OP::MAX:
      return O::Max;
  }
  return O::Add;
}

// The layer takes one linear flag and one addressing choice per slot, so magnification decides the
// filter and AddressU the addressing. No sampler means the layer's defaults, and clamping is what
// remains when no flag is set.
[[nodiscard]] platform::gpu::Sampling Sampling(const ID3D11SamplerState* sampler) {
  platform::gpu::Sampling sampling;
  if (!sampler) return sampling;
  // In Direct3D 11 filter numbers this bit is linear magnification: 0x15, linear throughout, has
  // it, while 0x10, linear only in minification, does not.
  constexpr uint32_t kLinearMagnification = 0x4;
  sampling.linear = (sampler->desc.Filter & kLinearMagnification) != 0;
  switch (sampler->desc.AddressU) {
    case D3D11_TEXTURE_ADDRESS_MODE::WRAP:
      sampling.wrap = true;
      break;
    case D3D11_TEXTURE_ADDRESS_MODE::MIRROR:
    case D3D11_TEXTURE_ADDRESS_MODE::MIRROR_ONCE:
      sampling.mirror = true;
      break;
    case D3D11_TEXTURE_ADDRESS_MODE::BORDER:
      sampling.border = true;
      break;
    case D3D11_TEXTURE_ADDRESS_MODE::CLAMP:
      break;
  }
  return sampling;
}

// What the bound objects ask of one draw; false when something a draw needs is missing.
[[nodiscard]] bool Gather(platform::gpu::DrawState* state, platform::gpu::VertexLayout* layout) {
  const Context& c = g_Context;
  ID3D11RenderTargetView* target = D3D11Api_GetBoundRenderTarget(0);
  // Checked before BuildProgram, so an incomplete draw never causes a program to be built.
  if (!target || !c.vertex_shader || !c.pixel_shader || !c.vertices || !c.layout || c.stride == 0) return false;
  state->program = BuildProgram(*c.vertex_shader, *c.pixel_shader);
  if (state->program < 0) return false;
  state->target = target->resource->gpu;
  state->target_level = static_cast<int>(target->mipSlice);
  state->target_layer = static_cast<int>(target->arraySlice);
  // Without a depth view, depth_target keeps its default, which must be negative for the depth
  // test below to stay off.
  if (ID3D11DepthStencilView* depth = D3D11Api_GetBoundDepthStencil()) state->depth_target = depth->resource->gpu;
  // The casts drop fractions, so a left edge of 10.9 becomes 10. The viewport's depth range is not
  // passed on.
  state->viewport = {static_cast<int>(c.viewport.TopLeftX), static_cast<int>(c.viewport.TopLeftY),
                     static_cast<int>(c.viewport.Width), static_cast<int>(c.viewport.Height)};
  if (c.blend) {
    const D3D11_RENDER_TARGET_BLEND_DESC& b = c.blend->desc.RenderTarget[0];
    state->blend = {b.BlendEnable != 0,      Factor(b.SrcBlend),       Factor(b.DestBlend),      Operation(b.BlendOp),
                    Factor(b.SrcBlendAlpha), Factor(b.DestBlendAlpha), Operation(b.BlendOpAlpha)};
    // The layer has a single colour switch: any of the four channel bits turns it on, and only a
    // mask of 0 turns it off.
    state->colour_write = (b.RenderTargetWriteMask & 0xF) != 0;
  }
  if (c.depth) {
    // The test needs both the state and a depth target, and writing needs the test, as in Direct3D
    // 11, where disabling depth also stops depth writes.
    state->depth_test = c.depth->desc.DepthEnable != 0 && state->depth_target >= 0;
    state->depth_write = state->depth_test && c.depth->desc.DepthWriteMask != 0;
    const auto func = static_cast<uint32_t>(c.depth->desc.DepthFunc);
    // Direct3D 11 numbers its comparisons from 1 (never) to 8 (always), and the layer's
    // enumeration must list them in the same order from 0: LESS_EQUAL, 4, becomes 3. The clamp
    // takes the 0 of a zero-filled description to never.
    state->depth_compare = static_cast<platform::gpu::Compare>(std::clamp(func, 1u, 8u) - 1);
  }
  if (c.rasterizer) {
    const D3D11_RASTERIZER_DESC& r = c.rasterizer->desc;
    using platform::gpu::Cull;
    // The device's front face winds clockwise on the picture; the GPU layer's front face winds clockwise in GL's
    // window space, which the vertex shaders' turn of y makes counter-clockwise on the picture. So the device's
    // back face is the layer's front face.
    Cull cull = r.CullMode == D3D11_CULL_MODE::FRONT  ? Cull::Back
                : r.CullMode == D3D11_CULL_MODE::BACK ? Cull::Front
                                                      : Cull::None;
    // Counter-clockwise front faces swap which side is dropped.
    if (r.FrontCounterClockwise && cull != Cull::None) cull = cull == Cull::Front ? Cull::Back : Cull::Front;
    state->cull = cull;
    state->wireframe = r.FillMode == D3D11_FILL_MODE::WIREFRAME;
  }
  for (int slot = 0; slot < platform::gpu::kTextureSlots; ++slot) {
    const auto i = static_cast<size_t>(slot);
    ID3D11ShaderResourceView* view = D3D11Api_GetBoundShaderResource(static_cast<uint32_t>(slot));
    // Every slot is written at each draw, with -1 for nothing bound.
    state->textures[i] = view ? view->Gpu() : -1;
    state->sampling[i] = Sampling(c.samplers[i]);
  }
  for (int slot = 0; slot < kStageSlots; ++slot) {
    const auto i = static_cast<size_t>(slot);
    state->constants[i] = c.vs_constants[i] ? c.vs_constants[i]->gpu : -1;
    // The pixel stage goes to entries 4 to 7, the bindings BuildProgram gave the `PSCB` blocks.
    state->constants[static_cast<size_t>(kPixelStageBinding + slot)] = c.ps_constants[i] ? c.ps_constants[i]->gpu : -1;
  }
  layout->buffer = c.vertices->gpu;
  layout->stride = static_cast<int>(c.stride);
  for (const ID3D11InputLayout::Element& element : c.layout->elements) {
    // Drops elements at kUnreadLocation, which would index past the end of the attributes.
    if (element.location >= platform::gpu::kAttributes) continue;
    platform::gpu::Attribute& attribute = layout->attributes[static_cast<size_t>(element.location)];
    attribute.used = true;
    // The layout has no field for a buffer offset, so it is added to each attribute: an element at
    // 12 in a buffer bound at 64 is read from 76.
    attribute.offset = static_cast<int>(element.offset + c.vertex_offset);
    switch (element.format) {
      case DXGI_FORMAT::R8G8B8A8_UNORM:
      case DXGI_FORMAT::R8G8B8A8_UINT:  // Read as n / 255; the templates that take integers scale them back.
        attribute.type = platform::gpu::AttributeType::UnsignedByteNormalised;
        break;
      case DXGI_FORMAT::B8G8R8A8_UNORM:
        attribute.type = platform::gpu::AttributeType::UnsignedByteNormalisedBgra;
        break;
      case DXGI_FORMAT::R32G32B32_FLOAT:
        attribute.components = 3;
        break;
      case DXGI_FORMAT::R32G32_FLOAT:
        attribute.components = 2;
        break;
      case DXGI_FORMAT::R32_FLOAT:
        attribute.components = 1;
        break;
      // R32G32B32A32_FLOAT arrives here and relies on the attribute's defaults meaning four
      // floats.
      default:
        break;
    }
  }
  return true;
}

// False for an unset topology and for any value without a case; `out` is then left alone.
[[nodiscard]] bool Topology(D3D11_PRIMITIVE_TOPOLOGY topology, platform::gpu::Topology* out) {
  using T = platform::gpu::Topology;
  switch (topology) {
    case D3D11_PRIMITIVE_TOPOLOGY::POINTLIST:
      *out = T::Points;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY::LINELIST:
      *out = T::Lines;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY::LINESTRIP:
      *out = T::LineStrip;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST:
      *out = T::Triangles;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY::TRIANGLESTRIP:
      *out = T::TriangleStrip;
      return true;
    case D3D11_PRIMITIVE_TOPOLOGY::UNDEFINED:
      break;
  }
  return false;
}

// The common path of both draw calls. Whatever is missing drops the draw without a report to the
// caller. `range` is a copy, so its topology and first index can be changed here.
void DrawRange(platform::gpu::DrawRange range, bool indexed) {
  platform::gpu::DrawState state;
  platform::gpu::VertexLayout layout;
  // The topology is tested first, so a draw without one never gets as far as building a program.
  if (!Topology(g_Context.topology, &range.topology) || !Gather(&state, &layout)) return;
  if (indexed) {
    if (!g_Context.indices) return;
    const bool wide = g_Context.index_format == DXGI_FORMAT::R32_UINT;
    if (!wide && g_Context.index_format != DXGI_FORMAT::R16_UINT) return;
    layout.index_buffer = g_Context.indices->gpu;
    layout.index_bytes = wide ? 4 : 2;
    // The bound offset is in bytes while the range counts indices: an offset of 24 adds 12
    // two-byte or 6 four-byte indices. It must be a multiple of the index size, as the division
    // drops any remainder.
    range.first += static_cast<int>(g_Context.index_offset / static_cast<uint32_t>(layout.index_bytes));
  }
  if (platform::gpu::Draw(state, layout, range)) ++g_Context.draws;
}

}  // namespace

void D3D11Api_Draw(uint32_t vertex_count, uint32_t first_vertex) {
  // Triangles only fills the field; DrawRange replaces it with the bound topology. The final 0 is
  // the base vertex, which matters only with indices.
  DrawRange({platform::gpu::Topology::Triangles, static_cast<int>(first_vertex), static_cast<int>(vertex_count), 0},
            false);
}

void D3D11Api_DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex) {
  DrawRange(
      {platform::gpu::Topology::Triangles, static_cast<int>(first_index), static_cast<int>(index_count), base_vertex},
      true);
}

// Copies the whole of one texture to another; the subresource numbers and the format are not read.
void D3D11Api_ResolveSubresource(ID3D11Texture2D* target, uint32_t, ID3D11Texture2D* source, uint32_t, DXGI_FORMAT) {
  if (!target || !source || target->gpu < 0 || source->gpu < 0) return;
  // Source and target use the same rectangle, so textures of different sizes are left alone rather
  // than stretched.
  if (target->desc.Width != source->desc.Width || target->desc.Height != source->desc.Height) return;
  const platform::gpu::Rect whole{0, 0, static_cast<int>(target->desc.Width), static_cast<int>(target->desc.Height)};
  // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
  (void)platform::gpu::Blit(source->gpu, whole, target->gpu, whole, false);
}

}  // namespace ReZev
