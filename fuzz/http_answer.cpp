// A server's answer is a stranger's bytes: whatever its status line, headers, lengths, chunks, redirects and body,
// reading it must end, never pass a failure for success, and deliver exactly the body that a status-200 answer
// announced. Each input is served whole, as the raw answer, by a server on loopback that this program starts;
// redirects are read but never followed, so no request leaves this machine.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_fetch.h"

namespace {

constexpr int64_t kMostBodyBytes = 1 << 20;

std::mutex answer_lock;
std::vector<uint8_t> answer;

// Reads the request's head (at most a second), then sends the answer and closes.
void Serve(int connection) {
  std::string request;
  char buffer[4096];
  pollfd wait{connection, POLLIN, 0};
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && poll(&wait, 1, 1000) > 0) {
    const ssize_t got = read(connection, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  std::vector<uint8_t> bytes;
  {
    const std::lock_guard hold{answer_lock};
    bytes = answer;
  }
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t put = send(connection, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (put <= 0) break;
    at += static_cast<size_t>(put);
  }
  shutdown(connection, SHUT_RDWR);
  close(connection);
}

uint16_t StartServer() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    __builtin_trap();
  std::thread{[listener] {
    while (true) {
      const int connection = accept(listener, nullptr, nullptr);
      if (connection >= 0) Serve(connection);
    }
  }}.detach();
  return ntohs(address.sin_port);
}

struct CappedSink final : platform::HttpSink {
  int32_t status = -1;
  int64_t announced = -1;
  int64_t received = 0;
  int responses = 0;

  bool OnResponse(int32_t s, int64_t length) override {
    ++responses;
    status = s;
    announced = length;
    return length <= kMostBodyBytes;
  }
  bool OnData(std::span<const std::byte> bytes) override {
    if (responses != 1 || status != 200) __builtin_trap();  // A body only after one status-200 answer.
    received += static_cast<int64_t>(bytes.size());
    return received <= kMostBodyBytes;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t port = StartServer();
  {
    const std::lock_guard hold{answer_lock};
    answer.assign(data, data + size);
  }
  platform::HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";
  request.proxy_mode = platform::ProxyMode::kDirect;
  request.connect_timeout_seconds = 5;
  request.stall_timeout_seconds = 2;
  request.max_redirects = 0;
  request.loopback_ports_for_tests = {port};
  CappedSink sink;
  const std::atomic<bool> cancel{false};
  const platform::HttpResult result = platform::HttpFetch(request, sink, cancel);
  if (result.outcome == platform::HttpOutcome::kDone) {
    if (sink.status != 200 || result.status != 200) __builtin_trap();
    if (sink.announced >= 0 && sink.received != sink.announced) __builtin_trap();
  }
  if (result.outcome == platform::HttpOutcome::kNotOk && (sink.status == 200 || sink.received != 0)) __builtin_trap();
  return 0;
}
