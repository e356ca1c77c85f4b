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

// The defaults in parentheses are set at the top of main, so a change to one must be made in both
// places.
constexpr char kUsage[] =
    "usage: zolt-soak [--game DIR] [--walkthrough FILE] [--output DIR] [--frames N] [--seed N]\n"
    "                 [--deadline SECONDS] [--soft-mode 0|1] [--old-directx 0|1] [--full-screen 0|1]\n"
    "  --game          the folder of zolt-player and its Data (build/sample)\n"
    "  --walkthrough   the tour's walkthrough, whose way to the memory stone's save each saving round plays\n"
    "                  (tools/tour/walkthrough.txt)\n"
    "  --output        where the steps, the player's reports and output and its game folder go (build/soak)\n"
    "  --frames        frames to play (100000)\n"
    "  --seed          the random keys' seed (one from the clock, printed); the same seed plays the same keys\n"
    "  --deadline      seconds on the clock before a player that has not ended is stopped (7200)\n"
    "  --soft-mode     1 draws in software, 0 on the GPU, as the game's \"SoftModeFlag\" (0)\n"
    "  --old-directx   1 draws on the GPU through Direct3D 9, 0 through Direct3D 11, as \"Old_DirectX_Use\" (0)\n"
    "  --full-screen   1 starts the game on the full screen, which its first F11 leaves, 0 in a window (0)\n"
    "The long run, on each renderer in turn, after `make play` or `cmake --build --preset release --target sample`:\n"
    "  build/release/bin/zolt-soak --soft-mode 0 --old-directx 0 --output build/soak/d3d11\n"
    "  build/release/bin/zolt-soak --soft-mode 0 --old-directx 1 --output build/soak/d3d9\n"
    "  build/release/bin/zolt-soak --soft-mode 1 --output build/soak/software\n"
    "The steps played are kept in OUTPUT/steps.txt, in the walkthrough's form; the player's reports, one on each\n"
    "round's title and one at the end, in OUTPUT/Report.txt. When random keys end the game (\"Quit\" on its title), a "
    "new run in OUTPUT/again-N\n"
    "plays the rest of the frames.\n";

// A file that cannot be opened gives an empty string. For Report.txt this becomes an empty list of
// samples, which main refuses.
std::string ReadText(const fs::path& path) {
  std::ifstream file{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{file}, {}};
}

// The values of a report line that say something: memory always, handles of the kinds in use.
void PrintSample(const char* label, const soak::Sample& sample) {
  std::printf("soak: %s, frame %lld:", label, static_cast<long long>(sample.frame));
  for (const auto& [name, value] : sample.values) {
    // A count of 0 is left out of the line, but resident_kib is printed even at 0.
    if (value != 0 || name == "resident_kib") std::printf(" %s=%lld", name.c_str(), static_cast<long long>(value));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  tour::RunOptions options{"build/sample", "tools/tour/walkthrough.txt", "build/soak"};
  // RunTour counts the deadline anew for each player it starts, so a soak of several runs may take
  // longer than this in all.
  options.deadline = std::chrono::seconds{7200};
  int64_t frames = 100000;
  // This gives 1 to 1000000000, inside the range that --seed accepts, so the printed seed can
  // always be passed back.
  int64_t seed = static_cast<int64_t>(std::random_device{}() % 1000000000u) + 1;
  // Every option takes one value.
  for (int i = 1; i < argc; i += 2) {
    const std::string_view word = argv[i];
    // A last option without its value gets null here, which ends in the usage text and exit code
    // 2.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const tour::OptionRead shared = tour::ReadSharedOption(word, value, options);
    int64_t count = 0;
    // Only Taken starts as good. An unknown word or a bad value leaves this false unless a branch
    // below accepts the word.
    bool ok = shared == tour::OptionRead::Taken;
    if (shared == tour::OptionRead::NotShared && value) {
      // The assignment sits inside the condition on purpose: when the word matches but its value
      // is bad, ok turns false, no later branch matches, and the call is refused.
      if (word == "--frames" && (ok = tour::ReadCount(value, count))) {
        frames = count;
      } else if (word == "--seed" && (ok = tour::ReadCount(value, count) && count < 2147483647)) {
        seed = count;
      } else if (word == "--full-screen" && (ok = tour::IsFlag(value))) {
        options.fullScreen = std::string_view{value} == "1";
      }
    }
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // RunTour looks at the walkthrough file only when it is given no plan, and the soak always gives
  // one, so the file is checked here.
  if (!fs::is_regular_file(options.walkthrough)) {
    std::fprintf(stderr, "soak: no walkthrough at %s\n", options.walkthrough.c_str());
    return 1;
  }

  const char* renderer = options.softMode ? "software" : options.oldDirectX ? "Direct3D 9" : "Direct3D 11";
  std::printf("soak: %lld frames on %s, seed %lld (the same keys again with --seed %lld)\n",
              static_cast<long long>(frames), renderer, static_cast<long long>(seed), static_cast<long long>(seed));
  // Flushed before the long run, so that the seed is already visible in a redirected log if the
  // soak is interrupted.
  std::fflush(stdout);
  const std::string walkthrough = ReadText(options.walkthrough);
  const fs::path output = options.output;
  fs::create_directories(output);
  // RunTour clears only the folder it plays into. Folders of an earlier soak that needed more runs
  // would otherwise stay and look like part of this one.
  for (const auto& entry : fs::directory_iterator{output}) {
    if (entry.path().filename().string().starts_with("again-")) fs::remove_all(entry.path());
  }

  // Random keys may choose "Quit" on the title: the game then ends cleanly, and the rest is played by a new run.
  bool failed = false;
  // Frames finished by earlier runs. Each run counts its own frames from 0, so plans and reports
  // below work with frames - played.
  int64_t played = 0;
  double seconds = 0;
  for (int run = 1; played < frames && !failed; ++run) {
    // Run 1 plays the seed itself, run 2 the seed plus 1, and so on: each run gets other keys, yet
    // the same --seed repeats the whole series.
    const uint64_t run_seed = static_cast<uint64_t>(seed) + static_cast<uint64_t>(run - 1);
    const soak::SoakPlan plan = soak::SoakSteps(walkthrough, frames - played, run_seed);
    if (!plan.saves) {
      std::fprintf(stderr, "soak: %s has no shot \"save\" that shows the way to a save\n", options.walkthrough.c_str());
      return 1;
    }
    std::string error;
    options.plan = tour::ReadWalkthrough(plan.steps, error);
    if (!options.plan) {
      std::fprintf(stderr, "soak: the steps made from the seed %lld are wrong: %s\n", static_cast<long long>(run_seed),
                   error.c_str());
      return 1;
    }
    // Brings the seed into 1 to 2147483646, never 0: 5 becomes 6, and 2147483646 wraps round to 1.
    options.seed = static_cast<uint32_t>(run_seed % 2147483646u + 1);
    options.output = run == 1 ? output : output / ("again-" + std::to_string(run));
    fs::create_directories(options.output);
    // Written before the player starts, so the steps are there even after a crash. RunTour's
    // clearing of the folder leaves steps.txt alone.
    std::ofstream{options.output / "steps.txt", std::ios::binary} << plan.steps;
    // A report on each round's title, where the level should come back to the same, and one at the end.
    options.report_frames = plan.title_frames;
    options.report_frames.push_back(frames - played);

    const auto start = std::chrono::steady_clock::now();
    const tour::Outcome outcome = tour::RunTour(options);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed run is not left at once: its reports are still read, printed and judged for growth,
    // and the loop ends afterwards.
    failed = !outcome.failures.empty();
    const std::optional<std::vector<soak::Sample>> samples =
        soak::ReadReport(ReadText(options.output / "Report.txt"), error);
    if (!samples) {
      std::fprintf(stderr, "soak: %s\n", error.c_str());
      return 1;
    }
    // A run that did not fail must have got past frame 0. Otherwise played would not advance and
    // the loop would start new runs without end. A failed run may stop at 0, since the loop ends
    // anyway.
    if (samples->empty() || (samples->back().frame == 0 && !failed)) {
      std::fprintf(stderr, "soak: the player reported no handles or memory after its start\n");
      return 1;
    }
    std::printf("soak: run %d (%s): %lld frames, %zu reports\n", run, options.output.c_str(),
                static_cast<long long>(samples->back().frame), samples->size());
    PrintSample("start", samples->front());
    PrintSample("end", samples->back());
    // The level is judged on the titles alone: a report at the end of the run shows whatever scene it ended in.
    const int64_t reached = samples->back().frame;
    // True when the last report is the one requested for the run's final frame. That report is
    // then dropped from the titles; the check above ensures there is one to drop.
    const bool played_out = reached == frames - played;
    const std::vector<soak::Sample> titles(samples->begin(), samples->end() - (played_out ? 1 : 0));
    // Each run is judged by itself, as a new process starts from its own level. GrowingValues
    // finds nothing with fewer than three samples after the warm-up, so a short run is judged by
    // RunTour's failures alone.
    for (const soak::Growth& growth : soak::GrowingValues(titles)) {
      std::fprintf(stderr, "soak: %s keeps growing: %lld to %lld in the first third, %lld to %lld in the last\n",
                   growth.name.c_str(), static_cast<long long>(growth.first_low),
                   static_cast<long long>(growth.first_high), static_cast<long long>(growth.last_low),
                   static_cast<long long>(growth.last_high));
      failed = true;
    }
    if (played_out) {
      played = frames;
    } else {
      // With 100000 frames and a game that ended at 40000, played becomes 40000 and the next run
      // plans the remaining 60000.
      played += reached;
      if (!failed)
        std::printf("soak: the game ended by itself after frame %lld; a new run plays the rest\n",
                    static_cast<long long>(reached));
    }
    std::fflush(stdout);
  }
  std::printf("soak: %lld frames in %.1f seconds (%.0f a second)\n", static_cast<long long>(played), seconds,
              played / seconds);
  if (failed) {
    // This is the seed of the first run, not of the one that failed, because repeating the soak
    // has to begin there.
    std::fprintf(stderr, "soak: FAILED (seed %lld)\n", static_cast<long long>(seed));
    return 1;
  }
  std::printf("soak: passed\n");
  return 0;
}
