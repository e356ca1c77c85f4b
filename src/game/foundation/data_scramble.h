#pragma once

#include <cstdint>
#include <span>
#include <string_view>

/// What `ScrambleAndCheckData` does with the byte sum of the range.
enum CheckMode : int32_t {
  kCheckStore = -3,  // any negative value: store the sum of the plain bytes, then scramble
  kCheckNone = 0,
  kCheckVerify = 3,  // any positive value: unscramble, then verify the sum
};

/// XOR-scrambles `buffer[start, end)` in place with up to three one-byte keys (passes with strides 1, 2 and 5),
/// and stores or verifies the 8-bit sum of the plain bytes in `check_bytes[0]`. The same call scrambles and
/// unscrambles, and only the three low bits of a byte ever change. Keys that are all zero leave everything as it
/// is. The range is bounded by the buffer, which may be of any length; `check_bytes` may be null only with
/// `kCheckNone`. When the sum does not match, the file `file_name` (UTF-8) is renamed with ".broken", the player is
/// told, and the process ends with exit code 1.
void ScrambleAndCheckData(std::span<uint8_t> buffer, int64_t start, int64_t end, int32_t key_count,
                          std::span<const uint8_t> keys, int32_t check_mode, uint8_t* check_bytes,
                          std::string_view file_name);

/// The calling thread's scrambling generator, which the save writer shares: it seeds it, draws its keys from it,
/// and draws the header's filler bytes after scrambling. A draw is 0 to 32767.
void SeedScrambleGenerator(uint32_t seed);
[[nodiscard]] int32_t DrawScrambleGenerator();
