/*
 * Drives the socket layer from the far end of a connection. The fixture marks the layer as
 * started, wraps one end of a socket pair in a handle and keeps the other as the peer. Tests write
 * bytes there, call the receive, send or event step, and inspect the handle's fields, its rings
 * and Log.txt. The layer's state and the handle table outlive a test, so a set-up needs its
 * matching tear-down. The last test expects no log file, so it needs a folder that nothing has
 * logged to.
 */
#include "library/base/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "library/base/network_state.h"
#include "support/files.h"

namespace ReZev {
namespace {

using namespace std::string_literals;

// A message travels as its byte count in four bytes, in the machine's own byte order, followed by
// the bytes: "abc" becomes 7 bytes.
std::string Framed(const std::string& message) {
  const auto length = static_cast<uint32_t>(message.size());
  return std::string(reinterpret_cast<const char*>(&length), 4) + message;
}

// Builds a count on its own, and signed, so a test can announce a body that is incomplete or
// impossible.
std::string Header(int32_t count) { return std::string(reinterpret_cast<const char*>(&count), 4); }

void SetNonBlocking(int socket) { fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK); }

std::string ReadAvailable(int socket) {
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) out.append(buffer, got);
  return out;
}

std::string RingText(RingBuffer& ring) {
  std::string out(static_cast<size_t>(ring.stored), '\0');
  // The last argument of 1 leaves the bytes in the ring, so later calls return the earlier
  // messages again.
  EXPECT_EQ(RingBufferGet(&ring, out.data(), ring.stored, 1), 0);
  return out;
}

// A started layer with one connected handle over a socket pair; `peer` is the other end.
class NetWorkTest : public testing::Test {
 protected:
  void SetUp() override {
    NetWork().started = 1;
    NetWork().window = 1;
    ASSERT_EQ(
        InitHandleType(kHandleTypeNetwork, sizeof(NetWorkHandleData), 64, nullptr, DeleteNetWorkHandleData, u"Network"),
        0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SetNonBlocking(pair[0]);
    peer = pair[1];
    handle = Adopt(pair[0]);
  }
  void TearDown() override {
    (void)TermNetWork();  // clean-up
    close(peer);
  }

  // The layer takes ownership of the socket: ending the layer closes it, so a test must not close
  // it too.
  HandleValue Adopt(int socket) {
    const HandleValue adopted = CreateHandle(kHandleTypeNetwork, 0, -1);
    auto& data = Data(adopted);
    data.in_use = data.connected = data.framing = data.auto_delete = 1;
    data.socket = socket;
    NetWork().handles.push_back(adopted);
    return adopted;
  }

  // The handle must be live, since the lookup gives null for a deleted one and the result is
  // dereferenced.
  static NetWorkHandleData& Data(HandleValue of) {
    return *reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(of));
  }
  void Send(const std::string& bytes) { ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

  int peer = -1;
  HandleValue handle = -1;
};

TEST_F(NetWorkTest, ReceivesFramedMessagesWholeAndInPieces) {
  Send(Framed("hello") + Framed("") + Framed("abc"));
  EXPECT_EQ(RecvSocket(handle), 0);
  EXPECT_EQ(RingText(Data(handle).receive_ring), "helloabc");
  EXPECT_EQ(Data(handle).receive_total, 8);

  Send(Header(10) + "0123");
  EXPECT_EQ(RecvSocket(handle), 0);
  // Four of the ten bytes have arrived, leaving 6. The total stays at 8 because it counts a
  // message only once it is whole.
  EXPECT_EQ(Data(handle).receive_expected, 6);
  EXPECT_EQ(Data(handle).receive_total, 8);
  Send("456789");
  EXPECT_EQ(RecvSocket(handle), 0);
  EXPECT_EQ(RingText(Data(handle).receive_ring), "helloabc0123456789");
  EXPECT_EQ(Data(handle).receive_total, 18);
}

TEST_F(NetWorkTest, RefusesACountThatIsNegativeOrTooBigAndDropsTheHandle) {
  bool first = true;
  for (const int32_t count : {-1, INT32_MIN, INT32_MAX, INT32_MAX - 500}) {
    if (!std::exchange(first, false)) {
      // A refused count ruins the handle, so each later count gets a fresh layer; the framework
      // tears down the last one.
      TearDown();
      SetUp();
    }
    Send(Header(count) + "xyz");
    EXPECT_EQ(RecvSocket(handle), -1) << count;
    EXPECT_EQ(Data(handle).error, 1);
    EXPECT_EQ(Data(handle).receive_ring.stored, 0);
    EXPECT_EQ(RecvSocket(handle), -1);
    // always 0
    (void)ProcessNetWorkEvents(1);  // A handle in error is deleted by the next step.
    EXPECT_EQ(LookupHandleNoLock(handle), nullptr);
  }
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("このネットワークハンドルにはエラーが発生しています in RecvSocket"), std::string::npos);
  EXPECT_NE(log.find("(データサイズ -1 byte)"), std::string::npos);
}

TEST_F(NetWorkTest, SendsTheRingAsOneFramedMessageEvenWhenItWraps) {
  RingBuffer& ring = Data(handle).send_ring;
  ASSERT_EQ(RingBufferReserve(&ring, 10), 0);
  // Starting three places before the end makes the data wrap: "wra" fills the tail and "pped!"
  // continues at the front.
  ring.read_offset = ring.write_offset = ring.capacity - 3;
  for (const char byte : "wrapped!"s) {
    (void)RingBufferFoldOffsets(&ring);  // folds in place
    ring.storage[ring.write_offset++] = static_cast<unsigned char>(byte);
    ++ring.stored;
  }
  EXPECT_EQ(SendSocket(handle), 0);
  EXPECT_EQ(ReadAvailable(peer), Framed("wrapped!"));
  EXPECT_EQ(ring.stored, 0);
  EXPECT_EQ(Data(handle).send_remaining, 0);
}

TEST_F(NetWorkTest, TheStepReactsToArrivingBytesAndToTheCloseOfThePeer) {
  Send(Framed("ping"));
  EXPECT_EQ(ProcessNetWorkEvents(1), 0);
  EXPECT_EQ(RingText(Data(handle).receive_ring), "ping");
  Data(handle).end_mark = 1;
  shutdown(peer, SHUT_RDWR);
  // always 0
  (void)ProcessNetWorkEvents(1);  // The close event: not connected any more.
  EXPECT_EQ(Data(handle).connected, 0);
  // The fixture's handle does not own socket 12345, so the message gives 0; messages for known
  // sockets give 1 in a later test.
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, 12345, 1), 0);
  EXPECT_NE(test::ReadText("Log.txt").find("通信エラー No.1"), std::string::npos);
}

TEST_F(NetWorkTest, AcceptsAConnectionAsANewHandle) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at 0, so the system picks a free one; getsockname below fetches it for the
  // client.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  NetWork().listening = Adopt(listener);

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // Completes before the layer accepts, because the system queues the connection on the listening
  // socket.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  sockaddr_in own{};
  size = sizeof own;
  getsockname(client, reinterpret_cast<sockaddr*>(&own), &size);
  // 12 is the 4-byte count plus the 8 bytes of the text.
  ASSERT_EQ(send(client, Framed("over tcp").data(), 12, 0), 12);

  for (int step = 0; step < 100 && NetWork().handles.size() < 3; ++step) (void)ProcessNetWorkEvents(1);  // always 0
  // The fixture's handle, the listener and the accepted connection.
  ASSERT_EQ(NetWork().handles.size(), 3u);
  const HandleValue accepted = NetWork().handles.back();
  // The accept and the arrival of data may fall in different steps, so keep stepping for a bounded
  // time.
  for (int step = 0; step < 100 && Data(accepted).receive_ring.stored == 0; ++step) {
    (void)ProcessNetWorkEvents(1);  // always 0
    usleep(1000);
  }
  EXPECT_EQ(RingText(Data(accepted).receive_ring), "over tcp");
  EXPECT_EQ(Data(accepted).peer_port, ntohs(own.sin_port));
  EXPECT_EQ(std::memcmp(Data(accepted).peer_address, &own.sin_addr, 4), 0);
  close(client);
}

TEST_F(NetWorkTest, RefusesHandlesThatCannotMoveBytesAndHoldsTheirEvents) {
  NetWorkHandleData& data = Data(handle);
  data.in_use = 0;
  EXPECT_EQ(RecvSocket(handle), -1);
  EXPECT_EQ(SendSocket(handle), -1);
  data.in_use = 1;
  data.error = 1;
  EXPECT_EQ(SendSocket(handle), -1);
  data.error = 0;
  NetWork().receive_running = NetWork().send_running = 1;  // Already under way further up.
  EXPECT_EQ(RecvSocket(handle), -1);
  EXPECT_EQ(SendSocket(handle), -1);
  NetWork().receive_running = NetWork().send_running = 0;
  EXPECT_EQ(RecvSocket(-1), -1);

  // While events are held, messages still return 1 but are only noted as pending; the bytes stay
  // in the socket until a later read event.
  data.events_held = 1;
  Send(Framed("later"));
  EXPECT_EQ(RecvSocket(handle), -1);
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, data.socket, 1), 1);
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, data.socket, 2), 1);
  EXPECT_EQ(data.pending_read, 1);
  EXPECT_EQ(data.pending_write, 1);
  EXPECT_EQ(data.receive_ring.stored, 0);
  data.events_held = 0;
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, data.socket, 1), 1);
  EXPECT_EQ(RingText(data.receive_ring), "later");

  data.connected = 0;
  data.connect_error = 1;
  // The low half, 16, is the connect event and the high half an error code. A non-zero code leaves
  // the handle unconnected, while the plain 16 below connects it.
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, data.socket, 16 | 10061 << 16), 1);
  EXPECT_EQ(data.connected, 0);  // A connection that failed.
  EXPECT_EQ(NetWorkWindowMessage(nullptr, kNetWorkMessage, data.socket, 16), 1);
  EXPECT_EQ(data.connected, 1);
  EXPECT_EQ(data.connect_error, 0);

  const std::string log = test::ReadText("Log.txt");
  for (const char* line : {"有効なネットワークハンドルではありません in RecvSocket\r\n",
                           "有効なネットワークハンドルではありません in SendSocket\r\n",
                           "このネットワークハンドルにはエラーが発生しています in SendSocket\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST_F(NetWorkTest, AFailedAcceptLeavesNoHandleBehind) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  NetWork().listening = Adopt(listener);

  EXPECT_EQ(AcceptNetWork(), -1);  // Nobody is waiting to connect.
  EXPECT_EQ(NetWork().handles.size(), 2u);
  EXPECT_NE(test::ReadText("Log.txt").find("ネットワークログ。acceptに失敗しました[0]\r\n"), std::string::npos);

  // Uses up the handle table so that the next accept cannot create its handle.
  while (CreateHandle(kHandleTypeNetwork, 0, -1) != -1) {
  }
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_NE(test::ReadText("Log.txt").find("accept 用のハンドル作成に失敗しました \r\n"), std::string::npos);
}

TEST_F(NetWorkTest, EndingTheLayerClosesEveryHandleAndLogsBothEnds) {
  EXPECT_EQ(TermNetWork(), 0);
  EXPECT_EQ(LookupHandleNoLock(handle), nullptr);
  EXPECT_EQ(NetWork().started, 0);
  EXPECT_TRUE(NetWork().handles.empty());
  char byte;
  // An end still open with nothing to read would give -1 instead of 0.
  EXPECT_EQ(recv(peer, &byte, 1, MSG_DONTWAIT), 0);  // Our end of the pair was closed.
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("ネットワークログ。ネットワーク関連の終了処理を行います \r\n[0]\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ネットワーク関連の終了処理は完了しました\r\n"), std::string::npos) << log;
}

// Uses no fixture, so the started flag is not set here: the step and the ending succeed at once,
// the receive and accept calls fail, and none of them logs.
TEST(NetWorkLayer, DoesNothingWhileNotStarted) {
  EXPECT_EQ(ProcessNetWorkEvents(1), 0);
  EXPECT_EQ(TermNetWork(), 0);
  EXPECT_EQ(RecvSocket(1), -1);
  EXPECT_EQ(AcceptNetWork(), -1);
  EXPECT_FALSE(std::filesystem::exists("Log.txt"));
}

}  // namespace
}  // namespace ReZev
