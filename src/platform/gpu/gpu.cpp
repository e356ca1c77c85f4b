#include "platform/gpu/gpu.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/system/shared_library.h"

namespace platform::gpu {
namespace {

constexpr int kMaxSize = 16384;

struct FormatInfo {
  GLenum internal, format, type;
  int bytes;  // 0: refused.
  bool depth;
};

FormatInfo Describe(Format format) {
  switch (format) {
    case Format::Rgba8:
      return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false};
    case Format::Bgra8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false};
    case Format::R8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false};
    case Format::Rg8:
      return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false};
    case Format::Rgba16F:
      return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false};
    case Format::Rgba32F:
      return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false};
    case Format::R32F:
      return {GL_R32F, GL_RED, GL_FLOAT, 4, false};
    case Format::Depth16:
      return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, true};
    case Format::Depth24S8:
      return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true};
    case Format::Palette8:
    case Format::A4L4:
      break;
  }
  return {0, 0, 0, 0, false};
}

struct Texture {
  bool live = false;
  TextureSpec spec;
  GLenum target = 0;
  GLuint name = 0;
  GLuint framebuffer = 0;                                  // Of level 0, made when first drawn into, cleared or read.
  std::vector<std::pair<int, GLuint>> layer_framebuffers;  // Of other levels, cube faces and volume slices.
};

struct Buffer {
  bool live = false;
  BufferKind kind{};
  size_t size = 0;
  GLuint name = 0;
};

struct Program {
  bool live = false;
  GLuint name = 0;
};

// What a window shows, kept as a texture of its drawable size: a present draws its picture into it and leaves the
// rest as it was, strips are painted into it, and the whole of it goes to the window at each showing. GL leaves a
// window's buffer undefined after a swap; this keeps a border painted once on screen, as a window keeps its pixels.
struct WindowImage {
  uint32_t window_id = 0;  // SDL's, never reused within a run.
  int texture = -1;
  int width = 0, height = 0;
};

struct GpuState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool video_owned = false;
  bool lost = false;
  bool forced_loss = false;
  std::vector<Texture> textures;
  std::vector<Buffer> buffers;
  std::vector<Program> programs;
  GLuint vertex_array = 0;
  GLuint draw_framebuffer = 0;    // Target of the last draw, as bound.
  std::optional<DrawState> last;  // What GL holds now; empty when unknown.
  std::optional<VertexLayout> last_layout;
  std::array<GLuint, kTextureSlots> samplers{};
  uint64_t* counter = nullptr;
  uint64_t* draw_counter = nullptr;
  std::vector<WindowImage> windows;
};

GpuState state;

void Count() {
  if (state.counter) ++*state.counter;
}

template <typename Item>
Item* Find(std::vector<Item>& items, int handle) {
  if (!state.context || state.lost || handle < 0 || static_cast<size_t>(handle) >= items.size()) return nullptr;
  Item& item = items[static_cast<size_t>(handle)];
  return item.live ? &item : nullptr;
}

template <typename Item>
int Store(std::vector<Item>& items, const Item& item) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].live) {
      items[i] = item;
      return static_cast<int>(i);
    }
  }
  items.push_back(item);
  return static_cast<int>(items.size() - 1);
}

bool Inside(const TextureSpec& spec, int level, Rect rect) {
  const int width = std::max(1, spec.width >> level), height = std::max(1, spec.height >> level);
  return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 && rect.x <= width - rect.width &&
         rect.y <= height - rect.height;
}

bool Fits(size_t available, Rect rect, int pitch, int bytes) {
  const size_t row = static_cast<size_t>(rect.width) * bytes;
  if (pitch < 0 || static_cast<size_t>(pitch) < row) return false;
  return available >= static_cast<size_t>(pitch) * (rect.height - 1) + row;
}

// The framebuffer that draws into, clears or reads one level of a texture, of one cube face or volume slice.
GLuint FramebufferOf(Texture& texture, int level = 0, int layer = 0) {
  const bool cube = texture.target == GL_TEXTURE_CUBE_MAP, volume = texture.target == GL_TEXTURE_3D;
  const bool plain = texture.target == GL_TEXTURE_2D || texture.target == GL_TEXTURE_2D_MULTISAMPLE;
  if (!plain && !cube && !volume) return 0;
  if (level < 0 || level >= texture.spec.levels || layer < 0) return 0;
  if ((plain && layer != 0) || (cube && layer >= 6) || (volume && layer >= std::max(1, texture.spec.depth >> level)))
    return 0;
  const bool first = plain && level == 0;
  const int key = level * 65536 + layer;
  if (first && texture.framebuffer) return texture.framebuffer;
  if (!first) {
    for (const auto& [held, framebuffer] : texture.layer_framebuffers) {
      if (held == key) return framebuffer;
    }
  }
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  const FormatInfo info = Describe(texture.spec.format);
  const GLenum attachment = !info.depth                              ? GL_COLOR_ATTACHMENT0
                            : texture.spec.format == Format::Depth16 ? GL_DEPTH_ATTACHMENT
                                                                     : GL_DEPTH_STENCIL_ATTACHMENT;
  if (volume) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, texture.name, level, layer);
  } else {
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer) : texture.target;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, texture.name, level);
  }
  if (info.depth) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  if (!complete) {
    glDeleteFramebuffers(1, &framebuffer);
    return 0;
  }
  if (first) {
    texture.framebuffer = framebuffer;
  } else {
    texture.layer_framebuffers.emplace_back(key, framebuffer);
  }
  return framebuffer;
}

void DeleteFramebuffers(Texture& texture) {
  if (texture.framebuffer) glDeleteFramebuffers(1, &texture.framebuffer);
  for (const auto& [key, framebuffer] : texture.layer_framebuffers) glDeleteFramebuffers(1, &framebuffer);
  texture.framebuffer = 0;
  texture.layer_framebuffers.clear();
}

GLenum Factor(BlendFactor factor) {
  constexpr GLenum kFactors[] = {GL_ZERO,      GL_ONE,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                 GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                 GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  return kFactors[static_cast<size_t>(factor)];
}

GLenum Operation(BlendOp op) {
  constexpr GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return kOps[static_cast<size_t>(op)];
}

void Toggle(GLenum capability, bool on) {
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
  Count();
}

// Opens still to fail (a test hook); kept apart from the context's state, which a close clears.
int failing_opens = 0;

void CloseContext() {
  if (state.context) SDL_GL_DeleteContext(state.context);
  if (state.window) SDL_DestroyWindow(state.window);
  if (state.video_owned) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  state = GpuState{};
}

// Another GL user on the window (the window system's own drawing of software pictures) may have taken the thread's
// current context: every entry point takes it back first.
void KeepCurrent() {
  if (state.context && SDL_GL_GetCurrentContext() != state.context) SDL_GL_MakeCurrent(state.window, state.context);
}

}  // namespace

int BytesPerPixel(Format format) { return Describe(format).bytes; }

bool Open() {
  if (state.context) return true;
  if (failing_opens > 0) {
    --failing_opens;
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  state.video_owned = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  state.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (state.window) state.context = SDL_GL_CreateContext(state.window);
  if (!state.context || epoxy_gl_version() < 33) {
    CloseContext();
    return false;
  }
  KeepGraphicsDriverLoaded();
  SDL_GL_MakeCurrent(state.window, state.context);
  glGenVertexArrays(1, &state.vertex_array);
  glBindVertexArray(state.vertex_array);
  glGenSamplers(kTextureSlots, state.samplers.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Flat-shaded primitives take the colour of their first vertex, as both Direct3D back ends expect.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  return true;
}

void Close() {
  if (!state.context) return;
  KeepCurrent();
  if (!state.lost) {
    for (auto& texture : state.textures) {
      if (!texture.live) continue;
      DeleteFramebuffers(texture);
      glDeleteTextures(1, &texture.name);
    }
    for (auto& buffer : state.buffers) {
      if (buffer.live) glDeleteBuffers(1, &buffer.name);
    }
    for (auto& program : state.programs) {
      if (program.live) glDeleteProgram(program.name);
    }
    glDeleteSamplers(kTextureSlots, state.samplers.data());
    glDeleteVertexArrays(1, &state.vertex_array);
  }
  CloseContext();
}

bool IsOpen() { return state.context != nullptr; }

int MaxSamples() {
  KeepCurrent();
  if (!state.context || state.lost) return 0;
  GLint colour = 0, depth = 0;
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
  glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depth);
  return std::min(colour, depth);
}

int CreateTexture(const TextureSpec& spec) {
  KeepCurrent();
  if (!state.context || state.lost) return -1;
  const FormatInfo info = Describe(spec.format);
  if (info.bytes == 0) return -1;
  if (spec.width < 1 || spec.height < 1 || spec.width > kMaxSize || spec.height > kMaxSize) return -1;
  if (spec.levels < 1 || spec.levels > 15 || spec.depth < 1 || spec.depth > 2048) return -1;
  Texture texture{true, spec, 0, 0, 0};
  switch (spec.kind) {
    case TextureKind::Plain2D:
      texture.target = GL_TEXTURE_2D;
      break;
    case TextureKind::Cube:
      if (spec.width != spec.height) return -1;
      texture.target = GL_TEXTURE_CUBE_MAP;
      break;
    case TextureKind::Volume:
      if (info.depth) return -1;
      texture.target = GL_TEXTURE_3D;
      break;
    case TextureKind::Multisample:
      if (spec.samples < 2 || spec.levels != 1) return -1;
      texture.target = GL_TEXTURE_2D_MULTISAMPLE;
      break;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenTextures(1, &texture.name);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture.target, texture.name);
  for (int level = 0; level < spec.levels; ++level) {
    const int width = std::max(1, spec.width >> level), height = std::max(1, spec.height >> level);
    switch (spec.kind) {
      case TextureKind::Plain2D:
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(info.internal), width, height, 0, info.format, info.type,
                     nullptr);
        break;
      case TextureKind::Cube:
        for (GLenum face = 0; face < 6; ++face) {
          glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, static_cast<GLint>(info.internal), width, height,
                       0, info.format, info.type, nullptr);
        }
        break;
      case TextureKind::Volume:
        glTexImage3D(GL_TEXTURE_3D, level, static_cast<GLint>(info.internal), width, height,
                     std::max(1, spec.depth >> level), 0, info.format, info.type, nullptr);
        break;
      case TextureKind::Multisample:
        glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, spec.samples, info.internal, width, height, GL_TRUE);
        break;
    }
  }
  if (spec.kind != TextureKind::Multisample) glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, spec.levels - 1);
  glBindTexture(texture.target, 0);
  state.last.reset();
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture.name);
    return -1;
  }
  return Store(state.textures, texture);
}

void DestroyTexture(int handle) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture) return;
  DeleteFramebuffers(*texture);
  glDeleteTextures(1, &texture->name);
  *texture = Texture{};
  state.last.reset();
}

bool Upload(int handle, int level, Rect rect, std::span<const std::byte> pixels, int pitch) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture || texture->target != GL_TEXTURE_2D || level < 0 || level >= texture->spec.levels) return false;
  const FormatInfo info = Describe(texture->spec.format);
  if (!Inside(texture->spec, level, rect) || !Fits(pixels.size(), rect, pitch, info.bytes)) return false;
  if (pitch % info.bytes != 0) return false;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / info.bytes);
  glTexSubImage2D(GL_TEXTURE_2D, level, rect.x, rect.y, rect.width, rect.height, info.format, info.type, pixels.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

bool UploadLayer(int handle, int level, int layer, Rect rect, std::span<const std::byte> pixels, int pitch) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture || level < 0 || level >= texture->spec.levels || layer < 0) return false;
  const bool cube = texture->target == GL_TEXTURE_CUBE_MAP, volume = texture->target == GL_TEXTURE_3D;
  if ((!cube && !volume) || (cube && layer >= 6) || (volume && layer >= std::max(1, texture->spec.depth >> level)))
    return false;
  const FormatInfo info = Describe(texture->spec.format);
  if (!Inside(texture->spec, level, rect) || !Fits(pixels.size(), rect, pitch, info.bytes)) return false;
  if (pitch % info.bytes != 0) return false;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture->target, texture->name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / info.bytes);
  if (cube) {
    glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer), level, rect.x, rect.y, rect.width,
                    rect.height, info.format, info.type, pixels.data());
  } else {
    glTexSubImage3D(GL_TEXTURE_3D, level, rect.x, rect.y, layer, rect.width, rect.height, 1, info.format, info.type,
                    pixels.data());
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(texture->target, 0);
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

bool Read(int handle, Rect rect, std::span<std::byte> pixels, int pitch) {
  return ReadLayer(handle, 0, 0, rect, pixels, pitch);
}

bool ReadLayer(int handle, int level, int layer, Rect rect, std::span<std::byte> pixels, int pitch) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture) return false;
  const FormatInfo info = Describe(texture->spec.format);
  if (info.depth || !Inside(texture->spec, level, rect) || !Fits(pixels.size(), rect, pitch, info.bytes)) return false;
  if (pitch % info.bytes != 0) return false;
  GLuint source = FramebufferOf(*texture, level, layer);
  if (!source) return false;
  GLuint resolved = 0, resolved_texture = 0;
  if (texture->target == GL_TEXTURE_2D_MULTISAMPLE) {
    glGenTextures(1, &resolved_texture);
    glBindTexture(GL_TEXTURE_2D, resolved_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internal), texture->spec.width, texture->spec.height, 0,
                 info.format, info.type, nullptr);
    glGenFramebuffers(1, &resolved);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved_texture, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBlitFramebuffer(0, 0, texture->spec.width, texture->spec.height, 0, 0, texture->spec.width, texture->spec.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolved;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / info.bytes);
  glReadPixels(rect.x, rect.y, rect.width, rect.height, info.format, info.type, pixels.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  if (resolved) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &resolved);
    glDeleteTextures(1, &resolved_texture);
  }
  state.draw_framebuffer = 0;
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

bool Clear(int handle, const Rect* rect, std::array<float, 4> colour) { return ClearLayer(handle, 0, 0, rect, colour); }

bool ClearLayer(int handle, int level, int layer, const Rect* rect, std::array<float, 4> colour) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture) return false;
  if (rect && !Inside(texture->spec, level, *rect)) return false;
  const GLuint framebuffer = FramebufferOf(*texture, level, layer);
  if (!framebuffer) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  if (rect) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect->x, rect->y, rect->width, rect->height);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (Describe(texture->spec.format).depth) {
    glDepthMask(GL_TRUE);
    glClearDepth(colour[0]);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | (texture->spec.format == Format::Depth24S8 ? GL_STENCIL_BUFFER_BIT : 0));
  } else {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  return true;
}

bool Blit(int source_handle, Rect from, int target_handle, Rect to, bool linear) {
  return BlitLayer(source_handle, 0, 0, from, target_handle, 0, 0, to, linear);
}

bool BlitLayer(int source_handle, int source_level, int source_layer, Rect from, int target_handle, int target_level,
               int target_layer, Rect to, bool linear) {
  KeepCurrent();
  Texture* source = Find(state.textures, source_handle);
  Texture* target = Find(state.textures, target_handle);
  if (!source || !target || (source == target && source_level == target_level && source_layer == target_layer))
    return false;
  if (!Inside(source->spec, source_level, from) || !Inside(target->spec, target_level, to)) return false;
  const GLuint read = FramebufferOf(*source, source_level, source_layer);
  const GLuint draw = FramebufferOf(*target, target_level, target_layer);
  if (!read || !draw) return false;
  const bool depth = Describe(source->spec.format).depth;
  if (depth != Describe(target->spec.format).depth) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y, to.x + to.width,
                    to.y + to.height, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    linear && !depth ? GL_LINEAR : GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

int CreateBuffer(BufferKind kind, size_t size, std::span<const std::byte> data) {
  KeepCurrent();
  if (!state.context || state.lost || size == 0 || data.size() > size) return -1;
  Buffer buffer{true, kind, size, 0};
  glGenBuffers(1, &buffer.name);
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.name);
  glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_DRAW);
  if (!data.empty()) glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(data.size()), data.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &buffer.name);
    return -1;
  }
  return Store(state.buffers, buffer);
}

bool UpdateBuffer(int handle, size_t offset, std::span<const std::byte> data) {
  KeepCurrent();
  Buffer* buffer = Find(state.buffers, handle);
  if (!buffer || offset > buffer->size || data.size() > buffer->size - offset) return false;
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
  glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                  data.data());
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

void DestroyBuffer(int handle) {
  KeepCurrent();
  Buffer* buffer = Find(state.buffers, handle);
  if (!buffer) return;
  glDeleteBuffers(1, &buffer->name);
  *buffer = Buffer{};
  state.last.reset();
  state.last_layout.reset();
}

namespace {

GLuint CompileStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

int CreateProgram(const char* vertex, const char* fragment, const char* geometry) {
  KeepCurrent();
  if (!state.context || state.lost || !vertex || !fragment) return -1;
  if (geometry && *geometry) return -1;
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex);
  const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, fragment) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return -1;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteProgram(program);
    return -1;
  }
  return Store(state.programs, Program{true, program});
}

void DestroyProgram(int handle) {
  KeepCurrent();
  Program* program = Find(state.programs, handle);
  if (!program) return;
  glDeleteProgram(program->name);
  *program = Program{};
  state.last.reset();
}

bool BindUniformBlock(int handle, const char* name, int slot) {
  KeepCurrent();
  Program* program = Find(state.programs, handle);
  if (!program || slot < 0 || slot >= kConstantSlots) return false;
  const GLuint index = glGetUniformBlockIndex(program->name, name);
  if (index == GL_INVALID_INDEX) return false;
  glUniformBlockBinding(program->name, index, static_cast<GLuint>(slot));
  return true;
}

bool BindSampler(int handle, const char* name, int slot) {
  KeepCurrent();
  Program* program = Find(state.programs, handle);
  if (!program || slot < 0 || slot >= kTextureSlots) return false;
  const GLint location = glGetUniformLocation(program->name, name);
  if (location < 0) return false;
  glUseProgram(program->name);
  glUniform1i(location, slot);
  state.last.reset();
  return true;
}

namespace {

bool ApplyState(const DrawState& next) {
  Texture* target = Find(state.textures, next.target);
  Program* program = Find(state.programs, next.program);
  if (!target || !program || Describe(target->spec.format).depth) return false;
  Texture* depth = next.depth_target >= 0 ? Find(state.textures, next.depth_target) : nullptr;
  const int width = std::max(1, target->spec.width >> next.target_level);
  const int height = std::max(1, target->spec.height >> next.target_level);
  // A depth texture may be larger than the target, as a shared power-of-two depth buffer is: the two share their
  // top-left texels.
  if (next.depth_target >= 0 &&
      (!depth || !Describe(depth->spec.format).depth || depth->spec.width < width || depth->spec.height < height))
    return false;
  const GLuint framebuffer = FramebufferOf(*target, next.target_level, next.target_layer);
  if (!framebuffer) return false;
  const std::optional<DrawState> previous = state.last;
  const auto changed = [&](auto member) { return !previous || !((*previous).*member == next.*member); };

  if (changed(&DrawState::target) || changed(&DrawState::target_level) || changed(&DrawState::target_layer) ||
      changed(&DrawState::depth_target)) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    Count();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (depth) {
      const GLenum attachment =
          depth->spec.format == Format::Depth16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
      glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, depth->name, 0);
    }
    Count();
  }
  if (changed(&DrawState::program)) {
    glUseProgram(program->name);
    Count();
  }
  if (changed(&DrawState::viewport)) {
    glViewport(next.viewport.x, next.viewport.y, next.viewport.width, next.viewport.height);
    Count();
  }
  if (changed(&DrawState::scissor_enabled)) Toggle(GL_SCISSOR_TEST, next.scissor_enabled);
  // The rectangle is sent only while the test is on, so switching it on sends it too.
  if (next.scissor_enabled && (changed(&DrawState::scissor) || changed(&DrawState::scissor_enabled))) {
    glScissor(next.scissor.x, next.scissor.y, next.scissor.width, next.scissor.height);
    Count();
  }
  if (changed(&DrawState::blend)) {
    const Blend& b = next.blend;
    if (!previous || previous->blend.enabled != b.enabled) Toggle(GL_BLEND, b.enabled);
    glBlendFuncSeparate(Factor(b.source), Factor(b.target), Factor(b.source_alpha), Factor(b.target_alpha));
    glBlendEquationSeparate(Operation(b.op), Operation(b.op_alpha));
    Count();
    Count();
  }
  if (changed(&DrawState::depth_test)) Toggle(GL_DEPTH_TEST, next.depth_test);
  if (changed(&DrawState::depth_compare)) {
    constexpr GLenum kCompares[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    glDepthFunc(kCompares[static_cast<size_t>(next.depth_compare)]);
    Count();
  }
  if (changed(&DrawState::cull)) {
    Toggle(GL_CULL_FACE, next.cull != Cull::None);
    // Front faces wind clockwise in window space; the vertex shaders' turn of y makes them counter-clockwise on
    // the picture.
    glFrontFace(GL_CW);
    if (next.cull != Cull::None) glCullFace(next.cull == Cull::Front ? GL_FRONT : GL_BACK);
    Count();
  }
  if (changed(&DrawState::wireframe)) {
    glPolygonMode(GL_FRONT_AND_BACK, next.wireframe ? GL_LINE : GL_FILL);
    Count();
  }
  if (changed(&DrawState::depth_write)) {
    glDepthMask(next.depth_write ? GL_TRUE : GL_FALSE);
    Count();
  }
  if (changed(&DrawState::colour_write)) {
    const GLboolean on = next.colour_write ? GL_TRUE : GL_FALSE;
    glColorMask(on, on, on, on);
    Count();
  }
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    const auto i = static_cast<size_t>(slot);
    if (!previous || previous->textures[i] != next.textures[i]) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(slot));
      Texture* texture = Find(state.textures, next.textures[i]);
      if (texture) {
        glBindTexture(texture->target, texture->name);
      } else {
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      Count();
    }
    if (!previous || previous->sampling[i] != next.sampling[i]) {
      const GLuint sampler = state.samplers[i];
      const GLint filter = next.sampling[i].linear ? GL_LINEAR : GL_NEAREST;
      const Sampling& sampling = next.sampling[i];
      const GLint wrap = sampling.mirror   ? GL_MIRRORED_REPEAT
                         : sampling.wrap   ? GL_REPEAT
                         : sampling.border ? GL_CLAMP_TO_BORDER
                                           : GL_CLAMP_TO_EDGE;
      glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
      glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
      glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap);
      glBindSampler(static_cast<GLuint>(slot), sampler);
      Count();
    }
  }
  for (int slot = 0; slot < kConstantSlots; ++slot) {
    const auto i = static_cast<size_t>(slot);
    if (previous && previous->constants[i] == next.constants[i]) continue;
    Buffer* buffer = Find(state.buffers, next.constants[i]);
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(slot), buffer ? buffer->name : 0);
    Count();
  }
  state.last = next;
  return true;
}

bool ApplyLayout(const VertexLayout& layout) {
  Buffer* vertices = Find(state.buffers, layout.buffer);
  if (!vertices || layout.stride <= 0) return false;
  Buffer* indices = layout.index_buffer >= 0 ? Find(state.buffers, layout.index_buffer) : nullptr;
  if (layout.index_buffer >= 0 && !indices) return false;
  if (state.last_layout && *state.last_layout == layout) return true;
  glBindBuffer(GL_ARRAY_BUFFER, vertices->name);
  for (int i = 0; i < kAttributes; ++i) {
    const Attribute& attribute = layout.attributes[static_cast<size_t>(i)];
    if (!attribute.used) {
      glDisableVertexAttribArray(static_cast<GLuint>(i));
      continue;
    }
    glEnableVertexAttribArray(static_cast<GLuint>(i));
    const bool bytes = attribute.type != AttributeType::Float;
    const GLint size = attribute.type == AttributeType::UnsignedByteNormalisedBgra ? GL_BGRA : attribute.components;
    glVertexAttribPointer(static_cast<GLuint>(i), size, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, bytes ? GL_TRUE : GL_FALSE,
                          layout.stride, reinterpret_cast<const void*>(static_cast<uintptr_t>(attribute.offset)));
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices ? indices->name : 0);
  Count();
  state.last_layout = layout;
  return true;
}

}  // namespace

bool Draw(const DrawState& next, const VertexLayout& layout, const DrawRange& range) {
  KeepCurrent();
  if (range.count <= 0 || range.first < 0) return false;
  if (layout.index_buffer >= 0 && layout.index_bytes != 2 && layout.index_bytes != 4) return false;
  if (!ApplyState(next) || !ApplyLayout(layout)) return false;
  constexpr GLenum kModes[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
  const GLenum mode = kModes[static_cast<size_t>(range.topology)];
  if (layout.index_buffer >= 0) {
    const auto offset = static_cast<uintptr_t>(range.first) * static_cast<uintptr_t>(layout.index_bytes);
    glDrawElementsBaseVertex(mode, range.count, layout.index_bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(offset), range.base_vertex);
  } else {
    glDrawArrays(mode, range.first, range.count);
  }
  if (state.draw_counter) ++*state.draw_counter;
  return true;
}

namespace {

WindowImage* KeptImage(SDL_Window* window) {
  const uint32_t id = SDL_GetWindowID(window);
  for (WindowImage& image : state.windows) {
    if (image.window_id == id && Find(state.textures, image.texture)) return &image;
  }
  return nullptr;
}

// The window's image at its current drawable size; a new size keeps the old picture's top-left part and shows
// black where it did not reach.
WindowImage* ImageOf(SDL_Window* window) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  if (width <= 0 || height <= 0) return nullptr;
  WindowImage* kept = KeptImage(window);
  if (kept && kept->width == width && kept->height == height) return kept;
  const int texture = CreateTexture({.format = Format::Rgba8, .width = width, .height = height});
  if (texture < 0 || !Clear(texture, nullptr, {0, 0, 0, 1})) {
    DestroyTexture(texture);
    return nullptr;
  }
  if (kept) {
    const int w = std::min(width, kept->width), h = std::min(height, kept->height);
    // A window that grew keeps its old picture where it can; a failed copy leaves the new one cleared black.
    (void)Blit(kept->texture, {0, 0, w, h}, texture, {0, 0, w, h}, false);
    DestroyTexture(kept->texture);
    *kept = {SDL_GetWindowID(window), texture, width, height};
    return kept;
  }
  // Windows that have gone take their pictures with them.
  std::erase_if(state.windows, [](const WindowImage& image) {
    if (SDL_GetWindowFromID(image.window_id)) return false;
    DestroyTexture(image.texture);
    return true;
  });
  return &state.windows.emplace_back(WindowImage{SDL_GetWindowID(window), texture, width, height});
}

// Makes `window` the context's drawable for the length of one showing, and gives the context its own back.
class OnWindow {
 public:
  explicit OnWindow(SDL_Window* window) : window_{window} {
    KeepCurrent();
    ok_ = window == state.window || SDL_GL_MakeCurrent(window, state.context) == 0;
  }
  ~OnWindow() {
    if (window_ != state.window) SDL_GL_MakeCurrent(state.window, state.context);
  }
  OnWindow(const OnWindow&) = delete;
  OnWindow& operator=(const OnWindow&) = delete;
  bool Ok() const { return ok_; }

 private:
  SDL_Window* window_;
  bool ok_ = false;
};

// The window's image onto the window, turned over (the window's row 0 is its bottom row: here and nowhere else).
bool Show(SDL_Window* window, WindowImage& image) {
  Texture* texture = Find(state.textures, image.texture);
  const GLuint source = texture ? FramebufferOf(*texture) : 0;
  if (!source) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, image.width, image.height, 0, image.height, image.width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SDL_GL_SwapWindow(window);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

bool PresentInto(SDL_Window* window, int handle, const PresentArea& area) {
  const OnWindow on{window};
  if (!on.Ok()) return false;
  Texture* texture = Find(state.textures, handle);
  if (!texture || !Inside(texture->spec, 0, area.from) || area.to.width <= 0 || area.to.height <= 0) return false;
  const TextureSpec spec = texture->spec;
  WindowImage* image = ImageOf(window);
  if (!image) return false;
  texture = Find(state.textures, handle);  // The window's new image may have moved the table.
  Texture* kept = Find(state.textures, image->texture);
  const GLuint read = FramebufferOf(*texture), draw = FramebufferOf(*kept);
  if (!read || !draw) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  glDisable(GL_SCISSOR_TEST);
  // A destination reaching past the window is cut by GL at the window's edge, in proportion.
  const Rect& f = area.from;
  const Rect& t = area.to;
  const bool scaled = f.width != t.width || f.height != t.height;
  glBlitFramebuffer(f.x, f.y, f.x + f.width, f.y + f.height, t.x, t.y, t.x + t.width, t.y + t.height,
                    GL_COLOR_BUFFER_BIT,
                    area.linear && scaled && spec.kind != TextureKind::Multisample ? GL_LINEAR : GL_NEAREST);
  return Show(window, *image);
}

bool FillInto(SDL_Window* window, std::span<const Rect> strips, std::array<float, 4> colour) {
  const OnWindow on{window};
  if (!on.Ok()) return false;
  WindowImage* image = ImageOf(window);
  if (!image) return false;
  const TextureSpec whole{.width = image->width, .height = image->height};
  for (const Rect& strip : strips) {
    const Rect cut{std::max(strip.x, 0), std::max(strip.y, 0),
                   std::min(strip.x + strip.width, image->width) - std::max(strip.x, 0),
                   std::min(strip.y + strip.height, image->height) - std::max(strip.y, 0)};
    if (Inside(whole, 0, cut) && !Clear(image->texture, &cut, colour)) return false;
  }
  return Show(window, *image);
}

bool ReadFrom(SDL_Window* window, Rect rect, std::span<std::byte> pixels, int pitch) {
  KeepCurrent();
  const WindowImage* image = KeptImage(window);
  return image && Read(image->texture, rect, pixels, pitch);
}

SDL_Window* WindowOf(void* window) { return window ? static_cast<SDL_Window*>(window) : nullptr; }

}  // namespace

bool OwnWindowShown() { return state.context && !(SDL_GetWindowFlags(state.window) & SDL_WINDOW_HIDDEN); }

bool Present(int handle, const PresentArea& area) {
  if (!OwnWindowShown()) return false;
  return PresentInto(state.window, handle, area);
}

bool PresentOn(void* window, int handle, const PresentArea& area) {
  if (!state.context || !window) return false;
  return PresentInto(WindowOf(window), handle, area);
}

Rect WindowArea(void* window) {
  if (!state.context) return {};
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window ? WindowOf(window) : state.window, &width, &height);
  return {0, 0, width, height};
}

bool FillWindow(void* window, std::span<const Rect> strips, std::array<float, 4> colour) {
  if (!state.context || state.lost) return false;
  SDL_Window* target = window ? WindowOf(window) : state.window;
  if (!window && !OwnWindowShown()) return false;
  return FillInto(target, strips, colour);
}

bool ReadWindow(void* window, Rect rect, std::span<std::byte> pixels, int pitch) {
  if (!state.context) return false;
  return ReadFrom(window ? WindowOf(window) : state.window, rect, pixels, pitch);
}

bool DeviceLost() {
  if (!state.context) return false;
  if (!state.lost && epoxy_has_gl_extension("GL_ARB_robustness") && glGetGraphicsResetStatusARB() != GL_NO_ERROR)
    state.lost = true;
  return state.lost;
}

void ForceDeviceLoss() {
  if (state.context) state.lost = true;
}

void FailNextOpens(int count) { failing_opens = count < 0 ? 0 : count; }

void SetCallCounter(uint64_t* counter) { state.counter = counter; }
void SetDrawCounter(uint64_t* counter) { state.draw_counter = counter; }

}  // namespace platform::gpu
