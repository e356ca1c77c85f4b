#pragma once

// A Direct3D 9 device on the software GL driver under a 64 x 64 virtual X server. A fixture over it sets up its
// own state after `SetUp` (returning early when that skipped or failed) and releases its own objects before
// `TearDown`, which ends the device and finds no object of the layer still alive.

#include <gtest/gtest.h>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "support/x_display.h"

namespace ReZev::d3d9_test {

template <typename Base = ::testing::Test>
class D3D9DeviceFixture : public Base {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    ASSERT_EQ(D3D9Api_LoadD3D9DLL(), 0);
    ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
    ASSERT_EQ(D3D9Api_CreateDevice(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
    EXPECT_EQ(D3D9Api_LiveObjects(), 0) << "every texture, surface and shader is gone at the end";
    EXPECT_EQ(D3D9Api_ReleaseDirect3D9(), 0);
    EXPECT_EQ(D3D9Api_FreeD3D9DLL(), 0);
  }
  bool Ready() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

  ::test::XDisplay x_{64, 64};
};

}  // namespace ReZev::d3d9_test
