#include "platform/net/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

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

bool HasControlBytes(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The URL's scheme in lower case ("http" or "https"), or nothing when it is not one to fetch.
std::optional<std::string> FetchableScheme(std::string_view url) {
  if (url.empty() || HasControlBytes(url)) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> parts{curl_url()};
  if (!parts) return std::nullopt;
  const std::string text{url};
  if (curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<std::string> result;
  if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
    std::string lower{scheme};
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "http" || lower == "https") result = lower;
  }
  curl_free(scheme);
  curl_free(host);
  return result;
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

  long Status() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  bool IsRedirect() const {
    const long status = Status();
    char* location = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    return status >= kFirstRedirectStatus && status <= kLastRedirectStatus && location != nullptr;
  }

  // Tells the sink about a final response once. False when the body is not wanted.
  bool Respond() {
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

  static size_t Write(char* data, size_t size, size_t count, void* self) {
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

  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(self)->cancel.load(std::memory_order_relaxed) ? 1 : 0;
  }
};

void SetCommonOptions(CURL* easy, const HttpRequest& request) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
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
      break;
    case ProxyMode::kSystem:
      break;
  }
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Hop::Progress);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::Write);
}

}  // namespace

bool IsFetchableUrl(std::string_view url) { return FetchableScheme(url).has_value(); }

HttpResult HttpFetch(const HttpRequest& request, HttpSink& sink, const std::atomic<bool>& cancel) {
  StartNetworkLibrary();
  HttpResult result;
  std::optional<std::string> scheme = FetchableScheme(request.url);
  if (!scheme) {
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

  for (int32_t redirects = 0;; ++redirects) {
    curl_easy_reset(easy.get());
    SetCommonOptions(easy.get(), request);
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
    if (code != CURLE_OK) {
      result.outcome = HttpOutcome::kNetworkError;
      result.detail = error[0] != '\0' ? error : curl_easy_strerror(code);
      return result;
    }
    if (!hop.responded) hop.Respond();  // A response without a body.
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
    const std::optional<std::string> next_scheme = FetchableScheme(next);
    if (!next_scheme || redirects >= request.max_redirects || (*scheme == "https" && *next_scheme == "http")) {
      result.outcome = HttpOutcome::kRefusedUrl;
      result.detail = "redirect refused: " + next;
      return result;
    }
    if (status == kSeeOther || (post && (status == kMovedPermanently || status == kFound))) post = false;
    url = next;
    scheme = next_scheme;
  }
}

}  // namespace platform
