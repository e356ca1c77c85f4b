#pragma once

// What a filter pass is on either GPU back end before it reaches the device: the shader it draws with, the cache of
// the shader objects made from it, the sizes and rectangles it reads and writes, the corners of the scalers, and
// the walk over a graph's texture tiles. A back end adds only how it binds its textures and draws.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "library/filter/filter_frame.h"
#include "library/filter/filter_shaders.h"
#include "library/filter/shader_constants.h"
#include "library/graphics/graph.h"

namespace ReZev {

/// The shader a pass draws with: the file it stands for (named in the failure line), its descriptor (empty when the
/// request has no shader on this back end), and for the channel mix whether the pass reads the blend graph as its
/// source, with the selectors as the shader then reads them in `args`.
struct FilterPassShader {
  std::string file, descriptor;
  bool swap = false;
  bool precompiledMix = false;  // an entry of the channel mix's table, which names no file
  GRAPHFILTERARGS args;
};
/// `system` 1 the older back end, 2 the newer one.
[[nodiscard]] FilterPassShader ChooseFilterPassShader(int system, const GRAPHFILTERINFO& info,
                                                      const GRAPHFILTERARGS& args);

/// A back end's shader objects by descriptor, made on first use and kept until released. One that cannot be made
/// is logged and not kept, so that the next pass tries again.
template <typename Shader>
class FilterShaderCache {
 public:
  /// `create` makes the object of a descriptor, or gives null.
  template <typename Create>
  [[nodiscard]] Shader* Get(const FilterPassShader& shader, Create create) {
    if (auto found = shaders_.find(shader.descriptor); found != shaders_.end()) return found->second;
    Shader* made = shader.descriptor.empty() ? nullptr : create(shader.descriptor);
    if (!made) {
      LogFilterShaderFailure(shader.file, shader.precompiledMix);
      return nullptr;
    }
    shaders_.emplace(shader.descriptor, made);
    return made;
  }
  template <typename Release>
  void ReleaseAll(Release release) {
    for (auto& [descriptor, shader] : shaders_) release(shader);
    shaders_.clear();
  }
  [[nodiscard]] int Count() const { return static_cast<int>(shaders_.size()); }

 private:
  std::map<std::string, Shader*, std::less<>> shaders_;
};

/// The sizes a pass takes beyond the request: the pass source's texture (a shadow map's own size), the caller's
/// source image, and the second graph's image and its place in its texture (-1: none).
[[nodiscard]] FilterPassTextures MeasureFilterPass(const GRAPHFILTERINFO& info, int secondGraph);

/// Where a pass writes, in pixels of the destination image: (destX, destY) and 1 / factor of the rectangle read.
[[nodiscard]] PassRect GraphFilterPassDestinationRect(const GRAPHFILTERINFO& info);
/// Where a pass reads its second texture, in pixels of the second graph's image: a blend graph at its blend place
/// when the request gives one; a blend graph without one, and any other second graph, as a whole.
[[nodiscard]] PassRect GraphFilterPassSecondRect(const GRAPHFILTERINFO& info, const FilterPassTextures& textures);

/// The scalers draw the whole source texture over (0, 0)-(width, height) with corners of their own; every other
/// pass draws the rectangle the frame gives it. `older` as for the corner functions.
[[nodiscard]] std::optional<std::array<GRAPHFILTERVERTEX, 4>> GraphFilterExplicitVertices(
    const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args, const FilterPassTextures& textures, bool older);

/// Calls `draw(tile, x, y)` for every texture tile of `graph` that holds pixels, (x, y) being the tile's place in
/// the graph's image; stops at the first that gives a negative result and gives it, else 0.
template <typename DrawTile>
[[nodiscard]] int ForEachGraphFilterTile(const GRAPHDATA& graph, DrawTile draw) {
  for (int i = 0; i < graph.orig->tileCount; ++i) {
    const GRAPHTEXTILE& tile = graph.orig->tiles[i];
    if (tile.usedWidth <= 0 || tile.usedHeight <= 0) continue;
    if (const int drawn = draw(tile, tile.x - graph.x, tile.y - graph.y); drawn < 0) return drawn;
  }
  return 0;
}

}  // namespace ReZev
