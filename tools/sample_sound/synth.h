#pragma once

// The sample game's instruments and effects: mono voices rendered note by note, mixed into stereo tracks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sample_sound {

inline constexpr int kRate = 44100;

/// A mono sound, 1.0 full scale.
using Mono = std::vector<float>;

/// Equal temperament from the MIDI key number (69 = 440 Hz).
double KeyFrequency(int key);
size_t Samples(double seconds);

/// An attack-decay-sustain-release shape over `length` samples whose release ends at exactly 0, so no voice
/// ever stops with a click.
Mono Envelope(size_t length, double attack, double decay, double sustain, double release);

// Voices: every one starts and ends at silence.
/// A plucked string (a noise burst in a damped delay line): harp and bass.
Mono Pluck(double hz, double seconds, double brightness, uint32_t seed);
/// A soft flute-like lead with delayed vibrato and a little breath.
Mono Flute(double hz, double seconds, uint32_t seed);
/// A slow pad of detuned partials.
Mono Pad(double hz, double seconds);
/// A struck bell or chime: frequency modulation whose brightness decays with the sound.
Mono Bell(double hz, double seconds, double ratio, double index);
/// A short tone of sine partials with a fast exponential decay, for interface sounds.
Mono Blip(double hz, double seconds, double decay_per_second, std::span<const double> partials);

/// Stereo samples, left and right apart.
struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(size_t length = 0) : left(length), right(length) {}
  size_t size() const { return left.size(); }
};

/// Adds `voice` at `at` with a gain and a pan (-1 left .. 1 right). With `wrap_from` below the track's length,
/// whatever runs past the end comes in again at `wrap_from`: a loop's ringing notes fill its own beginning.
void Mix(Stereo& track, const Mono& voice, size_t at, float gain, float pan, size_t wrap_from);

/// A stereo feedback echo with a damped repeat, and a small room made of comb and all-pass filters. Each
/// processes `track` in place; `loop` runs it twice over the sound and keeps the second pass, so that the effect
/// carries across the loop point exactly as it does inside the loop.
void Echo(Stereo& track, double seconds, double feedback, double wet, bool loop);
void Room(Stereo& track, double size, double wet, bool loop);

/// The intro followed by the loop, the intro's last `overlap` samples fading into what precedes the loop's start
/// when it plays round, so that neither the first pass nor any later one clicks.
Stereo JoinIntro(const Stereo& intro, const Stereo& loop, size_t overlap);

/// Scales so that the loudest sample reaches `peak`.
void Normalize(Stereo& track, float peak);
void Normalize(Mono& sound, float peak);

/// A small seeded generator, so every build makes the same sounds.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_{seed ? seed : 1} {}
  /// Uniform in [-1, 1).
  float Next();

 private:
  uint32_t state_;
};

}  // namespace sample_sound
