#pragma once

// The network layer's records, shared by its code and by whatever starts the layer.

#include <cstdint>
#include <vector>

#include "library/base/handle.h"
#include "library/base/ring_buffer.h"

namespace ReZev {

constexpr int kIpv6AddressBytes = 16;

/// A network handle's data, after its header.
struct NetWorkHandleData {
  HANDLEHEAD head;
  int events_held;  // While set, read and write notifications only set the pending marks.
  int in_use;
  int ipv6;
  int error;
  int connect_error;
  int connected;
  int end_mark;
  int framing;      // Every message is a 32-bit little-endian byte count and that many bytes.
  int auto_delete;  // Deleted by the network step once closed.
  int socket;
  // Receiving.
  int receive_expected;  // Bytes still due for the message in progress.
  RingBuffer receive_ring;
  int receive_message_length;
  int64_t receive_total;  // Bytes of the completed messages.
  // Sending.
  RingBuffer send_ring;
  uint8_t send_header[4];
  int send_header_owed;  // Header bytes still to send, from its end.
  int send_remaining;    // Message bytes not yet sent.
  uint8_t peer_address[kIpv6AddressBytes];
  uint16_t peer_port;
  int pending_read;
  int pending_write;
};

struct NetWorkState {
  int started;
  int window;  // Non-zero while the notification pump exists.
  HandleValue listening;
  std::vector<HandleValue> handles;  // Every live network handle, the listening one included.
  int raw_transfer;                  // The library-wide settings that clear a new handle's framing and
  int keep_closed;                   // auto-delete flags.
  int receive_running;
  int send_running;
};

[[nodiscard]] NetWorkState& NetWork();

/// The delete callback of network handles: closes the socket and frees both rings.
[[nodiscard]] int DeleteNetWorkHandleData(HANDLEHEAD* block);

}  // namespace ReZev
