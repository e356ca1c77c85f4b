/*
 * Shows textures and filled strips in windows by way of a kept image for each window. PresentInto
 * and FillInto take the same path: OnWindow makes the window the context's drawable, ImageOf finds
 * or makes its image, the picture or strips go into that image, and Show copies the whole of it to
 * the window and swaps. Reading a window reads the kept image instead, so it needs no change of
 * drawable. Showing alters GL's bindings, so it empties `state.last` and the next draw sends its
 * state anew.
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

// Matched by SDL's id rather than by pointer, since a new window may get the address of one that
// has gone. An entry whose texture no longer resolves is passed over.
[[nodiscard]] WindowImage* KeptImage(SDL_Window* window) {
  const uint32_t id = SDL_GetWindowID(window);
  for (WindowImage& image : state.windows) {
    if (image.window_id == id && Find(state.textures, image.texture)) return &image;
  }
  return nullptr;
}

// The window's image at its current drawable size; a new size keeps the old picture's top-left part and shows
// black where it did not reach.
[[nodiscard]] WindowImage* ImageOf(SDL_Window* window) {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  if (width <= 0 || height <= 0) return nullptr;
  WindowImage* kept = KeptImage(window);
  if (kept && kept->width == width && kept->height == height) return kept;
  // The new texture is made and cleared while the old one still lives, because the copy below
  // needs both.
  const int texture = CreateTexture({.format = Format::Rgba8, .width = width, .height = height});
  if (texture < 0 || !Clear(texture, nullptr, {0, 0, 0, 1})) {
    DestroyTexture(texture);
    return nullptr;
  }
  if (kept) {
    // From 800 by 600 to 1024 by 500, the part kept is 800 by 500.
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
  // The pointer leads into `state.windows` and holds until that vector next changes, so callers
  // use it within one showing and do not store it.
  return &state.windows.emplace_back(WindowImage{SDL_GetWindowID(window), texture, width, height});
}

// Makes `window` the context's drawable for the length of one showing, and gives the context its own back.
class OnWindow {
 public:
  explicit OnWindow(SDL_Window* window) : window_{window} {
    KeepCurrent();
    // The context's own window needs no switch after KeepCurrent. For another window a failed
    // switch shows in Ok(), which callers test before drawing.
    ok_ = window == state.window || SDL_GL_MakeCurrent(window, state.context) == 0;
  }
  ~OnWindow() {
    if (window_ != state.window) SDL_GL_MakeCurrent(state.window, state.context);
  }
  // A copy would hand the context back when it was destroyed, in the middle of the showing.
  OnWindow(const OnWindow&) = delete;
  OnWindow& operator=(const OnWindow&) = delete;
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  SDL_Window* window_;
  bool ok_ = false;
};

// The window's image onto the window, turned over (the window's row 0 is its bottom row: here and nowhere else).
[[nodiscard]] bool Show(SDL_Window* window, WindowImage& image) {
  Texture* texture = Find(state.textures, image.texture);
  ClearPendingErrors();
  const GLuint source = texture ? FramebufferOf(*texture) : 0;
  if (!source) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The scissor test also cuts blits, so one left on by a draw would clip the picture.
  glDisable(GL_SCISSOR_TEST);
  // The target's y runs from the height down to 0, which turns the picture over: in an image 600
  // high, row 0 lands on the window's row 599, its top.
  glBlitFramebuffer(0, 0, image.width, image.height, 0, image.height, image.width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  SDL_GL_SwapWindow(window);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  state.draw_framebuffer = 0;
  state.last.reset();
  return glGetError() == GL_NO_ERROR;
}

[[nodiscard]] bool PresentInto(SDL_Window* window, int handle, const PresentArea& area) {
  const OnWindow on{window};
  if (!on.Ok()) return false;
  Texture* texture = Find(state.textures, handle);
  if (!texture || !Inside(texture->spec, 0, area.from) || area.to.width <= 0 || area.to.height <= 0) return false;
  // Copied out because ImageOf can create a texture and so move the table that `texture` points
  // into.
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
  // Filtering is used just when the size changes, so a one-to-one copy keeps its exact texels; a
  // multisample source is copied with GL_NEAREST whatever was asked.
  const bool scaled = f.width != t.width || f.height != t.height;
  glBlitFramebuffer(f.x, f.y, f.x + f.width, f.y + f.height, t.x, t.y, t.x + t.width, t.y + t.height,
                    GL_COLOR_BUFFER_BIT,
                    area.linear && scaled && spec.kind != TextureKind::Multisample ? GL_LINEAR : GL_NEAREST);
  return Show(window, *image);
}

[[nodiscard]] bool FillInto(SDL_Window* window, std::span<const Rect> strips, std::array<float, 4> colour) {
  const OnWindow on{window};
  if (!on.Ok()) return false;
  WindowImage* image = ImageOf(window);
  if (!image) return false;
  const TextureSpec whole{.width = image->width, .height = image->height};
  for (const Rect& strip : strips) {
    // A strip is cut to the window: x -10 and width 50 become x 0 and width 40. One that lies
    // wholly outside gets a width or height of zero or less, which Inside turns down, so it is
    // skipped without failing the call.
    const Rect cut{std::max(strip.x, 0), std::max(strip.y, 0),
                   std::min(strip.x + strip.width, image->width) - std::max(strip.x, 0),
                   std::min(strip.y + strip.height, image->height) - std::max(strip.y, 0)};
    if (Inside(whole, 0, cut) && !Clear(image->texture, &cut, colour)) return false;
  }
  return Show(window, *image);
}

[[nodiscard]] bool ReadFrom(SDL_Window* window, Rect rect, std::span<std::byte> pixels, int pitch) {
  KeepCurrent();
  const WindowImage* image = KeptImage(window);
  // Gives what was last put into the image; a window that has had nothing shown in it has no
  // image, and the answer is false.
  return image && Read(image->texture, rect, pixels, pitch);
}

[[nodiscard]] SDL_Window* WindowOf(void* window) { return window ? static_cast<SDL_Window*>(window) : nullptr; }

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
  // Null stands for the context's own window, which is filled only while it is not hidden.
  if (!window && !OwnWindowShown()) return false;
  return FillInto(target, strips, colour);
}

bool ReadWindow(void* window, Rect rect, std::span<std::byte> pixels, int pitch) {
  if (!state.context) return false;
  return ReadFrom(window ? WindowOf(window) : state.window, rect, pixels, pitch);
}

}  // namespace platform::gpu
