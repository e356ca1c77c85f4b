#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "library/sound/sound_output.h"
#include "platform/audio/output_device.h"
#include "platform/audio/voice_mixer.h"

namespace ReZev {

enum class SoundOutputKind { None, Wasapi, Asio, WaveOut, XAudio2, DirectSound };

/// Everything the output keeps for the run, private to the sound folder.
struct SoundOutputModule {
  SoundOutputSettings settings;
  SoundOutputState state;
  SoundOutputKind kind = SoundOutputKind::None;
  std::shared_ptr<platform::audio::PlayClock> clock = std::make_shared<platform::audio::PlayClock>();
  std::unique_ptr<platform::audio::OutputDevice> device;
  std::unique_ptr<platform::audio::VoiceMixer> voices;  // The system-mixed outputs only.
  std::thread service_thread;
  std::atomic<int> service_state{kSoundServiceStopped};

  SoundOutputModule() = default;
  SoundOutputModule(const SoundOutputModule&) = delete;
  SoundOutputModule& operator=(const SoundOutputModule&) = delete;
  /// A process that exits without ending the library (a failed data check, a lost display) still stops the
  /// service thread here, so the exit ends with its own code rather than in std::terminate.
  ~SoundOutputModule() {
    if (!service_thread.joinable()) return;
    service_state.store(kSoundServiceStopRequested, std::memory_order_release);
    service_thread.join();
  }
};

[[nodiscard]] SoundOutputModule& SoundOutput();
/// A device name as the system gives it (UTF-8), for the log.
[[nodiscard]] std::u16string Utf16FromUtf8(const std::string& text);
/// The voices of the system-mixed output; null unless that output is open.
[[nodiscard]] platform::audio::VoiceMixer* SoundOutputVoices();

/// The outputs that mix in software. Each start returns 0 with the device open and the mixer sized, or -1 (logged)
/// with nothing left open and the own-mixing flag cleared.
[[nodiscard]] int StartWasapiOutput();
[[nodiscard]] int EndWasapiOutput();
[[nodiscard]] int StartAsioOutput();
[[nodiscard]] int EndAsioOutput();
[[nodiscard]] int StartWaveOutOutput();
[[nodiscard]] int EndWaveOutOutput();

/// The device stream of an output that mixes in software. Opening fixes the output format and, on failure, leaves
/// nothing open with `error` saying why; sizing gives the mixer a work buffer of the device's period (a failure is
/// logged and closes the device).
[[nodiscard]] bool OpenMixedDevice(SoundOutputModule& m, platform::audio::OutputRequest request, std::string* error);
[[nodiscard]] bool SizeMixer(SoundOutputModule& m);
/// The format the device took, and why a device did not open, for the log.
void LogFormat(const SoundOutputFormat& f);
void LogOpenFailure(const std::string& error);
/// A period of `frames` at `rate` in milliseconds.
[[nodiscard]] double PeriodMs(int frames, int rate);

/// The synthesizer music output of MIDI output kinds 1 and 2, with the system-mixed output it brings: 0 when
/// open, 1 when it is not available and the selection goes on with kind 0, -1 when the sound start must fail.
[[nodiscard]] int StartMidiSynthOutput();
/// Opens the system-mixed output for the synthesizer's sound start, without its own log lines; 0 or -1.
[[nodiscard]] int OpenSynthesizerSoundDevice();
/// Stops and closes the music output and deletes the temporary song file; 0.
[[nodiscard]] int EndMidiOutput();

}  // namespace ReZev
