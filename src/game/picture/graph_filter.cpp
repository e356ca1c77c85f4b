/*
 * Copies the integer arguments into doubles for the library's filter and returns its result
 * unchanged.
 */
#include "library/filter/graph_filter.h"

#include <vector>

#include "game/picture/picture_effect.h"

int ApplyGraphFilterInPlace(int graph, int type, std::span<const int> arguments) {
  const std::vector<double> values(arguments.begin(), arguments.end());
  return ReZev::ApplyGraphFilterInPlace(graph, type, values);
}
