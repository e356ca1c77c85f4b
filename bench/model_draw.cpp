// The back-end-neutral part of drawing a Model of 1,024 frames, each with a mesh: the inherited colours refreshed
// only under the one frame whose colour changed since the last draw, against the whole model marked changed before
// every draw. No back end runs and no frame is frustum-tested, so the rows show the refresh and the mesh ordering
// alone.
#include "library/model/model_draw.h"

#include <cstring>

#include "harness/comparison.h"
#include "library/graphics/graphics_system.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "support/model_builder.h"

namespace {

using namespace ReZev;
using namespace test::model;

constexpr int kTops = 32, kChildren = 31;  // 32 top frames of 31 children each.

struct Scene {
  HandleValue model = -1;
  bool ok = false;

  Scene() {
    g_GraphicsSystem.noHardware = 0;
    if (MV1_StartUp() != 0 || !g_Model.initialised) return;
    SetCamera({0, 0, -10}, {0, 0, 0}, 60, 256, 256, false);
    ModelSpec spec;
    spec.materials.push_back(PlainMaterial());
    for (int top = 0; top < kTops; ++top) {
      const int parent = static_cast<int>(spec.frames.size());
      spec.frames.push_back({});
      for (int child = 0; child < kChildren; ++child) spec.frames.push_back({parent});
    }
    for (int frame = 0; frame < static_cast<int>(spec.frames.size()); ++frame) spec.meshes.push_back(Cube(0.1f, frame));
    const HandleValue base = MakeModelBase(spec);
    model = MakeModel(base, spec);
    if (MODELBASEHANDLE* record = MV1_GetModelBase(base))
      for (int f = 0; f < record->frameCount; ++f) record->frames[f].noCull = 1;
    ok = model >= 0 && MV1_DrawModelMeshes(Model(model)) == 0;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Draw(benchmark::State& state, bool wholeModel) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("the model could not be made");
    return;
  }
  MODELHANDLE* model = Model(s.model);
  int frame = 0;
  for (auto _ : state) {
    MODELFRAME& changed = model->frames[frame];
    frame = (frame + 1) % (kTops * (kChildren + 1));
    changed.ownOpacity = changed.ownOpacity == 1.0f ? 0.5f : 1.0f;
    if (wholeModel)
      std::memset(model->changeWords, 0xFF, sizeof(uint32_t) * static_cast<size_t>(model->changeWordCount));
    else
      MV1_SetChangeBits(changed.change, model->changeWords);
    (void)MV1_DrawModelMeshes(model);  // The refresh is timed; the drawing is the tests' to check.
  }
  state.SetItemsProcessed(state.iterations());
}

void ChangedSubtreeOnly(benchmark::State& state) { Draw(state, false); }
void WholeModelChanged(benchmark::State& state) { Draw(state, true); }

const bench::Comparison kColourRefresh{"model_colour_refresh", ChangedSubtreeOnly, WholeModelChanged, 1.0};

}  // namespace
