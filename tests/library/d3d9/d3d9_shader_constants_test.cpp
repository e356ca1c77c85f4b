/*
 * Checks the bookkeeping that decides which shader constants reach the device. Each layer holds
 * register values and a sorted list of used ranges; among the active layers, the highest one
 * marking a register supplies its value. The first two tests drive the range list alone, the
 * others a whole store on a device, reading the device's registers back to see what was really
 * sent. The store's own tables are looked at where the device cannot show the difference.
 */
#include "library/d3d9/d3d9_shader_constants.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_system.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

// Ranges are half-open: {0, 4} covers registers 0 to 3. Only the first range_count entries of used
// count.
std::vector<std::pair<int, int>> Ranges(const D3D9CONSTLAYER& layer) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < layer.range_count; ++i) out.emplace_back(layer.used[i].start, layer.used[i].end);
  return out;
}

TEST(D3D9ConstantUseArea, AddsMergeWhatTheyTouchAndRemovesCutOrSplit) {
  using R = std::vector<std::pair<int, int>>;
  struct Step {
    int add, start, count;
    R after;
  };
  // The steps share one layer, so each result is the next step's starting point and their order
  // matters. Adding 9+13 covers 9 to 21, which overlaps {0, 10}, {12, 14} and {20, 25} and leaves
  // {0, 25}.
  const Step steps[] = {
      {1, 0, 4, {{0, 4}}},
      {1, 8, 2, {{0, 4}, {8, 10}}},
      {1, 4, 4, {{0, 10}}},  // Touching both neighbours joins all three.
      {1, 20, 5, {{0, 10}, {20, 25}}},
      {1, 12, 2, {{0, 10}, {12, 14}, {20, 25}}},
      {1, 9, 13, {{0, 25}}},         // Overlapping several.
      {0, 3, 2, {{0, 3}, {5, 25}}},  // Split.
      {0, 0, 4, {{5, 25}}},
      {0, 20, 10, {{5, 20}}},  // Cut at its end.
      {0, 4, 2, {{6, 20}}},    // Cut at its start.
      {1, 30, 0, {{6, 20}}},   // An empty range changes nothing.
  };
  D3D9CONSTLAYER layer;
  for (const auto& s : steps) {
    EXPECT_EQ(Graphics_D3D9_ShaderConst_UseArea_Set(layer, s.add, s.start, s.count), 0);
    EXPECT_EQ(Ranges(layer), s.after) << (s.add ? "add " : "remove ") << s.start << "+" << s.count;
  }
}

TEST(D3D9ConstantUseArea, RangesOutsideTheKindsRegistersAreCutToThem) {
  struct Case {
    int start, count;
    std::vector<std::pair<int, int>> after;
  };
  // Several of these sums do not fit in an int: 8 + INT32_MAX must still end at 256 rather than
  // wrap to a negative end. A start below zero uses up part of the count, so -5+10 leaves
  // registers 0 to 4.
  const Case cases[] = {
      {250, 100, {{250, 256}}},  // Past the end: up to the last register.
      {0, 70000, {{0, 256}}},    // More than a 16-bit register number holds.
      {-5, 10, {{0, 5}}},        // Before the first register.
      {-10, 5, {}},
      {300, 4, {}},
      {INT32_MAX, 1, {}},
      {INT32_MAX - 1, INT32_MAX, {}},
      {INT32_MIN, INT32_MAX, {}},
      {8, INT32_MAX, {{8, 256}}},
  };
  for (const auto& c : cases) {
    D3D9CONSTLAYER layer;
    layer.register_count = 256;
    EXPECT_EQ(Graphics_D3D9_ShaderConst_UseArea_Set(layer, 1, c.start, c.count), 0);
    EXPECT_EQ(Ranges(layer), c.after) << c.start << "+" << c.count;
    // Removal has to cut the range the same way as adding, or a remainder would stay marked.
    EXPECT_EQ(Graphics_D3D9_ShaderConst_UseArea_Set(layer, 0, c.start, c.count), 0);
    EXPECT_EQ(Ranges(layer), (std::vector<std::pair<int, int>>{})) << "removing " << c.start << "+" << c.count;
  }
}

class D3D9ConstantStore : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
    g_GraphicsCore.GraphicsShaderValid = 1;
    EXPECT_EQ(Graphics_D3D9_ShaderConstStore_Initialize(store_), 0);
    // The mask has one bit per layer, so 1 activates layer 0 alone.
    ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 1), 0);
  }
  void TearDown() override {
    g_GraphicsCore.GraphicsShaderValid = 0;
    D3D9DeviceFixture::TearDown();
  }
  // Writes (v, v, v, v) to pixel float registers of a layer.
  void Write(int layer, int start, int count, float v, int mark = 1) {
    // A register is four floats. Kind 3 selects the pixel float registers, and mark 0 stores
    // values without adding them to the used area.
    std::vector<float> values(static_cast<size_t>(count) * 4, v);
    EXPECT_EQ(Graphics_D3D9_ShaderConst_Set(store_, 3, layer, start, values.data(), count, mark), 0);
  }
  // One component is enough, because Write gives all four the same value. Registers hold raw
  // 32-bit words, hence the bit cast.
  static float Device(int r) { return std::bit_cast<float>(D3D9Api_ConstantRegister(3, static_cast<uint32_t>(r))[0]); }

  D3D9SHADERCONSTSTORE store_;
};

TEST_F(D3D9ConstantStore, AnInactiveLayerWaitsAndActivationSendsOnlyItsUsedArea) {
  Write(0, 0, 8, 1.0f);
  Write(2, 2, 2, 5.0f);     // Marked used.
  Write(2, 6, 1, 6.0f, 0);  // Written, not marked.
  EXPECT_EQ(Device(2), 1.0f) << "layer 2 is not active";
  EXPECT_EQ(store_.winner[3][2], 0);
  // 0b101 activates layers 0 and 2. Registers 2 and 3 are marked in layer 2 and change; register 6
  // was written there unmarked and keeps layer 0's value.
  ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 0b101), 0);
  EXPECT_EQ(Device(2), 5.0f);
  EXPECT_EQ(Device(3), 5.0f);
  EXPECT_EQ(Device(6), 1.0f) << "only the used area counts";
  // The write is kept in layer 0 though not sent, which is why 9 appears once layer 2 is switched
  // off.
  Write(0, 2, 1, 9.0f);  // Hidden by layer 2.
  EXPECT_EQ(Device(2), 5.0f);
  ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 1), 0);
  EXPECT_EQ(Device(2), 9.0f) << "back to layer 0's newest value";
}

TEST_F(D3D9ConstantStore, AResetFallsBackToAMarkingLowerLayerOrKeepsTheDeviceValue) {
  ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 0b11), 0);
  Write(0, 10, 1, 2.0f);
  Write(1, 10, 2, 3.0f);
  EXPECT_EQ(Device(10), 3.0f);
  // Clears registers 10 and 11 of layer 1, of which layer 0 marks just 10.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_Reset(store_, 3, 1, 10, 2), 0);
  EXPECT_EQ(Device(10), 2.0f) << "layer 0 still marks it";
  EXPECT_EQ(Device(11), 3.0f) << "nothing below: the device keeps its value";
  EXPECT_EQ(store_.winner[3][11], kD3D9NoLayer);
}

TEST_F(D3D9ConstantStore, TheSameMaskSendsNothingAndNoDeviceRefuses) {
  Write(0, 20, 1, 4.0f);
  ASSERT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 0b11), 0);
  Write(1, 20, 1, 8.0f);
  // Changes the stored value behind the store's back: if the unchanged mask sent anything,
  // register 20 would read 7 instead of 8.
  store_.layers[3][1].values[20] = {std::bit_cast<uint32_t>(7.0f), 0, 0, 0};
  EXPECT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 0b11), 0);
  EXPECT_EQ(Device(20), 8.0f);
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  EXPECT_EQ(Graphics_D3D9_ShaderConst_SetActiveLayers(store_, 1), -1);
  // The null values show that a missing device is noticed before the data is read.
  EXPECT_EQ(Graphics_D3D9_ShaderConst_Upload(store_, 3, 0, nullptr, 1), -1);
}

TEST_F(D3D9ConstantStore, RangesBeyondTheRegistersChangeNothing) {
  Write(0, 0, 4, 1.0f);
  const std::vector<float> values(16, 9.0f);
  // Unlike the used area, which trims, these calls drop a range that does not fit entirely, yet
  // still return 0. {-1, 2} would cover register 0 if trimmed, and {200, 30} would need far more
  // than the 16 floats supplied.
  const std::pair<int, int> ranges[] = {{INT32_MAX, 1}, {INT32_MAX - 2, 4}, {200, 30}, {224, 1}, {-1, 2}, {0, -1}};
  for (const auto& [start, count] : ranges) {
    EXPECT_EQ(Graphics_D3D9_ShaderConst_Set(store_, 3, 0, start, values.data(), count, 1), 0);
    EXPECT_EQ(Graphics_D3D9_ShaderConst_Reset(store_, 3, 0, start, count), 0);
    EXPECT_EQ(Graphics_D3D9_ShaderConst_Upload(store_, 3, start, values.data(), count), 0);
  }
  EXPECT_EQ(Device(0), 1.0f);
  // The resets in the loop must not have cut the used area either.
  EXPECT_EQ(Ranges(store_.layers[3][0]), (std::vector<std::pair<int, int>>{{0, 4}}));
  // The device's own registers refuse a run that wraps past the end of its numbers.
  EXPECT_EQ(D3D9Api_SetPixelShaderConstantF(UINT32_MAX, values.data(), 2), kD3DERR_INVALIDCALL);
  EXPECT_EQ(D3D9Api_SetVertexShaderConstantB(UINT32_MAX - 1, reinterpret_cast<const int32_t*>(values.data()), 4),
            kD3DERR_INVALIDCALL);
  EXPECT_EQ(Device(0), 1.0f);
}

}  // namespace
}  // namespace ReZev
