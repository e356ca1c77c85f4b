// The tests' own virtual X server: it must not outlive a test's process that dies without unwinding, or it keeps
// that test's output open and the test runner waits for the output to close until its timeout.
#include "support/x_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

TEST(VirtualXServer, EndsWithATestProcessThatDiesWithoutUnwinding) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t test_process = fork();
  ASSERT_GE(test_process, 0);
  if (test_process == 0) {
    // The write end stands for the runner's output pipe: the server inherits it as it inherits that one.
    close(output[0]);
    test::XDisplay x{64, 64};
    const std::string name = x.Ok() ? x.Name() : "-";
    if (write(output[1], name.data(), name.size()) < 0) _exit(1);
    _exit(0);  // As a crash ends: no destructor runs.
  }
  close(output[1]);
  ASSERT_EQ(waitpid(test_process, nullptr, 0), test_process);
  std::string name;
  // Everything the process wrote, then the end of the pipe once every holder of its write end has gone.
  bool ended = false;
  while (!ended) {
    pollfd wait{output[0], POLLIN, 0};
    if (poll(&wait, 1, 30000) != 1) break;  // A bound for the failure only; the server ends in milliseconds.
    char buffer[64];
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) {
      ended = got == 0;
      break;
    }
    name.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  if (name == "-") {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  EXPECT_TRUE(ended) << "the server of " << name << " still holds the dead process's output";
  if (!ended && name.size() > 1) {
    std::ifstream lock("/tmp/.X" + name.substr(1) + "-lock");
    long server = 0;
    if (lock >> server && server > 0) kill(static_cast<pid_t>(server), SIGTERM);
  }
}

}  // namespace
