/*
 * Starts the real sound output with SDL's disk driver, which writes what would be heard to a file,
 * and then checks that file, the log and the module's state. The usual path is: UseDiskDriver,
 * settings and state, StartSoundOutput, make and play a buffer, wait on the output clock,
 * EndSoundOutput, and only then read the recording. The settings choose between outputs the
 * library mixes itself and the system-mixed family, and a failed start can fall through from one
 * to the other. SoundOutput() is one object for the whole process, so tests and cases reset the
 * settings they depend on before they start it.
 */
#include "library/sound/sound_output.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>

#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"
#include "library/sound/sound_platform_buffer.h"
#include "library/window/window_state.h"
#include "output_fixture.h"
#include "support/files.h"
#include "support/no_new_threads.h"
#include "support/tone.h"

namespace ReZev {
namespace {

using namespace std::chrono_literals;

using SoundOutputTest = OutputChoiceTest;

// The stretch of recording that is analysed, in frames: about 0.37 seconds at 44100 Hz.
constexpr uint64_t kFramesHeard = 16384;

// SDL reads these variables when it opens its audio, so this has to run before StartSoundOutput.
// The final 1 replaces a value that is already set.
void UseDiskDriver() {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
}

// Takes an absolute reading of the output clock and not a number of frames to come, so callers add
// their own start value. It gives up after ten seconds, so that an output that has stalled fails
// the test instead of hanging it.
bool WaitForFrames(uint64_t frames) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (SoundOutput().clock->frames.load() < frames) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

/// A looping 441 Hz sine of amplitude 0.5 at 22050 Hz, 50 samples a cycle, written through the buffer's lock.
void MakeSine(SOUNDBUFFER& buffer, int is_3d = 0) {
  // One second holds 22050 / 50 = 441 whole cycles, so the last sample leads into the first and
  // the loop adds no click to the recording.
  constexpr int kFrames = 22050;
  WAVEFORMATEX format{kWaveFormatPcm, 1, 22050, 44100, 2, 16, 0};
  ASSERT_EQ(CreateSndBuf(&buffer, kFrames * 2, &format, nullptr, is_3d), 0);
  void *first = nullptr, *second = nullptr;
  uint32_t first_length = 0, second_length = 0;
  ASSERT_EQ(LockSndBuf(&buffer, 0, kFrames * 2, &first, &first_length, &second, &second_length), 0);
  // A lock can hand out its range in two parts when it wraps round the end. Starting at 0 for the
  // full length it comes in one, so the loop below fills only the first part.
  ASSERT_EQ(first_length, kFrames * 2u);
  for (int frame = 0; frame < kFrames; ++frame) {
    const auto value = static_cast<int16_t>(std::lrint(16384 * std::sin(2 * std::numbers::pi * frame / 50)));
    std::memcpy(static_cast<std::byte*>(first) + frame * 2, &value, 2);
  }
  ASSERT_EQ(UnlockSndBuf(&buffer, first, first_length, second, second_length), 0);
}

// Scales integers by 1 / 32768, so that levels compare alike for both kinds of output. The flag
// has to match the format the output ran in, or the raw bytes are read as the wrong type.
std::vector<float> PlayedSamples(bool is_float) {
  if (is_float) return test::ReadFloatSamples("played.raw");
  std::vector<float> out;
  for (int16_t s : test::ReadInt16Samples("played.raw")) out.push_back(s / 32768.0f);
  return out;
}

TEST_F(SoundOutputTest, EveryOutputKindPlaysAToneAtItsPitchAndLevel) {
  struct Case {
    const char* name;
    void (*choose)(SoundOutputModule&);
    bool own_mixing, is_float;
  };
  // Each entry changes only what sets it apart from the default settings. The two flags tell
  // whether the library mixes by itself and whether the recording holds floats.
  const Case cases[] = {
      {"shared device", [](SoundOutputModule&) {}, true, true},
      {"exclusive device", [](SoundOutputModule& m) { m.settings.wasapi_exclusive = 1; }, true, false},
      {"wave out", [](SoundOutputModule& m) { m.settings.use_wave_out = 1; }, true, false},
      {"driver list", [](SoundOutputModule& m) { m.settings.use_asio = 1; }, true, true},
      {"system-mixed", [](SoundOutputModule& m) { m.state.wasapi_unavailable = 1; }, false, false},
      {"system-mixed engine",
       [](SoundOutputModule& m) {
         m.state.wasapi_unavailable = 1;
         m.settings.use_xaudio2 = 1;
       },
       false, false},
  };
  for (const auto& [name, choose, own_mixing, is_float] : cases) {
    UseDiskDriver();
    SoundOutputModule& m = SoundOutput();
    // Settings and state outlast a case, so the choice of the case before has to be cleared first;
    // otherwise the system-mixed mark would decide every later start.
    m.settings = {};
    m.state.wasapi_unavailable = 0;
    choose(m);
    ASSERT_EQ(StartSoundOutput(), 0) << name;
    EXPECT_EQ(IsSoundOutputReady(), 1);
    EXPECT_EQ(GetSoundOutputState().own_mixing, own_mixing ? 1 : 0) << name;
    const uint64_t start = m.clock->frames.load();
    SOUNDBUFFER buffer{};
    MakeSine(buffer);
    EXPECT_EQ(SetSndBufVolume(&buffer, -600), 0);
    ASSERT_EQ(PlaySndBuf(&buffer, 1), 0);
    // Waits for twice the stretch that is analysed, so that the part cut out below lies well
    // inside the tone.
    ASSERT_TRUE(WaitForFrames(start + kFramesHeard * 2)) << name;
    EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
    // The output is closed before its file is read, so the device no longer writes to it.
    EXPECT_EQ(EndSoundOutput(), 0);
    EXPECT_EQ(IsSoundOutputReady(), 0);

    const auto played = PlayedSamples(is_float);
    ASSERT_GE(played.size(), 2 * 2 * kFramesHeard) << name;
    // Counted in values, two to a frame. The cut is 16384 frames long and stops 2048 frames before
    // the end, which leaves out the start of the tone and the moments around its release.
    const auto tail = std::span{played}.subspan(played.size() - 2 * kFramesHeard - 4096, 2 * kFramesHeard);
    const auto left = test::ChannelOf(tail, 2, 0);
    const auto right = test::ChannelOf(tail, 2, 1);
    EXPECT_NEAR(test::DominantFrequency(left, 44100, 200, 2000), 441, 0.5) << name;
    // The sine's amplitude of 0.5 at -6 dB: 0.5 * 0.501 is about 0.251 on both sides.
    EXPECT_NEAR(test::Peak(left), 0.5 * std::pow(10, -0.3), 0.01) << name;
    EXPECT_NEAR(test::Peak(right), 0.5 * std::pow(10, -0.3), 0.01) << name;
  }
  // The driver list is the system's named devices, each logged as it joins.
  if (!platform::audio::OutputDeviceNames().empty()) {
    const std::string log = test::ReadText("Log.txt");
    EXPECT_NE(log.find("ASIOドライバNo.0 のドライバをリストに追加しました"), std::string::npos) << log;
    EXPECT_NE(log.find("ASIO の初期化に成功しました"), std::string::npos) << log;
    // The rate is asked for and its outcome told in the driver's own words.
    EXPECT_NE(log.find("ASIOのサンプルレートを 44100Hz に設定します"), std::string::npos) << log;
    EXPECT_NE(log.find("ASIOのサンプルレートの設定に成功しました"), std::string::npos) << log;
  }
}

TEST_F(SoundOutputTest, ASystemMixed3DSoundIsHeardByItsPlaceBeforeTheListener) {
  // A mono sine of amplitude 0.5, at half its 14 radius ahead of and behind the listener, then past the radius.
  struct Case {
    float z;
    double peak;
  };
  // The level falls in a straight line with distance: at 7 of 14 half is left, 0.5 * 0.5 = 0.25.
  // Behind the listener another quarter is taken off, 0.5 * 0.75 = 0.375 of the amplitude, and at
  // 30 nothing is heard. With x at 0 both sides are equal.
  for (const auto& [z, peak] : {Case{7, 0.5 * 0.5}, Case{-7, 0.5 * 0.375}, Case{30, 0}}) {
    UseDiskDriver();
    SoundOutput().settings = {};
    SoundOutput().state.wasapi_unavailable = 1;
    ASSERT_EQ(StartSoundOutput(), 0);
    // Puts the listener in its starting place, which the positions below are measured from.
    ResetSound3DListener();
    SOUNDBUFFER buffer{};
    MakeSine(buffer, 1);
    const uint64_t start = SoundOutput().clock->frames.load();
    ASSERT_EQ(PlaySndBuf(&buffer, 1), 0);
    const float where[3] = {0, 0, z};
    EXPECT_EQ(SetSndBuf3DPosition(&buffer, where), 0);  // Playing: heard there at once.
    // A cleared mark means that the new place has been applied to the sound and is not waiting for
    // a later update.
    EXPECT_EQ(buffer.dirty_3d, 0);
    ASSERT_TRUE(WaitForFrames(start + kFramesHeard * 2)) << z;
    EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
    EXPECT_EQ(EndSoundOutput(), 0);

    const auto played = PlayedSamples(false);
    ASSERT_GE(played.size(), 2 * 2 * kFramesHeard) << z;
    const auto tail = std::span{played}.subspan(played.size() - 2 * kFramesHeard - 4096, 2 * kFramesHeard);
    EXPECT_NEAR(test::Peak(test::ChannelOf(tail, 2, 0)), peak, 0.01) << z;
    EXPECT_NEAR(test::Peak(test::ChannelOf(tail, 2, 1)), peak, 0.01) << z;
  }
}

TEST_F(SoundOutputTest, SystemMixedStartListsTheDevicesAndReportsSuccess) {
  UseDiskDriver();
  SoundOutput().settings = {};
  SoundOutput().state.wasapi_unavailable = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  ASSERT_EQ(StartSoundServiceThread(), 0);
  EXPECT_EQ(StopSoundServiceThread(), 0);
  EXPECT_EQ(EndSoundOutput(), 0);
  const std::string log = test::ReadText("Log.txt");
  EXPECT_EQ(log.find("WASAPI"), std::string::npos);
  // This offset is the start of the searches below, so the device and its abilities have to be
  // logged after the heading and not just anywhere.
  const size_t listing = log.find("DirectSound デバイスを列挙します");
  ASSERT_NE(listing, std::string::npos) << log;
  if (!platform::audio::OutputDeviceNames().empty()) {
    const std::string first = platform::audio::OutputDeviceNames()[0];
    EXPECT_NE(log.find("Description : " + first, listing), std::string::npos) << log;
  }
  EXPECT_NE(log.find("最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz", listing), std::string::npos)
      << log;
  EXPECT_NE(log.find("  Secondary  MONO = OK   STEREO = OK", listing), std::string::npos) << log;
  EXPECT_NE(log.find("DirectSound の初期化は正常に終了しました"), std::string::npos);
  EXPECT_NE(log.find("DirectSound の終了処理は正常に終了しました"), std::string::npos);
}

// The copy plays the 22050 Hz data at 44100 Hz, so 441 Hz becomes 882. Position, frequency and
// playing state belong to each handle; the original stays at rest while the copy sounds.
TEST_F(SoundOutputTest, ADuplicateAtTwiceTheRatePlaysAnOctaveUpOnEitherFamily) {
  for (const int system_mixed : {0, 1}) {
    UseDiskDriver();
    SoundOutput().settings = {};
    SoundOutput().state.wasapi_unavailable = system_mixed;
    ASSERT_EQ(StartSoundOutput(), 0);
    SOUNDBUFFER original{}, copy{};
    MakeSine(original);
    ASSERT_EQ(DuplicateSndBuf(&copy, &original, 0), 0);
    ASSERT_EQ(SetSndBufFrequency(&copy, 44100), 0);
    int32_t hz = 0;
    EXPECT_EQ(GetSndBufFrequency(&copy, &hz), 0);
    EXPECT_EQ(hz, 44100);
    // Positions are in bytes: 100 bytes are 50 samples, one whole cycle of the sine, and the same
    // figure has to be read back in either family.
    ASSERT_EQ(SetSndBufPosition(&copy, 100), 0);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(GetSndBufPosition(&copy, &play, &write), 0);
    EXPECT_EQ(play, 100u) << system_mixed;
    const uint64_t start = SoundOutput().clock->frames.load();
    ASSERT_EQ(PlaySndBuf(&copy, 1), 0);
    EXPECT_EQ(IsSndBufPlaying(&copy), 1);
    EXPECT_EQ(IsSndBufPlaying(&original), 0);
    ASSERT_TRUE(WaitForFrames(start + kFramesHeard * 2));
    EXPECT_EQ(StopSndBuf(&copy, 0), 0);
    EXPECT_EQ(IsSndBufPlaying(&copy), 0);
    EXPECT_EQ(ReleaseSndBuf(&copy), 0);
    EXPECT_EQ(ReleaseSndBuf(&original), 0);
    EXPECT_EQ(EndSoundOutput(), 0);

    // The library's own mixing records floats and the system-mixed family 16-bit integers.
    const auto played = PlayedSamples(!system_mixed);
    ASSERT_GE(played.size(), 2 * 2 * kFramesHeard);
    const auto tail = std::span{played}.subspan(played.size() - 2 * kFramesHeard - 4096, 2 * kFramesHeard);
    EXPECT_NEAR(test::DominantFrequency(test::ChannelOf(tail, 2, 0), 44100, 200, 2000), 882, 0.5) << system_mixed;
  }
}

TEST_F(SoundOutputTest, WithoutADeviceTheStartFailsAfterTryingBothFamilies) {
  // SDL knows no driver of this name, so neither family can open a device.
  setenv("SDL_AUDIODRIVER", "no such driver", 1);
  SoundOutput().settings = {};
  EXPECT_EQ(StartSoundOutput(), -1);
  EXPECT_EQ(IsSoundOutputReady(), 0);
  EXPECT_EQ(GetSoundOutputState().own_mixing, 0);
  const std::string log = test::ReadText("Log.txt");
  const size_t shared = log.find("WASAPI の初期化を行います");
  const size_t failed = log.find("IMMDeviceEnumerator の取得に失敗しました");  // No sound service at all.
  const size_t fallback = log.find("DirectSound の初期化を行います");
  ASSERT_NE(shared, std::string::npos);
  ASSERT_NE(failed, std::string::npos);
  ASSERT_NE(fallback, std::string::npos);
  // The offsets give the order of events: the first family starts, fails, and only then is the
  // second one tried.
  EXPECT_LT(shared, failed);
  EXPECT_LT(failed, fallback);
  EXPECT_NE(log.find("DirectSoundインターフェースの取得に失敗しました"), std::string::npos);
}

TEST_F(SoundOutputTest, AFailedExclusiveStartTriesSharedModeBeforeTheSystemMixedFamily) {
  UseDiskDriver();
  SoundOutput().settings = {};
  SoundOutput().state.wasapi_unavailable = 0;
  SoundOutputSettings& s = SoundOutput().settings;
  s.wasapi_exclusive = 1;
  s.wasapi_latency_given = 1;
  s.wasapi_latency = 10'000'000;  // A whole second in one period: more than the device takes in either mode.
  ASSERT_EQ(StartSoundOutput(), 0);
  // The failed attempt clears the exclusive setting itself, so the setting tells which mode was
  // tried last.
  EXPECT_EQ(s.wasapi_exclusive, 0);
  EXPECT_EQ(GetSoundOutputState().own_mixing, 0);
  EXPECT_EQ(EndSoundOutput(), 0);
  const std::string log = test::ReadText("Log.txt");
  const size_t first = log.find("WASAPI の初期化を行います");
  const size_t exclusive = log.find("排他モードでの初期化に失敗したので共有モードでの初期化を試行します");
  // Both attempts log the same line, so the search goes on just past the first hit to find the
  // second.
  const size_t second = log.find("WASAPI の初期化を行います", first + 1);
  const size_t shared = log.find("サウンドデバイスを開けませんでした : ", second);  // and the device layer's reason
  const size_t fallback = log.find("DirectSound の初期化を行います");
  ASSERT_NE(exclusive, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  ASSERT_NE(fallback, std::string::npos) << log;
  EXPECT_LT(first, exclusive);
  EXPECT_LT(exclusive, second);
  // The device error is searched for from the second attempt onwards. If it were missing, its
  // offset would be npos, the largest value there is, and the comparison with the fallback would
  // fail.
  EXPECT_LT(second, shared);
  EXPECT_LT(shared, fallback);
}

TEST_F(SoundOutputTest, OpensOnceAndLogsNoFallbackWhenTheSharedDeviceWorks) {
  UseDiskDriver();
  SoundOutput().settings = {};
  ASSERT_EQ(StartSoundOutput(), 0);
  // A second start is refused with -1, and the output that is already running stays as it is.
  EXPECT_EQ(StartSoundOutput(), -1);
  EXPECT_EQ(IsSoundOutputReady(), 1);
  EXPECT_EQ(GetSoundOutputState().own_mixing, 1);
  EXPECT_EQ(GetSoundOutputState().output_format.format.wFormatTag, kWaveFormatExtensible);
  // The extensible format carries 22 bytes beyond the plain WAVEFORMATEX, and cbSize has to say
  // so.
  EXPECT_EQ(GetSoundOutputState().output_format.format.cbSize, 22);
  EXPECT_EQ(EndSoundOutput(), 0);
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("WASAPI の初期化は正常に終了しました"), std::string::npos);
  EXPECT_EQ(log.find("DirectSound"), std::string::npos);
}

TEST_F(SoundOutputTest, ADeviceChangeReopensTheOutputAndPlayingSoundsGoOn) {
  UseDiskDriver();
  SoundOutput().settings = {};
  ASSERT_EQ(StartSoundOutput(), 0);
  SOUNDBUFFER buffer{};
  MakeSine(buffer);
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  ASSERT_TRUE(WaitForFrames(4096));
  // Kept only to compare addresses in the check where nothing has changed. The reopening below may
  // replace the device, so the pointer is not to be used after it.
  const auto* before = SoundOutput().device.get();
  const uint64_t frames = SoundOutput().clock->frames.load();

  EXPECT_EQ(CheckSoundDeviceChange(), 0);  // Nothing changed: the device stays.
  EXPECT_EQ(SoundOutput().device.get(), before);
  SDL_Event event{};
  // CheckSoundDeviceChange learns of new devices from SDL's event queue, so pushing an event is
  // enough to set off the reopening.
  event.type = SDL_AUDIODEVICEADDED;
  event.adevice.which = 7;
  SDL_PushEvent(&event);
  EXPECT_EQ(CheckSoundDeviceChange(), 0);
  EXPECT_EQ(IsSoundOutputReady(), 1);
  EXPECT_GE(SoundOutput().clock->frames.load(), frames);  // The clock goes on from where it was.
  // The clock has to pass the old reading by 4096 frames, which shows that the reopened output
  // really asks for sound and is not merely marked as ready.
  ASSERT_TRUE(WaitForFrames(frames + 4096));
  EXPECT_EQ(IsSndBufPlaying(&buffer), 1);
  EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
  EXPECT_EQ(EndSoundOutput(), 0);
}

TEST_F(SoundOutputTest, TheLatencySettingIsLoggedAsGivenAndNeverBelowTheDevicePeriod) {
  struct Case {
    int32_t given, latency;  // 100-nanosecond units
    const char* logged;
    int period_frames;
  };
  // 150,000 units of 100 ns are 15 ms, and 44100 * 0.015 = 661.5 is cut to 661 frames. 50,000
  // units would be 5 ms, below the device's 10 ms, so 441 frames are used.
  const Case cases[] = {
      {0, 0, "遅延時間           : 10.000 ms", 441},
      {1, 150'000, "遅延時間           : 15.000 ms", 661},
      {1, 50'000, "遅延時間           : 10.000 ms", 441},  // Raised to the minimum.
      {1, -1, "遅延時間           : 10.000 ms", 441},      // Negative: the default.
  };
  for (const auto& [given, latency, logged, period_frames] : cases) {
    UseDiskDriver();
    // Each case needs a log of its own, or a line from the case before could satisfy or spoil the
    // searches below.
    std::remove("Log.txt");
    SoundOutput().settings = {};
    SoundOutput().state.wasapi_unavailable = 0;
    SoundOutput().settings.wasapi_latency_given = given;
    SoundOutput().settings.wasapi_latency = latency;
    ASSERT_EQ(StartSoundOutput(), 0) << latency;
    EXPECT_EQ(SoundOutput().device->Format().periodFrames, period_frames) << latency;
    EXPECT_EQ(EndSoundOutput(), 0);
    const std::string log = test::ReadText("Log.txt");
    // Only what happened: the period asked for, then the one the device took.
    EXPECT_EQ(log.find("デフォルト遅延時間"), std::string::npos) << log;
    EXPECT_NE(log.find(logged), std::string::npos) << latency << '\n' << log;
    char taken[64];
    // The period that was taken is worked back from whole frames: 661 / 44100 is 14.989 ms,
    // slightly less than the 15.000 ms that was asked for.
    std::snprintf(taken, sizeof taken, "デバイスの周期     : %.3f ms", 1000.0 * period_frames / 44100);
    EXPECT_NE(log.find(taken), std::string::npos) << latency << '\n' << log;
  }
}

TEST_F(SoundOutputTest, DriverListAndWaveOutPeriodsFollowTheirSettingsWithinTheLimits) {
  struct Case {
    bool wave_out;
    int32_t given, size;
    int period_frames;
  };
  // The driver list keeps sizes between 32 and 8192 and uses 512 when none is given or the size is
  // negative. Wave out uses a thirtieth of a second, 44100 / 30 = 1470 frames, when the size is 0
  // or not given.
  const Case cases[] = {
      {false, 1, 100'000, 8192},                       // Above the driver's maximum.
      {false, 1, 8, 32},                               // Below its minimum.
      {false, 1, 1000, 1000},    {false, 1, -5, 512},  // Negative: the preferred size.
      {false, 0, 1000, 512},     {true, 1, 1000, 1000}, {true, 1, 0, 44100 / 30}, {true, 0, 1000, 44100 / 30},
  };
  for (const auto& [wave_out, given, size, period_frames] : cases) {
    UseDiskDriver();
    SoundOutput().settings = {};
    SoundOutputSettings& s = SoundOutput().settings;
    if (wave_out) {
      s.use_wave_out = 1;
      s.wave_out_given = given;
      s.wave_out_buffer_samples = size;
    } else {
      s.use_asio = 1;
      s.asio_driver = 99;  // Past the end of the list: its last driver.
      s.asio_buffer_size_given = given;
      s.asio_buffer_size = size;
    }
    ASSERT_EQ(StartSoundOutput(), 0) << size;
    if (!wave_out && platform::audio::OutputDeviceNames().empty()) {
      EXPECT_EQ(EndSoundOutput(), 0);
      continue;  // No named device to list, so the shared output took over.
    }
    // The setting still stands, so the output asked for was the one that opened and no other took
    // over.
    EXPECT_EQ(wave_out ? s.use_wave_out : s.use_asio, 1) << size;
    EXPECT_EQ(SoundOutput().device->Format().periodFrames, period_frames) << wave_out << '/' << size;
    if (!wave_out) {
      // The number 99 is brought down to the last driver's, and that number is written back to the
      // settings.
      EXPECT_EQ(s.asio_driver, static_cast<int>(platform::audio::OutputDeviceNames().size()) - 1);
    }
    EXPECT_EQ(EndSoundOutput(), 0);
    if (!wave_out) {
      // The log gives the size the device took, and no figure or step that no device reported.
      const std::string log = test::ReadText("Log.txt");
      // The line end belongs to the search, so that a size of 32 is not found inside a longer
      // number such as 320.
      const std::string taken = "使用するバッファサイズ : " + std::to_string(period_frames) + "\r\n";
      EXPECT_NE(log.rfind(taken), std::string::npos) << log;
      EXPECT_EQ(log.find("最小バッファサイズ"), std::string::npos) << log;
      EXPECT_EQ(log.find("ASIOのバッファの作成に成功しました"), std::string::npos) << log;
    }
  }
}

// The first start succeeds in exclusive mode, and the change of settings takes effect only when a
// device event reopens the output. The reopening then has to fall back to shared mode without
// leaving the library's own mixing.
TEST_F(SoundOutputTest, ARestartWhoseExclusiveStartFailsGoesOnInSharedMode) {
  UseDiskDriver();
  SoundOutput().settings = {};
  SoundOutput().state.wasapi_unavailable = 0;
  SoundOutputSettings& s = SoundOutput().settings;
  s.wasapi_exclusive = 1;
  s.wasapi_latency_given = 1;
  s.wasapi_latency = 100'000;
  s.wasapi_exclusive_rate = 22050;
  ASSERT_EQ(StartSoundOutput(), 0);
  ASSERT_EQ(s.wasapi_exclusive, 1);
  ASSERT_EQ(GetSoundOutputState().output_format.format.nSamplesPerSec, 22050u);
  EXPECT_EQ(GetSoundOutputState().output_format.is_float, 0);

  // At this rate the 10 ms period asked for above would be 40,000 frames.
  s.wasapi_exclusive_rate = 4'000'000;  // A period the new device cannot take in exclusive mode.
  SDL_Event event{};
  event.type = SDL_AUDIODEVICEADDED;
  SDL_PushEvent(&event);
  EXPECT_EQ(CheckSoundDeviceChange(), 0);
  EXPECT_EQ(IsSoundOutputReady(), 1);
  EXPECT_EQ(GetSoundOutputState().own_mixing, 1);
  EXPECT_EQ(GetSoundOutputState().wasapi_unavailable, 0);
  EXPECT_EQ(s.wasapi_exclusive, 0);
  EXPECT_EQ(GetSoundOutputState().output_format.is_float, 1);  // The shared device's float format.
  // The mixer now runs at the shared device's rate: its half-second release and play step are counted in it.
  const int rate = static_cast<int>(GetSoundOutputState().output_format.format.nSamplesPerSec);
  // If both rates were equal, the two checks below would hold even when the mixer had kept its old
  // figures.
  ASSERT_NE(rate, 22050);
  // At 44100 Hz the release is 22050 frames and the play step 44100 / 480, cut to 91. Figures left
  // over from 22050 Hz would be half of that.
  EXPECT_EQ(GetSoundMixer().limiter_release, rate / 2);
  EXPECT_EQ(GetSoundMixer().play_step, rate / 480);
  EXPECT_EQ(EndSoundOutput(), 0);
}

TEST_F(SoundOutputTest, EngineVoicesGiveEachChannelItsOwnVolumeAndTakeThePanOffTheOtherSide) {
  struct Case {
    int32_t volume0, volume1, pan, channels;
    float gain0, gain1;
    int count;
  };
  // Volume and pan are hundredths of a decibel and add up: -2000 of volume and a pan of -2000
  // leave channel 1 at -40 dB, a gain of 0.01. A positive pan lowers channel 0 and a negative one
  // channel 1. A single channel still gets two gains, one for each output side.
  const Case cases[] = {
      {-600, -2000, 0, 1, 0.501187f, 0.501187f, 2},  // One channel plays on both at channel 0's volume.
      {0, 0, 2000, 1, 0.1f, 1.0f, 2},
      {0, -2000, -2000, 2, 1.0f, 0.01f, 2},
      {500, 0, 0, 2, 1.778279f, 1.0f, 2},  // Above 0 amplifies.
      {-2000, 0, 5000, 6, 0.1f, 1.0f, 6},  // No pan past two channels.
  };
  for (const auto& [volume0, volume1, pan, channels, gain0, gain1, count] : cases) {
    const int32_t volumes[8] = {volume0, volume1, 0, 0, 0, 0, 0, 0};
    const EngineVoiceGains level = EngineVoiceGainsFor(volumes, pan, channels);
    EXPECT_NEAR(level.gains[0], gain0, 1e-5) << volume0 << '/' << pan << '/' << channels;
    EXPECT_NEAR(level.gains[1], gain1, 1e-5) << volume1 << '/' << pan << '/' << channels;
    EXPECT_EQ(level.count, count);
  }

  // Through the engine's voices: a steady stereo buffer whose right channel is 6 dB down.
  UseDiskDriver();
  SoundOutput().settings = {};
  SoundOutput().state.wasapi_unavailable = 1;
  SoundOutput().settings.use_xaudio2 = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  SOUNDBUFFER buffer{};
  WAVEFORMATEX format{kWaveFormatPcm, 2, 44100, 44100 * 4, 4, 16, 0};
  // Sixteen bytes are four stereo frames, the eight samples written below.
  ASSERT_EQ(CreateSndBuf(&buffer, 16, &format, nullptr, 0), 0);
  void *first = nullptr, *second = nullptr;
  uint32_t first_length = 0, second_length = 0;
  ASSERT_EQ(LockSndBuf(&buffer, 0, 16, &first, &first_length, &second, &second_length), 0);
  const int16_t steady[8] = {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
  std::memcpy(first, steady, sizeof steady);
  ASSERT_EQ(UnlockSndBuf(&buffer, first, first_length, second, second_length), 0);
  ASSERT_EQ(SetSndBufChannelVolume(&buffer, 1, -600), 0);
  ASSERT_EQ(ApplySndBufVolume(&buffer), 0);
  ASSERT_EQ(PlaySndBuf(&buffer, 1), 0);
  int16_t out[2] = {};
  // Pulls one frame straight from the voices, without a wait for the device. The device may be
  // pulling as well, but each frame of this looping buffer is the same, so the position does not
  // matter.
  SoundOutputVoices()->Fill(std::as_writable_bytes(std::span{out}), 1);
  EXPECT_NEAR(out[0], 16384, 1);
  EXPECT_NEAR(out[1], 16384 * std::pow(10, -0.3), 2);
  EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
  EXPECT_EQ(EndSoundOutput(), 0);
  // The loudest volume a handle can hold stops at +100 dB, so no voice turns the mix into infinity.
  const int32_t loudest[8] = {2147483647, 2147483647, 0, 0, 0, 0, 0, 0};
  const EngineVoiceGains level = EngineVoiceGainsFor(loudest, 0, 2);
  EXPECT_FLOAT_EQ(level.gains[0], 100000.0f);
  EXPECT_FLOAT_EQ(level.gains[1], 100000.0f);
}

// With a single processor the start reports success without making a thread, and the stop accepts
// that. The service work is then done by calls to RunSoundServiceStep.
TEST_F(SoundOutputTest, OnOneProcessorNoServiceThreadIsMade) {
  g_WindowModuleState.processor_count = 1;
  ASSERT_EQ(StartSoundServiceThread(), 0);
  EXPECT_FALSE(SoundOutput().service_thread.joinable());
  EXPECT_EQ(StopSoundServiceThread(), 0);
  EXPECT_EQ(RunSoundServiceStep(), 0);  // What the message step runs instead.
}

TEST_F(SoundOutputTest, ServiceThreadStopsAndIsJoinedWhileSoundsPlay) {
  UseDiskDriver();
  SoundOutput().settings = {};
  ASSERT_EQ(StartSoundOutput(), 0);
  SOUNDBUFFER buffer{};
  MakeSine(buffer);
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  // Two processors are enough for the start to make a real thread, whatever machine the test runs
  // on.
  g_WindowModuleState.processor_count = 2;
  ASSERT_EQ(StartSoundServiceThread(), 0);
  EXPECT_TRUE(SoundOutput().service_thread.joinable());
  // Gives the thread time to run while the sound plays, so that the stop meets it at work.
  std::this_thread::sleep_for(30ms);
  ASSERT_EQ(StopSoundServiceThread(), 0);
  EXPECT_FALSE(SoundOutput().service_thread.joinable());
  EXPECT_EQ(GetSoundOutputState().service_thread_state, kSoundServiceStopped);
  EXPECT_EQ(StopSoundServiceThread(), 0);  // A second stop finds nothing to do.
  EXPECT_EQ(EndSoundOutput(), 0);          // With the buffer still playing.
  // The handle outlives the output, so releasing it after the end still has to succeed.
  EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
}

TEST_F(SoundOutputTest, AServiceThreadTheSystemRefusesFailsTheStartAndLeavesItStopped) {
  g_WindowModuleState.processor_count = 2;
  {
    // Holds back new threads only until this block closes, which is what lets the start further
    // down succeed.
    const test::NoNewThreads none;
    // If the limit could not be put in place, a start that worked would say nothing, so the test
    // stops here.
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(StartSoundServiceThread(), -1);
  }
  EXPECT_FALSE(SoundOutput().service_thread.joinable());
  // The state the thread works with and the copy given to callers both have to say stopped. Either
  // one left as running would mislead the next start or stop.
  EXPECT_EQ(SoundOutput().service_state.load(), kSoundServiceStopped);
  EXPECT_EQ(GetSoundOutputState().service_thread_state, kSoundServiceStopped);
  EXPECT_NE(test::ReadText("Log.txt").find("サウンドサービススレッドの作成に失敗しました"), std::string::npos);
  ASSERT_EQ(StartSoundServiceThread(), 0) << "threads are there again";
  EXPECT_TRUE(SoundOutput().service_thread.joinable());
  EXPECT_EQ(StopSoundServiceThread(), 0);
}

// A process that exits without ending the library, as a failed data check does, keeps its own exit code.
TEST_F(SoundOutputTest, AnExitWithTheServiceThreadRunningKeepsItsExitCode) {
  // The statement runs in a child process. A failed start leaves with 2, so it is not taken for
  // the expected 3. std::exit destroys static objects, and destroying a std::thread that is still
  // joinable calls std::terminate, which would end the child by abort and lose the 3; the running
  // thread therefore has to be dealt with on the way out.
  EXPECT_EXIT(
      {
        UseDiskDriver();
        SoundOutput().settings = {};
        if (StartSoundOutput() != 0) std::_Exit(2);
        g_WindowModuleState.processor_count = 2;
        (void)StartSoundServiceThread();  // what this test checks is the exit code
        std::this_thread::sleep_for(30ms);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace ReZev
