/*
 * Builds instrument voices from sines and noise, places them on a stereo track and finishes the
 * track with effects. A voice function returns a mono buffer whose ends are faded to zero, and Mix
 * adds it at a sample position, cutting it at the track's end or wrapping it into a loop. Echo and
 * Room then run over the finished mix, JoinIntro puts an intro in front of a loop, and Normalize
 * sets the peak last. The noise comes from seeds, so equal arguments give equal sound.
 */
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sample_sound {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kEdgeSeconds = 0.004;  // the shortest fade at a voice's start and end

/// Silence at both ends of a voice, whatever its own shape does there.
void SoftenEdges(Mono& voice, double start_seconds, double end_seconds) {
  // Limiting both lengths to the voice keeps the loops in range. In a very short voice the fades
  // overlap and multiply. A length of zero skips its loop and so never divides.
  const size_t start = std::min(voice.size(), Samples(start_seconds));
  const size_t end = std::min(voice.size(), Samples(end_seconds));
  for (size_t i = 0; i < start; ++i) voice[i] *= static_cast<float>(i) / static_cast<float>(start);
  for (size_t i = 0; i < end; ++i) voice[voice.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(end);
}

/// A one-pole low-pass filter.
struct LowPass {
  double coefficient, state = 0;
  explicit LowPass(double cutoff_hz) : coefficient{1.0 - std::exp(-kTwoPi * cutoff_hz / kRate)} {}
  // Moves the state a fixed share of the way to the input and returns it, so each call depends on
  // the ones before; each channel needs its own filter.
  double operator()(double in) { return state += coefficient * (in - state); }
};

// Calls `step` once per frame, in order. For a loop, a first pass throws its output away and only
// fills the delay lines and filters, so in the second pass the tail from the loop's end already
// sounds at its start. The step works on copies, which leaves the track dry for that second pass.
template <class Step>
void RunEffect(Stereo& track, bool loop, Step step) {
  for (int pass = loop ? 0 : 1; pass < 2; ++pass) {
    for (size_t i = 0; i < track.size(); ++i) {
      float left = track.left[i], right = track.right[i];
      step(left, right);
      if (pass == 1) {
        track.left[i] = left;
        track.right[i] = right;
      }
    }
  }
}

}  // namespace

// Equal temperament around key 69 at 440 Hz; 12 keys up doubles the frequency, so key 81 gives 880
// Hz.
double KeyFrequency(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

size_t Samples(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * kRate + 0.5); }

// A xorshift generator. The top 24 bits are scaled to the range from -1 up to just below 1. A
// state of zero would stay zero and return -1 each time.
float Noise::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ >> 8) / static_cast<float>(1 << 23) - 1.0f;
}

// Lengths in seconds become samples, at least one each for attack and decay so that the divisions
// hold. The release is counted back from the end and multiplies the level reached so far, so a
// short note needs no special case: a 0.3 s flute note starts its 0.18 s release at 0.12 s,
// halfway through the decay, at level 0.9.
Mono Envelope(size_t length, double attack, double decay, double sustain, double release) {
  Mono shape(length);
  const double a = std::max(1.0, attack * kRate), d = std::max(1.0, decay * kRate);
  const double r = std::min(static_cast<double>(length), std::max(1.0, release * kRate));
  const double release_from = static_cast<double>(length) - r;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i);
    double level = t < a ? t / a : t < a + d ? 1.0 - (1.0 - sustain) * (t - a) / d : sustain;
    if (t >= release_from) level *= (static_cast<double>(length) - t) / r;
    shape[i] = static_cast<float>(level);
  }
  return shape;
}

Mono Pluck(double hz, double seconds, double brightness, uint32_t seed) {
  Mono voice(Samples(seconds));
  Noise noise{seed};
  // Higher partials die sooner, as on a real string; a slight random phase keeps repeated notes alive.
  for (int k = 1; k <= 12 && hz * k < kRate * 0.45; ++k) {
    // With a brightness of 0.55 the second partial has amplitude 0.275. The loop stops short of
    // half the sample rate, above which partials would fold back as false tones.
    const double amplitude = std::pow(brightness, k - 1) / k;
    // The decay rate grows with the square of the partial, from about 1.8 per second for the first
    // to 34 for the twelfth.
    const double decay = 1.6 + 0.9 * k * k / 4.0;
    const double phase = noise.Next() * 0.3;
    const double step = kTwoPi * hz * k / kRate;
    for (size_t i = 0; i < voice.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      voice[i] +=
          static_cast<float>(amplitude * std::exp(-decay * t) * std::sin(step * static_cast<double>(i) + phase));
    }
  }
  // The random phases let the sum begin away from zero, which would click without this fade.
  SoftenEdges(voice, 0.003, 0.05);
  return voice;
}

Mono Flute(double hz, double seconds, uint32_t seed) {
  const Mono shape = Envelope(Samples(seconds), 0.06, 0.12, 0.8, 0.18);
  Mono voice(shape.size());
  Noise noise{seed};
  LowPass breath{2500.0};
  double phase = 0;
  for (size_t i = 0; i < voice.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Vibrato sets in between 0.2 and 0.5 s and reaches 0.4 percent of the pitch.
    const double vibrato = 1.0 + 0.004 * std::min(1.0, std::max(0.0, (t - 0.2) / 0.3)) * std::sin(kTwoPi * 5.2 * t);
    // The phase is summed step by step because the frequency varies; multiplying the current
    // frequency by the time would bend the pitch wrongly.
    phase += kTwoPi * hz * vibrato / kRate;
    const double tone = std::sin(phase) + 0.22 * std::sin(2 * phase) + 0.07 * std::sin(3 * phase);
    voice[i] = static_cast<float>((tone + 0.12 * breath(noise.Next())) * shape[i]);
  }
  SoftenEdges(voice, kEdgeSeconds, kEdgeSeconds);
  return voice;
}

Mono Pad(double hz, double seconds) {
  const Mono shape = Envelope(Samples(seconds), 0.7, 0.5, 0.85, 1.1);
  Mono voice(shape.size());
  constexpr std::array<double, 3> kDetune = {0.997, 1.0, 1.0031};
  // Three slightly detuned copies beat slowly against each other: at 220 Hz they lie near 219.3,
  // 220 and 220.7 Hz.
  for (const double detune : kDetune) {
    for (int k = 1; k <= 6; ++k) {
      const double step = kTwoPi * hz * detune * k / kRate;
      const double amplitude = 1.0 / (k * k * 0.6 + 0.4);
      for (size_t i = 0; i < voice.size(); ++i)
        voice[i] += static_cast<float>(amplitude * std::sin(step * static_cast<double>(i) + k * detune));
    }
  }
  for (size_t i = 0; i < voice.size(); ++i) voice[i] *= shape[i] / 3.0f;
  SoftenEdges(voice, kEdgeSeconds, kEdgeSeconds);
  return voice;
}

Mono Bell(double hz, double seconds, double ratio, double index) {
  Mono voice(Samples(seconds));
  const double decay = 6.9 / std::max(0.05, seconds);  // about -60 dB at the end
  for (size_t i = 0; i < voice.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The modulator's depth falls over time, so the strike is rich in overtones and the ringing
    // tends to a plain sine.
    const double modulation = index * std::exp(-3.0 * t) * std::sin(kTwoPi * hz * ratio * t);
    voice[i] = static_cast<float>(std::exp(-decay * t) * std::sin(kTwoPi * hz * t + modulation));
  }
  SoftenEdges(voice, 0.002, 0.03);
  return voice;
}

Mono Blip(double hz, double seconds, double decay_per_second, std::span<const double> partials) {
  Mono voice(Samples(seconds));
  for (size_t k = 0; k < partials.size(); ++k) {
    // The first partial sounds at `hz`, the second at twice that, and so on.
    const double step = kTwoPi * hz * static_cast<double>(k + 1) / kRate;
    for (size_t i = 0; i < voice.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      voice[i] +=
          static_cast<float>(partials[k] * std::exp(-decay_per_second * t) * std::sin(step * static_cast<double>(i)));
    }
  }
  SoftenEdges(voice, 0.002, 0.01);
  return voice;
}

void Mix(Stereo& track, const Mono& voice, size_t at, float gain, float pan, size_t wrap_from) {
  // Pan -1 to 1 becomes an angle from 0 to 90 degrees, which keeps the summed power constant. The
  // factor of root two makes a centred voice play at exactly `gain` on both sides, and a
  // hard-panned one at about 1.41 times that on its side.
  const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * std::numbers::pi / 4.0;
  const auto left = static_cast<float>(gain * std::cos(angle) * std::numbers::sqrt2);
  const auto right = static_cast<float>(gain * std::sin(angle) * std::numbers::sqrt2);
  const size_t size = track.size();
  // A `wrap_from` at or past the track's end turns wrapping off, which is how the intros cut their
  // tails.
  const bool wraps = wrap_from < size;
  for (size_t i = 0; i < voice.size(); ++i) {
    size_t position = at + i;
    if (position >= size) {
      if (!wraps) break;
      // In a track of 1000 samples with `wrap_from` 200, position 1003 lands on 203. The modulo
      // also copes with a voice longer than the loop.
      position = wrap_from + (position - wrap_from) % (size - wrap_from);
    }
    track.left[position] += voice[i] * left;
    track.right[position] += voice[i] * right;
  }
}

void Echo(Stereo& track, double seconds, double feedback, double wet, bool loop) {
  // At least one sample, as the ring index is taken modulo this length.
  const size_t delay = std::max<size_t>(1, Samples(seconds));
  std::vector<float> left(delay), right(delay);
  LowPass damp_left{3500.0}, damp_right{3500.0};
  size_t at = 0;
  RunEffect(track, loop, [&](float& l, float& r) {
    // Both sides are read before either is overwritten, because each new entry uses the opposite
    // side's echo. `feedback` has to stay below 1 for the repeats to die away.
    const float echo_left = left[at], echo_right = right[at];
    // Each repeat crosses to the other side.
    left[at] = static_cast<float>(damp_left(r + echo_right * feedback));
    right[at] = static_cast<float>(damp_right(l + echo_left * feedback));
    l += static_cast<float>(wet) * echo_left;
    r += static_cast<float>(wet) * echo_right;
    at = (at + 1) % delay;
  });
}

// Four parallel combs per side make the decaying echoes, and two all-passes in series blur them.
// `size` stretches only the combs, and must be large enough to leave every line at least one
// sample.
void Room(Stereo& track, double size, double wet, bool loop) {
  struct Comb {
    std::vector<float> line;
    size_t at = 0;
    double damp = 0;
    float Run(float in) {
      const float out = line[at];
      // Smoothing the returned signal makes high tones fade faster. The filter passes steady input
      // at full level, so the 0.8 below is what keeps the feedback from growing.
      damp = out * 0.6 + damp * 0.4;
      line[at] = in + static_cast<float>(damp * 0.8);
      at = (at + 1) % line.size();
      return out;
    }
  };
  struct AllPass {
    std::vector<float> line;
    size_t at = 0;
    float Run(float in) {
      const float delayed = line[at];
      const float out = delayed - 0.6f * in;
      line[at] = in + 0.6f * delayed;
      at = (at + 1) % line.size();
      return out;
    }
  };
  constexpr std::array<double, 4> kCombMs = {29.7, 37.1, 41.1, 43.7};
  constexpr std::array<double, 2> kAllPassMs = {5.0, 1.7};
  std::array<std::array<Comb, 4>, 2> combs;
  std::array<std::array<AllPass, 2>, 2> passes;
  // The right side's lines are slightly longer, so the same mono input comes back differently in
  // each ear.
  for (size_t side = 0; side < 2; ++side) {
    for (size_t k = 0; k < kCombMs.size(); ++k)
      combs[side][k].line.assign(Samples(kCombMs[k] * size / 1000.0) + side * 23, 0.0f);
    for (size_t k = 0; k < kAllPassMs.size(); ++k)
      passes[side][k].line.assign(Samples(kAllPassMs[k] / 1000.0) + side * 7, 0.0f);
  }
  RunEffect(track, loop, [&](float& l, float& r) {
    const float in = (l + r) * 0.25f;
    float out[2];
    for (size_t side = 0; side < 2; ++side) {
      float sum = 0;
      for (Comb& comb : combs[side]) sum += comb.Run(in);
      for (AllPass& pass : passes[side]) sum = pass.Run(sum);
      out[side] = sum;
    }
    l += static_cast<float>(wet) * out[0];
    r += static_cast<float>(wet) * out[1];
  });
}

// The intro's last samples fade into the loop's own last samples, so the step into the loop sounds
// like the loop's normal wrap-around. The loop itself is copied unchanged and starts at
// `intro.size()`.
Stereo JoinIntro(const Stereo& intro, const Stereo& loop, size_t overlap) {
  overlap = std::min({overlap, intro.size(), loop.size()});
  Stereo joined(intro.size() + loop.size());
  const size_t fade_from = intro.size() - overlap;
  for (size_t i = 0; i < intro.size(); ++i) {
    float mix = 0;
    if (i >= fade_from) mix = static_cast<float>(i - fade_from + 1) / static_cast<float>(overlap + 1);
    // With an intro of 10, a loop of 20 and an overlap of 4, samples 6 to 9 take loop samples 16
    // to 19 at weights 1/5 to 4/5. Before the fade this index isn't used, and with no overlap it
    // would lie past the end, hence the tests below.
    const size_t before_loop = loop.size() - overlap + (i - std::min(i, fade_from));
    const float loop_left = i >= fade_from ? loop.left[before_loop] : 0.0f;
    const float loop_right = i >= fade_from ? loop.right[before_loop] : 0.0f;
    joined.left[i] = intro.left[i] * (1 - mix) + loop_left * mix;
    joined.right[i] = intro.right[i] * (1 - mix) + loop_right * mix;
  }
  std::ranges::copy(loop.left, joined.left.begin() + static_cast<std::ptrdiff_t>(intro.size()));
  std::ranges::copy(loop.right, joined.right.begin() + static_cast<std::ptrdiff_t>(intro.size()));
  return joined;
}

void Normalize(Stereo& track, float peak) {
  float loudest = 0;
  for (const float s : track.left) loudest = std::max(loudest, std::abs(s));
  for (const float s : track.right) loudest = std::max(loudest, std::abs(s));
  // A silent track is left alone, which avoids a division by zero.
  if (loudest <= 0) return;
  // One scale for both sides keeps the stereo balance; quiet tracks are raised as well as loud
  // ones lowered.
  const float scale = peak / loudest;
  for (float& s : track.left) s *= scale;
  for (float& s : track.right) s *= scale;
}

void Normalize(Mono& sound, float peak) {
  float loudest = 0;
  for (const float s : sound) loudest = std::max(loudest, std::abs(s));
  if (loudest <= 0) return;
  for (float& s : sound) s *= peak / loudest;
}

}  // namespace sample_sound
