#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The game's three sound channels. Each plays rows of the system database: kind k plays type k + 1.
enum SoundKind : int32_t { kSoundBgm = 0, kSoundBgs = 1, kSoundSe = 2 };
inline constexpr int32_t kSoundKindCount = 3;

/// A sound id that stops the channel.
inline constexpr int32_t kNoSound = -1;
/// What `ExecuteSoundCommand` answers when there is nothing to play; `Play` ignores it.
inline constexpr int32_t kNothingToPlay = -10;
/// Scripts store a 16-bit "none"; `Play` reads it as `kNoSound`.
inline constexpr int32_t kNoSound16 = 65535;
/// The rows at the end of types 1 to 3 that sounds named by file are written into.
inline constexpr int32_t kSpareSoundRows = 10;

/// Items of a sound row, by position in the type's item list.
inline constexpr int32_t kSoundItemFile = 0;    // text, relative to the data folder
inline constexpr int32_t kSoundItemVolume = 1;  // percent, 0 read as 100
inline constexpr int32_t kSoundItemTempo = 2;   // percent, 0 read as 100
inline constexpr int32_t kSoundItemLoop = 3;    // BGM and BGS: loop point in ms (0: the file's tag); MIDI: key shift

/// The game's BGM, BGS and sound-effect channels. One global instance, `g_SoundManager`; it lives on the main
/// thread and is never saved: a save keeps the current ids, names, volumes and tempos in the system state, and
/// loading replays them through `Play` and `PlayFile`.
///
/// Volumes are percent: a channel's target is entry volume x master volume / 100. Fades and effect delays count
/// ticks of 1/60 s; each `UpdateFades` advances them by the frame unit (ticks per game frame).
class Game_SoundManager {
 public:
  struct QueuedEffect {
    int32_t handle;  // -1: a delayed request to stop sound effects
    int32_t delay;   // ticks; 0 = play at the next update, -1 = playing or played
    int32_t tag;     // 0 = the database row's own handle; otherwise a duplicate in this group
  };

  Game_SoundManager();
  /// Deletes every Sound handle of the library and empties the file cache.
  ~Game_SoundManager();
  Game_SoundManager(const Game_SoundManager&) = default;
  /// Copies every member; the file cache is not a member and is left alone.
  Game_SoundManager& operator=(const Game_SoundManager&) = default;

  // Loaded sounds.
  std::array<std::map<int32_t, int32_t>, kSoundKindCount> handles;  // sound id -> Sound handle, 0 = not loaded
  std::map<int32_t, int32_t> baseFrequency;  // Sound handle -> its own sample rate in Hz, read after loading
  std::map<int32_t, int32_t> loopPoint;      // Sound handle -> "LOOPSTART=" in samples
  std::map<int32_t, int32_t> loopEnd;        // Sound handle -> LOOPSTART + LOOPLENGTH in samples

  // The BGM and BGS channels: the track that fades out and the one that plays (0 = none).
  int32_t prevBgmHandle = 0, curBgmHandle = 0, prevBgsHandle = 0, curBgsHandle = 0;
  int32_t bgmFadeLeft = -1, bgsFadeLeft = -1;            // ticks left; -1 = no fade running
  int32_t bgmFadeTotal = -1, bgsFadeTotal = -1;          // the fade's length in ticks
  int32_t bgmVolume = 100, bgsVolume = 100;              // target of the current track, 0..100 after the master
  int32_t bgmTempo = 100, bgsTempo = 100;                // percent of the track's own rate
  int32_t prevBgmVolume = 0, prevBgsVolume = 0;          // where the fading-out track starts from
  int32_t bgmFadeFromVolume = 0, bgsFadeFromVolume = 0;  // where the current track fades from

  std::vector<QueuedEffect> seQueue;

  // MIDI: the BGM rows that the MIDI player plays.
  std::vector<int32_t> bgmIsMidi;  // per BGM id: 0 not MIDI, 1 registered, -1 named but missing
  bool curBgmIsMidi = false, prevBgmIsMidi = false;
  bool midiReady = false;  // `InitMidi` has run since construction or `Reset`
  int32_t midiItem = 0;    // the player's list item of the current MIDI BGM

  /// Effects that still played when their spare row took another file; stopped by `StopSoundEffects`(0 or -1).
  std::vector<int32_t> displacedSe;
  /// From the 0..100 volume scale to the library's 0..255 one: volume v reaches the library as v x volumeScale,
  /// truncated. 2.5, or 1.0 for game data of version 210 and older; each `UpdateFades` chooses it.
  double volumeScale = kFullVolumeScale;

  static constexpr double kFullVolumeScale = 2.5;
  static constexpr double kOldVolumeScale = 1.0;

  /// Sizes `bgmIsMidi` to the BGM rows + 20, all 0, and chooses the full volume scale. Always 1.
  [[nodiscard]] int32_t InitSoundLists();
  /// Releases every sound and returns the channels to their start, for a data reload and "INITIALIZE". The
  /// system state's current ids are left alone: callers stop the channels first. Always 1.
  [[nodiscard]] int32_t Reset();

  /// Makes sure row `id` of `kind` is loaded. True when nothing had to be done (negative id, sound switched off
  /// for the kind, spare row, already loaded) or the load worked; false when it failed, with the error screen
  /// shown for a missing file or a MIDI file on BGS or SE.
  [[nodiscard]] bool LoadDatabaseSound(int32_t kind, int32_t id);
  /// Stops and deletes `handle` unless a channel or a queued effect still uses it, and drops it from the file
  /// cache and the row tables.
  void ReleaseSoundHandle(int32_t kind, int32_t handle);
  /// Stops and deletes the loaded handle of row `id`; false when there is none or it is a channel's current one.
  [[nodiscard]] bool UnloadDatabaseSound(int32_t kind, int32_t id);
  /// Deletes loaded handles that nothing plays or waits for (`all` false), or every Sound handle. Always true.
  [[nodiscard]] bool ReleaseIdleSounds(bool all);

  /// Plays row `id` of `kind` (kNoSound stops the channel). BGM and BGS: `fade` is the cross-fade in ticks and
  /// `startMs` the start position (for MIDI the seek position). SE: `fade` is the delay in ticks before the
  /// effect starts, and `tag` 0 plays the row's own handle while any other tag plays a duplicate marked with it
  /// (-1 for overlapping effects without a group). Honours the "SEandBGM" setting.
  void Play(int32_t kind, int32_t id, int32_t fade, int32_t startMs, int32_t tag);
  /// One game frame of both channels' fades and of the effect queue.
  void UpdateFades();
  /// Stops the queued effects of `tag` (-1: all); tags 0 and -1 also stop every loaded database effect and
  /// the displaced ones.
  void StopSoundEffects(int32_t tag);
  /// Forgets every queued effect; the duplicates the queue owns are deleted, the rows' own handles stay.
  void EmptyEffectQueue();

  /// Turns a request by file name into a spare-row id to pass to `Play`. `name` is up to four lines: file (relative
  /// to the data folder), volume, tempo and item 3, each line optional after the first and overriding the
  /// argument. Answers the row, `kNothingToPlay` when the request only adjusted the playing track or was
  /// "INITIALIZE" (which stops the music and resets the manager), or -1 for an empty name.
  [[nodiscard]] int32_t ExecuteSoundCommand(int32_t kind, int32_t fade, int32_t item3, int32_t volume, int32_t tempo,
                                            int32_t startMs, const std::string& name);
  /// Loads `file` into the file cache, or registers a MIDI BGM with the MIDI player as list item row + 1. Does not
  /// start it.
  void PlayFile(int32_t kind, int32_t row, const std::string& file);
  /// Records "LOOPSTART=" and "LOOPLENGTH=" found in the first 1000 bytes of a sound file's image.
  void ReadLoopTags(int32_t handle, std::span<const std::byte> image);
  /// Registers every MIDI BGM file of the system database with the MIDI player.
  void InitMidi();

  /// A script changed the current track's volume (percent, before the master): ramps to it over 3 ticks unless
  /// a fade runs, which then carries it.
  void SetTrackVolume(int32_t kind, int32_t volume);
  /// A script changed the current track's tempo (percent).
  void SetTrackTempo(int32_t kind, int32_t tempo);
  /// The master volume of `kind` changed to `master` percent: the playing track takes its new target at the
  /// next update unless a fade runs.
  void ApplyMasterVolume(int32_t kind, int32_t master);
  /// The map's music settles the channel's map volume (percent, before the master) in one step.
  void SetMapVolume(int32_t kind, int32_t volume);

  /// The handle loaded for row `id`, 0 when none.
  [[nodiscard]] int32_t HandleOf(int32_t kind, int32_t id) const;

 private:
  /// Where the BGM and BGS channels differ; one table row per channel.
  struct TrackRules {
    bool restartsSameTrack;     // the same track asked for again takes a start position (BGM) or nothing (BGS)
    bool recordsIdFirst;        // the id is recorded before loading, so an id below -1 is only recorded and a
                                // failed load keeps it (BGM); else it is recorded as the track starts (BGS)
    bool reportsMissingHandle;  // a row without a handle shows the error screen and zeroes the entry volume (BGM),
                                // or stops the channel silently and keeps the shown volume as the entry's (BGS)
    int32_t lowestVolume;       // the target of a track that starts is at least this
    bool anyTempoApplies;       // the tempo item is used when not 0 (BGS) rather than only above 0 (BGM)
    bool appliesLoopEnd;        // the loop end of the file's tag
    bool restartsFadingTrack;   // a new track that is the fading-out one starts again from the top (BGS) or plays on
    bool showsStoredVolume;     // the shown volume is the item as stored (BGS), or with 0 read as 100 (BGM)
    bool stopsFadedTrack;       // the track that faded out is stopped at the fade's end before it is released
    bool fadesByCurrentId;      // a fade drives the current track only while an id is set (BGM)
  };
  static const TrackRules kBgmRules, kBgsRules;
  /// One music channel: its fields here and in the system state, so that one path plays, stops and fades both.
  struct Track {
    int32_t kind;
    const TrackRules& rules;
    int32_t &prevHandle, &curHandle, &fadeLeft, &fadeTotal, &volume, &tempo, &prevVolume, &fadeFromVolume;
    int32_t& dbVolume;  // `CurrentBgmDbVolume` or `CurrentBgsDbVolume`
    int32_t& currentId;
    std::string& currentFile;
    int32_t &shownVolume, &shownTempo, &shownItem3;
    int32_t master;
  };
  /// The channel of BGM or BGS.
  [[nodiscard]] Track TrackOf(int32_t kind);

  [[nodiscard]] bool IsInUse(int32_t handle) const;
  /// Stops and deletes `handle` and forgets it in every table and in the file cache.
  void DeleteSound(int32_t handle);
  /// A new handle over a sound file's image, its rate recorded and (BGM) its loop tags read; -1 when it does not
  /// decode.
  [[nodiscard]] int32_t LoadSoundImage(int32_t kind, const std::vector<std::byte>& image, bool read_loop_tags);
  void PlayTrack(int32_t kind, int32_t id, int32_t fade, int32_t startMs);
  void StopTrack(const Track& track, int32_t fade);
  /// Sets the loop of `handle` from the row's loop item, or else from the file's tags.
  void ApplyTrackLoop(const Track& track, int32_t handle, int32_t loop_item);
  /// The current track moves from its volume to `volume` (percent, before the master) over the fade and takes
  /// `tempo`; a BGM also starts again at `startMs` when that is not 0. The file-name route's answer to the track
  /// that plays.
  void RetuneTrack(const Track& track, int32_t fade, int32_t volume, int32_t tempo, int32_t startMs);
  /// The current BGM starts again at `startMs`.
  void RestartBgmAt(int32_t startMs);
  /// The MIDI steps of a new BGM request: true when it is settled there (the song started, or it cannot sound).
  [[nodiscard]] bool PlayBgmAsMidi(int32_t id, int32_t fade, int32_t startMs);
  void StartMidi(int32_t id, int32_t fade, int32_t startMs);
  /// Row `id` is the current BGM but cannot sound: the channel fades out what it played.
  void SilenceBgm(int32_t id, int32_t fade);
  void PlaySe(int32_t id, int32_t fade, int32_t tag);
  void UpdateTrackFade(int32_t kind);
  void UpdateEffectQueue();
  void FadeOutMidi(int32_t left, int32_t total);
  void UpdateMidiTrack(int32_t left, int32_t total);
  [[nodiscard]] int32_t LibraryVolume(int64_t percent) const;
};

/// Sounds loaded by file name, by `DataFolderPath` + name: [0] serves BGM and BGS, [1] sound effects. A handle
/// of 0 records a name that did not load, so that it is not tried again until the cache is emptied. A function, so
/// that the global manager's construction may empty it.
using SoundFileCacheMaps = std::array<std::map<std::string, int32_t>, 2>;
[[nodiscard]] SoundFileCacheMaps& SoundFileCache();
/// Per kind, the rows of its type that are the database's own (the rest are the spare rows); set at each reset.
extern std::array<int32_t, kSoundKindCount> SoundRowCount;
/// Per kind, the next spare row (0..9) for a sound named by file; 0 at each reset.
extern std::array<int32_t, kSoundKindCount> SoundSpareCursor;
/// 1 unless the game asks for MIDI and the MIDI player could not start; the shell sets it.
extern int32_t MidiAvailable;
/// The MIDI player was paused because the BGM volume reached 0.
extern bool MidiPaused;
/// The volume item (percent, 0 read as 100) of the entry now playing on each channel: the map's music volume.
extern int32_t CurrentBgmDbVolume;
extern int32_t CurrentBgsDbVolume;
/// The volume of the last request by file name.
extern int32_t LastSoundRequestVolume;

/// Lets the variable store's sound values act on the playing tracks: a script that writes the BGM or BGS volume or
/// tempo, or a master volume, changes what is heard.
void InstallSoundSources();

/// The file that a request by file name opens, relative to the data folder: its first line once every CR is gone.
[[nodiscard]] std::string SoundRequestFile(std::string_view request);

/// Plays sound effect `id` when it is 0 or more and its row names a file; the choice window's sounds.
void PlaySoundEffectIfSet(int32_t id);
