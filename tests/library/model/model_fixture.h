#pragma once

// The model module started over its two handle types, with no back end: drawing runs the back-end-neutral steps only.

#include <gtest/gtest.h>

#include "library/graphics/graphics_system.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "support/model_builder.h"

namespace ReZev::model_test {

class ModelModule : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GraphicsSystem.noHardware = 0;
    ASSERT_EQ(MV1_StartUp(), 0);
    ASSERT_TRUE(g_Model.initialised);
  }
  // Tear-down, which reports nothing a test reads.
  void TearDown() override { (void)MV1_ShutDown(); }
};

}  // namespace ReZev::model_test
