#include "game/download/downloader.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "game/download/folder_path.h"
#include "game/download/zip_extract.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/file_helpers.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/script_location.h"
#include "game/shell/game_ini.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/variable_store.h"
#include "platform/net/http_fetch.h"
#include "platform/net/proxy_credentials.h"
#include "platform/system/file.h"
#include "platform/system/file_commit.h"

std::array<int32_t, 6> DownloadProgress = {0, 0, 0, 0, 0, -1};
std::atomic<int32_t> LastHttpStatus{-1};

namespace {

constexpr std::string_view kUserAgent = "ZOLT RPG EDITOR";
constexpr std::string_view kIndexName = "index.htm";
constexpr std::string_view kTempSuffix = "_tmp";
constexpr int kTempAttempts = 10;
constexpr size_t kMaxFileNameBytes = 2559;
constexpr size_t kMostReservedBytes = size_t{16} << 20;
/// Room that a download always leaves free on the game folder's disk.
constexpr int64_t kSpareDiskBytes = int64_t{64} << 20;
constexpr int32_t kStateFailed = -1, kStateRunning = 0, kStateDone = 1;

[[nodiscard]] uint32_t Milliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

[[nodiscard]] bool EndsWithSeparator(std::string_view text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

[[nodiscard]] std::string CollapseDoubleSlashes(std::string text) {
  for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//")) text.erase(at, 1);
  return text;
}

}  // namespace

// What the worker owns while it runs. The main thread reads the progress at any time, and the rest only after
// joining the worker.
struct DownloadJob {
  enum class Report : uint8_t { kNone, kTempFile, kReplace, kTooLarge, kArchiveTooLarge };

  // Set before the worker starts.
  std::string url, post_data, file_name, game_folder;
  std::string target;              // relative to the game folder, as the script gave it
  std::string destination_folder;  // native path of the folder that receives the file; empty when it is missing
  std::string destination_name;    // the file's name in it
  bool use_post = false, no_file = false;
  VariableCallId string_variable = 0;
  platform::HttpRequest request;
  int64_t max_bytes = 0;  // what the body may hold
  uint32_t start_ms = 0;

  std::atomic<int32_t> received{0}, expected{-1}, speed{0}, elapsed{0}, remaining{0};
  std::atomic<bool> cancel{false}, done{false};

  // The result.
  int32_t state = kStateFailed;
  Report report = Report::kNone;
  std::string temp_path;
  std::string body_text;  // for the string variable, before any conversion

  [[nodiscard]] bool Unpacks() const { return string_variable == kExtractZip || string_variable == kExtractZipToo; }
};

namespace {

// The body in memory, grown as it arrives, with the progress for the system variables.
class BodySink final : public platform::HttpSink {
 public:
  explicit BodySink(DownloadJob& job) : job_(job) {}

  [[nodiscard]] bool OnResponse(int32_t status, int64_t content_length) override {
    LastHttpStatus.store(status);
    if (status == 200 && content_length > job_.max_bytes) return TooLarge();
    if (content_length >= 0) {
      announced_ = content_length;
      job_.expected.store(static_cast<int32_t>(content_length));
      // An announced length is only a hint: the buffer grows as the bytes really arrive.
      body_.reserve(std::min(static_cast<size_t>(content_length), kMostReservedBytes));
    }
    return true;
  }

  [[nodiscard]] bool OnData(std::span<const std::byte> bytes) override {
    if (static_cast<int64_t>(body_.size() + bytes.size()) > job_.max_bytes) return TooLarge();
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    const auto received = static_cast<int32_t>(body_.size());
    const int32_t elapsed = static_cast<int32_t>((Milliseconds() - job_.start_ms) / 1000);
    const int32_t speed = received / std::max(elapsed, 1);
    job_.received.store(received);
    job_.elapsed.store(elapsed);
    job_.speed.store(speed);
    if (announced_ >= 0) job_.remaining.store(static_cast<int32_t>((announced_ - received) / std::max(speed, 1)));
    return true;
  }

  [[nodiscard]] std::span<const std::byte> body() const { return body_; }

 private:
  [[nodiscard]] bool TooLarge() {
    job_.report = DownloadJob::Report::kTooLarge;
    return false;
  }

  DownloadJob& job_;
  std::vector<std::byte> body_;
  int64_t announced_ = -1;
};

// Makes the temporary file beside the game's own, trying numbered names when one cannot be made.
[[nodiscard]] int CreateTempFile(DownloadJob& job) {
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string path = job.game_folder + job.file_name + std::string{kTempSuffix};
    if (attempt > 0) path += std::to_string(attempt);
    const int file = platform::CreateFileForWrite(path);
    if (file >= 0) {
      job.temp_path = path;
      return file;
    }
  }
  return -1;
}

[[nodiscard]] bool WriteWhole(int file, std::span<const std::byte> bytes) {
  return platform::WriteFile(file, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
         platform::SyncFile(file);
}

// What the body may hold: the limit, and for bytes that are written no more than the disk can spare.
[[nodiscard]] int64_t BodyLimit(const DownloadJob& job, int64_t max_bytes) {
  if (job.no_file && !job.Unpacks()) return max_bytes;
  const int64_t available = platform::FreeDiskBytes(job.game_folder);
  if (available < 0) return max_bytes;
  return std::clamp<int64_t>(available - kSpareDiskBytes, 0, max_bytes);
}

void DownloadWorker(DownloadJob& job) {
  const int file = CreateTempFile(job);
  if (file < 0) {
    job.report = DownloadJob::Report::kTempFile;
    return;
  }
  BodySink sink{job};
  LastHttpStatus.store(-1);
  const platform::HttpResult result = platform::HttpFetch(job.request, sink, job.cancel);
  LastHttpStatus.store(result.status);  // Also a redirect's that was not followed.
  const bool keep_bytes = !job.no_file || job.Unpacks();
  const bool written = result.outcome == platform::HttpOutcome::kDone && (!keep_bytes || WriteWhole(file, sink.body()));
  const bool closed = platform::CloseFile(file);
  if (!written || !closed) return;

  if (job.string_variable > 0) {
    const auto text = std::string_view{reinterpret_cast<const char*>(sink.body().data()), sink.body().size()};
    job.body_text = text.substr(0, text.find('\0'));
  }
  if (job.Unpacks()) {
    // The target names the folder that receives the archive's contents, with or without a final separator.
    bool archive_replaced = false;
    const UnzipResult unpacked = ExtractZipFile(job.temp_path, job.game_folder, job.target, &archive_replaced);
    if (archive_replaced) job.temp_path.clear();  // An entry of the temporary file's name is in its place.
    if (unpacked == UnzipResult::kDone) job.state = kStateDone;
    if (unpacked == UnzipResult::kTooLarge) job.report = DownloadJob::Report::kArchiveTooLarge;
    return;
  }
  if (job.no_file) {
    job.state = kStateDone;
    return;
  }
  if (job.destination_folder.empty()) {
    job.report = DownloadJob::Report::kReplace;
    return;
  }
  const std::string destination = job.destination_folder + "/" + job.destination_name;
  // A target that names the temporary file itself (in any letter case) already holds the download: it stays.
  const auto temp_file = platform::ResolveExistingPath(job.temp_path);
  if (temp_file && temp_file == platform::ResolveExistingPath(destination)) {
    job.temp_path.clear();
    job.state = kStateDone;
    return;
  }
  if (platform::ReplaceFile(job.temp_path, destination)) {
    job.state = kStateDone;
    return;
  }
  job.report = DownloadJob::Report::kReplace;
}

// The worker thread's entry: the download, then what is left of its temporary file, then the end made known.
void DownloadThreadEntry(DownloadJob& job) {
  DownloadWorker(job);
  // Gone already after a successful replace; one left by a failure is made anew by the next download of its name.
  if (!job.temp_path.empty()) (void)platform::DeleteFile(job.temp_path);
  job.done.store(true);
}

// The URL's file name: after the last "/" of the URL without its query, "index.htm" for a URL ending in "/", empty
// when there is no "/".
[[nodiscard]] std::string FileNameOfUrl(std::string_view url) {
  const std::string_view path = url.substr(0, url.find('?'));
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash + 1 == path.size()) return std::string{kIndexName};
  return std::string{path.substr(slash + 1)};
}

[[nodiscard]] bool IsSafeTarget(std::string_view target) {
  return target.find(':') == std::string_view::npos && target.find("..") == std::string_view::npos;
}

[[nodiscard]] bool IsSafeFileName(std::string_view name) {
  return name.size() <= kMaxFileNameBytes && IsSafePathPart(name);
}

// The URL as the request names it: ASCII as it stands, every other character percent-encoded, from the game
// charset's code page when asked (from UTF-8 for a character that the page lacks, so that no "?" stands in for it
// and starts a query).
[[nodiscard]] std::string RequestUrl(std::string_view url, bool in_code_page) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (size_t at = 0; at < url.size();) {
    const auto lead = static_cast<unsigned char>(url[at]);
    if (lead < 0x80) {
      out += url[at++];
      continue;
    }
    const size_t length = std::min<size_t>(lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1, url.size() - at);
    const std::string_view character = url.substr(at, length);
    at += length;
    const std::string converted = in_code_page ? Utf8ToCodePage(character, GameCharsetLocaleName()) : "";
    const std::string_view bytes = !converted.empty() && converted != "?" ? std::string_view{converted} : character;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

[[nodiscard]] platform::HttpRequest MakeRequest(std::string_view url, bool url_in_code_page, bool use_post,
                                                std::string_view post_data, const DownloadNetworkOptions& network) {
  // The request's proxy settings come from "Game.ini", its credentials from the user's own file; only tests add
  // loopback servers.
  platform::HttpRequest request;
  request.url = RequestUrl(url, url_in_code_page);
  request.post = use_post;
  if (use_post) request.body = std::string{post_data};
  request.user_agent = std::string{kUserAgent};
  if (g_GameIni.Proxy == "NO") {
    request.proxy_mode = platform::ProxyMode::kDirect;
  } else if (!g_GameIni.Proxy.empty()) {
    request.proxy_mode = platform::ProxyMode::kNamed;
    request.proxy = g_GameIni.Proxy + ":" + g_GameIni.ProxyPort;
    request.proxy_user = ProxyCredentialsFor(
        g_GameIni, GameFolderPath,
        network.proxy_credential_file.empty() ? platform::ProxyCredentialFilePath() : network.proxy_credential_file);
  }
  request.loopback_ports_for_tests = network.loopback_ports_for_tests;
  request.ca_file = network.ca_file;
  request.connect_timeout_seconds = network.connect_timeout_seconds;
  request.stall_timeout_seconds = network.stall_timeout_seconds;
  return request;
}

}  // namespace

Game_Downloader::Game_Downloader() = default;

Game_Downloader::~Game_Downloader() {
  if (!worker_.joinable()) return;
  job_->cancel.store(true);
  worker_.join();
}

void Game_Downloader::ReleaseWaiter() {
  if (waiter_ == nullptr) return;
  waiter_->download_wait = 0;
  UnregisterInterpreterSlot(&waiter_);
  waiter_ = nullptr;
}

void Game_Downloader::Reset() {
  if (worker_.joinable()) {
    job_->cancel.store(true);
    worker_.join();
  }
  job_.reset();
  DownloadProgress[kProgressState] = kStateFailed;
  DownloadProgress[kProgressReceived] = -1;
  DownloadProgress[kProgressSize] = -1;
  busy_ = false;
  ReleaseWaiter();
}

bool Game_Downloader::RefuseTarget() {
  if (TestPlayMode == 0) {
    Reset();
    return true;
  }
  Finish(GetLocalizedText(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
         GetLocalizedText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
         FormatScriptLocation());
  return true;
}

bool Game_Downloader::Start(std::string_view url, std::string_view target, bool no_file, VariableCallId string_variable,
                            Game_EventInterpreter* waiter, bool use_post, std::string_view post_data, bool convert_text,
                            bool url_in_code_page) {
  if (busy_) return false;
  busy_ = true;
  if (waiter != nullptr) {
    waiter_ = waiter;
    RegisterInterpreterSlot(&waiter_);  // Cleared should the interpreter end first.
    waiter_->download_wait = 1;
  }
  convert_text_ = convert_text;

  if (!IsSafeTarget(target)) return RefuseTarget();
  std::string file_name = FileNameOfUrl(url);
  if (file_name.empty()) {
    Finish(GetLocalizedText(u"URLにファイル名が指定されていません"), "URL : " + std::string{url}, "");
    return true;
  }
  if (!IsSafeFileName(file_name)) return RefuseTarget();

  auto job = std::make_unique<DownloadJob>();
  job->url = std::string{url};
  job->file_name = std::move(file_name);
  job->game_folder = GameFolderPath;
  job->target = CollapseDoubleSlashes(std::string{target});
  job->use_post = use_post;
  job->no_file = no_file;
  job->string_variable = string_variable;
  job->request = MakeRequest(url, url_in_code_page, use_post, post_data, network);
  job->max_bytes = BodyLimit(*job, network.max_bytes);

  // The target's folders are made now; its last part names the file unless the target names a folder (a final
  // separator or ".").
  std::vector<std::string> parts = SplitPathParts(job->target);
  if (NamesFolder(job->target) || parts.empty()) {
    job->destination_name = job->file_name;
  } else {
    job->destination_name = parts.back();
    parts.pop_back();
  }
  job->destination_folder = CreateFolderPath(GameFolderPath, parts).value_or("");
  job->start_ms = Milliseconds();
  job->state = kStateFailed;

  DownloadProgress = {0, -1, 0, 0, 0, kStateRunning};
  job_ = std::move(job);
  try {
    worker_ = std::thread{DownloadThreadEntry, std::ref(*job_)};
  } catch (const std::system_error&) {
    Reset();  // No worker: the download fails as one that cannot connect does, with no report.
  }
  return true;
}

void Game_Downloader::TakeResult() {
  DownloadJob& job = *job_;
  if (job.state != kStateDone) {
    std::string line1, line2;
    if (job.report == DownloadJob::Report::kTempFile) {
      line1 = GetLocalizedText(u"ネット接続エラー：一時ファイルが作成できませんでした");
      line2 = job.file_name + std::string{kTempSuffix};
    } else if (job.report == DownloadJob::Report::kTooLarge) {
      line1 = GetLocalizedText(
          u"[ダウンロード] ファイルが大きすぎるか、ディスクの空きが足りないため、ダウンロードを中止しました。");
      line2 = "URL : " + job.url;
    } else if (job.report == DownloadJob::Report::kReplace) {
      line1 =
          "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認"
          "下さい。";
      // The file that could not be replaced: in a target that names a folder, the URL's file name.
      line2 = job.game_folder + job.target;
      if (NamesFolder(job.target) || SplitPathParts(job.target).empty()) {
        if (!EndsWithSeparator(line2)) line2 += '/';
        line2 += job.file_name;
      }
    } else if (job.report == DownloadJob::Report::kArchiveTooLarge) {
      line1 = GetLocalizedText(
          u"[ダウンロード] "
          u"ZIPファイルを展開すると大きすぎるため、展開しませんでした（ファイル数2万・合計1GBまで、空き容量の範囲内）");
      line2 = job.url;
    }
    Finish(line1, line2, "");
    return;
  }
  if (job.string_variable > 0) {
    const std::string text =
        convert_text_ ? CodePageToUtf8(job.body_text, nullptr, GameCharsetLocaleName()) : job.body_text;
    g_VariableStore.SetString(job.string_variable, text);
  }
  job_.reset();
  DownloadProgress[kProgressState] = kStateDone;
  busy_ = false;
  ReleaseWaiter();
}

void Game_Downloader::PublishProgress() {
  if (!job_) return;
  DownloadProgress[kProgressReceived] = job_->received.load();
  DownloadProgress[kProgressSize] = job_->expected.load();
  DownloadProgress[kProgressSpeed] = job_->speed.load();
  DownloadProgress[kProgressElapsed] = job_->elapsed.load();
  DownloadProgress[kProgressRemaining] = job_->remaining.load();
}

void Game_Downloader::Poll() {
  PublishProgress();
  if (!busy_ || !job_ || !job_->done.load()) return;
  worker_.join();     // The final state is published only from here on.
  PublishProgress();  // The last piece may have arrived after the copy above.
  TakeResult();
}

void Game_Downloader::Finish(const std::string& line1, const std::string& line2, const std::string& line3) {
  if (!line1.empty() || !line2.empty() || !line3.empty()) ShowErrorScreen(line1, line2, line3);
  Reset();
}

void Game_Downloader::Abort() {
  if (!worker_.joinable() || job_->done.load()) return;
  Reset();
}

void ApplyDownloadCache() {
  const std::string cache = DataFolderFullPath + "_NetDownloadData";
  const auto found = platform::ResolveExistingPath(cache);
  // Only a folder of its own: a link, inside or out, is neither emptied nor removed.
  const auto entry = found ? platform::LookUpEntry(*found) : std::nullopt;
  if (!entry || entry->link || !entry->directory) return;
  std::string data_folder = DataFolderFullPath;
  if (EndsWithSeparator(data_folder)) data_folder.pop_back();
  // What could not be moved stays in the cache, and the cache with it, for the next start to try again.
  if (MoveFolderContents(*found, data_folder)) (void)platform::RemoveFolder(*found);
}

void InstallDownloadSources() {
  g_VariableStore.sources.download_progress = [] { return DownloadProgress; };
  g_VariableStore.sources.http_status = [] { return LastHttpStatus.load(); };
  g_VariableStore.sources.abort_download = [] { g_Downloader.Abort(); };
}
