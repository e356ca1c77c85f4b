/*
 * Takes one end of a connected socket pair through three states, empty, holding data and closed by
 * its peer, and checks what receiving, sending and polling report in each. Every step builds on
 * the bytes left by the one before, so their order matters.
 */
#include "platform/system/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(Socket, ReportsReadinessAndTellsWouldBlockFromErrors) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  char buffer[8];
  EXPECT_EQ(ReceiveSocket(pair[0], buffer, sizeof buffer, false), -1);
  EXPECT_EQ(LastSocketError(), 0);  // Only would have blocked.

  SocketWatch watch{pair[0], kSocketReadable | kSocketWritable | kSocketClosed, 0};
  ASSERT_TRUE(PollSockets({&watch, 1}));
  EXPECT_EQ(watch.ready, uint32_t{kSocketWritable});

  ASSERT_EQ(SendSocket(pair[1], "abc", 3), 3);
  ASSERT_TRUE(PollSockets({&watch, 1}));
  EXPECT_EQ(watch.ready, uint32_t{kSocketReadable | kSocketWritable});
  // Passing true peeks: the two bytes stay queued, so the next call still gets all three.
  EXPECT_EQ(ReceiveSocket(pair[0], buffer, 2, true), 2);
  EXPECT_EQ(ReceiveSocket(pair[0], buffer, sizeof buffer, false), 3);

  close(pair[1]);
  ASSERT_TRUE(PollSockets({&watch, 1}));
  EXPECT_TRUE(watch.ready & kSocketClosed);
  EXPECT_EQ(ReceiveSocket(pair[0], buffer, sizeof buffer, false), 0);
  EXPECT_EQ(SendSocket(pair[0], "x", 1), -1);  // No signal for a closed peer, only an error.
  EXPECT_NE(LastSocketError(), 0);
  CloseSocket(pair[0]);
}

}  // namespace
}  // namespace platform
