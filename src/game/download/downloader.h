#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/state/variable_ids.h"

class Game_EventInterpreter;
struct DownloadJob;

/// What the network side of a download uses besides "Game.ini"; tests shorten the waits, name their own authority,
/// lower the size limit, keep the proxy credentials in a file of their own and let their loopback servers be
/// reached. Nothing that a game controls sets any of these.
struct DownloadNetworkOptions {
  std::string ca_file;
  int32_t connect_timeout_seconds = 30;
  int32_t stall_timeout_seconds = 60;
  /// The most that one download holds and writes; less when the game folder's disk has less room to spare.
  int64_t max_bytes = int64_t{512} << 20;
  /// Empty for the user's own (`platform::ProxyCredentialFilePath`).
  std::string proxy_credential_file;
  std::vector<uint16_t> loopback_ports_for_tests;
};

/// The received bytes, announced size (-1 when none), speed (bytes a second), elapsed and remaining seconds, and
/// state (-1 failed, aborted or never started; 0 running; 1 finished), as the last `Poll` saw them: system
/// variables 43 to 48.
extern std::array<int32_t, 6> DownloadProgress;
enum DownloadProgressField : size_t {
  kProgressReceived,
  kProgressSize,
  kProgressSpeed,
  kProgressElapsed,
  kProgressRemaining,
  kProgressState
};
/// The status of the last response, -1 from the start of each request until one arrives: system variable 51.
extern std::atomic<int32_t> LastHttpStatus;

/// The values that `Start` asks for to be done with the bytes.
constexpr VariableCallId kExtractZip = -5, kExtractZipToo = -2;

/// One download at a time, fetched on a worker thread of its own and taken over by the main thread in `Poll`.
/// Nothing from the network is written outside the game folder, and a file there is replaced only by a whole,
/// checked download no larger than the limit; nothing is fetched from this machine or its local network.
class Game_Downloader {
 public:
  Game_Downloader();
  /// Stops and waits for a running download.
  ~Game_Downloader();
  Game_Downloader(const Game_Downloader&) = delete;
  Game_Downloader& operator=(const Game_Downloader&) = delete;

  /// Starts fetching `url` (UTF-8) for `target`, a path relative to the game folder: a folder when it ends with
  /// "/" or "\", which then receives the URL's file name. With `no_file` the file is not kept. `string_variable`
  /// above 0 receives the text (converted from the game charset's code page with `convert_text`); -5 and -2
  /// unpack the file as a ZIP archive into the folder that `target` names, final separator or not. `waiter` (may be
  /// null) waits until the download ended, and may end first. False only while another download runs; a refused request
  /// is reported (in test play) and gives true. With `url_in_code_page` the request names the URL's characters in the
  /// game charset's code page rather than in UTF-8; either way bytes beyond ASCII travel percent-encoded.
  [[nodiscard]] bool Start(std::string_view url, std::string_view target, bool no_file, VariableCallId string_variable,
                           Game_EventInterpreter* waiter, bool use_post, std::string_view post_data, bool convert_text,
                           bool url_in_code_page = false);
  /// Once a frame: publishes the progress and, once the worker ended, takes its result.
  void Poll();
  /// Shows the lines on the error screen when any is non-empty, then ends the download as failed.
  void Finish(const std::string& line1, const std::string& line2, const std::string& line3);
  /// Stops a running download at once: nothing is kept, the state is -1 and the waiting script goes on. A worker
  /// that already ended is left for the next `Poll`.
  void Abort();

  /// From a start until the main thread took the result.
  [[nodiscard]] bool busy() const { return busy_; }

  DownloadNetworkOptions network;

 private:
  void Reset();
  void PublishProgress();
  void ReleaseWaiter();
  [[nodiscard]] bool RefuseTarget();
  void TakeResult();

  bool busy_ = false;
  bool convert_text_ = false;
  Game_EventInterpreter* waiter_ = nullptr;
  std::unique_ptr<DownloadJob> job_;
  std::thread worker_;
};

/// Moves the contents of "_NetDownloadData" in the data folder into the data folder, so that data downloaded while
/// the game ran takes effect at this start. Called before the data loads; nothing when there is no such folder.
void ApplyDownloadCache();

/// Gives the variable store the download's system variables and its abort.
void InstallDownloadSources();
