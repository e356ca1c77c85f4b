/*
 * Plays MIDI songs by having FluidSynth render float samples inside the output device's fill
 * callback. Opening makes the device first, because the synthesizer takes its sample rate from it,
 * then loads a SoundFont and starts the stream last. The song advances with the samples rendered,
 * and its events pass through a handler that shifts keys on the way to the synthesizer. Methods
 * that touch the song's player object hold the device's fill lock while they do, since the
 * callback works on the same object.
 */
#include "platform/midi/midi_player.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/midi/song_timing.h"

namespace platform::midi {
namespace {

// The error-code overload turns a missing or unreachable path into false instead of an exception.
[[nodiscard]] bool IsFile(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Channels count from 0 here, so this is the one MIDI users call channel 10, percussion in General
// MIDI.
constexpr int kDrumChannel = 9;
constexpr int kMaxKeyShift = 24;
// The synthesizer's own default level, which leaves room for many voices at once.
constexpr float kBaseGain = 0.2f;
constexpr float kSilentDecibels = -100.0f;

// Log handlers are process-wide, so they are replaced once. Errors and panics keep their handlers.
void QuietenSynthLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
  });
}

}  // namespace

// The device callback and the event handler hold this object's address, so it must stay where it
// was allocated; MidiPlayer moves just the pointer to it. Between calls `timing` has a value
// exactly when `player` is set, which lets the methods test `player` alone.
struct MidiPlayer::Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  std::unique_ptr<audio::OutputDevice> device;
  std::string soundFont;
  std::optional<SongTiming> timing;
  int keyShift = 0;
  // Outlives the song: Play hands it to the next player.
  double tempo = 1;
  bool paused = false;

  // Goes from user to used: the device's callback renders through the synthesizer, the player
  // sends its events there, and the synthesizer was made from the settings.
  ~Synth() {
    device.reset();  // no more rendering from here on
    if (player) delete_fluid_player(player);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }

  // Called while rendering, for every event of the song: shifts the keys of every channel but the drums.
  static int HandleEvent(void* self, fluid_midi_event_t* event) {
    auto& state = *static_cast<Synth*>(self);
    const int type = fluid_midi_event_get_type(event);
    const int channel = fluid_midi_event_get_channel(event);
    const bool note = type == 0x90 || type == 0x80;
    if (!note || channel == kDrumChannel || state.keyShift == 0)
      return fluid_synth_handle_midi_event(state.synth, event);
    // With a shift of 12, key 60 becomes 72 and key 120 would be 132, which is dropped. `keyShift`
    // changes only once the old song is gone, so a note-off gets the same shift as its note-on.
    const int key = fluid_midi_event_get_key(event) + state.keyShift;
    if (key < 0 || key > 127) return FLUID_OK;  // shifted off the keyboard
    const int velocity = fluid_midi_event_get_velocity(event);
    // A note-on with velocity 0 is a note-off by the MIDI standard.
    if (type == 0x90 && velocity > 0) return fluid_synth_noteon(state.synth, channel, key, velocity);
    return fluid_synth_noteoff(state.synth, channel, key);
  }

  void Render(std::span<std::byte> out, int frames) {
    auto* const samples = reinterpret_cast<float*>(out.data());
    // Interleaved stereo: left goes to samples 0, 2, 4 and right to 1, 3, 5, so `out` must hold
    // two floats per frame.
    fluid_synth_write_float(synth, frames, samples, 0, 2, samples, 1, 2);
  }

  // Ticks of a song position, kept within the song.
  int SeekTicks(int64_t ms) const { return int(std::clamp<int64_t>(timing->MsToTicks(ms), 0, timing->TotalTicks())); }

  // The caller holds the fill lock. Notes already sounding belong to the synthesizer and would
  // outlast the player, hence the final call, where -1 means all channels.
  void DropSong() {
    if (!player) return;
    fluid_player_stop(player);
    delete_fluid_player(player);
    player = nullptr;
    timing.reset();
    fluid_synth_all_sounds_off(synth, -1);
  }
};

std::string MidiPlayer::FindSoundFont(const std::vector<std::string>& soundFonts) {
  const auto found = std::ranges::find_if(soundFonts, IsFile);
  return found == soundFonts.end() ? std::string{} : *found;
}

std::vector<std::string> MidiPlayer::DefaultSoundFonts() {
  std::vector<std::string> fonts{"/usr/share/sounds/sf2/TimGM6mb.sf2"};
  // These settings exist just to ask FluidSynth for its built-in default path. The string is a
  // copy that has to be given back with fluid_free.
  if (fluid_settings_t* const settings = new_fluid_settings()) {
    char* system = nullptr;
    if (fluid_settings_dupstr(settings, "synth.default-soundfont", &system) == FLUID_OK && system) {
      fonts.emplace_back(system);
      fluid_free(system);
    }
    delete_fluid_settings(settings);
  }
  fonts.emplace_back("/usr/share/sounds/sf2/default-GM.sf2");
  return fonts;
}

MidiPlayer::MidiPlayer(std::unique_ptr<Synth> synth) : synth_{std::move(synth)} {}

MidiPlayer::~MidiPlayer() = default;

std::unique_ptr<MidiPlayer> MidiPlayer::Open(std::string* error, const std::vector<std::string>& soundFonts,
                                             const audio::OutputRequest& output) {
  QuietenSynthLog();
  // Returning null from here also destroys `state` where it exists, which releases whatever has
  // been made up to that point.
  const auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  const auto found = std::ranges::find_if(soundFonts, IsFile);
  if (found == soundFonts.end())
    return fail("MIDI is not available: no SoundFont found (" + (soundFonts.empty() ? "none named" : soundFonts[0]) +
                ")");

  auto state = std::make_unique<Synth>();
  Synth* const raw = state.get();
  audio::OutputRequest request = output;
  // Overrides the caller's sample type, because Render writes floats.
  request.type = audio::SampleType::Float32;
  std::string why;
  state->device = audio::OutputDevice::Open(
      request, [raw](std::span<std::byte> out, int frames) { raw->Render(out, frames); }, &why);
  if (!state->device) return fail("MIDI is not available: no sound output (" + why + ")");

  state->settings = new_fluid_settings();
  if (!state->settings) return fail("MIDI is not available: out of memory");
  // The rate is the one the device really opened with, which may differ from the request; another
  // value would shift pitch and speed.
  fluid_settings_setnum(state->settings, "synth.sample-rate", state->device->Format().rate);
  // The song advances with the samples rendered, so pausing the output holds the song.
  fluid_settings_setstr(state->settings, "player.timing-source", "sample");
  fluid_settings_setint(state->settings, "synth.cpu-cores", 1);
  state->synth = new_fluid_synth(state->settings);
  if (!state->synth) return fail("MIDI is not available: the synthesizer cannot start");

  // A file that exists but cannot be loaded gives way to the next in the list. The error below
  // names the first file found.
  for (auto path = found; path != soundFonts.end(); ++path) {
    if (fluid_synth_sfload(state->synth, path->c_str(), 1) != FLUID_FAILED) {
      state->soundFont = *path;
      break;
    }
  }
  if (state->soundFont.empty()) return fail("MIDI is not available: the SoundFont cannot be read (" + *found + ")");
  fluid_synth_set_gain(state->synth, kBaseGain);
  // Comes last because the callback uses `synth`, which must exist by the first fill.
  state->device->Start();
  return std::unique_ptr<MidiPlayer>{new MidiPlayer(std::move(state))};
}

const std::string& MidiPlayer::SoundFont() const { return synth_->soundFont; }

bool MidiPlayer::Play(std::span<const std::byte> song, const PlayOptions& options) {
  Synth& state = *synth_;
  const audio::OutputDevice::FillLock hold{*state.device};
  // The old song goes before the new one is checked, so refused data leaves silence.
  state.DropSong();
  auto timing = SongTiming::Read(song);
  if (!timing) return false;
  state.player = new_fluid_player(state.synth);
  if (!state.player) return false;
  if (fluid_player_add_mem(state.player, song.data(), song.size()) != FLUID_OK) {
    // Also deletes the player just made, keeping `player` and `timing` set or unset together.
    state.DropSong();
    return false;
  }
  state.timing = std::move(timing);
  state.keyShift = std::clamp(options.keyShift, -kMaxKeyShift, kMaxKeyShift);
  fluid_player_set_playback_callback(state.player, &Synth::HandleEvent, &state);
  // -1 repeats without end, 1 plays the song once.
  fluid_player_set_loop(state.player, options.loop ? -1 : 1);
  fluid_player_set_tempo(state.player, FLUID_PLAYER_TEMPO_INTERNAL, state.tempo);
  fluid_player_play(state.player);
  if (options.startMs > 0) fluid_player_seek(state.player, state.SeekTicks(options.startMs));
  // A new song is heard even when the last one was held.
  if (state.paused) {
    state.paused = false;
    state.device->Start();
  }
  return true;
}

void MidiPlayer::Stop() {
  const audio::OutputDevice::FillLock hold{*synth_->device};
  synth_->DropSong();
}

void MidiPlayer::Pause() {
  if (synth_->paused) return;
  // FluidSynth knows nothing of the pause: its player still counts as playing and merely gets no
  // samples to render. State therefore needs this flag.
  synth_->paused = true;
  synth_->device->Pause();
}

void MidiPlayer::Resume() {
  if (!synth_->paused) return;
  synth_->paused = false;
  synth_->device->Start();
}

int64_t MidiPlayer::PositionMs() const {
  const audio::OutputDevice::FillLock hold{*synth_->device};
  if (!synth_->player) return 0;
  return synth_->timing->TicksToMs(fluid_player_get_current_tick(synth_->player));
}

// Needs no lock, since the render callback does not touch `timing`.
int64_t MidiPlayer::LengthMs() const { return synth_->timing ? synth_->timing->TotalMs() : 0; }

bool MidiPlayer::SeekMs(int64_t ms) {
  const audio::OutputDevice::FillLock hold{*synth_->device};
  if (!synth_->player) return false;
  // The jump may pass over the note-offs of sounding keys, which would then hang.
  fluid_synth_all_sounds_off(synth_->synth, -1);
  return fluid_player_seek(synth_->player, synth_->SeekTicks(ms)) == FLUID_OK;
}

PlayerState MidiPlayer::State() const {
  const audio::OutputDevice::FillLock hold{*synth_->device};
  // Checked before the pause flag, so a paused player without a song reports Stopped.
  if (!synth_->player || fluid_player_get_status(synth_->player) != FLUID_PLAYER_PLAYING) return PlayerState::Stopped;
  return synth_->paused ? PlayerState::Paused : PlayerState::Playing;
}

void MidiPlayer::SetVolume(float decibels) {
  // 0 dB gives 0.2 and -20 dB gives 0.02; levels above 20 dB are held there, at 2.0.
  const float gain =
      decibels <= kSilentDecibels ? 0.0f : kBaseGain * std::pow(10.0f, std::min(decibels, 20.0f) / 20.0f);
  fluid_synth_set_gain(synth_->synth, gain);
}

void MidiPlayer::SetTempo(double factor) {
  const audio::OutputDevice::FillLock hold{*synth_->device};
  // Stored even without a song, for the next Play. A factor of 0 becomes 0.01, so the song cannot
  // stand still.
  synth_->tempo = std::clamp(factor, 0.01, 100.0);
  if (synth_->player) fluid_player_set_tempo(synth_->player, FLUID_PLAYER_TEMPO_INTERNAL, synth_->tempo);
}

}  // namespace platform::midi
