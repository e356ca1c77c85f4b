#pragma once
// What the GPU service's files share: the records behind its handles, the one context's state, and the
// helpers every entry point leans on. Private to this folder.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gpu/gpu.h"

namespace platform::gpu::internal {

struct FormatInfo {
  GLenum internal, format, type;
  int bytes;  // 0: refused.
  bool depth;
};

[[nodiscard]] FormatInfo Describe(Format format);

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

extern GpuState state;

/// Counts one GL call for the call counter a test may have set.
void Count();

template <typename Item>
[[nodiscard]] Item* Find(std::vector<Item>& items, int handle) {
  if (!state.context || state.lost || handle < 0 || static_cast<size_t>(handle) >= items.size()) return nullptr;
  Item& item = items[static_cast<size_t>(handle)];
  return item.live ? &item : nullptr;
}

template <typename Item>
[[nodiscard]] int Store(std::vector<Item>& items, const Item& item) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].live) {
      items[i] = item;
      return static_cast<int>(i);
    }
  }
  items.push_back(item);
  return static_cast<int>(items.size() - 1);
}

/// True when `level` is one of `spec`'s and `rect` lies inside it and is not empty.
[[nodiscard]] bool Inside(const TextureSpec& spec, int level, Rect rect);

// The framebuffer that draws into, clears or reads one level of a texture, of one cube face or volume slice.
[[nodiscard]] GLuint FramebufferOf(Texture& texture, int level = 0, int layer = 0);

// Another GL user on the window (the window system's own drawing of software pictures) may have taken the thread's
// current context: every entry point takes it back first.
void KeepCurrent();

// GL keeps an error until it is read, so one left by an earlier unchecked call would be taken for the failure of the
// next call that checks. Every entry point that answers by glGetError reads those away before its own GL calls.
void ClearPendingErrors();

// Uploads still to refuse (a test hook), as a driver does that cannot take them; true uses one up.
[[nodiscard]] bool RefuseUpload();

}  // namespace platform::gpu::internal
