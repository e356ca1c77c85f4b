// zolt-soak: plays the sample game for a long time on random keys, with saves, loads, resets and mode changes, and
// fails when the player crashes, shows an error or keeps taking handles or memory. Exit code 0 when the run was
// clean, 1 when it was not, 2 for a wrong call.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

#include "soak.h"
#include "tour_run.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: zolt-soak [--game DIR] [--walkthrough FILE] [--output DIR] [--frames N] [--seed N]\n"
    "                 [--report-every N] [--deadline SECONDS] [--soft-mode 0|1] [--old-directx 0|1]\n"
    "  --game          the folder of zolt-player and its Data (build/sample)\n"
    "  --walkthrough   the tour's walkthrough, whose way to the memory stone's save each saving round plays\n"
    "                  (tools/tour/walkthrough.txt)\n"
    "  --output        where the steps, the player's reports and output and its game folder go (build/soak)\n"
    "  --frames        frames to play (100000)\n"
    "  --seed          the random keys' seed (one from the clock, printed); the same seed plays the same keys\n"
    "  --report-every  frames between the player's reports of its live handles and memory (2000)\n"
    "  --deadline      seconds on the clock before a player that has not ended is stopped (7200)\n"
    "  --soft-mode     1 draws in software, 0 on the GPU, as the game's \"SoftModeFlag\" (0)\n"
    "  --old-directx   1 draws on the GPU through Direct3D 9, 0 through Direct3D 11, as \"Old_DirectX_Use\" (0)\n"
    "The long run, on each renderer in turn, after `make play` or `cmake --build --preset release --target sample`:\n"
    "  build/release/bin/zolt-soak --soft-mode 0 --old-directx 0 --output build/soak/d3d11\n"
    "  build/release/bin/zolt-soak --soft-mode 0 --old-directx 1 --output build/soak/d3d9\n"
    "  build/release/bin/zolt-soak --soft-mode 1 --output build/soak/software\n"
    "The steps played are kept in OUTPUT/steps.txt, in the walkthrough's form; the player's reports in\n"
    "OUTPUT/Report.txt.\n";

bool ReadCount(const char* text, int64_t& value) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc{} && stop == end && value > 0;
}

bool IsFlag(std::string_view text) { return text == "0" || text == "1"; }

std::string ReadText(const fs::path& path) {
  std::ifstream file{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{file}, {}};
}

// The values of a report line that say something: memory always, handles of the kinds in use.
void PrintSample(const char* label, const soak::Sample& sample) {
  std::printf("soak: %s, frame %lld:", label, static_cast<long long>(sample.frame));
  for (const auto& [name, value] : sample.values) {
    if (value != 0 || name == "resident_kib") std::printf(" %s=%lld", name.c_str(), static_cast<long long>(value));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  tour::RunOptions options{"build/sample", "tools/tour/walkthrough.txt", "build/soak"};
  options.deadline = std::chrono::seconds{7200};
  options.report_every = 2000;
  int64_t frames = 100000;
  int64_t seed = static_cast<int64_t>(std::random_device{}() % 1000000000u) + 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    int64_t count = 0;
    bool ok = value != nullptr;
    if (ok && word == "--game") {
      options.game = value;
    } else if (ok && word == "--walkthrough") {
      options.walkthrough = value;
    } else if (ok && word == "--output") {
      options.output = value;
    } else if (ok && word == "--frames" && (ok = ReadCount(value, count))) {
      frames = count;
    } else if (ok && word == "--seed" && (ok = ReadCount(value, count) && count < 2147483647)) {
      seed = count;
    } else if (ok && word == "--report-every" && (ok = ReadCount(value, count))) {
      options.report_every = count;
    } else if (ok && word == "--deadline" && (ok = ReadCount(value, count))) {
      options.deadline = std::chrono::seconds{count};
    } else if (ok && word == "--soft-mode" && (ok = IsFlag(value))) {
      options.softMode = std::string_view{value} == "1";
    } else if (ok && word == "--old-directx" && (ok = IsFlag(value))) {
      options.oldDirectX = std::string_view{value} == "1";
    } else {
      ok = false;
    }
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    ++i;
  }
  if (!fs::is_regular_file(options.walkthrough)) {
    std::fprintf(stderr, "soak: no walkthrough at %s\n", options.walkthrough.c_str());
    return 1;
  }

  const std::string steps = soak::SoakSteps(ReadText(options.walkthrough), frames, static_cast<uint64_t>(seed));
  std::string error;
  options.plan = tour::ReadWalkthrough(steps, error);
  if (!options.plan) {
    std::fprintf(stderr, "soak: the steps made from the seed %lld are wrong: %s\n", static_cast<long long>(seed),
                 error.c_str());
    return 1;
  }
  options.seed = static_cast<uint32_t>(seed);
  fs::create_directories(options.output);
  std::ofstream{options.output / "steps.txt", std::ios::binary} << steps;
  const char* renderer = options.softMode ? "software" : options.oldDirectX ? "Direct3D 9" : "Direct3D 11";
  std::printf("soak: %lld frames on %s, seed %lld (the same keys again with --seed %lld)\n",
              static_cast<long long>(frames), renderer, static_cast<long long>(seed), static_cast<long long>(seed));
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  const tour::Outcome outcome = tour::RunTour(options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool failed = !outcome.failures.empty();

  const std::optional<std::vector<soak::Sample>> samples =
      soak::ReadReport(ReadText(options.output / "Report.txt"), error);
  if (!samples) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  if (samples->empty()) {
    std::fprintf(stderr, "soak: the player reported no handles or memory\n");
    return 1;
  }
  std::printf("soak: %lld frames in %.1f seconds (%.0f a second), %zu reports\n",
              static_cast<long long>(samples->back().frame), seconds, samples->back().frame / seconds, samples->size());
  PrintSample("start", samples->front());
  PrintSample("end", samples->back());
  if (samples->back().frame < frames) {
    std::fprintf(stderr, "soak: the last report came at frame %lld of %lld\n",
                 static_cast<long long>(samples->back().frame), static_cast<long long>(frames));
    failed = true;
  }
  for (const soak::Growth& growth : soak::GrowingValues(*samples)) {
    std::fprintf(stderr, "soak: %s keeps growing: %lld to %lld in the first third, %lld to %lld in the last\n",
                 growth.name.c_str(), static_cast<long long>(growth.first_low),
                 static_cast<long long>(growth.first_high), static_cast<long long>(growth.last_low),
                 static_cast<long long>(growth.last_high));
    failed = true;
  }
  if (failed) {
    std::fprintf(stderr, "soak: FAILED (seed %lld)\n", static_cast<long long>(seed));
    return 1;
  }
  std::printf("soak: passed\n");
  return 0;
}
