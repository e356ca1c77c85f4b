/*
 * Wraps the system's socket calls and a poll that does not wait. Accept, receive and send report
 * failures through one helper, which keeps the error per thread; a success leaves the older value
 * in place, so it means something only right after a -1.
 */
#include "platform/system/socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

thread_local int last_error = 0;

[[nodiscard]] int64_t Finish(ssize_t result) {
  if (result >= 0) return result;
  // A call that would block or was interrupted gives -1 with error 0, so the caller can try again.
  last_error = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : errno;
  return -1;
}

}  // namespace

int AcceptSocket(int listener, void* address, uint32_t* address_size) {
  socklen_t size = address_size ? *address_size : 0;
  const int socket =
      accept4(listener, static_cast<sockaddr*>(address), address ? &size : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The helper reads errno, so no other system call may come in between.
  if (socket < 0) return static_cast<int>(Finish(-1));
  if (address_size) *address_size = size;
  return socket;
}

int64_t ReceiveSocket(int socket, void* buffer, size_t size, bool peek) {
  return Finish(recv(socket, buffer, size, peek ? MSG_PEEK : 0));
}

int64_t SendSocket(int socket, const void* bytes, size_t size) {
  return Finish(send(socket, bytes, size, MSG_NOSIGNAL));  // A closed peer is an error, not a signal.
}

void CloseSocket(int socket) {
  if (socket >= 0) close(socket);
}

int LastSocketError() { return last_error; }

bool PollSockets(std::span<SocketWatch> watches) {
  std::vector<pollfd> polls;
  polls.reserve(watches.size());
  for (const SocketWatch& watch : watches) {
    short wanted = 0;
    if (watch.wanted & (kSocketReadable | kSocketIncoming)) wanted |= POLLIN;
    if (watch.wanted & kSocketClosed) wanted |= POLLRDHUP;
    if (watch.wanted & (kSocketWritable | kSocketConnected)) wanted |= POLLOUT;
    // poll skips a negative descriptor, so a watch holding kNoSocket ends with no ready bits.
    polls.push_back({watch.socket, wanted, 0});
  }
  if (poll(polls.data(), polls.size(), 0) < 0) return false;
  for (size_t i = 0; i < watches.size(); ++i) {
    SocketWatch& watch = watches[i];
    const short got = polls[i].revents;
    watch.ready = 0;
    // One poll bit serves two events, and the mask picks the one asked for: wanted 8 gives 8, not
    // 1.
    if (got & POLLIN) watch.ready |= watch.wanted & (kSocketReadable | kSocketIncoming);
    if (got & POLLOUT) watch.ready |= watch.wanted & (kSocketWritable | kSocketConnected);
    // poll reports hang-ups and errors unasked; the mask drops them for watches without
    // kSocketClosed.
    if (got & (POLLHUP | POLLERR | POLLRDHUP)) watch.ready |= watch.wanted & kSocketClosed;
  }
  return true;
}

}  // namespace platform
