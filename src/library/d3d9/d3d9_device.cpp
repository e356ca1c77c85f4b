#include "library/d3d9/d3d9_device.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_fixed_function.h"
#include "library/filter/filter_shaders.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace ReZev {
namespace {

namespace gpu = platform::gpu;

constexpr int kStages = 16, kSamplers = 16, kTargets = 8;
constexpr std::array<int, 6> kRegisterCounts{256, 16, 16, 224, 16, 16};
constexpr uint32_t kD3DSCISSORTESTENABLE = 174;

struct Device {
  bool open = false;
  IDirect3DSurface9* back_buffer = nullptr;
  std::array<uint32_t, D3DRS::kCount> render{};
  std::array<std::array<uint32_t, D3DTSS::kCount>, kStages> stage{};
  std::array<std::array<uint32_t, D3DSAMP::kCount>, kSamplers> sampler{};
  std::array<IDirect3DBaseTexture9*, kStages> textures{};
  std::array<IDirect3DSurface9*, kTargets> targets{};
  IDirect3DSurface9* depth = nullptr;
  D3DVIEWPORT9 viewport;
  RECT scissor;
  uint32_t fvf = 0;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  D3DMATRIX world, view, projection;
  std::array<D3DMATRIX, kD3D9FixedStages> texture_transform;
  IDirect3DShader9* vertex_shader = nullptr;
  IDirect3DShader9* pixel_shader = nullptr;
  IDirect3DBuffer9* stream = nullptr;
  uint32_t stream_offset = 0, stream_stride = 0;
  IDirect3DBuffer9* indices = nullptr;
  std::array<std::vector<std::array<uint32_t, 4>>, 6> constants;
  std::unordered_map<int, D3DLIGHT9> lights;
  std::vector<uint32_t> enabled_lights;  // In the order they were switched on.
  D3DMATERIAL9 material;
  std::unordered_map<std::string, int> programs;
  int vertices = -1;
  size_t vertex_capacity = 0;
  int uniforms = -1;
  int glsl_constants = -1, glsl_view = -1;  // Of the GLSL pixel programs.
  int model_registers = -1;                 // Of the model programs.
  bool in_scene = false;
};

Device g_Device;
int g_LiveObjects = 0;
bool g_ShadersOff = false;

// Holding and letting go of bound objects.
template <typename T>
void Hold(T*& slot, T* object) {
  if (object) D3DApi_AddRef(object);
  if (slot) D3DApi_Release(slot);
  slot = object;
}

bool IsDepth(D3DFORMAT format) {
  return format == D3DFORMAT::D16 || format == D3DFORMAT::D24S8 || format == D3DFORMAT::D24X8 ||
         format == D3DFORMAT::D32;
}

// What the GPU stores for a format; the CPU copy keeps the format's own bytes.
std::optional<gpu::Format> GpuFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFORMAT::A8R8G8B8:
    case D3DFORMAT::X8R8G8B8:
    case D3DFORMAT::R5G6B5:
    case D3DFORMAT::X1R5G5B5:
    case D3DFORMAT::A1R5G5B5:
    case D3DFORMAT::A4R4G4B4:
    case D3DFORMAT::A8:
      return gpu::Format::Bgra8;
    case D3DFORMAT::A16B16G16R16F:
      return gpu::Format::Rgba16F;
    case D3DFORMAT::A32B32G32R32F:
      return gpu::Format::Rgba32F;
    case D3DFORMAT::R32F:
      return gpu::Format::R32F;
    case D3DFORMAT::D16:
      return gpu::Format::Depth16;
    case D3DFORMAT::D24S8:
    case D3DFORMAT::D24X8:
    case D3DFORMAT::D32:
      return gpu::Format::Depth24S8;
    default:
      return std::nullopt;
  }
}

uint8_t Widen(uint32_t value, int bits) {
  if (bits == 0) return 255;
  const uint32_t top = (1u << bits) - 1;
  return static_cast<uint8_t>(((value & top) * 255 + top / 2) / top);
}

// A 16-bit pixel's channels: shifts and widths of blue, green, red, alpha.
struct Packing {
  int bs, bw, gs, gw, rs, rw, as, aw;
};
std::optional<Packing> PackingOf(D3DFORMAT format) {
  switch (format) {
    case D3DFORMAT::R5G6B5:
      return Packing{0, 5, 5, 6, 11, 5, 0, 0};
    case D3DFORMAT::X1R5G5B5:
      return Packing{0, 5, 5, 5, 10, 5, 0, 0};
    case D3DFORMAT::A1R5G5B5:
      return Packing{0, 5, 5, 5, 10, 5, 15, 1};
    case D3DFORMAT::A4R4G4B4:
      return Packing{0, 4, 4, 4, 8, 4, 12, 4};
    default:
      return std::nullopt;
  }
}

// Converts `rect` of a level into the GPU's bytes, rows packed.
std::vector<std::byte> ToGpu(D3DFORMAT format, const D3D9Level& level, const RECT& rect) {
  const int bytes = D3D9FormatBytes(format);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const gpu::Format target = *GpuFormat(format);
  const int out_bytes = gpu::BytesPerPixel(target);
  std::vector<std::byte> out(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(out_bytes));
  const auto packing = PackingOf(format);
  for (int y = 0; y < height; ++y) {
    const std::byte* row = level.memory.data() +
                           (static_cast<size_t>(rect.top + y) * static_cast<size_t>(level.width) + rect.left) * bytes;
    std::byte* to = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * out_bytes;
    if (bytes == out_bytes && format != D3DFORMAT::X8R8G8B8) {
      std::memcpy(to, row, static_cast<size_t>(width) * bytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      auto* pixel = reinterpret_cast<uint8_t*>(to + static_cast<size_t>(x) * 4);
      const auto* from = reinterpret_cast<const uint8_t*>(row + static_cast<size_t>(x) * bytes);
      if (format == D3DFORMAT::X8R8G8B8) {
        std::memcpy(pixel, from, 3);
        pixel[3] = 255;
      } else if (format == D3DFORMAT::A8) {
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = from[0];
      } else {
        const uint32_t v = from[0] | (static_cast<uint32_t>(from[1]) << 8);
        pixel[0] = Widen(v >> packing->bs, packing->bw);
        pixel[1] = Widen(v >> packing->gs, packing->gw);
        pixel[2] = Widen(v >> packing->rs, packing->rw);
        pixel[3] = Widen(v >> packing->as, packing->aw);
      }
    }
  }
  return out;
}

uint32_t Narrow(uint8_t value, int bits) {
  return bits == 0 ? 0 : (static_cast<uint32_t>(value) * ((1u << bits) - 1) + 127) / 255;
}

// The reverse of ToGpu, from rows of the GPU's bytes into `rect` of a level.
void FromGpu(D3DFORMAT format, std::span<const std::byte> pixels, D3D9Level& level, const RECT& rect) {
  const int bytes = D3D9FormatBytes(format);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const int in_bytes = gpu::BytesPerPixel(*GpuFormat(format));
  const auto packing = PackingOf(format);
  for (int y = 0; y < height; ++y) {
    std::byte* row = level.memory.data() +
                     (static_cast<size_t>(rect.top + y) * static_cast<size_t>(level.width) + rect.left) * bytes;
    const std::byte* from = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * in_bytes;
    if (bytes == in_bytes) {
      std::memcpy(row, from, static_cast<size_t>(width) * bytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(from + static_cast<size_t>(x) * 4);
      auto* to = reinterpret_cast<uint8_t*>(row + static_cast<size_t>(x) * bytes);
      if (format == D3DFORMAT::A8) {
        to[0] = p[3];
        continue;
      }
      const uint32_t v = (Narrow(p[0], packing->bw) << packing->bs) | (Narrow(p[1], packing->gw) << packing->gs) |
                         (Narrow(p[2], packing->rw) << packing->rs) | (Narrow(p[3], packing->aw) << packing->as);
      to[0] = static_cast<uint8_t>(v);
      to[1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

gpu::Rect ToGpuRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

int LevelIndex(const IDirect3DBaseTexture9& texture, int face, int mip) { return face * texture.levels + mip; }

bool SendLevel(IDirect3DBaseTexture9& texture, int face, int mip, const RECT& rect) {
  if (texture.gpu < 0) return true;
  auto& level = texture.level[static_cast<size_t>(LevelIndex(texture, face, mip))];
  const auto pixels = ToGpu(texture.format, level, rect);
  const int pitch = (rect.right - rect.left) * gpu::BytesPerPixel(*GpuFormat(texture.format));
  if (texture.kind == IDirect3DBaseTexture9::Kind::Cube)
    return gpu::UploadLayer(texture.gpu, mip, face, ToGpuRect(rect), pixels, pitch);
  return gpu::Upload(texture.gpu, mip, ToGpuRect(rect), pixels, pitch);
}

bool FetchLevel(IDirect3DBaseTexture9& texture, int face, int mip, const RECT& rect) {
  if (texture.gpu < 0 || IsDepth(texture.format)) return true;
  auto& level = texture.level[static_cast<size_t>(LevelIndex(texture, face, mip))];
  const int bytes = gpu::BytesPerPixel(*GpuFormat(texture.format));
  std::vector<std::byte> pixels(static_cast<size_t>(rect.right - rect.left) * (rect.bottom - rect.top) * bytes);
  // The face and level asked for: any other would hand back the copy from before the device drew into it.
  if (!gpu::ReadLayer(texture.gpu, mip, face, ToGpuRect(rect), pixels, (rect.right - rect.left) * bytes)) return false;
  FromGpu(texture.format, pixels, level, rect);
  return true;
}

RECT Whole(const D3D9Level& level) { return {0, 0, level.width, level.height}; }

bool Inside(const RECT& r, const D3D9Level& level) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= level.width &&
         r.bottom <= level.height;
}

HRESULT MakeTexture(IDirect3DBaseTexture9::Kind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                    uint32_t usage, D3DFORMAT format, D3DPOOL pool, bool lockable, IDirect3DBaseTexture9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  const auto gpu_format = GpuFormat(format);
  if (!gpu_format || width == 0 || height == 0 || depth == 0 || width > 16384 || height > 16384 || depth > 2048)
    return kD3DERR_INVALIDCALL;
  if (IsDepth(format) && pool == D3DPOOL::SYSTEMMEM) return kD3DERR_INVALIDCALL;
  uint32_t most = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++most;
  if (levels == 0 || levels > most) levels = most;
  auto texture = std::make_unique<IDirect3DBaseTexture9>();
  texture->kind = kind;
  texture->format = format;
  texture->pool = pool;
  texture->usage = usage;
  texture->lockable = lockable;
  texture->levels = static_cast<int>(levels);
  const int faces = kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  const int bytes = IsDepth(format) ? 0 : D3D9FormatBytes(format);
  for (int face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < levels; ++mip) {
      D3D9Level level;
      level.width = static_cast<int>(std::max(1u, width >> mip));
      level.height = static_cast<int>(std::max(1u, height >> mip));
      level.depth = static_cast<int>(std::max(1u, depth >> mip));
      level.memory.assign(static_cast<size_t>(level.width) * level.height * level.depth * bytes, std::byte{0});
      texture->level.push_back(std::move(level));
    }
  }
  if (pool != D3DPOOL::SYSTEMMEM && pool != D3DPOOL::SCRATCH) {
    gpu::TextureSpec spec;
    spec.kind = kind == IDirect3DBaseTexture9::Kind::Cube     ? gpu::TextureKind::Cube
                : kind == IDirect3DBaseTexture9::Kind::Volume ? gpu::TextureKind::Volume
                                                              : gpu::TextureKind::Plain2D;
    spec.format = *gpu_format;
    spec.width = static_cast<int>(width);
    spec.height = static_cast<int>(height);
    spec.depth = static_cast<int>(depth);
    spec.levels = static_cast<int>(levels);
    texture->gpu = gpu::CreateTexture(spec);
    if (texture->gpu < 0) return kD3DERR_NOTAVAILABLE;
    // A new texture holds zeros, as its CPU copy does.
    if (kind != IDirect3DBaseTexture9::Kind::Volume && !IsDepth(format)) {
      for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < texture->levels; ++mip)
          SendLevel(*texture, face, mip, Whole(texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))]));
    }
  }
  *out = texture.release();
  ++g_LiveObjects;
  return kD3D_OK;
}

IDirect3DSurface9* SurfaceOf(IDirect3DBaseTexture9* texture, int face, int mip) {
  auto* surface = new IDirect3DSurface9;
  ++g_LiveObjects;
  surface->texture = texture;
  surface->face = face;
  surface->mip = mip;
  return surface;
}

// A one-level texture under a surface of its own: the surface takes the texture's only reference.
HRESULT MakeSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool, uint32_t usage, bool lockable,
                    IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  IDirect3DBaseTexture9* texture = nullptr;
  const HRESULT result =
      MakeTexture(IDirect3DBaseTexture9::Kind::Plain, width, height, 1, 1, usage, format, pool, lockable, &texture);
  if (result != kD3D_OK) {
    *out = nullptr;
    return result;
  }
  *out = SurfaceOf(texture, 0, 0);
  return kD3D_OK;
}

HRESULT LockLevel(IDirect3DBaseTexture9* texture, int face, int mip, D3DLOCKED_RECT* locked, const RECT* rect,
                  uint32_t) {
  if (!texture || !locked || mip < 0 || mip >= texture->levels || !texture->lockable || IsDepth(texture->format))
    return kD3DERR_INVALIDCALL;
  auto& level = texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
  const RECT area = rect ? *rect : Whole(level);
  if (level.locked || !Inside(area, level)) return kD3DERR_INVALIDCALL;
  if (texture->usage & kD3DUSAGE_RENDERTARGET) {
    if (!FetchLevel(*texture, face, mip, area)) return kD3DERR_INVALIDCALL;
  }
  const int bytes = D3D9FormatBytes(texture->format);
  level.locked = true;
  level.lock_rect = area;
  locked->Pitch = level.width * bytes;
  locked->pBits = level.memory.data() + (static_cast<size_t>(area.top) * level.width + area.left) * bytes;
  return kD3D_OK;
}

HRESULT UnlockLevel(IDirect3DBaseTexture9* texture, int face, int mip) {
  if (!texture || mip < 0 || mip >= texture->levels) return kD3DERR_INVALIDCALL;
  auto& level = texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
  if (!level.locked) return kD3DERR_INVALIDCALL;
  level.locked = false;
  return SendLevel(*texture, face, mip, level.lock_rect) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

void ResetStates() {
  auto& d = g_Device;
  d.render.fill(0);
  d.render[D3DRS::ZENABLE] = 0;
  d.render[D3DRS::FILLMODE] = 3;
  d.render[D3DRS::SHADEMODE] = D3DSHADE::GOURAUD;
  d.render[D3DRS::ZWRITEENABLE] = 1;
  d.render[D3DRS::SRCBLEND] = D3DBLEND::ONE;
  d.render[D3DRS::DESTBLEND] = D3DBLEND::ZERO;
  d.render[D3DRS::CULLMODE] = D3DCULL::CCW;
  d.render[D3DRS::ZFUNC] = D3DCMP::LESSEQUAL;
  d.render[D3DRS::ALPHAFUNC] = D3DCMP::ALWAYS;
  d.render[D3DRS::LIGHTING] = 1;
  d.render[D3DRS::TEXTUREFACTOR] = 0xffffffffu;
  d.render[D3DRS::FOGEND] = std::bit_cast<uint32_t>(1.0f);
  d.render[D3DRS::FOGDENSITY] = std::bit_cast<uint32_t>(1.0f);
  d.render[D3DRS::BLENDOP] = D3DBLENDOP::ADD;
  d.render[D3DRS::SRCBLENDALPHA] = D3DBLEND::ONE;
  d.render[D3DRS::DESTBLENDALPHA] = D3DBLEND::ZERO;
  d.render[D3DRS::BLENDOPALPHA] = D3DBLENDOP::ADD;
  for (int i = 0; i < kStages; ++i) {
    auto& s = d.stage[static_cast<size_t>(i)];
    s.fill(0);
    s[D3DTSS::COLOROP] = i == 0 ? D3DTOP::MODULATE : D3DTOP::DISABLE;
    s[D3DTSS::ALPHAOP] = i == 0 ? D3DTOP::SELECTARG1 : D3DTOP::DISABLE;
    s[D3DTSS::COLORARG1] = s[D3DTSS::ALPHAARG1] = D3DTA::TEXTURE;
    s[D3DTSS::COLORARG2] = s[D3DTSS::ALPHAARG2] = D3DTA::CURRENT;
    s[D3DTSS::TEXCOORDINDEX] = static_cast<uint32_t>(i);
    s[D3DTSS::RESULTARG] = D3DTA::CURRENT;
  }
  for (auto& s : d.sampler) {
    s.fill(0);
    s[D3DSAMP::ADDRESSU] = s[D3DSAMP::ADDRESSV] = s[D3DSAMP::ADDRESSW] = D3DTADDRESS::WRAP;
    s[D3DSAMP::MAGFILTER] = s[D3DSAMP::MINFILTER] = D3DTEXF::POINT;
    s[D3DSAMP::MAXANISOTROPY] = 1;
  }
  for (int kind = 0; kind < 6; ++kind) {
    d.constants[static_cast<size_t>(kind)].assign(static_cast<size_t>(kRegisterCounts[static_cast<size_t>(kind)]),
                                                  {0, 0, 0, 0});
  }
}

gpu::BlendFactor Factor(uint32_t blend) {
  switch (blend) {
    case D3DBLEND::ZERO:
      return gpu::BlendFactor::Zero;
    case D3DBLEND::SRCCOLOR:
      return gpu::BlendFactor::SourceColour;
    case D3DBLEND::INVSRCCOLOR:
      return gpu::BlendFactor::InverseSourceColour;
    case D3DBLEND::SRCALPHA:
    case D3DBLEND::SRCALPHASAT:  // The GPU service has no saturated factor; below one alpha they agree.
      return gpu::BlendFactor::SourceAlpha;
    case D3DBLEND::INVSRCALPHA:
      return gpu::BlendFactor::InverseSourceAlpha;
    case D3DBLEND::DESTALPHA:
      return gpu::BlendFactor::TargetAlpha;
    case D3DBLEND::INVDESTALPHA:
      return gpu::BlendFactor::InverseTargetAlpha;
    case D3DBLEND::DESTCOLOR:
      return gpu::BlendFactor::TargetColour;
    case D3DBLEND::INVDESTCOLOR:
      return gpu::BlendFactor::InverseTargetColour;
    default:
      return gpu::BlendFactor::One;
  }
}

gpu::BlendOp Operation(uint32_t op) {
  switch (op) {
    case D3DBLENDOP::SUBTRACT:
      return gpu::BlendOp::Subtract;
    case D3DBLENDOP::REVSUBTRACT:
      return gpu::BlendOp::ReverseSubtract;
    case D3DBLENDOP::MIN:
      return gpu::BlendOp::Min;
    case D3DBLENDOP::MAX:
      return gpu::BlendOp::Max;
    default:
      return gpu::BlendOp::Add;
  }
}

std::array<float, 4> Colour(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 0xff) / 255.0f, static_cast<float>((argb >> 8) & 0xff) / 255.0f,
          static_cast<float>(argb & 0xff) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

std::array<float, 16> Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  std::array<float, 16> m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[static_cast<size_t>(r * 4 + k)] * b.m[static_cast<size_t>(k * 4 + c)];
      m[static_cast<size_t>(r * 4 + c)] = sum;
    }
  return m;
}

// The vertex layout of an FVF code: position, two colours and up to five texture coordinate sets.
struct FvfLayout {
  gpu::VertexLayout layout;
  int stride = 0;
  bool screen_space = false, diffuse = false, specular = false, normal = false;
  int texcoords = 0;
};

std::optional<FvfLayout> LayoutOf(uint32_t fvf) {
  FvfLayout out;
  const uint32_t position = fvf & D3DFVF::POSITION_MASK;
  if (position != D3DFVF::XYZ && position != D3DFVF::XYZRHW) return std::nullopt;
  out.screen_space = position == D3DFVF::XYZRHW;
  int offset = 0;
  auto& a = out.layout.attributes;
  a[0] = {true, gpu::AttributeType::Float, out.screen_space ? 4 : 3, 0};
  offset += out.screen_space ? 16 : 12;
  if (fvf & D3DFVF::NORMAL) {
    a[7] = {true, gpu::AttributeType::Float, 3, offset};
    out.normal = true;
    offset += 12;
  }
  if (fvf & 0x20) offset += 4;  // Point size.
  if (fvf & D3DFVF::DIFFUSE) {
    a[1] = {true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, offset};
    out.diffuse = true;
    offset += 4;
  }
  if (fvf & D3DFVF::SPECULAR) {
    a[2] = {true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, offset};
    out.specular = true;
    offset += 4;
  }
  const int sets = static_cast<int>((fvf & D3DFVF::TEXCOUNT_MASK) >> D3DFVF::TEXCOUNT_SHIFT);
  // The normal takes the last attribute slot, leaving one set fewer.
  const int most_sets = out.normal ? kD3D9FixedTexCoords - 1 : kD3D9FixedTexCoords;
  for (int i = 0; i < sets; ++i) {
    // Each set's size code: 0 two floats, 1 three, 2 four, 3 one; the stages read its first two.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
    if (i < most_sets) a[static_cast<size_t>(3 + i)] = {true, gpu::AttributeType::Float, std::min(floats, 2), offset};
    offset += floats * 4;
  }
  out.texcoords = std::min(sets, most_sets);
  out.stride = offset;
  return out;
}

D3D9FixedKey KeyOf(const FvfLayout& layout, const D3D9StageProgram* program) {
  const auto& d = g_Device;
  D3D9FixedKey key;
  key.screen_space = layout.screen_space;
  key.diffuse = layout.diffuse;
  key.specular = layout.specular;
  key.texcoords = static_cast<uint8_t>(layout.texcoords);
  for (int i = 0; i < kD3D9FixedStages; ++i) {
    auto s = d.stage[static_cast<size_t>(i)];
    if (program) {  // A built-in shader computes its stage program; the rest of the stages are off.
      const auto& p = (*program)[static_cast<size_t>(i)];
      if (i >= (*program)[0].texture) break;
      const auto take = [](uint32_t& state, int value) {
        if (value >= 0) state = static_cast<uint32_t>(value);
      };
      take(s[D3DTSS::COLOROP], p.colour_op), take(s[D3DTSS::COLORARG1], p.colour_arg1);
      take(s[D3DTSS::COLORARG2], p.colour_arg2), take(s[D3DTSS::ALPHAOP], p.alpha_op);
      take(s[D3DTSS::ALPHAARG1], p.alpha_arg1), take(s[D3DTSS::ALPHAARG2], p.alpha_arg2);
      take(s[D3DTSS::TEXCOORDINDEX], p.texcoord_index);
      s[D3DTSS::RESULTARG] = D3DTA::CURRENT;
    }
    if (s[D3DTSS::COLOROP] == D3DTOP::DISABLE) break;
    auto& k = key.stage[static_cast<size_t>(i)];
    k.colour_op = static_cast<uint8_t>(s[D3DTSS::COLOROP]);
    k.colour_arg1 = static_cast<uint8_t>(s[D3DTSS::COLORARG1]);
    k.colour_arg2 = static_cast<uint8_t>(s[D3DTSS::COLORARG2]);
    k.alpha_op = static_cast<uint8_t>(s[D3DTSS::ALPHAOP]);
    k.alpha_arg1 = static_cast<uint8_t>(s[D3DTSS::ALPHAARG1]);
    k.alpha_arg2 = static_cast<uint8_t>(s[D3DTSS::ALPHAARG2]);
    k.texcoord = static_cast<uint8_t>(s[D3DTSS::TEXCOORDINDEX] & 0xffff);
    k.to_temp = s[D3DTSS::RESULTARG] == D3DTA::TEMP;
    const auto* texture = d.textures[static_cast<size_t>(i)];
    k.textured = texture && texture->kind == IDirect3DBaseTexture9::Kind::Plain && texture->gpu >= 0;
    const uint32_t transform = d.stage[static_cast<size_t>(i)][D3DTSS::TEXTURETRANSFORMFLAGS];
    if (const uint32_t kept = transform & 0xff; kept >= 1 && kept <= 4)
      k.transform = static_cast<uint8_t>(kept | ((transform & kD3DTTFF_PROJECTED) ? 0x80 : 0));
    key.stages = static_cast<uint8_t>(i + 1);
  }
  if (program) key.stages = static_cast<uint8_t>(std::min((*program)[0].texture, kD3D9FixedStages));
  if (d.render[D3DRS::ALPHATESTENABLE]) key.alpha_test = static_cast<uint8_t>(d.render[D3DRS::ALPHAFUNC]);
  key.add_specular = d.render[D3DRS::SPECULARENABLE] && layout.specular;
  key.flat = d.render[D3DRS::SHADEMODE] == D3DSHADE::FLAT;
  if (d.render[D3DRS::LIGHTING] && layout.normal && !layout.screen_space) {
    key.lit = 1;
    for (const uint32_t index : d.enabled_lights) {
      if (key.light_count == kD3D9FixedLights) break;
      const int type = d.lights.at(static_cast<int>(index)).Type;
      key.light_types[key.light_count++] = static_cast<uint8_t>(type >= 1 && type <= 3 ? type : 3);
    }
    key.diffuse_from_vertex = layout.diffuse && d.render[D3DRS::DIFFUSEMATERIALSOURCE] == 1;
    key.specular_from_vertex = layout.specular && d.render[D3DRS::SPECULARMATERIALSOURCE] == 2;
  }
  if (d.render[D3DRS::FOGENABLE]) {
    if (layout.screen_space) {
      key.fog = layout.specular ? 1 : 0;
    } else {
      const uint32_t mode = d.render[D3DRS::FOGVERTEXMODE];
      key.fog = mode >= 1 && mode <= 3 ? static_cast<uint8_t>(mode + 1) : 0;
    }
  }
  return key;
}

// The stage program a built-in pixel shader's descriptor computes: "ps blend B T C I A" (blend graph kind + 1,
// category, texture colour taken from the factor, texture alpha ignored, alpha channel) or "ps untextured T A".
std::optional<D3D9StageProgram> ProgramOfDescriptor(const IDirect3DShader9& shader) {
  const std::string text(reinterpret_cast<const char*>(shader.code.data()), shader.code.size());
  int b = 0, t = 0, c = 0, i = 0, a = 0;
  if (std::sscanf(text.c_str(), "ps blend %d %d %d %d %d", &b, &t, &c, &i, &a) == 5 && b >= 0 && b < 4 && t >= 0 &&
      t < 7) {
    auto program = D3D9StageProgramOf(D3D9StageProgramIndex(t, b - 1, 1, 1, i ? 0 : 1));
    if (c) {
      for (auto* arg : {&program[0].colour_arg1, &program[0].colour_arg2}) {
        if ((*arg & D3DTA::SELECTMASK) == D3DTA::TEXTURE) *arg = static_cast<int16_t>((*arg & ~0xf) | D3DTA::TFACTOR);
      }
    }
    return program;
  }
  if (std::sscanf(text.c_str(), "ps untextured %d %d", &t, &a) == 2 && t >= 0 && t < 7) {
    using namespace D3DTOP;
    constexpr int16_t D = D3DTA::DIFFUSE, F = D3DTA::TFACTOR, Cur = D3DTA::CURRENT;
    constexpr int16_t Inv = D3DTA::COMPLEMENT, Rep = D3DTA::ALPHAREPLICATE;
    D3D9StageProgram program{};
    auto stage = [&](int n, int16_t op, int16_t a1, int16_t a2) {
      auto& s = program[static_cast<size_t>(n)];
      s.texcoord_index = 0;
      s.alpha_op = SELECTARG2, s.alpha_arg2 = D;
      s.colour_op = op, s.colour_arg1 = a1, s.colour_arg2 = a2;
      program[0].texture = n + 1;
    };
    // The white texture of categories 3 and 6 is the complement of the still empty temporary register.
    switch (t) {
      case 0:
        stage(0, SELECTARG2, -1, D);
        break;
      case 1:
        stage(0, BLENDDIFFUSEALPHA, D, F);
        break;
      case 2:
        stage(0, SELECTARG1, D | Inv, -1);
        break;
      case 3:
        stage(0, MODULATE4X, D, D3DTA::TEMP | Inv);
        break;
      case 4:
        stage(0, MODULATE, D, D | Rep);
        break;
      case 5:
        stage(0, MODULATE, D | Inv, D | Rep);
        break;
      default:
        stage(0, MODULATE4X, D, D3DTA::TEMP | Inv);
        stage(1, MODULATE, Cur, D | Rep);
        break;
    }
    return program;
  }
  return std::nullopt;
}

int ProgramFor(const D3D9FixedKey& key) {
  auto& programs = g_Device.programs;
  const std::string text = key.Text();
  if (const auto found = programs.find(text); found != programs.end()) return found->second;
  const std::string vertex = D3D9FixedVertexSource(key), fragment = D3D9FixedFragmentSource(key);
  const int program = gpu::CreateProgram(vertex.c_str(), fragment.c_str());
  if (program < 0) return -1;
  (void)gpu::BindUniformBlock(program, kD3D9FixedBlock, 0);  // A program that reads no such block has nothing to bind.
  for (int i = 0; i < key.stages; ++i) {
    // A program that samples no such texture has nothing to bind.
    (void)gpu::BindSampler(program, ("s" + std::to_string(i)).c_str(), i);
  }
  programs.emplace(text, program);
  return program;
}

gpu::Sampling SamplingOf(int sampler) {
  const auto& s = g_Device.sampler[static_cast<size_t>(sampler)];
  gpu::Sampling out;
  out.linear = s[D3DSAMP::MAGFILTER] >= D3DTEXF::LINEAR || s[D3DSAMP::MINFILTER] >= D3DTEXF::LINEAR;
  out.wrap = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::WRAP;
  out.mirror = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::MIRROR;
  out.border = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::BORDER;
  return out;
}

gpu::Compare CompareOf(uint32_t func) {
  return func >= 1 && func <= 8 ? static_cast<gpu::Compare>(func - 1) : gpu::Compare::Always;
}

bool BuildDrawState(gpu::DrawState& state, int program) {
  const auto& d = g_Device;
  IDirect3DSurface9* target = d.targets[0];
  if (!target || target->mip != 0 || target->texture->gpu < 0) return false;
  state.program = program;
  state.target = target->texture->gpu;
  state.target_layer = target->face;
  state.depth_target = d.depth && d.render[D3DRS::ZENABLE] ? d.depth->texture->gpu : -1;
  state.viewport = {static_cast<int>(d.viewport.X), static_cast<int>(d.viewport.Y), static_cast<int>(d.viewport.Width),
                    static_cast<int>(d.viewport.Height)};
  state.scissor_enabled = d.render[kD3DSCISSORTESTENABLE] != 0;
  state.scissor = ToGpuRect(d.scissor);
  auto& blend = state.blend;
  blend.enabled = d.render[D3DRS::ALPHABLENDENABLE] != 0;
  blend.source = Factor(d.render[D3DRS::SRCBLEND]);
  blend.target = Factor(d.render[D3DRS::DESTBLEND]);
  blend.op = Operation(d.render[D3DRS::BLENDOP]);
  const bool separate = d.render[D3DRS::SEPARATEALPHABLENDENABLE] != 0;
  blend.source_alpha = separate ? Factor(d.render[D3DRS::SRCBLENDALPHA]) : blend.source;
  blend.target_alpha = separate ? Factor(d.render[D3DRS::DESTBLENDALPHA]) : blend.target;
  blend.op_alpha = separate ? Operation(d.render[D3DRS::BLENDOPALPHA]) : blend.op;
  state.depth_test = state.depth_target >= 0;
  state.depth_write = state.depth_test && d.render[D3DRS::ZWRITEENABLE] != 0;
  state.depth_compare = CompareOf(d.render[D3DRS::ZFUNC]);
  const uint32_t cull = d.render[D3DRS::CULLMODE];
  // The device's clockwise faces (y down on the picture) are the ones the GPU service counts as its back faces:
  // culling clockwise drops its back faces, culling counter-clockwise its front ones.
  state.cull = cull == D3DCULL::CW ? gpu::Cull::Back : cull == D3DCULL::CCW ? gpu::Cull::Front : gpu::Cull::None;
  state.wireframe = d.render[D3DRS::FILLMODE] == 2;
  for (int i = 0; i < kD3D9FixedStages; ++i) {
    const auto* texture = d.textures[static_cast<size_t>(i)];
    state.textures[static_cast<size_t>(i)] = texture ? texture->gpu : -1;
    state.sampling[static_cast<size_t>(i)] = SamplingOf(i);
  }
  state.constants[0] = d.uniforms;
  return true;
}

bool SendUniforms(bool screen_space, bool pixel_shader) {
  auto& d = g_Device;
  D3D9FixedUniforms u;
  u.viewport = {static_cast<float>(d.viewport.X), static_cast<float>(d.viewport.Y),
                static_cast<float>(d.viewport.Width), static_cast<float>(d.viewport.Height)};
  u.factor = Colour(d.render[D3DRS::TEXTUREFACTOR]);
  if (pixel_shader) {  // A pixel shader takes the factor from float register 5: blue, green, red, alpha.
    const auto& r = d.constants[3][5];
    u.factor = {std::bit_cast<float>(r[2]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[0]),
                std::bit_cast<float>(r[3])};
  }
  for (int i = 0; i < kD3D9FixedStages; ++i)
    u.texture_transform[static_cast<size_t>(i)] = d.texture_transform[static_cast<size_t>(i)].m;
  u.fog_colour = Colour(d.render[D3DRS::FOGCOLOR]);
  u.fog = {std::bit_cast<float>(d.render[D3DRS::FOGSTART]), std::bit_cast<float>(d.render[D3DRS::FOGEND]),
           std::bit_cast<float>(d.render[D3DRS::FOGDENSITY]),
           static_cast<float>(d.render[D3DRS::ALPHAREF] & 0xff) / 255.0f};
  if (!screen_space) {
    D3DMATRIX world_view;
    world_view.m = Multiply(d.world, d.view);
    u.world_view = world_view.m;
    u.world_view_projection = Multiply(world_view, d.projection);
    const auto& m = d.material;
    u.material_diffuse = m.Diffuse, u.material_ambient = m.Ambient, u.material_specular = m.Specular;
    u.material_emissive = m.Emissive, u.power = {m.Power, 0, 0, 0};
    u.ambient = Colour(d.render[D3DRS::AMBIENT]);
    // Lights are given in world space; the program lights in view space.
    auto point = [&](const std::array<float, 3>& v, float w) {
      std::array<float, 4> out{};
      for (int c = 0; c < 4; ++c)
        out[static_cast<size_t>(c)] =
            v[0] * d.view.m[static_cast<size_t>(c)] + v[1] * d.view.m[static_cast<size_t>(4 + c)] +
            v[2] * d.view.m[static_cast<size_t>(8 + c)] + w * d.view.m[static_cast<size_t>(12 + c)];
      return out;
    };
    for (size_t i = 0; i < d.enabled_lights.size() && i < kD3D9FixedLights; ++i) {
      const auto& l = d.lights.at(static_cast<int>(d.enabled_lights[i]));
      auto& out = u.lights[i];
      out.diffuse = l.Diffuse, out.specular = l.Specular, out.ambient = l.Ambient;
      out.position = point(l.Position, 1.0f);
      out.direction = point(l.Direction, 0.0f);
      out.range = {l.Range, l.Falloff, l.Attenuation0, l.Attenuation1};
      out.cone = {l.Attenuation2, std::cos(l.Theta / 2), std::cos(l.Phi / 2), static_cast<float>(l.Type)};
    }
  }
  if (d.uniforms < 0) d.uniforms = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof(u), {});
  if (d.uniforms < 0) return false;
  return gpu::UpdateBuffer(d.uniforms, 0, std::as_bytes(std::span{&u, 1}));
}

bool SendVertices(std::span<const std::byte> bytes) {
  auto& d = g_Device;
  if (bytes.size() > d.vertex_capacity) {
    gpu::DestroyBuffer(d.vertices);
    d.vertex_capacity = std::max(bytes.size(), std::max<size_t>(d.vertex_capacity * 2, 1 << 16));
    d.vertices = gpu::CreateBuffer(gpu::BufferKind::Vertex, d.vertex_capacity, {});
    if (d.vertices < 0) {
      d.vertex_capacity = 0;
      return false;
    }
  }
  return gpu::UpdateBuffer(d.vertices, 0, bytes);
}

}  // namespace

int D3D9FormatBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFORMAT::A8R8G8B8:
    case D3DFORMAT::X8R8G8B8:
    case D3DFORMAT::R32F:
      return 4;
    case D3DFORMAT::R5G6B5:
    case D3DFORMAT::X1R5G5B5:
    case D3DFORMAT::A1R5G5B5:
    case D3DFORMAT::A4R4G4B4:
      return 2;
    case D3DFORMAT::A8:
      return 1;
    case D3DFORMAT::A16B16G16R16F:
      return 8;
    case D3DFORMAT::A32B32G32R32F:
      return 16;
    default:
      return 0;
  }
}

IDirect3DBaseTexture9::~IDirect3DBaseTexture9() {
  // A system-memory texture has nothing on the GPU, and may be let go on a loader thread.
  if (gpu >= 0) gpu::DestroyTexture(gpu);
  --g_LiveObjects;
}

IDirect3DShader9::~IDirect3DShader9() { --g_LiveObjects; }
IDirect3DVertexDeclaration9::~IDirect3DVertexDeclaration9() { --g_LiveObjects; }

IDirect3DSurface9::~IDirect3DSurface9() {
  if (texture) D3DApi_Release(texture);
  --g_LiveObjects;
}

D3D9Level& IDirect3DSurface9::Level() const {
  return texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
}

int D3D9Api_LiveObjects() { return g_LiveObjects; }

HRESULT D3D9Api_CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** out) {
  const bool target = (usage & kD3DUSAGE_RENDERTARGET) != 0;
  if (target && pool != D3DPOOL::DEFAULT) return kD3DERR_INVALIDCALL;
  return MakeTexture(IDirect3DBaseTexture9::Kind::Plain, width, height, 1, target ? 1 : levels, usage, format, pool,
                     !target, out);
}

HRESULT D3D9Api_CreateTexture_ASync(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DTexture9** out, int async) {
  return CallOrPost<D3D9Api_CreateTexture>(async, width, height, levels, usage, format, pool, out);
}

HRESULT D3D9Api_CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** out) {
  return MakeTexture(IDirect3DBaseTexture9::Kind::Cube, edge, edge, 1, levels, usage, format, pool, true, out);
}

HRESULT D3D9Api_CreateCubeTexture_ASync(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DCubeTexture9** out, int async) {
  return CallOrPost<D3D9Api_CreateCubeTexture>(async, edge, levels, usage, format, pool, out);
}

HRESULT D3D9Api_CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                    D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** out) {
  return MakeTexture(IDirect3DBaseTexture9::Kind::Volume, width, height, depth, levels, usage, format, pool, true, out);
}

HRESULT D3D9Api_CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t, uint32_t, int lockable,
                                   IDirect3DSurface9** out) {
  if (IsDepth(format)) return kD3DERR_INVALIDCALL;
  return MakeSurface(width, height, format, D3DPOOL::DEFAULT, kD3DUSAGE_RENDERTARGET, lockable != 0, out);
}

HRESULT D3D9Api_CreateRenderTarget_ASync(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t samples,
                                         uint32_t quality, int lockable, IDirect3DSurface9** out, int async) {
  return CallOrPost<D3D9Api_CreateRenderTarget>(async, width, height, format, samples, quality, lockable, out);
}

HRESULT D3D9Api_CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t, uint32_t, int,
                                          IDirect3DSurface9** out) {
  if (!IsDepth(format)) {
    if (out) *out = nullptr;
    return kD3DERR_INVALIDCALL;
  }
  return MakeSurface(width, height, format, D3DPOOL::DEFAULT, kD3DUSAGE_DEPTHSTENCIL, false, out);
}

HRESULT D3D9Api_CreateDepthStencilSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t samples,
                                                uint32_t quality, int discard, IDirect3DSurface9** out, int async) {
  return CallOrPost<D3D9Api_CreateDepthStencilSurface>(async, width, height, format, samples, quality, discard, out);
}

HRESULT D3D9Api_CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out) {
  return MakeSurface(width, height, format, pool, 0, true, out);
}

HRESULT D3D9Api_CreateOffscreenPlainSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DSurface9** out, int async) {
  return CallOrPost<D3D9Api_CreateOffscreenPlainSurface>(async, width, height, format, pool, out);
}

HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, uint32_t level, IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Plain || static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  D3DApi_AddRef(texture);
  *out = SurfaceOf(texture, 0, static_cast<int>(level));
  return kD3D_OK;
}

HRESULT D3D9Api_Texture_GetSurfaceLevel_ASync(IDirect3DTexture9* texture, uint32_t level, IDirect3DSurface9** out,
                                              int async) {
  return CallOrPost<D3D9Api_Texture_GetSurfaceLevel>(async, texture, level, out);
}

namespace {
HRESULT GetCubeMapSurface(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level, IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Cube || face > 5 ||
      static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  D3DApi_AddRef(texture);
  *out = SurfaceOf(texture, static_cast<int>(face), static_cast<int>(level));
  return kD3D_OK;
}
HRESULT LockPlain(IDirect3DTexture9* t, uint32_t level, D3DLOCKED_RECT* l, const RECT* r, uint32_t f) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Plain) return kD3DERR_INVALIDCALL;
  return LockLevel(t, 0, static_cast<int>(level), l, r, f);
}
HRESULT UnlockPlain(IDirect3DTexture9* t, uint32_t level) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Plain) return kD3DERR_INVALIDCALL;
  return UnlockLevel(t, 0, static_cast<int>(level));
}
HRESULT LockCube(IDirect3DCubeTexture9* t, uint32_t face, uint32_t level, D3DLOCKED_RECT* l, const RECT* r,
                 uint32_t f) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Cube || face > 5) return kD3DERR_INVALIDCALL;
  return LockLevel(t, static_cast<int>(face), static_cast<int>(level), l, r, f);
}
HRESULT UnlockCube(IDirect3DCubeTexture9* t, uint32_t face, uint32_t level) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Cube || face > 5) return kD3DERR_INVALIDCALL;
  return UnlockLevel(t, static_cast<int>(face), static_cast<int>(level));
}
}  // namespace

HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_ASync(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level,
                                                    IDirect3DSurface9** out, int async) {
  return CallOrPost<GetCubeMapSurface>(async, texture, face, level, out);
}

HRESULT D3D9Api_Texture_LockRect_ASync(IDirect3DTexture9* texture, uint32_t level, D3DLOCKED_RECT* locked,
                                       const RECT* rect, uint32_t flags, int async) {
  return CallOrPost<LockPlain>(async, texture, level, locked, rect, flags);
}

HRESULT D3D9Api_Texture_UnlockRect_ASync(IDirect3DTexture9* texture, uint32_t level, int async) {
  return CallOrPost<UnlockPlain>(async, texture, level);
}

HRESULT D3D9Api_CubeTexture_LockRect_ASync(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level,
                                           D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags, int async) {
  return CallOrPost<LockCube>(async, texture, face, level, locked, rect, flags);
}

HRESULT D3D9Api_CubeTexture_UnlockRect_ASync(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level, int async) {
  return CallOrPost<UnlockCube>(async, texture, face, level);
}

HRESULT D3D9Api_VolumeTexture_LockBox(IDirect3DVolumeTexture9* texture, uint32_t level, D3DLOCKED_BOX* locked) {
  if (!texture || !locked || texture->kind != IDirect3DBaseTexture9::Kind::Volume ||
      static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  auto& l = texture->level[level];
  if (l.locked) return kD3DERR_INVALIDCALL;
  l.locked = true;
  const int bytes = D3D9FormatBytes(texture->format);
  locked->RowPitch = l.width * bytes;
  locked->SlicePitch = l.width * l.height * bytes;
  locked->pBits = l.memory.data();
  return kD3D_OK;
}

HRESULT D3D9Api_VolumeTexture_UnlockBox(IDirect3DVolumeTexture9* texture, uint32_t level) {
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Volume || static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  auto& l = texture->level[level];
  if (!l.locked) return kD3DERR_INVALIDCALL;
  l.locked = false;
  if (texture->gpu < 0) return kD3D_OK;
  // One slice at a time: the CPU copy keeps the slices one under the other.
  const RECT all{0, 0, l.width, l.height * l.depth};
  const D3D9Level tall{l.width, l.height * l.depth, 1, l.memory, false, {}};
  const auto pixels = ToGpu(texture->format, tall, all);
  const int pitch = l.width * gpu::BytesPerPixel(*GpuFormat(texture->format));
  const size_t slice = static_cast<size_t>(pitch) * static_cast<size_t>(l.height);
  for (int z = 0; z < l.depth; ++z) {
    if (!gpu::UploadLayer(texture->gpu, static_cast<int>(level), z, {0, 0, l.width, l.height},
                          std::span(pixels).subspan(static_cast<size_t>(z) * slice, slice), pitch))
      return kD3DERR_INVALIDCALL;
  }
  return kD3D_OK;
}

HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
  if (!surface) return kD3DERR_INVALIDCALL;
  return LockLevel(surface->texture, surface->face, surface->mip, locked, rect, flags);
}

HRESULT D3D9Api_Surface_LockRect_ASync(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                       uint32_t flags, int async) {
  return CallOrPost<D3D9Api_Surface_LockRect>(async, surface, locked, rect, flags);
}

HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface) {
  if (!surface) return kD3DERR_INVALIDCALL;
  return UnlockLevel(surface->texture, surface->face, surface->mip);
}

HRESULT D3D9Api_Surface_UnlockRect_ASync(IDirect3DSurface9* surface, int async) {
  return CallOrPost<D3D9Api_Surface_UnlockRect>(async, surface);
}

HRESULT D3DApi_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc) {
  if (!surface || !desc) return kD3DERR_INVALIDCALL;
  const auto& level = surface->Level();
  *desc = {surface->texture->format, surface->texture->usage, surface->texture->pool,
           static_cast<uint32_t>(level.width), static_cast<uint32_t>(level.height)};
  return kD3D_OK;
}

namespace {
HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* target, const int32_t* point) {
  if (!source || !target || source->texture->format != target->texture->format) return kD3DERR_INVALIDCALL;
  if (source->texture->pool != D3DPOOL::SYSTEMMEM || target->texture->pool != D3DPOOL::DEFAULT)
    return kD3DERR_INVALIDCALL;
  const auto& from = source->Level();
  auto& to = target->Level();
  const RECT area = rect ? *rect : Whole(from);
  const int x = point ? point[0] : 0, y = point ? point[1] : 0;
  const RECT placed{x, y, x + area.right - area.left, y + area.bottom - area.top};
  if (!Inside(area, from) || !Inside(placed, to)) return kD3DERR_INVALIDCALL;
  const int bytes = D3D9FormatBytes(source->texture->format);
  for (int row = 0; row < area.bottom - area.top; ++row) {
    std::memcpy(to.memory.data() + (static_cast<size_t>(y + row) * to.width + x) * bytes,
                from.memory.data() + (static_cast<size_t>(area.top + row) * from.width + area.left) * bytes,
                static_cast<size_t>(area.right - area.left) * bytes);
  }
  return SendLevel(*target->texture, target->face, target->mip, placed) ? kD3D_OK : kD3DERR_INVALIDCALL;
}
}  // namespace

HRESULT D3D9Api_UpdateSurface_ASync(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* target,
                                    const int32_t* point, int async) {
  return CallOrPost<UpdateSurface>(async, source, rect, target, point);
}

HRESULT D3D9Api_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* target) {
  if (!source || !target || source->kind != target->kind || source->format != target->format ||
      source->pool != D3DPOOL::SYSTEMMEM || target->pool != D3DPOOL::DEFAULT ||
      source->level.size() < target->level.size() || source->level[0].width != target->level[0].width ||
      source->level[0].height != target->level[0].height)
    return kD3DERR_INVALIDCALL;
  const int faces = target->kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  for (int face = 0; face < faces; ++face) {
    for (int mip = 0; mip < target->levels; ++mip) {
      target->level[static_cast<size_t>(LevelIndex(*target, face, mip))].memory =
          source->level[static_cast<size_t>(LevelIndex(*source, face, mip))].memory;
    }
  }
  if (target->kind == IDirect3DBaseTexture9::Kind::Volume) {
    for (int mip = 0; mip < target->levels; ++mip) {
      target->level[static_cast<size_t>(mip)].locked = true;
      if (D3D9Api_VolumeTexture_UnlockBox(target, static_cast<uint32_t>(mip)) != kD3D_OK) return kD3DERR_INVALIDCALL;
    }
    return kD3D_OK;
  }
  for (int face = 0; face < faces; ++face) {
    for (int mip = 0; mip < target->levels; ++mip) {
      if (!SendLevel(*target, face, mip, Whole(target->level[static_cast<size_t>(LevelIndex(*target, face, mip))])))
        return kD3DERR_INVALIDCALL;
    }
  }
  return kD3D_OK;
}

HRESULT D3D9Api_UpdateTexture_ASync(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* target, int async) {
  return CallOrPost<D3D9Api_UpdateTexture>(async, source, target);
}

HRESULT D3D9Api_GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* system) {
  if (!target || !system || target->texture->gpu < 0 || system->texture->pool != D3DPOOL::SYSTEMMEM ||
      target->texture->format != system->texture->format)
    return kD3DERR_INVALIDCALL;
  auto& from = target->Level();
  auto& to = system->Level();
  if (from.width != to.width || from.height != to.height) return kD3DERR_INVALIDCALL;
  if (!FetchLevel(*target->texture, target->face, target->mip, Whole(from))) return kD3DERR_INVALIDCALL;
  to.memory = from.memory;
  return kD3D_OK;
}

HRESULT D3D9Api_StretchRect(IDirect3DSurface9* source, const RECT* from, IDirect3DSurface9* target, const RECT* to,
                            int filter) {
  if (!source || !target || source->texture->gpu < 0 || target->texture->gpu < 0 || source->mip != 0 ||
      target->mip != 0)
    return kD3DERR_INVALIDCALL;
  const RECT a = from ? *from : Whole(source->Level());
  const RECT b = to ? *to : Whole(target->Level());
  if (!Inside(a, source->Level()) || !Inside(b, target->Level())) return kD3DERR_INVALIDCALL;
  return gpu::BlitLayer(source->texture->gpu, 0, source->face, ToGpuRect(a), target->texture->gpu, 0, target->face,
                        ToGpuRect(b), filter == D3DTEXF::LINEAR)
             ? kD3D_OK
             : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_ColorFill(IDirect3DSurface9* surface, const RECT* rect, uint32_t colour) {
  if (!surface || surface->texture->gpu < 0 || surface->mip != 0 || IsDepth(surface->texture->format))
    return kD3DERR_INVALIDCALL;
  const RECT area = rect ? *rect : Whole(surface->Level());
  if (!Inside(area, surface->Level())) return kD3DERR_INVALIDCALL;
  const gpu::Rect r = ToGpuRect(area);
  return gpu::ClearLayer(surface->texture->gpu, 0, surface->face, &r, Colour(colour)) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_ColorFill_ASync(IDirect3DSurface9* surface, const RECT* rect, uint32_t colour, int async) {
  return CallOrPost<D3D9Api_ColorFill>(async, surface, rect, colour);
}

HRESULT D3D9Api_GetBackBuffer(uint32_t, uint32_t, uint32_t, IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = g_Device.back_buffer;
  if (!*out) return kD3DERR_INVALIDCALL;
  D3DApi_AddRef(*out);
  return kD3D_OK;
}

HRESULT D3D9Api_GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = g_Device.depth;
  if (!*out) return kD3DERR_NOTAVAILABLE;
  D3DApi_AddRef(*out);
  return kD3D_OK;
}

HRESULT D3D9Api_BeginScene() {
  if (!g_Device.open || g_Device.in_scene) return kD3DERR_INVALIDCALL;
  g_Device.in_scene = true;
  return kD3D_OK;
}

HRESULT D3D9Api_EndScene() {
  if (!g_Device.open || !g_Device.in_scene) return kD3DERR_INVALIDCALL;
  g_Device.in_scene = false;
  return kD3D_OK;
}

HRESULT D3D9Api_Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t colour, float z, uint32_t) {
  auto& d = g_Device;
  if (!d.open) return kD3DERR_INVALIDCALL;
  const RECT view{static_cast<int32_t>(d.viewport.X), static_cast<int32_t>(d.viewport.Y),
                  static_cast<int32_t>(d.viewport.X + d.viewport.Width),
                  static_cast<int32_t>(d.viewport.Y + d.viewport.Height)};
  auto clear = [&](const RECT& area) {
    const RECT r{std::max(area.left, view.left), std::max(area.top, view.top), std::min(area.right, view.right),
                 std::min(area.bottom, view.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return true;
    const gpu::Rect g = ToGpuRect(r);
    bool ok = true;
    if ((flags & kD3DCLEAR_TARGET) && d.targets[0]) {
      const IDirect3DSurface9& target = *d.targets[0];
      ok &= gpu::ClearLayer(target.texture->gpu, 0, target.face, &g, Colour(colour));
    }
    if ((flags & kD3DCLEAR_ZBUFFER) && d.depth) ok &= gpu::Clear(d.depth->texture->gpu, &g, {z, 0, 0, 0});
    return ok;
  };
  bool ok = true;
  if (count == 0 || !rects) {
    ok = clear(view);
  } else {
    for (uint32_t i = 0; i < count; ++i) ok &= clear(rects[i]);
  }
  return ok ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_SwapChain_Present(const RECT* from, const RECT* to, int filter) {
  auto& d = g_Device;
  if (!d.back_buffer) return kD3DERR_INVALIDCALL;
  if (gpu::DeviceLost()) return kD3DERR_DEVICELOST;
  const RECT area = from ? *from : Whole(d.back_buffer->Level());
  if (!Inside(area, d.back_buffer->Level())) return kD3DERR_INVALIDCALL;
  void* window = platform::GpuPresentWindow();
  const gpu::Rect destination = to ? ToGpuRect(*to) : gpu::WindowArea(window);
  const gpu::PresentArea present{ToGpuRect(area), destination, filter == D3DTEXF::LINEAR};
  const int texture = d.back_buffer->texture->gpu;
  const bool shown = window ? gpu::PresentOn(window, texture, present) : gpu::Present(texture, present);
  return shown ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_FillWindowRects(const RECT* rects, uint32_t count, uint32_t colour) {
  if (!g_Device.open || (count && !rects)) return kD3DERR_INVALIDCALL;
  std::vector<gpu::Rect> strips;
  for (uint32_t i = 0; i < count; ++i) {
    if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top) strips.push_back(ToGpuRect(rects[i]));
  }
  const std::array<float, 4> rgba{static_cast<float>((colour >> 16) & 0xFF) / 255,
                                  static_cast<float>((colour >> 8) & 0xFF) / 255,
                                  static_cast<float>(colour & 0xFF) / 255, 1.0f};
  return gpu::FillWindow(platform::GpuPresentWindow(), strips, rgba) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_SetRenderState(int state, uint32_t value) {
  if (!g_Device.open || state < 0 || state >= D3DRS::kCount) return kD3DERR_INVALIDCALL;
  g_Device.render[static_cast<size_t>(state)] = value;
  return kD3D_OK;
}

uint32_t D3D9Api_GetRenderState(int state) {
  return state >= 0 && state < D3DRS::kCount ? g_Device.render[static_cast<size_t>(state)] : 0;
}

HRESULT D3D9Api_SetTextureStageState(uint32_t stage, int state, uint32_t value) {
  if (!g_Device.open || stage >= kStages || state < 0 || state >= D3DTSS::kCount) return kD3DERR_INVALIDCALL;
  g_Device.stage[stage][static_cast<size_t>(state)] = value;
  return kD3D_OK;
}

uint32_t D3D9Api_GetTextureStageState(uint32_t stage, int state) {
  return stage < kStages && state >= 0 && state < D3DTSS::kCount ? g_Device.stage[stage][static_cast<size_t>(state)]
                                                                 : 0;
}

HRESULT D3D9Api_SetSamplerState(uint32_t sampler, int state, uint32_t value) {
  // The vertex-texture samplers (257 and up) are taken and kept nowhere: vertex programs read no textures here.
  if (!g_Device.open || state < 0 || state >= D3DSAMP::kCount) return kD3DERR_INVALIDCALL;
  if (sampler >= 257 && sampler <= 260) return kD3D_OK;
  if (sampler >= kSamplers) return kD3DERR_INVALIDCALL;
  g_Device.sampler[sampler][static_cast<size_t>(state)] = value;
  return kD3D_OK;
}

HRESULT D3D9Api_SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  if (stage >= 257 && stage <= 260) return kD3D_OK;
  if (stage >= kStages) return kD3DERR_INVALIDCALL;
  Hold(g_Device.textures[stage], texture);
  return kD3D_OK;
}

HRESULT D3D9Api_SetTransform(int kind, const D3DMATRIX* matrix) {
  if (!g_Device.open || !matrix) return kD3DERR_INVALIDCALL;
  if (kind == kD3DTS_WORLD) g_Device.world = *matrix;
  if (kind == kD3DTS_VIEW) g_Device.view = *matrix;
  if (kind == kD3DTS_PROJECTION) g_Device.projection = *matrix;
  if (kind >= kD3DTS_TEXTURE0 && kind < kD3DTS_TEXTURE0 + kD3D9FixedStages)
    g_Device.texture_transform[static_cast<size_t>(kind - kD3DTS_TEXTURE0)] = *matrix;
  return kD3D_OK;
}

HRESULT D3D9Api_SetFVF(uint32_t fvf) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  Hold<IDirect3DVertexDeclaration9>(g_Device.declaration, nullptr);
  g_Device.fvf = fvf;
  return kD3D_OK;
}

HRESULT D3D9Api_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!g_Device.open || !elements) return kD3DERR_INVALIDCALL;
  auto* declaration = new IDirect3DVertexDeclaration9;
  ++g_LiveObjects;
  for (; !(*elements == kD3DDECL_END) && declaration->elements.size() < 64; ++elements)
    declaration->elements.push_back(*elements);
  *out = declaration;
  return kD3D_OK;
}

HRESULT D3D9Api_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  Hold(g_Device.declaration, declaration);
  if (declaration) g_Device.fvf = 0;
  return kD3D_OK;
}

HRESULT D3D9Api_SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
  auto& d = g_Device;
  if (!d.open || index >= kTargets || (index == 0 && !surface)) return kD3DERR_INVALIDCALL;
  if (surface && !(surface->texture->usage & kD3DUSAGE_RENDERTARGET)) return kD3DERR_INVALIDCALL;
  Hold(d.targets[index], surface);
  if (index == 0) {
    const auto& level = surface->Level();
    d.viewport = {0, 0, static_cast<uint32_t>(level.width), static_cast<uint32_t>(level.height), 0.0f, 1.0f};
    d.scissor = Whole(level);
  }
  return kD3D_OK;
}

HRESULT D3D9Api_SetDepthStencilSurface(IDirect3DSurface9* surface) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  if (surface && !IsDepth(surface->texture->format)) return kD3DERR_INVALIDCALL;
  Hold(g_Device.depth, surface);
  return kD3D_OK;
}

HRESULT D3D9Api_SetViewport(const D3DVIEWPORT9* viewport) {
  auto& d = g_Device;
  if (!d.open || !viewport || !d.targets[0] || viewport->Width == 0 || viewport->Height == 0)
    return kD3DERR_INVALIDCALL;
  const auto& level = d.targets[0]->Level();
  if (viewport->X + viewport->Width > static_cast<uint32_t>(level.width) ||
      viewport->Y + viewport->Height > static_cast<uint32_t>(level.height))
    return kD3DERR_INVALIDCALL;
  d.viewport = *viewport;
  return kD3D_OK;
}

HRESULT D3D9Api_SetScissorRect(const RECT* rect) {
  if (!g_Device.open || !rect) return kD3DERR_INVALIDCALL;
  g_Device.scissor = *rect;
  return kD3D_OK;
}

HRESULT D3D9Api_SetVertexShader(IDirect3DVertexShader9* shader) {
  if (!g_Device.open || (shader && shader->pixel)) return kD3DERR_INVALIDCALL;
  Hold(g_Device.vertex_shader, shader);
  return kD3D_OK;
}

HRESULT D3D9Api_SetPixelShader(IDirect3DPixelShader9* shader) {
  if (!g_Device.open || (shader && !shader->pixel)) return kD3DERR_INVALIDCALL;
  Hold(g_Device.pixel_shader, shader);
  return kD3D_OK;
}

HRESULT D3D9Api_SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride) {
  if (!g_Device.open || stream != 0 || (buffer && buffer->index)) return kD3DERR_INVALIDCALL;
  Hold(g_Device.stream, buffer);
  g_Device.stream_offset = offset;
  g_Device.stream_stride = stride;
  return kD3D_OK;
}

HRESULT D3D9Api_SetIndices(IDirect3DIndexBuffer9* buffer) {
  if (!g_Device.open || (buffer && !buffer->index)) return kD3DERR_INVALIDCALL;
  Hold(g_Device.indices, buffer);
  return kD3D_OK;
}

namespace {
HRESULT CreateShader(bool pixel, const void* code, size_t size, IDirect3DShader9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!g_Device.open || !code || size == 0) return kD3DERR_INVALIDCALL;
  auto* shader = new IDirect3DShader9;
  ++g_LiveObjects;
  shader->pixel = pixel;
  const auto* bytes = static_cast<const std::byte*>(code);
  shader->code.assign(bytes, bytes + size);
  *out = shader;
  return kD3D_OK;
}
}  // namespace

HRESULT D3D9Api_CreatePixelShader(const void* code, size_t size, IDirect3DPixelShader9** out) {
  return CreateShader(true, code, size, out);
}

HRESULT D3D9Api_CreateVertexShader(const void* code, size_t size, IDirect3DVertexShader9** out) {
  return CreateShader(false, code, size, out);
}

namespace {
template <typename T>
HRESULT SetConstants(int kind, uint32_t start, const T* values, uint32_t count, int width) {
  auto& registers = g_Device.constants[static_cast<size_t>(kind)];
  if (!g_Device.open || !values || start + count > registers.size()) return kD3DERR_INVALIDCALL;
  for (uint32_t i = 0; i < count; ++i) {
    auto& r = registers[start + i];
    r = {0, 0, 0, 0};
    std::memcpy(r.data(), values + static_cast<size_t>(i) * width, sizeof(T) * static_cast<size_t>(width));
  }
  return kD3D_OK;
}
}  // namespace

HRESULT D3D9Api_SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) {
  return SetConstants(0, start, values, count, 4);
}
HRESULT D3D9Api_SetVertexShaderConstantI(uint32_t start, const int32_t* values, uint32_t count) {
  return SetConstants(1, start, values, count, 4);
}
HRESULT D3D9Api_SetVertexShaderConstantB(uint32_t start, const int32_t* values, uint32_t count) {
  return SetConstants(2, start, values, count, 1);
}
HRESULT D3D9Api_SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) {
  return SetConstants(3, start, values, count, 4);
}
HRESULT D3D9Api_SetPixelShaderConstantI(uint32_t start, const int32_t* values, uint32_t count) {
  return SetConstants(4, start, values, count, 4);
}
HRESULT D3D9Api_SetPixelShaderConstantB(uint32_t start, const int32_t* values, uint32_t count) {
  return SetConstants(5, start, values, count, 1);
}

std::array<uint32_t, 4> D3D9Api_ConstantRegister(int kind, uint32_t index) {
  if (kind < 0 || kind > 5) return {};
  const auto& registers = g_Device.constants[static_cast<size_t>(kind)];
  return index < registers.size() ? registers[index] : std::array<uint32_t, 4>{};
}

// Pixel programs written in GLSL: the descriptor "<template> NAME=VALUE ..." of a template the graph filters keep,
// drawn from screen-space vertices with the first 80 pixel float registers as the block "PSCB3" and the textures
// of stages 0 to 2 as tex0 to tex2.
constexpr int kGlslRegisters = 80;

std::optional<std::string> GlslFragment(const IDirect3DShader9& shader) {
  const std::string text(reinterpret_cast<const char*>(shader.code.data()), shader.code.size());
  const size_t space = text.find(' ');
  const std::string name = text.substr(0, space);
  const char* body = FilterShaderTemplateSource(name);
  if (!body || !name.ends_with(".ps")) return std::nullopt;
  std::string source = "#version 330 core\n";
  size_t at = space;
  while (at != std::string::npos && at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = text.find(' ', start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    for (const char c : word)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '=' && c != '-') return std::nullopt;
    source += "#define " + word.substr(0, equals) + " " + word.substr(equals + 1) + "\n";
    at = end;
  }
  return source + body;
}

constexpr const char* kGlslScreenVertex = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 3) in vec2 texcoord0;
layout(location = 4) in vec2 texcoord1;
layout(location = 5) in vec2 texcoord2;
layout(location = 6) in vec2 texcoord3;
layout(std140) uniform D3D9View { vec4 viewport; };
out vec2 uv0;
out vec2 uv1;
out vec2 uv2;
out vec2 uv3;
void main() {
  // Pixel centres sit on whole numbers: half a pixel brings them onto the GPU's centres.
  vec2 p = (position.xy + 0.5 - viewport.xy) / viewport.zw * 2.0 - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
  uv0 = texcoord0;
  uv1 = texcoord1;
  uv2 = texcoord2;
  uv3 = texcoord3;
}
)";

int GlslProgramFor(const std::string& fragment) {
  auto& programs = g_Device.programs;
  const std::string key = "glsl:" + fragment;
  if (const auto found = programs.find(key); found != programs.end()) return found->second;
  const int program = gpu::CreateProgram(kGlslScreenVertex, fragment.c_str());
  if (program < 0) return -1;
  (void)gpu::BindUniformBlock(program, "PSCB3", 0);     // A program that reads no such block has nothing to bind.
  (void)gpu::BindUniformBlock(program, "D3D9View", 1);  // A program that reads no such block has nothing to bind.
  // A program that samples no such texture has nothing to bind.
  for (int i = 0; i < 3; ++i) (void)gpu::BindSampler(program, ("tex" + std::to_string(i)).c_str(), i);
  programs.emplace(key, program);
  return program;
}

bool SendGlslConstants() {
  auto& d = g_Device;
  std::array<std::array<uint32_t, 4>, kGlslRegisters> registers{};
  const auto& pixel = d.constants[3];
  std::copy_n(pixel.begin(), std::min<size_t>(pixel.size(), kGlslRegisters), registers.begin());
  const std::array<float, 4> view{static_cast<float>(d.viewport.X), static_cast<float>(d.viewport.Y),
                                  static_cast<float>(d.viewport.Width), static_cast<float>(d.viewport.Height)};
  if (d.glsl_constants < 0) d.glsl_constants = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof registers, {});
  if (d.glsl_view < 0) d.glsl_view = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof view, {});
  return d.glsl_constants >= 0 && d.glsl_view >= 0 &&
         gpu::UpdateBuffer(d.glsl_constants, 0, std::as_bytes(std::span{registers})) &&
         gpu::UpdateBuffer(d.glsl_view, 0, std::as_bytes(std::span{view}));
}

HRESULT D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride) {
  auto& d = g_Device;
  if (!d.open || !vertices || count == 0) return kD3DERR_INVALIDCALL;
  auto layout = LayoutOf(d.fvf);
  if (!layout || static_cast<int>(stride) < layout->stride) return kD3DERR_INVALIDCALL;
  if (d.vertex_shader) {
    const std::string text(reinterpret_cast<const char*>(d.vertex_shader->code.data()), d.vertex_shader->code.size());
    if (text != "vs screen" || !layout->screen_space) return kD3DERR_INVALIDCALL;
  }
  std::optional<D3D9StageProgram> shader_program;
  std::optional<std::string> glsl;
  if (d.pixel_shader) {
    shader_program = ProgramOfDescriptor(*d.pixel_shader);
    if (!shader_program && layout->screen_space) glsl = GlslFragment(*d.pixel_shader);
    if (!shader_program && !glsl) return kD3DERR_INVALIDCALL;
  }
  uint32_t vertex_count = 0;
  gpu::Topology topology = gpu::Topology::Triangles;
  switch (type) {
    case D3DPRIMITIVETYPE::POINTLIST:
      topology = gpu::Topology::Points, vertex_count = count;
      break;
    case D3DPRIMITIVETYPE::LINELIST:
      topology = gpu::Topology::Lines, vertex_count = count * 2;
      break;
    case D3DPRIMITIVETYPE::LINESTRIP:
      topology = gpu::Topology::LineStrip, vertex_count = count + 1;
      break;
    case D3DPRIMITIVETYPE::TRIANGLELIST:
      vertex_count = count * 3;
      break;
    case D3DPRIMITIVETYPE::TRIANGLESTRIP:
      topology = gpu::Topology::TriangleStrip, vertex_count = count + 2;
      break;
    case D3DPRIMITIVETYPE::TRIANGLEFAN:
      vertex_count = count + 2;
      break;
  }
  const auto* bytes = static_cast<const std::byte*>(vertices);
  std::vector<std::byte> fan;
  std::span<const std::byte> data{bytes, static_cast<size_t>(vertex_count) * stride};
  if (type == D3DPRIMITIVETYPE::TRIANGLEFAN) {
    // The GPU service draws no fans: each triangle is (first, i + 1, i + 2), so flat shading still takes the
    // primitive's first vertex as the device would (the fan's second and later vertices lead their triangles).
    fan.reserve(static_cast<size_t>(count) * 3 * stride);
    for (uint32_t i = 0; i < count; ++i) {
      for (const uint32_t v : {i + 1, i + 2, 0u}) fan.insert(fan.end(), bytes + v * stride, bytes + (v + 1) * stride);
    }
    data = fan;
    vertex_count = count * 3;
  }
  if (!SendVertices(data)) return kD3DERR_INVALIDCALL;
  if (glsl ? !SendGlslConstants() : !SendUniforms(layout->screen_space, shader_program.has_value()))
    return kD3DERR_INVALIDCALL;
  const int program =
      glsl ? GlslProgramFor(*glsl) : ProgramFor(KeyOf(*layout, shader_program ? &*shader_program : nullptr));
  gpu::DrawState state;
  if (program < 0 || !BuildDrawState(state, program)) return kD3DERR_INVALIDCALL;
  if (glsl) state.constants[0] = d.glsl_constants, state.constants[1] = d.glsl_view;
  layout->layout.buffer = d.vertices;
  layout->layout.stride = static_cast<int>(stride);
  const gpu::DrawRange range{topology, 0, static_cast<int>(vertex_count), 0};
  return gpu::Draw(state, layout->layout, range) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

// Model programs: the built-in model shaders' descriptors "model9.vs NAME=VALUE ..." and "model9.ps ...", the
// model drawing's two templates with those definitions, drawn from a vertex declaration and the bound buffers.
// Besides the fixed-function block (whose lights carry their type in cone.w), they read the float registers of
// both stages and the few render states that their templates take as values.
extern const char* const g_ModelGlslD3D9Vertex;
extern const char* const g_ModelGlslD3D9Pixel;

namespace {

std::optional<std::string> ModelSource(const IDirect3DShader9* shader, const char* name, const char* body) {
  if (!shader) return std::nullopt;
  const std::string text(reinterpret_cast<const char*>(shader->code.data()), shader->code.size());
  const std::string head = std::string(name) + ' ';
  if (!text.starts_with(head) && text != name) return std::nullopt;
  std::string source = "#version 330 core\n";
  size_t at = std::min(text.size(), head.size());
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    for (const char c : word)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '=' && c != '-') return std::nullopt;
    source += "#define " + word.substr(0, equals) + " " + word.substr(equals + 1) + "\n";
    at = end;
  }
  return source + body;
}

constexpr int kModelVertexRegisters = 256, kModelPixelRegisters = 224;
struct ModelRegisterBlock {
  std::array<std::array<uint32_t, 4>, kModelVertexRegisters> vertex{};
  std::array<std::array<uint32_t, 4>, kModelPixelRegisters> pixel{};
  std::array<float, 4> alpha{};    // Alpha-test function (0 off) and reference 0-1.
  std::array<float, 4> sources{};  // Diffuse and specular from the vertex colours, specular on, lighting on.
};

// Attribute slots by declaration usage: those of the fixed-function programs, then tangent space and blending.
std::optional<int> ModelAttributeSlot(const D3DVERTEXELEMENT9& e) {
  switch (e.Usage) {
    case D3DDECLUSAGE::POSITION:
      return e.UsageIndex == 0 ? std::optional{0} : std::nullopt;
    case D3DDECLUSAGE::COLOR:
      return e.UsageIndex < 2 ? std::optional{1 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::TEXCOORD:
      return e.UsageIndex < 4 ? std::optional{3 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::NORMAL:
      return 7;
    case D3DDECLUSAGE::TANGENT:
      return 8;
    case D3DDECLUSAGE::BINORMAL:
      return 9;
    case D3DDECLUSAGE::BLENDINDICES:
      return e.UsageIndex < 2 ? std::optional{10 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::BLENDWEIGHT:
      return e.UsageIndex < 2 ? std::optional{12 + e.UsageIndex} : std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<gpu::Attribute> ModelAttribute(const D3DVERTEXELEMENT9& e, uint32_t offset) {
  const int at = static_cast<int>(e.Offset + offset);
  switch (e.Type) {
    case D3DDECLTYPE::FLOAT1:
    case D3DDECLTYPE::FLOAT2:
    case D3DDECLTYPE::FLOAT3:
    case D3DDECLTYPE::FLOAT4:
      return gpu::Attribute{true, gpu::AttributeType::Float, e.Type + 1, at};
    case D3DDECLTYPE::D3DCOLOR:
      return gpu::Attribute{true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, at};
    case D3DDECLTYPE::UBYTE4:  // The templates scale the bytes back up.
      return gpu::Attribute{true, gpu::AttributeType::UnsignedByteNormalised, 4, at};
    default:
      return std::nullopt;
  }
}

int ModelProgramFor(const std::string& vertex, const std::string& pixel) {
  auto& programs = g_Device.programs;
  const std::string key = "model9:" + vertex + '\n' + pixel;
  if (const auto found = programs.find(key); found != programs.end()) return found->second;
  const int program = gpu::CreateProgram(vertex.c_str(), pixel.c_str());
  if (program < 0) return -1;
  (void)gpu::BindUniformBlock(program, kD3D9FixedBlock, 0);  // A program that reads no such block has nothing to bind.
  (void)gpu::BindUniformBlock(program, "D3D9Registers", 1);  // A program that reads no such block has nothing to bind.
  // A program that samples no such texture has nothing to bind.
  for (int i = 0; i < kD3D9ModelTextureStages; ++i)
    (void)gpu::BindSampler(program, ("tex" + std::to_string(i)).c_str(), i);
  programs.emplace(key, program);
  return program;
}

bool SendModelRegisters() {
  auto& d = g_Device;
  ModelRegisterBlock block;
  std::copy_n(d.constants[0].begin(), kModelVertexRegisters, block.vertex.begin());
  std::copy_n(d.constants[3].begin(), kModelPixelRegisters, block.pixel.begin());
  block.alpha = {d.render[D3DRS::ALPHATESTENABLE] ? static_cast<float>(d.render[D3DRS::ALPHAFUNC]) : 0.0f,
                 static_cast<float>(d.render[D3DRS::ALPHAREF] & 0xff) / 255.0f, 0.0f, 0.0f};
  block.sources = {d.render[D3DRS::DIFFUSEMATERIALSOURCE] == 1 ? 1.0f : 0.0f,
                   d.render[D3DRS::SPECULARMATERIALSOURCE] == 2 ? 1.0f : 0.0f,  // The vertices' second colour.
                   d.render[D3DRS::SPECULARENABLE] ? 1.0f : 0.0f, d.render[D3DRS::LIGHTING] ? 1.0f : 0.0f};
  if (d.model_registers < 0) d.model_registers = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof block, {});
  return d.model_registers >= 0 && gpu::UpdateBuffer(d.model_registers, 0, std::as_bytes(std::span{&block, 1}));
}

}  // namespace

HRESULT D3D9Api_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t, uint32_t,
                                     uint32_t start_index, uint32_t count) {
  auto& d = g_Device;
  if (!d.open || type != D3DPRIMITIVETYPE::TRIANGLELIST || count == 0 || !d.declaration || !d.stream ||
      d.stream->gpu < 0 || !d.indices || d.indices->gpu < 0)
    return kD3DERR_INVALIDCALL;
  const auto vertex = ModelSource(d.vertex_shader, "model9.vs", g_ModelGlslD3D9Vertex);
  const auto pixel = ModelSource(d.pixel_shader, "model9.ps", g_ModelGlslD3D9Pixel);
  if (!vertex || !pixel) return kD3DERR_INVALIDCALL;
  gpu::VertexLayout layout;
  for (const D3DVERTEXELEMENT9& e : d.declaration->elements) {
    const auto slot = ModelAttributeSlot(e);
    const auto attribute = ModelAttribute(e, d.stream_offset);
    if (slot && attribute) layout.attributes[static_cast<size_t>(*slot)] = *attribute;
  }
  const uint64_t end_index = uint64_t{start_index} + uint64_t{count} * 3;
  const uint32_t index_bytes = d.indices->format == D3DFORMAT::INDEX32 ? 4 : 2;
  if (end_index * index_bytes > d.indices->memory.size()) return kD3DERR_INVALIDCALL;
  if (!SendUniforms(false, false) || !SendModelRegisters()) return kD3DERR_INVALIDCALL;
  const int program = ModelProgramFor(*vertex, *pixel);
  gpu::DrawState state;
  if (program < 0 || !BuildDrawState(state, program)) return kD3DERR_INVALIDCALL;
  for (int i = kD3D9FixedStages; i < kD3D9ModelTextureStages; ++i) {
    const auto* texture = d.textures[static_cast<size_t>(i)];
    state.textures[static_cast<size_t>(i)] = texture ? texture->gpu : -1;
    state.sampling[static_cast<size_t>(i)] = SamplingOf(i);
  }
  state.constants[1] = d.model_registers;
  layout.buffer = d.stream->gpu;
  layout.stride = static_cast<int>(d.stream_stride);
  layout.index_buffer = d.indices->gpu;
  layout.index_bytes = static_cast<int>(index_bytes);
  const gpu::DrawRange range{gpu::Topology::Triangles, static_cast<int>(start_index), static_cast<int>(count * 3),
                             base_vertex};
  return gpu::Draw(state, layout, range) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t min_index, uint32_t vertex_count, uint32_t count,
                                       const void* indices, D3DFORMAT index_format, const void* vertices,
                                       uint32_t stride) {
  if (!indices || !vertices || count == 0) return kD3DERR_INVALIDCALL;
  if (index_format != D3DFORMAT::INDEX16 && index_format != D3DFORMAT::INDEX32) return kD3DERR_INVALIDCALL;
  uint32_t index_count = 0;
  switch (type) {
    case D3DPRIMITIVETYPE::POINTLIST:
      index_count = count;
      break;
    case D3DPRIMITIVETYPE::LINELIST:
      index_count = count * 2;
      break;
    case D3DPRIMITIVETYPE::LINESTRIP:
      index_count = count + 1;
      break;
    case D3DPRIMITIVETYPE::TRIANGLELIST:
      index_count = count * 3;
      break;
    case D3DPRIMITIVETYPE::TRIANGLESTRIP:
    case D3DPRIMITIVETYPE::TRIANGLEFAN:
      index_count = count + 2;
      break;
  }
  // The caller's vertices are gathered in index order and drawn as they come: an index outside the vertices
  // the caller named is refused rather than read past them.
  const auto* from = static_cast<const std::byte*>(vertices);
  std::vector<std::byte> gathered;
  gathered.reserve(static_cast<size_t>(index_count) * stride);
  for (uint32_t i = 0; i < index_count; ++i) {
    uint32_t index = 0;
    if (index_format == D3DFORMAT::INDEX16) {
      index = static_cast<const uint16_t*>(indices)[i];
    } else {
      index = static_cast<const uint32_t*>(indices)[i];
    }
    if (index < min_index || index >= min_index + vertex_count) return kD3DERR_INVALIDCALL;
    gathered.insert(gathered.end(), from + static_cast<size_t>(index) * stride,
                    from + static_cast<size_t>(index + 1) * stride);
  }
  return D3D9Api_DrawPrimitiveUP(type, count, gathered.data(), stride);
}

HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps) {
  if (!g_Device.open || !caps) return kD3DERR_INVALIDCALL;
  *caps = D3DCAPS9{};
  // One target per draw on the GPU service; eight stages of fixed function reach its programs.
  caps->PrimitiveMiscCaps = 0x400 | 0x800;
  caps->MaxTextureWidth = caps->MaxTextureHeight = 16384;
  caps->MaxPrimitiveCount = 0xfffff;
  caps->MaxVertexIndex = 0xffffff;
  caps->StretchRectFilterCaps = 0x2000000 | 0x1000000;
  const uint32_t version = D3D9Api_ShaderVersion();
  caps->VertexShaderVersion = 0xfffe0000u | version;
  caps->PixelShaderVersion = 0xffff0000u | version;
  return kD3D_OK;
}

uint32_t D3D9Api_ShaderVersion() { return g_Device.open ? D3D9Api_AdapterShaderVersion() : 0; }
uint32_t D3D9Api_AdapterShaderVersion() { return g_ShadersOff ? 0 : 0x300; }
void D3D9Api_SetShadersOff(int off) { g_ShadersOff = off != 0; }

HRESULT D3D9Api_SetLight(uint32_t index, const D3DLIGHT9* light) {
  if (!g_Device.open || !light) return kD3DERR_INVALIDCALL;
  g_Device.lights[static_cast<int>(index)] = *light;
  return kD3D_OK;
}

HRESULT D3D9Api_LightEnable(uint32_t index, int enable) {
  auto& d = g_Device;
  if (!d.open) return kD3DERR_INVALIDCALL;
  d.lights.try_emplace(static_cast<int>(index));  // Enabling an unset light gives it the default light.
  auto& on = d.enabled_lights;
  const auto found = std::find(on.begin(), on.end(), index);
  if (enable && found == on.end()) on.push_back(index);
  if (!enable && found != on.end()) on.erase(found);
  return kD3D_OK;
}

HRESULT D3D9Api_SetMaterial(const D3DMATERIAL9* material) {
  if (!g_Device.open || !material) return kD3DERR_INVALIDCALL;
  g_Device.material = *material;
  return kD3D_OK;
}

HRESULT D3D9Api_GetMaterial(D3DMATERIAL9* material) {
  if (!g_Device.open || !material) return kD3DERR_INVALIDCALL;
  *material = g_Device.material;
  return kD3D_OK;
}

int D3D9Api_FixedFunctionProgramCount() { return static_cast<int>(g_Device.programs.size()); }

bool D3D9Device_Open(int width, int height) {
  auto& d = g_Device;
  if (d.open) return true;
  d.open = true;
  ResetStates();
  IDirect3DSurface9* back = nullptr;
  if (MakeSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height), D3DFORMAT::X8R8G8B8, D3DPOOL::DEFAULT,
                  kD3DUSAGE_RENDERTARGET, true, &back) != kD3D_OK) {
    d.open = false;
    return false;
  }
  d.back_buffer = back;
  D3D9Api_SetRenderTarget(0, back);
  return true;
}

void D3D9Device_Close() {
  auto& d = g_Device;
  if (!d.open) return;
  for (auto*& texture : d.textures) Hold<IDirect3DBaseTexture9>(texture, nullptr);
  for (auto*& target : d.targets) Hold<IDirect3DSurface9>(target, nullptr);
  Hold<IDirect3DSurface9>(d.depth, nullptr);
  Hold<IDirect3DVertexDeclaration9>(d.declaration, nullptr);
  Hold<IDirect3DShader9>(d.vertex_shader, nullptr);
  Hold<IDirect3DShader9>(d.pixel_shader, nullptr);
  Hold<IDirect3DBuffer9>(d.stream, nullptr);
  Hold<IDirect3DBuffer9>(d.indices, nullptr);
  Hold<IDirect3DSurface9>(d.back_buffer, nullptr);
  for (const auto& [key, program] : d.programs) gpu::DestroyProgram(program);
  gpu::DestroyBuffer(d.vertices);
  gpu::DestroyBuffer(d.uniforms);
  gpu::DestroyBuffer(d.glsl_constants);
  gpu::DestroyBuffer(d.glsl_view);
  gpu::DestroyBuffer(d.model_registers);
  d = Device{};
}

}  // namespace ReZev
