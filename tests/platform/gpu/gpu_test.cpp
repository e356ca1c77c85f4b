/*
 * Runs the gpu service against a virtual X server and checks what it did by reading pixels back.
 * Textures, buffers and programs are integer handles, and a negative one means the request was
 * refused. The base fixture opens the service before each test and closes it afterwards, and a
 * derived one adds a program, a target and a triangle ready to draw. Tests with a window also
 * capture it through the X server, so the result is seen from outside the service too.
 */
#include "platform/gpu/gpu.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/window/window.h"
#include "support/x_display.h"

namespace {

namespace gpu = platform::gpu;

// gtest builds a new fixture for each test, so handles and cached state do not pass from one test
// to the next. The display is a member: it exists before SetUp runs and goes after TearDown, so
// the service closes while its X server is still there.
class Gpu : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine without an X server skips these tests, unless the setup says that one is required.
    // Then its absence counts as a failure, so the tests cannot drop out unnoticed.
    if (!x_.Ok()) {
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    // The software GL driver keeps blocks until exit that the leak checker can only name while the driver stays
    // loaded, so it is kept loaded.
    ::test::KeepSoftwareGlDriverLoaded();
    ASSERT_TRUE(gpu::Open()) << "no OpenGL 3.3 core context";
  }
  // gtest calls this after a skipped or failed SetUp as well, so Close can be reached without a
  // successful Open.
  void TearDown() override {
    // The counter points at a local variable of the test body, which is gone by now. It has to be
    // unhooked before Close can make any further calls.
    gpu::SetCallCounter(nullptr);
    gpu::Close();
  }

  // Reads level 0 as tightly packed rows of four bytes per pixel. A failed read is reported, and
  // the zero-filled buffer is returned.
  static std::vector<std::byte> ReadAll(int texture, int width, int height) {
    std::vector<std::byte> pixels(static_cast<size_t>(width) * height * 4);
    EXPECT_TRUE(gpu::Read(texture, {0, 0, width, height}, pixels, width * 4));
    return pixels;
  }
  // Packs the bytes with the first one highest, so the result reads as 0xRRGGBBAA on any machine:
  // FF 80 00 FF becomes 0xFF8000FF. Pixel (1, 2) of an image 4 wide starts at byte (2 * 4 + 1) * 4
  // = 36.
  static uint32_t PixelAt(const std::vector<std::byte>& rgba, int width, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>(rgba[at]) << 24 | static_cast<uint32_t>(rgba[at + 1]) << 16 |
           static_cast<uint32_t>(rgba[at + 2]) << 8 | static_cast<uint32_t>(rgba[at + 3]);
  }

  test::XDisplay x_{64, 64};
};

// A 5 x 3 image whose every byte differs, so that a turned, shifted or swizzled copy cannot pass.
std::vector<std::byte> Asymmetric(int width, int height, int pitch) {
  // Bytes beyond the pixels of a row keep the value 0xEE, which marks them as padding.
  std::vector<std::byte> pixels(static_cast<size_t>(pitch) * height, std::byte{0xEE});
  for (int y = 0; y < height; ++y) {
    // For 5 x 3 the rows hold 1 to 58, 65 to 122 and 129 to 186, in steps of 3. The ranges do not
    // meet, so no value repeats, and none equals the padding.
    for (int x = 0; x < width * 4; ++x) pixels[static_cast<size_t>(y) * pitch + x] = std::byte(y * 64 + x * 3 + 1);
  }
  return pixels;
}

TEST_F(Gpu, AnAsymmetricImageReadsBackExactlyWithRowZeroOnTop) {
  constexpr int kWidth = 5, kHeight = 3, kPitch = kWidth * 4 + 8;  // Padded rows.
  const int texture = gpu::CreateTexture({.format = gpu::Format::Rgba8, .width = kWidth, .height = kHeight});
  ASSERT_GE(texture, 0);
  const auto image = Asymmetric(kWidth, kHeight, kPitch);
  ASSERT_TRUE(gpu::Upload(texture, 0, {0, 0, kWidth, kHeight}, image, kPitch));
  // Filled with the padding value of the source, so comparing whole buffers also shows that Read
  // leaves the bytes between rows alone.
  std::vector<std::byte> back(image.size(), std::byte{0xEE});
  ASSERT_TRUE(gpu::Read(texture, {0, 0, kWidth, kHeight}, back, kPitch));
  EXPECT_EQ(back, image);

  // A part of it, at an offset.
  std::vector<std::byte> part(2 * 2 * 4);
  ASSERT_TRUE(gpu::Read(texture, {3, 1, 2, 2}, part, 8));
  for (int y = 0; y < 2; ++y) {
    // The part starts at column 3, which is byte 12, of row 1. Its byte x = 7 in row 1 is byte 2 *
    // 28 + 12 + 7 = 75 of the image.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(part[y * 8 + x], image[(1 + y) * kPitch + 12 + x]) << x << ',' << y;
  }

  // Blue-first pixels come back in their own order too.
  const int bgra = gpu::CreateTexture({.format = gpu::Format::Bgra8, .width = kWidth, .height = kHeight});
  ASSERT_TRUE(gpu::Upload(bgra, 0, {0, 0, kWidth, kHeight}, image, kPitch));
  ASSERT_TRUE(gpu::Read(bgra, {0, 0, kWidth, kHeight}, back, kPitch));
  EXPECT_EQ(back, image);
}

TEST_F(Gpu, TransfersOutsideTheTextureOrPastTheBufferAreRefused) {
  const int texture = gpu::CreateTexture({.width = 4, .height = 4});
  std::vector<std::byte> pixels(4 * 4 * 4);
  // In order: a negative origin, a right edge at 3 + 2 = 5 in a texture 4 wide, an empty width, a
  // buffer one byte short of 64, and a pitch of 12 for rows of 16 bytes.
  const struct {
    gpu::Rect rect;
    size_t size;
    int pitch;
  } kCases[] = {
      {{-1, 0, 2, 2}, pixels.size(), 16},    {{3, 0, 2, 2}, pixels.size(), 16}, {{0, 0, 0, 2}, pixels.size(), 16},
      {{0, 0, 4, 4}, pixels.size() - 1, 16}, {{0, 0, 4, 4}, pixels.size(), 12},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(gpu::Upload(texture, 0, c.rect, std::span(pixels).first(c.size), c.pitch)) << c.rect.x;
    EXPECT_FALSE(gpu::Read(texture, c.rect, std::span(pixels).first(c.size), c.pitch)) << c.rect.x;
  }
  // No such level, below, above or far above the chain: every transfer refuses it.
  const int other = gpu::CreateTexture({.width = 4, .height = 4});
  // The textures have one level, so 0 is the sole valid number.
  for (const int level : {-1, 1, 40}) {
    const gpu::Rect one{0, 0, 1, 1};
    EXPECT_FALSE(gpu::Upload(texture, level, one, pixels, 4)) << level;
    EXPECT_FALSE(gpu::ReadLayer(texture, level, 0, one, pixels, 4)) << level;
    EXPECT_FALSE(gpu::ClearLayer(texture, level, 0, &one, {})) << level;
    // The wrong level is tried on the source side first and then on the target side, with the
    // other side valid, so both have to be checked.
    EXPECT_FALSE(gpu::BlitLayer(texture, level, 0, one, other, 0, 0, one, false)) << level;
    EXPECT_FALSE(gpu::BlitLayer(texture, 0, 0, one, other, level, 0, one, false)) << level;
  }
}

// GL keeps an error until someone reads it: a call that answers by the error state must not take the error of an
// earlier, unrelated call for its own.
TEST_F(Gpu, AnErrorLeftPendingByAnEarlierCallFailsNoLaterCall) {
  const int source = gpu::CreateTexture({.width = 4, .height = 4});
  const int target = gpu::CreateTexture({.width = 4, .height = 4});
  ASSERT_GE(source, 0);
  ASSERT_GE(target, 0);
  const auto image = Asymmetric(4, 4, 16);
  std::vector<std::byte> back(image.size());
  const gpu::Rect whole{0, 0, 4, 4};
  // The order matters: the read comes after the upload and before the blit, so at the end its
  // buffer must hold the uploaded image.
  const std::vector<std::pair<const char*, std::function<bool()>>> kCalls = {
      {"create texture", [] { return gpu::CreateTexture({.width = 2, .height = 2}) >= 0; }},
      {"upload", [&] { return gpu::Upload(source, 0, whole, image, 16); }},
      {"read", [&] { return gpu::Read(source, whole, back, 16); }},
      {"blit", [&] { return gpu::Blit(source, whole, target, whole, false); }},
      {"create buffer", [] { return gpu::CreateBuffer(gpu::BufferKind::Vertex, 64, {}) >= 0; }},
  };
  for (const auto& [name, call] : kCalls) {
    // Reading an error clears it, so a new one is raised before each call.
    glEnable(0xFFFF);  // No such capability: GL records an invalid enum and goes on.
    EXPECT_TRUE(call()) << name;
  }
  EXPECT_EQ(back, image);
}

TEST_F(Gpu, ClearFillsOnlyItsRectangle) {
  const int target = gpu::CreateTexture({.width = 6, .height = 4});
  // A null rectangle clears the whole texture.
  ASSERT_TRUE(gpu::Clear(target, nullptr, {0, 0, 1, 1}));
  const gpu::Rect rect{1, 2, 3, 1};
  ASSERT_TRUE(gpu::Clear(target, &rect, {1, 0, 0, 1}));
  const auto pixels = ReadAll(target, 6, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The rectangle covers columns 1 to 3 of row 2. Counted from the bottom it would be row 1,
      // so a clear that mixed up the direction fails here.
      const bool inside = x >= 1 && x < 4 && y == 2;
      EXPECT_EQ(PixelAt(pixels, 6, x, y), inside ? 0xFF0000FFu : 0x0000FFFFu) << x << ',' << y;
    }
  }
  const gpu::Rect outside{5, 0, 2, 1};
  // The right edge would be 5 + 2 = 7 in a texture 6 wide. Such a clear is refused, not cut to
  // fit.
  EXPECT_FALSE(gpu::Clear(target, &outside, {}));
}

// y is negated because GL counts rows upwards while row 0 of these textures is the top. A vertex
// at y = 1 goes to clip y = -1 and so lands in row 0.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
out vec4 shade;
void main() {
  shade = colour;
  gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
})";
constexpr const char* kFragment = R"(#version 330 core
in vec4 shade;
out vec4 result;
void main() { result = shade; })";

// Two floats take 8 bytes, so the colour starts at offset 8 and the stride is 12. The attribute
// layout in GpuDraw spells out that offset and must change together with the fields.
struct Vertex {
  float x, y;
  uint8_t r, g, b, a;
};

// Leaves a complete, valid draw in state_ and layout_, so that a test changes just the part it is
// about.
class GpuDraw : public Gpu {
 protected:
  void SetUp() override {
    Gpu::SetUp();
    // A skip or a fatal failure in the base returns from the base function alone. Without this
    // check the code would go on to use a service that is not open.
    if (IsSkipped() || HasFatalFailure()) return;
    program_ = gpu::CreateProgram(kVertex, kFragment);
    ASSERT_GE(program_, 0);
    target_ = gpu::CreateTexture({.width = kSize, .height = kSize});
    ASSERT_GE(target_, 0);
    // Opaque black, so pixels the triangle misses read as 0x000000FF.
    ASSERT_TRUE(gpu::Clear(target_, nullptr, {0, 0, 0, 1}));
    // Top-left half of the target, in clip space with y up.
    const Vertex vertices[] = {{-1, 1, 255, 128, 0, 255}, {1, 1, 255, 128, 0, 255}, {-1, -1, 255, 128, 0, 255}};
    buffer_ = gpu::CreateBuffer(gpu::BufferKind::Vertex, sizeof vertices, std::as_bytes(std::span(vertices)));
    ASSERT_GE(buffer_, 0);
    state_.program = program_;
    state_.target = target_;
    state_.viewport = {0, 0, kSize, kSize};
    layout_.buffer = buffer_;
    layout_.stride = sizeof(Vertex);
    layout_.attributes[0] = {true, gpu::AttributeType::Float, 2, 0};
    // Normalised bytes reach the shader as 0 to 1, so 255, 128, 0 come back from an eight-bit
    // target as FF, 80, 00.
    layout_.attributes[1] = {true, gpu::AttributeType::UnsignedByteNormalised, 4, 8};
  }

  static constexpr int kSize = 8;
  int program_ = -1, target_ = -1, buffer_ = -1;
  gpu::DrawState state_;
  gpu::VertexLayout layout_;
};

TEST_F(GpuDraw, ATriangleLightsTheTopLeftHalfOfItsTarget) {
  ASSERT_TRUE(gpu::Draw(state_, layout_, {gpu::Topology::Triangles, 0, 3}));
  const auto pixels = ReadAll(target_, kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Pixel centres strictly above the diagonal from the bottom-left to the top-right corner.
      const bool inside = x + y < kSize - 1;
      // Pixels with x + y == 7, such as (3, 4), have their centres exactly on the slanted edge.
      // Whether they are lit depends on the rasteriser's rule for ties, so they are in neither
      // group and go unchecked.
      const bool outside = x + y > kSize - 1;
      if (inside) {
        EXPECT_EQ(PixelAt(pixels, kSize, x, y), 0xFF8000FFu) << x << ',' << y;
      }
      if (outside) {
        EXPECT_EQ(PixelAt(pixels, kSize, x, y), 0x000000FFu) << x << ',' << y;
      }
    }
  }
}

TEST_F(GpuDraw, AScissorAndAdditiveBlendReachThePixels) {
  ASSERT_TRUE(gpu::Clear(target_, nullptr, {0, 0, 0.5f, 1}));
  state_.scissor_enabled = true;
  // Covers just the pixels (0, 0) and (1, 0). The triangle also covers (2, 0) and (0, 1), so their
  // staying blue is the work of the scissor.
  state_.scissor = {0, 0, 2, 1};
  state_.blend = {true, gpu::BlendFactor::One, gpu::BlendFactor::One};
  ASSERT_TRUE(gpu::Draw(state_, layout_, {gpu::Topology::Triangles, 0, 3}));
  const auto pixels = ReadAll(target_, kSize, kSize);
  // One plus one adds the colours: FF8000FF over 000080FF gives FF8080FF, with alpha held at its
  // maximum. The clear value 0.5 is stored as 0x80.
  EXPECT_EQ(PixelAt(pixels, kSize, 0, 0), 0xFF8080FFu);
  EXPECT_EQ(PixelAt(pixels, kSize, 1, 0), 0xFF8080FFu);
  EXPECT_EQ(PixelAt(pixels, kSize, 2, 0), 0x000080FFu);  // Outside the scissor.
  EXPECT_EQ(PixelAt(pixels, kSize, 0, 1), 0x000080FFu);
}

TEST_F(GpuDraw, OnlyChangedStateIsSentAgain) {
  uint64_t calls = 0;
  gpu::SetCallCounter(&calls);
  const gpu::DrawRange range{gpu::Topology::Triangles, 0, 3};
  // Nothing has been sent before this draw, so it sets the starting point that the cases below are
  // measured from.
  ASSERT_TRUE(gpu::Draw(state_, layout_, range));
  EXPECT_GT(calls, 10u);  // Everything, the first time.

  // Each count is what differs from the draw just before. Changing a factor while blending is on
  // costs 2, the factors and the equations, since the switch stays as it was.
  const struct {
    const char* change;
    void (*apply)(gpu::DrawState&);
    uint64_t expected;
  } kCases[] = {
      {"nothing", [](gpu::DrawState&) {}, 0},
      {"viewport", [](gpu::DrawState& s) { s.viewport.width = 4; }, 1},
      {"blend on", [](gpu::DrawState& s) { s.blend.enabled = true; }, 3},  // Switch, factors, equations.
      {"blend factor", [](gpu::DrawState& s) { s.blend.target = gpu::BlendFactor::One; }, 2},
      {"sampling of one slot", [](gpu::DrawState& s) { s.sampling[2].linear = true; }, 1},
      {"scissor on", [](gpu::DrawState& s) { s.scissor_enabled = true; }, 2},  // Switch and rectangle.
  };
  for (const auto& c : kCases) {
    // Changes pile up in state_ and are not undone, so the order of the cases is part of the test.
    // The blend factor case relies on blending having been switched on by the case before it.
    c.apply(state_);
    calls = 0;
    ASSERT_TRUE(gpu::Draw(state_, layout_, range)) << c.change;
    EXPECT_EQ(calls, c.expected) << c.change;
  }
  // A clear in between leaves GL's state unknown, so the next draw sends it all.
  ASSERT_TRUE(gpu::Clear(target_, nullptr, {}));
  calls = 0;
  ASSERT_TRUE(gpu::Draw(state_, layout_, range));
  EXPECT_GT(calls, 10u);
}

TEST_F(GpuDraw, DrawsWithDeadOrMismatchedObjectsAreRefused) {
  gpu::DrawState bad = state_;
  // No program has this handle, as the fixture creates just one.
  bad.program = 99;
  EXPECT_FALSE(gpu::Draw(bad, layout_, {gpu::Topology::Triangles, 0, 3}));
  // Starts again from the valid state, so that the depth texture is the one thing wrong with the
  // next draw.
  bad = state_;
  // 4 x 4 is smaller than the 8 x 8 target, so some target pixels would have no depth. A larger
  // one is accepted, as the next test shows.
  bad.depth_target = gpu::CreateTexture({.format = gpu::Format::Depth16, .width = 4, .height = 4});
  ASSERT_GE(bad.depth_target, 0);
  EXPECT_FALSE(gpu::Draw(bad, layout_, {gpu::Topology::Triangles, 0, 3}));  // Not the target's size.
  gpu::VertexLayout indexed = layout_;
  // Names the vertex buffer as the index buffer and gives an index size of one byte.
  indexed.index_buffer = buffer_;
  indexed.index_bytes = 1;
  EXPECT_FALSE(gpu::Draw(state_, indexed, {gpu::Topology::Triangles, 0, 3}));
  // A range without vertices is refused, not taken as a draw that does nothing.
  EXPECT_FALSE(gpu::Draw(state_, layout_, {gpu::Topology::Triangles, 0, 0}));
}

// A depth buffer shared by targets of several sizes is larger than most of them; the triangle lies at depth 0.5.
TEST_F(GpuDraw, ALargerDepthTextureTestsTheTargetsPixels) {
  // The depth texture is 16 x 32 against a target of 8 x 8, so it differs in both directions and
  // in shape.
  const int depth = gpu::CreateTexture({.format = gpu::Format::Depth16, .width = 2 * kSize, .height = 4 * kSize});
  ASSERT_GE(depth, 0);
  state_.depth_target = depth;
  state_.depth_test = state_.depth_write = true;
  state_.depth_compare = gpu::Compare::Less;
  const gpu::DrawRange range{gpu::Topology::Triangles, 0, 3};
  // With Less, 0.5 fails against 0.25 and the target stays black, while it passes against 1.0 and
  // the triangle appears. The pair shows that the test is really made and really uses the cleared
  // value.
  for (const float cleared : {0.25f, 1.0f}) {
    ASSERT_TRUE(gpu::Clear(target_, nullptr, {0, 0, 0, 1}));
    // A depth texture takes its clear value from the first component of the colour.
    ASSERT_TRUE(gpu::Clear(depth, nullptr, {cleared, 0, 0, 0}));
    ASSERT_TRUE(gpu::Draw(state_, layout_, range)) << cleared;
    const auto pixels = ReadAll(target_, kSize, kSize);
    EXPECT_EQ(PixelAt(pixels, kSize, 0, 0), cleared < 0.5f ? 0x000000FFu : 0xFF8000FFu) << cleared;
  }
}

TEST_F(Gpu, FormatsAndStagesGlLacksAreRefused) {
  // Refusal shows as a negative handle. The cases go from formats to shapes: a cube face that is
  // not square, a volume with a depth format and a width of 0.
  EXPECT_LT(gpu::CreateTexture({.format = gpu::Format::Palette8, .width = 4, .height = 4}), 0);
  EXPECT_LT(gpu::CreateTexture({.format = gpu::Format::A4L4, .width = 4, .height = 4}), 0);
  EXPECT_LT(gpu::CreateTexture({.kind = gpu::TextureKind::Cube, .width = 4, .height = 2}), 0);
  EXPECT_LT(gpu::CreateTexture({.kind = gpu::TextureKind::Volume, .format = gpu::Format::Depth16}), 0);
  EXPECT_LT(gpu::CreateTexture({.width = 0, .height = 4}), 0);
  // The first two sources are those GpuDraw links successfully, so the refusal comes from the
  // third.
  EXPECT_LT(gpu::CreateProgram(kVertex, kFragment, "#version 330 core\nvoid main() {}"), 0);
  EXPECT_LT(gpu::CreateProgram(kVertex, "not a shader"), 0);
  // What GL has is made.
  EXPECT_GE(gpu::CreateTexture({.kind = gpu::TextureKind::Cube, .width = 4, .height = 4, .levels = 3}), 0);
  EXPECT_GE(gpu::CreateTexture({.kind = gpu::TextureKind::Volume, .width = 4, .height = 4, .depth = 4}), 0);
  EXPECT_GE(gpu::CreateTexture({.format = gpu::Format::Depth24S8, .width = 4, .height = 4}), 0);
}

TEST_F(Gpu, AMultisampleTargetReadsBackResolvedAndBlitsStretch) {
  const int many = gpu::CreateTexture({.kind = gpu::TextureKind::Multisample, .width = 4, .height = 4, .samples = 4});
  ASSERT_GE(many, 0);
  ASSERT_TRUE(gpu::Clear(many, nullptr, {0, 1, 0, 1}));
  // The samples of a pixel were cleared alike, so resolving them gives back exactly the same
  // colour.
  EXPECT_EQ(PixelAt(ReadAll(many, 4, 4), 4, 3, 3), 0x00FF00FFu);

  const int small = gpu::CreateTexture({.width = 2, .height = 1});
  const std::byte two[] = {std::byte{10}, std::byte{20}, std::byte{30}, std::byte{40},
                           std::byte{50}, std::byte{60}, std::byte{70}, std::byte{80}};
  ASSERT_TRUE(gpu::Upload(small, 0, {0, 0, 2, 1}, two, 8));
  const int large = gpu::CreateTexture({.width = 4, .height = 2});
  ASSERT_TRUE(gpu::Blit(small, {0, 0, 2, 1}, large, {0, 0, 4, 2}, false));
  const auto pixels = ReadAll(large, 4, 2);
  // Without filtering, the left texel fills columns 0 and 1 and the right one columns 2 and 3, in
  // both rows. Bytes 10, 20, 30, 40 read as 0A141E28. Filtering would mix the two at column 1.
  EXPECT_EQ(PixelAt(pixels, 4, 1, 1), 0x0A141E28u);
  EXPECT_EQ(PixelAt(pixels, 4, 2, 0), 0x323C4650u);
}

TEST_F(Gpu, ALostDeviceRefusesWorkUntilReopened) {
  const int texture = gpu::CreateTexture({.width = 2, .height = 2});
  ASSERT_GE(texture, 0);
  EXPECT_FALSE(gpu::DeviceLost());
  gpu::ForceDeviceLoss();
  EXPECT_TRUE(gpu::DeviceLost());
  EXPECT_LT(gpu::CreateTexture({.width = 2, .height = 2}), 0);
  // The handle was valid before the loss, so the refusal comes from the lost device.
  EXPECT_FALSE(gpu::Clear(texture, nullptr, {}));
  // A lost device is not revived in place: the service is closed and opened again, and new
  // textures are then made from scratch.
  gpu::Close();
  ASSERT_TRUE(gpu::Open());
  EXPECT_FALSE(gpu::DeviceLost());
  EXPECT_GE(gpu::CreateTexture({.width = 2, .height = 2}), 0);
}

}  // namespace

namespace {

TEST_F(Gpu, LayersOfCubeAndVolumeTexturesTakeUploadsWithinTheirBounds) {
  const int cube = gpu::CreateTexture({.kind = gpu::TextureKind::Cube, .width = 2, .height = 2});
  const int volume = gpu::CreateTexture({.kind = gpu::TextureKind::Volume, .width = 2, .height = 2, .depth = 3});
  const int flat = gpu::CreateTexture({.width = 2, .height = 2});
  ASSERT_GE(cube, 0);
  ASSERT_GE(volume, 0);
  const std::vector<std::byte> pixels(16, std::byte{7});
  // A cube has layers 0 to 5 and a volume of depth 3 has 0 to 2, so 6 and 3 are the first ones
  // past the end. A flat texture refuses a layered upload even for layer 0.
  const struct {
    int texture, layer;
    bool taken;
  } kCases[] = {{cube, 0, true},    {cube, 5, true},  {cube, 6, false}, {volume, 2, true},
                {volume, 3, false}, {flat, 0, false}, {cube, -1, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(gpu::UploadLayer(c.texture, 0, c.layer, {0, 0, 2, 2}, pixels, 8), c.taken) << c.texture << "/" << c.layer;
  }
  EXPECT_FALSE(gpu::UploadLayer(cube, 0, 0, {1, 1, 2, 2}, pixels, 8));  // Past the edge.
}

}  // namespace

namespace {

// Reads the window until `wanted` says yes, for at most a few seconds: the X server shows a frame when it gets to it.
template <typename Wanted>
bool WindowShows(const test::XDisplay& x, int width, int height, Wanted wanted) {
  // At most 100 tries with 50 ms between them, about five seconds. A frame that is already there
  // returns at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (wanted(x.CaptureRgb(platform::NativeWindowId(), width, height))) return true;
    SDL_Delay(50);
  }
  return false;
}

TEST_F(Gpu, AWindowMadeForTheGpuShowsATargetTheRightWayUpAndStillTakesSoftwarePictures) {
  constexpr int kWidth = 8, kHeight = 6;
  platform::WindowSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.gpu = true;
  ASSERT_TRUE(platform::OpenWindow(spec));
  void* window = platform::GpuPresentWindow();
  ASSERT_NE(window, nullptr);
  // Without a window there is nothing to present on, and the call must say so instead of failing
  // inside GL.
  EXPECT_FALSE(gpu::PresentOn(nullptr, 0, {{0, 0, 1, 1}, {0, 0, 1, 1}}));

  // Row 0, the top of the picture, red; the rest blue.
  const int target = gpu::CreateTexture({.width = kWidth, .height = kHeight});
  ASSERT_TRUE(gpu::Clear(target, nullptr, {0, 0, 1, 1}));
  const gpu::Rect top{0, 0, kWidth, 1};
  ASSERT_TRUE(gpu::Clear(target, &top, {1, 0, 0, 1}));
  ASSERT_TRUE(gpu::PresentOn(window, target, {{0, 0, kWidth, kHeight}, gpu::WindowArea(window)}));
  const auto red_on_top = [&](const std::vector<unsigned char>& rgb) {
    // The size is checked first, so an empty or short capture ends the expression before any index
    // is used. The last row starts at byte 5 * 8 * 3 = 120 with its blue at 122. An upside-down
    // picture would have blue first and fail.
    return rgb.size() == kWidth * kHeight * 3u && rgb[0] > 200 && rgb[2] < 50 &&
           rgb[(kHeight - 1) * kWidth * 3 + 2] > 200 && rgb[(kHeight - 1) * kWidth * 3] < 50;
  };
  EXPECT_TRUE(WindowShows(x_, kWidth, kHeight, red_on_top));

  // Software drawing still reaches the same window.
  const std::vector<uint32_t> green(kWidth * kHeight, 0xFF00FF00u);
  // The masks place red, green and blue in a 32-bit pixel, so 0xFF00FF00 is green. The picture
  // replaces the red and blue one, which makes a stale frame easy to tell from the new one.
  const platform::PixelSource source{green.data(), kWidth * 4, kWidth, kHeight, 32, 0xFF0000, 0xFF00, 0xFF};
  ASSERT_TRUE(platform::PresentPixels(source, {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, false,
                                      platform::ScaleFilter::Nearest));
  EXPECT_TRUE(WindowShows(x_, kWidth, kHeight, [&](const std::vector<unsigned char>& rgb) {
    return rgb.size() == kWidth * kHeight * 3u && rgb[1] > 200 && rgb[0] < 50;
  }));
  platform::CloseWindow();
}

// What the window shows, read through the service, as 0xRRGGBBAA.
std::vector<uint32_t> WindowPixels(void* window, int width, int height) {
  std::vector<std::byte> rgba(static_cast<size_t>(width) * height * 4);
  // An empty result stands for a refused read. Callers compare the size before they index it.
  if (!gpu::ReadWindow(window, {0, 0, width, height}, rgba, width * 4)) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // The same packing as PixelAt, so both can be compared with the same constants.
    pixels[i] = static_cast<uint32_t>(rgba[i * 4]) << 24 | static_cast<uint32_t>(rgba[i * 4 + 1]) << 16 |
                static_cast<uint32_t>(rgba[i * 4 + 2]) << 8 | static_cast<uint32_t>(rgba[i * 4 + 3]);
  }
  return pixels;
}

TEST_F(Gpu, APresentLandsInItsRectangleAndTheWindowKeepsWhatWasPaintedAroundIt) {
  constexpr int kWidth = 12, kHeight = 10;
  platform::WindowSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.gpu = true;
  ASSERT_TRUE(platform::OpenWindow(spec));
  void* window = platform::GpuPresentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gpu::WindowArea(window), (gpu::Rect{0, 0, kWidth, kHeight}));
  std::vector<std::byte> none(4);
  EXPECT_FALSE(gpu::ReadWindow(window, {0, 0, 1, 1}, none, 4));  // Nothing shown yet.

  // A 2 x 2 picture, each texel its own colour, shown from its right column into 2 x 4 pixels at (3, 2).
  const int picture = gpu::CreateTexture({.width = 2, .height = 2});
  // Red and green in the top row, blue and white below. The right column is therefore green over
  // white.
  const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(gpu::Upload(picture, 0, {0, 0, 2, 2}, std::as_bytes(std::span{texels}), 8));
  // The second strip goes past the left, right and bottom edges and comes down to columns 0 to 11
  // of rows 8 and 9. Unlike a clear of a texture, a window fill is cut and not refused.
  const gpu::Rect strips[] = {{0, 0, kWidth, 2}, {-5, 8, 100, 5}};  // The second is cut at the window's edges.
  ASSERT_TRUE(gpu::FillWindow(window, strips, {1, 1, 0, 1}));
  ASSERT_TRUE(gpu::PresentOn(window, picture, {{1, 0, 1, 2}, {3, 2, 2, 4}}));
  // Columns 1 and 2 are asked for, but the picture ends after column 1.
  EXPECT_FALSE(gpu::PresentOn(window, picture, {{1, 0, 2, 2}, {0, 0, 2, 2}}));  // Past the picture.

  auto pixels = WindowPixels(window, kWidth, kHeight);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  // Holds pixels by reference, so after the second read below it looks at the new picture without
  // being made again.
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kWidth + x)]; };
  constexpr uint32_t kYellow = 0xFFFF00FFu, kBlack = 0x000000FFu, kGreen = 0x00FF00FFu, kWhite = 0xFFFFFFFFu;
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(at(x, 1), kYellow) << x;
    EXPECT_EQ(at(x, 9), kYellow) << x;
  }
  // Column 1 of the picture is doubled both ways: its green texel fills rows 2 and 3, its white
  // one rows 4 and 5, in columns 3 and 4.
  for (int y = 2; y < 4; ++y) EXPECT_EQ(at(3, y), kGreen) << y;
  for (int y = 4; y < 6; ++y) EXPECT_EQ(at(4, y), kWhite) << y;
  // These pixels touch the picture on its left, right and lower sides. Nothing was painted there,
  // so they must be black.
  EXPECT_EQ(at(2, 3), kBlack);
  EXPECT_EQ(at(5, 3), kBlack);
  EXPECT_EQ(at(3, 6), kBlack);

  // A second present elsewhere leaves the first picture and the strips where they were, and the window system
  // shows the same pixels.
  ASSERT_TRUE(gpu::PresentOn(window, picture, {{0, 0, 2, 2}, {8, 2, 2, 2}}));
  pixels = WindowPixels(window, kWidth, kHeight);
  EXPECT_EQ(at(3, 2), kGreen);
  EXPECT_EQ(at(8, 2), 0xFF0000FFu);
  EXPECT_EQ(at(9, 3), kWhite);
  EXPECT_EQ(at(0, 0), kYellow);
  EXPECT_TRUE(WindowShows(x_, kWidth, kHeight, [&](const std::vector<unsigned char>& rgb) {
    if (rgb.size() != kWidth * kHeight * 3u) return false;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      // The capture has three bytes per pixel and no alpha, so FF is filled in to compare with the
      // opaque pixels read through the service.
      const uint32_t shown = static_cast<uint32_t>(rgb[i * 3]) << 24 | static_cast<uint32_t>(rgb[i * 3 + 1]) << 16 |
                             static_cast<uint32_t>(rgb[i * 3 + 2]) << 8 | 0xFF;
      if (shown != pixels[static_cast<size_t>(i)]) return false;
    }
    return true;
  }));
  platform::CloseWindow();
}

}  // namespace

namespace {

TEST_F(Gpu, LowerLevelsAndCubeFacesAreClearedAndReadOnTheirOwn) {
  const int mipped = gpu::CreateTexture({.width = 4, .height = 4, .levels = 2});
  ASSERT_TRUE(gpu::Clear(mipped, nullptr, {0, 0, 1, 1}));
  ASSERT_TRUE(gpu::ClearLayer(mipped, 1, 0, nullptr, {1, 0, 0, 1}));
  std::vector<std::byte> level1(2 * 2 * 4);
  // Level 1 of a 4 x 4 texture is 2 x 2, and rectangles are measured in the size of the level, not
  // of the texture.
  ASSERT_TRUE(gpu::ReadLayer(mipped, 1, 0, {0, 0, 2, 2}, level1, 8));
  EXPECT_EQ(PixelAt(level1, 2, 1, 1), 0xFF0000FFu);
  EXPECT_EQ(PixelAt(ReadAll(mipped, 4, 4), 4, 3, 3), 0x0000FFFFu);      // Level 0 keeps its own colour.
  EXPECT_FALSE(gpu::ReadLayer(mipped, 1, 0, {0, 0, 4, 4}, level1, 8));  // Larger than the level.
  // Two levels are numbered 0 and 1, so 2 is the first that does not exist.
  EXPECT_FALSE(gpu::ClearLayer(mipped, 2, 0, nullptr, {0, 0, 0, 0}));

  const int cube = gpu::CreateTexture({.kind = gpu::TextureKind::Cube, .width = 2, .height = 2});
  ASSERT_TRUE(gpu::ClearLayer(cube, 0, 4, nullptr, {0, 1, 0, 1}));
  ASSERT_TRUE(gpu::ClearLayer(cube, 0, 5, nullptr, {1, 1, 1, 1}));
  std::vector<std::byte> face(2 * 2 * 4);
  // Face 4 is read after face 5 was cleared to another colour, so a clear that hit the wrong face
  // or several faces would show.
  ASSERT_TRUE(gpu::ReadLayer(cube, 0, 4, {0, 0, 2, 2}, face, 8));
  EXPECT_EQ(PixelAt(face, 2, 0, 0), 0x00FF00FFu);
  EXPECT_FALSE(gpu::ClearLayer(cube, 0, 6, nullptr, {0, 0, 0, 0}));
}

}  // namespace
