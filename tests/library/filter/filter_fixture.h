#pragma once

// Graphs of known pixels for the filter tests, on a started software graphics system.

#include <cstring>
#include <string>
#include <vector>

#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "library/image/base_image.h"

namespace ReZev::testing {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

class FilterGraphs : public SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    (void)InitBaseImageModule();  // the premultiply tables
  }
  // A graph holding `pixels` (width x height).
  static HandleValue Make(int width, int height, const Pixels& pixels) {
    BASEIMAGE image{};
    EXPECT_EQ(CreateARGB8BaseImage(width, height, &image), 0);
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch,
                  &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
    const HandleValue graph = CreateGraphFromBaseImage(&image);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    return graph;
  }
  static Pixels Read(HandleValue graph) {
    int width = 0, height = 0;
    (void)GetGraphDimensions(graph, &width, &height);  // -1 leaves the zeros: what is not there measures nothing.
    const int rect[4] = {0, 0, width, height};
    BASEIMAGE locked{};
    EXPECT_EQ(LockGraphToBaseImage(rect, &locked, graph, 0, 0, 1, 0), 0);
    Pixels out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(GetBaseImagePixelARGB(&locked, x, y));
    (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
    return out;
  }
  static Pixels Noise(int width, int height, uint32_t seed = 1) {
    Pixels pixels(static_cast<size_t>(width) * height);
    for (auto& p : pixels) {
      seed = seed * 1664525u + 1013904223u;
      p = seed;
    }
    return pixels;
  }
  static Pixels Opaque(Pixels pixels) {
    for (auto& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  /// Pixels as Python reads them: a list of 0xAARRGGBB words.
  static std::string PythonList(const Pixels& pixels) {
    std::string out = "[";
    for (uint32_t p : pixels) out += std::to_string(p) + ",";
    return out + "]";
  }
  static Pixels ParseWords(const std::string& text) {
    Pixels out;
    size_t at = 0;
    while (at < text.size()) {
      size_t used = 0;
      out.push_back(static_cast<uint32_t>(std::stoul(text.substr(at), &used)));
      at += used;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
    }
    return out;
  }
};

}  // namespace ReZev::testing
