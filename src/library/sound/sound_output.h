#pragma once

#include <cstdint>

#include "library/sound/wave_format.h"

namespace ReZev {

/// The format the software mixer writes for an output that mixes in software. The wave format is always the
/// extensible kind (tag 0xFFFE, extra size 22); its rate is the output rate that the whole sound system uses.
struct SoundOutputFormat {
  WAVEFORMATEX format;
  int32_t valid_bits;  // 16, 24 or 32 for integer output; 32 for float.
  int32_t is_float;
  int32_t big_endian;
};

/// Which outputs the sound start tries, and how. Nothing changes them after start; the defaults pick the shared
/// device output and fall back to the system-mixed buffers.
struct SoundOutputSettings {
  int32_t use_asio = 0;
  int32_t asio_driver = 0;
  int32_t asio_buffer_size_given = 0;
  int32_t asio_buffer_size = 0;
  int32_t asio_sample_rate = 0;
  int32_t use_wave_out = 0;
  int32_t wave_out_given = 0;
  int32_t wave_out_buffer_samples = 0;
  int32_t wave_out_sample_rate = 0;
  int32_t use_xaudio2 = 0;
  int32_t wasapi_exclusive = 0;
  int32_t wasapi_latency_given = 0;
  int32_t wasapi_latency = 0;  // 100-nanosecond units.
  int32_t wasapi_exclusive_rate = 0;
  int32_t software_buffers = 0;
  int32_t midi_output_kind = 0;  // 0 the sequencer device; 1 and 2 the synthesizer output.
  int32_t midi_master_volume = 0;
  int32_t output_rate = 44100;
};

constexpr int kSoundServiceRunning = 0;
constexpr int kSoundServiceStopRequested = 1;
constexpr int kSoundServiceStopped = 2;

/// The one output of the run. `device` non-null means the output is ready.
struct SoundOutputState {
  void* device = nullptr;
  int32_t own_mixing = 0;
  int32_t wasapi_unavailable = 0;
  int32_t xaudio2_in_use = 0;
  SoundOutputFormat output_format{};
  uint32_t speaker_channel_mask = 0;
  int32_t speaker_channel_count = 0;
  int32_t service_thread_state = kSoundServiceStopped;
};

[[nodiscard]] SoundOutputSettings& GetSoundOutputSettings();
[[nodiscard]] const SoundOutputState& GetSoundOutputState();

/// Chooses, opens and fixes the output of the run. -1 when no output opens, or when one is already open.
[[nodiscard]] int StartSoundOutput();
/// Closes whatever output is open; 0.
[[nodiscard]] int EndSoundOutput();
/// 1 when an output is open.
[[nodiscard]] int IsSoundOutputReady();
/// Starts the periodic sound work on its own thread when the machine has more than one processor; 0, or -1
/// (logged, state stopped) when the system gives no thread.
[[nodiscard]] int StartSoundServiceThread();
/// Stops the service thread and waits until it has ended; 0.
[[nodiscard]] int StopSoundServiceThread();
/// Once per message step: reopens the device output when the system's default device changed; 0.
[[nodiscard]] int CheckSoundDeviceChange();
/// Frames played through the device since the sound start, and the rate they count at. -1 without a clock.
[[nodiscard]] int GetAudioClockPosition(uint64_t* position, uint64_t* frequency);

/// Logs one output device of the system-mixed output's list; 1, so that the listing goes on.
[[nodiscard]] int LogDirectSoundModule(const char16_t* description, const char16_t* module);

/// One round of the periodic work, as the service thread does it: the streams under the "Sound" type lock, then
/// the soft-sound players under the "SoftSound" type lock, never both at once.
[[nodiscard]] int RunSoundServiceStep();

}  // namespace ReZev
