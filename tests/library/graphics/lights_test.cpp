/*
 * Checks the fixed-size light table: the order in which lights get device slots, the reuse of
 * freed places and the life of the default light. Each test starts with the graphics running, so
 * the default light already holds a place, and RefreshLightsToDevice hands out the slots anew from
 * the lights that remain.
 */
#include "library/graphics/lights.h"

#include <gtest/gtest.h>

#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

struct Lights : testing::Test {
  void SetUp() override {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.
  // The handle must belong to a live light, because GetLightData gives null for a deleted one.
  static int Slot(int handle) { return GetLightData(handle)->deviceSlot; }
};

TEST_F(Lights, DeviceSlotsGoToDirectionalLightsFirst) {
  const int def = g_GraphicsSystem.defaultLight;
  ASSERT_NE(GetLightData(def), nullptr);
  EXPECT_NEAR(GetLightData(def)->param.direction[0], 0.57735f, 1e-5);
  ASSERT_EQ(DeleteLight(def), 0);  // Three directional lights and a point light, the point light made first.
  const int a = CreateDirectionalLight(0, 0, 1);
  ASSERT_GE(a, 0);
  // By age alone this light would get slot 0; as a point light it comes after the three
  // directional ones, in slot 3.
  const_cast<LIGHTDATA*>(GetLightData(a))->param.type = kLightPoint;
  const int b = CreateDirectionalLight(1, 0, 0);
  const int c = CreateDirectionalLight(0, 1, 0);
  const int d = CreateDirectionalLight(0, 0, 2);
  EXPECT_EQ(RefreshLightsToDevice(), 0);
  EXPECT_EQ(Slot(b), 0);
  EXPECT_EQ(Slot(c), 1);
  EXPECT_EQ(Slot(d), 2);
  EXPECT_EQ(Slot(a), 3);
  ASSERT_EQ(DeleteLight(c), 0);
  EXPECT_EQ(DeleteLight(c), -1);
  EXPECT_EQ(RefreshLightsToDevice(), 0);
  // Slots close up after a deletion: d moves from 2 to 1 and a from 3 to 2.
  EXPECT_EQ(Slot(d), 1);
  EXPECT_EQ(Slot(a), 2);
}

TEST_F(Lights, TheTableFillsThenReusesTheFirstFreeSlotAndDeleteAllKeepsTheDefault) {
  const int def = g_GraphicsSystem.defaultLight;
  int last = -1;
  // Counts from 1 because the default light takes one of the kMaxLights places.
  for (int i = 1; i < kMaxLights; ++i) ASSERT_GE(last = CreateDirectionalLight(1, 0, 0), 0) << i;
  EXPECT_EQ(CreateDirectionalLight(1, 0, 0), -1);  // Full.
  EXPECT_EQ(DeleteAllLights(), 0);
  EXPECT_NE(GetLightData(def), nullptr);
  EXPECT_EQ(GetLightData(last), nullptr);
  const int again = CreateDirectionalLight(0, 1, 0);
  ASSERT_GE(again, 0);
  EXPECT_NE(again, last);
}

TEST_F(Lights, TheGraphicsEndDeletesTheDefaultLightToo) {
  const int def = g_GraphicsSystem.defaultLight;
  ASSERT_NE(GetLightData(def), nullptr);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  EXPECT_EQ(GetLightData(def), nullptr);
  EXPECT_EQ(g_GraphicsSystem.defaultLight, -1);
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_NE(GetLightData(g_GraphicsSystem.defaultLight), nullptr) << "the next start makes a new one";
}

}  // namespace
}  // namespace ReZev
