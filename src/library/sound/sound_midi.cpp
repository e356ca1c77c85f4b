// Music output: the synthesizer of MIDI output kinds 1 and 2, and the sequencer state of kind 0.
#include "library/sound/sound_midi.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/base/log.h"
#include "library/sound/sound_output_internal.h"
#include "library/sound/sound_system.h"
#include "platform/midi/midi_player.h"

namespace ReZev {
namespace {

constexpr int kStopMessageSteps = 5;

/// A song loaded into the synthesizer.
struct MusicSegment {
  std::vector<std::byte> song;
};

// One instance serves every function here. With kind 0 the sequencer fields stand for whatever is
// playing; with kinds 1 and 2 `synth_song` tells whose song it is.
struct MidiOutputState {
  std::unique_ptr<platform::midi::MidiPlayer> synth;
  // Borrowed from a music's part and only compared by address, so it must be cleared before that
  // segment is deleted.
  const MusicSegment* synth_song = nullptr;  // What the synthesizer holds now.
  int32_t sequencer_open = 0;
  int32_t loop = 0;
  int32_t temporary_file = 0;
  std::u16string temporary_path;
  int32_t current_music = -1;
};

[[nodiscard]] MidiOutputState& Midi() {
  static MidiOutputState state;
  return state;
}

[[nodiscard]] int OutputKind() { return SoundOutput().settings.midi_output_kind; }

// Leaves the path and the flag to the caller. The error code overload keeps a failed removal from
// throwing.
void DeleteTemporaryFile(MidiOutputState& midi) {
  if (midi.temporary_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(midi.temporary_path), ignored);
}

// The player's state alone is not enough: it may be playing another music's song, hence the
// address comparison.
[[nodiscard]] bool SegmentPlaying(const MidiOutputState& midi, const MusicPlatformPart* part) {
  return midi.synth && part != nullptr && part->segment != nullptr && midi.synth_song == part->segment &&
         midi.synth->State() == platform::midi::PlayerState::Playing;
}

}  // namespace

// 0 when ready, 1 when no synthesizer could be opened, -1 when the synthesizer opened but its
// sound device did not.
int StartMidiSynthOutput() {
  MidiOutputState& midi = Midi();
  SoundOutputSettings& settings = SoundOutput().settings;
  settings.use_xaudio2 = 0;
  (void)LogWriteUtf16(u"DirectSound8 の初期化を行います\n");
  std::string error;
  midi.synth = platform::midi::MidiPlayer::Open(&error);
  if (!midi.synth) {
    (void)LogWriteUtf16(u"DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    (void)LogWriteUtf16(u"前バージョンでの初期化処理に移ります\n");
    return 1;
  }
  // The synthesizer is the one output port there is.
  const std::u16string port = Utf16FromUtf8("SoundFont synthesizer (" +
                                            std::filesystem::path(midi.synth->SoundFont()).filename().string() + ")");
  (void)LogPrintfUtf16(u"%s  Device%d:%s ", u"Output port", 0, port.c_str());
  if (OpenSynthesizerSoundDevice() != 0) {
    (void)LogWriteUtf16(u"DirectMusicPerformanceオブジェクトの初期化に失敗しました\n");
    // Later calls test `synth` for null, so a half-opened output must not stay behind.
    midi.synth.reset();
    return -1;
  }
  // The setting is in percent: 80 gives 0.8.
  midi.synth->SetVolume(static_cast<float>(settings.midi_master_volume) / 100.0f);
  return 0;
}

int EndMidiOutput() {
  MidiOutputState& midi = Midi();
  // Must run before the path is cleared, since an empty path deletes nothing.
  DeleteTemporaryFile(midi);
  midi.temporary_path.clear();
  midi.temporary_file = 0;
  if (OutputKind() == 0) midi.current_music = -1;
  if (midi.synth) midi.synth->Stop();
  midi.synth.reset();
  midi.synth_song = nullptr;
  return 0;
}

int OnMidiMciNotify() {
  MidiOutputState& midi = Midi();
  if (midi.loop) {
    if (midi.synth) {
      static_cast<void>(midi.synth->SeekMs(0));  // refused only with no song loaded: nothing to loop then
      midi.synth->Resume();
    }
    midi.sequencer_open = 1;
  } else if (midi.sequencer_open) {
    // With kinds 1 and 2 the song is stopped by `StopMusicPlatform` instead.
    if (midi.synth && OutputKind() == 0) midi.synth->Stop();
    midi.sequencer_open = 0;
  }
  return 0;
}

void ClearMusicLoopFlag() { Midi().loop = 0; }

int GetMusicPlayingPlatform(const MusicPlatformFields& music) {
  switch (OutputKind()) {
    case 0:
      return Midi().sequencer_open;
    case 1:
    case 2:
      return music.playing != nullptr ? *music.playing : 0;
    default:
      return -1;
  }
}

// `seen_playing` works as a latch. Until the synthesizer is first seen playing this song,
// `playing` is left as it was, so a slow start is not taken for the end. After that, a song that
// ends turns `playing` to 0 on the next call.
int UpdateMusicPlatform(const MusicPlatformFields& music) {
  const int kind = OutputKind();
  if ((kind != 1 && kind != 2) || music.playing == nullptr || music.seen_playing == nullptr) return 0;
  const bool playing = SegmentPlaying(Midi(), music.part);
  if (!*music.seen_playing) {
    if (playing) *music.seen_playing = 1;
    return 0;
  }
  *music.playing = playing ? 1 : 0;
  return 0;
}

int StopMusicPlatform(const MusicPlatformFields& music) {
  MidiOutputState& midi = Midi();
  const int kind = OutputKind();
  // Kind 0 stops by way of the end-of-song notice, so `ClearMusicLoopFlag` has to come first: with
  // the loop flag still set, the notice would start the song again.
  if (kind == 0) {
    (void)OnMidiMciNotify();  // always 0
    // A few message steps, so that the sequencer's last notices arrive before the caller goes on.
    for (int step = 0; step < kStopMessageSteps; ++step)
      (void)RunSoundMessageStep();  // a quit is seen by the caller's own next step
  } else if ((kind == 1 || kind == 2) && midi.synth && music.part != nullptr && music.part->segment != nullptr &&
             midi.synth_song == music.part->segment) {
    // Held or playing, the song is stopped at once.
    midi.synth->Stop();
    // The segment itself stays with the music; only `ReleaseMusicPlatform` frees it.
    midi.synth_song = nullptr;
  }
  if (midi.temporary_file) {
    DeleteTemporaryFile(midi);
    midi.temporary_file = 0;
  }
  return 0;
}

int ReleaseMusicPlatform(const MusicPlatformFields& music) {
  MidiOutputState& midi = Midi();
  if (music.part == nullptr || music.part->segment == nullptr) return 0;
  auto* segment = static_cast<MusicSegment*>(music.part->segment);
  // The synthesizer is stopped and the borrowed pointer dropped before the delete, or `synth_song`
  // would point at freed memory.
  if (midi.synth_song == segment) {
    if (midi.synth) midi.synth->Stop();
    midi.synth_song = nullptr;
  }
  delete segment;
  // A second release then returns at the null check instead of deleting twice.
  music.part->segment = nullptr;
  return 0;
}

}  // namespace ReZev
