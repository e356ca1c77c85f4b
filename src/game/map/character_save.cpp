#include <algorithm>
#include <string>

#include "game/data/move_route.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/marked_text.h"
#include "game/map/character.h"
#include "game/map/map_settings.h"
#include "game/state/save_stream.h"

namespace {

// The save versions that added the later parts of the record.
constexpr int16_t kVersionAnimationFlags = 112;
constexpr int16_t kVersionBlink = 115;
constexpr int16_t kVersionStepSize = 120;
constexpr int16_t kVersionOpacityShift = 133;
constexpr int16_t kVersionOverlays = 138;
// No placement puts a character farther; anything beyond is damage.
[[nodiscard]] bool Representable(int32_t value) { return value >= -kFarthestCell && value <= kFarthestCell; }

// A name is an int16 holding its byte length + 1, then the bytes with their terminating zero.
void WriteName(SaveStream& stream, const std::string& name) {
  const auto length = std::min<size_t>(name.size(), INT16_MAX - 1);
  stream.WriteI16(static_cast<int16_t>(length + 1));
  stream.WriteBytes(name.data(), length);
  stream.WriteU8(0);
}

[[nodiscard]] std::string ReadName(SaveStream& stream) {
  const int16_t stored = stream.ReadI16();
  if (stream.read_error) return {};
  if (stored < 1 || static_cast<size_t>(stored) > stream.Remaining()) {
    stream.read_error = true;
    return {};
  }
  std::string name(static_cast<size_t>(stored), '\0');
  (void)stream.ReadBytes(name.data(), name.size());  // The length was checked against the bytes left.
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  if (!stream.utf8) name = MarkedTextToUtf8(name, GameCharsetLocaleName());
  return name;
}

[[nodiscard]] bool ReadFlag(SaveStream& stream) { return stream.ReadU8() != 0; }

}  // namespace

bool Game_Character::Save(SaveStream& stream) const {
  stream.WriteI32(id);
  stream.WriteI32(x);
  stream.WriteI32(y);
  stream.WriteI32(altitude);
  stream.WriteU8(erased ? 1 : 0);
  stream.WriteI32(graphicNumber);
  WriteName(stream, graphicName);
  for (const int16_t value : {opacity, drawMode, direction, pattern}) stream.WriteI16(value);
  stream.WriteU8(forcedRoute ? 1 : 0);
  stream.WriteU8(passThrough ? 1 : 0);
  WriteMoveRoute(stream, route);
  WriteMoveRoute(stream, savedRoute);
  for (const int16_t value : {moveType, moveSpeed, moveFrequency, animationSpeed, routeIndex, savedRouteIndex}) {
    stream.WriteI16(value);
  }
  for (const bool flag : {directionFix, alwaysOnTop, turnedForStart}) stream.WriteU8(flag ? 1 : 0);
  stream.WriteI32(static_cast<int32_t>(reservedInts.size()));
  for (const int32_t value : reservedInts) stream.WriteI32(value);
  stream.WriteU8(walkingAnimation ? 1 : 0);
  stream.WriteU8(steppingAnimation ? 1 : 0);
  for (const int32_t value : {blinkColour, blinkPeriod, blinkPhase, blinkMode}) stream.WriteI32(value);
  stream.WriteI32(stepSize);
  for (const int32_t value : {opacityShiftTarget, opacityShiftDuration, opacityShiftTime}) stream.WriteI32(value);
  stream.WriteI16(static_cast<int16_t>(overlayNames.size()));
  for (const std::string& name : overlayNames) WriteName(stream, name);
  stream.WriteI32(fixedCell);
  stream.WriteU8(maskSetting);
  stream.WriteI32(pixelOffsetX);
  stream.WriteI32(pixelOffsetY);
  return true;
}

bool Game_Character::Load(SaveStream& stream) {
  // Each step reads on only while the stream holds; what was read before a cut stays.
  const auto ok = [&stream] { return !stream.read_error; };
  const auto readI32 = [&stream](int32_t& value) {
    const int32_t read = stream.ReadI32();
    if (!stream.read_error) value = read;
  };
  const auto readI16 = [&stream](int16_t& value) {
    const int16_t read = stream.ReadI16();
    if (!stream.read_error) value = read;
  };
  const auto readFlag = [&stream](bool& value) {
    const bool read = ReadFlag(stream);
    if (!stream.read_error) value = read;
  };

  for (int32_t* value : {&id, &x, &y, &altitude}) readI32(*value);
  readFlag(erased);
  if (!ok()) return false;
  if (!Representable(x) || !Representable(y)) {
    x = y = 0;
    stream.read_error = true;
    return false;
  }
  // Far out the rest position lies beyond what a draw position holds: it is held to the int range.
  const int64_t cell = 2 * TileSize();
  drawX = Saturate(cell * x);
  drawY = Saturate(cell * y);
  readI32(graphicNumber);
  const std::string name = ReadName(stream);
  if (!ok()) return false;
  SetGraphic(name);
  for (int16_t* value : {&opacity, &drawMode, &direction, &pattern}) readI16(*value);
  readFlag(forcedRoute);
  readFlag(passThrough);
  if (!ok()) return false;
  MoveRoute read;
  if (!ReadMoveRoute(stream, read, kMoveRouteFromSave)) return false;
  route = std::move(read);
  if (!ReadMoveRoute(stream, read, kMoveRouteFromSave)) return false;
  savedRoute = std::move(read);
  for (int16_t* value : {&moveType, &moveSpeed, &moveFrequency, &animationSpeed, &routeIndex, &savedRouteIndex}) {
    readI16(*value);
  }
  if (!ok()) return false;
  // A route position outside its route would index past the commands.
  const auto inRoute = [](int16_t index, const MoveRoute& r) {
    return index >= 0 && static_cast<size_t>(index) <= r.commands.size();
  };
  if (!inRoute(routeIndex, route) || !inRoute(savedRouteIndex, savedRoute)) {
    routeIndex = savedRouteIndex = 0;
    stream.read_error = true;
    return false;
  }
  for (bool* flag : {&directionFix, &alwaysOnTop, &turnedForStart}) readFlag(*flag);
  const int32_t count = stream.ReadI32();
  if (!ok()) return false;
  if (count < 0 || static_cast<size_t>(count) > stream.Remaining() / sizeof(int32_t)) {
    stream.read_error = true;
    return false;
  }
  std::vector<int32_t> reserved(static_cast<size_t>(count));
  for (int32_t& value : reserved) value = stream.ReadI32();
  reservedInts = std::move(reserved);

  const int16_t version = stream.version;
  if (version >= kVersionAnimationFlags) {
    readFlag(walkingAnimation);
    readFlag(steppingAnimation);
  }
  if (version >= kVersionBlink) {
    for (int32_t* value : {&blinkColour, &blinkPeriod, &blinkPhase, &blinkMode}) readI32(*value);
  }
  if (version >= kVersionStepSize) {
    const int32_t step = stream.ReadI32();
    if (!ok()) return false;
    // Half-tile or whole-tile steps; anything else would carry a step past the map.
    if (step != 1 && step != 2) {
      stream.read_error = true;
      return false;
    }
    stepSize = step;
  }
  if (version >= kVersionOpacityShift) {
    for (int32_t* value : {&opacityShiftTarget, &opacityShiftDuration, &opacityShiftTime}) readI32(*value);
  }
  if (!ok()) return false;
  if (version < kVersionOverlays) {
    // Such a save kept no pixel offsets: the character stands on the cell it names, not where the running game
    // had moved it inside its cell.
    pixelOffsetX = pixelOffsetY = 0;
    return true;
  }

  const int16_t overlays = stream.ReadI16();
  if (!ok()) return false;
  // Each name takes at least its length and its terminator.
  if (overlays < 0 || static_cast<size_t>(overlays) > stream.Remaining() / 3) {
    stream.read_error = true;
    return false;
  }
  for (int32_t i = 0; i < overlays; ++i) {
    const std::string overlay = ReadName(stream);
    if (!ok()) return false;
    SetOverlayGraphic(overlay, i + 1);
  }
  readI32(fixedCell);
  const uint8_t mask = stream.ReadU8();
  if (!ok()) return false;
  maskSetting = mask;
  readI32(pixelOffsetX);
  readI32(pixelOffsetY);
  if (!ok()) return false;
  if (!Representable(pixelOffsetX) || !Representable(pixelOffsetY)) {
    pixelOffsetX = pixelOffsetY = 0;
    stream.read_error = true;
    return false;
  }
  // The character stands where its cell and offset put it, held to the range as a glide there ends.
  drawX = RestDrawX();
  drawY = RestDrawY();
  return true;
}
