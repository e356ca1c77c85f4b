#include "music.h"

#include <array>
#include <cmath>
#include <numbers>

#include "midi_writer.h"

namespace sample_sound {

namespace {

constexpr size_t kSeam = 2048;  // the intro's fade into the loop

struct Chord {
  std::array<int, 3> keys;  // in the octave of middle C or below
};

constexpr Chord kC{{60, 64, 67}}, kAm{{57, 60, 64}}, kF{{53, 57, 60}}, kG{{55, 59, 62}}, kDm{{50, 53, 57}},
    kEm{{52, 55, 59}}, kBb{{46, 50, 53}}, kC3{{48, 52, 55}}, kAm3{{45, 48, 52}}, kGm{{43, 46, 50}}, kA{{45, 49, 52}};

/// A melody as consecutive (key, beats); key 0 is a rest.
struct Step {
  int key;
  double beats;
};

// Sixteen bars in 4/4; the last bar leads back to the first.
constexpr Step kVillageMelody[] = {
    {76, 1}, {79, 1},   {84, 1.5}, {83, 0.5}, {81, 2},   {76, 1},   {72, 1}, {77, 1}, {81, 1}, {84, 1}, {81, 1},
    {79, 3}, {0, 1},    {76, 1},   {79, 1},   {84, 1.5}, {86, 0.5}, {88, 2}, {84, 1}, {81, 1}, {77, 1}, {81, 1},
    {86, 1}, {84, 1},   {83, 2},   {79, 2},   {81, 1.5}, {79, 0.5}, {77, 1}, {76, 1}, {74, 1}, {76, 1}, {77, 1},
    {79, 1}, {76, 1.5}, {74, 0.5}, {72, 1},   {71, 1},   {69, 2},   {72, 1}, {76, 1}, {77, 1}, {76, 1}, {74, 1},
    {72, 1}, {74, 2},   {71, 1},   {74, 1},   {72, 3},   {76, 1},   {72, 2}, {0, 2},
};
constexpr std::array<Chord, 16> kVillageChords = {kC, kAm, kF, kG, kC, kAm, kDm, kG, kF, kG, kEm, kAm, kF, kG, kC, kC};
constexpr double kVillageBpm = 96;

constexpr Step kCaveMelody[] = {
    {74, 3}, {72, 1}, {70, 4}, {72, 2}, {76, 2}, {69, 4}, {74, 2},
    {77, 2}, {74, 3}, {72, 1}, {67, 2}, {70, 1}, {74, 1}, {73, 4},
};
constexpr std::array<Chord, 8> kCaveChords = {kDm, kBb, kC3, kAm3, kDm, kBb, kGm, kA};
constexpr double kCaveBpm = 60;

size_t BeatSample(double beat, double bpm) { return static_cast<size_t>(std::llround(beat * 60.0 / bpm * kRate)); }
double BeatSeconds(double beats, double bpm) { return beats * 60.0 / bpm; }

/// A water drop: a short tone whose pitch leaps up as it fades.
Mono Drop(double hz) {
  Mono voice(Samples(0.12));
  double phase = 0;
  for (size_t i = 0; i < voice.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2.0 * std::numbers::pi * hz * (1.0 + 1.2 * (1.0 - std::exp(-t * 40.0))) / kRate;
    voice[i] = static_cast<float>(std::exp(-t * 38.0) * std::sin(phase));
  }
  for (size_t i = 0; i < Samples(0.002); ++i) voice[i] *= static_cast<float>(i) / static_cast<float>(Samples(0.002));
  for (size_t i = 0; i < Samples(0.01); ++i)
    voice[voice.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(Samples(0.01));
  return voice;
}

}  // namespace

Theme VillageTheme() {
  const double bpm = kVillageBpm;
  const size_t loop = BeatSample(kVillageChords.size() * 4.0, bpm);
  Stereo body(loop);
  uint32_t seed = 1;
  // Harp: the chord rising and falling in eighths; bass: root and fifth; pad: the chord held.
  constexpr std::array<int, 8> kArpeggio = {0, 2, 3, 4, 5, 4, 3, 2};
  for (size_t bar = 0; bar < kVillageChords.size(); ++bar) {
    const auto& keys = kVillageChords[bar].keys;
    const double beat = bar * 4.0;
    for (size_t i = 0; i < kArpeggio.size(); ++i) {
      const int index = kArpeggio[i];
      const int key = keys[index % 3] + 12 * (index / 3);
      const float accent = i % 2 == 0 ? 0.22f : 0.16f;
      Mix(body, Pluck(KeyFrequency(key), 1.4, 0.55, seed++), BeatSample(beat + 0.5 * i, bpm), accent, -0.35f, 0);
    }
    const int root = 36 + keys[0] % 12;  // in the second octave
    Mix(body, Pluck(KeyFrequency(root), BeatSeconds(2.2, bpm), 0.35, seed++), BeatSample(beat, bpm), 0.55f, 0.0f, 0);
    Mix(body, Pluck(KeyFrequency(root + 7), BeatSeconds(2.2, bpm), 0.35, seed++), BeatSample(beat + 2, bpm), 0.45f,
        0.0f, 0);
    for (size_t k = 0; k < keys.size(); ++k)
      Mix(body, Pad(KeyFrequency(keys[k] - 12), BeatSeconds(4.6, bpm)), BeatSample(beat, bpm), 0.06f,
          k == 0   ? 0.0f
          : k == 1 ? -0.6f
                   : 0.6f,
          0);
  }
  double beat = 0;
  for (const Step& step : kVillageMelody) {
    if (step.key != 0)
      Mix(body, Flute(KeyFrequency(step.key), BeatSeconds(step.beats, bpm) + 0.08, seed++), BeatSample(beat, bpm),
          0.32f, 0.15f, 0);
    beat += step.beats;
  }
  Room(body, 1.0, 0.22, true);

  // The intro: the harp climbs through C major once.
  Stereo intro(BeatSample(4, bpm));
  constexpr std::array<int, 8> kClimb = {48, 55, 60, 64, 67, 72, 76, 79};
  for (size_t i = 0; i < kClimb.size(); ++i)
    Mix(intro, Pluck(KeyFrequency(kClimb[i]), 1.6, 0.55, seed++), BeatSample(0.5 * i, bpm), 0.30f, -0.2f, intro.size());
  Room(intro, 1.0, 0.22, false);

  Theme theme{JoinIntro(intro, body, kSeam), intro.size(), body.size()};
  Normalize(theme.sound, 0.7f);
  return theme;
}

Theme CaveTheme() {
  const double bpm = kCaveBpm;
  const size_t loop = BeatSample(kCaveChords.size() * 4.0, bpm);
  Stereo body(loop);
  // The drone's two notes overlap their own repeats, so it never thins out, also across the loop point.
  for (double beat = 0; beat < kCaveChords.size() * 4.0; beat += 8)
    for (const int key : {38, 45})
      Mix(body, Pad(KeyFrequency(key), BeatSeconds(10, bpm)), BeatSample(beat, bpm), 0.10f, 0, 0);
  for (size_t bar = 0; bar < kCaveChords.size(); ++bar)
    for (size_t k = 0; k < 3; ++k)
      Mix(body, Pad(KeyFrequency(kCaveChords[bar].keys[k]), BeatSeconds(4.8, bpm)), BeatSample(bar * 4.0, bpm), 0.05f,
          k == 0   ? 0.0f
          : k == 1 ? -0.5f
                   : 0.5f,
          0);
  double beat = 0;
  for (const Step& step : kCaveMelody) {
    if (step.key != 0) Mix(body, Bell(KeyFrequency(step.key), 3.5, 2.0, 0.9), BeatSample(beat, bpm), 0.22f, 0.2f, 0);
    beat += step.beats;
  }
  Noise chance{77};
  for (double at = 0.7; at < kCaveChords.size() * 4.0; at += 1.1 + 0.9 * (chance.Next() + 1.0)) {
    const double hz = 900.0 + 500.0 * (chance.Next() + 1.0);
    Mix(body, Drop(hz), BeatSample(at, bpm), 0.10f, chance.Next() * 0.8f, 0);
  }
  Echo(body, 0.375, 0.45, 0.35, true);
  Room(body, 1.7, 0.30, true);

  // The intro: the drone swells in.
  Stereo intro(BeatSample(3, bpm));
  for (const int key : {38, 45}) Mix(intro, Pad(KeyFrequency(key), BeatSeconds(5, bpm)), 0, 0.10f, 0, intro.size());
  Echo(intro, 0.375, 0.45, 0.35, false);
  Room(intro, 1.7, 0.30, false);

  Theme theme{JoinIntro(intro, body, kSeam), intro.size(), body.size()};
  Normalize(theme.sound, 0.7f);
  return theme;
}

Theme Stream() {
  constexpr double kSeconds = 20;
  const size_t length = Samples(kSeconds);
  Stereo water(length);
  // Periodic movements: whole cycles per loop, so the loop closes on itself.
  const auto cycle = [&](size_t i, double per_loop, double phase) {
    return std::sin(2.0 * std::numbers::pi * per_loop * static_cast<double>(i) / static_cast<double>(length) + phase);
  };
  for (size_t side = 0; side < 2; ++side) {
    Noise noise{static_cast<uint32_t>(1234 + side)};
    std::vector<float> source(length);
    for (float& s : source) s = noise.Next();
    const double shift = static_cast<double>(side) * 1.7;
    double low = 0, high = 0, burble = 0, burble_low = 0;
    auto& out = side == 0 ? water.left : water.right;
    // Two passes, so that the filters start the loop in the state in which they end it.
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < length; ++i) {
        // The rush: noise between about 500 Hz and 3 kHz, swelling gently.
        high += 0.35 * (source[i] - high);
        low += 0.07 * (source[i] - low);
        const double rush = (high - low) * (0.75 + 0.25 * cycle(i, 3, shift));
        // The burble: a low band whose centre flutters a few times a second.
        const double centre =
            520.0 + 220.0 * cycle(i, 37, shift) + 160.0 * cycle(i, 53, 0.4 + shift) + 90.0 * cycle(i, 71, 1.1 + shift);
        const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * centre / kRate);
        burble += a * (source[i] - burble);
        burble_low += a * 0.5 * (burble - burble_low);
        const double flutter = 0.5 + 0.5 * cycle(i, 29, 2.0 + shift);
        if (pass == 1) out[i] = static_cast<float>(0.55 * rush + 1.6 * (burble - burble_low) * flutter);
      }
    }
  }
  // Bubbles: short rising tones scattered over the loop; those near the end ring on into its start.
  Noise chance{99};
  for (double at = 0; at < kSeconds; at += 0.03 + 0.09 * (chance.Next() + 1.0)) {
    const double hz = 450.0 + 420.0 * (chance.Next() + 1.0);
    Mix(water, Drop(hz), Samples(at), 0.05f + 0.03f * chance.Next(), chance.Next() * 0.9f, 0);
  }
  Theme theme{std::move(water), 0, length};
  Normalize(theme.sound, 0.5f);
  return theme;
}

std::vector<std::byte> VillageTune() {
  constexpr uint16_t kTicks = 480;
  constexpr size_t kBars = 8;
  const auto tick = [](double beat) { return static_cast<uint32_t>(std::llround(beat * kTicks)); };
  std::vector<MidiTrack> tracks;
  tracks.reserve(3);  // the references below stay valid
  MidiTrack& melody = tracks.emplace_back(0);
  melody.Tempo(0, static_cast<uint32_t>(60'000'000 / 100));
  melody.Program(0, 79);  // ocarina
  melody.Controller(0, 91, 50);
  double beat = 0;
  for (const Step& step : kVillageMelody) {
    if (beat >= kBars * 4.0) break;
    if (step.key != 0) melody.Note(tick(beat), tick(step.beats) - 12, static_cast<uint8_t>(step.key), 92);
    beat += step.beats;
  }
  MidiTrack& harp = tracks.emplace_back(1);
  harp.Program(0, 46);
  harp.Controller(0, 7, 80);
  harp.Controller(0, 10, 40);
  MidiTrack& bass = tracks.emplace_back(2);
  bass.Program(0, 32);
  for (size_t bar = 0; bar < kBars; ++bar) {
    const auto& keys = kVillageChords[bar].keys;
    for (int i = 0; i < 8; ++i) {
      const int index = std::array{0, 2, 3, 4, 5, 4, 3, 2}[static_cast<size_t>(i)];
      harp.Note(tick(bar * 4.0 + 0.5 * i), tick(0.5), static_cast<uint8_t>(keys[index % 3] + 12 * (index / 3)),
                i % 2 == 0 ? 70 : 58);
    }
    const int root = 36 + keys[0] % 12;  // in the second octave
    bass.Note(tick(bar * 4.0), tick(1.9), static_cast<uint8_t>(root), 88);
    bass.Note(tick(bar * 4.0 + 2), tick(1.9), static_cast<uint8_t>(root + 7), 80);
  }
  return MidiFile(tracks, kTicks, tick(kBars * 4.0));
}

}  // namespace sample_sound
