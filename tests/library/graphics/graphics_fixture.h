#pragma once

// A started graphics system drawing in software, at 32 bits, for the graph tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/image/base_image.h"
#include "library/window/window_state.h"

namespace ReZev::testing {

class SoftwareGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    g_WindowModuleState.main_window = &window_;
    g_WindowModuleState.windowed = 1;
    ASSERT_EQ(SetUseHardwareDrawing(0), 0);
    (void)SetMainScreenSizeValue(320, 240);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.

  /// The 0x00RRGGBB colour of a graph's pixel.
  static uint32_t Pixel(HandleValue graph, int x, int y) {
    const GRAPHDATA* data = GetGraphData(graph);
    const MEMIMG& image = data->softImage;
    const auto* row = reinterpret_cast<const uint32_t*>(image.Pixels + static_cast<ptrdiff_t>(y) * image.Store->Pitch);
    return row[x] & 0xFFFFFF;
  }

 private:
  int window_ = 0;
};

/// An X8R8G8B8 image whose pixel (x, y) is `colour(x, y)`.
template <typename Colour>
BASEIMAGE MakeImage(int width, int height, Colour colour) {
  BASEIMAGE image{};
  EXPECT_EQ(CreateXRGB8BaseImage(width, height, &image), 0);
  for (int y = 0; y < height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch);
    for (int x = 0; x < width; ++x) row[x] = colour(x, y) | 0xFF000000u;
  }
  return image;
}

/// A pattern that tells every pixel of a small image apart.
inline uint32_t Pattern(int x, int y) {
  return static_cast<uint32_t>(((x & 0xFF) << 16) | ((y & 0xFF) << 8) | ((x + y) & 0xFF));
}

}  // namespace ReZev::testing

namespace ReZev::testing {

/// A bottom-up 24-bit BMP file of `colour(x, y)` (0x00RRGGBB).
template <typename Colour>
std::vector<uint8_t> MakeBmp(int width, int height, Colour colour) {
  const int row_bytes = (width * 3 + 3) / 4 * 4;
  const uint32_t data_size = static_cast<uint32_t>(row_bytes * height);
  std::vector<uint8_t> file(54 + data_size, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, data_size);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &file[54 + static_cast<size_t>((height - 1 - y) * row_bytes)];
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      row[x * 3] = static_cast<uint8_t>(c);
      row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  return file;
}

/// A Mask handle holding `bytes` (`width` x `height`, row after row), loaded as the game loads one: from an image
/// file whose blue channel holds them. -1 when it cannot be made.
inline HandleValue MaskFromBytes(int width, int height, const std::vector<uint8_t>& bytes) {
  static int made = 0;
  const std::string name = "mask_bytes_" + std::to_string(made++) + ".bmp";
  const std::vector<uint8_t> file = MakeBmp(width, height, [&](int x, int y) {
    return static_cast<uint32_t>(bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
  });
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return LoadMaskFromFile(name.c_str());
}

}  // namespace ReZev::testing
