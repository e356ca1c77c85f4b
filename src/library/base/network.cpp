// TCP sockets as handles. Notifications come from polling the handles' sockets on the message step.
#include "library/base/network.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "library/base/log.h"
#include "library/base/log_format.h"
#include "library/base/network_state.h"
#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr int kHeaderBytes = 4;
constexpr size_t kLogUnits = 512;
constexpr int kEventRead = 1, kEventWrite = 2, kEventAccept = 8, kEventConnect = 16, kEventClose = 32;
constexpr size_t kIpv4AddressSize = 16, kIpv6AddressSize = 28;

NetWorkState state{.listening = -1};

// The type's lock when network handles are registered, nothing otherwise.
class TypeLock {
 public:
  // The pointer is read once and kept, so the destructor leaves the very lock that was entered.
  // The lock must let the same thread enter again: RecvSocket holds it while it pumps events, and
  // the pump can reach SendSocket or AcceptNetWork, which enter it too.
  TypeLock() : lock_{GetHandleTypeLock(kHandleTypeNetwork)} {
    if (lock_) (void)TracedLockEnter(*lock_);  // always 0
  }
  ~TypeLock() {
    if (lock_) (void)TracedLockLeave(*lock_);  // always 0
  }
  TypeLock(const TypeLock&) = delete;
  TypeLock& operator=(const TypeLock&) = delete;

 private:
  TracedLock* lock_;
};

// Gives null for an unknown handle and for one that still has load steps to finish. The cast
// relies on the head being the first member of NetWorkHandleData. Callers hold the type's lock
// while they use the result.
[[nodiscard]] NetWorkHandleData* ReadyHandle(int handle) {
  auto* data = reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(handle));
  return data && HandleLoadSteps(data->head) == 0 ? data : nullptr;
}

// Clears a running mark on every way out.
class RunningMark {
 public:
  explicit RunningMark(int& mark) : mark_{mark} { mark_ = 1; }
  ~RunningMark() { mark_ = 0; }
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  int& mark_;
};

[[nodiscard]] bool CheckUsable(const NetWorkHandleData& data, const char16_t* not_in_use, const char16_t* in_error) {
  if (!data.in_use) {
    (void)LogWriteUtf16(not_in_use);
    return false;
  }
  if (data.error) {
    (void)LogWriteUtf16(in_error);
    return false;
  }
  return true;
}

// Receives into the ring's free space after its write offset, wrapping once. The bytes that arrived.
[[nodiscard]] int ReceiveIntoRing(NetWorkHandleData& data, int count) {
  // The caller must already have reserved room for the bytes, so the capacity is above 0 and the
  // free space holds `count`. With capacity 1000, write offset 900 and count 250, the first pass
  // asks for 100 bytes at 900, the second for 150 at 0, and the write offset ends at 150.
  const auto& table = WinAPI();
  RingBuffer& ring = *RingBufferFoldOffsets(&data.receive_ring);
  int arrived = 0;
  while (arrived < count) {
    const int at = (ring.write_offset + arrived) % ring.capacity;
    const int piece = std::min(count - arrived, ring.capacity - at);
    const int64_t got = table.receive_socket(data.socket, ring.storage + at, static_cast<size_t>(piece), false);
    if (got <= 0) break;
    arrived += static_cast<int>(got);
    // A short read means the socket has no more for now, so the rest is left to a later
    // notification.
    if (got < piece) break;
  }
  ring.write_offset = (ring.write_offset + arrived) % ring.capacity;
  ring.stored += arrived;
  return arrived;
}

[[nodiscard]] int SendBytes(const NetWorkHandleData& data, const void* bytes, int count) {
  if (count <= 0) return 0;
  const int64_t sent = WinAPI().send_socket(data.socket, bytes, static_cast<size_t>(count));
  return sent < 0 ? -1 : static_cast<int>(sent);
}

[[nodiscard]] std::optional<int> FindHandleOfSocket(intptr_t socket) {
  for (const HandleValue handle : state.handles) {
    const auto* data = reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(handle));
    if (data && data->socket == socket) return handle;
  }
  return std::nullopt;
}

}  // namespace

NetWorkState& NetWork() { return state; }

// Resets the socket field once it is closed and takes the handle out of the poll list. Dropping
// the listening mark as well makes AcceptNetWork give -1 from then on, instead of using a handle
// that is gone.
int DeleteNetWorkHandleData(HANDLEHEAD* block) {
  auto& data = *reinterpret_cast<NetWorkHandleData*>(block);
  if (data.socket >= 0) WinAPI().close_socket(data.socket);
  data.socket = platform::kNoSocket;
  // always 0
  (void)RingBufferTerm(&data.receive_ring);
  (void)RingBufferTerm(&data.send_ring);
  std::erase(state.handles, block->handle);
  if (state.listening == block->handle) state.listening = -1;
  return 0;
}

int NetWorkLog(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::u16string text = FormatLogText(format, arguments, true, GetApiCharCode(), kLogUnits - 1);
  va_end(arguments);
  (void)LogPrintfUtf16(u"ネットワークログ。%s[%d]", text.c_str(), WinAPI().last_socket_error());
  return -1;
}

int RecvSocket(int handle) {
  if (!state.started) return -1;
  (void)WinAPI();  // loads the table; its slots are read later
  TypeLock hold;
  NetWorkHandleData* data = ReadyHandle(handle);
  // The running mark is shared by all handles, not kept per handle. It stops the recursion that
  // the event pump below would otherwise start, since a read notification leads straight back
  // here.
  if (!data || data->events_held || state.receive_running) return -1;
  RunningMark running{state.receive_running};
  (void)ProcessNetWorkEvents(0);  // always 0
  if (!CheckUsable(*data, u"有効なネットワークハンドルではありません in RecvSocket\n",
                   u"このネットワークハンドルにはエラーが発生しています in RecvSocket\n")) {
    return -1;
  }
  // Without framing the bytes are left in the socket, and the call still counts as a success.
  if (!data->framing) return 0;
  for (;;) {
    // Zero means that no message is in progress, so the next bytes are a header. A message cut
    // short leaves the rest of its length here, and the next call goes on with the body without
    // looking for a header.
    if (data->receive_expected == 0) {
      uint8_t header[kHeaderBytes];
      // The header is peeked first and taken only when all four bytes are there. With three bytes
      // waiting, nothing is consumed and the next call sees the same three again.
      if (WinAPI().receive_socket(data->socket, header, sizeof header, true) != kHeaderBytes) break;
      WinAPI().receive_socket(data->socket, header, sizeof header, false);
      int32_t count;
      std::memcpy(&count, header, sizeof count);
      // A count from the peer is only a claim: a negative one is refused, and the ring refuses one it cannot hold.
      if (count < 0 || RingBufferReserve(&data->receive_ring, count) != 0) {
        (void)LogPrintfUtf16(u"受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %d byte)",
                             count);
        data->error = 1;
        return -1;
      }
      data->receive_expected = count;
      data->receive_message_length = count;
    }
    // For a message of 10 bytes of which 6 have arrived, 4 stay due and the loop ends; once those
    // 4 come, the total grows by 10. A message of length 0 is complete at once and does not end
    // the loop, so a message behind it is still read.
    const int arrived = data->receive_expected > 0 ? ReceiveIntoRing(*data, data->receive_expected) : 0;
    data->receive_expected -= arrived;
    const bool complete = data->receive_expected == 0;
    if (complete) data->receive_total += data->receive_message_length;
    // Flag 0 keeps the clean-up pass out, which could delete the handle that `data` points to.
    const int pumped = ProcessNetWorkEvents(0);
    if (pumped != 0 || !complete || (arrived == 0 && data->receive_message_length > 0)) break;
  }
  return 0;
}

int SendSocket(int handle) {
  if (!state.started) return -1;
  (void)WinAPI();  // loads the table; its slots are read later
  TypeLock hold;
  NetWorkHandleData* data = ReadyHandle(handle);
  if (!data || data->events_held || state.send_running) return -1;
  RunningMark running{state.send_running};
  (void)ProcessNetWorkEvents(0);  // always 0
  if (!CheckUsable(*data, u"有効なネットワークハンドルではありません in SendSocket\n",
                   u"このネットワークハンドルにはエラーが発生しています in SendSocket\n")) {
    return -1;
  }
  RingBuffer& ring = data->send_ring;
  while (data->framing && ring.stored > 0) {
    if (data->send_header_owed > 0) {
      // Goes on with a header that was sent only in part: with 3 bytes owed it starts at
      // send_header + 1. No body byte may leave before the debt is paid, or the receiver would
      // take body bytes for the length.
      const int sent =
          SendBytes(*data, data->send_header + kHeaderBytes - data->send_header_owed, data->send_header_owed);
      if (sent > 0) data->send_header_owed -= sent;
      if (data->send_header_owed > 0) break;
    }
    if (data->send_remaining == 0) {
      // Everything stored now becomes one message, and its length is fixed here. Bytes added to
      // the ring later belong to the next message, even while this one is still being sent.
      data->send_remaining = ring.stored;
      const int32_t length = ring.stored;
      std::memcpy(data->send_header, &length, sizeof length);
      const int sent = SendBytes(*data, data->send_header, kHeaderBytes);
      if (sent < 0) {
        // No header byte went out, so the length is dropped and the next call may announce a
        // larger one. After a partial send the length has to stand, because the peer may already
        // hold part of it.
        data->send_remaining = 0;
        break;
      }
      if (sent < kHeaderBytes) {
        data->send_header_owed = kHeaderBytes - sent;
        break;
      }
    }
    (void)RingBufferFoldOffsets(&ring);  // folds in place
    // The message may wrap past the end of the storage. With capacity 1200, read offset 1100 and
    // 300 bytes remaining, 100 go from the end and up to 200 from the start; if 150 of those are
    // sent, the read offset becomes 150 and both counts fall by 250.
    const int first = std::min(data->send_remaining, ring.capacity - ring.read_offset);
    // An error counts as 0 bytes sent, so the offsets and counts stay as they were and the loop
    // ends below.
    int sent = std::max(SendBytes(*data, ring.storage + ring.read_offset, first), 0);
    if (sent == first && data->send_remaining > first) {
      const int second = std::max(SendBytes(*data, ring.storage, data->send_remaining - first), 0);
      ring.read_offset = second;
      sent += second;
    } else {
      ring.read_offset += sent;
    }
    ring.stored -= sent;
    data->send_remaining -= sent;
    const int pumped = ProcessNetWorkEvents(0);
    // An unfinished message waits for the next write notification. After a finished one the loop
    // looks at the ring again for bytes stored since the length was fixed.
    if (pumped != 0 || sent == 0 || data->send_remaining > 0) break;
  }
  return 0;
}

int AcceptNetWork() {
  if (!state.started) return -1;
  const auto& table = WinAPI();
  TypeLock hold;
  const NetWorkHandleData* listener = ReadyHandle(state.listening);
  if (!listener) return -1;
  const HandleValue handle = CreateHandle(kHandleTypeNetwork, 0, -1);
  if (handle == -1) {
    (void)LogWriteUtf16(u"accept 用のハンドル作成に失敗しました \n");
    return -1;
  }
  auto& data = *reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(handle));
  data.in_use = 1;
  data.connected = 1;
  data.ipv6 = listener->ipv6;
  data.framing = state.raw_transfer ? 0 : 1;
  data.auto_delete = state.keep_closed ? 0 : 1;
  // Has to be set before the accept: if that fails, deleting the handle runs
  // DeleteNetWorkHandleData, which closes any socket number of 0 or more.
  data.socket = platform::kNoSocket;
  // always 0
  (void)RingBufferInit(&data.receive_ring);
  (void)RingBufferInit(&data.send_ring);
  state.handles.push_back(handle);

  uint8_t address[kIpv6AddressSize] = {};
  uint32_t address_size = data.ipv6 ? kIpv6AddressSize : kIpv4AddressSize;
  data.socket = table.accept_socket(listener->socket, address, &address_size);
  if (data.socket < 0) {
    (void)NetWorkLog(u"acceptに失敗しました");  // logs only
    (void)DeleteHandle(handle);                 // the handle is the caller's own and live
    return -1;
  }
  // The port sits at bytes 2-3 of both address forms, in network order; the IPv4 address at 4, the IPv6 at 8.
  data.peer_port = static_cast<uint16_t>(address[2] << 8 | address[3]);
  std::memcpy(data.peer_address, address + (data.ipv6 ? 8 : 4), data.ipv6 ? kIpv6AddressBytes : 4);
  return 1;  // Its notifications come with the next poll of the live handles.
}

int NetWorkWindowMessage(void*, unsigned, intptr_t socket, intptr_t event_word) {
  const std::optional<int> handle = FindHandleOfSocket(socket);
  if (!handle) {
    (void)LogWriteUtf16(u"通信エラー No.1\n");
    return 0;
  }
  auto& data = *reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(*handle));
  // An event word of 0x00050010 splits into event 16, connect, and error 5.
  const int event = static_cast<int>(event_word & 0xFFFF);
  const int error = static_cast<int>((event_word >> 16) & 0xFFFF);
  // A held handle only notes that a read or write was due. The other events still take effect
  // while it is held.
  if (data.events_held && (event == kEventRead || event == kEventWrite)) {
    (event == kEventRead ? data.pending_read : data.pending_write) = 1;
    return 1;
  }
  switch (event) {
    case kEventRead:
      (void)RecvSocket(*handle);  // A failure is the handle's own state, which the next step's clean-up reads.
      break;
    case kEventWrite:
      (void)SendSocket(*handle);  // Likewise.
      break;
    case kEventAccept:
      return AcceptNetWork();
    case kEventConnect:
      if (error == 0) {
        data.connected = 1;
        data.connect_error = 0;
      }
      break;
    case kEventClose:
      data.connected = 0;
      data.end_mark = 0;
      break;
  }
  return 1;
}

int ProcessNetWorkEvents(int flag) {
  if (!state.window || !state.started) return 0;
  const auto& table = WinAPI();
  if (flag == 1) {
    // Works on a copy of the list, because deleting a network handle erases it from state.handles.
    // A handle in error goes whatever its auto-delete flag says.
    for (const HandleValue handle : std::vector<HandleValue>{state.handles}) {
      const auto* data = reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(handle));
      if (data && data->in_use && (data->error || (!data->connected && data->end_mark && data->auto_delete))) {
        (void)DeleteHandle(handle);  // the handle is the caller's own and live
      }
    }
  }
  std::vector<platform::SocketWatch> watches;
  for (const HandleValue handle : state.handles) {
    const auto* data = reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(handle));
    if (!data || data->socket < 0) continue;
    const uint32_t wanted = handle == state.listening
                                ? platform::kSocketIncoming
                                : platform::kSocketReadable | platform::kSocketWritable | platform::kSocketClosed;
    watches.push_back({data->socket, wanted, 0});
  }
  if (!table.poll_sockets(watches)) return 0;
  for (const platform::SocketWatch& watch : watches) {
    // Write readiness is reported only while there is something to send, as an edge would be.
    for (const int event : {kEventAccept, kEventRead, kEventWrite, kEventClose}) {
      if (!(watch.ready & static_cast<uint32_t>(event))) continue;
      if (event == kEventWrite) {
        const std::optional<int> handle = FindHandleOfSocket(watch.socket);
        const auto* data = handle ? reinterpret_cast<NetWorkHandleData*>(LookupHandleNoLock(*handle)) : nullptr;
        // An idle socket is nearly always writable, so without this test each step would dispatch
        // a write with nothing to send.
        if (!data || data->send_ring.stored == 0) continue;
      }
      (void)NetWorkWindowMessage(nullptr, kNetWorkMessage, watch.socket,
                                 event);  // 0 only says that no handle owns the socket.
    }
  }
  return 0;
}

int TermNetWork() {
  if (!state.started) return 0;
  (void)NetWorkLog(u"ネットワーク関連の終了処理を行います \n");  // logs only
  (void)TermHandleType(kHandleTypeNetwork);                      // fails only for a type never set up
  // Reset only after the handles are ended, since their delete callback still edits the list and
  // the listening mark. It also clears `started`, which turns later calls into early returns.
  state = NetWorkState{.listening = -1};
  (void)LogWriteUtf16(u"ネットワーク関連の終了処理は完了しました\n");
  return 0;
}

}  // namespace ReZev
