#pragma once

// The scenes that every drawing path draws, each with the triangles in world space that an independent projection
// of it covers: a turned textured cube, the same cube morphed, the bent arm in each vertex kind, and packed copies
// few and many. Also the arm on more bones than a palette holds, and the shadow-map scene.

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "support/model_builder.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {

using namespace ::test::model;

struct SilhouetteScene {
  std::string name;
  ModelSpec spec;
  std::vector<std::array<float, 3>> world;
  std::vector<uint16_t> indices;
  int copiesPerBatch = 0;   // Set on the first list before its buffers are made, when not 0.
  int batchedDraws = 0;     // Draws when the copies go in batches (one a copy otherwise), when not 0.
  bool textured = false;    // The texture's four colours show on it.
  bool skinnedArm = false;  // GPU and CPU skinning must draw these alike.
};

/// The scenes, the textured one with `texture`, a graph of four colours.
inline std::vector<SilhouetteScene> SilhouetteScenes(HandleValue texture) {
  std::vector<SilhouetteScene> scenes;
  {
    SilhouetteScene& s = scenes.emplace_back();
    s.name = "turned textured cube";
    s.spec.frames.push_back({-1, Turn(30, 20)});
    MODELMATERIALDEF material = PlainMaterial();
    material.textureCount = 1;
    material.texture = 0;
    s.spec.materials.push_back(material);
    s.spec.textures.push_back(texture);
    s.spec.meshes.push_back(Cube(1));
    s.spec.meshes[0].cullMode = 1;
    s.world = Placed(s.spec.meshes[0], s.spec.frames[0].matrix);
    s.indices = s.spec.meshes[0].indices;
    s.textured = true;
  }
  {
    // A shape moves the right half of the cube one unit further right; its vertices keep their colours and texture
    // coordinates.
    SilhouetteScene& s = scenes.emplace_back();
    s.name = "morphed textured cube";
    s.spec = scenes.front().spec;
    s.spec.frames[0].boxMax[0] = 3;
    s.spec.meshes[0].shapeMesh = true;
    ShapeSpec shape;
    MeshSpec morphed = s.spec.meshes[0];
    for (int v = 0; v < 24; ++v) {
      if (morphed.vertices[static_cast<size_t>(v)].position[0] <= 0) continue;
      shape.offsets.push_back({v, {1, 0, 0}, {0, 0, 0}});
      morphed.vertices[static_cast<size_t>(v)].position[0] += 1;
    }
    s.spec.shapes.push_back(shape);
    s.world = Placed(morphed, s.spec.frames[0].matrix);
    s.indices = morphed.indices;
    s.textured = true;
  }
  // Bone 1 turns 40 degrees about the z axis through (0.5, 0, 0); each vertex is blended by its two weights.
  Rows elbow = kIdentity;
  const double a = 40 * std::numbers::pi / 180;
  elbow[0] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)), 0,
              static_cast<float>(0.5 - 0.5 * std::cos(a))};
  elbow[1] = {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0,
              static_cast<float>(-0.5 * std::sin(a))};
  for (uint16_t kind : {kModelVertexSkin4, kModelVertexSkin8, kModelVertexSkinFree}) {
    SilhouetteScene& s = scenes.emplace_back();
    s.name = "arm of vertex kind " + std::to_string(kind);
    s.spec.frames = {{-1, kIdentity, {-2, -1, -1}, {2, 1, 1}, {1, 2}}, {-1, kIdentity}, {-1, elbow}};
    s.spec.materials.push_back(PlainMaterial());
    s.spec.meshes.push_back(Arm(kind));
    for (const Vertex& v : s.spec.meshes[0].vertices) {
      std::array<float, 3> p{};
      for (int w = 0; w < 2 && v.bones[w] >= 0; ++w) {
        const Rows& m = v.bones[w] == 0 ? kIdentity : elbow;
        for (size_t r = 0; r < 3; ++r)
          p[r] += v.weights[w] * (m[r][0] * v.position[0] + m[r][1] * v.position[1] + m[r][3]);
      }
      s.world.push_back(p);
    }
    s.indices = s.spec.meshes[0].indices;
    s.skinnedArm = true;
  }
  const auto packed = [&](const char* name, ModelSpec spec, int batch, int draws) {
    SilhouetteScene& s = scenes.emplace_back();
    s.name = name;
    s.spec = std::move(spec);
    for (const Rows& m : s.spec.packedMatrices) {
      const auto first = static_cast<uint16_t>(s.world.size());
      for (const auto& p : Placed(s.spec.meshes[0], m)) s.world.push_back(p);
      for (uint16_t i : s.spec.meshes[0].indices) s.indices.push_back(static_cast<uint16_t>(first + i));
    }
    s.copiesPerBatch = batch;
    s.batchedDraws = draws;
  };
  packed("nine packed copies", PackedCubeGrid(3, 0.3f, 2.0f), 0, 1);
  packed("a hundred packed copies at thirty a batch", PackedCubeGrid(10, 0.12f, 0.5f), 30, 4);
  {
    // A Model's own buffer for a morphed mesh holds one copy: its packed copies are drawn one at a time, each morphed.
    SilhouetteScene& s = scenes.emplace_back();
    s.name = "packed copies of a morphed cube";
    s.spec = PackedCubeGrid(2, 0.4f, 2.0f);
    s.spec.meshes[0].shapeMesh = true;
    ShapeSpec shape;
    MeshSpec morphed = s.spec.meshes[0];
    for (int v = 0; v < 24; ++v) {
      if (morphed.vertices[static_cast<size_t>(v)].position[0] <= 0) continue;
      shape.offsets.push_back({v, {0.4f, 0, 0}, {0, 0, 0}});
      morphed.vertices[static_cast<size_t>(v)].position[0] += 0.4f;
    }
    s.spec.shapes.push_back(shape);
    for (const Rows& m : s.spec.packedMatrices) {
      const auto first = static_cast<uint16_t>(s.world.size());
      for (const auto& p : Placed(morphed, m)) s.world.push_back(p);
      for (uint16_t i : morphed.indices) s.indices.push_back(static_cast<uint16_t>(first + i));
    }
    s.batchedDraws = 4;
  }
  return scenes;
}

/// The arm of `kind` on 60 bones, more than the 54 matrices of a palette, each bone the identity on a frame of its
/// own; `packed` puts two packed copies in the base, one a draw.
inline ModelSpec SixtyBoneArm(uint16_t kind, bool packed) {
  ModelSpec spec;
  if (packed) {  // One copy per draw would still hold more matrices than the palette.
    spec.copiesPerDraw = spec.packedCopies = 2;
    spec.packedMatrices.assign(2 * 61, kIdentity);
  }
  spec.frames.push_back({-1, kIdentity, {-2, -1, -1}, {2, 1, 1}, {}});
  for (int bone = 0; bone < 60; ++bone) {
    spec.frames[0].boneFrames.push_back(bone + 1);
    spec.frames.push_back({});
  }
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Arm(kind));
  for (int bone = 2; bone < 60; ++bone) spec.meshes[0].bones.push_back(bone);
  return spec;
}

/// The silhouettes of a toon mesh at the origin (`inner`) and of its outline (`outer`), the mesh pushed out along its
/// normals by the outline width, and the ring between them away from both edges.
struct OutlineSilhouettes {
  Silhouette outer, inner;
  bool InRing(size_t i) const { return outer.covered[i] && !inner.covered[i] && !outer.edge[i] && !inner.edge[i]; }
};

inline OutlineSilhouettes Outlined(const MeshSpec& mesh, float width, int size) {
  MeshSpec outline = mesh;
  for (Vertex& v : outline.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * width;
  return {Project(Placed(outline, kIdentity), outline.indices, size),
          Project(Placed(mesh, kIdentity), mesh.indices, size)};
}

/// Pixels of the ring that are the outline colour, full red.
inline int RedInRing(const std::vector<uint32_t>& pixels, const OutlineSilhouettes& s) {
  int red = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (s.InRing(i)) red += (pixels[i] >> 24) > 0xC0 && (pixels[i] >> 8 & 0xFFFF) < 0x4040;
  return red;
}

/// The shadow-map scene: a wide flat ground (mesh 0 under `ground`) and a box standing above its middle (mesh 1).
struct ShadowScene {
  ModelSpec spec;
  Rows ground = kIdentity;
};

inline ShadowScene BoxOverGround() {
  ShadowScene scene;
  scene.ground[0][0] = scene.ground[2][2] = 3;
  scene.ground[1][1] = 0.05f;
  scene.spec.frames = {{-1, scene.ground, {-1, -1, -1}, {1, 1, 1}}, {-1, Turn(0, 0, 0, 2, 0)}};
  scene.spec.materials.push_back(PlainMaterial(1, 1, 1));
  scene.spec.meshes.push_back(Cube(1, 0));
  scene.spec.meshes.push_back(Cube(0.5f, 1));
  return scene;
}

/// Counts, on the ground of `scene` as the camera sees it (away from every edge and from the box), the pixels under
/// the box's footprint and those beside it, and how many of each are dark and lit by their red channel.
struct ShadowCounts {
  int shaded = 0, dark = 0, open = 0, bright = 0;
};

inline ShadowCounts CountShadow(const std::vector<uint32_t>& pixels, const ShadowScene& scene, int size) {
  MeshSpec footprint;
  for (const auto& [x, z] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}) {
    Vertex v{};
    v.position[0] = x, v.position[1] = 0.05f, v.position[2] = z;
    footprint.vertices.push_back(v);
  }
  footprint.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  const ModelSpec& spec = scene.spec;
  const Silhouette shadow = Project(Placed(footprint, kIdentity), footprint.indices, size);
  const Silhouette box = Project(Placed(spec.meshes[1], spec.frames[1].matrix), spec.meshes[1].indices, size);
  const Silhouette ground = Project(Placed(spec.meshes[0], scene.ground), spec.meshes[0].indices, size);
  ShadowCounts counts;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!ground.covered[i] || ground.edge[i] || box.covered[i] || box.edge[i] || shadow.edge[i]) continue;
    const uint32_t red = pixels[i] >> 24;
    if (shadow.covered[i]) {
      ++counts.shaded, counts.dark += red < 0x20;
    } else {
      ++counts.open, counts.bright += red > 0x80;
    }
  }
  return counts;
}

}  // namespace ReZev::model_test
