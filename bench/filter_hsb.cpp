// Shifting the hue, saturation and brightness of a 1280 x 720 screen in software with table-driven quotients,
// against the plain per-pixel integer steps with their divisions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness/comparison.h"
#include "library/filter/graph_filter.h"

namespace {

using namespace ReZev;

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kHue = 40, kSaturation = 30, kBrightness = -20;  // percent, as the screen effects pass them

struct Screens {
  std::vector<uint8_t> source, ours, reference;
  Screens() : source(kWidth * kHeight * 4), ours(source.size()), reference(source.size()) {
    uint32_t seed = 11;
    for (auto& b : source) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  static PixelView View(std::vector<uint8_t>& bytes) { return {bytes.data(), kWidth, kHeight, kWidth * 4}; }
};

Screens& Data() {
  static Screens screens;
  return screens;
}

// Every step written out for one pixel, hue kind 0.
void Reference(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  const float f = std::clamp(kHue / 360.0f, -0.5f, 0.5f);
  const float s = std::clamp(kSaturation / 100.0f, -1.0f, 1.0f);
  const float b = std::clamp(kBrightness / 100.0f, -1.0f, 1.0f);
  // The hue circle has six sectors of 256 steps, 1536 in all. A hue of 40 gives 40 / 360 * 1536 =
  // 170 after truncation, and a brightness of -20 gives -51.
  const int hueShift = static_cast<int>(f * 6 * 256), bright = static_cast<int>(b * 256);
  // A factor of 256 leaves saturation as it is. Increases count fivefold: 30 gives 0.3 * 5 * 256 +
  // 256 = 640, while -100 gives 0, full grey.
  const int satFactor = static_cast<int>((s > 0 ? s * 5 : s) * 256) + 256;
  for (size_t i = 0; i < in.size(); i += 4) {
    int ch[3] = {in[i + 2], in[i + 1], in[i]};  // red, green, blue
    // Brightness comes first, so the hue, saturation and lightness below are taken from the
    // changed channels. With -51, a channel of 200 becomes (200 * 205) >> 8 = 160.
    for (int& x : ch) x = bright <= 0 ? (x * (bright + 256)) >> 8 : x + (((255 - x) * bright) >> 8);
    const int red = ch[0], green = ch[1], blue = ch[2];
    const int mx = std::max({red, green, blue}), mn = std::min({red, green, blue}), l2 = mx + mn;
    // Equal channels are caught before the division, since black would divide by zero. Channels of
    // 200, 100 and 50 at this point give l2 = 250 and a saturation of 38400 / 250 = 153.
    const int sat = mx == mn ? 0 : ((mx - mn) << 8) / (l2 < 258 ? l2 : 512 - l2);
    int hue = 0;
    if (mx != mn) {
      const int d = mx - mn;
      const int rb = ((mx - blue) << 8) / d, rg = ((mx - green) << 8) / d, rr = ((mx - red) << 8) / d;
      // On a tie red is taken before green, and green before blue. For 200, 100 and 50, rb is 256
      // and rg is 170, so the hue is 86.
      hue = red == mx ? rb - rg : green == mx ? rr - rb + 512 : rg - rr + 1024;
      if (hue < 0) hue += 1536;
    }
    hue += hueShift;
    // The shift is clamped to half a circle, 768 steps either way, so a single correction always
    // brings the hue back into 0 to 1535.
    if (hue < 0) hue += 1536;
    if (hue >= 1536) hue -= 1536;
    const int t = hue & 255;
    int c[3];
    // The upper bits choose the sector and `t` is the position in it. The hue of 86 shifted by 170
    // is 256: sector 1 with t = 0, which is pure yellow (255, 255, 0).
    switch (hue >> 8) {
      case 0:
        c[0] = 255, c[1] = t, c[2] = 0;
        break;
      case 1:
        c[0] = 255 - t, c[1] = 255, c[2] = 0;
        break;
      case 2:
        c[0] = 0, c[1] = 255, c[2] = t;
        break;
      case 3:
        c[0] = 0, c[1] = 255 - t, c[2] = 255;
        break;
      case 4:
        c[0] = t, c[1] = 0, c[2] = 255;
        break;
      default:
        c[0] = 255, c[1] = 0, c[2] = 255 - t;
        break;
    }
    // The cap keeps `grey` from going below 0 once saturation exceeds full. Here 640 * 153 = 97920
    // is over the limit, so grey is 0 and the colour stays pure.
    const int k = satFactor * sat, grey = 256 - (k > 65791 ? 256 : k >> 8);
    for (int& x : c) {
      x += ((128 - x) * grey) >> 8;
      // Lightness is applied after the pull towards 128. A half sum of 128 leaves the channel
      // alone, lower ones scale it towards black and higher ones move it towards white. With l2 =
      // 250, 255 becomes (125 * 255) >> 7 = 249.
      x = l2 > 257 ? x + (((255 - x) * ((l2 >> 1) - 128) * 2) >> 8) : ((l2 >> 1) * x) >> 7;
    }
    out[i] = static_cast<uint8_t>(c[2]);
    out[i + 1] = static_cast<uint8_t>(c[1]);
    out[i + 2] = static_cast<uint8_t>(c[0]);
    out[i + 3] = in[i + 3];
  }
}

void Ours(benchmark::State& state) {
  Screens& s = Data();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) SoftHsb(Screens::View(s.source), Screens::View(s.ours), 0, kHue, kSaturation, kBrightness);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations());
  // Checked on the first call only, outside the timed part. Any differing byte ends the program,
  // alpha included, which Reference copies unchanged.
  static bool checked = false;
  if (!checked) {
    checked = true;
    Reference(s.source, s.reference);
    if (s.ours != s.reference) {
      std::fprintf(stderr, "filter_hsb: the filter differs from the per-pixel steps\n");
      std::exit(1);
    }
  }
  std::fprintf(stderr, "filter_hsb: %.2f ms a screen, %.0f%% of a 60 Hz frame\n", seconds * 1e3 / state.iterations(),
               seconds / state.iterations() * 60 * 100);
}

void PerPixel(benchmark::State& state) {
  Screens& s = Data();
  for (auto _ : state) Reference(s.source, s.reference);
  state.SetItemsProcessed(state.iterations());
}

const bench::Comparison kHsb{"filter_hsb", Ours, PerPixel, 4.0};

}  // namespace
