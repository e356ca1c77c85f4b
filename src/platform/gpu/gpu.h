#pragma once

// The GPU drawing service: one OpenGL 3.3 core context, used from the main thread only. Every target, the back
// buffer too, is a texture whose row 0 is the top row of the picture; vertex shaders end with y = -y so that the
// top of clip space lands on row 0, and only Present turns the picture the right way up for the window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::gpu {

/// Pixel formats a texture may have. Those the GL driver cannot store are refused at creation.
enum class Format : uint8_t {
  Rgba8,      // Bytes red, green, blue, alpha.
  Bgra8,      // Bytes blue, green, red, alpha.
  R8,         // One byte: red.
  Rg8,        // Two bytes.
  Rgba16F,    // Four half floats.
  Rgba32F,    // Four floats.
  R32F,       // One float.
  Depth16,    // Depth only.
  Depth24S8,  // Depth and stencil.
  Palette8,   // An index into a palette: GL has no such texture, so always refused.
  A4L4,       // Four bits each of alpha and luminance: refused likewise.
};

enum class TextureKind : uint8_t { Plain2D, Cube, Volume, Multisample };

struct TextureSpec {
  TextureKind kind = TextureKind::Plain2D;
  Format format = Format::Rgba8;
  int width = 1, height = 1;
  int depth = 1;    // Slices of a volume texture.
  int levels = 1;   // Mip levels.
  int samples = 1;  // Of a multisample texture.
};

/// A rectangle in pixels, row 0 on top.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

/// Bytes per pixel of a format that can be uploaded or read back; 0 for the others.
[[nodiscard]] int BytesPerPixel(Format format);

/// Makes the context on a hidden window of its own, so that drawing works without a visible window; flat shading
/// takes the first vertex of each primitive. False when
/// there is no display or no OpenGL 3.3 core.
[[nodiscard]] bool Open();
void Close();
[[nodiscard]] bool IsOpen();
/// The most samples a multisample colour or depth texture may have; 0 when no context is open.
[[nodiscard]] int MaxSamples();

/// A handle >= 0, or -1 when the format is refused, the size is out of range or the driver fails.
[[nodiscard]] int CreateTexture(const TextureSpec& spec);
void DestroyTexture(int texture);

/// Copies `rect` of level `level` in from rows `pitch` bytes apart, row 0 on top. False (nothing written) when the
/// rectangle leaves the texture or `pixels` is too small.
[[nodiscard]] bool Upload(int texture, int level, Rect rect, std::span<const std::byte> pixels, int pitch);
/// The same for one face of a cube texture (0 to 5: +x, -x, +y, -y, +z, -z) or one slice of a volume texture.
[[nodiscard]] bool UploadLayer(int texture, int level, int layer, Rect rect, std::span<const std::byte> pixels,
                               int pitch);
/// Copies `rect` of level 0 out into rows `pitch` bytes apart, row 0 on top; multisample textures are resolved.
[[nodiscard]] bool Read(int texture, Rect rect, std::span<std::byte> pixels, int pitch);
/// The same for one level of a texture, of one cube face or volume slice.
[[nodiscard]] bool ReadLayer(int texture, int level, int layer, Rect rect, std::span<std::byte> pixels, int pitch);
[[nodiscard]] bool ClearLayer(int target, int level, int layer, const Rect* rect, std::array<float, 4> colour);
/// Fills `rect` (the whole texture when null) of a colour target with `colour` (red, green, blue, alpha, 0 to 1),
/// or of a depth target with `colour[0]`.
[[nodiscard]] bool Clear(int target, const Rect* rect, std::array<float, 4> colour);
/// Copies `from` of one texture into `to` of another, stretching with linear filtering when asked.
[[nodiscard]] bool Blit(int source, Rect from, int target, Rect to, bool linear);
/// The same between given levels and cube faces or volume slices; a texture may copy between two of its own.
[[nodiscard]] bool BlitLayer(int source, int sourceLevel, int sourceLayer, Rect from, int target, int targetLevel,
                             int targetLayer, Rect to, bool linear);

enum class BufferKind : uint8_t { Vertex, Index, Constant };
/// A buffer of `size` bytes, filled from `data` when it is not empty. -1 on failure.
[[nodiscard]] int CreateBuffer(BufferKind kind, size_t size, std::span<const std::byte> data);
[[nodiscard]] bool UpdateBuffer(int buffer, size_t offset, std::span<const std::byte> data);
void DestroyBuffer(int buffer);

/// A program from GLSL 3.30 sources. A geometry stage is refused: -1 whenever `geometry` is not empty.
[[nodiscard]] int CreateProgram(const char* vertex, const char* fragment, const char* geometry = nullptr);
void DestroyProgram(int program);
/// Sets a uniform block binding by name; false when the program has no such block.
// Not nodiscard: programs are bound by name to every block and sampler a family of shaders may use, and a
// program without one is as it should be.
[[nodiscard]] bool BindUniformBlock(int program, const char* name, int slot);
/// Sets a sampler uniform to a texture slot; false when the program has no such uniform.
[[nodiscard]] bool BindSampler(int program, const char* name, int slot);

enum class BlendFactor : uint8_t {
  Zero,
  One,
  SourceAlpha,
  InverseSourceAlpha,
  SourceColour,
  InverseSourceColour,
  TargetColour,
  InverseTargetColour,
  TargetAlpha,
  InverseTargetAlpha
};
enum class BlendOp : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
enum class Topology : uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip };
/// `UnsignedByteNormalisedBgra` reads four bytes blue, green, red, alpha into red, green, blue, alpha.
enum class AttributeType : uint8_t { Float, UnsignedByteNormalised, UnsignedByteNormalisedBgra };

inline constexpr int kTextureSlots = 16;
inline constexpr int kConstantSlots = 8;

/// An array of handles that are all -1 (none).
template <size_t Count>
[[nodiscard]] constexpr std::array<int, Count> NoHandles() {
  std::array<int, Count> handles{};
  handles.fill(-1);
  return handles;
}
inline constexpr int kAttributes = 16;

struct Blend {
  bool enabled = false;
  BlendFactor source = BlendFactor::One, target = BlendFactor::Zero;
  BlendOp op = BlendOp::Add;
  BlendFactor source_alpha = BlendFactor::One, target_alpha = BlendFactor::Zero;
  BlendOp op_alpha = BlendOp::Add;
  bool operator==(const Blend&) const = default;
};

struct Sampling {
  bool linear = false;
  bool wrap = false;    // Repeat; else clamp to the edge.
  bool mirror = false;  // Repeat mirrored, whatever `wrap` says.
  bool border = false;  // Transparent black outside, unless `wrap` or `mirror`.
  bool operator==(const Sampling&) const = default;
};

/// Which faces are dropped. Front faces wind clockwise in GL's window space; since vertex shaders turn y over,
/// that is counter-clockwise on the picture (row 0 on top).
enum class Cull : uint8_t { None, Front, Back };
enum class Compare : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

/// Everything a draw depends on, compared field by field with the previous draw so that only changes reach GL.
struct DrawState {
  int program = -1;
  int target = -1;        // A colour texture.
  int target_level = 0;   // The level drawn into,
  int target_layer = 0;   // and the cube face or volume slice.
  int depth_target = -1;  // A depth texture at least the target's size, or -1.
  Rect viewport;
  bool scissor_enabled = false;
  Rect scissor;
  Blend blend;
  bool depth_test = false, depth_write = false;
  Compare depth_compare = Compare::Less;
  Cull cull = Cull::None;
  bool wireframe = false;
  bool colour_write = true;
  std::array<int, kTextureSlots> textures = NoHandles<kTextureSlots>();
  std::array<Sampling, kTextureSlots> sampling{};
  std::array<int, kConstantSlots> constants = NoHandles<kConstantSlots>();
  bool operator==(const DrawState&) const = default;
};

struct Attribute {
  bool used = false;
  AttributeType type = AttributeType::Float;
  int components = 4;
  int offset = 0;
  bool operator==(const Attribute&) const = default;
};

struct VertexLayout {
  int buffer = -1;
  int stride = 0;
  std::array<Attribute, kAttributes> attributes{};
  int index_buffer = -1;  // -1: vertices in order.
  int index_bytes = 2;    // 2 or 4.
  bool operator==(const VertexLayout&) const = default;
};

struct DrawRange {
  Topology topology = Topology::Triangles;
  int first = 0;  // Vertex, or index when there is an index buffer.
  int count = 0;
  int base_vertex = 0;
};

[[nodiscard]] bool Draw(const DrawState& state, const VertexLayout& layout, const DrawRange& range);

/// Where a present puts its picture: `from` of a texture into `to` of the window's client area (row 0 on top both),
/// stretched with nearest or linear sampling. `to` may reach past the window; what lies outside is cut off.
struct PresentArea {
  Rect from;
  Rect to;
  bool linear = false;
};

/// Shows the picture on the context's own window. The rest of the window keeps what it showed before: the window's
/// pixels are kept apart from every texture, as a window keeps its contents between paints. False when the
/// context's window is hidden, the texture is unknown or `from` leaves it.
[[nodiscard]] bool Present(int texture, const PresentArea& area);
/// True while the context's own window is shown, so that Present has somewhere to show the picture.
[[nodiscard]] bool OwnWindowShown();

/// The same on another window that was made for GL drawing (`platform::window::GpuPresentWindow`); false for null.
[[nodiscard]] bool PresentOn(void* window, int texture, const PresentArea& area);

/// The window's whole client area in pixels at (0, 0); empty without a context. Null is the context's window.
[[nodiscard]] Rect WindowArea(void* window);
/// Paints `strips` of the window's client area (cut at its edges) with `colour` (red, green, blue, alpha, 0 to 1)
/// and shows the window again: the window's own pixels, not those of any texture. Null is the context's window.
[[nodiscard]] bool FillWindow(void* window, std::span<const Rect> strips, std::array<float, 4> colour);
/// Reads `rect` of what the window shows now, as red, green, blue, alpha bytes, row 0 on top; false before the
/// window has been shown on. Null is the context's window.
[[nodiscard]] bool ReadWindow(void* window, Rect rect, std::span<std::byte> pixels, int pitch);

/// True once the driver reports a reset, or after ForceDeviceLoss; every handle is then dead until Close and Open.
[[nodiscard]] bool DeviceLost();
/// Test hook: behaves as a reset reported by the driver.
void ForceDeviceLoss();
/// Test hook: the next `count` opens of a new context fail, as they do on a machine without OpenGL 3.3.
void FailNextOpens(int count);
/// Test hook: the next `count` uploads (Upload, UploadLayer) are refused, as a driver refuses what it cannot take.
void FailNextUploads(int count);

/// Counts the GL state calls that draws make (for checking that unchanged state is not sent again); null stops.
void SetCallCounter(uint64_t* counter);
/// Counts the draws that reach GL; null stops.
void SetDrawCounter(uint64_t* counter);

}  // namespace platform::gpu
