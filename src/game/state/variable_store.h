#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The game's variables.
class Game_VariableStore {
 public:
  std::vector<int32_t> normal;
  std::vector<std::string> strings;
  std::vector<std::vector<int32_t>> spare_sets;
  std::vector<int32_t> system;
  std::vector<std::string> system_strings;
};
