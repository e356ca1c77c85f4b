#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

/// TCP sockets, non-blocking. A socket is a descriptor; -1 is none.
constexpr int kNoSocket = -1;

/// Notification bits, as a watcher receives them.
enum SocketEvent : uint32_t {
  kSocketReadable = 1,
  kSocketWritable = 2,
  kSocketIncoming = 8,  // A listening socket has a connection to accept.
  kSocketConnected = 16,
  kSocketClosed = 32,
};

/// Takes a waiting connection from `listener` as a non-blocking socket, storing the peer's address (up to
/// `*address_size` bytes; the size is updated). -1 when there is none or on error.
[[nodiscard]] int AcceptSocket(int listener, void* address, uint32_t* address_size);

/// Bytes moved, 0 when the peer has closed (receive only), -1 on error or when the call would block (see
/// `LastSocketError`).
/// With `peek` the bytes stay in the socket.
[[nodiscard]] int64_t ReceiveSocket(int socket, void* buffer, size_t size, bool peek);
[[nodiscard]] int64_t SendSocket(int socket, const void* bytes, size_t size);
void CloseSocket(int socket);

/// The error of the calling thread's last failed socket call, 0 when it would only have blocked.
[[nodiscard]] int LastSocketError();

struct SocketWatch {
  int socket;
  uint32_t wanted;  // SocketEvent bits.
  uint32_t ready;   // Filled by `PollSockets`.
};

/// Fills every watch's ready bits without waiting. False when the system refuses the poll.
[[nodiscard]] bool PollSockets(std::span<SocketWatch> watches);

}  // namespace platform
