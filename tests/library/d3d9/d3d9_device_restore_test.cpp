// A lost or failing device on the Direct3D 9 back end.
#include "support/gpu_device_restore.h"

namespace ReZev::gpu_test {
namespace {

INSTANTIATE_TEST_SUITE_P(D3D9, DeviceRestore, ::testing::Values(kDirect3D9), BackEndName);

}  // namespace
}  // namespace ReZev::gpu_test
