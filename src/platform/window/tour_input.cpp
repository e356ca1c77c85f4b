/*
 * Loads the tour's schedule once and answers questions about the tour from it. Whichever function
 * is called first reaches `Tour()`, which reads the environment variable and settles the outcome
 * for the process: no tour, a tour with a playback, or a broken one that has no playback and only
 * asks to be closed. After that the frame loop advances the playback, and the paths for shots, the
 * report and the debug log all lie in its output folder.
 */
#include "platform/window/tour_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/system/file.h"
#include "platform/window/tour_schedule.h"

namespace platform {
namespace {

constexpr char kScheduleVariable[] = "ZOLT_TOUR";
constexpr char kDebugLogName[] = "DebugLog.txt";
constexpr char kReportName[] = "Report.txt";

struct TourState {
  bool checked = false;
  bool running = false;
  bool broken = false;  // Named but unreadable: the window closes at once.
  bool close_taken = false;
  std::optional<TourPlayback> playback;
};

TourState tour;

[[nodiscard]] std::optional<TourPlayback> LoadSchedule(const char* path, std::string& error) {
  std::ifstream file{path, std::ios::binary};
  if (!file) {
    error = std::string{"the tour schedule "} + path + " cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::optional<TourSchedule> schedule = ParseTourSchedule(text.str(), error);
  if (!schedule) return std::nullopt;
  return TourPlayback{std::move(*schedule)};
}

[[nodiscard]] TourState& Tour() {
  if (tour.checked) return tour;
  // Set before loading, so a schedule that fails is neither read nor reported again.
  tour.checked = true;
  const char* path = std::getenv(kScheduleVariable);
  if (!path || !*path) return tour;
  // Stays true even if loading fails, so callers still treat the run as a tour.
  tour.running = true;
  std::string error;
  tour.playback = LoadSchedule(path, error);
  if (tour.playback) platform::AllowFilesBelow(tour.playback->output());
  if (!tour.playback) {
    tour.broken = true;
    std::fprintf(stderr, "%s\n", error.c_str());
  }
  return tour;
}

// The process's resident memory in KiB, from the kernel's page counts; 0 when they cannot be read.
[[nodiscard]] int64_t ResidentKib() {
  std::ifstream statm{"/proc/self/statm"};
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  // The kernel counts pages: 2500 resident pages of 4096 bytes are 2500 * 4 = 10000 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

bool TourRunning() { return Tour().running; }

// `Tour()` has to run first, as it fills the playback that the pointer refers to.
TourPlayback* ActiveTour() { return Tour().playback ? &*tour.playback : nullptr; }

// Answers true at most once per process.
bool TakeTourCloseRequest() {
  TourState& state = Tour();
  if (!state.running || state.close_taken) return false;
  // `broken` is tested first because a broken tour has no playback to ask.
  if (!state.broken && !state.playback->CloseDue()) return false;
  state.close_taken = true;
  return true;
}

std::optional<uint32_t> TourRandomSeed() {
  const TourPlayback* playback = ActiveTour();
  return playback ? playback->seed() : std::nullopt;
}

void AdvanceTourFrame() {
  if (TourPlayback* playback = ActiveTour()) playback->Advance();
}

std::vector<std::string> TakeTourShots() {
  TourPlayback* playback = ActiveTour();
  if (!playback) return {};
  std::vector<std::string> files = playback->TakeShots();
  // A shot named "a" with the output folder "out" becomes "out/a.png".
  for (std::string& name : files) name = playback->output() + "/" + name + ".png";
  return files;
}

bool TourReportDue() {
  const TourPlayback* playback = ActiveTour();
  return playback && playback->ReportDue();
}

void RecordTourReport(std::string_view counts) {
  const TourPlayback* playback = ActiveTour();
  if (!playback) return;
  // Opened for appending and closed on each call, so earlier lines are kept and each new one is
  // handed to the system at once.
  std::ofstream report{playback->output() + "/" + kReportName, std::ios::binary | std::ios::app};
  report << "frame=" << playback->frames_passed() << " resident_kib=" << ResidentKib() << " " << counts << "\n";
}

void RecordTourDebugText(std::string_view text) {
  TourPlayback* playback = ActiveTour();
  if (!playback || text.empty()) return;
  std::ofstream log{playback->output() + "/" + kDebugLogName, std::ios::binary | std::ios::app};
  log.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The playback sees the text only after it was written, so the log is not behind when the
  // closing line is found.
  playback->NoteDebugText(text);
}

}  // namespace platform
