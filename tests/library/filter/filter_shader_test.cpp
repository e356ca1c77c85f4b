// The filter shaders run straight on the GPU service: a texture in, one pass drawn into a target, the target read
// back, and the result held against the software body of the same filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/filter/filter_shaders.h"
#include "library/filter/graph_filter.h"
#include "library/filter/shader_constants.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/image/image_tables.h"
#include "platform/gpu/gpu.h"
#include "support/files.h"
#include "support/x_display.h"
#include "tests/library/filter/filter_pixels.h"

namespace ReZev {
namespace {

using namespace filter_test;

namespace gpu = platform::gpu;

// The GLSL the back ends make of a descriptor: its defines before the template.
std::string Source(const std::string& descriptor) {
  // A descriptor is a template name followed by NAME=value words. "filter.ps BLEND=1 PMA=1" loads
  // the template filter.ps and puts "#define BLEND 1" and "#define PMA 1" above its text. The
  // #version line has to come first, because GLSL accepts nothing but comments and white space
  // before it.
  std::istringstream words(descriptor);
  std::string name, word, out = "#version 330 core\n";
  words >> name;
  while (words >> word) {
    // Each word after the name must contain an '='. Without one, find returns npos, npos + 1 wraps
    // to 0, and the word would be defined as itself.
    const size_t equals = word.find('=');
    out += "#define " + word.substr(0, equals) + " " + word.substr(equals + 1) + "\n";
  }
  const char* body = FilterShaderTemplateSource(name);
  // For a template that is not found the whole string is dropped, version line and defines
  // included, so that Program can detect the case with empty().
  return body ? out + body : std::string();
}

// Owns the GPU service for the length of one test. Texture and Program record what they create and
// TearDown destroys it, so tests never release anything. One constant buffer and one vertex buffer
// serve the whole test, and Draw rewrites both before it draws.
class FilterShader : public ::testing::Test {
 protected:
  // The steps depend on each other: the display must run before the context opens, and the context
  // must be open before the buffers are created. A failed or skipped SetUp means that the test
  // body does not run.
  void SetUp() override {
    if (!x_.Ok()) {
      // Where the environment demands an X server, its absence is a failure. Elsewhere the test is
      // skipped, so a machine without a display still gets a usable run.
      if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    ASSERT_TRUE(gpu::Open()) << "no OpenGL 3.3 core context";
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    // The buffer is as large as the complete values array, because Draw uploads that array in one
    // piece whatever part a shader reads.
    constants_ = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof(FilterPassConstants::values), {});
    vertices_ = gpu::CreateBuffer(gpu::BufferKind::Vertex, sizeof(Vertex) * 4, {});
    ASSERT_GE(constants_, 0);
    ASSERT_GE(vertices_, 0);
  }
  // googletest calls this even when SetUp failed or skipped, so it must cope with a service that
  // was never opened and with handles still at -1.
  void TearDown() override {
    for (int program : programs_) gpu::DestroyProgram(program);
    for (int texture : textures_) gpu::DestroyTexture(texture);
    // The program and texture lists are simply empty after an early end, but the two buffer
    // handles would be -1, hence the check.
    if (gpu::IsOpen()) {
      gpu::DestroyBuffer(constants_);
      gpu::DestroyBuffer(vertices_);
    }
    gpu::Close();
  }

  // The memory layout is repeated by the attributes in Draw: the position at byte 0, the four
  // coordinate pairs at 8, 16, 24 and 32, 40 bytes in all. A change here has to be made there too.
  struct Vertex {
    float x, y;
    float uv[4][2];
  };

  // The pixels must hold width * height entries without row padding. Bgra8 matches the byte order
  // of Pixels in memory, so nothing is converted. The checks are EXPECT because the fatal ASSERT
  // forms need a function that returns void.
  int Texture(const Pixels& pixels, int width, int height) {
    const int texture = gpu::CreateTexture({.format = gpu::Format::Bgra8, .width = width, .height = height});
    EXPECT_GE(texture, 0);
    EXPECT_TRUE(gpu::Upload(texture, 0, {0, 0, width, height}, std::as_bytes(std::span(pixels)), width * 4));
    textures_.push_back(texture);
    return texture;
  }
  // Reads from (0, 0) with tightly packed rows, so the result can go straight to Crop or Distance
  // with the same width.
  Pixels ReadBack(int texture, int width, int height) {
    Pixels out(static_cast<size_t>(width) * height);
    EXPECT_TRUE(gpu::Read(texture, {0, 0, width, height}, std::as_writable_bytes(std::span(out)), width * 4));
    return out;
  }

  // Compiles the pixel shader of the descriptor with the shared vertex shader, anew on each call.
  // The bindings fix what Draw relies on: the constants in slot 0 and tex0 to tex2 in texture
  // slots 0 to 2.
  int Program(const std::string& descriptor) {
    const std::string vertex = Source(kFilterVertexDescriptor), pixel = Source(descriptor);
    EXPECT_FALSE(pixel.empty()) << descriptor;
    const int program = gpu::CreateProgram(vertex.c_str(), pixel.c_str());
    EXPECT_GE(program, 0) << descriptor;
    // Leaves before the bindings and before the handle is recorded, so that TearDown never gets a
    // program that was not built.
    if (program < 0) return -1;
    (void)gpu::BindUniformBlock(program, "PSCB3", 0);  // A program that reads no such block has nothing to bind.
    // A program that samples no such texture has nothing to bind.
    for (int slot = 0; slot < 3; ++slot) (void)gpu::BindSampler(program, ("tex" + std::to_string(slot)).c_str(), slot);
    programs_.push_back(program);
    return program;
  }

  /// Draws the quad (x1, y1)-(x2, y2) of `target` (targetWidth x targetHeight) with the program, the corners'
  /// texture coordinates given per pair as (left, top, right, bottom).
  void Draw(int program, int target, int targetWidth, int targetHeight, const float (&quad)[4],
            const std::vector<std::array<float, 4>>& pairs, const FilterPassConstants& constants,
            std::array<int, 3> textures, bool linear = false) {
    // Zero-initialised, so coordinate pairs that the caller does not give reach the shader as 0
    // and not as leftover memory.
    Vertex v[4]{};
    // Bit 0 of i selects right and bit 1 selects bottom, which gives top left, top right, bottom
    // left, bottom right: the order a triangle strip needs to cover the rectangle with two
    // triangles.
    for (int i = 0; i < 4; ++i) {
      const float px = i & 1 ? quad[2] : quad[0], py = i & 2 ? quad[3] : quad[1];
      // Maps pixels to clip space, 0 to -1 and the full width to 1. In a target 40 pixels wide, x
      // = 10 becomes 10 / 40 * 2 - 1 = -0.5.
      v[i].x = px / static_cast<float>(targetWidth) * 2 - 1;
      // The same mapping with the sign turned, because pixel rows count downwards while clip space
      // y points up: row 0 becomes 1 and the lower edge -1.
      v[i].y = -(py / static_cast<float>(targetHeight) * 2 - 1);
      for (size_t p = 0; p < pairs.size() && p < 4; ++p) {
        v[i].uv[p][0] = i & 1 ? pairs[p][2] : pairs[p][0];
        v[i].uv[p][1] = i & 2 ? pairs[p][3] : pairs[p][1];
      }
    }
    // A fatal failure in here returns from Draw only. The calling test goes on and may report a
    // wrong picture as a consequence.
    ASSERT_TRUE(gpu::UpdateBuffer(vertices_, 0, std::as_bytes(std::span(v))));
    ASSERT_TRUE(gpu::UpdateBuffer(constants_, 0, std::as_bytes(std::span(constants.values))));
    gpu::DrawState state;
    state.program = program;
    state.target = target;
    state.viewport = {0, 0, targetWidth, targetHeight};
    // Callers put -1 in the slots they do not use. Sampling is nearest unless `linear` is set, and
    // the tests here leave it off, since blending between neighbouring texels would spoil a
    // comparison of bytes.
    for (int slot = 0; slot < 3; ++slot) {
      state.textures[static_cast<size_t>(slot)] = textures[static_cast<size_t>(slot)];
      state.sampling[static_cast<size_t>(slot)].linear = linear;
    }
    state.constants[0] = constants_;
    gpu::VertexLayout layout;
    layout.buffer = vertices_;
    layout.stride = sizeof(Vertex);
    // The vertex shader takes its position from location 0 and its coordinate pairs from locations
    // 3 to 6. Locations 1 and 2 are not set here.
    layout.attributes[0] = {true, gpu::AttributeType::Float, 2, 0};
    for (int p = 0; p < 4; ++p)
      layout.attributes[static_cast<size_t>(3 + p)] = {true, gpu::AttributeType::Float, 2, 8 + 8 * p};
    ASSERT_TRUE(gpu::Draw(state, layout, {gpu::Topology::TriangleStrip, 0, 4}));
  }

  /// One filter pass as the frame draws it: the rectangle of the request read from the pass source, written at
  /// (destX, destY) of the pass destination, the second texture's coordinates over its whole texture.
  void Pass(const std::string& shader, const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args, int source,
            int sourceWidth, int sourceHeight, int destination, int destWidth, int destHeight, int second = -1,
            const FilterPassTextures* extra = nullptr) {
    // An unknown shader name yields an empty descriptor, so a misspelt name stops here and not as
    // a compile error later.
    const std::string descriptor = FilterShaderDescriptor(shader);
    ASSERT_FALSE(descriptor.empty()) << shader;
    const int program = Program(descriptor);
    ASSERT_GE(program, 0);
    // Works on a copy of the caller's values and then fills in the source size, so callers set
    // only what concerns the second texture or the image.
    FilterPassTextures textures = extra ? *extra : FilterPassTextures{};
    textures.sourceWidth = sourceWidth, textures.sourceHeight = sourceHeight;
    // The rectangle to read depends on the pass as well as on the request, so info.passIndex must
    // be set before the call. It comes in pixels and is divided by the texture size below to give
    // coordinates from 0 to 1.
    const PassRect r = GraphFilterPassSourceRect(info);
    const float w = static_cast<float>(sourceWidth), h = static_cast<float>(sourceHeight);
    // Divides the size drawn but not the size read: a 32 x 16 rectangle at factor 4 covers 8 x 4
    // pixels of the destination. It must not be 0.
    const int d = info.factor;
    const float quad[4] = {static_cast<float>(info.destX), static_cast<float>(info.destY),
                           static_cast<float>(info.destX + (info.x2 - info.x1) / d),
                           static_cast<float>(info.destY + (info.y2 - info.y1) / d)};
    // Both coordinate pairs get the same values. In the blend tests, where the two textures are of
    // equal size, the shader therefore reads the same pixel of each.
    const std::array<float, 4> first{r.x1 / w, r.y1 / h, r.x2 / w, r.y2 / h};
    Draw(program, destination, destWidth, destHeight, quad, {first, first},
         MakeFilterPassConstants(info, args, textures), {source, second, -1});
  }

  // x2 and y2 are exclusive: (3, 2) to (30, 21) is 27 x 19 pixels. The fields not set here keep
  // their defaults, so tests with several passes, a factor or a blend set those afterwards.
  static GRAPHFILTERINFO Request(int type, int x1, int y1, int x2, int y2, int destX, int destY) {
    GRAPHFILTERINFO info;
    info.type = type;
    info.x1 = x1, info.y1 = y1, info.x2 = x2, info.y2 = y2;
    info.destX = destX, info.destY = destY;
    return info;
  }

  // As a member it exists before SetUp runs and is destroyed after TearDown, so the display
  // outlives the GPU service that draws on it.
  test::XDisplay x_{64, 64};
  int constants_ = -1, vertices_ = -1;
  std::vector<int> programs_, textures_;
};

constexpr int kWidth = 37, kHeight = 23;  // odd sizes, so that no row or column lines up by chance
constexpr int kTargetWidth = 41, kTargetHeight = 29;
// The four channels differ from each other and none is 0 or 255, so an overwritten, cleared or
// swapped pixel shows up.
constexpr uint32_t kBackground = 0x80402010u;

// `values` and `reals` are laid out as in GRAPHFILTERARGS, index for index, so a case has to fill
// unused leading places with 0. hsbKind is 0 to shift the hue and 1 to replace it.
struct FilterCase {
  const char* label;
  int type;
  std::vector<int> values;
  std::vector<float> reals;
  int hsbKind = 0;
};

// The lists are copied without a bounds check and must fit the arrays of GRAPHFILTERARGS. `count`
// counts the integer values alone. The premultiplied flag follows from the type, so a case cannot
// contradict itself there.
GRAPHFILTERARGS Arguments(const FilterCase& c) {
  GRAPHFILTERARGS args;
  args.premultiplied = c.type >= kFilterBrightClipPma;
  args.hsbKind = c.hsbKind;
  std::copy(c.values.begin(), c.values.end(), args.values);
  std::copy(c.reals.begin(), c.reals.end(), args.reals);
  args.count = static_cast<int>(c.values.size());
  return args;
}

// The software body of a one-pass filter on plain images.
void Soft(const FilterCase& c, const GRAPHFILTERARGS& args, PixelView in, PixelView out) {
  const int* v = args.values;
  const float* f = args.reals;
  const bool pma = args.premultiplied != 0;
  // Packs four floats in the order red, green, blue, alpha into 0xAARRGGBB. Bytes are truncated,
  // not rounded: {0, 0.5, 1, 0.25} gives 0, 127, 255 and 63, hence 0x3F007FFF.
  const auto colour = [](const float* rgba) {
    const auto byte = [](float x) { return static_cast<uint32_t>(std::clamp(static_cast<int>(x * 255), 0, 255)); };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
  };
  // Premultiplied types are moved down by the fixed offset between the two groups, so one label
  // serves both forms and `pma` carries the difference.
  switch (c.type >= kFilterBrightClipPma ? c.type - kFilterPremultipliedOffset : c.type) {
    case kFilterMono:
      return SoftMono(in, out, f[0], f[1]);
    case kFilterBrightClip:
      // Here v[0] == 5 means "greater" and another value "less", v[2] is the fill flag and f[4] to
      // f[7] the fill colour. The threshold is taken from f[1]; the cases repeat it in values[1].
      return SoftBrightClip(in, out, v[0] == 5, f[1], v[2] != 0, v[2] != 0 ? colour(&f[4]) : 0, pma);
    case kFilterBrightnessScale:
      return SoftBrightnessScale(in, out, v[0], v[1], pma);
    case kFilterHsb:
      // The three amounts start at f[1]. f[0] is not read, which is why the hue cases begin their
      // reals with a 0.
      return SoftHsb(in, out, args.hsbKind, f[1], f[2], f[3], pma);
    case kFilterInvert:
      return SoftInvert(in, out, pma);
    case kFilterLevel:
      return SoftLevel(in, out, f[0], f[1], f[2], f[3], f[4], pma);
    case kFilterTwoColor:
      return SoftTwoColor(in, out, f[0], colour(&f[1]), colour(&f[5]), pma);
    case kFilterReplacement:
      return SoftReplacement(in, out, static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), pma);
    case kFilterPremultipliedAlpha:
      return SoftPremultipliedAlpha(in, out);
    case kFilterInterpolatedAlpha:
      return SoftInterpolatedAlpha(in, out);
    default:
      // Makes a case whose type has no branch fail by name. Without it the output would keep the
      // background and the mismatch would look like a shader error.
      FAIL() << "no software body in this test for " << c.label;
  }
}

TEST_F(FilterShader, EveryOnePassFilterGivesTheSoftwareBodysBytesAtAnOffset) {
  // Replacement finds a colour that occurs in the image, so that both of its branches run.
  Pixels source = Noise(kWidth, kHeight, 7);
  // The last index is 39 * 13 = 507, inside the 37 * 23 = 851 pixels.
  for (int i = 0; i < 40; ++i) source[static_cast<size_t>(i * 13)] = 0xC0336699u;
  // Both colours are too large for a signed int. The casts keep the 32 bits, and Soft casts them
  // back to the same unsigned values.
  const int replaceTarget = static_cast<int>(0xC0336699u), replaceWith = static_cast<int>(0x7F10E020u);
  // Apart from ordinary settings the list holds edge cases: brightness bounds in reverse order, a
  // level input range from 120 to 120 whose width of 0 cannot be divided by, and a brightness of
  // 150 that drives colours past white.
  const std::vector<FilterCase> cases = {
      {"mono", kFilterMono, {}, {-23.5f, 31.0f}},
      {"clip less, fill", kFilterBrightClip, {2, 100, 1}, {0, 100, 0, 0, 0.2f, 0.4f, 0.6f, 0.8f}},
      {"clip greater, keep", kFilterBrightClip, {5, 140, 0}, {0, 140}},
      {"clip greater, fill, premultiplied", kFilterBrightClipPma, {5, 90, 1}, {0, 90, 0, 0, 1, 0.5f, 0.25f, 0.5f}},
      {"brightness scale", kFilterBrightnessScale, {40, 200}, {}},
      {"brightness scale, reversed", kFilterBrightnessScalePma, {200, 40}, {}},
      {"hue shift", kFilterHsb, {0}, {0, 75, 30, -20}, 0},
      {"hue replaced, premultiplied", kFilterHsbPma, {1}, {0, 200, -40, 35}, 1},
      {"hue shift, brightness beyond white", kFilterHsb, {0}, {0, -170, 100, 150}, 0},
      {"invert", kFilterInvert, {}, {}},
      {"invert, premultiplied", kFilterInvertPma, {}, {}},
      {"level", kFilterLevel, {}, {30, 220, 1.7f, 10, 240}},
      {"level, empty input range", kFilterLevelPma, {}, {120, 120, 1.0f, 20, 230}},
      {"two colours", kFilterTwoColor, {}, {110, 1, 0, 0, 1, 0, 0.5f, 1, 0.25f}},
      {"two colours, premultiplied", kFilterTwoColorPma, {}, {90, 0.2f, 0.4f, 0.6f, 0.5f, 1, 1, 0, 0.75f}},
      {"replacement", kFilterReplacement, {replaceTarget, replaceWith}, {}},
      {"replacement, premultiplied", kFilterReplacementPma, {replaceTarget, replaceWith}, {}},
      {"premultiply", kFilterPremultipliedAlpha, {}, {}},
      {"interpolate", kFilterInterpolatedAlpha, {}, {}},
  };
  const int input = Texture(source, kWidth, kHeight);
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Source corner (3, 2) and destination corner (5, 4) differ, so a shader that mixes up the two
    // offsets is caught. The 27 x 19 rectangle ends at (32, 23), inside the 41 x 29 target.
    const GRAPHFILTERINFO info = Request(c.type, 3, 2, 30, 21, 5, 4);
    const GRAPHFILTERARGS args = Arguments(c);
    const Pixels before(static_cast<size_t>(kTargetWidth) * kTargetHeight, kBackground);
    // Each case gets a fresh target, since a clip without fill leaves pixels as they were and
    // would otherwise show the result of the case before.
    const int target = Texture(before, kTargetWidth, kTargetHeight);
    // The name the frame hands the back end, on the newer back end.
    const char* shader = GraphFilterShaderName(2, info, args);
    ASSERT_NE(shader, nullptr);
    Pass(shader, info, args, input, kWidth, kHeight, target, kTargetWidth, kTargetHeight);

    // The software body works on images that begin at (0, 0), so the offsets are tested in the
    // drawn pass alone.
    Pixels in = Crop(source, kWidth, 3, 2, 27, 19);
    Pixels expected = Crop(before, kTargetWidth, 5, 4, 27, 19);  // what a clip without fill keeps
    Soft(c, args, View(in, 27, 19), View(expected, 27, 19));
    const Pixels got = ReadBack(target, kTargetWidth, kTargetHeight);
    EXPECT_EQ(Distance(Crop(got, kTargetWidth, 5, 4, 27, 19), expected), 0);
    // Nothing outside the rectangle is drawn.
    EXPECT_EQ(got[0], kBackground);
    EXPECT_EQ(got.back(), kBackground);
    // Row 4, column 4 is the pixel directly left of the rectangle's first one, so a quad one
    // column too wide fails here.
    EXPECT_EQ(got[static_cast<size_t>(4 * kTargetWidth + 4)], kBackground);
  }
}

TEST_F(FilterShader, TheTwoPassBlurInPlaceThroughAWorkTargetEqualsTheSoftwareBlur) {
  const Pixels source = Noise(kWidth, kHeight, 11);
  // Pairs each of the three kernel widths with its own strength. The width goes into values[0],
  // the strength into reals[1].
  for (const auto& [width, strength] : {std::pair{8, 1.5f}, std::pair{16, 9.0f}, std::pair{32, 40.0f}}) {
    SCOPED_TRACE(width);
    GRAPHFILTERINFO info = Request(kFilterGauss, 2, 1, 35, 22, 2, 1);
    info.passCount = 2;
    GRAPHFILTERARGS args;
    args.values[0] = width;
    args.reals[1] = strength;
    // Both the source of the first pass and the destination of the second, which is how a graph is
    // blurred in place.
    const int graph = Texture(source, kWidth, kHeight);
    // Pass 0 writes a power-of-two work target, pass 1 reads it there and writes the graph itself.
    const int work = Texture(Pixels(64 * 32, 0), 64, 32);
    // Pass draws at (destX, destY) in the work target too. The 33 x 21 pixels at (2, 1) end at
    // (35, 22), which fits into 64 x 32.
    info.passIndex = 0;
    // The name is asked for once and used for both passes. What differs between them is passIndex,
    // which acts through the source rectangle and the constants.
    const char* shader = GraphFilterShaderName(2, info, args);
    Pass(shader, info, args, graph, kWidth, kHeight, work, 64, 32);
    info.passIndex = 1;
    Pass(shader, info, args, work, 64, 32, graph, kWidth, kHeight);

    // The reference starts from the copy in memory, because by now the graph texture holds the
    // blurred picture.
    Pixels in = Crop(source, kWidth, 2, 1, 33, 21), expected(in.size());
    ASSERT_TRUE(SoftGauss(View(in, 33, 21), View(expected, 33, 21), width, strength));
    const Pixels got = ReadBack(graph, kWidth, kHeight);
    EXPECT_EQ(Distance(Crop(got, kWidth, 2, 1, 33, 21), expected), 0);
    EXPECT_EQ(got[0], source[0]);  // outside the rectangle
  }
}

TEST_F(FilterShader, AnOffsetTwoPassBlurReadsWhereItsFirstPassWrote) {
  const Pixels source = Opaque(Noise(kWidth, kHeight, 5));
  // The request reads at (0, 0) but writes at (9, 6). In the in-place test the two corners are
  // equal, so a second pass that looked for its input at the source corner would go unnoticed
  // there.
  GRAPHFILTERINFO info = Request(kFilterGauss, 0, 0, 20, 15, 9, 6);
  info.passCount = 2;
  GRAPHFILTERARGS args;
  args.values[0] = 8;
  args.reals[1] = 4.0f;
  const int graph = Texture(source, kWidth, kHeight);
  const int work = Texture(Pixels(64 * 32, 0), 64, 32);
  const int target =
      Texture(Pixels(static_cast<size_t>(kTargetWidth) * kTargetHeight, kBackground), kTargetWidth, kTargetHeight);
  const char* shader = "Gauss_08Pixel_PS.pso";
  info.passIndex = 0;
  Pass(shader, info, args, graph, kWidth, kHeight, work, 64, 32);
  info.passIndex = 1;
  Pass(shader, info, args, work, 64, 32, target, kTargetWidth, kTargetHeight);
  Pixels in = Crop(source, kWidth, 0, 0, 20, 15), expected(in.size());
  ASSERT_TRUE(SoftGauss(View(in, 20, 15), View(expected, 20, 15), 8, 4.0f));
  EXPECT_EQ(Distance(Crop(ReadBack(target, kTargetWidth, kTargetHeight), kTargetWidth, 9, 6, 20, 15), expected), 0);
}

// Back end 1 splits the hue filter into two passes. The colours in between are stored in a work
// texture with 8 bits per channel, and the result must still equal the one-step software body in
// every byte.
TEST_F(FilterShader, TheOlderBackEndsTwoHuePassesGiveWhatTheOnePassGives) {
  const Pixels source = Noise(kWidth, kHeight, 3);
  for (const bool pma : {false, true}) {
    SCOPED_TRACE(pma);
    GRAPHFILTERINFO info = Request(pma ? kFilterHsbPma : kFilterHsb, 0, 0, kWidth, kHeight, 0, 0);
    GRAPHFILTERARGS args;
    args.premultiplied = pma;
    args.reals[1] = -120, args.reals[2] = 45, args.reals[3] = -30;
    const int graph = Texture(source, kWidth, kHeight);
    const int work = Texture(Pixels(64 * 32, 0), 64, 32);
    const int target = Texture(Pixels(static_cast<size_t>(kWidth) * kHeight, 0), kWidth, kHeight);
    info.passCount = 2;
    info.passIndex = 0;
    // The name is asked for again in each pass, after passIndex has been set, because it may
    // depend on the pass.
    Pass(GraphFilterShaderName(1, info, args), info, args, graph, kWidth, kHeight, work, 64, 32);
    info.passIndex = 1;
    Pass(GraphFilterShaderName(1, info, args), info, args, work, 64, 32, target, kWidth, kHeight);
    Pixels in = source, expected(in.size());
    // The reference gets the same three amounts as args.reals[1] to [3]; a change to one place
    // must be made in the other.
    SoftHsb(View(in, kWidth, kHeight), View(expected, kWidth, kHeight), 0, -120, 45, -30, pma);
    EXPECT_EQ(Distance(ReadBack(target, kWidth, kHeight), expected), 0);
  }
}

TEST_F(FilterShader, DownScaleAveragesEachBlockAsTheSoftwareBodyDoes) {
  const Pixels source = Noise(kWidth, kHeight, 9);
  const int input = Texture(source, kWidth, kHeight);
  for (const int factor : {2, 4, 8}) {
    SCOPED_TRACE(factor);
    // The 32 x 16 rectangle divides evenly by all three factors, giving 16 x 8, 8 x 4 and 4 x 2
    // pixels. It starts at the odd corner (1, 3), so blocks must be counted from the rectangle's
    // corner and not from that of the texture.
    GRAPHFILTERINFO info = Request(kFilterDownScale, 1, 3, 1 + 32, 3 + 16, 2, 1);
    info.downScale = 1;
    info.factor = factor;
    GRAPHFILTERARGS args;
    const int target = Texture(Pixels(20 * 12, kBackground), 20, 12);
    Pass(GraphFilterShaderName(2, info, args), info, args, input, kWidth, kHeight, target, 20, 12);
    Pixels in = Crop(source, kWidth, 1, 3, 32, 16), expected(static_cast<size_t>(32 / factor) * (16 / factor));
    SoftDownScale(View(in, 32, 16), View(expected, 32 / factor, 16 / factor), factor);
    EXPECT_EQ(Distance(Crop(ReadBack(target, 20, 12), 20, 2, 1, 32 / factor, 16 / factor), expected), 0);
  }
}

TEST_F(FilterShader, EveryBlendTypeGivesTheSoftwareBlendsBytes) {
  const Pixels source = Noise(kWidth, kHeight, 21), blend = Noise(kWidth, kHeight, 22);
  const int input = Texture(source, kWidth, kHeight), second = Texture(blend, kWidth, kHeight);
  for (int type = 0; type < kGraphBlendTypeCount; ++type) {
    // The channel mix also needs selectors, which this loop does not supply. It is left out in
    // both its plain and its premultiplied form and has a test of its own.
    if (type == kGraphBlendRgbaMix || type == kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset) continue;
    SCOPED_TRACE(type);
    GRAPHFILTERINFO info = Request(type, 0, 0, kWidth, kHeight, 0, 0);
    // With this flag the type is a number among the blend types. The same number without it would
    // mean a filter.
    info.blend = 1;
    // A share of about 0.78 that both images contribute to. At 0 or 1 an error in the final mix
    // could stay hidden.
    info.ratio = 200 / 255.0f;
    GRAPHFILTERARGS args;
    args.premultiplied = type >= kGraphBlendPremultipliedOffset;
    const int target = Texture(Pixels(static_cast<size_t>(kWidth) * kHeight, 0), kWidth, kHeight);
    Pass(GraphFilterShaderName(2, info, args), info, args, input, kWidth, kHeight, target, kWidth, kHeight, second);
    Pixels in = source, with = blend, expected(in.size());
    SoftBlend(View(in, kWidth, kHeight), View(with, kWidth, kHeight), View(expected, kWidth, kHeight), type,
              info.ratio);
    // Soft light raises to a power in floats, which the GPU rounds its own way.
    const int base = type % kGraphBlendPremultipliedOffset;
    EXPECT_LE(Distance(ReadBack(target, kWidth, kHeight), expected), base == kGraphBlendSoftLight ? 1 : 0);
  }
}

// Does not go through Pass, because some mixes have a table index in place of a shader name and
// some need their two input textures exchanged.
TEST_F(FilterShader, TheChannelMixTakesEachChannelFromItsSelector) {
  const Pixels source = Noise(kWidth, kHeight, 31), blend = Noise(kWidth, kHeight, 32);
  const int input = Texture(source, kWidth, kHeight), second = Texture(blend, kWidth, kHeight);
  const int selectorSets[][4] = {{2, 1, 0, 3}, {3, 3, 3, 0}, {0, 1, 2, 7}, {6, 6, 6, 1}, {4, 1, 6, 3}};
  for (const auto& selectors : selectorSets) {
    // Shows the selectors as decimal digits in a failure message: {2, 1, 0, 3} prints 2103 and {0,
    // 1, 2, 7} prints 127.
    SCOPED_TRACE(selectors[0] * 1000 + selectors[1] * 100 + selectors[2] * 10 + selectors[3]);
    const ChannelMixShader choice = ChooseChannelMixShader(selectors, false);
    // The back end draws the swapped form with its textures exchanged.
    const std::string descriptor =
        choice.name.empty() ? ChannelMixDescriptor(choice.codeIndex) : FilterShaderDescriptor(choice.name);
    ASSERT_FALSE(descriptor.empty()) << choice.name << choice.codeIndex;
    const int program = Program(descriptor);
    GRAPHFILTERINFO info = Request(kGraphBlendRgbaMix, 0, 0, kWidth, kHeight, 0, 0);
    info.blend = 1;
    GRAPHFILTERARGS args;
    // The constants take the selectors that come with the choice, which belong to the possibly
    // exchanged textures. The software body below gets the original ones with the images in their
    // original order, and both must agree.
    std::copy_n(choice.selectors, 4, args.values);
    const int target = Texture(Pixels(static_cast<size_t>(kWidth) * kHeight, 0), kWidth, kHeight);
    const float quad[4] = {0, 0, kWidth, kHeight};
    const std::array<float, 4> whole{0, 0, 1, 1};
    Draw(program, target, kWidth, kHeight, quad, {whole, whole}, MakeFilterPassConstants(info, args, {}),
         {choice.swap ? second : input, choice.swap ? input : second, -1});
    Pixels in = source, with = blend, expected(in.size());
    SoftRgbaMix(View(in, kWidth, kHeight), View(with, kWidth, kHeight), View(expected, kWidth, kHeight), selectors);
    EXPECT_EQ(Distance(ReadBack(target, kWidth, kHeight), expected), 0);
  }
}

TEST_F(FilterShader, TheGradientMapReadsItsGradientWhereItLiesInItsTexture) {
  const Pixels source = Noise(kWidth, kHeight, 41);
  // A 200-pixel gradient placed at (30, 3) of a larger texture, as a graph may sit in its tile.
  Pixels texture(256 * 8, 0xFFFF00FFu);
  // The 200 gradient pixels have alpha 0x80 and the rest of the texture is opaque magenta, so a
  // read just beside the gradient gives a clearly wrong colour.
  for (int x = 0; x < 200; ++x)
    texture[static_cast<size_t>(3 * 256 + 30 + x)] = static_cast<uint32_t>(0x80000000u | (x * 1234567u & 0xFFFFFFu));
  const int input = Texture(source, kWidth, kHeight), gradient = Texture(texture, 256, 8);
  for (const bool reverse : {false, true}) {
    for (const bool pma : {false, true}) {
      SCOPED_TRACE(reverse * 10 + pma);
      GRAPHFILTERINFO info = Request(pma ? kFilterGradientMapPma : kFilterGradientMap, 0, 0, kWidth, kHeight, 0, 0);
      GRAPHFILTERARGS args;
      args.premultiplied = pma;
      args.values[1] = reverse;
      FilterPassTextures extra;
      // The position and width tell the shader where the gradient lies. The texture's own size of
      // 256 x 8 would not show that.
      extra.secondWidth = 200, extra.secondX = 30, extra.secondY = 3;
      const int target = Texture(Pixels(static_cast<size_t>(kWidth) * kHeight, 0), kWidth, kHeight);
      Pass(GraphFilterShaderName(2, info, args), info, args, input, kWidth, kHeight, target, kWidth, kHeight, gradient,
           &extra);
      uint32_t table[256];
      // Builds the 256-entry table the software body expects. Index i takes gradient pixel i * 200
      // / 256 rounded down: 128 takes pixel 100 and 255 takes pixel 199, so the last step stays
      // inside the gradient.
      for (int i = 0; i < 256; ++i) {
        uint32_t p = texture[static_cast<size_t>(3 * 256 + 30 + ((i * 200) >> 8))];
        // For premultiplied images the table colours are multiplied by their own alpha, which
        // itself stays unchanged. MulTable is filled by InitBaseImageModule, which SetUp calls.
        if (pma) {
          const uint8_t a = static_cast<uint8_t>(p >> 24);
          p = (p & 0xFF000000u) | static_cast<uint32_t>(MulTable[p >> 16 & 0xFF][a]) << 16 |
              static_cast<uint32_t>(MulTable[p >> 8 & 0xFF][a]) << 8 | MulTable[p & 0xFF][a];
        }
        // Reversing mirrors the finished table: the colour for 0 goes to entry 255. The rounding
        // is done before that, so it is the same in both directions.
        table[reverse ? 255 - i : i] = p;
      }
      Pixels in = source, expected(in.size());
      SoftGradientMap(View(in, kWidth, kHeight), View(expected, kWidth, kHeight), table, pma);
      EXPECT_EQ(Distance(ReadBack(target, kWidth, kHeight), expected), 0);
    }
  }
}

TEST_F(FilterShader, ColourFromLumaAndChromaMatchesTheSoftwareConversion) {
  constexpr int kW = 24, kH = 14;
  const Pixels luma = Noise(kW, kH, 51);
  struct Layout {
    int type, uw, uh;
  };
  // The chroma planes are 12 x 7, 6 x 14 and 24 x 7 for a 24 x 14 luma picture, so the two
  // directions are reduced independently. The last entry repeats 12 x 7 for the type whose output
  // is half as wide.
  for (const Layout& l : {Layout{kFilterY2uv1ToRgb, kW / 2, kH / 2}, Layout{kFilterY2uv1ToRgb, kW / 4, kH},
                          Layout{kFilterY2uv1ToRgb, kW, kH / 2}, Layout{kFilterY2uv1ToRgbRra, kW / 2, kH / 2}}) {
    SCOPED_TRACE(l.uw * 100 + l.uh);
    const Pixels chroma = Noise(l.uw, l.uh, 52);
    // The chroma graph sits at (4, 2) of a texture with room to spare.
    Pixels texture(32 * 32, 0xFF00FF00u);
    for (int y = 0; y < l.uh; ++y)
      for (int x = 0; x < l.uw; ++x)
        texture[static_cast<size_t>((y + 2) * 32 + x + 4)] = chroma[static_cast<size_t>(y * l.uw + x)];
    const bool right = l.type == kFilterY2uv1ToRgbRra;
    const int outWidth = right ? kW / 2 : kW - 3;
    // The first type starts at (3, 1), off the 2 x 2 grid of the chroma samples, so the first
    // output pixel lies in the middle of a block. The remaining picture is 21 x 13.
    GRAPHFILTERINFO info = Request(l.type, right ? 0 : 3, right ? 0 : 1, right ? kW / 2 : kW, kH, 0, 0);
    GRAPHFILTERARGS args;
    FilterPassTextures extra;
    extra.secondWidth = l.uw, extra.secondHeight = l.uh, extra.secondX = 4, extra.secondY = 2;
    extra.imageWidth = kW, extra.imageHeight = kH;
    const int input = Texture(luma, kW, kH), uv = Texture(texture, 32, 32);
    const int outHeight = right ? kH : kH - 1;
    const int target = Texture(Pixels(static_cast<size_t>(outWidth) * outHeight, 0), outWidth, outHeight);
    Pass(GraphFilterShaderName(2, info, args), info, args, input, kW, kH, target, outWidth, outHeight, uv, &extra);
    Pixels y = luma, c = chroma, expected(static_cast<size_t>(outWidth) * outHeight);
    // Number of luma pixels per chroma sample in one direction: 24 over 12 gives 2, 24 over 6
    // gives 4, 14 over 14 gives 1. Whatever is neither full nor half counts as a quarter, so a new
    // layout must keep to these three ratios.
    const auto scale = [](int full, int part) { return part == full ? 1 : part == full / 2 ? 2 : 4; };
    // Takes the uncropped planes together with the start point, because which chroma sample
    // belongs to a pixel depends on its place in the whole picture.
    SoftYuvToRgb(View(y, kW, kH), View(c, l.uw, l.uh), View(expected, outWidth, outHeight), info.x1, info.y1,
                 scale(kW, l.uw), scale(kH, l.uh), right);
    EXPECT_EQ(Distance(ReadBack(target, outWidth, outHeight), expected), 0);
  }
}

TEST_F(FilterShader, ChromaInsideTheSourceIsReadFromGreenAndRed) {
  // Y in blue, U in green, V in red: Y 0 with V 255 is red 178; the right half's red value becomes the alpha.
  const Pixels source = {0xFFFF8000u, 0xFF808080u, 0xFF8080FFu, 0xFFFF8010u};
  const int input = Texture(source, 4, 1);
  // In the last source pixel Y is 16 and V 255, so red is 16 + 178 = 194 = 0xC2. In the half-width
  // type output pixel 1 takes its colour from source pixel 1 and its alpha from the red of pixel
  // 3, which gives 0xC2808080.
  for (const auto& [type, width, expected] :
       {std::tuple{kFilterY2uv2ToRgb, 4, Pixels{0xFFB20000u, 0xFF808080u, 0xFFFFFFFFu, 0xFFC20010u}},
        std::tuple{kFilterY2uv2ToRgbRra, 2, Pixels{0xFFB20000u, 0xC2808080u}}}) {
    SCOPED_TRACE(type);
    GRAPHFILTERINFO info = Request(type, 0, 0, width, 1, 0, 0);
    GRAPHFILTERARGS args;
    FilterPassTextures extra;
    extra.imageWidth = 4, extra.imageHeight = 1;
    const int target = Texture(Pixels(static_cast<size_t>(width), 0), width, 1);
    // The chroma is part of the source here, so there is no second texture.
    Pass(GraphFilterShaderName(2, info, args), info, args, input, 4, 1, target, width, 1, -1, &extra);
    EXPECT_EQ(ReadBack(target, width, 1), expected);
  }
}

// The scalers against ImageMagick's resize with the matching filter, on an opaque picture enlarged 2.5 times.
TEST_F(FilterShader, TheScalersAreNearImageMagicksResize) {
  constexpr int kW = 16, kH = 12, kOutW = 40, kOutH = 30;
  const Pixels source = Opaque(Noise(kW, kH, 61));
  const int input = Texture(source, kW, kH);
  const test::TempFolder folder;
  std::vector<std::byte> rgb;
  // The raw format handed over has three bytes per pixel in the order red, green, blue. Alpha is
  // not passed on, which is why the source picture is opaque.
  for (uint32_t p : source)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::byte>(p >> shift & 0xFF));
  test::WriteFile(folder.Path() / "in.rgb", rgb);
  struct Scaler {
    int type;
    const char* magickFilter;
    int tolerance;
  };
  for (const Scaler& s : {Scaler{kFilterBicubic, "Catrom", 2}, Scaler{kFilterLanczos3, "Lanczos", 3}}) {
    SCOPED_TRACE(s.magickFilter);
    // Needs ImageMagick's convert command. The "!" forces exactly 40 x 30, and the sizes written
    // out here must match the constants above.
    test::RunCommand("convert -size 16x12 -depth 8 rgb:" + (folder.Path() / "in.rgb").string() + " -filter " +
                     s.magickFilter + " -resize 40x30! -depth 8 rgb:" + (folder.Path() / "out.rgb").string());
    const auto reference = test::ReadFile(folder.Path() / "out.rgb");
    // Fatal, because the loop below reads three bytes at a time and relies on a complete file.
    ASSERT_EQ(reference.size(), static_cast<size_t>(kOutW * kOutH * 3));
    Pixels expected;
    for (size_t i = 0; i < reference.size(); i += 3)
      expected.push_back(0xFF000000u | static_cast<uint32_t>(reference[i]) << 16 |
                         static_cast<uint32_t>(reference[i + 1]) << 8 | static_cast<uint32_t>(reference[i + 2]));

    GRAPHFILTERINFO info = Request(s.type, 0, 0, kW, kH, 0, 0);
    GRAPHFILTERARGS args;
    FilterPassTextures textures;
    // Pass would fill in the source size, but this test calls Draw directly and has to do it
    // itself.
    textures.sourceWidth = kW, textures.sourceHeight = kH;
    const auto vertices = s.type == kFilterBicubic ? MakeBicubicVertices(kOutW, kOutH, kW, kH, false)
                                                   : MakeLanczosVertices(kOutW, kOutH, kW, kH, false);
    const int program = Program(FilterShaderDescriptor(GraphFilterShaderName(2, info, args)));
    const int target = Texture(Pixels(kOutW * kOutH, 0), kOutW, kOutH);
    const float quad[4] = {0, 0, kOutW, kOutH};
    // The first coordinate pair of the corners is all the shaders read.
    const std::array<float, 4> first{vertices[0].uv[0][0], vertices[0].uv[0][1], vertices[3].uv[0][0],
                                     vertices[3].uv[0][1]};
    Draw(program, target, kOutW, kOutH, quad, {first}, MakeFilterPassConstants(info, args, textures), {input, -1, -1});
    // The tolerance is in steps of one channel out of 255, since two separate implementations of a
    // filter round differently.
    EXPECT_LE(Distance(ReadBack(target, kOutW, kOutH), expected), s.tolerance);
  }
}

TEST_F(FilterShader, InvertEqualsImageMagicksNegate) {
  const Pixels source = Noise(kWidth, kHeight, 71);
  const test::TempFolder folder;
  // In memory a pixel lies as blue, green, red, alpha, which is the order of the bgra format, so
  // the image can be written as it is and copied back below without conversion.
  test::WriteFile(folder.Path() / "in.bgra", std::as_bytes(std::span(source)));
  // The channel option keeps alpha out of the negation, as the filter does. The size in the text
  // must follow kWidth and kHeight.
  test::RunCommand("convert -size 37x23 -depth 8 bgra:" + (folder.Path() / "in.bgra").string() +
                   " -channel RGB -negate -depth 8 bgra:" + (folder.Path() / "out.bgra").string());
  const auto reference = test::ReadFile(folder.Path() / "out.bgra");
  // Fatal, because the copy below takes its length from the file and would run past `expected` if
  // the file were longer.
  ASSERT_EQ(reference.size(), source.size() * 4);
  Pixels expected(source.size());
  std::memcpy(expected.data(), reference.data(), reference.size());
  const int input = Texture(source, kWidth, kHeight);
  const int target = Texture(Pixels(source.size(), 0), kWidth, kHeight);
  const GRAPHFILTERINFO info = Request(kFilterInvert, 0, 0, kWidth, kHeight, 0, 0);
  Pass("Invert.pso", info, {}, input, kWidth, kHeight, target, kWidth, kHeight);
  EXPECT_EQ(ReadBack(target, kWidth, kHeight), expected);
}

TEST_F(FilterShader, TheFloatColourScaleMultipliesThenAdds) {
  const Pixels source = {0xFF804020u, 0x00FFFFFFu};
  const int input = Texture(source, 2, 1), target = Texture(Pixels(2, 0), 2, 1);
  GRAPHFILTERINFO info = Request(kFilterFloatColorScale, 0, 0, 2, 1, 0, 0);
  GRAPHFILTERARGS args;
  // Four factors for red, green, blue and alpha, followed by the four amounts added to them.
  const float values[8] = {0.5f, 1.0f, 2.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.5f};
  std::copy_n(values, 8, args.reals);
  Pass("FloatColorScale.pso", info, args, input, 2, 1, target, 2, 1);
  // red 128 / 2 + 64, green 64, blue 32 x 2, alpha 0 + 128; then white halved in red, doubled (held) in blue.
  EXPECT_LE(Distance(ReadBack(target, 2, 1), Pixels{0x80804040u, 0x80BFFFFFu}), 1);
}

TEST_F(FilterShader, EveryShaderFileAndChannelMixEntryBuilds) {
  const char* files[] = {"SSAO.pso",
                         "SSAO_Blur.pso",
                         "SSAO_MIX.pso",
                         "FloatColorScale.pso",
                         "Y2uv2ToRgb.pso",
                         "Y2uv1ToRgb_RRA.pso",
                         "RGBAMix_Base_PMA.pso",
                         "RGBAMix_SBSBSBBA.pso",
                         "Hsb_HSB_HLOCK_PMA.pso",
                         "BrightClipFillGreater_PMA.pso",
                         "GradientMapRev_PMA.pso",
                         "Level_PMA.pso"};
  // Checks compiling and linking alone; nothing is drawn. Program reports a failure as well, so a
  // broken shader appears with both its descriptor and its file name.
  for (const char* file : files) EXPECT_GE(Program(FilterShaderDescriptor(file)), 0) << file;
  for (int type = 0; type < kGraphBlendPremultipliedOffset; ++type) {
    GRAPHFILTERINFO info;
    info.blend = 1;
    info.type = type;
    // A blend type without a named shader returns null and is passed over.
    if (const char* name = GraphFilterShaderName(2, info, {})) {
      EXPECT_GE(Program(FilterShaderDescriptor(name)), 0) << name;
    }
  }
  // Samples the channel mix table, with 0 and 511 as its two ends: four selectors of four values
  // in two alpha forms make 512 entries.
  for (const int index : {0, 1, 255, 510, 511}) EXPECT_GE(Program(ChannelMixDescriptor(index)), 0) << index;
}

// Uses no fixture, since names and descriptors are plain strings. It therefore runs on machines
// without a display, too.
TEST(FilterShaderNames, EveryShaderNameOfEitherBackEndHasADescriptor) {
  for (const int system : {1, 2}) {
    for (int type = 0; type < kFilterTypeCount; ++type) {
      for (int pass = 0; pass < 3; ++pass) {
        GRAPHFILTERINFO info;
        info.type = type;
        info.passIndex = pass;
        // The down scale needs a factor that has a shader, while the other types are asked for at
        // factor 1.
        info.factor = type == kFilterDownScale ? 4 : 1;
        GRAPHFILTERARGS args;
        args.premultiplied = type >= kFilterBrightClipPma;
        // The first value means something different per filter: 5 is the "greater" comparison of a
        // clip, 16 a kernel width for the blur.
        args.values[0] = type == kFilterBrightClip || type == kFilterBrightClipPma ? 5 : 16;
        for (const int hsbKind : {0, 1}) {
          args.hsbKind = hsbKind;
          // Null is a valid answer for a combination that has no shader, for example a third pass.
          // What is tested is that a name, once given, can be turned into a descriptor.
          if (const char* name = GraphFilterShaderName(system, info, args)) {
            EXPECT_FALSE(FilterShaderDescriptor(name).empty()) << name;
          }
        }
      }
    }
    for (int type = 0; type < kGraphBlendTypeCount; ++type) {
      GRAPHFILTERINFO info;
      info.blend = 1;
      info.type = type;
      if (const char* name = GraphFilterShaderName(system, info, {})) {
        EXPECT_FALSE(FilterShaderDescriptor(name).empty()) << name;
      }
    }
  }
  EXPECT_TRUE(FilterShaderDescriptor("Nothing.pso").empty());
  // SX names no channel, so the whole name is refused and not partly translated.
  EXPECT_TRUE(FilterShaderDescriptor("RGBAMix_SRSGSXBA.pso").empty());
  // Each pair of letters is one selector, in the order red, green, blue, alpha: SG is 1 and BR is
  // 4, and the ending _PMA sets PMA=1.
  EXPECT_EQ(FilterShaderDescriptor("RGBAMix_SGSGSGBR_PMA.pso"),
            "filter.ps BLEND=1 PMA=1 SEL_R=1 SEL_G=1 SEL_B=1 SEL_A=4");
  // The index comes to 55. Its lowest bit is the premultiplied flag, and above it follow digits to
  // base 4 for alpha, blue, green and red: 55 = 27 * 2 + 1, and 27 is 0, 1, 2, 3 from red to
  // alpha.
  EXPECT_EQ(ChannelMixDescriptor((3 + (2 + (1 + 0 * 4) * 4) * 4) * 2 + 1),
            "filter.ps BLEND=1 PMA=1 SEL_R=0 SEL_G=1 SEL_B=2 SEL_A=3");
}

// Kinds other than 0 and 1 must give null on both back ends, so a caller has to check the name
// before using it. The values cover a negative kind, the first one past the valid pair and one
// further away.
TEST(FilterShaderNames, HueTypesOtherThanShiftAndReplaceHaveNoShader) {
  for (const int kind : {-1, 2, 7}) {
    GRAPHFILTERINFO info;
    info.type = kFilterHsb;
    GRAPHFILTERARGS args;
    args.hsbKind = kind;
    EXPECT_EQ(GraphFilterShaderName(1, info, args), nullptr) << kind;
    EXPECT_EQ(GraphFilterShaderName(2, info, args), nullptr) << kind;
  }
}

}  // namespace
}  // namespace ReZev
