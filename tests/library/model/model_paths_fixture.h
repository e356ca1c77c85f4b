#pragma once

// A 64 x 64 screen under a virtual X server on one of the model module's three drawing paths: Direct3D 11, Direct3D 9
// through the model shaders, and Direct3D 9 without programmable shaders, where every list takes the fixed-function
// stages. The module is started on that back end, the camera stands at (0, 0, -6) looking at the origin through a
// 60 degree view, lighting is off, and graphs are made over textures the fixture makes itself (the graphics core is
// not running). `TearDown` releases all of it and finds no device object alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "library/base/matrix.h"
#include "library/graphics/lights.h"
#include "support/model_builder.h"
#include "support/x_display.h"

namespace ReZev {
struct ID3D11Texture2D;
struct ID3D11RenderTargetView;
struct IDirect3DSurface9;
}  // namespace ReZev

namespace ReZev::model_test {

using namespace ::test::model;

enum class DrawingPath { D3D11, D3D9Shaders, D3D9FixedFunction };

std::string PathName(const ::testing::TestParamInfo<DrawingPath>& info);

class ModelPaths : public ::testing::TestWithParam<DrawingPath> {
 protected:
  static constexpr int kSize = 64;

  ModelPaths();
  ~ModelPaths() override;
  void SetUp() override;
  void TearDown() override;

  bool OnD3D11() const { return GetParam() == DrawingPath::D3D11; }
  bool OnD3D9() const { return !OnD3D11(); }
  /// Drawn through model shaders: Direct3D 11, or Direct3D 9 with them.
  bool Shaders() const { return GetParam() != DrawingPath::D3D9FixedFunction; }
  /// Lit by the fixed-function stages: every list without shaders, and free-bone lists, which Direct3D 9 blends on
  /// the CPU, with them.
  bool FixedFunctionLit(uint16_t kind) const {
    return GetParam() == DrawingPath::D3D9FixedFunction ||
           (GetParam() == DrawingPath::D3D9Shaders && kind == kModelVertexSkinFree);
  }

  /// A graph of `width` x `height` texels (0xAARRGGBB, row 0 on top) whose texture this fixture made.
  HandleValue MakeGraph(int width, int height, const std::vector<uint32_t>& texels);
  /// Red, green, blue and yellow quarters.
  HandleValue Checker() { return MakeGraph(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}); }

  /// The camera of the graphics core and of the device at `eye`, looking at `target` through the fixture's view.
  void Camera(const float (&eye)[3], const float (&target)[3]);
  /// The device's own view and projection, as a caller that sets them directly leaves them.
  void DeviceTransforms(const Matrix4& view, const Matrix4& projection);

  /// Turns lighting on and adds `light` to what the device lights by: a handle of the graphics core's light table on
  /// Direct3D 9, the next device slot on Direct3D 11. -1 on failure.
  int AddLight(const LIGHTPARAM& light);
  /// A directional light shining along +z, from behind the camera onto what faces it, of the given colours and no
  /// ambient.
  int LightFromBehindTheCamera(const float (&diffuse)[3], const float (&specular)[3] = {0, 0, 0});
  /// Every light added so far gone; lighting stays as it is.
  void ClearLights();

  /// Builds the model, its buffers, and draws it once.
  HandleValue Draw(const ModelSpec& spec, HandleValue* baseOut = nullptr);
  /// Clears the screen and draws `model` again.
  void Redraw(HandleValue model);
  void Clear();
  /// Draw calls the back end issued so far.
  int64_t DrawCount() const;

  /// The screen as 0xRRGGBBAA words, row 0 on top.
  std::vector<uint32_t> Pixels();
  /// The pixel where a world point lands, and its red channel.
  static uint32_t At(const std::vector<uint32_t>& pixels, const float (&point)[3]);
  static uint32_t RedAt(const std::vector<uint32_t>& pixels, const float (&point)[3]) {
    return At(pixels, point) >> 24;
  }

  // Direct3D 9 only.
  /// The device's states as the back end sets them at every device start, and the fixture's camera.
  void DeviceStates();
  /// The shader variants follow the lights, as the back end works them out after every light change.
  void Select();
  /// Model shaders made so far: with shaders every scene here draws through them.
  static int ModelShadersMade();

  // The screen: the Direct3D 11 render target and its view, or the Direct3D 9 back buffer.
  ID3D11Texture2D* target_ = nullptr;
  ID3D11RenderTargetView* view_ = nullptr;
  IDirect3DSurface9* back_ = nullptr;

 private:
  struct Textures;
  void SetUpD3D11();
  void SetUpD3D9();
  void TearDownD3D11();
  void TearDownD3D9();

  ::test::XDisplay x_{kSize, kSize};
  std::unique_ptr<Textures> textures_;
  std::vector<int> lights_;
  bool started_ = false;
  int pictures_ = 0;
};

}  // namespace ReZev::model_test
