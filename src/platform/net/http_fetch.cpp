#include "platform/net/http_fetch.h"

#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/net/address_rules.h"

namespace platform {
namespace {

constexpr long kFirstRedirectStatus = 300, kLastRedirectStatus = 399;
constexpr long kSeeOther = 303, kMovedPermanently = 301, kFound = 302;
constexpr long kOk = 200;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

void StartNetworkLibrary() {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[nodiscard]] bool HasControlBytes(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// What a fetchable URL names: its scheme in lower case ("http" or "https"), its host (an IPv6 address without its
// brackets) and its port.
struct UrlTarget {
  std::string scheme, host;
  uint16_t port = 0;
};

// Splits `url` (a scheme given) or, with `guess`, a proxy's "host:port" as the network library reads it.
[[nodiscard]] std::optional<UrlTarget> SplitUrl(std::string_view url, bool guess) {
  if (url.empty() || HasControlBytes(url)) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> parts{curl_url()};
  if (!parts) return std::nullopt;
  const std::string text{url};
  const unsigned flags = guess ? CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME : 0;
  if (curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  std::optional<UrlTarget> result;
  if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
    UrlTarget target;
    target.scheme = scheme;
    std::ranges::transform(target.scheme, target.scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    target.host = host;
    if (target.host.size() > 2 && target.host.front() == '[' && target.host.back() == ']')
      target.host = target.host.substr(1, target.host.size() - 2);
    if (curl_url_get(parts.get(), CURLUPART_PORT, &port, guess ? 0 : CURLU_DEFAULT_PORT) == CURLUE_OK)
      target.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
    result = std::move(target);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return result;
}

[[nodiscard]] std::optional<UrlTarget> FetchableTarget(std::string_view url) {
  std::optional<UrlTarget> target = SplitUrl(url, false);
  if (target && target->scheme != "http" && target->scheme != "https") target.reset();
  return target;
}

// An address of a name or a socket: its kind, its bytes and its family.
struct Address {
  AddressKind kind = AddressKind::kUnspecified;
  int family = AF_UNSPEC;
  std::array<uint8_t, 16> bytes{};
  uint16_t port = 0;

  [[nodiscard]] bool operator==(const Address& other) const {
    return family == other.family && bytes == other.bytes && port == other.port;
  }
};

[[nodiscard]] std::optional<Address> AddressOf(const sockaddr* socket_address, size_t length, uint16_t port_if_none) {
  Address address;
  if (socket_address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in in;
    std::memcpy(&in, socket_address, sizeof in);
    std::memcpy(address.bytes.data(), &in.sin_addr, 4);
    address.kind = ClassifyIPv4(std::span<const uint8_t, 4>{address.bytes.data(), 4});
    address.port = in.sin_port != 0 ? ntohs(in.sin_port) : port_if_none;
  } else if (socket_address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6;
    std::memcpy(&in6, socket_address, sizeof in6);
    std::memcpy(address.bytes.data(), &in6.sin6_addr, 16);
    address.kind = ClassifyIPv6(std::span<const uint8_t, 16>{address.bytes.data(), 16});
    address.port = in6.sin6_port != 0 ? ntohs(in6.sin6_port) : port_if_none;
  } else {
    return std::nullopt;
  }
  address.family = socket_address->sa_family;
  return address;
}

// Every address that this machine resolves `host` to; empty when it resolves to none.
[[nodiscard]] std::vector<Address> Resolve(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<Address> addresses;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    if (const auto address = AddressOf(entry->ai_addr, entry->ai_addrlen, port)) addresses.push_back(*address);
  }
  freeaddrinfo(found);
  return addresses;
}

// The same, given up when `cancel` is set first: the system's resolver cannot be interrupted, and a name server that
// never answers would hold the fetch, and whoever waits for it to be cancelled, for as long as its time-outs add up
// to. The look-up runs on a thread of its own, which a cancelled fetch leaves to end by itself.
[[nodiscard]] std::optional<std::vector<Address>> ResolveUnlessCancelled(const std::string& host, uint16_t port,
                                                                         const std::function<void()>& hold,
                                                                         const std::atomic<bool>& cancel) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::vector<Address> found;
  };
  constexpr auto kCancelCheck = std::chrono::milliseconds(20);
  // Look-ups that cancelled fetches left running hold a thread each until the name server gives up; a game that
  // starts and cancels downloads over and over would otherwise pile them up without end.
  static std::atomic<int32_t> running{0};
  const auto in_line = [&] {
    if (hold) hold();
    return Resolve(host, port);  // No thread to spare: the look-up runs here, as it would without one.
  };
  if (running.fetch_add(1) >= kMostNameLookupThreads) {
    running.fetch_sub(1);
    return in_line();
  }
  const auto lookup = std::make_shared<Lookup>();
  try {
    std::thread{[lookup, host, port, hold] {
      if (hold) hold();
      std::vector<Address> found = Resolve(host, port);
      {
        const std::lock_guard lock{lookup->mutex};
        lookup->found = std::move(found);
        lookup->done = true;
        lookup->ended.notify_all();
      }
      running.fetch_sub(1);
    }}.detach();
  } catch (const std::system_error&) {
    running.fetch_sub(1);
    return in_line();
  }
  std::unique_lock lock{lookup->mutex};
  while (!lookup->ended.wait_for(lock, kCancelCheck, [&] { return lookup->done; })) {
    if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
  }
  return std::move(lookup->found);
}

// The addresses that the request may connect to, decided by the kind of each and by who named it.
class AddressGate {
 public:
  explicit AddressGate(const HttpRequest& request) : request_(request) {
    if (request.proxy_mode == ProxyMode::kSystem) ResolveEnvironmentProxies();
  }

  // A server's address, as its name resolves here or as a connection to it opens.
  [[nodiscard]] bool MayReachServer(const Address& address) const {
    return address.kind == AddressKind::kPublic || IsTestServer(address);
  }

  // False when the host's name resolves here to any address that may not be reached. A name that does not resolve
  // here is left to the connection's own check, or to the proxy. Nothing when `cancel` was set before the name
  // resolved.
  [[nodiscard]] std::optional<bool> MayReachHost(const UrlTarget& target, const std::atomic<bool>& cancel) const {
    const auto found = ResolveUnlessCancelled(target.host, target.port, request_.name_lookup_hold_for_tests, cancel);
    if (!found) return std::nullopt;
    return std::ranges::all_of(*found, [&](const Address& address) { return MayReachServer(address); });
  }

  // The address of a connection as it opens: the server's when going direct, else the proxy's.
  [[nodiscard]] bool MayConnect(const Address& address) const {
    switch (request_.proxy_mode) {
      case ProxyMode::kDirect:
        return MayReachServer(address);
      case ProxyMode::kNamed:  // Every connection goes to the proxy, which may serve the local network.
        return MayReachServer(address) || address.kind == AddressKind::kLocalNet;
      case ProxyMode::kSystem:
        return MayReachServer(address) ||
               std::ranges::find(environment_proxies_, address) != environment_proxies_.end();
    }
    return false;
  }

  bool refused = false;  // a connection was refused as it opened

 private:
  [[nodiscard]] bool IsTestServer(const Address& address) const {
    return address.kind == AddressKind::kLoopback &&
           std::ranges::find(request_.loopback_ports_for_tests, address.port) !=
               request_.loopback_ports_for_tests.end();
  }

  // The proxies that the user's environment names, as the network library reads them.
  void ResolveEnvironmentProxies() {
    constexpr uint16_t kDefaultProxyPort = 1080;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      const char* value = std::getenv(name);
      if (value == nullptr || value[0] == '\0') continue;
      const std::optional<UrlTarget> proxy = SplitUrl(value, true);
      if (!proxy) continue;
      const std::vector<Address> found = Resolve(proxy->host, proxy->port != 0 ? proxy->port : kDefaultProxyPort);
      environment_proxies_.insert(environment_proxies_.end(), found.begin(), found.end());
    }
  }

  const HttpRequest& request_;
  std::vector<Address> environment_proxies_;
};

// Opens every connection of the request, once its address has been let through.
[[nodiscard]] curl_socket_t OpenCheckedSocket(void* gate_pointer, curlsocktype, curl_sockaddr* socket_address) {
  auto& gate = *static_cast<AddressGate*>(gate_pointer);
  const std::optional<Address> address = AddressOf(&socket_address->addr, socket_address->addrlen, 0);
  if (!address || !gate.MayConnect(*address)) {
    gate.refused = true;
    return CURL_SOCKET_BAD;
  }
  return socket(socket_address->family, socket_address->socktype, socket_address->protocol);
}

// One response of the chain of redirects: the body reaches the sink only when it is the final one with status 200.
struct Hop {
  CURL* easy;
  HttpSink& sink;
  const std::atomic<bool>& cancel;
  bool responded = false;  // the sink has seen the status
  bool redirect = false;   // a redirect whose body is thrown away
  bool not_ok = false;
  bool sink_stopped = false;

  [[nodiscard]] long Status() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  [[nodiscard]] bool IsRedirect() const {
    const long status = Status();
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    return status >= kFirstRedirectStatus && status <= kLastRedirectStatus && location != nullptr;
  }

  // Tells the sink about a final response once. False when the body is not wanted.
  [[nodiscard]] bool Respond() {
    if (responded) return !not_ok && !sink_stopped;
    responded = true;
    redirect = IsRedirect();
    if (redirect) return true;
    const long status = Status();
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!sink.OnResponse(static_cast<int32_t>(status), length)) {
      sink_stopped = true;
      return false;
    }
    not_ok = status != kOk;
    return !not_ok;
  }

  [[nodiscard]] static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto& hop = *static_cast<Hop*>(self);
    const size_t bytes = size * count;
    if (!hop.Respond()) return CURL_WRITEFUNC_ERROR;
    if (hop.redirect) return bytes;
    if (!hop.sink.OnData(std::as_bytes(std::span{data, bytes}))) {
      hop.sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
  }

  [[nodiscard]] static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(self)->cancel.load(std::memory_order_relaxed) ? 1 : 0;
  }
};

// "name:password", each percent-encoded as in a URL's user part.
void SetProxyCredentials(CURL* easy, std::string_view credentials) {
  const size_t colon = credentials.find(':');
  const auto decoded = [&](std::string_view part) {
    int length = 0;
    char* text = curl_easy_unescape(easy, part.data(), static_cast<int>(part.size()), &length);
    std::string result = text != nullptr ? std::string{text, static_cast<size_t>(length)} : std::string{};
    curl_free(text);
    return result;
  };
  const std::string name = decoded(credentials.substr(0, colon));
  const std::string password = colon == std::string_view::npos ? std::string{} : decoded(credentials.substr(colon + 1));
  curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, name.c_str());  // The library keeps copies.
  curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

void SetCommonOptions(CURL* easy, const HttpRequest& request, AddressGate& gate) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenCheckedSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &gate);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // Each redirect is checked before it is followed.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout_seconds));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout_seconds));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
  switch (request.proxy_mode) {
    case ProxyMode::kDirect:
      curl_easy_setopt(easy, CURLOPT_PROXY, "");  // Also ignores the environment's.
      break;
    case ProxyMode::kNamed:
      curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str());
      curl_easy_setopt(easy, CURLOPT_NOPROXY, "");  // Every host through it, whatever the environment says.
      if (!request.proxy_user.empty()) SetProxyCredentials(easy, request.proxy_user);
      break;
    case ProxyMode::kSystem:
      break;
  }
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Hop::Progress);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::Write);
}

}  // namespace

bool IsFetchableUrl(std::string_view url) { return FetchableTarget(url).has_value(); }

HttpResult HttpFetch(const HttpRequest& request, HttpSink& sink, const std::atomic<bool>& cancel) {
  StartNetworkLibrary();
  HttpResult result;
  std::optional<UrlTarget> target = FetchableTarget(request.url);
  if (!target) {
    result.outcome = HttpOutcome::kRefusedUrl;
    result.detail = "not an http or https URL";
    return result;
  }
  Easy easy{curl_easy_init()};
  if (!easy) {
    result.detail = "the network library could not start";
    return result;
  }
  const std::unique_ptr<curl_slist, ListDeleter> get_headers{curl_slist_append(nullptr, "Accept: */*")};
  const std::unique_ptr<curl_slist, ListDeleter> post_headers{
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded")};
  std::string url = request.url;
  bool post = request.post;
  char error[CURL_ERROR_SIZE] = {};
  AddressGate gate{request};

  for (int32_t redirects = 0;; ++redirects) {
    const std::optional<bool> may_reach = gate.MayReachHost(*target, cancel);
    if (!may_reach) {
      result.outcome = HttpOutcome::kCancelled;
      result.detail = "cancelled";
      return result;
    }
    if (!*may_reach) {
      result.outcome = HttpOutcome::kRefusedHost;
      result.detail = "host refused: " + target->host;
      return result;
    }
    gate.refused = false;
    curl_easy_reset(easy.get());
    SetCommonOptions(easy.get(), request, gate);
    Hop hop{easy.get(), sink, cancel};
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, post ? post_headers.get() : get_headers.get());
    if (post) {
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    error[0] = '\0';
    const CURLcode code = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) result.status = static_cast<int32_t>(status);

    if (cancel.load()) {
      result.outcome = HttpOutcome::kCancelled;
      result.detail = "cancelled";
      return result;
    }
    if (hop.sink_stopped) {
      result.outcome = HttpOutcome::kStopped;
      result.detail = "stopped by the receiver";
      return result;
    }
    if (hop.not_ok) {
      result.outcome = HttpOutcome::kNotOk;
      result.detail = "status " + std::to_string(status);
      return result;
    }
    if (code != CURLE_OK && gate.refused) {
      result.outcome = HttpOutcome::kRefusedHost;
      result.detail = "address refused: " + target->host;
      return result;
    }
    if (code != CURLE_OK) {
      result.outcome = HttpOutcome::kNetworkError;
      result.detail = error[0] != '\0' ? error : curl_easy_strerror(code);
      return result;
    }
    if (!hop.responded)
      (void)hop.Respond();  // A response without a body; what it refuses is read from the flags below.
    if (hop.sink_stopped) {
      result.outcome = HttpOutcome::kStopped;
      return result;
    }
    if (hop.not_ok) {
      result.outcome = HttpOutcome::kNotOk;
      result.detail = "status " + std::to_string(status);
      return result;
    }
    if (!hop.redirect) {
      result.outcome = HttpOutcome::kDone;
      return result;
    }

    char* location = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    const std::string next = location != nullptr ? location : "";
    std::optional<UrlTarget> next_target = FetchableTarget(next);
    if (!next_target || redirects >= request.max_redirects ||
        (target->scheme == "https" && next_target->scheme == "http")) {
      result.outcome = HttpOutcome::kRefusedUrl;
      result.detail = "redirect refused: " + next;
      return result;
    }
    if (status == kSeeOther || (post && (status == kMovedPermanently || status == kFound))) post = false;
    url = next;
    target = std::move(next_target);
  }
}

}  // namespace platform
