// The default textures of model drawing: white and black 8 x 8 graphs and the two toon ramps, made on first
// need, marked internal, and forgotten when the graphs go.
#include "library/base/handle.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/image/base_image.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {

extern const unsigned char g_ModelWhiteTextureTga[84];
extern const unsigned char g_ModelBlackTextureTga[76];
extern const unsigned char g_ModelSteppedRampTga[172];

namespace {

constexpr int kRampWidth = 256, kRampHeight = 8;
constexpr int kSteppedRamp = -1, kSmoothRamp = -2;

[[nodiscard]] GraphLoadSettings Settings(bool ramp) {
  GraphLoadSettings settings{};
  InitGraphLoadSettings(&settings);
  InitGraphCreateParamDefault(&settings.create, 32, 1, 0);
  settings.create.transparentColor = 0xFF00FF;
  settings.noTransparentColor = ramp ? 1 : 0;
  settings.noKeepRestoreData = 0;
  return settings;
}

[[nodiscard]] HandleValue FromImage(const unsigned char* image, int size, bool ramp) {
  const GraphLoadSettings settings = Settings(ramp);
  return CreateGraphFromFileImageParams(&settings, 0, -1, image, size, nullptr, 0, 1, 0, 0);
}

// The slot turns back to -1 when its graph is deleted.
[[nodiscard]] HandleValue Keep(HandleValue graph, HandleValue* slot) {
  if (graph < 0) return -1;
  *slot = graph;
  (void)SetHandleDeleteNotify(graph, slot);  // fails only for a handle already gone, which has nothing to notify
  (void)SetGraphInternalFlag(graph, 1);      // The graph was made just above.
  return graph;
}

}  // namespace

int MV1_CreateSmoothRampGraph() {
  BASEIMAGE image{};
  if (CreateXRGB8BaseImage(kRampWidth, kRampHeight, &image) < 0) return -1;
  for (int y = 0; y < kRampHeight; ++y) {
    auto* row = static_cast<unsigned char*>(image.pixels) + y * image.pitch;
    for (int x = 0; x < kRampWidth; ++x) {
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = static_cast<unsigned char>(x);
      row[x * 4 + 3] = 0;
    }
  }
  const GraphLoadSettings settings = Settings(true);
  const HandleValue graph = CreateGraphFromBaseImageParams(&settings, 0, -1, &image, nullptr, 1, 0, 0, 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  return graph;
}

int MV1_GetRampTexture(int which) {
  if (which == kSteppedRamp) {
    if (g_Model.steppedRamp < 0)
      // The slot holds the new handle, or stays -1 when it could not be made.
      (void)Keep(FromImage(g_ModelSteppedRampTga, sizeof g_ModelSteppedRampTga, true), &g_Model.steppedRamp);
    return g_Model.steppedRamp;
  }
  if (which == kSmoothRamp) {
    if (g_Model.smoothRamp < 0) (void)Keep(MV1_CreateSmoothRampGraph(), &g_Model.smoothRamp);  // As above.
    return g_Model.smoothRamp;
  }
  return -1;
}

// A graph still in its slot is kept: made again, it would leave the old one behind with a delete notice that
// empties the slot of the new one.
int MV1_CreateWhiteBlackTextures() {
  if (g_Model.whiteTexture < 0 &&
      Keep(FromImage(g_ModelWhiteTextureTga, sizeof g_ModelWhiteTextureTga, false), &g_Model.whiteTexture) < 0)
    return -1;
  if (g_Model.blackTexture < 0 &&
      Keep(FromImage(g_ModelBlackTextureTga, sizeof g_ModelBlackTextureTga, false), &g_Model.blackTexture) < 0)
    return -1;
  return 0;
}

int MV1_WhiteTexture() {
  if (g_Model.whiteTexture < 0) (void)MV1_CreateWhiteBlackTextures();  // On failure the slot stays -1, the answer.
  return g_Model.whiteTexture;
}

int MV1_BlackTexture() {
  if (g_Model.blackTexture < 0) (void)MV1_CreateWhiteBlackTextures();  // On failure the slot stays -1, the answer.
  return g_Model.blackTexture;
}

}  // namespace ReZev
