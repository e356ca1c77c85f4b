#pragma once

// Pictures drawn in software onto a 320 x 240 canvas, with images and expected screens made by Pillow.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/shell/settings.h"
#include "library/base/sin_cos.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"

namespace picture_test {

constexpr int kScreenW = 320;
constexpr int kScreenH = 240;

class PictureFixture : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    // always 0
    (void)ReZev::InitSinCosTable();  // Library start builds it; the fast rotated draws read it.
    std::filesystem::create_directories("Data");
    g_GameSettings.screen_width = kScreenW;
    g_GameSettings.screen_height = kScreenH;
    g_GameSettings.screen_scale = 1;
    g_GameSettings.frames_per_update = 1;
    g_GameSettings.soft_mode = 1;
    g_PictureList.Clear(true);
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    SoftwareGraphics::TearDown();
  }

  /// A 32-bit graph of the screen's size, cleared to black and made the draw target.
  static int32_t MakeCanvas() {
    ReZev::GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    const int32_t canvas = ReZev::CreateEmptyGraphHandle(&param, kScreenW, kScreenH, 0, 0, 0, 0, 0);
    EXPECT_GT(canvas, 0);
    EXPECT_EQ(ReZev::SetDrawTarget(canvas), 0);
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    return canvas;
  }

  /// Counts the pixels of `canvas` that differ from the RGB bytes of `expected` by more than 1 in a channel (the
  /// library blends in 256ths where the reference divides by 255), reporting the first few.
  static int Mismatches(int32_t canvas, const test::Bytes& expected, const std::string& what) {
    EXPECT_EQ(expected.size(), static_cast<size_t>(kScreenW * kScreenH * 3)) << what;
    if (expected.size() != static_cast<size_t>(kScreenW * kScreenH * 3)) return -1;
    int mismatches = 0;
    for (int y = 0; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const auto* p = &expected[static_cast<size_t>((y * kScreenW + x) * 3)];
        const uint32_t want = std::to_integer<uint32_t>(p[0]) << 16 | std::to_integer<uint32_t>(p[1]) << 8 |
                              std::to_integer<uint32_t>(p[2]);
        const uint32_t got = Pixel(canvas, x, y);
        if (!Near(got, want) && ++mismatches <= 4) {
          ADD_FAILURE() << what << ": pixel " << x << ',' << y << " is " << std::hex << got << ", want " << want;
        }
      }
    }
    return mismatches;
  }

  static bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 1 || d < -1) return false;
    }
    return true;
  }

  /// A show request with the usual defaults: opaque, at once, natural size, no colour change.
  static PictureShowRequest Request(std::string source, int32_t x, int32_t y) {
    PictureShowRequest r;
    r.source = std::move(source);
    r.x = x;
    r.y = y;
    r.opacity = 255;
    r.frames = 0;
    return r;
  }

  static Game_PictureSlot& Picture(int32_t id) {
    int index = 0;
    FindPictureIndex(id, index);
    return g_PictureList.pictures.at(static_cast<size_t>(index));
  }
};

}  // namespace picture_test
