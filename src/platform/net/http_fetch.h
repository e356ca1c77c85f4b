#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// One HTTP or HTTPS request, run to its end on the calling thread (the game runs it on a worker thread of its own).
// Only "http:" and "https:" URLs are fetched, redirects included; an HTTPS server must show a certificate of the
// host, in date, from a trusted authority.
//
// Only the internet is reached. A host whose name resolves to an address of this machine or the local network, or
// to one that no single host answers (see `AddressKind`), is refused, at the first request and at every redirect
// alike; the address that a connection is opened to is checked again as it opens, so a name that resolves anew
// cannot slip past. Through a proxy the host's name is checked as this machine resolves it (a name that only the
// proxy knows is the proxy's to resolve). A proxy named by `proxy` may stand in the local network but not on this
// machine; one that the environment names is the user's own and may stand anywhere.

/// How the request reaches the server.
enum class ProxyMode : uint8_t {
  kSystem,  // the proxy that the environment names ("http_proxy", "https_proxy", "no_proxy"), if any
  kDirect,  // never through a proxy
  kNamed,   // through `HttpRequest::proxy` ("host:port"), with `proxy_user` ("name:password") when it asks
};

struct HttpRequest {
  std::string url;
  /// A POST with `body` as a form-encoded text; otherwise a GET that sends no body.
  bool post = false;
  std::string body;
  std::string user_agent;
  ProxyMode proxy_mode = ProxyMode::kSystem;
  std::string proxy;
  /// Sent to the named proxy only, and never logged or shown.
  std::string proxy_user;
  /// A file of trusted authorities in PEM form in place of the system's; empty for the system's own.
  std::string ca_file;
  /// Seconds to connect, and seconds without a single byte after which the transfer is given up.
  int32_t connect_timeout_seconds = 30;
  int32_t stall_timeout_seconds = 60;
  /// Redirects followed before the request fails. One that leads from HTTPS to HTTP is never followed.
  int32_t max_redirects = 8;
  /// Ports on this machine's loopback that may be reached all the same: set by tests alone, for the servers they
  /// start, and by nothing that a game or its files control.
  std::vector<uint16_t> loopback_ports_for_tests;
  /// Runs before each look-up of a host's name, on the thread that looks it up: set by tests alone, to hold a
  /// look-up as a name server that does not answer would.
  std::function<void()> name_lookup_hold_for_tests;
};

/// Look-ups of host names that may run on threads of their own at once, counting those that cancelled fetches left
/// to end by themselves; past them, a fetch looks its host's name up on its own thread, and a cancel then waits for
/// the look-up to end.
inline constexpr int32_t kMostNameLookupThreads = 8;

/// Receives the response on the thread that runs `HttpFetch`.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  /// The final response's status and its announced length (-1 when it announces none or a length that is not a
  /// number). False stops the transfer.
  [[nodiscard]] virtual bool OnResponse(int32_t status, int64_t content_length) = 0;
  /// The next piece of the body of a status-200 response. False stops the transfer.
  [[nodiscard]] virtual bool OnData(std::span<const std::byte> bytes) = 0;
};

enum class HttpOutcome : uint8_t {
  kDone,          // the whole body of a status-200 response reached the sink
  kRefusedUrl,    // not an http(s) URL, no host, control bytes, or a redirect that may not be followed
  kRefusedHost,   // the host, or a redirect's, resolves to an address that may not be reached
  kNetworkError,  // no connection, a certificate refused, a time-out, or a body cut short
  kNotOk,         // a status other than 200; the sink had no data
  kStopped,       // the sink said stop
  kCancelled,     // `cancel` was set
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kNetworkError;
  /// The last status received, -1 when none arrived.
  int32_t status = -1;
  /// What failed, in the network library's words; empty on success.
  std::string detail;
};

/// True for an absolute "http://" or "https://" URL with a host and without control bytes.
[[nodiscard]] bool IsFetchableUrl(std::string_view url);

/// Runs the request. Setting `cancel` from another thread ends it within about a second.
[[nodiscard]] HttpResult HttpFetch(const HttpRequest& request, HttpSink& sink, const std::atomic<bool>& cancel);

}  // namespace platform
