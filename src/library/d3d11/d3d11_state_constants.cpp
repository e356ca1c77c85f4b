// The device-state cache's setters whose values the built-in shaders read from the shared constant buffers:
// lighting, lights and material, vertex colour use, fog, the alpha test, the factor colour, the model switches,
// the texture transform and the matrices.
#include <algorithm>
#include <cmath>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_setters.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/transform.h"

namespace ReZev {
namespace {

using d3d11_state::MarkChanged;
using d3d11_state::NoDevice;
using d3d11_state::Register;
using d3d11_state::Same;
using d3d11_state::State;
using d3d11_state::Write;
using d3d11_state::WriteInt;

// Registers `first`.. of a matrix stored transposed: register c holds column c; `columns` of them.
void WriteTransposed(D3D11SharedConstantBuffer which, int first, const Matrix4& m, int columns) {
  // Vectors are multiplied as rows, so column c holds the factors of output component c, with the
  // translation m[3][c] as its fourth value. With `columns` 3 the fourth column is not stored,
  // which fits matrices whose fourth column is 0, 0, 0, 1.
  for (int c = 0; c < columns; ++c) Write(which, first + c, m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
}

// Takes `in` as a row vector with w = 1, so row 3 is added: a pure translation by (10, 0, 0) turns
// (1, 2, 3) into (11, 2, 3). There is no divide by w. `out` must not overlap `in`, because out[0]
// is written before in[0] is read for the next component.
void TransformPoint(const Matrix4& m, const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
}

// Same product with w = 0, so translation has no effect. The result is not normalised; a scale in
// the matrix changes its length.
void TransformDirection(const Matrix4& m, const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c];
}

[[nodiscard]] D3D11COLOR Multiply(const float a[4], const D3D11COLOR& b) {
  return {a[0] * b.r, a[1] * b.g, a[2] * b.b, a[3] * b.a};
}

}  // namespace

// No constant buffer is written here; the new value is announced only through `changed`, which the
// drawing bodies test.
int Graphics_D3D11_StateCache_SetLightingEnable(int enable) {
  if (NoDevice()) return -1;
  if (Same(State().lighting == enable)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().lighting = enable;
  State().changed = 1;
  return 0;
}

// Rewrites the registers that hold products of light and material colours, so it must run after
// either side has changed in the cache. It neither checks the device nor draws the pending batch;
// the setters that call it have done both. Example for one channel: ambient 0.5, material ambient
// 0.4 and emissive 0.1 give 0.5 * 0.4 + 0.1 = 0.3.
void Graphics_D3D11_StateCache_RefreshLightColors() {
  D3D11DEVICESTATE& state = State();
  const D3D11COLOR& material = state.material.ambient;
  // `highestLight` is inclusive and stays 0 when no light is on, so the enabled test below is
  // still needed for light 0.
  for (int i = 0; i <= state.highestLight && i < kD3D11Lights; ++i) {
    if (!state.lightEnabled[static_cast<size_t>(i)]) continue;
    const D3D11COLOR c = Multiply(state.lights[static_cast<size_t>(i)].ambient, material);
    Write(D3D11_CB_COMMON, i * kCommonLightRegisters + 5, c.r, c.g, c.b, c.a);
  }
  const D3D11COLOR& a = state.ambient;
  const D3D11COLOR& e = state.material.emissive;
  Write(D3D11_CB_COMMON, kCommonAmbient, a.r * material.r + e.r, a.g * material.g + e.g, a.b * material.b + e.b,
        a.a * material.a + e.a);
}

int Graphics_D3D11_StateCache_SetLightEnable(int light, int enable) {
  if (NoDevice()) return -1;
  if (light < 0 || light >= kD3D11Lights) return -1;
  D3D11DEVICESTATE& state = State();
  if (Same(state.lightEnabled[static_cast<size_t>(light)] == enable)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  // Stored before the search and the refresh below, since both read `lightEnabled`.
  state.lightEnabled[static_cast<size_t>(light)] = enable;
  if (enable == 1) {
    state.highestLight = std::max(state.highestLight, light);
  } else if (state.highestLight == light) {
    // Walks down to the next light still on: with 0, 2 and 5 on, switching 5 off steps through 4
    // and 3 and stops at 2. Index 0 ends the walk untested, so 0 also stands for no light at all.
    int index = light;
    while (index >= 1 && !state.lightEnabled[static_cast<size_t>(index)]) --index;
    state.highestLight = index;
  }
  Graphics_D3D11_StateCache_RefreshLightColors();
  state.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetLight(int light, const LIGHTPARAM& param) {
  if (NoDevice()) return -1;
  if (light < 0 || light >= kD3D11Lights) return -1;
  LIGHTPARAM& cached = State().lights[static_cast<size_t>(light)];
  // Compared byte by byte, so 0.0 and -0.0 count as different values and cause a harmless rewrite.
  if (Same(std::memcmp(&cached, &param, sizeof param) == 0)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  // The cache keeps position and direction as given, before the view transform; only the registers
  // hold view-space values. SetViewMatrix depends on this to work them out again for a new view.
  cached = param;
  const Matrix4& view = g_Transform.viewF;
  float position[3], direction[3];
  TransformPoint(view, param.position, position);
  TransformDirection(view, param.direction, direction);
  const int base = light * kCommonLightRegisters;
  WriteInt(D3D11_CB_COMMON, base + 0, 0, param.type);
  // The range is stored squared: 100 becomes 10000.
  Write(D3D11_CB_COMMON, base + 1, position[0], position[1], position[2], param.range * param.range);
  Write(D3D11_CB_COMMON, base + 2, direction[0], direction[1], direction[2], param.falloff);
  // The cone angles are full angles in radians, halved here. Outer pi/2 and inner pi/3 give
  // cosines of about 0.707 and 0.866, a difference of 0.159 and a divisor of about 6.29.
  const float cos_phi = std::cos(param.outerAngle / 2), cos_theta = std::cos(param.innerAngle / 2);
  const float difference = cos_theta - cos_phi;
  // Equal cone angles would divide by zero: a large number keeps the spot's edge sharp.
  const float divisor = std::fabs(difference) < 1e-7f ? 100000.0f : 1.0f / difference;
  Write(D3D11_CB_COMMON, base + 3, param.diffuse[0], param.diffuse[1], param.diffuse[2], cos_phi);
  Write(D3D11_CB_COMMON, base + 4, param.specular[0], param.specular[1], param.specular[2], divisor);
  Write(D3D11_CB_COMMON, base + 5, param.ambient[0], param.ambient[1], param.ambient[2], param.ambient[3]);
  Write(D3D11_CB_COMMON, base + 6, param.attenuation[0], param.attenuation[1], param.attenuation[2], 0);
  // Must follow the writes above: for an enabled light it replaces the plain ambient colour in
  // register 5 with the product with the material's ambient. A disabled light keeps the plain
  // colour until SetLightEnable runs the refresh.
  Graphics_D3D11_StateCache_RefreshLightColors();
  return 0;
}

int Graphics_D3D11_StateCache_SetMaterial(const D3D11MATERIAL& material) {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  const float* core = g_GraphicsCore.globalAmbient;
  const D3D11COLOR globalAmbient{core[0], core[1], core[2], core[3]};
  // The global ambient colour is compared too, because it can change in the graphics core while
  // the material stays the same.
  if (Same(state.material == material && state.globalAmbient == globalAmbient)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  state.material = material;
  state.globalAmbient = globalAmbient;
  const D3D11COLOR& d = material.diffuse;
  const D3D11COLOR& s = material.specular;
  Write(D3D11_CB_COMMON, kCommonMaterialDiffuse, d.r, d.g, d.b, d.a);
  Write(D3D11_CB_COMMON, kCommonMaterialSpecular, s.r, s.g, s.b, s.a);
  // The shader's power is kept above zero, so 0 is written as 1e-11, while the cache keeps the
  // power as given. It shares the register with the global ambient colour, whose alpha therefore
  // has no place.
  Write(D3D11_CB_COMMON, kCommonPowerAndGlobalAmbient, std::max(material.power, 1e-11f), globalAmbient.r,
        globalAmbient.g, globalAmbient.b);
  // The material's ambient and emissive colours reach the shaders only through this call, which
  // reads them from the cache stored above.
  Graphics_D3D11_StateCache_RefreshLightColors();
  state.changed = 1;
  return 0;
}

// The ambient colour has no register of its own; it is written combined with the material's
// ambient and emissive colours.
int Graphics_D3D11_StateCache_SetAmbientColor(const D3D11COLOR& colour) {
  if (NoDevice()) return -1;
  if (Same(State().ambient == colour)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().ambient = colour;
  Graphics_D3D11_StateCache_RefreshLightColors();
  State().changed = 1;
  return 0;
}

namespace {

// Shared body of the three switches below: `field` names the cache member and `component` its
// place in their common register. Only that component is written, so the other two switches
// survive. If the register is not available, the value is still cached and 0 returned.
[[nodiscard]] int SetMaterialSwitch(int32_t D3D11DEVICESTATE::*field, int component, int value) {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  if (Same(state.*field == value)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  state.*field = value;
  if (float* r = Register(D3D11_CB_VS_BASE, kVsBaseMaterialSources)) {
    r[component] = value ? 1.0f : 0.0f;
    MarkChanged(D3D11_CB_VS_BASE);
  }
  state.changed = 1;
  return 0;
}

}  // namespace

int Graphics_D3D11_StateCache_SetDiffuseMaterialSource(int fromVertex) {
  return SetMaterialSwitch(&D3D11DEVICESTATE::diffuseFromVertex, 0, fromVertex);
}
int Graphics_D3D11_StateCache_SetSpecularMaterialSource(int fromVertex) {
  return SetMaterialSwitch(&D3D11DEVICESTATE::specularFromVertex, 1, fromVertex);
}
int Graphics_D3D11_StateCache_SetSpecularEnable(int enable) {
  return SetMaterialSwitch(&D3D11DEVICESTATE::specular, 2, enable);
}

int Graphics_D3D11_StateCache_SetFogEnable(int enable) {
  if (NoDevice()) return -1;
  if (Same(State().fog == enable)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().fog = enable;
  State().changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogMode(int mode) {
  if (NoDevice()) return -1;
  if (Same(State().fogMode == mode)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().fogMode = mode;
  State().changed = 1;
  return 0;
}

// All 32 bits are compared, but only the low 24 reach the register: 0xFF8000 becomes 1.0, about
// 0.502, 0.0, with alpha fixed at 1.
int Graphics_D3D11_StateCache_SetFogColor(uint32_t colour) {
  if (NoDevice()) return -1;
  if (Same(State().fogColor == colour)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().fogColor = colour;
  Write(D3D11_CB_COMMON, kCommonFogColour, static_cast<float>(colour >> 16 & 0xFF) / 255.0f,
        static_cast<float>(colour >> 8 & 0xFF) / 255.0f, static_cast<float>(colour & 0xFF) / 255.0f, 1.0f);
  State().changed = 1;
  return 0;
}

// The first two terms give linear fog as a multiply and an add: end / span - distance / span. With
// start 100 and end 500 they are 1.25 and -0.0025, so distance 300 yields 0.5. All four values
// share one register, so a change of density rewrites the linear terms as well.
void Graphics_D3D11_StateCache_RefreshFogParams() {
  const D3D11DEVICESTATE& state = State();
  const float span = state.fogEnd - state.fogStart;
  constexpr float kE = 2.7182817f;
  Write(D3D11_CB_COMMON, kCommonFogTerms, state.fogEnd / span, -1.0f / span, state.fogDensity, kE);
}

// Unlike its neighbours, this draws the pending batch and sets `changed` on every call; only the
// register write depends on a difference or the force flag.
int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end) {
  if (NoDevice()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  D3D11DEVICESTATE& state = State();
  if (state.fogStart != start || state.fogEnd != end || state.force) {
    state.fogStart = start;
    state.fogEnd = end;
    Graphics_D3D11_StateCache_RefreshFogParams();
  }
  state.changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetFogDensity(float density) {
  if (NoDevice()) return -1;
  if (Same(State().fogDensity == density)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().fogDensity = density;
  Graphics_D3D11_StateCache_RefreshFogParams();
  State().changed = 1;
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference) {
  if (NoDevice()) return -1;
  if (Same(State().alphaTestRef == reference)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().alphaTestRef = reference;
  // Written in place because component 0 of this register belongs to SetPSModelSwitch. A reference
  // of 128 becomes about 0.502; -1 becomes slightly negative, below any alpha from 0 to 1.
  if (float* r = Register(D3D11_CB_PS_BASE, kPsBaseSwitches)) {
    r[1] = static_cast<float>(reference) / 255.0f;
    MarkChanged(D3D11_CB_PS_BASE);
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetAlphaTestMode(D3D11_COMPARISON_FUNC mode) {
  if (NoDevice()) return -1;
  const auto value = static_cast<int32_t>(mode);
  if (Same(State().alphaTestMode == value)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  State().alphaTestMode = value;
  WriteInt(D3D11_CB_PS_BASE, kPsBaseIntegers, 0, value);
  return 0;
}

// The register itself serves as the cached value, with no field in the state record. Without it
// there is nothing to compare with, hence -1 instead of a skipped write.
int Graphics_D3D11_StateCache_SetFactorColor(const float colour[4]) {
  if (NoDevice()) return -1;
  float* r = Register(D3D11_CB_PS_BASE, kPsBaseFactor);
  if (!r) return -1;
  if (Same(std::equal(colour, colour + 4, r))) return 0;
  // The batch is drawn before the copy, so vertices already collected still use the old factor.
  Graphics_D3D11_StateCache_FlushPending();
  std::copy(colour, colour + 4, r);
  MarkChanged(D3D11_CB_PS_BASE);
  return 0;
}

// There is no comparison here: every call draws the pending batch and writes the switch again.
int Graphics_D3D11_StateCache_SetPSModelSwitch(int on) {
  if (NoDevice()) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  if (float* r = Register(D3D11_CB_PS_BASE, kPsBaseSwitches)) {
    r[0] = on ? 1.0f : 0.0f;
    MarkChanged(D3D11_CB_PS_BASE);
  }
  return 0;
}

int Graphics_D3D11_StateCache_SetOutlineWidth(float width) {
  if (NoDevice()) return -1;
  float* r = Register(D3D11_CB_VS_BASE, kVsBaseOutline);
  if (!r) return -1;
  // One component stands for all four, as the write below fills them with the same width.
  if (Same(r[0] == width)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  Write(D3D11_CB_VS_BASE, kVsBaseOutline, width, width, width, width);
  return 0;
}

int Graphics_D3D11_StateCache_SetTextureTransform(int use, const Matrix4& matrix) {
  if (NoDevice()) return -1;
  D3D11DEVICESTATE& state = State();
  // Skips only when the transform was off and stays off. While it is in use the matrix is not
  // compared, so each call writes it again.
  if (Same(state.textureTransformUse == 0 && use == 0)) return 0;
  Graphics_D3D11_StateCache_FlushPending();
  state.textureTransformUse = use;
  std::memcpy(state.textureTransform, matrix.m, sizeof matrix.m);
  Matrix4 applied = matrix;
  // Any `use` other than 1 gives the shader the identity, while the cache keeps the caller's
  // matrix. Two columns are enough below, as only two coordinates come out.
  if (use != 1) (void)SetMatrixIdentity(&applied);  // writes its output; 0 for a real one
  WriteTransposed(D3D11_CB_VS_SHADOWTEX, kVsShadowTexTransform, applied, 2);
  return 0;
}

// This and the other matrix setters below keep no copy in the state record, compare nothing and do
// not draw the pending batch.
int Graphics_D3D11_StateCache_SetAntiViewportMatrix(const Matrix4& matrix) {
  if (NoDevice()) return -1;
  WriteTransposed(D3D11_CB_VS_BASE, kVsBaseAntiViewport, matrix, 4);
  return 0;
}

// All four columns are needed, since the fourth one produces w.
int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4& matrix) {
  if (NoDevice()) return -1;
  WriteTransposed(D3D11_CB_VS_BASE, kVsBaseProjection, matrix, 4);
  return 0;
}

int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4& matrix) {
  if (NoDevice()) return -1;
  // Disabled lights are moved too, so one switched on later already has its position and direction
  // in the current view space.
  for (int i = 0; i < kD3D11Lights; ++i) {
    const LIGHTPARAM& light = State().lights[static_cast<size_t>(i)];
    float position[3], direction[3];
    TransformPoint(matrix, light.position, position);
    TransformDirection(matrix, light.direction, direction);
    const int base = i * kCommonLightRegisters;
    // Only three components are replaced: the fourth holds the squared range here and the falloff
    // in the next register, both written by SetLight.
    if (float* r = Register(D3D11_CB_COMMON, base + 1)) std::copy(position, position + 3, r);
    if (float* r = Register(D3D11_CB_COMMON, base + 2)) std::copy(direction, direction + 3, r);
  }
  MarkChanged(D3D11_CB_COMMON);
  WriteTransposed(D3D11_CB_VS_BASE, kVsBaseView, matrix, 3);
  return 0;
}

// The lights need no update here, because their registers are in view space and do not depend on
// the world matrix.
int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4& matrix) {
  if (NoDevice()) return -1;
  WriteTransposed(D3D11_CB_VS_BASE, kVsBaseWorld, matrix, 3);
  return 0;
}

}  // namespace ReZev
