// Runs the comparisons of one program and prints a row for each: name, ours, reference, measured and required ratio.
// Arguments, if any, name the comparisons to run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "harness/comparison.h"
#include "support/files.h"

namespace bench {
namespace {

// The two sides take turns and each keeps its best round, so a busy moment of the machine favours neither.
constexpr int kRounds = 5;
constexpr double kSecondsPerRound = 0.2;

// Either `reference` holds a body and `reference_rate` starts at 0, or the body is empty and the
// rate is fixed.
struct Row {
  std::string name;
  Body ours;
  Body reference;
  double reference_rate;
  double required_ratio;
};

std::vector<Row>& Rows() {
  // Comparisons are namespace-scope objects that add their rows before main starts. A static
  // inside the function exists from the first call, whatever order the source files are
  // initialized in.
  static std::vector<Row> rows;
  return rows;
}

struct RateReporter : benchmark::BenchmarkReporter {
  // Returning false would keep the library from running the benchmark.
  bool ReportContext(const Context&) override { return true; }

  void ReportRuns(const std::vector<Run>& runs) override {
    const Run& run = runs.front();
    // A skipped body has no usable rate, so the whole program stops with a failure and prints no
    // row for it.
    if (run.error_occurred) {
      std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
      std::exit(EXIT_FAILURE);
    }
    const auto items = run.counters.find("items_per_second");
    rate = items != run.counters.end() ? items->second.value : run.iterations / run.real_accumulated_time;
  }

  double rate = 0;
};

double MeasureRate(const std::string& name, const Body& body) {
  // The library runs everything registered, so the previous body must be cleared or it would be
  // measured again.
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark(name.c_str(), body)->UseRealTime()->MinTime(kSecondsPerRound);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.rate;
}

void Report(const Row& row) {
  double ours = 0;
  double reference = row.reference_rate;
  for (int round = 0; round < kRounds; ++round) {
    ours = std::max(ours, MeasureRate(row.name, row.ours));
    // An empty body is never run, which leaves the fixed rate as the reference.
    if (row.reference) reference = std::max(reference, MeasureRate(row.name, row.reference));
  }
  std::printf("%s\t%.4g\t%.4g\t%.3f\t%g\n", row.name.c_str(), ours, reference, ours / reference, row.required_ratio);
  // Shows each row as soon as it is measured, even when the output goes to a pipe.
  std::fflush(stdout);
}

}  // namespace

Comparison::Comparison(std::string name, Body ours, Body reference, double required_ratio) {
  Rows().push_back({std::move(name), std::move(ours), std::move(reference), 0, required_ratio});
}

Comparison::Comparison(std::string name, Body ours, double reference_rate, double required_ratio) {
  Rows().push_back({std::move(name), std::move(ours), nullptr, reference_rate, required_ratio});
}

}  // namespace bench

int main(int argc, char** argv) {
  // This takes the library's own flags out of argv and lowers argc, so that only comparison names
  // are left to read below.
  benchmark::Initialize(&argc, argv);
  // With replace at 0, a driver already chosen in the environment is kept.
  setenv("SDL_VIDEODRIVER", "offscreen", /*replace=*/0);
  setenv("SDL_AUDIODRIVER", "dummy", /*replace=*/0);
  // Lives until main returns, so files that bodies write under relative paths land in this folder.
  const test::TempFolder scratch;
  std::filesystem::current_path(scratch.Path());

  const std::vector<std::string_view> wanted{argv + 1, argv + argc};
  for (const auto& row : bench::Rows()) {
    // Without names every row runs; a name that matches no row is passed over silently.
    if (wanted.empty() || std::ranges::count(wanted, row.name)) bench::Report(row);
  }
}
