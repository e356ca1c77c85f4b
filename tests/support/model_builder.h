#pragma once

// Builds ModelBase and Model handles from plain descriptions, as a model loader would fill their records, and sets
// up what drawing them on the GPU layers needs: the camera, and on Direct3D 9 graphs over textures the caller made.
// Also the scenes the model tests draw.

#include <array>
#include <cstdint>
#include <vector>

#include "library/base/handle.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/graphics/graph.h"
#include "library/model/model_types.h"

namespace test::model {

using ReZev::HandleValue;

struct Vertex {
  float position[3];
  float normal[3];
  float uv[2] = {0, 0};
  float tangent[3] = {}, binormal[3] = {};              // Where u and v grow, for normal maps.
  int16_t bones[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // Into the list's bones.
  float weights[8] = {};
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  uint32_t specular = 0;         // 0xAARRGGBB
};

using Rows = std::array<std::array<float, 4>, 3>;
inline constexpr Rows kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

struct FrameSpec {
  int parent = -1;
  Rows matrix = kIdentity;  // Local to world.
  float boxMin[3] = {-1, -1, -1}, boxMax[3] = {1, 1, 1};
  std::vector<int> boneFrames;  // Frames whose matrices the skinned meshes of this frame read, in bone order.
};

struct MeshSpec {
  int frame = 0;
  int material = 0;
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> outlineIndices;
  uint16_t kind = ReZev::kModelVertexRigid;
  std::vector<int> bones;  // Into the frame's bone frames.
  int maxWeights = 4;
  int texCoordSets = 1;
  bool shapeMesh = false;
  int cullMode = 0;
  bool secondList = false;
};

struct ShapeSpec {
  int frame = 0, mesh = 0, mode = 1;
  float weight = 1;
  std::vector<ReZev::MODELSHAPEVERTEX> offsets;
};

struct ModelSpec {
  std::vector<FrameSpec> frames;
  std::vector<ReZev::MODELMATERIALDEF> materials;
  std::vector<HandleValue> textures;  // Graphs, one per texture slot.
  std::vector<MeshSpec> meshes;
  std::vector<ShapeSpec> shapes;
  int copiesPerDraw = 0;
  int packedCopies = 0;
  std::vector<Rows> packedMatrices;  // packedCopies x frames.
  int sortByMaterial = 0;
  int rigidBodies = 0;
};

/// A material that draws its diffuse colour, fully opaque, blended by alpha.
ReZev::MODELMATERIALDEF PlainMaterial(float r = 1, float g = 1, float b = 1, float a = 1);

/// Handles of a new ModelBase and a Model made from it (the Model holds the base's one other reference).
HandleValue MakeModelBase(const ModelSpec& spec);
HandleValue MakeModel(HandleValue base, const ModelSpec& spec);
ReZev::MODELHANDLE* Model(HandleValue handle);

/// The camera at `eye` looking at `target` with a `fovDegrees` view from 1 to 100, over a `width` x `height` draw
/// area: the graphics core's transforms, and with `toDevice` the Direct3D 11 state cache's view and projection.
void SetCamera(const float (&eye)[3], const float (&target)[3], double fovDegrees, int width, int height,
               bool toDevice);
/// The graphics core's view and projection as the Direct3D 9 device's transforms.
void SendCameraToD3D9();
/// Where the current camera puts a world point, in pixels of the draw area (x right, y down).
std::array<double, 2> Project(const float (&point)[3]);

/// A graph over a Direct3D 9 texture of its own, with the records the back end keeps for it; they must stay where
/// they are while the graph is in use, and the owner releases `texture`.
struct D3D9Graph {
  ReZev::IDirect3DTexture9* texture = nullptr;
  ReZev::D3D9GRAPHTEXTURE objects{};
  ReZev::GraphTextureRecord record{};
  ReZev::GRAPHTEXTILE tile{};
  ReZev::GRAPHORIG orig{};
};
/// Makes `graph`'s texture of `width` x `height` texels (0xAARRGGBB, row 0 on top) and a graph handle over it, or
/// returns -1. The graph handle type must be set up.
HandleValue MakeD3D9Graph(D3D9Graph& graph, int width, int height, const std::vector<uint32_t>& texels);

/// Puts a physics world into the Model with one falling box for each of its description's `rigidBodies` and a hinge
/// between the first two; the bodies are owned by the Model's records.
void AddPhysics(HandleValue model);
/// Runs the Model's physics world on for `steps` sixtieths of a second.
void StepPhysics(HandleValue model, int steps);
/// Where the world holds rigid body `index` of the Model now, as a frame matrix.
Rows BodyPlacement(HandleValue model, int index);
/// Places a frame of a single-precision Model.
void SetFrameMatrix(ReZev::MODELFRAME& frame, const Rows& matrix);

// Scenes: the model's vertices in world space for a plain CPU projection are the mesh's own vertices moved by their
// frame matrix (rigid) or blended by their bones.

/// A cube of half size `half` around the origin, 24 vertices with one texture-coordinate set.
MeshSpec Cube(float half, int frame = 0, int material = 0);
/// The cube's face towards the camera (z = -`half`, normal -z), u growing with x and v with -y.
MeshSpec Panel(float half, int frame = 0, int material = 0);
/// A sphere of `rings` x `segments` quads.
MeshSpec Sphere(float radius, int rings, int segments, int frame = 0, int material = 0);
/// `columns` x `columns` packed copies of a cube of half size `half` (frame 0, material 0, a plain green one), in a
/// grid of `spacing` centred on the origin in the plane z = 0, all in one ModelBase that draws them all at once.
ModelSpec PackedCubeGrid(int columns, float half, float spacing);
/// A bar from x = -1 to x = 1 along x, the left half on bone 0, the right half on bone 1, the middle shared.
MeshSpec Arm(uint16_t kind, int frame = 0);

}  // namespace test::model
