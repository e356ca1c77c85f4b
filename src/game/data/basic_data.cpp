#include "game/data/basic_data.h"

#include <algorithm>
#include <vector>

#include "game/data/data_envelope.h"

namespace {

constexpr int32_t kSlowestSpeed = 0;
constexpr int32_t kFastestSpeed = 6;
// Quarter pixels per frame unit, slowest to fastest; the same table for both sides until the file says otherwise.
constexpr std::array<uint16_t, 7> kDefaultMoveSpeeds = {1, 2, 4, 8, 16, 32, 64};

}  // namespace

BasicGameData::BasicGameData() {
  options[0] = 32;  // tile size
  options[1] = 4;   // character directions
  options[2] = 4;   // random-move directions
  options[4] = 60;  // frame rate
  options[7] = 3;   // walking columns
  options[11] = 6;  // line spacing
  options[12] = 6;  // choice line spacing
  options[17] = 1;  // character set
  std::fill(options.begin() + 22, options.begin() + 28, uint8_t{1});
  for (size_t speed = 0; speed < kDefaultMoveSpeeds.size(); ++speed) {
    values[1 + 2 * speed] = kDefaultMoveSpeeds[speed];
    values[2 + 2 * speed] = kDefaultMoveSpeeds[speed];
  }
}

int32_t BasicGameData::MoveSpeedDistance(int32_t speed, bool map_event) const {
  const int32_t clamped = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
  return values[1 + 2 * static_cast<size_t>(clamped) + (map_event ? 1 : 0)];
}

bool LoadBasicGameData(BasicGameData& data, const std::string& path) {
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) return false;
  BasicGameData loaded;
  const bool ok = OpenDataEnvelope(bytes, envelope_signature::kBasicData, path, [&](RecordReader& in) {
    in(loaded);
    return in.Ok();
  });
  if (ok) data = std::move(loaded);
  return ok;
}
