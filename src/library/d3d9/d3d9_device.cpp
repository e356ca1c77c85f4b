/*
 * Models a Direct3D 9 style device on top of the platform's GPU service, with bindings, render
 * states and shader constants gathered in g_Device. Each texture level keeps a CPU copy in the
 * D3D9 format's own bytes, and textures outside the system-memory and scratch pools also have a
 * GPU texture in a format the service takes. Locks and update calls write the CPU copy and then
 * convert and upload it, while render targets are read back before their bytes are handed out. Set
 * calls check their arguments and record values for later drawing. The device has to be opened
 * before resources can be made or states set, and closing it lets go of what is bound before the
 * state returns to its defaults.
 */
#include "library/d3d9/d3d9_device.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_device_state.h"
#include "library/d3d9/d3d9_fixed_function.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace ReZev {

namespace d3d9_device {
// The one device that the functions here work on. Its `open` flag is the gate: creation and Set
// calls refuse until D3D9Device_Open has raised it.
Device g_Device;
// Raised by hand next to each `new` or make_unique here and lowered by the destructors, so a new
// creation path must add its own increment or the count drifts. It lies outside g_Device and so
// survives D3D9Device_Close.
int g_LiveObjects = 0;
// Changes the shader version that is reported. Creating and binding shaders here does not look at
// it.
bool g_ShadersOff = false;
}  // namespace d3d9_device

using namespace d3d9_device;

namespace {

namespace gpu = platform::gpu;

// What the GPU stores for a format; the CPU copy keeps the format's own bytes.
[[nodiscard]] std::optional<gpu::Format> GpuFormat(D3DFORMAT format) {
  // The 16-bit formats and A8 have no direct counterpart and are widened to four bytes a pixel. No
  // value means the format is unsupported: MakeTexture refuses it, which is why later code can
  // dereference the result for an existing texture without testing it.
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

// Scales a channel of `bits` bits to 0..255, adding half the divisor so that it rounds. With 5
// bits, 16 gives (16 * 255 + 15) / 31 = 132. The mask lets callers pass a shifted pixel that still
// carries higher channels, and a width of 0 gives 255, so a format without alpha comes out opaque.
[[nodiscard]] uint8_t Widen(uint32_t value, int bits) {
  if (bits == 0) return 255;
  const uint32_t top = (1u << bits) - 1;
  return static_cast<uint8_t>(((value & top) * 255 + top / 2) / top);
}

// A 16-bit pixel's channels: shifts and widths of blue, green, red, alpha.
struct Packing {
  int bs, bw, gs, gw, rs, rw, as, aw;
};
// Covers just the two-byte formats. ToGpu and FromGpu deal with the other colour formats before
// they touch the packing, so a new two-byte format needs an entry here as well as in GpuFormat and
// D3D9FormatBytes.
[[nodiscard]] std::optional<Packing> PackingOf(D3DFORMAT format) {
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
[[nodiscard]] std::vector<std::byte> ToGpu(D3DFORMAT format, const D3D9Level& level, const RECT& rect) {
  // Depth formats must not come here, as their byte size is 0. MakeTexture skips the first upload
  // for them and LockLevel refuses them.
  const int bytes = D3D9FormatBytes(format);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  const gpu::Format target = *GpuFormat(format);
  const int out_bytes = gpu::BytesPerPixel(target);
  std::vector<std::byte> out(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(out_bytes));
  const auto packing = PackingOf(format);
  for (int y = 0; y < height; ++y) {
    // The level's rows are stored tight at its full width, while the output is tight at the width
    // of `rect`, so the two advance by different amounts per row.
    const std::byte* row = level.memory.data() +
                           (static_cast<size_t>(rect.top + y) * static_cast<size_t>(level.width) + rect.left) * bytes;
    std::byte* to = out.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * out_bytes;
    // Equal sizes mean equal layouts, so the row is copied whole. X8R8G8B8 is held back although
    // it is also four bytes: its last byte is undefined, and the GPU format would read it as
    // alpha.
    if (bytes == out_bytes && format != D3DFORMAT::X8R8G8B8) {
      std::memcpy(to, row, static_cast<size_t>(width) * bytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      // The fixed step of 4 holds because the formats that get this far all map to Bgra8.
      auto* pixel = reinterpret_cast<uint8_t*>(to + static_cast<size_t>(x) * 4);
      const auto* from = reinterpret_cast<const uint8_t*>(row + static_cast<size_t>(x) * bytes);
      if (format == D3DFORMAT::X8R8G8B8) {
        std::memcpy(pixel, from, 3);
        pixel[3] = 255;
      } else if (format == D3DFORMAT::A8) {
        // Direct3D 9 samples an alpha-only texture with black colour, so the colour channels are
        // zero rather than white.
        pixel[0] = pixel[1] = pixel[2] = 0;
        pixel[3] = from[0];
      } else {
        // The pixel is put together low byte first. In R5G6B5 the bytes 00 F8 give 0xF800: blue 0,
        // green 0, red 31 widened to 255, and alpha of width 0 giving 255, so 0, 0, 255, 255 is
        // stored.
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

// The inverse of Widen, also rounding: 132 in 5 bits gives (132 * 31 + 127) / 255 = 16, the value
// Widen started from. A width of 0 gives 0, so the unused bit of X1R5G5B5 reads back as zero.
[[nodiscard]] uint32_t Narrow(uint8_t value, int bits) {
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
    // Unlike ToGpu this takes X8R8G8B8 too, so the unused byte of such a pixel comes back as
    // whatever alpha the GPU holds.
    if (bytes == in_bytes) {
      std::memcpy(row, from, static_cast<size_t>(width) * bytes);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(from + static_cast<size_t>(x) * 4);
      auto* to = reinterpret_cast<uint8_t*>(row + static_cast<size_t>(x) * bytes);
      if (format == D3DFORMAT::A8) {
        // ToGpu put the single channel in alpha, so the colour bytes are ignored on the way back.
        to[0] = p[3];
        continue;
      }
      // Narrow keeps each value within its channel's width, so the shifted parts cannot overlap
      // and can be joined with a plain or.
      const uint32_t v = (Narrow(p[0], packing->bw) << packing->bs) | (Narrow(p[1], packing->gw) << packing->gs) |
                         (Narrow(p[2], packing->rw) << packing->rs) | (Narrow(p[3], packing->aw) << packing->as);
      to[0] = static_cast<uint8_t>(v);
      to[1] = static_cast<uint8_t>(v >> 8);
    }
  }
}

// Levels lie face by face, with all mips of a face together: in a cube with 4 levels, face 2 mip 1
// is 2 * 4 + 1 = 9. MakeTexture fills the list in this order, and plain and volume textures use
// face 0.
[[nodiscard]] int LevelIndex(const IDirect3DBaseTexture9& texture, int face, int mip) {
  return face * texture.levels + mip;
}

// Converts `rect` of the CPU copy and uploads it. Callers pass an area already known to be
// non-empty and inside the level. A texture without a GPU side reports success, so system-memory
// textures unlock through the same path. Volume textures do not come here;
// D3D9Api_VolumeTexture_UnlockBox sends their slices.
[[nodiscard]] bool SendLevel(IDirect3DBaseTexture9& texture, int face, int mip, const RECT& rect) {
  if (texture.gpu < 0) return true;
  auto& level = texture.level[static_cast<size_t>(LevelIndex(texture, face, mip))];
  const auto pixels = ToGpu(texture.format, level, rect);
  // The pitch is that of the packed rectangle, not of the level: an area 20 texels wide in R5G6B5
  // is sent with 20 * 4 = 80 bytes a row.
  const int pitch = (rect.right - rect.left) * gpu::BytesPerPixel(*GpuFormat(texture.format));
  if (texture.kind == IDirect3DBaseTexture9::Kind::Cube)
    return gpu::UploadLayer(texture.gpu, mip, face, ToGpuRect(rect), pixels, pitch);
  return gpu::Upload(texture.gpu, mip, ToGpuRect(rect), pixels, pitch);
}

// Reads `rect` back from the GPU over the CPU copy, discarding what the copy held there. With no
// GPU texture, or with a depth format, it succeeds and leaves the copy alone.
[[nodiscard]] bool FetchLevel(IDirect3DBaseTexture9& texture, int face, int mip, const RECT& rect) {
  if (texture.gpu < 0 || IsDepth(texture.format)) return true;
  auto& level = texture.level[static_cast<size_t>(LevelIndex(texture, face, mip))];
  const int bytes = gpu::BytesPerPixel(*GpuFormat(texture.format));
  std::vector<std::byte> pixels(static_cast<size_t>(rect.right - rect.left) * (rect.bottom - rect.top) * bytes);
  // The face and level asked for: any other would hand back the copy from before the device drew into it.
  if (!gpu::ReadLayer(texture.gpu, mip, face, ToGpuRect(rect), pixels, (rect.right - rect.left) * bytes)) return false;
  FromGpu(texture.format, pixels, level, rect);
  return true;
}

[[nodiscard]] RECT Whole(const D3D9Level& level) { return {0, 0, level.width, level.height}; }

// Right and bottom are exclusive, so a rectangle reaching the level's full width and height
// passes. Empty and inverted rectangles fail, which spares the copy and upload code zero or
// negative sizes.
[[nodiscard]] bool Inside(const RECT& r, const D3D9Level& level) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= level.width &&
         r.bottom <= level.height;
}

// Builds the CPU levels, then the GPU texture where the pool calls for one, and hands the object
// out only when everything has worked. Until then a unique_ptr owns it, so an early return frees
// it along with its GPU texture, and `*out` stays null.
[[nodiscard]] HRESULT MakeTexture(IDirect3DBaseTexture9::Kind kind, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool, bool lockable,
                                  IDirect3DBaseTexture9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  const auto gpu_format = GpuFormat(format);
  if (!gpu_format || width == 0 || height == 0 || depth == 0 || width > 16384 || height > 16384 || depth > 2048)
    return kD3DERR_INVALIDCALL;
  // With this refused, the paths that copy from system memory, UpdateSurface and
  // D3D9Api_UpdateTexture, cannot meet a depth format.
  if (IsDepth(format) && pool == D3DPOOL::SYSTEMMEM) return kD3DERR_INVALIDCALL;
  // Counts the mips down to 1x1 over the longer side: 256x64 takes eight halvings, so 9 levels. A
  // volume's depth plays no part in the count.
  uint32_t most = 1;
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++most;
  // A request for 0 levels means the full chain, and one for too many is cut down to it rather
  // than refused.
  if (levels == 0 || levels > most) levels = most;
  auto texture = std::make_unique<IDirect3DBaseTexture9>();
  ++g_LiveObjects;  // Counted from here: a texture refused below is let go by its destructor, which counts it out.
  texture->kind = kind;
  texture->format = format;
  texture->pool = pool;
  texture->usage = usage;
  texture->lockable = lockable;
  texture->levels = static_cast<int>(levels);
  const int faces = kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  // Depth levels keep their sizes but hold no bytes. LockLevel refuses them and FetchLevel skips
  // them, so nothing looks for the missing memory.
  const int bytes = IsDepth(format) ? 0 : D3D9FormatBytes(format);
  for (int face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < levels; ++mip) {
      D3D9Level level;
      // A side that has reached 1 stays there: mip 7 of a 256x64 texture is 2x1, since 64 >> 7 is
      // 0.
      level.width = static_cast<int>(std::max(1u, width >> mip));
      level.height = static_cast<int>(std::max(1u, height >> mip));
      level.depth = static_cast<int>(std::max(1u, depth >> mip));
      level.memory.assign(static_cast<size_t>(level.width) * level.height * level.depth * bytes, std::byte{0});
      texture->level.push_back(std::move(level));
    }
  }
  // Textures in these two pools live in CPU memory alone. SendLevel, FetchLevel and the volume
  // unlock recognise them by their negative `gpu`.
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
    // Returning here destroys the half-built texture; its destructor skips the GPU release because
    // `gpu` is negative.
    if (texture->gpu < 0) return kD3DERR_NOTAVAILABLE;
    // A new texture holds zeros, as its CPU copy does.
    if (kind != IDirect3DBaseTexture9::Kind::Volume && !IsDepth(format)) {
      // A level that cannot be cleared would show whatever the GPU service left there.
      for (int face = 0; face < faces; ++face)
        for (int mip = 0; mip < texture->levels; ++mip)
          if (!SendLevel(*texture, face, mip,
                         Whole(texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))])))
            return kD3DERR_NOTAVAILABLE;
    }
  }
  *out = texture.release();
  return kD3D_OK;
}

// Takes over a reference to the texture that the caller already holds and adds none itself.
// GetSurfaceLevel and GetCubeMapSurface add one first, and MakeSurface gives up its own. The
// surface's destructor releases it.
[[nodiscard]] IDirect3DSurface9* SurfaceOf(IDirect3DBaseTexture9* texture, int face, int mip) {
  auto* surface = new IDirect3DSurface9;
  ++g_LiveObjects;
  surface->texture = texture;
  surface->face = face;
  surface->mip = mip;
  return surface;
}

// A one-level texture under a surface of its own: the surface takes the texture's only reference.
[[nodiscard]] HRESULT MakeSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool, uint32_t usage,
                                  bool lockable, IDirect3DSurface9** out) {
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

// Hands out a pointer straight into the CPU copy. The flags are ignored, so a lock meant just for
// reading still leads to an upload on unlock. A level can have one lock at a time, whatever the
// rectangles.
[[nodiscard]] HRESULT LockLevel(IDirect3DBaseTexture9* texture, int face, int mip, D3DLOCKED_RECT* locked,
                                const RECT* rect, uint32_t) {
  // LockPlain and LockCube cast an unsigned level to int, so one past the int range arrives
  // negative and is caught by the test against 0.
  if (!texture || !locked || mip < 0 || mip >= texture->levels || !texture->lockable || IsDepth(texture->format))
    return kD3DERR_INVALIDCALL;
  auto& level = texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
  const RECT area = rect ? *rect : Whole(level);
  if (level.locked || !Inside(area, level)) return kD3DERR_INVALIDCALL;
  // The device may have drawn into a render target since its CPU copy was last filled, so the area
  // is read back first. Other textures hand out the copy as it stands.
  if (texture->usage & kD3DUSAGE_RENDERTARGET) {
    if (!FetchLevel(*texture, face, mip, area)) return kD3DERR_INVALIDCALL;
  }
  const int bytes = D3D9FormatBytes(texture->format);
  // Marked as locked only after the read-back has worked, so a failed lock leaves the level free
  // for another try.
  level.locked = true;
  level.lock_rect = area;
  // The pitch is that of the whole level even for a partial lock. In A8R8G8B8 at width 256 it is
  // 1024, and an area starting at left 3, top 2 begins (2 * 256 + 3) * 4 = 2060 bytes in.
  locked->Pitch = level.width * bytes;
  locked->pBits = level.memory.data() + (static_cast<size_t>(area.top) * level.width + area.left) * bytes;
  return kD3D_OK;
}

// Uploads exactly the rectangle remembered by LockLevel, so bytes written outside it stay in the
// CPU copy and do not reach the GPU.
[[nodiscard]] HRESULT UnlockLevel(IDirect3DBaseTexture9* texture, int face, int mip) {
  if (!texture || mip < 0 || mip >= texture->levels) return kD3DERR_INVALIDCALL;
  auto& level = texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
  if (!level.locked) return kD3DERR_INVALIDCALL;
  // Cleared before the upload: if that fails the caller gets an error, but the level can be locked
  // again.
  level.locked = false;
  return SendLevel(*texture, face, mip, level.lock_rect) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

// Sets the values a newly opened device starts with. States not named below are 0, so each fill
// has to come before the assignments that follow it.
void ResetStates() {
  auto& d = g_Device;
  d.render.fill(0);
  // Depth testing starts off, in keeping with D3D9Device_Open, which makes no depth surface.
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
  // Render states are 32-bit integers, so float states are stored as their bit pattern: 1.0f is
  // kept as 0x3F800000.
  d.render[D3DRS::FOGEND] = std::bit_cast<uint32_t>(1.0f);
  d.render[D3DRS::FOGDENSITY] = std::bit_cast<uint32_t>(1.0f);
  d.render[D3DRS::BLENDOP] = D3DBLENDOP::ADD;
  d.render[D3DRS::SRCBLENDALPHA] = D3DBLEND::ONE;
  d.render[D3DRS::DESTBLENDALPHA] = D3DBLEND::ZERO;
  d.render[D3DRS::BLENDOPALPHA] = D3DBLENDOP::ADD;
  for (int i = 0; i < kStages; ++i) {
    auto& s = d.stage[static_cast<size_t>(i)];
    s.fill(0);
    // Stage 0 multiplies the texture by CURRENT, which at the first stage stands for the vertex's
    // diffuse colour, and takes alpha from the texture alone. The stages after it start disabled.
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
  // Gives the six register files their size as well as zeros. SetConstants checks against these
  // sizes, so constants have nowhere to go until this has run. The order is vertex float, int,
  // bool, then pixel float, int, bool.
  for (int kind = 0; kind < 6; ++kind) {
    d.constants[static_cast<size_t>(kind)].assign(static_cast<size_t>(kRegisterCounts[static_cast<size_t>(kind)]),
                                                  {0, 0, 0, 0});
  }
}

}  // namespace

// Bytes per pixel in the CPU copy, which can differ from the GPU's: R5G6B5 is 2 here and 4 there.
// Depth and unknown formats give 0.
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

// Also runs for a texture that MakeTexture gave up on, which is why that function counts the
// object before anything can fail.
IDirect3DBaseTexture9::~IDirect3DBaseTexture9() {
  // A system-memory texture has nothing on the GPU, and may be let go on a loader thread.
  if (gpu >= 0) gpu::DestroyTexture(gpu);
  --g_LiveObjects;
}

IDirect3DShader9::~IDirect3DShader9() { --g_LiveObjects; }
IDirect3DVertexDeclaration9::~IDirect3DVertexDeclaration9() { --g_LiveObjects; }

// Releases the reference handed to SurfaceOf, so a texture outlives the caller's own release for
// as long as one of its surfaces exists.
IDirect3DSurface9::~IDirect3DSurface9() {
  if (texture) (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
  --g_LiveObjects;
}

// The reference points into the texture's level list. That list is filled once in MakeTexture and
// not resized here afterwards, so the reference holds while the texture lives.
D3D9Level& IDirect3DSurface9::Level() const {
  return texture->level[static_cast<size_t>(LevelIndex(*texture, face, mip))];
}

int D3D9Api_LiveObjects() { return g_LiveObjects; }

HRESULT D3D9Api_CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** out) {
  // A render target made this way gets one level whatever was asked for and cannot be locked. Its
  // pixels can be read through D3D9Api_GetRenderTargetData instead.
  const bool target = (usage & kD3DUSAGE_RENDERTARGET) != 0;
  if (target && pool != D3DPOOL::DEFAULT) return kD3DERR_INVALIDCALL;
  return MakeTexture(IDirect3DBaseTexture9::Kind::Plain, width, height, 1, target ? 1 : levels, usage, format, pool,
                     !target, out);
}

HRESULT D3D9Api_CreateTexture_ASync(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DTexture9** out, int async) {
  // The _ASync calls pass their arguments through CallOrPost to the function without the suffix or
  // to a file-local helper, so the checks are kept in one place.
  return CallOrPost<D3D9Api_CreateTexture>(async, width, height, levels, usage, format, pool, out);
}

HRESULT D3D9Api_CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** out) {
  // Cube textures are lockable even as render targets, in which case LockLevel reads the face back
  // first. Their level count is not cut to one either.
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

// The sample count and quality are accepted but unused, so the target holds one sample a pixel.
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
    // MakeSurface, which would clear the output, is not reached on this path.
    if (out) *out = nullptr;
    return kD3DERR_INVALIDCALL;
  }
  // Not lockable, as the CPU side of a depth level holds no bytes. The sample, quality and discard
  // arguments have no effect.
  return MakeSurface(width, height, format, D3DPOOL::DEFAULT, kD3DUSAGE_DEPTHSTENCIL, false, out);
}

HRESULT D3D9Api_CreateDepthStencilSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t samples,
                                                uint32_t quality, int discard, IDirect3DSurface9** out, int async) {
  return CallOrPost<D3D9Api_CreateDepthStencilSurface>(async, width, height, format, samples, quality, discard, out);
}

HRESULT D3D9Api_CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out) {
  // Lockable in whichever pool is asked for. In system memory such a surface can be the source of
  // an UpdateSurface or the destination of D3D9Api_GetRenderTargetData.
  return MakeSurface(width, height, format, pool, 0, true, out);
}

HRESULT D3D9Api_CreateOffscreenPlainSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DSurface9** out, int async) {
  return CallOrPost<D3D9Api_CreateOffscreenPlainSurface>(async, width, height, format, pool, out);
}

// Each call makes a new surface object, even for a level asked for before, and the caller has to
// release each one. Surfaces of the same level share its memory and its lock.
HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, uint32_t level, IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Plain || static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  (void)D3DApi_AddRef(texture);  // The new reference count is not needed.
  *out = SurfaceOf(texture, 0, static_cast<int>(level));
  return kD3D_OK;
}

HRESULT D3D9Api_Texture_GetSurfaceLevel_ASync(IDirect3DTexture9* texture, uint32_t level, IDirect3DSurface9** out,
                                              int async) {
  return CallOrPost<D3D9Api_Texture_GetSurfaceLevel>(async, texture, level, out);
}

namespace {
[[nodiscard]] HRESULT GetCubeMapSurface(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level,
                                        IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = nullptr;
  // The face has to be 0..5: face 6 of a one-level cube would index entry 6 of a list of six.
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Cube || face > 5 ||
      static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  (void)D3DApi_AddRef(texture);  // The new reference count is not needed.
  *out = SurfaceOf(texture, static_cast<int>(face), static_cast<int>(level));
  return kD3D_OK;
}
// The kind is tested here because LockLevel takes any texture; a cube passed to the plain call
// would otherwise lock face 0.
[[nodiscard]] HRESULT LockPlain(IDirect3DTexture9* t, uint32_t level, D3DLOCKED_RECT* l, const RECT* r, uint32_t f) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Plain) return kD3DERR_INVALIDCALL;
  return LockLevel(t, 0, static_cast<int>(level), l, r, f);
}
[[nodiscard]] HRESULT UnlockPlain(IDirect3DTexture9* t, uint32_t level) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Plain) return kD3DERR_INVALIDCALL;
  return UnlockLevel(t, 0, static_cast<int>(level));
}
[[nodiscard]] HRESULT LockCube(IDirect3DCubeTexture9* t, uint32_t face, uint32_t level, D3DLOCKED_RECT* l,
                               const RECT* r, uint32_t f) {
  if (!t || t->kind != IDirect3DBaseTexture9::Kind::Cube || face > 5) return kD3DERR_INVALIDCALL;
  return LockLevel(t, static_cast<int>(face), static_cast<int>(level), l, r, f);
}
[[nodiscard]] HRESULT UnlockCube(IDirect3DCubeTexture9* t, uint32_t face, uint32_t level) {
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

// Locks a whole level, as there is no partial box. The slices lie one after another: for 16x8x4 in
// A8R8G8B8 the row pitch is 64 and the slice pitch 512, so slice 2 starts at byte 1024. Nothing is
// read back from the GPU.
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

// Uploads every slice of the level, changed or not. D3D9Api_UpdateTexture uses it as its upload
// step too.
HRESULT D3D9Api_VolumeTexture_UnlockBox(IDirect3DVolumeTexture9* texture, uint32_t level) {
  if (!texture || texture->kind != IDirect3DBaseTexture9::Kind::Volume || static_cast<int>(level) >= texture->levels)
    return kD3DERR_INVALIDCALL;
  auto& l = texture->level[level];
  if (!l.locked) return kD3DERR_INVALIDCALL;
  l.locked = false;
  if (texture->gpu < 0) return kD3D_OK;
  // One slice at a time: the CPU copy keeps the slices one under the other.
  const RECT all{0, 0, l.width, l.height * l.depth};
  // ToGpu knows flat levels only, so the box is shown to it as one tall picture: 16x8x4 becomes
  // 16x32. This makes a temporary copy of the level's memory.
  const D3D9Level tall{l.width, l.height * l.depth, 1, l.memory, false, {}};
  const auto pixels = ToGpu(texture->format, tall, all);
  const int pitch = l.width * gpu::BytesPerPixel(*GpuFormat(texture->format));
  // Size of a converted slice, by which the packed result is cut up again: 16x8 in R5G6B5 has a
  // pitch of 64 and so 512 bytes a slice.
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
  // The size reported is that of the surface's own level: mip 2 of a 256x64 texture is described
  // as 64x16.
  const auto& level = surface->Level();
  *desc = {surface->texture->format, surface->texture->usage, surface->texture->pool,
           static_cast<uint32_t>(level.width), static_cast<uint32_t>(level.height)};
  return kD3D_OK;
}

namespace {
// Copies an area from a system-memory surface to a default-pool one of the same format, without
// scaling. `point` holds x and y of the destination's corner; null means 0, 0, and a null `rect`
// the whole source.
[[nodiscard]] HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* target,
                                    const int32_t* point) {
  if (!source || !target || source->texture->format != target->texture->format) return kD3DERR_INVALIDCALL;
  if (source->texture->pool != D3DPOOL::SYSTEMMEM || target->texture->pool != D3DPOOL::DEFAULT)
    return kD3DERR_INVALIDCALL;
  const auto& from = source->Level();
  auto& to = target->Level();
  const RECT area = rect ? *rect : Whole(from);
  const int x = point ? point[0] : 0, y = point ? point[1] : 0;
  if (!Inside(area, from)) return kD3DERR_INVALIDCALL;
  // The area is inside the source, so its size is small; the place may lie anywhere.
  const int64_t right = int64_t{x} + (area.right - area.left), bottom = int64_t{y} + (area.bottom - area.top);
  // Tested before the narrowing to 32 bits below, so the casts cannot lose anything.
  if (x < 0 || y < 0 || right > to.width || bottom > to.height) return kD3DERR_INVALIDCALL;
  const RECT placed{x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  const int bytes = D3D9FormatBytes(source->texture->format);
  // Goes row by row because the two levels may differ in width. The pools differ by the test
  // above, so source and target memory cannot overlap and memcpy is allowed.
  for (int row = 0; row < area.bottom - area.top; ++row) {
    std::memcpy(to.memory.data() + (static_cast<size_t>(y + row) * to.width + x) * bytes,
                from.memory.data() + (static_cast<size_t>(area.top + row) * from.width + area.left) * bytes,
                static_cast<size_t>(area.right - area.left) * bytes);
  }
  // The target's CPU copy was written first because the upload reads from it. Just the placed area
  // is sent.
  return SendLevel(*target->texture, target->face, target->mip, placed) ? kD3D_OK : kD3DERR_INVALIDCALL;
}
}  // namespace

HRESULT D3D9Api_UpdateSurface_ASync(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* target,
                                    const int32_t* point, int async) {
  return CallOrPost<UpdateSurface>(async, source, rect, target, point);
}

// Copies all of the target's levels from system memory, changed or not. The source may have more
// levels than the target, and the extra ones are ignored.
HRESULT D3D9Api_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* target) {
  if (!source || !target || source->kind != target->kind || source->format != target->format ||
      source->pool != D3DPOOL::SYSTEMMEM || target->pool != D3DPOOL::DEFAULT ||
      source->level.size() < target->level.size() || source->level[0].width != target->level[0].width ||
      source->level[0].height != target->level[0].height)
    return kD3DERR_INVALIDCALL;
  const int faces = target->kind == IDirect3DBaseTexture9::Kind::Cube ? 6 : 1;
  for (int face = 0; face < faces; ++face) {
    for (int mip = 0; mip < target->levels; ++mip) {
      // Each index uses its own texture's level count. With 3 levels in the target and 9 in the
      // source, face 1 mip 0 is entry 3 in one and entry 9 in the other.
      target->level[static_cast<size_t>(LevelIndex(*target, face, mip))].memory =
          source->level[static_cast<size_t>(LevelIndex(*source, face, mip))].memory;
    }
  }
  if (target->kind == IDirect3DBaseTexture9::Kind::Volume) {
    for (int mip = 0; mip < target->levels; ++mip) {
      // The unlock refuses a level that is not locked, so the lock is faked to use its slice
      // upload. The unlock clears the mark again.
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

// Reads the target's whole level into its own CPU copy and then copies that to the system surface.
// Format and size must match because the bytes are taken over without conversion.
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

// Works on the GPU alone, on top levels, and leaves both CPU copies as they were. A later lock of
// a render target sees the result because LockLevel reads it back. Any filter other than linear
// counts as no linear filtering.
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

// Clears on the GPU and leaves the CPU copy untouched, so the colour shows up in a lock only where
// LockLevel fetches first, which it does for render targets.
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

// There is one back buffer, so the index arguments are ignored. The caller gets a reference of its
// own to release.
HRESULT D3D9Api_GetBackBuffer(uint32_t, uint32_t, uint32_t, IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = g_Device.back_buffer;
  if (!*out) return kD3DERR_INVALIDCALL;
  (void)D3DApi_AddRef(*out);  // The new reference count is not needed.
  return kD3D_OK;
}

HRESULT D3D9Api_GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return kD3DERR_INVALIDCALL;
  *out = g_Device.depth;
  if (!*out) return kD3DERR_NOTAVAILABLE;
  (void)D3DApi_AddRef(*out);  // The new reference count is not needed.
  return kD3D_OK;
}

// Begin and end just keep a flag, which makes the calls pair up: a second begin without an end is
// refused, as is an end without a begin.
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

// Clears are limited to the viewport, so set that first; the scissor rectangle is not applied. A
// zero count or null `rects` clears the whole viewport. The last argument, the stencil value, is
// unused.
HRESULT D3D9Api_Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t colour, float z, uint32_t) {
  auto& d = g_Device;
  if (!d.open) return kD3DERR_INVALIDCALL;
  const RECT view{static_cast<int32_t>(d.viewport.X), static_cast<int32_t>(d.viewport.Y),
                  static_cast<int32_t>(d.viewport.X + d.viewport.Width),
                  static_cast<int32_t>(d.viewport.Y + d.viewport.Height)};
  auto clear = [&](const RECT& area) {
    const RECT r{std::max(area.left, view.left), std::max(area.top, view.top), std::min(area.right, view.right),
                 std::min(area.bottom, view.bottom)};
    // A rectangle wholly outside the viewport is nothing to do, not an error.
    if (r.left >= r.right || r.top >= r.bottom) return true;
    const gpu::Rect g = ToGpuRect(r);
    bool ok = true;
    // Only target 0 is cleared. Asking for a target or depth clear when no such surface is bound
    // is passed over without an error.
    if ((flags & kD3DCLEAR_TARGET) && d.targets[0]) {
      const IDirect3DSurface9& target = *d.targets[0];
      ok &= gpu::ClearLayer(target.texture->gpu, 0, target.face, &g, Colour(colour));
    }
    // The depth value travels in the first component of the clear colour.
    if ((flags & kD3DCLEAR_ZBUFFER) && d.depth) ok &= gpu::Clear(d.depth->texture->gpu, &g, {z, 0, 0, 0});
    return ok;
  };
  bool ok = true;
  if (count == 0 || !rects) {
    ok = clear(view);
  } else {
    // The `&=` does not stop at a failure, so the remaining rectangles are still cleared and the
    // error is reported at the end.
    for (uint32_t i = 0; i < count; ++i) ok &= clear(rects[i]);
  }
  return ok ? kD3D_OK : kD3DERR_INVALIDCALL;
}

HRESULT D3D9Api_SwapChain_Present(const RECT* from, const RECT* to, int filter) {
  auto& d = g_Device;
  if (!d.back_buffer) return kD3DERR_INVALIDCALL;
  // Tested before drawing anything, so the caller can tell a lost device from a bad argument.
  if (gpu::DeviceLost()) return kD3DERR_DEVICELOST;
  const RECT area = from ? *from : Whole(d.back_buffer->Level());
  if (!Inside(area, d.back_buffer->Level())) return kD3DERR_INVALIDCALL;
  void* window = platform::GpuPresentWindow();
  // Without a destination rectangle the picture is stretched to the window's area.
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
    // Empty and inverted rectangles are dropped, so callers can pass borders that happen to have
    // no width.
    if (rects[i].right > rects[i].left && rects[i].bottom > rects[i].top) strips.push_back(ToGpuRect(rects[i]));
  }
  // The colour is read as red, green, blue from bits 16, 8 and 0, and its top byte is ignored in
  // favour of full opacity: 0x00FF8000 becomes 1, about 0.502, 0, 1.
  const std::array<float, 4> rgba{static_cast<float>((colour >> 16) & 0xFF) / 255,
                                  static_cast<float>((colour >> 8) & 0xFF) / 255,
                                  static_cast<float>(colour & 0xFF) / 255, 1.0f};
  return gpu::FillWindow(platform::GpuPresentWindow(), strips, rgba) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

// Stores the number without judging it; nothing goes to the GPU at this point.
HRESULT D3D9Api_SetRenderState(int state, uint32_t value) {
  if (!g_Device.open || state < 0 || state >= D3DRS::kCount) return kD3DERR_INVALIDCALL;
  g_Device.render[static_cast<size_t>(state)] = value;
  return kD3D_OK;
}

// Gives 0 for a state out of range, which a caller cannot tell from a stored 0.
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

uint32_t D3D9Api_GetSamplerState(uint32_t sampler, int state) {
  return sampler < kSamplers && state >= 0 && state < D3DSAMP::kCount
             ? g_Device.sampler[sampler][static_cast<size_t>(state)]
             : 0;
}

HRESULT D3D9Api_SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  // Taken without effect, like their sampler states: the texture is not kept in any slot.
  if (stage >= 257 && stage <= 260) return kD3D_OK;
  if (stage >= kStages) return kD3DERR_INVALIDCALL;
  Hold(g_Device.textures[stage], texture);
  return kD3D_OK;
}

// A kind that matches none of these is accepted and changes nothing. Texture matrices are indexed
// from kD3DTS_TEXTURE0, so kD3DTS_TEXTURE0 + 2 sets the one for stage 2.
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
  // A vertex layout comes from either an FVF code or a declaration, and the latest call wins.
  // D3D9Api_SetVertexDeclaration zeroes the FVF in the same way.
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
  // The end marker stops the copy and is not stored. A list without one is cut off at 64 elements.
  for (; !(*elements == kD3DDECL_END) && declaration->elements.size() < 64; ++elements)
    declaration->elements.push_back(*elements);
  *out = declaration;
  return kD3D_OK;
}

HRESULT D3D9Api_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (!g_Device.open) return kD3DERR_INVALIDCALL;
  Hold(g_Device.declaration, declaration);
  // Passing null just unbinds the declaration and leaves the FVF as it was.
  if (declaration) g_Device.fvf = 0;
  return kD3D_OK;
}

// Target 0 cannot be unbound, while the others take null. The surface must have been created with
// render-target usage.
HRESULT D3D9Api_SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
  auto& d = g_Device;
  if (!d.open || index >= kTargets || (index == 0 && !surface)) return kD3DERR_INVALIDCALL;
  if (surface && !(surface->texture->usage & kD3DUSAGE_RENDERTARGET)) return kD3DERR_INVALIDCALL;
  Hold(d.targets[index], surface);
  // A new main target resets viewport and scissor to its full size, so a caller who wants others
  // has to set them after this call, not before.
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

// Checked against target 0, so the target must be bound first. A viewport of no size, or one
// reaching past the target, is refused and the old one stays. An X of 0xFFFFFFFF with a Width of 2
// would add up to 1 in 32 bits and pass.
HRESULT D3D9Api_SetViewport(const D3DVIEWPORT9* viewport) {
  auto& d = g_Device;
  if (!d.open || !viewport || !d.targets[0] || viewport->Width == 0 || viewport->Height == 0)
    return kD3DERR_INVALIDCALL;
  const auto& level = d.targets[0]->Level();
  // In 64 bits: a place and a size that pass 2^32 together must not wrap into the target.
  if (uint64_t{viewport->X} + viewport->Width > static_cast<uint64_t>(level.width) ||
      uint64_t{viewport->Y} + viewport->Height > static_cast<uint64_t>(level.height))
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
  // Vertex and pixel shaders share one type, so the `pixel` flag is what keeps one from being
  // bound as the other.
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
  // Stream 0 is the one that exists here. Vertex and index buffers also share a type, told apart
  // by `index`.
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
// Keeps a copy of the code, so the caller may free its own. The code is not examined here, so a
// malformed shader is still created.
[[nodiscard]] HRESULT CreateShader(bool pixel, const void* code, size_t size, IDirect3DShader9** out) {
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
[[nodiscard]] HRESULT SetConstants(int kind, uint32_t start, const T* values, uint32_t count, int width) {
  auto& registers = g_Device.constants[static_cast<size_t>(kind)];
  // Written as a subtraction because start + count could wrap. The first test makes sure that the
  // subtraction cannot: with 256 registers and a start of 250, a count of 6 passes and 7 is
  // refused.
  if (!g_Device.open || !values || start > registers.size() || count > registers.size() - start)
    return kD3DERR_INVALIDCALL;
  for (uint32_t i = 0; i < count; ++i) {
    auto& r = registers[start + i];
    // Cleared first because a bool constant fills just the first of the four values; the rest must
    // not keep what an earlier call left.
    r = {0, 0, 0, 0};
    // Copies the bits unchanged, so a float of 1.0 is kept as 0x3F800000. Readers have to know the
    // kind to make sense of a register.
    std::memcpy(r.data(), values + static_cast<size_t>(i) * width, sizeof(T) * static_cast<size_t>(width));
  }
  return kD3D_OK;
}
}  // namespace

// The first argument picks the register file: 0 to 2 are the vertex shader's float, int and bool
// registers, 3 to 5 the pixel shader's. The numbers have to agree with the order of
// kRegisterCounts.
HRESULT D3D9Api_SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) {
  return SetConstants(0, start, values, count, 4);
}
HRESULT D3D9Api_SetVertexShaderConstantI(uint32_t start, const int32_t* values, uint32_t count) {
  return SetConstants(1, start, values, count, 4);
}
// A width of 1, since the caller's array has one int for each bool register, not four.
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

// Returns the raw bits, and zeros for an unknown kind or an index out of range, which includes any
// index before the files have been given their size.
std::array<uint32_t, 4> D3D9Api_ConstantRegister(int kind, uint32_t index) {
  if (kind < 0 || kind > 5) return {};
  const auto& registers = g_Device.constants[static_cast<size_t>(kind)];
  return index < registers.size() ? registers[index] : std::array<uint32_t, 4>{};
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
  // The version fills the low half of both words: 0x300 gives 0xfffe0300 and 0xffff0300, and with
  // shaders switched off the low halves are 0.
  const uint32_t version = D3D9Api_ShaderVersion();
  caps->VertexShaderVersion = 0xfffe0000u | version;
  caps->PixelShaderVersion = 0xffff0000u | version;
  return kD3D_OK;
}

// Reports 0 while the device is closed, whereas the adapter's version below can be asked for
// without a device.
uint32_t D3D9Api_ShaderVersion() { return g_Device.open ? D3D9Api_AdapterShaderVersion() : 0; }
uint32_t D3D9Api_AdapterShaderVersion() { return g_ShadersOff ? 0 : 0x300; }
void D3D9Api_SetShadersOff(int off) { g_ShadersOff = off != 0; }

// Stores the light's description without switching it on; that is up to D3D9Api_LightEnable, and
// either may come first.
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
  // Enabled lights are listed in the order they were switched on, each once: enabling twice adds
  // no second entry, and disabling one that is off does nothing to the list.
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

// Opening an open device succeeds at once and keeps the existing back buffer, even if another size
// is asked for.
bool D3D9Device_Open(int width, int height) {
  auto& d = g_Device;
  if (d.open) return true;
  // Raised before the back buffer is made because MakeTexture refuses to work on a closed device;
  // the failure path below lowers it again.
  d.open = true;
  ResetStates();
  IDirect3DSurface9* back = nullptr;
  if (MakeSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height), D3DFORMAT::X8R8G8B8, D3DPOOL::DEFAULT,
                  kD3DUSAGE_RENDERTARGET, true, &back) != kD3D_OK) {
    d.open = false;
    return false;
  }
  // The device keeps the reference that came with the creation. Binding the surface as target 0 is
  // a separate hold, and it also sets the first viewport and scissor.
  d.back_buffer = back;
  (void)D3D9Api_SetRenderTarget(0, back);  // The device refuses only once it is gone, or a stage out of range.
  return true;
}

// Does nothing on a closed device. Objects that callers still hold are not destroyed and stay in
// the live count until they are released.
void D3D9Device_Close() {
  auto& d = g_Device;
  if (!d.open) return;
  // The bound objects have to be let go one by one, since overwriting the state at the end would
  // just drop the pointers and leave their references counted for good.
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
  // Returns every field to its default, which also closes the device, so the next D3D9Device_Open
  // starts from nothing.
  d = Device{};
}

}  // namespace ReZev
