// zolt-tour: plays the sample game from its walkthrough with the real player, unattended and without a display,
// and says whether it reached its end cleanly. Exit code 0 when it did, 1 when it did not, 2 for a wrong call.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tour_run.h"

namespace {

// Only the three folder and file defaults are set in main; the frame counts, the deadline and the
// flags keep what RunOptions starts with.
constexpr char kUsage[] =
    "usage: zolt-tour [--game DIR] [--walkthrough FILE] [--output DIR]\n"
    "                 [--ending-frames N] [--exit-frames N] [--deadline SECONDS] [--soft-mode 0|1]\n"
    "                 [--old-directx 0|1]\n"
    "  --game           the folder of zolt-player and its Data (build/sample)\n"
    "  --walkthrough    the steps to play (tools/tour/walkthrough.txt)\n"
    "  --output         where the shots, the debug text and the player's output go (build/tour)\n"
    "  --ending-frames  frames after the last step for the ending mark to show (3600)\n"
    "  --exit-frames    frames after the mark for the game to end by itself before it is closed (600)\n"
    "  --deadline       seconds on the clock before a player that has not ended is stopped (1200)\n"
    "  --soft-mode      1 draws in software, 0 on the GPU, as the game's \"SoftModeFlag\" (0)\n"
    "  --old-directx    1 draws on the GPU through Direct3D 9, 0 through Direct3D 11, as the game's\n"
    "                   \"Old_DirectX_Use\" (0)\n";

}  // namespace

int main(int argc, char** argv) {
  tour::RunOptions options{"build/sample", "tools/tour/walkthrough.txt", "build/tour"};
  // Options come in pairs, so a last word without a value gets null below and is refused.
  for (int i = 1; i < argc; i += 2) {
    const std::string_view word = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const tour::OptionRead shared = tour::ReadSharedOption(word, value, options);
    int64_t count = 0;
    // Stays false for an unknown word and for a bad shared value, so both end in the usage text.
    bool ok = shared == tour::OptionRead::Taken;
    if (shared == tour::OptionRead::NotShared) {
      // A matching word with a bad value sets ok to false. ReadCount takes whole numbers above 0
      // only, so "0" and "10x" are refused.
      if (value && word == "--ending-frames" && (ok = tour::ReadCount(value, count))) {
        options.bounds.ending_frames = count;
      } else if (value && word == "--exit-frames" && (ok = tour::ReadCount(value, count))) {
        options.bounds.exit_frames = count;
      }
    }
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // No plan is set, so RunTour reads the walkthrough itself. It prints each failure as it finds
  // it, which is why only their number is given below.
  const tour::Outcome outcome = tour::RunTour(options);
  if (!outcome.failures.empty()) {
    std::fprintf(stderr, "tour: FAILED (%zu problems)\n", outcome.failures.size());
    return 1;
  }
  // The frames are those of the walkthrough's steps, without the wait for the ending. The shots
  // are those found on disk as PNG files, which after a pass means every one the plan asks for.
  std::printf("tour: passed: %lld frames of steps, %zu shots\n", static_cast<long long>(outcome.frames), outcome.shots);
  return 0;
}
