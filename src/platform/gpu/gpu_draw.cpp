/*
 * Keeps GL buffers and shader programs behind integer handles and draws with them, sending GL just
 * the state that differs from the draw before. A draw goes through ApplyState, then ApplyLayout,
 * then GL's own draw call, and a refusal at either step ends it. Both steps compare against
 * `state.last` and `state.last_layout`, which must match what GL really holds. Code that deletes
 * an object or changes a binding behind them has to reset them, or the next draw would skip a call
 * it needs.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_internal.h"

namespace platform::gpu {

using namespace internal;

namespace {

// The enum's value is the index, so the table has to keep the order of BlendFactor and the value
// must lie from 0 to 9: 2 gives GL_SRC_ALPHA.
[[nodiscard]] GLenum Factor(BlendFactor factor) {
  constexpr GLenum kFactors[] = {GL_ZERO,      GL_ONE,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                 GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                 GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  return kFactors[static_cast<size_t>(factor)];
}

[[nodiscard]] GLenum Operation(BlendOp op) {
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

}  // namespace

int CreateBuffer(BufferKind kind, size_t size, std::span<const std::byte> data) {
  KeepCurrent();
  if (!state.context || state.lost || size == 0 || data.size() > size) return -1;
  Buffer buffer{true, kind, size, 0};
  ClearPendingErrors();
  glGenBuffers(1, &buffer.name);
  // The copy-write binding point takes no part in drawing, so filling a buffer through it disturbs
  // neither the array buffer binding nor the vertex array's index buffer.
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
  // The offset is tested first and then subtracted, so no sum can overflow: with size 64 and
  // offset 48, 16 bytes fit and 17 are refused.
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
  // Store gives a freed slot to the next buffer, so the same handle can come to mean another GL
  // name. With the old records kept, ApplyState and ApplyLayout would see an equal handle and skip
  // binding the new buffer.
  state.last.reset();
  state.last_layout.reset();
}

namespace {

[[nodiscard]] GLuint CompileStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  // Starting from GL_FALSE makes a status query that writes nothing count as a failed compile.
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
  // GL only marks an attached shader for deletion and frees it with its program, so both can be
  // let go here whether the link worked or not.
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
  // The next program made may get this handle, and an unchanged handle would keep ApplyState from
  // calling glUseProgram for it.
  state.last.reset();
}

bool BindUniformBlock(int handle, const char* name, int slot) {
  KeepCurrent();
  Program* program = Find(state.programs, handle);
  if (!program || slot < 0 || slot >= kConstantSlots) return false;
  const GLuint index = glGetUniformBlockIndex(program->name, name);
  if (index == GL_INVALID_INDEX) return false;
  // The block binding is stored in the program object and needs no glUseProgram, so `state.last`
  // stays true here, unlike in BindSampler.
  glUniformBlockBinding(program->name, index, static_cast<GLuint>(slot));
  return true;
}

bool BindSampler(int handle, const char* name, int slot) {
  KeepCurrent();
  Program* program = Find(state.programs, handle);
  if (!program || slot < 0 || slot >= kTextureSlots) return false;
  const GLint location = glGetUniformLocation(program->name, name);
  if (location < 0) return false;
  // glUniform1i writes to the program in use, so this one is made current first. It may not be the
  // last draw's program, hence the reset below.
  glUseProgram(program->name);
  glUniform1i(location, slot);
  state.last.reset();
  return true;
}

namespace {

// Brings GL from `state.last` to `next`. The target and program must exist and the target must
// hold colour, while a texture or constant handle that finds nothing just leaves its slot unbound.
[[nodiscard]] bool ApplyState(const DrawState& next) {
  Texture* target = Find(state.textures, next.target);
  Program* program = Find(state.programs, next.program);
  if (!target || !program || Describe(target->spec.format).depth) return false;
  Texture* depth = next.depth_target >= 0 ? Find(state.textures, next.depth_target) : nullptr;
  // Each level halves the size, down to 1: a 256 by 64 texture at level 7 is 2 by 1, since 64 >> 7
  // is 0.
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
    // The framebuffer belongs to the target texture and may still hold an earlier draw's depth
    // texture. Both points are emptied first because Depth16 fills the depth point alone, and the
    // stencil half of a combined texture would stay attached.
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
    // The switch is sent just when it flips, but the factors and equations go out even with
    // blending off, so that GL matches the whole Blend recorded in `state.last`.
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
    // Filter and wrap sit in one sampler object per slot, which overrides the texture's own
    // parameters, so one texture can be sampled differently in two slots.
    if (!previous || previous->sampling[i] != next.sampling[i]) {
      const GLuint sampler = state.samplers[i];
      const GLint filter = next.sampling[i].linear ? GL_LINEAR : GL_NEAREST;
      const Sampling& sampling = next.sampling[i];
      // When several flags are set the first in this chain wins: mirror, then wrap, then border,
      // and clamping to the edge when none is set.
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
  // Recorded last: the refusals come before the state calls, so a false answer leaves the record
  // as it was.
  state.last = next;
  return true;
}

[[nodiscard]] bool ApplyLayout(const VertexLayout& layout) {
  Buffer* vertices = Find(state.buffers, layout.buffer);
  if (!vertices || layout.stride <= 0) return false;
  Buffer* indices = layout.index_buffer >= 0 ? Find(state.buffers, layout.index_buffer) : nullptr;
  if (layout.index_buffer >= 0 && !indices) return false;
  if (state.last_layout && *state.last_layout == layout) return true;
  // glVertexAttribPointer captures the buffer bound at the time of the call, so this binding has
  // to come before the loop.
  glBindBuffer(GL_ARRAY_BUFFER, vertices->name);
  for (int i = 0; i < kAttributes; ++i) {
    const Attribute& attribute = layout.attributes[static_cast<size_t>(i)];
    if (!attribute.used) {
      glDisableVertexAttribArray(static_cast<GLuint>(i));
      continue;
    }
    glEnableVertexAttribArray(static_cast<GLuint>(i));
    // Types other than Float are read as unsigned bytes scaled to 0..1. GL_BGRA in place of a
    // component count swaps red and blue on the way in, and GL accepts it only with normalised
    // data.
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
    // GL wants the start in bytes: `first` 6 with 2-byte indices starts at byte 12. The base
    // vertex is added after an index is read, so a 2-byte index can reach past vertex 65535.
    const auto offset = static_cast<uintptr_t>(range.first) * static_cast<uintptr_t>(layout.index_bytes);
    glDrawElementsBaseVertex(mode, range.count, layout.index_bytes == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(offset), range.base_vertex);
  } else {
    glDrawArrays(mode, range.first, range.count);
  }
  if (state.draw_counter) ++*state.draw_counter;
  return true;
}

}  // namespace platform::gpu
