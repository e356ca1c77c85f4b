// The outputs that mix in software, WASAPI, ASIO and waveOut: what each asks of its device stream, and how it
// starts, ends and (WASAPI) follows a change of device. The stream itself is opened in sound_mixed_device.cpp.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "library/base/log.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"

namespace ReZev {
namespace {

constexpr int kDefaultRate = 44100;
constexpr int kWasapiPeriodsPerSecond = 100;  // The shared device's own period, 10 ms.
constexpr int kWaveOutPeriodsPerSecond = 30;
constexpr int64_t kHundredNanosecondsPerSecond = 10'000'000;
constexpr double kHundredNanosecondsPerMs = 10'000.0;
constexpr size_t kMaxAsioDrivers = 32;
// The buffer sizes a driver may be asked for; the device says which it took.
constexpr int kAsioMinimumBuffer = 32;
constexpr int kAsioMaximumBuffer = 8192;
constexpr int kAsioPreferredBuffer = 512;

/// An exclusive start that fails is tried again in shared mode: the selection starts the device output anew.
[[nodiscard]] int FailWasapiExclusive(SoundOutputModule& m) {
  (void)LogWriteUtf16(u"排他モードでの初期化に失敗したので共有モードでの初期化を試行します\n");
  (void)LogIndentDecrease();
  m.device.reset();
  m.settings.wasapi_exclusive = 0;
  m.state.own_mixing = 0;
  return -1;
}

[[nodiscard]] int FailWasapi(SoundOutputModule& m, const char16_t* message) {
  if (message != nullptr) (void)LogWriteUtf16(message);
  (void)LogIndentDecrease();
  m.device.reset();
  m.state.wasapi_unavailable = 1;
  m.state.own_mixing = 0;
  return -1;
}

}  // namespace

int StartWasapiOutput() {
  SoundOutputModule& m = SoundOutput();
  const SoundOutputSettings& s = m.settings;
  m.state.own_mixing = 1;
  (void)LogWriteUtf16(u"WASAPI の初期化を行います\n");
  (void)LogIndentIncrease();
  const std::optional<std::string> name = platform::audio::DefaultOutputDeviceName();
  if (!name) return FailWasapi(m, u"IMMDeviceEnumerator の取得に失敗しました\n");  // No sound service at all.
  if (!name->empty()) {
    const std::u16string wide = Utf16FromUtf8(*name);
    (void)LogPrintfUtf16(u"デバイス名 : %s", wide.c_str());
  }

  const int rate = s.wasapi_exclusive && s.wasapi_latency_given && s.wasapi_exclusive_rate > 0 ? s.wasapi_exclusive_rate
                                                                                               : kDefaultRate;
  // Latencies in 100-nanosecond units, as the setting gives them; no period shorter than the shared device's own
  // 10 ms is asked for. What the device then takes is logged once it is open.
  constexpr int64_t kDefaultLatency = kHundredNanosecondsPerSecond / kWasapiPeriodsPerSecond;
  constexpr int64_t kMinimumLatency = kDefaultLatency;
  const int64_t latency = s.wasapi_latency_given && s.wasapi_latency >= 0
                              ? std::max<int64_t>(s.wasapi_latency, kMinimumLatency)
                              : kDefaultLatency;
  (void)LogPrintfUtf16(u"遅延時間           : %.3f ms", latency / kHundredNanosecondsPerMs);
  const int period = static_cast<int>(std::max<int64_t>(latency * rate / kHundredNanosecondsPerSecond, 1));

  platform::audio::OutputRequest request;
  request.rate = rate;
  request.type = s.wasapi_exclusive ? platform::audio::SampleType::Int16 : platform::audio::SampleType::Float32;
  request.periodFrames = period;
  std::string error;
  if (!OpenMixedDevice(m, request, &error)) {
    LogOpenFailure(error);
    if (s.wasapi_exclusive) return FailWasapiExclusive(m);
    return FailWasapi(m, nullptr);
  }
  LogFormat(m.state.output_format);
  (void)LogPrintfUtf16(u"デバイスの周期     : %.3f ms",
                       PeriodMs(m.device->Format().periodFrames, m.device->Format().rate));
  if (!SizeMixer(m)) return FailWasapi(m, nullptr);  // Logged by the sizing.

  m.kind = SoundOutputKind::Wasapi;
  m.state.device = &m.device;
  m.device->Start();
  (void)LogWriteUtf16(s.wasapi_exclusive ? u"動作モード         : 排他モード\n" : u"動作モード         : 共有モード\n");
  (void)LogIndentDecrease();
  (void)LogWriteUtf16(u"WASAPI の初期化は正常に終了しました\n");
  return 0;
}

int EndWasapiOutput() {
  SoundOutputModule& m = SoundOutput();
  m.device.reset();  // Waits for a fill in progress; none runs afterwards.
  return 0;
}

int CheckSoundDeviceChange() {
  SoundOutputModule& m = SoundOutput();
  if (m.kind != SoundOutputKind::Wasapi || !m.device) return 0;
  const platform::audio::DeviceChanges changes = m.device->TakeChanges();
  if (!changes.lost && !changes.added) return 0;
  // The play list stays as it is, so what was playing goes on on the new device.
  (void)EndWasapiOutput();  // always 0
  int started = StartWasapiOutput();
  // An exclusive start that fails leaves the device output to be tried again in shared mode, as the sound
  // start does.
  if (started != 0 && !m.state.wasapi_unavailable) started = StartWasapiOutput();
  if (started != 0) {
    m.kind = SoundOutputKind::None;
    m.state.device = nullptr;
  }
  return 0;
}

int StartAsioOutput() {
  SoundOutputModule& m = SoundOutput();
  SoundOutputSettings& s = m.settings;
  (void)LogPrintfUtf16(u"ASIOドライバの列挙を開始します");
  std::vector<std::string> drivers = platform::audio::OutputDeviceNames();
  if (drivers.size() > kMaxAsioDrivers) drivers.resize(kMaxAsioDrivers);
  for (size_t index = 0; index < drivers.size(); ++index)
    (void)LogPrintfUtf16(u"ASIOドライバNo.%d のドライバをリストに追加しました", static_cast<int>(index));
  (void)LogPrintfUtf16(u"ASIOドライバの列挙が完了しました");
  if (drivers.empty()) {
    (void)LogWriteUtf16(u"ASIOドライバがみつかりませんでした\n");
    return -1;
  }
  s.asio_driver = std::clamp(s.asio_driver, 0, static_cast<int>(drivers.size()) - 1);

  // The named device is loaded, set up and given its buffers in one open; its period is the buffer size.
  const int size = s.asio_buffer_size_given && s.asio_buffer_size >= 0
                       ? std::clamp(s.asio_buffer_size, kAsioMinimumBuffer, kAsioMaximumBuffer)
                       : kAsioPreferredBuffer;
  const int rate = s.asio_sample_rate > 0 ? s.asio_sample_rate : kDefaultRate;
  platform::audio::OutputRequest request;
  request.rate = rate;
  request.type = platform::audio::SampleType::Float32;
  request.periodFrames = size;
  request.deviceName = drivers[static_cast<size_t>(s.asio_driver)];
  // The device is loaded, set up, given its rate and its buffers in one open: what it took is logged, as it
  // reports it.
  (void)LogPrintfUtf16(u"ASIOドライバをロードします");
  (void)LogPrintfUtf16(u"ASIOのサンプルレートを %dHz に設定します", rate);
  std::string error;
  if (!OpenMixedDevice(m, request, &error)) {
    LogOpenFailure(error);
    (void)LogWriteUtf16(u"ASIOドライバのロードに失敗しました\n");
    return -1;
  }
  (void)LogPrintfUtf16(u"ASIOドライバをロードに成功しました");
  const platform::audio::OutputFormat& taken = m.device->Format();
  (void)LogPrintfUtf16(u"\t要求したバッファサイズ : %d", size);
  (void)LogPrintfUtf16(u"\t使用するバッファサイズ : %d", taken.periodFrames);
  (void)LogPrintfUtf16(u"\tフォーマットタイプ : %s",
                       m.state.output_format.is_float ? u"ASIOSTFloat32LSB" : u"ASIOSTInt16LSB");
  // A rate the device did not take is no failure: the mixer runs at the one it reports.
  (void)LogPrintfUtf16(taken.rate == rate ? u"ASIOのサンプルレートの設定に成功しました"
                                          : u"ASIOのサンプルレートの設定に失敗しました");
  (void)LogPrintfUtf16(u"ASIOのサンプルレートの取得に成功しました");
  (void)LogPrintfUtf16(u"\tサンプルレート : %.3f", static_cast<double>(taken.rate));
  if (!SizeMixer(m)) return -1;
  m.kind = SoundOutputKind::Asio;
  m.state.device = &m.device;
  (void)LogPrintfUtf16(u"ASIOのサウンドの再生を開始します");
  m.device->Start();
  (void)LogWriteUtf16(u"ASIO の初期化に成功しました\n");
  return 0;
}

int EndAsioOutput() {
  SoundOutput().device.reset();
  return 0;
}

int StartWaveOutOutput() {
  SoundOutputModule& m = SoundOutput();
  const SoundOutputSettings& s = m.settings;
  const int rate = s.wave_out_given && s.wave_out_sample_rate > 0 ? s.wave_out_sample_rate : kDefaultRate;
  const int period =
      s.wave_out_given && s.wave_out_buffer_samples > 0 ? s.wave_out_buffer_samples : rate / kWaveOutPeriodsPerSecond;
  platform::audio::OutputRequest request;
  request.rate = rate;
  request.type = platform::audio::SampleType::Int16;
  request.periodFrames = period;
  std::string error;
  if (!OpenMixedDevice(m, request, &error)) {
    LogOpenFailure(error);
    (void)LogWriteUtf16(u"waveOutOpen が失敗しました\n");
    return -1;
  }
  LogFormat(m.state.output_format);
  (void)LogPrintfUtf16(u"遅延時間           : %.3f ms", PeriodMs(period, rate));
  if (!SizeMixer(m)) return -1;
  m.kind = SoundOutputKind::WaveOut;
  m.state.device = &m.device;
  m.device->Start();
  (void)LogWriteUtf16(u"MME waveOut の初期化は正常に終了しました\n");
  return 0;
}

int EndWaveOutOutput() {
  SoundOutput().device.reset();
  return 0;
}

}  // namespace ReZev
