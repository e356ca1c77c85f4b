#pragma once

// Web servers on loopback for the network tests: Python's http.server (see loopback_server.py), with
// certificates that openssl makes for each test.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/paths.h"

extern char** environ;

namespace loopback {

using test::ReadText;
using test::RunCommand;
using test::SourcePath;

/// A server process, ended with the object. `mode` is "plain", "tls" or "proxy".
class Server {
 public:
  Server(const std::filesystem::path& scratch, const std::string& mode, const std::filesystem::path& folder = ".",
         const std::string& cert = "", const std::string& key = "") {
    static int count = 0;
    port_file_ = (scratch / ("port" + std::to_string(++count))).string();
    const std::string& port_file = port_file_;
    std::vector<std::string> words = {"python3", SourcePath("tests/platform/net/loopback_server.py").string(),
                                      port_file, mode, folder.string()};
    if (!cert.empty()) words.insert(words.end(), {cert, key});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // The server writes its port once it listens; a loaded machine may take long to get there.
    for (int wait = 0; wait < 6000 && pid_ > 0 && !std::filesystem::exists(port_file); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(port_file)) port_ = std::stoi(ReadText(port_file));
  }
  ~Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  uint16_t port16() const { return static_cast<uint16_t>(port_); }
  /// The first line of every request that reached the server so far.
  std::string Hits() const { return ReadText(port_file_ + ".hits"); }
  /// "http://127.0.0.1:PORT" + path (or "https://" + `host` for a TLS server).
  std::string Url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::string port_file_;
  pid_t pid_ = -1;
  int port_ = 0;
};

/// A test authority and three server certificates signed by it: "good" for localhost and 127.0.0.1, "expired"
/// (January 2020), and "elsewhere" for another host only.
struct Certificates {
  std::string ca, good_cert, good_key, expired_cert, elsewhere_cert, key;

  explicit Certificates(const std::filesystem::path& folder) {
    const std::string f = folder.string();
    RunCommand("cd '" + f + R"(' && mkdir -p db && : > db/index && echo 01 > db/serial &&
printf '[ca]\ndefault_ca=c\n[c]\ndatabase=db/index\nserial=db/serial\nnew_certs_dir=db\ndefault_md=sha256\npolicy=p\nx509_extensions=good\nunique_subject=no\n[p]\ncommonName=supplied\n[good]\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n[elsewhere]\nsubjectAltName=DNS:elsewhere.example\n' > ca.cnf &&
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=LoopbackTestAuthority &&
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost &&
openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in server.csr -out good.crt -days 2 &&
openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in server.csr -out expired.crt -startdate 20200101000000Z -enddate 20200201000000Z &&
openssl ca -batch -config ca.cnf -extensions elsewhere -cert ca.crt -keyfile ca.key -in server.csr -out elsewhere.crt -days 2
)" + " 2>&1");
    ca = f + "/ca.crt";
    good_cert = f + "/good.crt";
    expired_cert = f + "/expired.crt";
    elsewhere_cert = f + "/elsewhere.crt";
    key = good_key = f + "/server.key";
  }
};

}  // namespace loopback
