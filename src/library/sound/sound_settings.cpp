/*
 * Keeps one process-wide set of sound options that the setters change. Filling load settings
 * copies the load options out of it, so a later change does not reach settings already filled.
 */
#include "library/sound/sound_load_settings.h"
#include "library/sound/sound_state.h"

namespace ReZev {

namespace {
constexpr uint32_t kLastLoadKind = kSoundLoadFileStream;
}

SoundSettings& GetSoundSettings() {
  // Built on the first call, so other static initialisers can use it too.
  static SoundSettings settings;
  return settings;
}

void FillSoundLoadSettings(SOUNDLOADSETTINGS& settings) {
  const SoundSettings& global = GetSoundSettings();
  settings = SOUNDLOADSETTINGS{};
  settings.pitch_rate = 1.0f;
  settings.time_stretch_rate = 1.0f;
  settings.loop_start_ms = global.loop_start_ms;
  settings.loop_start_samples = global.loop_start_samples;
  settings.loop_end_ms = global.loop_end_ms;
  settings.loop_end_samples = global.loop_end_samples;
  settings.ignore_loop_tags = global.ignore_loop_tags;
  settings.load_kind = global.load_kind;
  // A loop area is played from a stream, so a sound that would be decoded whole is kept compressed instead.
  if (settings.load_kind == kSoundLoadDecoded && settings.HasLoopArea() && !settings.ignore_loop_tags) {
    // Only this load changes kind; the global setting stays decoded.
    settings.load_kind = kSoundLoadMemoryImage;
  }
  settings.ogg_bytes_per_sample = 2;
}

int SetSoundCreateKind(int kind) {
  // The cast turns -1 into 4294967295, so one comparison refuses negative kinds too, leaving the
  // setting unchanged.
  if (static_cast<uint32_t>(kind) > kLastLoadKind) return -1;
  GetSoundSettings().load_kind = kind == 1 ? kSoundLoadDecoded : kind;
  return 0;
}

// Nonzero also keeps a decoded load decoded despite a global loop area.
int SetSoundIgnoreLoopTagsFlag(int flag) {
  GetSoundSettings().ignore_loop_tags = flag;
  return 0;
}

int SetSoundVolumeCurveFlag(int flag) {
  GetSoundSettings().volume_curve = flag;
  return 0;
}

}  // namespace ReZev
