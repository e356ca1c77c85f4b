// The graph functions of the library's face, called as any caller may call them: places, sizes, source rectangles,
// scales, angles, colours, blend modes, clip areas and draw targets at the ends of their ranges, on graphs, parts of
// graphs, render targets and the back screen, drawn in software. Whatever the values, no call reads or writes
// outside an image, and no call runs for long.
//
// The input: a byte picks each call, then one byte for each of its numbers says what that number becomes (see
// `Values`).
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/graphics/mem_img.h"
#include "library/image/base_image.h"
#include "library/image/image_savers.h"
#include "library/window/window_state.h"

namespace {

using namespace ReZev;

constexpr int kMostCalls = 48;            // Keeps one input short.
constexpr int64_t kMostPixels = 1 << 20;  // A graph the input makes holds at most this many.

constexpr std::array<int32_t, 32> kIntEdges = {INT32_MIN,
                                               INT32_MAX,
                                               0,
                                               -1,
                                               1,
                                               2,
                                               3,
                                               7,
                                               16,
                                               63,
                                               64,
                                               100,
                                               255,
                                               256,
                                               320,
                                               240,
                                               1000,
                                               32767,
                                               32768,
                                               -32768,
                                               -32769,
                                               65535,
                                               65536,
                                               INT32_MIN + 1,
                                               INT32_MAX - 1,
                                               1 << 30,
                                               -(1 << 30),
                                               1'000'000,
                                               -1'000'000,
                                               2'000'000'000,
                                               -2'000'000'000,
                                               16'777'216};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::array<double, 24> kDoubleEdges = {
    0.0,        -0.0, 1.0,   -1.0,         0.5,           2.0,   1e-30,   -1e-30,
    3.14159265, 1e6,  -1e6,  2147483648.0, -2147483649.0, 1e9,   -1e9,    1e18,
    -1e18,      1e30, -1e30, 1e300,        kInf,          -kInf, FLT_MAX, std::numeric_limits<double>::quiet_NaN()};

// Numbers drawn from the input: an edge of the range, a small value, or 32 bits of the input's own.
class Values {
 public:
  explicit Values(FuzzedDataProvider& in) : in_(in) {}

  int Int() {
    const uint8_t choice = in_.ConsumeIntegral<uint8_t>();
    if (choice < kIntEdges.size()) return kIntEdges[choice];
    if (choice < 128) return static_cast<int>(choice) - 64;  // Small values, either side of 0.
    if (choice < 160) return in_.ConsumeIntegral<int32_t>();
    return in_.ConsumeIntegralInRange(-400, 400);  // Around the screen.
  }
  double Double() {
    const uint8_t choice = in_.ConsumeIntegral<uint8_t>();
    if (choice < kDoubleEdges.size()) return kDoubleEdges[choice];
    if (choice < 64) return static_cast<double>(Int());
    if (choice < 96) return in_.ConsumeFloatingPoint<double>();
    return static_cast<double>(in_.ConsumeIntegralInRange(-4000, 4000)) / 10.0;
  }
  float Float() { return static_cast<float>(Double()); }
  uint32_t Colour() { return in_.ConsumeIntegral<uint32_t>(); }
  bool Bool() { return in_.ConsumeBool(); }

 private:
  FuzzedDataProvider& in_;
};

// The graphs the calls work on; a handle value of the input's own is one pick too.
class Graphs {
 public:
  void Add(HandleValue graph) {
    if (graph != -1) graphs_.push_back(graph);
  }
  HandleValue Pick(FuzzedDataProvider& in, Values& values) {
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    if (choice >= 240 || graphs_.empty()) return values.Int();
    return graphs_[choice % graphs_.size()];
  }
  void Forget(HandleValue graph) { std::erase(graphs_, graph); }
  void DeleteAll() {
    for (const HandleValue graph : graphs_) (void)DeleteGraphHandle(graph);  // Some are already gone: -1.
    graphs_.clear();
  }

 private:
  std::vector<HandleValue> graphs_;
};

bool Started() {
  static int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  if (SetUseHardwareDrawing(0) != 0) return false;
  (void)SetMainScreenSizeValue(320, 240);  // A store: always 0.
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  if (InitializeGraphics() != 0) return false;
  // What the graphics system holds is given back at the end, so that the leak check at exit sees only leaks.
  std::atexit([] { (void)TerminateGraphics(); });  // Ends what is there; always 0.
  return true;
}

// A graph of a size from the input, filled with a colour, or -1 where it is too large to be worth making here.
HandleValue MakeGraph(Values& values, bool target) {
  const int width = values.Int(), height = values.Int();
  if (width > 0 && height > 0 && int64_t{width} * height > kMostPixels) return -1;
  const HandleValue graph =
      target ? MakeRenderTargetGraph(width, height, values.Bool()) : MakeEmptyGraph(width, height, 0);
  if (graph != -1) (void)FillGraph(graph, values.Int(), values.Int(), values.Int(), values.Int());  // Any result.
  return graph;
}

// A mask file of 8 x 8, whose blue channel holds the mask's bytes, written by the library's own saver.
const char* MaskFile() {
  static const char* const name = [] {
    BASEIMAGE image{};
    if (CreateXRGB8BaseImage(8, 8, &image) == 0) {
      for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + ptrdiff_t{y} * image.pitch);
        for (int x = 0; x < 8; ++x) row[x] = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF);
      }
      (void)SaveBaseImageToBmp(u"fuzz_graph_calls_mask.bmp", &image);  // A file not written gives no mask.
      (void)ReleaseBaseImage(&image);                                  // Frees and clears the record; cannot fail.
    }
    return "fuzz_graph_calls_mask.bmp";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Started();
  if (!started) return 0;
  FuzzedDataProvider in(data, size);
  Values values(in);
  Graphs graphs;
  graphs.Add(MakeGraph(values, false));
  graphs.Add(MakeGraph(values, true));
  static const HandleValue mask = LoadMaskFromFile(MaskFile());

  // Every result is allowed: what matters is what the calls read, write and take.
  for (int call = 0; call < kMostCalls && in.remaining_bytes() > 0; ++call) {
    switch (in.ConsumeIntegralInRange(0, 27)) {
      case 0:
        (void)DrawGraphAt(values.Int(), values.Int(), graphs.Pick(in, values), values.Bool());
        break;
      case 1:
        (void)DrawGraphAtF(values.Float(), values.Float(), graphs.Pick(in, values), values.Bool());
        break;
      case 2:
        (void)DrawStretchGraph(values.Int(), values.Int(), values.Int(), values.Int(), graphs.Pick(in, values),
                               values.Bool());
        break;
      case 3:
        (void)DrawGraphRotated(values.Float(), values.Float(), values.Double(), values.Double(),
                               graphs.Pick(in, values), values.Bool(), values.Bool(), values.Bool());
        break;
      case 4:
        (void)DrawGraphRotatedAtPoint(values.Int(), values.Int(), values.Int(), values.Int(), values.Double(),
                                      values.Double(), values.Double(), graphs.Pick(in, values), values.Bool(),
                                      values.Bool(), values.Bool());
        break;
      case 5:
        (void)DrawQuadGraph(values.Float(), values.Float(), values.Float(), values.Float(), values.Float(),
                            values.Float(), values.Float(), values.Float(), graphs.Pick(in, values), values.Bool());
        break;
      case 6:
        (void)DrawGraphPart(values.Int(), values.Int(), values.Int(), values.Int(), values.Int(), values.Int(),
                            graphs.Pick(in, values), values.Bool(), values.Bool(), values.Bool());
        break;
      case 7:
        (void)DrawGraphPartStretched(values.Int(), values.Int(), values.Int(), values.Int(), values.Int(), values.Int(),
                                     values.Int(), values.Int(), graphs.Pick(in, values), values.Bool());
        break;
      case 8:
        (void)DrawTiledGraph(values.Int(), values.Int(), values.Int(), values.Int(), values.Int(), values.Int(),
                             values.Double(), values.Double(), graphs.Pick(in, values), values.Bool());
        break;
      case 9:
        (void)DrawGraphWithBlendGraph(values.Int(), values.Int(), graphs.Pick(in, values), values.Bool(),
                                      graphs.Pick(in, values), values.Int(), values.Int());
        break;
      case 10:
        (void)FillGraphRect(graphs.Pick(in, values), values.Int(), values.Int(), values.Int(), values.Int(),
                            values.Int(), values.Int(), values.Int(), values.Int());
        break;
      case 11: {
        const HandleValue source = in.ConsumeBool() ? kDrawTargetBackScreen : graphs.Pick(in, values);
        (void)BltScreenAreaToGraph(source, values.Int(), values.Int(), values.Int(), values.Int(), values.Int(),
                                   values.Int(), values.Int(), values.Int(), graphs.Pick(in, values));
        break;
      }
      case 12:
        (void)CopyDrawTargetToGraph(values.Int(), values.Int(), values.Int(), values.Int(), graphs.Pick(in, values));
        break;
      case 13:
        graphs.Add(CreateSubGraph(values.Int(), values.Int(), values.Int(), values.Int(), graphs.Pick(in, values)));
        break;
      case 14:
        (void)SetDrawClipArea(values.Int(), values.Int(), values.Int(), values.Int());
        break;
      case 15:
        (void)SetBlendMode(values.Int(), values.Int());
        break;
      case 16:
        (void)SetDrawBrightness(values.Int(), values.Int(), values.Int());
        break;
      case 17:
        (void)SetDrawTarget(in.ConsumeBool() ? kDrawTargetBackScreen : graphs.Pick(in, values));
        break;
      case 18:
        (void)DrawRectangle(values.Int(), values.Int(), values.Int(), values.Int(), values.Colour(), values.Bool());
        break;
      case 19:
        (void)DrawLine(values.Int(), values.Int(), values.Int(), values.Int(), values.Colour(), values.Int());
        break;
      case 20:
        (void)DrawTriangle(values.Int(), values.Int(), values.Int(), values.Int(), values.Int(), values.Int(),
                           values.Colour(), values.Bool());
        break;
      case 21:
        (void)DrawCircle(values.Int(), values.Int(), values.Int(), values.Colour(), values.Bool(), values.Int());
        break;
      case 22:
        (void)DrawOval(values.Int(), values.Int(), values.Int(), values.Int(), values.Colour(), values.Bool(),
                       values.Int());
        break;
      case 23: {
        const HandleValue graph = graphs.Pick(in, values);
        (void)DeleteGraphHandle(graph);
        graphs.Forget(graph);
        break;
      }
      case 24:
        graphs.Add(MakeGraph(values, in.ConsumeBool()));
        break;
      case 25:
        (void)MakeMaskScreen();
        (void)SetMaskScreenEnable(values.Bool());
        break;
      case 26:
        (void)DrawMaskToMaskScreen(values.Int(), values.Int(), in.ConsumeBool() ? mask : values.Int(), values.Int());
        break;
      case 27:
        (void)PaintMaskScreen(values.Int());
        break;
    }
  }

  // The next input starts from the same settings, on the back screen, without masks or graphs.
  (void)SetMaskScreenEnable(0);
  (void)ReleaseMaskScreen();
  (void)SetDrawTarget(kDrawTargetBackScreen);
  (void)ResetDrawSettings();
  graphs.DeleteAll();
  return 0;
}
