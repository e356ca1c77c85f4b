/*
 * Compares OperatingSystemName with what uname -sr prints, less the newline that ends the
 * command's output.
 */
#include "platform/system/machine.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace platform {
namespace {

TEST(Machine, NamesTheSystemAsUnameDoes) {
  std::string expected = test::RunCommand("uname -sr");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(OperatingSystemName(), expected);
}

}  // namespace
}  // namespace platform
