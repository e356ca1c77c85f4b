#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

/// One side of a comparison: a Google Benchmark body. Its speed is the items it reports with `SetItemsProcessed`,
/// or else its iterations, in a second of wall time.
using Body = std::function<void(benchmark::State&)>;

/// One row of `make bench`. Define it at namespace scope:
///
///     const bench::Comparison kPngDecode{"png_decode", DecodeWithOurs, DecodeWithLibpng, 1.0};
struct Comparison {
  Comparison(std::string name, Body ours, Body reference, double required_ratio);

  /// Against real time, which takes `reference_rate` items a second.
  Comparison(std::string name, Body ours, double reference_rate, double required_ratio);
};

}  // namespace bench
