#pragma once

// The silhouette that a plain CPU projection of a model's world-space triangles gives through the graphics core's
// current camera, and the comparison of a picture with it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "support/model_builder.h"

namespace ReZev::model_test {

using namespace ::test::model;

struct Triangle {
  std::array<double, 2> a, b, c;
  double left, top, right, bottom;  // Its bounds, so that most points are passed over at once.
};

inline double Cross(const std::array<double, 2>& o, const std::array<double, 2>& p, const std::array<double, 2>& q) {
  return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
}

// The silhouette that a plain projection of the world-space triangles gives: which pixel centres they cover, and
// which centres lie so near the outline that the rasteriser may decide either way.
struct Silhouette {
  std::vector<uint8_t> covered, edge;
};

inline Silhouette Project(const std::vector<std::array<float, 3>>& world, const std::vector<uint16_t>& indices,
                          int size) {
  std::vector<Triangle> triangles;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    float a[3], b[3], c[3];
    std::copy_n(world[indices[i]].data(), 3, a);
    std::copy_n(world[indices[i + 1]].data(), 3, b);
    std::copy_n(world[indices[i + 2]].data(), 3, c);
    Triangle t{::test::model::Project(a), ::test::model::Project(b), ::test::model::Project(c), 0, 0, 0, 0};
    t.left = std::min({t.a[0], t.b[0], t.c[0]}), t.right = std::max({t.a[0], t.b[0], t.c[0]});
    t.top = std::min({t.a[1], t.b[1], t.c[1]}), t.bottom = std::max({t.a[1], t.b[1], t.c[1]});
    triangles.push_back(t);
  }
  const auto inside = [&](double x, double y) {
    const std::array<double, 2> p{x, y};
    for (const Triangle& t : triangles) {
      if (x < t.left || x > t.right || y < t.top || y > t.bottom) continue;
      const double d1 = Cross(t.a, t.b, p), d2 = Cross(t.b, t.c, p), d3 = Cross(t.c, t.a, p);
      if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
    }
    return false;
  };
  Silhouette out{std::vector<uint8_t>(static_cast<size_t>(size * size)), std::vector<uint8_t>(size * size)};
  constexpr double kNear = 0.75;  // Centres this close to the outline may go either way.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const size_t at = static_cast<size_t>(y * size + x);
      const bool centre = inside(x + 0.5, y + 0.5);
      out.covered[at] = centre;
      for (double dy : {-kNear, 0.0, kNear})
        for (double dx : {-kNear, 0.0, kNear})
          if (inside(x + 0.5 + dx, y + 0.5 + dy) != centre) out.edge[at] = 1;
    }
  }
  return out;
}

// World positions of a rigid mesh under its frame's rows.
inline std::vector<std::array<float, 3>> Placed(const MeshSpec& mesh, const Rows& m) {
  std::vector<std::array<float, 3>> out;
  for (const Vertex& v : mesh.vertices) {
    std::array<float, 3> p{};
    for (int r = 0; r < 3; ++r) {
      const auto& row = m[static_cast<size_t>(r)];
      p[static_cast<size_t>(r)] = row[0] * v.position[0] + row[1] * v.position[1] + row[2] * v.position[2] + row[3];
    }
    out.push_back(p);
  }
  return out;
}

inline Rows Turn(double yDegrees, double xDegrees, float tx = 0, float ty = 0, float tz = 0) {
  const double a = yDegrees * std::numbers::pi / 180, b = xDegrees * std::numbers::pi / 180;
  // Rx(b) applied after Ry(a).
  const double ry[3][3] = {{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
  Rows out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += rx[r][k] * ry[k][c];
      out[static_cast<size_t>(r)][static_cast<size_t>(c)] = static_cast<float>(sum);
    }
  out[0][3] = tx;
  out[1][3] = ty;
  out[2][3] = tz;
  return out;
}

// World positions of a skinned mesh whose bone b moves its vertices by bones[b].
inline std::vector<std::array<float, 3>> Blended(const MeshSpec& mesh, const std::vector<Rows>& bones) {
  std::vector<std::array<float, 3>> out;
  for (const Vertex& v : mesh.vertices) {
    std::array<float, 3> p{};
    for (int w = 0; w < 8 && v.bones[w] >= 0; ++w) {
      const Rows& m = bones[static_cast<size_t>(v.bones[w])];
      for (size_t r = 0; r < 3; ++r)
        p[r] += v.weights[w] * (m[r][0] * v.position[0] + m[r][1] * v.position[1] + m[r][2] * v.position[2] + m[r][3]);
    }
    out.push_back(p);
  }
  return out;
}

// An arm of `kind` on the bones that frames 1 and 2 hold (the second bent at the elbow), in a base that packs two
// copies: copy c has both bones moved up (c = 0) or down (c = 1). The copies' entries for frame 0 lie far off, so a
// copy that took its matrices by bone number instead of by its bones' frames would not show.
struct PackedArmScene {
  ModelSpec spec;
  std::vector<std::array<float, 3>> own, copies;  // The Model's own pose; both copies.
  std::vector<uint16_t> copyIndices;
};

inline PackedArmScene PackedArms(uint16_t kind) {
  Rows elbow = kIdentity;
  const double a = 40 * std::numbers::pi / 180;
  elbow[0] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)), 0,
              static_cast<float>(0.5 - 0.5 * std::cos(a))};
  elbow[1] = {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0,
              static_cast<float>(-0.5 * std::sin(a))};
  PackedArmScene scene;
  ModelSpec& spec = scene.spec;
  spec.frames = {{-1, kIdentity, {-2, -3, -1}, {2, 3, 1}, {1, 2}}, {-1, kIdentity}, {-1, elbow}};
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Arm(kind));
  spec.copiesPerDraw = spec.packedCopies = 2;
  scene.own = Blended(spec.meshes[0], {kIdentity, elbow});
  for (float shift : {1.3f, -1.3f}) {
    Rows far = kIdentity, first = kIdentity, second = elbow;
    far[0][3] = 50;
    first[1][3] += shift;
    second[1][3] += shift;
    spec.packedMatrices.insert(spec.packedMatrices.end(), {far, first, second});
    const auto start = static_cast<uint16_t>(scene.copies.size());
    for (const auto& p : Blended(spec.meshes[0], {first, second})) scene.copies.push_back(p);
    for (uint16_t i : spec.meshes[0].indices) scene.copyIndices.push_back(static_cast<uint16_t>(start + i));
  }
  return scene;
}

// The picture as a PPM file in the folder that ZOLT_MODEL_PICTURES names, to look at.
inline void Save(const std::vector<uint32_t>& pixels, const std::string& name, int size) {
  const char* folder = std::getenv("ZOLT_MODEL_PICTURES");
  if (!folder) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  if (std::ifstream log{"Log.txt"}) std::cerr << log.rdbuf();
  out << "P6 " << size << ' ' << size << " 255\n";
  for (uint32_t p : pixels)
    out << static_cast<char>(p >> 24) << static_cast<char>(p >> 16) << static_cast<char>(p >> 8);
}

inline bool Lit(uint32_t rgba) { return (rgba & 0xFFFFFF00u) != 0; }

// Pixels that the picture and the projection disagree on, away from the projection's edges.
inline int Mismatches(const std::vector<uint32_t>& pixels, const Silhouette& expected) {
  int wrong = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (!expected.edge[i] && Lit(pixels[i]) != (expected.covered[i] != 0)) ++wrong;
  return wrong;
}

inline int Count(const std::vector<uint8_t>& mask) { return static_cast<int>(std::count(mask.begin(), mask.end(), 1)); }

}  // namespace ReZev::model_test
