// Output selection: the one sound output of the run, the system-mixed outputs, and the sound service thread.
#include "library/sound/sound_output.h"

#include <chrono>
#include <functional>
#include <string>
#include <system_error>

#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/traced_lock.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "library/sound/sound_system.h"
#include "library/window/window_state.h"
#include "platform/audio/output_device.h"

namespace ReZev {

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

namespace {

constexpr int kSystemMixedRate = 44100;
constexpr auto kServicePeriod = std::chrono::milliseconds(10);
constexpr uint32_t kStereoMask = 3;

/// Opens the device that the voice mixer plays into; the system-mixed outputs share it.
[[nodiscard]] bool OpenSystemMixedDevice(SoundOutputModule& m, int rate) {
  platform::audio::OutputFormat wanted;
  wanted.rate = rate;
  wanted.type = platform::audio::SampleType::Int16;
  m.voices = std::make_unique<platform::audio::VoiceMixer>(wanted);
  platform::audio::OutputRequest request;
  request.rate = rate;
  request.type = platform::audio::SampleType::Int16;
  request.clock = m.clock;
  std::string error;
  platform::audio::VoiceMixer* voices = m.voices.get();
  m.device = platform::audio::OutputDevice::Open(
      request, [voices](std::span<std::byte> out, int frames) { voices->Fill(out, frames); }, &error);
  if (!m.device) {
    m.voices.reset();
    return false;
  }
  m.voices->SetOutput(m.device->Format());
  m.device->Start();
  return true;
}

void CloseSystemMixedDevice(SoundOutputModule& m) {
  m.device.reset();  // No fill runs once the device is gone, so the voices can go after it.
  m.voices.reset();
}

[[nodiscard]] int StartDirectSound(SoundOutputModule& m) {
  (void)LogWriteUtf16(u"DirectSound の初期化を行います\n");
  (void)LogWriteUtf16(u"DirectSound インターフェースの取得を行います....  ");
  if (!OpenSystemMixedDevice(m, kSystemMixedRate)) {
    (void)LogWriteUtf16(u"DirectSoundインターフェースの取得に失敗しました\n");
    return -1;
  }
  // Opening the device also sets it up, so the second step cannot fail on its own.
  (void)LogWriteUtf16(u"成功\n");
  (void)LogWriteUtf16(u"引き続きインターフェースの初期化処理...  ");
  (void)LogWriteUtf16(u"成功\n");
  m.kind = SoundOutputKind::DirectSound;
  m.state.device = &m.device;
  return 0;
}

}  // namespace

int OpenSynthesizerSoundDevice() {
  SoundOutputModule& m = SoundOutput();
  if (!OpenSystemMixedDevice(m, kSystemMixedRate)) return -1;
  m.kind = SoundOutputKind::DirectSound;
  m.state.device = &m.device;
  return 0;
}

namespace {

[[nodiscard]] int StartXAudio2(SoundOutputModule& m) {
  (void)LogWriteUtf16(u"XAudio2 の初期化を行います\n");
  (void)LogWriteUtf16(u"XAudio2_8.dll を使用します\n");
  (void)LogWriteUtf16(u"XAudio2 インターフェースの取得と初期化を行います....  ");
  if (!OpenSystemMixedDevice(m, m.settings.output_rate > 0 ? m.settings.output_rate : kSystemMixedRate)) {
    (void)LogWriteUtf16(u"初期化に失敗しました\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功 Ver2.8\n");
  m.kind = SoundOutputKind::XAudio2;
  m.state.xaudio2_in_use = 1;
  m.state.device = &m.device;
  return 0;
}

/// The system-mixed outputs keep one silent voice looping, so that the device runs from the start.
void StartSilentVoice(SoundOutputModule& m) {
  constexpr platform::audio::VoiceFormat kSilentFormat{1, 16, 22050};
  constexpr uint32_t kSilentBytes = 2 * 9000;
  const int voice = m.voices->Create(kSilentFormat, kSilentBytes);
  if (voice < 0) {
    (void)LogWriteUtf16(u"無音バッファの作成に失敗しました");
    return;
  }
  // A voice just made plays: the mixer refuses only a voice that does not exist.
  static_cast<void>(m.voices->Play(voice, true));
}

/// The device list and what the voices can do: any rate the voice mixer takes, 8 and 16 bits, mono and stereo;
/// the device itself plays 16-bit stereo. No sound memory of its own.
void LogDevices() {
  namespace audio = platform::audio;
  LogIndentScope indent;
  (void)LogWriteUtf16(u"DirectSound デバイスを列挙します\n");
  for (const std::string& name : audio::OutputDeviceNames()) {
    const std::u16string wide = Utf16FromUtf8(name);
    (void)LogDirectSoundModule(wide.c_str(), wide.c_str());  // a log line, always written
  }
  (void)LogPrintfUtf16(u"最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                       audio::VoiceMixer::kMaxFrequency / 1000.0, audio::VoiceMixer::kMinFrequency / 1000.0);
  (void)LogPrintfUtf16(u"総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", 0.0, 0.0);
  (void)LogWriteUtf16(u"利用可能サンプリング精度\n");
  (void)LogPrintfUtf16(u"  Primary    16bit = %s  8bit = %s ", u"OK", u"NO");
  (void)LogPrintfUtf16(u"  Secondary  16bit = %s  8bit = %s \n", u"OK", u"OK");
  (void)LogWriteUtf16(u"利用可能チャンネル\n");
  (void)LogPrintfUtf16(u"  Primary    MONO = %s   STEREO = %s ", u"NO", u"OK");
  (void)LogPrintfUtf16(u"  Secondary  MONO = %s   STEREO = %s \n", u"OK", u"OK");
}

void FinishSystemMixedStart(SoundOutputModule& m) {
  if (m.kind == SoundOutputKind::XAudio2) {
    m.state.speaker_channel_mask = kStereoMask;
    m.state.speaker_channel_count = 2;
    return;
  }
  if (m.kind != SoundOutputKind::DirectSound) return;
  StartSilentVoice(m);
  LogDevices();
}

}  // namespace

int LogDirectSoundModule(const char16_t* description, const char16_t* module) {
  (void)LogPrintfUtf16(u"Module Name : %15s   Description : %s ", module, description);
  return 1;
}

SoundOutputModule& SoundOutput() {
  static SoundOutputModule module;
  return module;
}

platform::audio::VoiceMixer* SoundOutputVoices() { return SoundOutput().voices.get(); }

SoundOutputSettings& GetSoundOutputSettings() { return SoundOutput().settings; }
const SoundOutputState& GetSoundOutputState() { return SoundOutput().state; }

int IsSoundOutputReady() { return SoundOutput().state.device != nullptr ? 1 : 0; }

namespace {

/// Starts an output that mixes in software and that the settings chose; on failure the choice is cleared, so that
/// the selection goes on with the next output.
[[nodiscard]] bool StartChosenOwnMixing(SoundOutputModule& m, int32_t& chosen, const char16_t* starting,
                                        int (*start)()) {
  m.state.own_mixing = 1;
  (void)LogWriteUtf16(starting);
  if (start() == 0) return true;
  chosen = 0;
  m.state.own_mixing = 0;
  return false;
}

}  // namespace

int StartSoundOutput() {
  SoundOutputModule& m = SoundOutput();
  if (m.state.device != nullptr) return -1;
  // The outputs tried in turn list and open devices; the system's sound service stays up between them.
  const platform::audio::AudioHold hold;
  SoundOutputSettings& s = m.settings;
  if (s.output_rate == 0) s.output_rate = kSystemMixedRate;
  for (;;) {
    if (s.midi_output_kind == 1 || s.midi_output_kind == 2) {
      const int midi = StartMidiSynthOutput();
      if (midi < 0) return -1;
      if (midi == 0) {
        // The music synthesizer brought the system-mixed output with it, which is set up and closed as such.
        m.state.wasapi_unavailable = 1;
        break;
      }
      s.midi_output_kind = 0;
      continue;
    }
    if (s.midi_output_kind != 0) break;
    if (s.use_asio) {
      if (StartChosenOwnMixing(m, s.use_asio, u"ASIO の初期化を行います\n", StartAsioOutput)) break;
      continue;
    }
    if (s.use_wave_out) {
      if (StartChosenOwnMixing(m, s.use_wave_out, u"MME waveOut の初期化を行います\n", StartWaveOutOutput)) break;
      continue;
    }
    if (!m.state.wasapi_unavailable) {
      if (StartWasapiOutput() != 0) continue;
      break;
    }
    if (s.use_xaudio2) {
      if (StartXAudio2(m) != 0) {
        s.use_xaudio2 = 0;
        continue;
      }
      break;
    }
    if (StartDirectSound(m) != 0) return -1;
    break;
  }
  if (!s.use_asio && !s.use_wave_out && m.state.wasapi_unavailable) FinishSystemMixedStart(m);
  return 0;
}

int EndSoundOutput() {
  SoundOutputModule& m = SoundOutput();
  (void)EndMidiOutput();  // always 0
  // The ends of the own-mixing outputs always give 0.
  switch (m.kind) {
    case SoundOutputKind::Asio:
      (void)EndAsioOutput();
      break;
    case SoundOutputKind::WaveOut:
      (void)EndWaveOutOutput();
      break;
    case SoundOutputKind::Wasapi:
      (void)EndWasapiOutput();
      break;
    case SoundOutputKind::XAudio2:
      CloseSystemMixedDevice(m);
      m.state.xaudio2_in_use = 0;
      break;
    case SoundOutputKind::DirectSound:
      CloseSystemMixedDevice(m);
      (void)LogWriteUtf16(u"DirectSound の終了処理は正常に終了しました\n");
      break;
    case SoundOutputKind::None:
      break;
  }
  m.kind = SoundOutputKind::None;
  m.state.device = nullptr;
  m.state.own_mixing = 0;
  return 0;
}

int GetAudioClockPosition(uint64_t* position, uint64_t* frequency) {
  const SoundOutputModule& m = SoundOutput();
  if (m.state.device == nullptr || !m.state.own_mixing || position == nullptr || frequency == nullptr) return -1;
  *position = m.clock->frames.load(std::memory_order_acquire);
  *frequency = m.state.output_format.format.nSamplesPerSec;
  return 0;
}

int RunSoundServiceStep() {
  if (TracedLock* sound = GetHandleTypeLock(kHandleTypeSound)) {
    TracedLockScope scope{*sound};
    // Each is -1 only while no output runs; the next round tries again.
    (void)ServiceSoundStreams();
    (void)TrackStreamPlayPositions();
    (void)ProcessActive3DSounds();
  }
  if (TracedLock* soft = GetHandleTypeLock(kHandleTypeSoftSound)) {
    TracedLockScope scope{*soft};
    (void)FeedSoftSoundPlayers();
  }
  return 0;
}

namespace {

/// The service thread: a round every period until it is asked to stop or the sound system ends.
void SoundServiceThreadProc(SoundOutputModule& m) {
  while (m.service_state.load(std::memory_order_acquire) == kSoundServiceRunning && GetSoundSettings().started) {
    (void)RunSoundServiceStep();  // always 0
    std::this_thread::sleep_for(kServicePeriod);
  }
  m.service_state.store(kSoundServiceStopped, std::memory_order_release);
}

}  // namespace

int StartSoundServiceThread() {
  SoundOutputModule& m = SoundOutput();
  // The message step does the same work itself when the library knows of one processor only. Before the
  // library has counted them, the system's own count stands in.
  const int known = g_WindowModuleState.processor_count;
  const int processors = known > 0 ? known : static_cast<int>(std::thread::hardware_concurrency());
  if (!m.service_thread.joinable() && processors > 1) {
    m.service_state.store(kSoundServiceRunning);
    m.state.service_thread_state = kSoundServiceRunning;
    try {
      m.service_thread = std::thread(SoundServiceThreadProc, std::ref(m));
    } catch (const std::system_error&) {
      // No thread runs: the state says so, and the sound start fails rather than play with no stream refill.
      m.service_state.store(kSoundServiceStopped);
      m.state.service_thread_state = kSoundServiceStopped;
      (void)LogWriteUtf16(u"サウンドサービススレッドの作成に失敗しました\n");  // the -1 below reports it either way
      return -1;
    }
  }
  if (!m.settings.use_asio && !m.settings.use_wave_out && m.state.wasapi_unavailable) {
    (void)LogWriteUtf16(m.kind == SoundOutputKind::XAudio2 ? u"XAudio2 の初期化は正常に終了しました\n"
                                                           : u"DirectSound の初期化は正常に終了しました\n");
  }
  return 0;
}

int StopSoundServiceThread() {
  SoundOutputModule& m = SoundOutput();
  if (!m.service_thread.joinable()) return 0;
  m.service_state.store(kSoundServiceStopRequested, std::memory_order_release);
  // Joined even when the program is quitting: the handles and locks it works on are freed right after.
  m.service_thread.join();
  m.state.service_thread_state = kSoundServiceStopped;
  return 0;
}

}  // namespace ReZev
