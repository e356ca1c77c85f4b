#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio/output_device.h"

namespace platform::audio {

/// Integer PCM held by a voice: unsigned 8-bit, or signed 16-bit or 24-bit samples, 1 to 8 interleaved channels.
struct VoiceFormat {
  int channels = 2;
  int bits = 16;
  int rate = 44100;

  [[nodiscard]] int BlockAlign() const { return channels * bits / 8; }
};

/// Where a voice may be written: two parts when the range wraps past the end of its ring.
struct LockedRange {
  std::span<std::byte> first;
  std::span<std::byte> second;
};

/// Sound buffers that the system mixes for the caller: each voice is a ring of PCM with a play cursor, plays
/// once or loops, at its own frequency, volume and pan, and all playing voices are mixed into one stereo
/// output. Every member is safe to call from any thread; the mixing side runs on the output's thread.
class VoiceMixer {
 public:
  static constexpr int kSilent = -10000;   ///< volume, hundredths of a decibel
  static constexpr int kPanLimit = 10000;  ///< pan, hundredths of a decibel taken off the other side
  static constexpr uint32_t kMinFrequency = 100;
  static constexpr uint32_t kMaxFrequency = 200000;

  explicit VoiceMixer(const OutputFormat& output);
  ~VoiceMixer();

  /// The output that Fill writes; set again after the device was opened anew.
  void SetOutput(const OutputFormat& output);

  /// A silent, stopped voice of `bytes` bytes (whole frames). -1 for a format it cannot play or an empty ring.
  [[nodiscard]] int Create(const VoiceFormat& format, uint32_t bytes);
  /// A new voice that shares `source`'s data and takes its frequency, volume and pan; -1 for an unknown id.
  [[nodiscard]] int Duplicate(int source);
  [[nodiscard]] bool Destroy(int voice);

  /// Starts playing from the play cursor; a voice that does not loop stops at the end of its ring and its
  /// cursor goes back to 0.
  [[nodiscard]] bool Play(int voice, bool loop);
  [[nodiscard]] bool Stop(int voice);
  /// 1 playing, 0 stopped, -1 unknown voice.
  [[nodiscard]] int IsPlaying(int voice) const;

  /// Byte offsets: the next byte to be mixed, and the first byte that the next fill of the output will not
  /// read, so writing from there on is never late.
  [[nodiscard]] bool GetCursors(int voice, uint32_t& play, uint32_t& write) const;
  /// Moves the play cursor to `offset` (rounded down to a whole frame). False past the end.
  [[nodiscard]] bool SetPosition(int voice, uint32_t offset);

  /// Frequency in Hz, kMinFrequency to kMaxFrequency; 0 = the data's own rate.
  [[nodiscard]] bool SetFrequency(int voice, uint32_t hz);
  [[nodiscard]] bool GetFrequency(int voice, uint32_t& hz) const;

  /// Volume kSilent..0 and pan -kPanLimit (left) .. kPanLimit (right), both in hundredths of a decibel;
  /// values outside are clamped. A positive pan takes its amount off the left side, a negative one off
  /// the right side.
  [[nodiscard]] bool SetVolumePan(int voice, int volume, int pan);
  /// Linear gains of the left and right output side, for callers that work out their own levels.
  [[nodiscard]] bool SetGains(int voice, float left, float right);
  /// Linear gains of the voice's own channels, applied before they are brought down to the two sides; channels
  /// past the end of `gains` keep theirs. All start at 1.
  [[nodiscard]] bool SetChannelGains(int voice, std::span<const float> gains);

  /// Hands out `bytes` bytes from `offset` (wrapping) to be written, holding the voice's current data.
  /// Nothing reaches the voice before Unlock. One lock per voice at a time; nullopt when the range does not
  /// fit the ring or the voice is already locked.
  [[nodiscard]] std::optional<LockedRange> Lock(int voice, uint32_t offset, uint32_t bytes);
  /// Stores the locked bytes, the first `firstWritten` and `secondWritten` of each part, into the voice.
  [[nodiscard]] bool Unlock(int voice, size_t firstWritten, size_t secondWritten);

  /// The mixing side: writes `frames` frames of the output format, all playing voices mixed, into `out`.
  void Fill(std::span<std::byte> out, int frames);

 private:
  struct Voice;

  [[nodiscard]] Voice* Find(int voice);
  [[nodiscard]] const Voice* Find(int voice) const;
  template <typename Sample>
  void MixVoiceAs(Voice& voice, int frames);

  mutable std::mutex lock_;
  OutputFormat output_;
  std::vector<std::unique_ptr<Voice>> slots_;
  std::vector<float> accumulator_;
};

}  // namespace platform::audio
