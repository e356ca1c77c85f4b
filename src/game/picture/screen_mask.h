#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The screen-mask layer.
class Game_ScreenMask {
 public:
  bool exists = false;
  std::map<std::string, int> mask_handles;
  std::vector<std::string> operations;
  std::vector<std::string> names;
  /// 1 except while the mask is being rebuilt.
  int32_t ready = 1;
};
