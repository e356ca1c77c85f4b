/*
 * Runs HttpFetch against loopback servers started for each test and checks the outcome, the status
 * and the bytes that reach the sink. Since requests to this machine are normally refused, the
 * fixture lists its server's port in a shared vector, and Request copies that list into every
 * request it builds. Servers whose ports are left out of the list play the local services that
 * must stay out of reach. The tests cover redirects, proxies, cancelling, name look-ups and TLS,
 * and one table checks the address classes on their own.
 */
#include "platform/net/http_fetch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/address_rules.h"
#include "platform/net/loopback_server.h"

namespace {

using test::RunPython;
using test::TempFolder;

// The factor 7 is odd, so each run of 256 bytes holds every byte value once, zeros and line breaks
// included. A transfer that treated the body as text would show up in the comparison.
std::string Payload() {
  return RunPython("import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 256 for i in range(10000)))");
}

// The starting values are ones the tests expect from no response: an unknown length is reported as
// -1, so -2 means that OnResponse was not called, and so does a status of 0.
struct Collector final : platform::HttpSink {
  int32_t status = 0;
  int64_t length = -2;
  std::string body;
  // Lets a test thread watch the progress of a fetch on another thread. The body is a plain string
  // and may only be read once the fetch has returned or its thread is joined.
  std::atomic<size_t> received{0};

  bool OnResponse(int32_t s, int64_t l) override {
    status = s;
    length = l;
    return true;
  }
  bool OnData(std::span<const std::byte> bytes) override {
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    received.store(body.size());
    return true;
  }
};

// The loopback servers that the running test lets its requests reach: they stand for hosts of the internet.
std::vector<uint16_t> reachable;

// The port list is copied here, so a test has to add its further servers to it before it calls
// this. Direct mode is the default, which keeps a proxy set in the environment out of tests that
// do not ask for one.
platform::HttpRequest Request(const std::string& url) {
  platform::HttpRequest request;
  request.loopback_ports_for_tests = reachable;
  request.url = url;
  request.user_agent = "ZOLT RPG EDITOR";
  request.proxy_mode = platform::ProxyMode::kDirect;
  request.connect_timeout_seconds = 20;
  request.stall_timeout_seconds = 20;
  return request;
}

// The cancel flag stays false, so the fetch runs to its own end on the calling thread. Tests that
// cancel call HttpFetch themselves from a worker thread.
platform::HttpResult Fetch(const platform::HttpRequest& request, Collector& sink) {
  const std::atomic<bool> cancel{false};
  return platform::HttpFetch(request, sink, cancel);
}

class HttpFetch : public ::testing::Test {
 protected:
  // Assigning rather than appending drops the ports that an earlier test added.
  void SetUp() override { reachable = {server.port16()}; }

  // Declared before the server that is given its path: members are destroyed in reverse order, so
  // the folder outlives the server.
  TempFolder scratch;
  loopback::Server server{scratch.Path(), "plain"};
};

TEST_F(HttpFetch, GetDeliversTheWholeBodyWithItsLength) {
  ASSERT_GT(server.port(), 0);
  for (const char* path : {"/payload.bin", "/nolength.bin", "/to-payload"}) {
    Collector sink;
    const auto result = Fetch(Request(server.Url(path)), sink);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::kDone) << path << ": " << result.detail;
    EXPECT_EQ(result.status, 200) << path;
    EXPECT_EQ(sink.body, Payload()) << path;
    // A response that does not state its length reports -1, yet its body must still arrive whole.
    EXPECT_EQ(sink.length, std::string_view{path} == "/nolength.bin" ? -1 : 10000) << path;
  }
  Collector sink;
  ASSERT_EQ(Fetch(Request(server.Url("/method")), sink).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(sink.body, "GET 0 ZOLT RPG EDITOR");
}

TEST_F(HttpFetch, FailuresAreReportedAndNeverPassForSuccess) {
  ASSERT_GT(server.port(), 0);
  struct Case {
    std::string url;
    platform::HttpOutcome outcome;
    int32_t status;
  };
  // A loopback port that is not listed would end in kRefusedHost, and the refused connection
  // itself would never be tested.
  reachable.push_back(1);  // A port where nothing listens.
  // The status is that of the last response received: 200 for a body that breaks off after its
  // headers, 302 for a redirect that is not followed, and -1 where no response came at all.
  const Case cases[] = {
      {server.Url("/missing"), platform::HttpOutcome::kNotOk, 404},
      {server.Url("/short.bin"), platform::HttpOutcome::kNetworkError, 200},
      {server.Url("/to-file"), platform::HttpOutcome::kRefusedUrl, 302},
      {server.Url("/loop"), platform::HttpOutcome::kRefusedUrl, 302},
      {"file:///etc/hostname", platform::HttpOutcome::kRefusedUrl, -1},
      {"ftp://127.0.0.1/x", platform::HttpOutcome::kRefusedUrl, -1},
      {server.Url("/payload.bin\r\nX-Injected: 1"), platform::HttpOutcome::kRefusedUrl, -1},
      {"http://", platform::HttpOutcome::kRefusedUrl, -1},
      {"http://127.0.0.1:1/closed", platform::HttpOutcome::kNetworkError, -1},
  };
  for (const Case& c : cases) {
    Collector sink;
    const auto result = Fetch(Request(c.url), sink);
    EXPECT_EQ(result.outcome, c.outcome) << c.url << ": " << result.detail;
    EXPECT_EQ(result.status, c.status) << c.url;
    // Reads as an implication: if the outcome is kNotOk, the sink must have received no body.
    // Other failures may leave part of one, as a transfer cut short does.
    EXPECT_TRUE(sink.body.empty() || c.outcome != platform::HttpOutcome::kNotOk) << c.url;
  }
}

TEST_F(HttpFetch, PostSendsTheFormAndASeeOtherTurnsItIntoAGet) {
  ASSERT_GT(server.port(), 0);
  auto request = Request(server.Url("/form"));
  request.post = true;
  request.body = "name=%E3%81%82&score=10";
  Collector sink;
  ASSERT_EQ(Fetch(request, sink).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(sink.body, "POST application/x-www-form-urlencoded name=%E3%81%82&score=10");

  // The request still has its post flag and form, so the GET in the answer can only come from
  // following the redirect.
  request.url = server.Url("/post-then-see-other");
  Collector redirected;
  ASSERT_EQ(Fetch(request, redirected).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(redirected.body, "GET 0 ZOLT RPG EDITOR");
}

TEST_F(HttpFetch, ProxyIsNamedTakenFromTheEnvironmentOrBypassed) {
  ASSERT_GT(server.port(), 0);
  loopback::Server proxy{scratch.Path(), "proxy"};
  ASSERT_GT(proxy.port(), 0);
  reachable.push_back(proxy.port16());
  const std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  // The .invalid domain is reserved and never resolves, so an answer for this address must have
  // come through the proxy.
  const std::string target = "http://zolt.invalid/data.bin";

  auto named = Request(target);
  named.proxy_mode = platform::ProxyMode::kNamed;
  named.proxy = proxy_address;
  Collector via_named;
  ASSERT_EQ(Fetch(named, via_named).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(via_named.body, "proxied " + target);

  // The variable stays set for the rest of the process. Both spellings of no_proxy are cleared so
  // that an exclusion on the host machine cannot bypass the proxy.
  setenv("http_proxy", ("http://" + proxy_address).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  auto system = Request(target);
  system.proxy_mode = platform::ProxyMode::kSystem;
  Collector via_system;
  ASSERT_EQ(Fetch(system, via_system).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(via_system.body, "proxied " + target);

  // The environment still names the proxy here, so getting the plain payload instead of a
  // "proxied" line shows that direct mode passes it by.
  Collector direct;  // "NO" ignores the environment's proxy.
  ASSERT_EQ(Fetch(Request(server.Url("/payload.bin")), direct).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(direct.body, Payload());
}

TEST_F(HttpFetch, AStalledTransferEndsOnCancelOrItsTimeOut) {
  ASSERT_GT(server.port(), 0);
  Collector sink;
  std::atomic<bool> cancel{false};
  platform::HttpResult result;
  std::thread worker{[&] { result = platform::HttpFetch(Request(server.Url("/stall.bin")), sink, cancel); }};
  while (sink.received.load() < 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // At least 100 bytes have arrived by now, so the cancel meets a transfer under way and not one
  // still connecting. The result is read only after the join, because the worker writes it.
  cancel.store(true);
  worker.join();
  EXPECT_EQ(result.outcome, platform::HttpOutcome::kCancelled);

  // Nobody cancels this one; the limit of one second without data has to end it.
  auto impatient = Request(server.Url("/stall.bin"));
  impatient.stall_timeout_seconds = 1;
  Collector timed_out;
  EXPECT_EQ(Fetch(impatient, timed_out).outcome, platform::HttpOutcome::kNetworkError);
}

// A name server that never answers holds the system's look-up for as long as its time-outs add up to; a cancel
// still ends the fetch at once.
TEST_F(HttpFetch, ACancelEndsAFetchWhoseHostNameIsStillBeingLookedUp) {
  ASSERT_GT(server.port(), 0);
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false, left = false;
  };
  // Shared ownership, because the look-up may still be inside the callback after the fetch has
  // returned, and even after this test's locals are gone.
  const auto hold = std::make_shared<Hold>();
  auto request = Request(server.Url("/payload.bin"));
  request.name_lookup_hold_for_tests = [hold] {
    std::unique_lock lock{hold->mutex};
    hold->entered = true;
    hold->changed.notify_all();
    // Bounded, so that a fetch that waits for the look-up ends the test rather than hanging it.
    (void)hold->changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->released; });
    // Set on release and on time-out alike, so a fetch that waited for its look-up would find this
    // true by the time it returned.
    hold->left = true;
  };
  Collector sink;
  std::atomic<bool> cancel{false};
  platform::HttpResult result;
  std::thread worker{[&] { result = platform::HttpFetch(request, sink, cancel); }};
  bool entered = false;
  {
    std::unique_lock lock{hold->mutex};
    entered = hold->changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->entered; });
  }
  // The worker is cancelled and joined before the assertion on entered, since returning from the
  // test with a joinable std::thread would terminate the program.
  cancel.store(true);
  worker.join();
  ASSERT_TRUE(entered);  // Else the fetch never looked the name up.
  {
    const std::lock_guard lock{hold->mutex};
    EXPECT_FALSE(hold->left);  // The fetch ended while its look-up was still held.
    hold->released = true;
  }
  // Wakes the held look-up so that it can finish now and need not sit out its ten seconds.
  hold->changed.notify_all();
  EXPECT_EQ(result.outcome, platform::HttpOutcome::kCancelled);
  // Still the starting value: no response was ever handed to the sink.
  EXPECT_EQ(sink.status, 0);
}

// A game that starts and cancels downloads over and over leaves at most a bounded number of look-ups running; past
// them, the next fetch looks its host's name up on its own thread.
TEST_F(HttpFetch, LookUpsLeftRunningByCancelledFetchesAreBounded) {
  ASSERT_GT(server.port(), 0);
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    int32_t entered = 0;
    bool released = false;
  };
  const auto hold = std::make_shared<Hold>();
  auto held = Request(server.Url("/payload.bin"));
  held.name_lookup_hold_for_tests = [hold] {
    std::unique_lock lock{hold->mutex};
    ++hold->entered;
    hold->changed.notify_all();
    (void)hold->changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->released; });
  };
  // Each round leaves one more look-up held. Round 0 waits until entered is 1, round 1 until it is
  // 2, and so on, so the limit is known to be reached when the loop ends. The ten-second hold has
  // to outlast all the rounds, or the first look-ups would no longer be running when the last
  // fetch starts.
  for (int32_t left = 0; left < platform::kMostNameLookupThreads; ++left) {
    Collector sink;
    std::atomic<bool> cancel{false};
    platform::HttpResult result;
    std::thread worker{[&] { result = platform::HttpFetch(held, sink, cancel); }};
    bool entered = false;
    {
      std::unique_lock lock{hold->mutex};
      entered = hold->changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->entered > left; });
    }
    cancel.store(true);
    worker.join();
    ASSERT_TRUE(entered);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::kCancelled);
  }

  auto next = Request(server.Url("/payload.bin"));
  std::thread::id looked_up_on;
  // This callback does not wait: it only notes its thread, which should be the test's own now that
  // all look-up threads are taken.
  next.name_lookup_hold_for_tests = [&] { looked_up_on = std::this_thread::get_id(); };
  Collector sink;
  EXPECT_EQ(Fetch(next, sink).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(looked_up_on, std::this_thread::get_id());
  {
    // Released only after the last fetch is checked, since that fetch has to find the earlier
    // look-ups still running.
    const std::lock_guard lock{hold->mutex};
    hold->released = true;
  }
  hold->changed.notify_all();
}

TEST_F(HttpFetch, HttpsChecksTheChainTheHostAndTheDate) {
  ASSERT_GT(server.port(), 0);
  const loopback::Certificates certificates{scratch.Path()};
  loopback::Server good{scratch.Path(), "tls", ".", certificates.good_cert, certificates.key};
  loopback::Server expired{scratch.Path(), "tls", ".", certificates.expired_cert, certificates.key};
  loopback::Server elsewhere{scratch.Path(), "tls", ".", certificates.elsewhere_cert, certificates.key};
  ASSERT_GT(good.port(), 0);
  // All three ports are listed, so that a failure below comes from the certificate check and not
  // from the rule against loopback hosts.
  reachable.insert(reachable.end(), {good.port16(), expired.port16(), elsewhere.port16()});

  auto trusted = Request(good.Url("/payload.bin", "https", "localhost"));
  trusted.ca_file = certificates.ca;
  Collector fetched;
  ASSERT_EQ(Fetch(trusted, fetched).outcome, platform::HttpOutcome::kDone);
  EXPECT_EQ(fetched.body, Payload());

  Collector untrusted;  // The system's authorities do not know the test's.
  EXPECT_EQ(Fetch(Request(good.Url("/payload.bin", "https", "localhost")), untrusted).outcome,
            platform::HttpOutcome::kNetworkError);
  // These requests name the test's authority too, so an unknown issuer, as in the case above,
  // cannot be the cause of the failure.
  for (const loopback::Server* bad : {&expired, &elsewhere}) {
    auto request = Request(bad->Url("/payload.bin", "https", "localhost"));
    request.ca_file = certificates.ca;
    Collector sink;
    EXPECT_EQ(Fetch(request, sink).outcome, platform::HttpOutcome::kNetworkError) << bad->port();
    EXPECT_TRUE(sink.body.empty());
  }

  // The plain server's port is in the list, so the host would be allowed; what is refused is the
  // step from https down to http.
  auto downgrade = Request(good.Url("/to-plain/" + std::to_string(server.port()), "https", "localhost"));
  downgrade.ca_file = certificates.ca;
  Collector sink;
  EXPECT_EQ(Fetch(downgrade, sink).outcome, platform::HttpOutcome::kRefusedUrl);
}

// The target is put into the query unescaped, so it must not contain an ampersand or a hash sign.
std::string Redirect(const std::string& to, int status) {
  return "/redirect?to=" + to + "&status=" + std::to_string(status);
}

TEST(AddressRules, EachAddressIsOfItsRangesKind) {
  using platform::AddressKind;
  // Many entries sit at the edges of a range: 172.15 and 172.32 lie just outside the private block
  // that runs from 172.16 to 172.31. IPv6 forms that embed an IPv4 address take the kind of the
  // embedded one: a9fe:a9fe holds the bytes 169, 254, 169, 254 and is link-local.
  const std::pair<const char*, AddressKind> cases[] = {
      {"8.8.8.8", AddressKind::kPublic},
      {"100.63.255.255", AddressKind::kPublic},
      {"100.128.0.0", AddressKind::kPublic},
      {"172.15.0.1", AddressKind::kPublic},
      {"172.32.0.1", AddressKind::kPublic},
      {"192.169.0.1", AddressKind::kPublic},
      {"223.255.255.255", AddressKind::kPublic},
      {"255.255.255.254", AddressKind::kPublic},
      {"127.0.0.1", AddressKind::kLoopback},
      {"127.255.0.9", AddressKind::kLoopback},
      {"10.1.2.3", AddressKind::kLocalNet},
      {"172.16.0.1", AddressKind::kLocalNet},
      {"172.31.255.255", AddressKind::kLocalNet},
      {"192.168.1.1", AddressKind::kLocalNet},
      {"100.64.0.1", AddressKind::kLocalNet},
      {"100.127.255.255", AddressKind::kLocalNet},
      {"169.254.169.254", AddressKind::kLinkLocal},
      {"224.0.0.1", AddressKind::kMulticast},
      {"239.255.255.250", AddressKind::kMulticast},
      {"0.0.0.0", AddressKind::kUnspecified},
      {"0.1.2.3", AddressKind::kUnspecified},
      {"255.255.255.255", AddressKind::kBroadcast},
      {"2001:4860:4860::8888", AddressKind::kPublic},
      {"::1", AddressKind::kLoopback},
      {"::", AddressKind::kUnspecified},
      {"fe80::1", AddressKind::kLinkLocal},
      {"fc00::1", AddressKind::kLocalNet},
      {"fd12:3456::1", AddressKind::kLocalNet},
      {"fec0::1", AddressKind::kLocalNet},
      {"ff02::1", AddressKind::kMulticast},
      {"::ffff:127.0.0.1", AddressKind::kLoopback},
      {"::ffff:10.0.0.1", AddressKind::kLocalNet},
      {"::ffff:8.8.8.8", AddressKind::kPublic},
      {"::127.0.0.1", AddressKind::kLoopback},
      {"64:ff9b::a9fe:a9fe", AddressKind::kLinkLocal},
      {"64:ff9b::808:808", AddressKind::kPublic},
  };
  for (const auto& [text, kind] : cases) {
    platform::AddressKind found = platform::AddressKind::kPublic;
    ASSERT_TRUE(platform::ClassifyAddressText(text, found)) << text;
    EXPECT_EQ(found, kind) << text;
  }
  platform::AddressKind found;
  // A host name is not an address and is not looked up here; the call returns false, and found is
  // not read afterwards.
  EXPECT_FALSE(platform::ClassifyAddressText("localhost", found));
}

// A service on this machine that no request may reach, however its address is written or wherever a redirect
// points.
TEST_F(HttpFetch, ThisMachineIsRefusedByEveryNameAndRedirect) {
  ASSERT_GT(server.port(), 0);
  // The same kind of server as the fixture's, but its port is not added to the list, so the list
  // alone decides that it is out of reach.
  loopback::Server local{scratch.Path(), "plain"};
  ASSERT_GT(local.port(), 0);
  const std::string port = ":" + std::to_string(local.port());
  // Several of these spell one address in other ways: 2130706433 is 127 * 16777216 + 1, which is
  // 0x7f000001, and 0177 is 127 in octal. A check on the text of the URL would miss them.
  for (const char* host : {"localhost", "127.0.0.1", "127.1", "2130706433", "0x7f000001", "0177.0.0.1",
                           "user:pass@127.0.0.1", "0.0.0.0", "[::1]", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]"}) {
    Collector sink;
    const auto result = Fetch(Request(std::string{"http://"} + host + port + "/payload.bin"), sink);
    EXPECT_EQ(result.outcome, platform::HttpOutcome::kRefusedHost) << host << ": " << result.detail;
    EXPECT_TRUE(sink.body.empty()) << host;
  }
  // A redirect from a host that may be reached, for a GET and for a POST that a 307 would carry along.
  const std::string secret = "http://127.0.0.1" + port + "/payload.bin";
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const bool post : {false, true}) {
      auto request = Request(server.Url(Redirect(secret, status)));
      request.post = post;
      request.body = "secret=1";
      Collector sink;
      const auto result = Fetch(request, sink);
      EXPECT_EQ(result.outcome, platform::HttpOutcome::kRefusedHost) << status << post << ": " << result.detail;
      // Getting the redirect's own status shows that the first request was answered and that the
      // refusal fell on the redirect's target.
      EXPECT_EQ(result.status, status);
      EXPECT_TRUE(sink.body.empty()) << status;
    }
  }
  // The outcome alone would not show whether a request had already gone out; the empty log does.
  EXPECT_EQ(local.Hits(), "");
}

TEST_F(HttpFetch, AProxyIsNeverAskedForThisMachineNorMayItStandHere) {
  ASSERT_GT(server.port(), 0);
  loopback::Server proxy{scratch.Path(), "proxy"};
  loopback::Server local{scratch.Path(), "plain"};
  ASSERT_GT(proxy.port(), 0);
  ASSERT_GT(local.port(), 0);
  // Only the proxy is listed. The target is not, so it must be refused even though the proxy would
  // be the one to connect to it.
  reachable.push_back(proxy.port16());
  const std::string secret = "http://127.0.0.1:" + std::to_string(local.port()) + "/payload.bin";
  auto named = Request(secret);
  named.proxy_mode = platform::ProxyMode::kNamed;
  named.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  Collector refused;
  EXPECT_EQ(Fetch(named, refused).outcome, platform::HttpOutcome::kRefusedHost);

  // The proxy's own answer is checked as the server's would be.
  named.url = "http://zolt.invalid" + Redirect(secret, 307);
  Collector redirected;
  EXPECT_EQ(Fetch(named, redirected).outcome, platform::HttpOutcome::kRefusedHost);
  // A single logged line covers both fetches: the first never reached the proxy, and after the
  // redirect the proxy was not asked for the new target.
  EXPECT_EQ(proxy.Hits(), "GET " + named.url + " HTTP/1.1\n");

  // A proxy named on this machine is a local service like any other.
  named.url = "http://zolt.invalid/data.bin";
  // The target is no local address this time, so the refusal has to come from the proxy's own
  // address, whose port is not listed.
  named.proxy = "127.0.0.1:" + std::to_string(local.port());
  Collector local_proxy;
  EXPECT_EQ(Fetch(named, local_proxy).outcome, platform::HttpOutcome::kRefusedHost);
  EXPECT_EQ(local.Hits(), "");
}

TEST_F(HttpFetch, TheNamedProxyAloneReceivesItsCredentials) {
  ASSERT_GT(server.port(), 0);
  loopback::Server proxy{scratch.Path(), "proxy"};
  ASSERT_GT(proxy.port(), 0);
  reachable.push_back(proxy.port16());
  auto named = Request("http://zolt.invalid/data.bin");
  named.proxy_mode = platform::ProxyMode::kNamed;
  named.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  named.proxy_user = "alice:s3cret";
  Collector sink;
  const auto result = Fetch(named, sink);
  ASSERT_EQ(result.outcome, platform::HttpOutcome::kDone) << result.detail;
  // The test proxy repeats the credentials it received after the address. The expected Basic value
  // is worked out by Python, independently of the code under test, and the empty end keeps print
  // from adding a line break that would spoil the comparison.
  EXPECT_EQ(sink.body, "proxied http://zolt.invalid/data.bin Basic " + RunPython(R"(import base64
print(base64.b64encode(b"alice:s3cret").decode(), end=""))"));
}

}  // namespace
