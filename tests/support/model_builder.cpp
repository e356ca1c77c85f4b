/*
 * Turns plain scene descriptions into the handle records that the model drawing code reads, so a
 * test can draw or simulate a model without loading one. MakeModelBase writes the shared
 * definitions, and MakeModel then builds an instance whose records point into that base, so both
 * must be given the same spec. SetCamera fills the global transform state that SendCameraToD3D9
 * and Project read later, so it comes before them. AddPhysics puts a Bullet world into a finished
 * model, which StepPhysics and BodyPlacement then use. The mesh functions at the end produce specs
 * alone and touch no handles.
 */
#include "support/model_builder.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "library/base/matrix.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/transform.h"

namespace test::model {

using namespace ReZev;

namespace {

// A block of the base's block list: freed one by one when the base goes.
template <typename T>
T* BaseArray(MODELBASEHANDLE* base, size_t count) {
  // The header must be at least as large as MODELBLOCK, because the link written at the start of
  // the block would otherwise run into the first element.
  constexpr size_t kHeader = 16;
  // A count of zero still allocates room for one element, so an empty array gets a pointer of its
  // own rather than one past the block. The zero fill is relied on later: fields that the builders
  // leave out, such as a frame's meshCount, start from 0.
  auto* raw = static_cast<uint8_t*>(MemAllocZero(kHeader + sizeof(T) * (count ? count : 1)));
  auto* block = reinterpret_cast<MODELBLOCK*>(raw);
  block->next = base->blocks;
  base->blocks = block;
  return reinterpret_cast<T*>(raw + kHeader);
}

// Carves the Model's arrays out of its one data block.
class Carver {
 public:
  // Two passes are needed. First Reserve adds up the sizes, then Allocate makes the block, then
  // Take hands out the pieces. The Take calls must ask for the same types and counts as the
  // Reserve calls, since Take does not check against the total.
  template <typename T>
  void Reserve(size_t count) {
    total_ += Round(sizeof(T) * (count ? count : 1));
  }
  // Call this after the last Reserve; a size added later would not be in the block.
  void Allocate() { block_ = static_cast<uint8_t*>(MemAllocZero(total_)); }
  template <typename T>
  T* Take(size_t count) {
    T* out = reinterpret_cast<T*>(block_ + used_);
    used_ += Round(sizeof(T) * (count ? count : 1));
    return out;
  }
  // The carver does not free the block. Whoever stores this pointer owns the memory behind the
  // pieces handed out.
  void* Block() const { return block_; }

 private:
  // Rounds up to a multiple of 16, so one piece cannot disturb the alignment of the next: 12 bytes
  // take 16, and 17 take 32.
  static size_t Round(size_t bytes) { return (bytes + 15) & ~size_t{15}; }
  size_t total_ = 0, used_ = 0;
  uint8_t* block_ = nullptr;
};

// Rounds up to whole 32-bit words, with one extra bit for the whole model. 31 frames and meshes
// together give (1 + 31 + 31) / 32 = 1 word, while 32 of them give 2.
int ChangeWords(const ModelSpec& spec) {
  return static_cast<int>((1 + spec.frames.size() + spec.meshes.size() + 31) / 32);
}

// Own bits: bit 0 of word 0 marks the whole model; frames then meshes follow.
MODELCHANGEDESC OwnBit(int index) {
  // Fields other than the two set here stay zero, so a mesh, which gets just this, has no masks.
  // MakeModelBase adds the masks for frames.
  MODELCHANGEDESC desc{};
  // The + 1 skips the whole-model bit. Index 0 lands in word 0 as bit value 2, and index 31 is the
  // first to reach word 1, as bit value 1.
  desc.ownWord = (index + 1) / 32;
  desc.ownBit = 1u << ((index + 1) % 32);
  return desc;
}

}  // namespace

MODELMATERIALDEF PlainMaterial(float r, float g, float b, float a) {
  MODELMATERIALDEF m{};
  m.diffuse = {r, g, b, a};
  m.ambient = {0, 0, 0, 1};
  m.specular = {0, 0, 0, 0};
  m.emissive = {0, 0, 0, 0};
  m.power = 1;
  m.globalAmbient = {0, 0, 0, 0};
  m.blendMode = 1;
  m.blendParam = 255;
  // The slot numbers need an explicit -1, because the zeroed struct would leave 0, which is the
  // number of the first texture slot.
  m.texture = -1;
  m.toonDiffuseGradation = m.toonSpecularGradation = -1;
  m.sphereMap = -1;
  return m;
}

// Mesh, material, frame and parent numbers in the spec are used as array indices without a check,
// so they must be in range, and the parent links must not form a loop. Returns -1 when no handle
// can be made.
HandleValue MakeModelBase(const ModelSpec& spec) {
  const HandleValue handle = CreateHandle(kHandleTypeModelBase, 0, -1);
  if (handle < 0) return -1;
  auto* base = reinterpret_cast<MODELBASEHANDLE*>(LookupHandleNoLock(handle));
  // This is the creator's own reference; MakeModel adds one more for its Model.
  base->referenceCount = 1;
  base->copiesPerDraw = spec.copiesPerDraw;
  base->sortByMaterial = spec.sortByMaterial;
  base->rigidBodyCount = spec.rigidBodies;
  // Has to agree with AddPhysics, which makes its single hinge when there are at least two bodies.
  base->jointCount = spec.rigidBodies > 1 ? 1 : 0;
  base->changeWordCount = ChangeWords(spec);
  const int frames = static_cast<int>(spec.frames.size());
  const int meshes = static_cast<int>(spec.meshes.size());

  base->frameCount = frames;
  base->frames = BaseArray<MODELFRAMEDEF>(base, frames);
  // One table serves all frames: row f holds the changeWordCount mask words of frame f, and
  // def.change.masks points at that row.
  auto* masks = BaseArray<uint32_t>(base, static_cast<size_t>(frames) * base->changeWordCount);
  for (int f = 0; f < frames; ++f) {
    const FrameSpec& in = spec.frames[static_cast<size_t>(f)];
    MODELFRAMEDEF& def = base->frames[f];
    def.parent = in.parent;
    // These must be -1 before the linking loops below, since 0 would name frame 0 as a child or
    // sibling.
    def.firstChild = def.nextSibling = -1;
    std::memcpy(def.boxMin, in.boxMin, sizeof def.boxMin);
    std::memcpy(def.boxMax, in.boxMax, sizeof def.boxMax);
    def.firstMesh = -1;
    def.boneCount = static_cast<int>(in.boneFrames.size());
    def.change = OwnBit(f);
    def.change.firstWord = 0;
    def.change.wordCount = base->changeWordCount;
    def.change.masks = masks + static_cast<size_t>(f) * base->changeWordCount;
  }
  // A frame's mask covers itself, its descendant frames and all their meshes: each frame and mesh puts its bit into
  // the masks of its frame and every ancestor.
  const auto mark = [&](int from, const MODELCHANGEDESC& bit) {
    // Walks up to the root by parent number. Take frame 1 under frame 0 and one mesh on frame 1:
    // the frames own bit values 2 and 4, the mesh owns 8, so frame 1's mask becomes 4 | 8 = 12 and
    // frame 0's becomes 14.
    for (int f = from; f >= 0; f = spec.frames[static_cast<size_t>(f)].parent)
      masks[static_cast<size_t>(f) * base->changeWordCount + bit.ownWord] |= bit.ownBit;
  };
  for (int f = 0; f < frames; ++f) mark(f, OwnBit(f));
  for (int m = 0; m < meshes; ++m) mark(spec.meshes[static_cast<size_t>(m)].frame, OwnBit(frames + m));
  // Each frame is pushed to the front of its parent's child list. Going from the last frame to the
  // first therefore leaves the children in rising order: children 1 and 3 of frame 0 end up as
  // firstChild 1, then nextSibling 3.
  for (int f = frames - 1; f >= 0; --f) {
    const int parent = base->frames[f].parent;
    if (parent < 0) continue;
    base->frames[f].nextSibling = base->frames[parent].firstChild;
    base->frames[parent].firstChild = f;
  }
  // Top frames are siblings of one another.
  for (int f = frames - 1, next = -1; f >= 0; --f) {
    // The loop above skipped the parentless frames, so their nextSibling is still free to be set
    // here. The highest-numbered one keeps -1 and ends the chain.
    if (base->frames[f].parent >= 0) continue;
    base->frames[f].nextSibling = next;
    next = f;
  }

  base->materialCount = static_cast<int>(spec.materials.size());
  base->materials = BaseArray<MODELMATERIALDEF>(base, spec.materials.size());
  std::copy(spec.materials.begin(), spec.materials.end(), base->materials);

  base->textureCount = static_cast<int>(spec.textures.size());
  base->textures = BaseArray<MODELTEXTUREDEF>(base, spec.textures.size());
  for (size_t t = 0; t < spec.textures.size(); ++t) {
    MODELTEXTUREDEF& def = base->textures[t];
    def.graph = 0;  // The slots of the Model hold the graphs; the base does not own them.
    def.addressU = def.addressV = 1;
    def.filter = 1;
    def.scaleU = def.scaleV = 1;
  }

  // Meshes in frame order, each with one triangle list.
  base->meshCount = meshes;
  base->meshes = BaseArray<MODELMESHDEF>(base, meshes);
  base->triListCount = meshes;
  base->triLists = BaseArray<MODELTRILISTDEF>(base, meshes);
  for (int m = 0; m < meshes; ++m) {
    const MeshSpec& in = spec.meshes[static_cast<size_t>(m)];
    MODELMESHDEF& mesh = base->meshes[m];
    const int count = static_cast<int>(in.vertices.size());
    mesh.frame = in.frame;
    mesh.material = in.material;
    mesh.vertexCount = mesh.positionCount = count;
    // Vertices, positions and normals are separate arrays of equal length here. No position or
    // normal is shared between vertices, so vertex v refers to entry v of both.
    mesh.vertices = BaseArray<MODELMESHVERTEX>(base, count);
    mesh.positions = BaseArray<MODELPOSITION>(base, count);
    mesh.normals = BaseArray<MODELNORMAL>(base, count);
    mesh.texCoordSets = in.texCoordSets;
    mesh.cullMode = static_cast<uint8_t>(in.cullMode);
    mesh.shapeMesh = in.shapeMesh ? 1 : 0;
    mesh.secondList = in.secondList ? 1 : 0;
    // With one triangle list per mesh, list m belongs to mesh m, and the Model's triListBuffers
    // can be sized by the mesh count as well.
    mesh.firstTriList = m;
    mesh.triListCount = 1;
    mesh.change = OwnBit(frames + m);
    for (int v = 0; v < count; ++v) {
      const Vertex& vertex = in.vertices[static_cast<size_t>(v)];
      MODELMESHVERTEX& out = mesh.vertices[v];
      out.position = out.normal = v;
      const uint32_t c = vertex.colour;
      // Splits the 0xAARRGGBB value from its lowest byte up, which gives blue, green, red, alpha
      // whatever the byte order of the machine: 0xFF204060 becomes 60, 40, 20, FF in hex.
      const uint8_t bgra[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                               static_cast<uint8_t>(c >> 24)};
      std::memcpy(out.diffuse, bgra, 4);
      const uint32_t shine = vertex.specular;
      const uint8_t specularBgra[4] = {static_cast<uint8_t>(shine), static_cast<uint8_t>(shine >> 8),
                                       static_cast<uint8_t>(shine >> 16), static_cast<uint8_t>(shine >> 24)};
      std::memcpy(out.specular, specularBgra, 4);
      // Both coordinate sets receive the same uv, so a mesh that asks for two sets has valid
      // values in the second.
      out.uv[0][0] = out.uv[1][0] = vertex.uv[0];
      out.uv[0][1] = out.uv[1][1] = vertex.uv[1];
      std::memcpy(mesh.positions[v].position, vertex.position, 12);
      std::memcpy(mesh.positions[v].bones, vertex.bones, sizeof vertex.bones);
      std::memcpy(mesh.positions[v].weights, vertex.weights, sizeof vertex.weights);
      std::memcpy(mesh.normals[v].normal, vertex.normal, 12);
      std::memcpy(mesh.normals[v].tangent, vertex.tangent, 12);
      std::memcpy(mesh.normals[v].binormal, vertex.binormal, 12);
    }
    MODELTRILISTDEF& list = base->triLists[m];
    // The pointer stays good because the mesh array was allocated at its full size and is not
    // moved afterwards.
    list.mesh = &mesh;
    list.kind = in.kind;
    list.vertexCount = count;
    list.maxWeights = in.maxWeights;
    list.boneCount = static_cast<int>(in.bones.size());
    list.bones = BaseArray<int32_t>(base, in.bones.size());
    std::copy(in.bones.begin(), in.bones.end(), list.bones);
    list.vertexIndices = BaseArray<int32_t>(base, count);
    // List vertex v is mesh vertex v, so the indices in the spec can be copied below without
    // renumbering.
    for (int v = 0; v < count; ++v) list.vertexIndices[v] = v;
    // The counts are stored in 16 bits, so a mesh may have at most 65535 indices, and the same
    // holds for its outline indices.
    list.indexCount = static_cast<uint16_t>(in.indices.size());
    list.indices = BaseArray<uint16_t>(base, in.indices.size());
    std::copy(in.indices.begin(), in.indices.end(), list.indices);
    list.outlineIndexCount = static_cast<uint16_t>(in.outlineIndices.size());
    list.outlineIndices = BaseArray<uint16_t>(base, in.outlineIndices.size());
    std::copy(in.outlineIndices.begin(), in.outlineIndices.end(), list.outlineIndices);
    MODELFRAMEDEF& frame = base->frames[in.frame];
    // A frame records its meshes as a first number and a count, so the meshes of one frame must
    // stand together in the spec. Mesh frames 0, 0, 1 give frame 0 the range 0 to 1 and frame 1
    // just mesh 2; the order 0, 1, 0 would put mesh 1 into frame 0's range.
    if (frame.firstMesh < 0) frame.firstMesh = m;
    ++frame.meshCount;
  }
  base->shapeCount = static_cast<int>(spec.shapes.size());
  base->shapes = BaseArray<MODELSHAPEDEF>(base, spec.shapes.size());
  for (size_t s = 0; s < spec.shapes.size(); ++s) {
    const ShapeSpec& in = spec.shapes[s];
    MODELSHAPEDEF& shape = base->shapes[s];
    shape.frame = in.frame;
    shape.mesh = in.mesh;
    shape.mode = in.mode;
    shape.vertexCount = static_cast<int>(in.offsets.size());
    shape.vertices = BaseArray<MODELSHAPEVERTEX>(base, in.offsets.size());
    std::copy(in.offsets.begin(), in.offsets.end(), shape.vertices);
    ++base->frames[in.frame].shapeCount;
  }
  return handle;
}

// Sizes come from the spec while indices come from the base, so a spec other than the one the base
// was made from could lead past the end of the arrays. Returns -1 if the base handle finds nothing
// or no new handle can be made.
HandleValue MakeModel(HandleValue baseHandle, const ModelSpec& spec) {
  auto* base = reinterpret_cast<MODELBASEHANDLE*>(LookupHandleNoLock(baseHandle));
  if (!base) return -1;
  const HandleValue handle = CreateHandle(kHandleTypeModel, 0, -1);
  if (handle < 0) return -1;
  auto* model = reinterpret_cast<MODELHANDLE*>(LookupHandleNoLock(handle));
  const size_t frames = spec.frames.size(), meshes = spec.meshes.size();
  size_t bones = 0, positions = 0;
  for (const FrameSpec& frame : spec.frames) bones += frame.boneFrames.size();
  for (const MeshSpec& mesh : spec.meshes) positions += mesh.vertices.size();
  Carver carve;
  carve.Reserve<MODELFRAME>(frames);
  carve.Reserve<MODELMESH>(meshes);
  carve.Reserve<MODELTEXTURE>(spec.textures.size());
  carve.Reserve<MODELTRILISTBUFFER>(meshes);
  carve.Reserve<uint32_t>(static_cast<size_t>(base->changeWordCount));
  carve.Reserve<MATRIX3X4*>(bones);
  carve.Reserve<float>(spec.shapes.size());
  // Room for one position and one normal per vertex of the whole model. This is an upper bound, as
  // only shape meshes draw from it below.
  carve.Reserve<float[3]>(positions * 2);
  carve.Reserve<MODELRIGIDBODY>(static_cast<size_t>(spec.rigidBodies));
  carve.Reserve<MODELJOINT>(1);
  carve.Reserve<float[3][4]>(spec.packedMatrices.size());
  carve.Allocate();
  // The Model's arrays all lie inside this one block, so the pointers taken from it last exactly
  // as long as dataBlock does.
  model->dataBlock = carve.Block();
  model->frames = carve.Take<MODELFRAME>(frames);
  model->meshes = carve.Take<MODELMESH>(meshes);
  model->textures = carve.Take<MODELTEXTURE>(spec.textures.size());
  model->triListBuffers = carve.Take<MODELTRILISTBUFFER>(meshes);
  model->changeWordCount = base->changeWordCount;
  model->changeWords = carve.Take<uint32_t>(static_cast<size_t>(base->changeWordCount));
  MATRIX3X4** bonePointers = carve.Take<MATRIX3X4*>(bones);
  model->shapeWeights = carve.Take<float>(spec.shapes.size());
  auto* shapeWork = carve.Take<float[3]>(positions * 2);
  model->rigidBodies = carve.Take<MODELRIGIDBODY>(static_cast<size_t>(spec.rigidBodies));
  model->joints = carve.Take<MODELJOINT>(1);
  model->packedMatrices = carve.Take<float[3][4]>(spec.packedMatrices.size());

  model->baseHandle = baseHandle;
  model->base = base;
  ++base->referenceCount;
  // Appends the Model to the end of the base's two-way list. The old last entry has to be read
  // before lastModel is overwritten, and in an empty list the new Model becomes the first as well.
  model->previousModel = base->lastModel;
  if (base->lastModel)
    base->lastModel->nextModel = model;
  else
    base->firstModel = model;
  base->lastModel = model;
  ++base->modelCount;

  model->visible = 1;
  model->opacity = 1;
  model->zEnable = model->zWrite = 1;
  model->zFunction = 4;  // Less or equal.
  model->maxAnisotropy = 1;
  // Starts with all bits set, so whichever frame mask is tested against these words finds a change
  // and nothing counts as already up to date.
  std::memset(model->changeWords, 0xFF, sizeof(uint32_t) * base->changeWordCount);
  for (size_t f = 0; f < frames; ++f) {
    MODELFRAME& frame = model->frames[f];
    const FrameSpec& in = spec.frames[f];
    frame.model = model;
    frame.def = &base->frames[f];
    // The base stores relatives as numbers, with -1 for none; the Model stores them as pointers
    // into its own frame array, with null for none.
    frame.parent = in.parent >= 0 ? &model->frames[in.parent] : nullptr;
    frame.firstChild = frame.def->firstChild >= 0 ? &model->frames[frame.def->firstChild] : nullptr;
    frame.nextSibling = frame.def->nextSibling >= 0 ? &model->frames[frame.def->nextSibling] : nullptr;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) frame.matrix.f[r][c] = in.matrix[static_cast<size_t>(r)][static_cast<size_t>(c)];
    frame.meshes = frame.def->firstMesh >= 0 ? &model->meshes[frame.def->firstMesh] : nullptr;
    frame.change = &frame.def->change;
    frame.ownVisible = frame.visible = 1;
    frame.ownOpacity = frame.opacity = 1;
    // Each frame takes the next run of the shared pointer array: if frame 0 has two bone frames
    // and frame 1 has three, frame 1's run starts at entry 2. The entries point at the live frame
    // matrices, so moving a bone frame later needs no update here.
    frame.boneMatrices = bonePointers;
    for (int b : in.boneFrames) *bonePointers++ = &model->frames[b].matrix;
  }
  for (size_t m = 0; m < meshes; ++m) {
    MODELMESH& mesh = model->meshes[m];
    mesh.def = &base->meshes[m];
    mesh.frame = &model->frames[mesh.def->frame];
    // The material is shared with the base rather than copied, so a change to it shows in the
    // other Models of that base too.
    mesh.material = &base->materials[mesh.def->material];
    mesh.change = &mesh.def->change;
    mesh.ownVisible = mesh.visible = 1;
    mesh.ownOpacity = mesh.opacity = 1;
    mesh.blendModeOverride = mesh.blendParamOverride = -1;
    // Takes two runs of positionCount entries, positions first and then normals. Other meshes keep
    // the null pointers of the zeroed block.
    if (mesh.def->shapeMesh) {
      mesh.shapePositions = shapeWork;
      shapeWork += mesh.def->positionCount;
      mesh.shapeNormals = shapeWork;
      shapeWork += mesh.def->positionCount;
    }
  }
  for (size_t t = 0; t < spec.textures.size(); ++t) {
    MODELTEXTURE& texture = model->textures[t];
    texture.def = &base->textures[t];
    // A negative graph handle in the spec leaves the flag at 0, which keeps the slot without a
    // graph set by the user.
    texture.userGraphFlag = spec.textures[t] >= 0 ? 1 : 0;
    texture.userGraph = spec.textures[t];
  }
  for (size_t s = 0; s < spec.shapes.size(); ++s) model->shapeWeights[s] = spec.shapes[s].weight;
  model->packedCopies = spec.packedCopies;
  for (size_t i = 0; i < spec.packedMatrices.size(); ++i)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        model->packedMatrices[i][r][c] = spec.packedMatrices[i][static_cast<size_t>(r)][static_cast<size_t>(c)];
  return handle;
}

void SetCamera(const float (&eye)[3], const float (&target)[3], double fovDegrees, int width, int height,
               bool toDevice) {
  // The draw-area matrix belongs to the graphics core's draw area, which a started library has set: it stays.
  const TransformState kept = g_Transform;
  // This resets the whole transform state, which is why the draw-area matrices are copied out
  // before it and put back after it.
  ResetTransformState();
  g_Transform.drawAreaMatrix = kept.drawAreaMatrix;
  g_Transform.drawAreaMatrixInverse = kept.drawAreaMatrixInverse;
  g_Transform.drawAreaMatrixF = kept.drawAreaMatrixF;
  g_Transform.drawAreaMatrixInverseF = kept.drawAreaMatrixInverseF;
  g_DrawSettings.drawArea[0] = g_DrawSettings.drawArea[1] = 0;
  g_DrawSettings.drawArea[2] = width;
  g_DrawSettings.drawArea[3] = height;
  // The float copy must follow the integer draw area, as both describe the same rectangle.
  for (int i = 0; i < 4; ++i) g_DrawSettings.drawAreaF[i] = static_cast<float>(g_DrawSettings.drawArea[i]);
  // The up direction is fixed to +y, so the eye must not be straight above or below the target.
  // The aspect passed to the projection is height over width: 640 x 480 gives 0.75.
  Matrix4D viewport, view, projection;
  // writes its output; 0 for a real one
  (void)MakeViewportMatrixDouble(&viewport, width / 2.0, height / 2.0, width,
                                 height);  // writes its output, read below
  // writes its output; 0 for a real one
  (void)MakeLookAtMatrixDouble(&view, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                               {0, 1, 0});  // writes its output, read below
  (void)MakePerspectiveFovMatrixDouble(
      &projection, fovDegrees * std::numbers::pi / 180, 1, 100,
      static_cast<double>(height) / width);  // A field of view and an aspect of this kind are never refused.
  // Matrices are always taken.
  (void)SetViewportMatrixD(viewport);
  (void)SetViewMatrixD(view);
  (void)SetProjectionMatrix(projection);
  // Up to here only global state has changed, so a caller that passes false does not reach the
  // Direct3D 11 state cache.
  if (!toDevice) return;
  Matrix4 viewF, projectionF;
  // writes its output; 0 for a real one
  (void)MatrixDoubleToFloat(&viewF, view);  // writes its output, read below
  // writes its output; 0 for a real one
  (void)MatrixDoubleToFloat(&projectionF, projection);  // writes its output, read below
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetViewMatrix(viewF);
  (void)Graphics_D3D11_StateCache_SetProjectionMatrix(projectionF);
}

void SendCameraToD3D9() {
  // Reads what SetCamera left in g_Transform and narrows it from double to float. Element i comes
  // from row i / 4, column i % 4, so element 7 is row 1, column 3.
  D3DMATRIX view, projection;
  for (int i = 0; i < 16; ++i) {
    view.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.view.m[i / 4][i % 4]);
    projection.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.projection.m[i / 4][i % 4]);
  }
  // The device the fixture made takes any transform.
  (void)D3D9Api_SetTransform(kD3DTS_VIEW, &view);
  (void)D3D9Api_SetTransform(kD3DTS_PROJECTION, &projection);
}

HandleValue MakeD3D9Graph(D3D9Graph& graph, int width, int height, const std::vector<uint32_t>& texels) {
  // There must be exactly one value per texel, 8 for a 4 x 2 texture, because the row copy below
  // reads width x height values without checking.
  if (texels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return -1;
  if (D3D9Api_CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0, D3DFORMAT::A8R8G8B8,
                            D3DPOOL::DEFAULT, &graph.texture) != kD3D_OK)
    return -1;
  // From here on graph.texture is set, so even when a later step returns -1 the owner still has a
  // texture to release.
  D3DLOCKED_RECT locked;
  if (D3D9Api_Texture_LockRect_ASync(graph.texture, 0, &locked, nullptr, 0, 0) != kD3D_OK) return -1;
  // Copies row by row because the locked rows are Pitch bytes apart, which may be more than width
  // x 4. The texels need no conversion, as their layout is that of A8R8G8B8.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[static_cast<size_t>(y * width)],
                static_cast<size_t>(width) * 4);
  if (D3D9Api_Texture_UnlockRect_ASync(graph.texture, 0, 0) != kD3D_OK) return -1;
  graph.objects.texture = graph.texture;
  graph.record.objects[0] = &graph.objects;  // As the back end keeps a graph's texture.
  graph.tile.texture = &graph.record;
  graph.orig.tileCount = 1;
  graph.orig.tiles = &graph.tile;
  graph.orig.movieHandle = -1;
  const HandleValue handle = CreateHandle(kHandleTypeGraph, 0, -1);
  if (handle < 0) return -1;
  // The handle's data points at the caller's record instead of a copy, and that record points on
  // to the tile and texture records beside it.
  reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(handle))->orig = &graph.orig;
  return handle;
}

std::array<double, 2> Project(const float (&point)[3]) {
  // Uses the library's own transform of the current camera and drops the depth, so a test can find
  // the pixel where a vertex should appear.
  const Vector3D screen = WorldToScreenPosD({point[0], point[1], point[2]});
  return {screen.x, screen.y};
}

// Casts without checking the handle's type. The physics functions below use the result at once, so
// they need a live handle from MakeModel.
MODELHANDLE* Model(HandleValue handle) { return reinterpret_cast<MODELHANDLE*>(LookupHandleNoLock(handle)); }

// Call it once per Model: it stores new objects over the pointers in the physics record without
// looking at the old ones.
void AddPhysics(HandleValue handle) {
  MODELHANDLE* model = Model(handle);
  MODELPHYSICSWORLD& physics = model->physics;
  auto* configuration = new btDefaultCollisionConfiguration();
  physics.configuration = configuration;
  physics.dispatcher = new btCollisionDispatcher(configuration);
  physics.broadphase = new btDbvtBroadphase();
  physics.solver = new btSequentialImpulseConstraintSolver();
  physics.world = new btDiscreteDynamicsWorld(physics.dispatcher, physics.broadphase, physics.solver, configuration);
  physics.world->setGravity({0, -9.8f, 0});
  // The ground: a world-owned static body whose shape the world record keeps.
  physics.ground = new btStaticPlaneShape({0, 1, 0}, 0);
  // A mass of 0 makes the body static in Bullet, so it carries the boxes without falling itself.
  auto* groundBody = new btRigidBody(0, nullptr, physics.ground);
  physics.world->addRigidBody(groundBody);
  for (int i = 0; i < model->base->rigidBodyCount; ++i) {
    MODELRIGIDBODY& record = model->rigidBodies[i];
    record.shape = new btBoxShape({0.5f, 0.5f, 0.5f});
    btTransform start;
    start.setIdentity();
    // The boxes are 1 wide and start 1.5 apart, which leaves a gap of 0.5, with their centres 5
    // above the ground.
    start.setOrigin({static_cast<float>(i) * 1.5f, 5, 0});
    record.motionState = new btDefaultMotionState(start);
    btVector3 inertia;
    // Bullet needs the inertia for a body with mass; left at zero, the box would fall but could
    // not be turned by contacts or the hinge.
    record.shape->calculateLocalInertia(1, inertia);
    record.body = new btRigidBody(1, record.motionState, record.shape, inertia);
    physics.world->addRigidBody(record.body);
  }
  if (model->base->rigidBodyCount > 1) {
    // The pivots are given in each body's own space and meet halfway: 0 + 0.75 and 1.5 - 0.75 are
    // both x = 0.75. The hinge turns about the z axis.
    auto* hinge = new btHingeConstraint(*model->rigidBodies[0].body, *model->rigidBodies[1].body, {0.75f, 0, 0},
                                        {-0.75f, 0, 0}, {0, 0, 1}, {0, 0, 1});
    physics.world->addConstraint(hinge);
    model->joints[0].constraint = hinge;
  }
  // Runs half a second, so the boxes are already in motion when the function returns: they have
  // fallen about 1.3 and their centres are near y = 3.7, still clear of the ground.
  for (int step = 0; step < 30; ++step) physics.world->stepSimulation(1.0f / 60);
}

void StepPhysics(HandleValue handle, int steps) {
  btDynamicsWorld* world = Model(handle)->physics.world;
  // One call per sixtieth matches Bullet's default fixed step, so each call advances the world by
  // one step and does not drop time.
  for (int step = 0; step < steps; ++step) world->stepSimulation(1.0f / 60);
}

Rows BodyPlacement(HandleValue handle, int index) {
  btTransform placement;
  // Reads the motion state, which Bullet updates when the world is stepped; before the first step
  // it would hold the start placement.
  Model(handle)->rigidBodies[index].motionState->getWorldTransform(placement);
  const btMatrix3x3& turn = placement.getBasis();
  Rows out = kIdentity;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[static_cast<size_t>(r)][static_cast<size_t>(c)] = turn[r][c];
    // The origin goes into the fourth column, as in the frame matrices, so the result can be
    // passed straight to SetFrameMatrix.
    out[static_cast<size_t>(r)][3] = placement.getOrigin()[r];
  }
  return out;
}

// Writes just this frame's matrix. Child frames hold local-to-world matrices of their own and do
// not follow, and the Model's change words are not touched.
void SetFrameMatrix(MODELFRAME& frame, const Rows& matrix) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) frame.matrix.f[r][c] = matrix[static_cast<size_t>(r)][static_cast<size_t>(c)];
}

namespace {

// Corners go round the face, starting at its upper left when seen from outside. That order decides
// both the texture direction and the winding, so reordering the corners of a face can turn it
// inside out.
void Quad(MeshSpec& mesh, const float (&corners)[4][3], const float (&normal)[3]) {
  // The number of vertices already present is the offset for the new indices, so quads can be
  // added to one mesh in turn: the second one gets 4, 5, 6 and 4, 6, 7.
  const auto first = static_cast<uint16_t>(mesh.vertices.size());
  const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // u runs from the first corner to the second, v from the first to the last.
  const auto along = [&](int to, float(&out)[3]) {
    float length = 0;
    for (int k = 0; k < 3; ++k) {
      out[k] = corners[to][k] - corners[0][k];
      length += out[k] * out[k];
    }
    // The sum holds the squared length, hence the root. The corner must differ from the first one,
    // or this divides by zero.
    for (float& c : out) c /= std::sqrt(length);
  };
  for (int i = 0; i < 4; ++i) {
    Vertex v{};
    std::memcpy(v.position, corners[i], 12);
    std::memcpy(v.normal, normal, 12);
    along(1, v.tangent);
    along(3, v.binormal);
    v.uv[0] = uvs[i][0];
    v.uv[1] = uvs[i][1];
    v.bones[0] = 0;
    v.weights[0] = 1;
    mesh.vertices.push_back(v);
  }
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<uint16_t>(first + i));
}

}  // namespace

MeshSpec Cube(float h, int frame, int material) {
  MeshSpec mesh;
  mesh.frame = frame;
  mesh.material = material;
  // The faces share no vertices, because each corner needs a different normal and uv on each of
  // its three faces. That makes 6 x 4 = 24 vertices and 36 indices.
  Quad(mesh, {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}}, {0, 0, -1});
  Quad(mesh, {{h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}}, {0, 0, 1});
  Quad(mesh, {{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}}, {-1, 0, 0});
  Quad(mesh, {{h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}}, {1, 0, 0});
  Quad(mesh, {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}, {0, 1, 0});
  Quad(mesh, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, -1, 0});
  return mesh;
}

ModelSpec PackedCubeGrid(int columns, float half, float spacing) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(0, 1, 0));
  spec.meshes.push_back(Cube(half));
  spec.copiesPerDraw = spec.packedCopies = columns * columns;
  // Centres the grid: 3 columns with spacing 2 start at -2 and give -2, 0 and 2. Copy 5 is then in
  // column 2 of row 1, at x = 2, y = 0.
  const float start = -spacing * static_cast<float>(columns - 1) / 2;
  for (int i = 0; i < spec.packedCopies; ++i) {
    Rows at = kIdentity;
    at[0][3] = start + spacing * static_cast<float>(i % columns);
    at[1][3] = start + spacing * static_cast<float>(i / columns);
    // The spec has a single frame, so one matrix per copy fills the packed list.
    spec.packedMatrices.push_back(at);
  }
  return spec;
}

MeshSpec Panel(float h, int frame, int material) {
  MeshSpec mesh;
  mesh.frame = frame;
  mesh.material = material;
  Quad(mesh, {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}}, {0, 0, -1});
  return mesh;
}

// Rings and segments must be at least 1, since both are divisors. Vertex numbers are 16-bit, and
// the index count, 6 x rings x segments, must also fit in 16 bits once MakeModelBase stores it.
// Tangents and binormals stay zero.
MeshSpec Sphere(float radius, int rings, int segments, int frame, int material) {
  MeshSpec mesh;
  mesh.frame = frame;
  mesh.material = material;
  for (int r = 0; r <= rings; ++r) {
    const double theta = std::numbers::pi * r / rings;
    // Runs one past the last segment, so the seam has two vertices at the same place, one with u =
    // 0 and one with u = 1. With 2 rings and 4 segments that makes 3 x 5 = 15 vertices.
    for (int s = 0; s <= segments; ++s) {
      const double phi = 2 * std::numbers::pi * s / segments;
      Vertex v{};
      v.normal[0] = static_cast<float>(std::sin(theta) * std::cos(phi));
      v.normal[1] = static_cast<float>(std::cos(theta));
      v.normal[2] = static_cast<float>(std::sin(theta) * std::sin(phi));
      for (int k = 0; k < 3; ++k) v.position[k] = v.normal[k] * radius;
      v.uv[0] = static_cast<float>(s) / segments;
      v.uv[1] = static_cast<float>(r) / rings;
      mesh.vertices.push_back(v);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // a is the upper vertex of the quad and b the one a ring below it. In the first and last
      // rings one of the two triangles has no area, as a whole row of vertices meets at the pole.
      const auto a = static_cast<uint16_t>(r * (segments + 1) + s), b = static_cast<uint16_t>(a + segments + 1);
      for (uint16_t i :
           {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b})
        mesh.indices.push_back(i);
    }
  }
  mesh.outlineIndices = mesh.indices;
  return mesh;
}

MeshSpec Arm(uint16_t kind, int frame) {
  MeshSpec mesh;
  mesh.frame = frame;
  mesh.kind = kind;
  // Vertex bones index this list, and the list indexes the frame's boneFrames, so the frame this
  // mesh is put on needs at least two of them.
  mesh.bones = {0, 1};
  mesh.maxWeights = kind == kModelVertexSkin8 ? 8 : 4;
  constexpr int kColumns = 9;
  for (int c = 0; c < kColumns; ++c) {
    const float x = -1.0f + 2.0f * c / (kColumns - 1);
    for (float y : {-0.25f, 0.25f}) {
      Vertex v{};
      v.position[0] = x;
      v.position[1] = y;
      v.normal[2] = -1;
      // The weight of bone 1 rises from 0 at x = -0.5 to 1 at x = 0.5; at x = 0.25 the vertex has
      // 0.25 of bone 0 and 0.75 of bone 1.
      const float right = std::clamp((x + 0.5f), 0.0f, 1.0f);  // Blends across the middle.
      v.bones[0] = 0;
      v.weights[0] = 1 - right;
      v.bones[1] = 1;
      v.weights[1] = right;
      // A vertex with a single bone keeps it in slot 0 and marks slot 1 as unused with -1, so no
      // bone is listed with zero weight. The exact comparisons hold because clamp returns its
      // limits unchanged.
      if (right == 0) v.bones[1] = -1, v.weights[1] = 0;
      if (right == 1) v.bones[0] = 1, v.weights[0] = 1, v.bones[1] = -1, v.weights[1] = 0;
      mesh.vertices.push_back(v);
    }
  }
  for (int c = 0; c + 1 < kColumns; ++c) {
    // Each column added two vertices, lower then upper, so column 3 starts at 6 and its triangles
    // are 6, 7, 8 and 7, 9, 8. This winding agrees with the -z normal.
    const auto a = static_cast<uint16_t>(c * 2);
    for (uint16_t i : {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                       static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)})
      mesh.indices.push_back(i);
  }
  return mesh;
}

}  // namespace test::model
