#pragma once

// The filter and blend shaders of both GPU back ends. A shader file of the filters ("Mono.pso", "BasBF_Add.pso",
// ...) holds a short descriptor, "filter.ps FILTER=0", naming the GLSL template below and the defines that pick
// its filter; the back ends build the program from it at first draw. Every pass reads whole bytes and repeats the
// software body's integer steps, so that a pass gives what the software body gives.
//
// Textures: tex0 the pass source, tex1 the second texture (blend graph, gradient, chroma, depth), tex2 the third.
// Constants: one block of 80 four-float registers, "PSCB3", filled by `MakeFilterPassConstants`.

#include <array>
#include <string>
#include <string_view>

#include "library/filter/filter_frame.h"

namespace ReZev {

/// The GLSL (without its #version line) of "filter.vs" or "filter.ps"; null for any other name.
[[nodiscard]] const char* FilterShaderTemplateSource(std::string_view name);

/// The descriptor of a filter shader file, or an empty text for a name no pass draws with.
[[nodiscard]] std::string FilterShaderDescriptor(std::string_view fileName);
/// The descriptor of entry `index` (0 .. 511) of the channel-mix table: (pma + (a + (b + (g + r x 4) x 4) x 4) x 2),
/// every selector 0 .. 3 from the source and 4 .. 7 from the second texture.
[[nodiscard]] std::string ChannelMixDescriptor(int index);
/// Logs that the pass's shader `file` could not be made. The channel mix's shaders named from their selectors
/// ("RGBAMix_S...") have a line of their own, and an entry of its precompiled table (`precompiledMix`) names no file.
void LogFilterShaderFailure(std::string_view file, bool precompiledMix);
/// The vertex stage every filter pass draws with: corners in clip space, four texture-coordinate pairs.
inline constexpr const char* kFilterVertexDescriptor = "filter.vs";

inline constexpr int kFilterConstantRegisters = 80;
struct FilterPassConstants {
  std::array<float, kFilterConstantRegisters * 4> values{};
  int registers = 0;  // how many registers the pass reads
};

/// What a pass knows of its textures beyond the request.
struct FilterPassTextures {
  int sourceWidth = 1, sourceHeight = 1;            // the pass source's texture
  int secondWidth = 0, secondHeight = 0;            // the second graph's image size (gradient, chroma)
  int secondX = 0, secondY = 0;                     // the second graph's place in its texture
  int imageWidth = 0, imageHeight = 0;              // the pass source graph's own size (luma of the chroma forms)
  int destinationWidth = 0, destinationHeight = 0;  // the pass destination graph's own size; 0 for the rest
};

/// The picture the scalers resample, from the corner of the pass source's texture: the source graph's own image,
/// which a source copy holds at the corner and which a graph read in place starts at the corner of its texture; a
/// shadow map's whole texture. The texture beyond it (the rest of a power-of-two work target, or of a larger image
/// the graph was cut from) is no part of the picture.
struct ScalerPicture {
  int width, height;
};
[[nodiscard]] inline ScalerPicture ScalerPictureOf(const FilterPassTextures& t) {
  if (t.imageWidth > 0 && t.imageHeight > 0) return {t.imageWidth, t.imageHeight};
  return {t.sourceWidth, t.sourceHeight};
}

/// False for arguments the software body refuses as well (a brightness clip compares by "less" or "greater"
/// only, and a fill or the two colours need their colour arguments), so that a pass fails where software fails.
[[nodiscard]] bool FilterPassArgumentsValid(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);

/// The constant registers of the pass `info` describes. The rectangle clamps of the multi-pass blur follow the
/// pass: each later pass reads where the one before wrote.
[[nodiscard]] FilterPassConstants MakeFilterPassConstants(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                                          const FilterPassTextures& textures);

}  // namespace ReZev
