/*
 * Builds the short game sounds as sample buffers. The tonal ones mix a few notes with Place, while
 * DoorSound computes its creak and knock sample by sample. Each ends with Normalize, so the gains
 * before it set only the balance within a sound and its argument sets the level.
 */
#include "effects.h"

#include <array>
#include <cmath>
#include <numbers>

namespace sample_sound {

namespace {

// Adds the voice instead of overwriting, so notes may overlap, and lengthens the buffer when the
// voice runs past its end.
void Place(Mono& into, const Mono& voice, double seconds, float gain) {
  const size_t at = Samples(seconds);
  if (into.size() < at + voice.size()) into.resize(at + voice.size());
  for (size_t i = 0; i < voice.size(); ++i) into[at + i] += voice[i] * gain;
}

}  // namespace

Mono CursorSound() {
  constexpr std::array<double, 3> kPartials = {1.0, 0.25, 0.08};
  Mono sound = Blip(1320, 0.06, 70, kPartials);
  Normalize(sound, 0.45f);
  return sound;
}

Mono ConfirmSound() {
  constexpr std::array<double, 3> kPartials = {1.0, 0.3, 0.12};
  Mono sound;
  Place(sound, Blip(KeyFrequency(83), 0.12, 30, kPartials), 0, 0.8f);
  // Starts at 0.07 seconds, while the first note of 0.12 still sounds.
  Place(sound, Blip(KeyFrequency(88), 0.35, 11, kPartials), 0.07, 1.0f);
  Normalize(sound, 0.6f);
  return sound;
}

Mono CancelSound() {
  constexpr std::array<double, 2> kPartials = {1.0, 0.15};
  Mono sound;
  Place(sound, Blip(KeyFrequency(76), 0.1, 30, kPartials), 0, 0.8f);
  Place(sound, Blip(KeyFrequency(69), 0.25, 16, kPartials), 0.08, 0.9f);
  Normalize(sound, 0.45f);
  return sound;
}

Mono DoorSound() {
  Mono sound(Samples(0.75));
  Noise noise{4242};
  // The hinge: a buzzing tone whose pitch wanders, pulsed as the door swings.
  double phase = 0, smooth = 0;
  const size_t creak = Samples(0.5);
  for (size_t i = 0; i < creak; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz =
        170 + 45 * std::sin(2 * std::numbers::pi * 2.3 * t) + 20 * std::sin(2 * std::numbers::pi * 7.1 * t);
    // The phase is summed up step by step because the pitch changes; multiplying the current pitch
    // by the time would make the wave jump.
    phase += hz / kRate;
    const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
    const double pulse = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 11.0 * t);
    const double shape = std::sin(std::numbers::pi * t / 0.5);  // in and out of the creak
    // A simple low-pass: each sample moves 35 percent of the way to the saw, which dulls its sharp
    // edges.
    smooth += 0.35 * (saw - smooth);
    sound[i] = static_cast<float>(0.35 * smooth * pulse * shape * shape);
  }
  // The knock: a low thud with the wood's rattle.
  const size_t knock = Samples(0.5);
  double rattle = 0;
  for (size_t i = knock; i < sound.size(); ++i) {
    const double t = static_cast<double>(i - knock) / kRate;
    const double thud = std::sin(2 * std::numbers::pi * (70 + 40 * std::exp(-t * 30)) * t) * std::exp(-t * 18);
    rattle += 0.15 * (noise.Next() - rattle);
    sound[i] += static_cast<float>(0.9 * thud + 0.6 * rattle * std::exp(-t * 35));
  }
  // Two milliseconds of fade-in keep the knock from starting with a click.
  for (size_t i = 0; i < Samples(0.002); ++i)
    sound[knock + i] *= static_cast<float>(i) / static_cast<float>(Samples(0.002));
  // Counts back from the end, so the very last sample becomes 0.
  for (size_t i = 0; i < Samples(0.02); ++i)
    sound[sound.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(Samples(0.02));
  Normalize(sound, 0.7f);
  return sound;
}

Mono ChimeSound() {
  Mono sound;
  constexpr std::array<int, 4> kKeys = {84, 88, 91, 96};
  // The bells start 0.11 seconds apart and ring over each other.
  for (size_t i = 0; i < kKeys.size(); ++i) Place(sound, Bell(KeyFrequency(kKeys[i]), 1.6, 3.0, 1.1), 0.11 * i, 1.0f);
  Normalize(sound, 0.55f);
  return sound;
}

}  // namespace sample_sound
