/*
 * Runs one OpenGL context on a hidden SDL window and creates, fills, clears, copies and reads
 * textures through it. Callers hold integer handles into tables in the shared `state`; a texture
 * operation makes the context current, looks its handle up, checks its arguments and only then
 * changes pixels. Clears, copies and reads go through framebuffers, which are made on first use
 * and kept with their texture. Code that changes GL bindings also resets `state.last`, and
 * `state.draw_framebuffer` where framebuffers are involved, so that the record of earlier draws
 * never claims bindings that are gone. Open has to succeed before textures can be made, and Close
 * ends the life of every handle.
 */
#include "platform/gpu/gpu.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gpu/gpu_internal.h"
#include "platform/system/shared_library.h"

namespace platform::gpu {

using namespace internal;

namespace {

// Longest side of level 0. Since 16384 is 2 to the 14th, a full mip chain has 15 levels (16384 >>
// 14 is 1), the most CreateTexture accepts.
constexpr int kMaxSize = 16384;

// The last row needs only its own pixels, not a whole pitch: a 10 by 3 rectangle of 4-byte pixels
// with pitch 64 needs 64 * 2 + 40 = 168 bytes. The height must be at least 1, or `height - 1`
// would wrap as a size_t; callers therefore run Inside first. A negative pitch is caught before
// the cast, which would turn it into a huge number.
[[nodiscard]] bool Fits(size_t available, Rect rect, int pitch, int bytes) {
  const size_t row = static_cast<size_t>(rect.width) * bytes;
  if (pitch < 0 || static_cast<size_t>(pitch) < row) return false;
  return available >= static_cast<size_t>(pitch) * (rect.height - 1) + row;
}

// Needs the owning context current. The names are forgotten as well as deleted, so FramebufferOf
// cannot hand out a dead one afterwards.
void DeleteFramebuffers(Texture& texture) {
  if (texture.framebuffer) glDeleteFramebuffers(1, &texture.framebuffer);
  for (const auto& [key, framebuffer] : texture.layer_framebuffers) glDeleteFramebuffers(1, &framebuffer);
  texture.framebuffer = 0;
  texture.layer_framebuffers.clear();
}

// Opens and uploads still to fail (test hooks); kept apart from the context's state, which a close clears.
int failing_opens = 0;
int failing_uploads = 0;

// Also undoes a half-finished Open, since each step tests whether its part exists. The context
// goes before its window, and the window before the video subsystem. Resetting the whole state
// drops the handle tables, the lost flag and the counter pointers too.
void CloseContext() {
  if (state.context) SDL_GL_DeleteContext(state.context);
  if (state.window) SDL_DestroyWindow(state.window);
  if (state.video_owned) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  state = GpuState{};
}

}  // namespace

namespace internal {

GpuState state;

// Gives the internal format, the transfer format and type, the bytes per pixel and whether it is a
// depth format. Zero bytes means unsupported; CreateTexture refuses those, so code holding a
// stored texture may divide by `bytes`.
FormatInfo Describe(Format format) {
  switch (format) {
    case Format::Rgba8:
      return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false};
    // Stored just like Rgba8; only the byte order in transfers differs, so GL swaps red and blue
    // on upload and read while shaders see ordinary red, green, blue.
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

void Count() {
  if (state.counter) ++*state.counter;
}

// A 256 by 64 texture is 32 by 8 at level 3, so x = 24 with width 8 fits and width 9 does not.
// Comparing against `width - rect.width` instead of adding x and width keeps huge values from
// overflowing. Empty rectangles are refused.
bool Inside(const TextureSpec& spec, int level, Rect rect) {
  if (level < 0 || level >= spec.levels) return false;  // Also keeps the shifts below within the int's width.
  const int width = std::max(1, spec.width >> level), height = std::max(1, spec.height >> level);
  return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 && rect.x <= width - rect.width &&
         rect.y <= height - rect.height;
}

// Returns the framebuffer for one level and layer, made on first use and then cached, or 0 when
// the place does not exist or GL cannot render to it. Making one leaves framebuffer 0 bound for
// both drawing and reading, so callers must fetch all they need before binding any.
GLuint FramebufferOf(Texture& texture, int level, int layer) {
  const bool cube = texture.target == GL_TEXTURE_CUBE_MAP, volume = texture.target == GL_TEXTURE_3D;
  const bool plain = texture.target == GL_TEXTURE_2D || texture.target == GL_TEXTURE_2D_MULTISAMPLE;
  if (!plain && !cube && !volume) return 0;
  if (level < 0 || level >= texture.spec.levels || layer < 0) return 0;
  // A volume loses slices with each level: one of depth 8 has only slices 0 and 1 at level 2.
  if ((plain && layer != 0) || (cube && layer >= 6) || (volume && layer >= std::max(1, texture.spec.depth >> level)))
    return 0;
  const bool first = plain && level == 0;
  // Unique per level and layer, because layers stay below 65536 (volumes have at most 2048
  // slices). Level 2, layer 5 gives 131077.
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
  // A volume slice is attached by its index, whereas each cube face has a texture target of its
  // own, numbered upwards from positive x.
  if (volume) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, attachment, texture.name, level, layer);
  } else {
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer) : texture.target;
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, texture.name, level);
  }
  // Without a colour attachment, OpenGL 3.3 calls a framebuffer incomplete while its draw or read
  // buffer still names one. The setting belongs to the framebuffer, so once is enough.
  if (info.depth) {
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  // A failure is not cached; the next call for the same place tries again.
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

// Other code on this thread may have made another context current, and GL calls would then land
// there. Does nothing without a context, so callers still check for one.
void KeepCurrent() {
  if (state.context && SDL_GL_GetCurrentContext() != state.context) SDL_GL_MakeCurrent(state.window, state.context);
}

// GL errors stay set until they are read. Called before work that is judged by glGetError, so that
// an older error is not blamed on it.
void ClearPendingErrors() {
  // Bounded: a driver keeps one flag per kind of error, and a lost context may answer with an error every time.
  for (int kinds = 0; kinds < 16 && glGetError() != GL_NO_ERROR; ++kinds) {
  }
}

// Each call uses up one planned failure, so uploads ask last, after their own checks: a call with
// a bad rectangle or pitch does not count.
bool RefuseUpload() {
  if (failing_uploads <= 0) return false;
  --failing_uploads;
  return true;
}

}  // namespace internal

int BytesPerPixel(Format format) { return Describe(format).bytes; }

// An open context answers true at once, without using up a planned failure.
bool Open() {
  if (state.context) return true;
  if (failing_opens > 0) {
    --failing_opens;
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Set at once, so that CloseContext gives the subsystem back if a later step fails.
  state.video_owned = true;
  // SDL reads these attributes when the window and context are created, so they must come first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  state.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (state.window) state.context = SDL_GL_CreateContext(state.window);
  // The version is asked only when a context exists, since epoxy queries the current one; 33
  // stands for 3.3.
  if (!state.context || epoxy_gl_version() < 33) {
    CloseContext();
    return false;
  }
  KeepGraphicsDriverLoaded();
  SDL_GL_MakeCurrent(state.window, state.context);
  // A core profile cannot draw without a vertex array bound.
  glGenVertexArrays(1, &state.vertex_array);
  glBindVertexArray(state.vertex_array);
  glGenSamplers(kTextureSlots, state.samplers.data());
  // GL's default alignment of 4 would round rows up: R8 data with a pitch of 5 would be read 8
  // bytes apart. With 1, the row length alone sets the distance.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Flat-shaded primitives take the colour of their first vertex, as both Direct3D back ends expect.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  return true;
}

// GL objects are deleted while their context is still there and current. After a device loss that
// is skipped, and they go with the context.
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

// The smaller of the two limits, so that one sample count suits a colour texture and its depth
// texture alike.
int MaxSamples() {
  KeepCurrent();
  if (!state.context || state.lost) return 0;
  GLint colour = 0, depth = 0;
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
  glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depth);
  return std::min(colour, depth);
}

// Allocates every level without filling it, so the contents are undefined until something is
// uploaded, cleared or drawn.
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
      // GL has no three-dimensional depth textures.
      if (info.depth) return -1;
      texture.target = GL_TEXTURE_3D;
      break;
    case TextureKind::Multisample:
      if (spec.samples < 2 || spec.levels != 1) return -1;
      texture.target = GL_TEXTURE_2D_MULTISAMPLE;
      break;
  }
  ClearPendingErrors();
  glGenTextures(1, &texture.name);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture.target, texture.name);
  // Sides halve, rounding down, but never fall below 1: 100 by 20 becomes 50 by 10, 25 by 5, 12 by
  // 2, then 6 by 1.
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
  // GL otherwise expects a chain down to 1 by 1 and treats a texture with fewer levels as
  // incomplete when it is sampled with mipmaps.
  if (spec.kind != TextureKind::Multisample) glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, spec.levels - 1);
  glBindTexture(texture.target, 0);
  state.last.reset();
  // One check covers all levels, because an error stays set until read. A size or sample count
  // beyond the driver's limits ends up here.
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

// Takes plain 2D textures only; cube and volume textures go through UploadLayer. No rows are
// flipped: the first row in memory becomes row 0, the top.
bool Upload(int handle, int level, Rect rect, std::span<const std::byte> pixels, int pitch) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture || texture->target != GL_TEXTURE_2D || level < 0 || level >= texture->spec.levels) return false;
  const FormatInfo info = Describe(texture->spec.format);
  if (!Inside(texture->spec, level, rect) || !Fits(pixels.size(), rect, pitch, info.bytes)) return false;
  // GL counts the row length in pixels, so the pitch must be a whole number of them: 1024 bytes at
  // 4 bytes each is 256.
  if (pitch % info.bytes != 0 || RefuseUpload()) return false;
  ClearPendingErrors();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / info.bytes);
  glTexSubImage2D(GL_TEXTURE_2D, level, rect.x, rect.y, rect.width, rect.height, info.format, info.type, pixels.data());
  // The row length is global to the context and would skew later transfers if left set.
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
  if (pitch % info.bytes != 0 || RefuseUpload()) return false;
  ClearPendingErrors();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(texture->target, texture->name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / info.bytes);
  // A cube face is a 2D image with its own target; a volume slice is a box one slice deep at z =
  // `layer`.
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

// Refuses depth formats. Inside checks the level, and FramebufferOf the layer.
bool ReadLayer(int handle, int level, int layer, Rect rect, std::span<std::byte> pixels, int pitch) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture) return false;
  const FormatInfo info = Describe(texture->spec.format);
  if (info.depth || !Inside(texture->spec, level, rect) || !Fits(pixels.size(), rect, pitch, info.bytes)) return false;
  if (pitch % info.bytes != 0) return false;
  ClearPendingErrors();
  GLuint source = FramebufferOf(*texture, level, layer);
  if (!source) return false;
  GLuint resolved = 0, resolved_texture = 0;
  // glReadPixels cannot read a multisample framebuffer, so the pixels pass through a temporary
  // single-sample texture of the same format, resolved by a blit.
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

// With a null `rect` the level is checked by FramebufferOf alone.
bool ClearLayer(int handle, int level, int layer, const Rect* rect, std::array<float, 4> colour) {
  KeepCurrent();
  Texture* texture = Find(state.textures, handle);
  if (!texture) return false;
  if (rect && !Inside(texture->spec, level, *rect)) return false;
  const GLuint framebuffer = FramebufferOf(*texture, level, layer);
  if (!framebuffer) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // glClear obeys the scissor, so it must be switched off for a full clear; an earlier draw may
  // have left it on.
  if (rect) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect->x, rect->y, rect->width, rect->height);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (Describe(texture->spec.format).depth) {
    // glClear also obeys the write masks, and a draw without depth writes may have left this one
    // closed. The colour mask below is opened for the same reason.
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

// Source and target may be the same texture if level or layer differs; copying an image onto
// itself is undefined in GL. Stretching a multisample texture is a GL error and comes back as
// false.
bool BlitLayer(int source_handle, int source_level, int source_layer, Rect from, int target_handle, int target_level,
               int target_layer, Rect to, bool linear) {
  KeepCurrent();
  Texture* source = Find(state.textures, source_handle);
  Texture* target = Find(state.textures, target_handle);
  if (!source || !target || (source == target && source_level == target_level && source_layer == target_layer))
    return false;
  if (!Inside(source->spec, source_level, from) || !Inside(target->spec, target_level, to)) return false;
  ClearPendingErrors();
  const GLuint read = FramebufferOf(*source, source_level, source_layer);
  const GLuint draw = FramebufferOf(*target, target_level, target_layer);
  if (!read || !draw) return false;
  // Depth copies only to depth, and only with nearest sampling, as GL demands, so `linear` is
  // ignored there. Stencil values are not copied.
  const bool depth = Describe(source->spec.format).depth;
  if (depth != Describe(target->spec.format).depth) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  // A scissor left on would clip the copy.
  glDisable(GL_SCISSOR_TEST);
  // GL takes corners, not sizes: x = 10 with width 20 runs from 10 to 30.
  glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y, to.x + to.width,
                    to.y + to.height, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                    linear && !depth ? GL_LINEAR : GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

// The answer sticks: once a reset is seen the driver is not asked again, as it may later report no
// error although the objects are gone. Only Close clears it.
bool DeviceLost() {
  if (!state.context) return false;
  if (!state.lost && epoxy_has_gl_extension("GL_ARB_robustness") && glGetGraphicsResetStatusARB() != GL_NO_ERROR)
    state.lost = true;
  return state.lost;
}

void ForceDeviceLoss() {
  if (state.context) state.lost = true;
}

// Replaces what is left of an earlier count rather than adding to it; a negative count means none.
void FailNextOpens(int count) { failing_opens = count < 0 ? 0 : count; }
void FailNextUploads(int count) { failing_uploads = count < 0 ? 0 : count; }

// Only the pointer is kept, so the counter must outlive its use here or be replaced by null first.
void SetCallCounter(uint64_t* counter) { state.counter = counter; }
void SetDrawCounter(uint64_t* counter) { state.draw_counter = counter; }

}  // namespace platform::gpu
