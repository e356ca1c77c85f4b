// A lost or failing device on the Direct3D 11 back end, and the start that hands over to the next graphics system
// when its device cannot be made.
#include "support/gpu_device_restore.h"

namespace ReZev::gpu_test {
namespace {

INSTANTIATE_TEST_SUITE_P(D3D11, DeviceRestore, ::testing::Values(kDirect3D11), BackEndName);

// The start: a back end whose device cannot be made hands over to the next graphics system.
class SystemChoice : public GpuGraphics<> {
 protected:
  // The newer back end is asked for, and the open of its device fails.
  SystemChoice() : GpuGraphics(kRestoreWidth, kRestoreHeight, {"Direct3D11 failing", 3, kGraphicsD3D9}) {
    platform::gpu::FailNextOpens(1);
  }
  void TearDown() override {
    platform::gpu::FailNextOpens(0);
    GpuGraphics::TearDown();
  }
};

TEST_F(SystemChoice, AFailedCreationFallsBackToTheNextSystem) {
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(ReadRgb(PatternGraph(4, 3), 4, 3), PatternPixels(4, 3));
  (void)TerminateGraphics();  // Ends what is there; always 0.
  EXPECT_EQ(LiveGpuObjects(), 0);

  platform::gpu::FailNextOpens(1000);  // Neither back end makes a device: software drawing.
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware);
  EXPECT_EQ(g_HardwareGraphicsReady, 0);
  EXPECT_TRUE(MemImg_IsValid(&g_GraphicsSystem.softScreen));
}

}  // namespace
}  // namespace ReZev::gpu_test
