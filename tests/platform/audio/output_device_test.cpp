/*
 * Opens SDL playback devices on drivers that need no sound card and checks how they open, play,
 * count frames, report changes and close. Each test hands a fill function to the device, starts
 * it, waits on the played-frame count and then looks at what the fill recorded or what the disk
 * driver wrote to a file. Fills run alongside the test thread, so shared results are atomics, and
 * whatever a fill uses is declared before the device and outlives it. The driver comes from the
 * environment and has to be set before a device is opened.
 */
#include "platform/audio/output_device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

#include "platform/audio/voice_mixer.h"
#include "support/tone.h"

namespace platform::audio {
namespace {

using namespace std::chrono_literals;

// Waits, within a generous limit, until the device has played `frames` frames.
bool WaitForFrames(const OutputDevice& device, uint64_t frames) {
  // A device that stalls makes this return false after ten seconds instead of hanging the test.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  // The count carries on across devices that share a clock, so a caller with a reopened device
  // must add the count it started from.
  while (device.PlayedFrames() < frames)
    if (std::chrono::steady_clock::now() > limit)
      return false;
    else
      std::this_thread::sleep_for(5ms);
  return true;
}

TEST(OutputDevice, FillsStereoFramesAndCountsThemOnAClockThatSurvivesReopening) {
  // The fill changes these while the test thread reads them, hence atomics. It only records a
  // mismatch, and the test checks the flag later on its own thread.
  std::atomic<int> calls{0};
  std::atomic<bool> wrongSize{false};
  std::atomic<size_t> frameBytes{4};
  std::string error;
  const auto fill = [&](std::span<std::byte> out, int frames) {
    if (out.size() != size_t(frames) * frameBytes) wrongSize = true;
    std::memset(out.data(), 0, out.size());
    ++calls;
  };
  auto device = OutputDevice::Open({.rate = 48000, .type = SampleType::Int16}, fill, &error);
  ASSERT_TRUE(device) << error;
  EXPECT_GT(device->Format().rate, 0);
  EXPECT_GT(device->Format().periodFrames, 0);
  EXPECT_EQ(device->Format().BytesPerFrame(), 4);
  // Not started: nothing is asked for.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls, 0);

  device->Start();
  ASSERT_TRUE(WaitForFrames(*device, 2000));
  device->Pause();
  // The clock is taken out before the device is destroyed, and the count is read after the pause
  // so that it no longer moves.
  const auto clock = device->Clock();
  const uint64_t before = device->PlayedFrames();
  device.reset();

  // Handing the old clock to the new device makes its count start at `before` instead of 0, even
  // though the sample type has changed.
  auto reopened = OutputDevice::Open({.type = SampleType::Float32, .clock = clock}, fill, &error);
  ASSERT_TRUE(reopened) << error;
  EXPECT_EQ(reopened->PlayedFrames(), before);
  // Two floats make 8 bytes a frame. The change must come before Start, since the first fill may
  // follow at once.
  frameBytes = 8;
  reopened->Start();
  // Waiting for 2000 alone would return at once, because the carried-over count has already passed
  // it.
  EXPECT_TRUE(WaitForFrames(*reopened, before + 2000));
  EXPECT_FALSE(wrongSize);
}

// Drivers that pick their own period once asked for a fill larger than the buffer they kept; the period asked
// for must be the one every fill gets, on each driver, whether or not it is a power of two.
TEST(OutputDevice, KeepsThePeriodAskedForOnEveryDriver) {
  for (const char* driver : {"dummy", "disk"}) {
    for (const int period : {441, 512, 1470}) {
      SCOPED_TRACE(std::string{driver} + " " + std::to_string(period));
      // The last argument replaces a driver that is already set, such as the default chosen at
      // program start.
      setenv("SDL_AUDIODRIVER", driver, 1);
      setenv("SDL_DISKAUDIOFILE", "out.raw", 1);
      // A delay of 1 ms between writes lets the disk driver run faster than real time, so the
      // waits stay short.
      setenv("SDL_DISKAUDIODELAY", "1", 1);
      std::atomic<int> wrongSize{0};
      std::string error;
      auto device = OutputDevice::Open(
          {.type = SampleType::Float32, .periodFrames = period},
          [&](std::span<std::byte> out, int frames) {
            // Keeps the offending frame count rather than a flag, so a failure shows the size that
            // came. A float stereo frame is 8 bytes: 441 frames must come as 3528 bytes.
            if (frames != period || out.size() != size_t(period) * 8) wrongSize = frames;
            std::memset(out.data(), 0, out.size());
          },
          &error);
      ASSERT_TRUE(device) << error;
      EXPECT_EQ(device->Format().periodFrames, period);
      device->Start();
      // Four periods mean that several fills are checked, not just the first.
      EXPECT_TRUE(WaitForFrames(*device, uint64_t(period) * 4));
      // Closed before the result is read, so no later fill can change it.
      device.reset();
      EXPECT_EQ(wrongSize, 0);
    }
  }
}

TEST(OutputDevice, ADeviceLeftToChooseItsPeriodAtAnyRateOpensWithOneItCanTake) {
  // Opened on this thread: SDL keeps data for every other thread that calls it. A period that never stops growing
  // hangs here, and the run's time limit fails the test.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // 3'276'801 is 100 * 32768 + 1, so a hundredth of a second there is just over 32768 frames, the
  // upper bound checked below.
  for (const int rate : {44100, 3'276'801, 4'000'000, INT32_MAX}) {
    std::string error;
    const auto device = OutputDevice::Open(
        {.rate = rate}, [](std::span<std::byte>, int) {}, &error);
    // A refused open counts as period 0. That fails the lower bound at 44100, which must open,
    // while the extreme rates may be refused.
    const int period = device ? device->Format().periodFrames : 0;
    EXPECT_GE(period, rate == 44100 ? 512 : 0) << rate << ' ' << error;
    // SDL keeps the period in 16 bits, and 32768 is the largest power of two that fits.
    EXPECT_LE(period, 32768) << rate;
  }
}

TEST(OutputDevice, OpensANamedDeviceAndRefusesBadRequests) {
  std::string error;
  const auto fill = [](std::span<std::byte>, int) {};
  const auto names = OutputDeviceNames();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(OutputDevice::Open({.deviceName = names[0]}, fill, &error)) << error;

  EXPECT_FALSE(OutputDevice::Open({.rate = 0}, fill, &error));
  EXPECT_FALSE(OutputDevice::Open({}, nullptr, &error));
  EXPECT_FALSE(OutputDevice::Open({.deviceName = "no such device"}, fill, &error));
  EXPECT_FALSE(error.empty());

  // Without a sound service there is not even a default device to ask about.
  const char* const kept = std::getenv("SDL_AUDIODRIVER");
  // Copied because setenv may invalidate the text that getenv returned. After this, `kept` only
  // tells whether the variable was set.
  const std::string driver = kept ? kept : "";
  setenv("SDL_AUDIODRIVER", "no such driver", 1);
  EXPECT_EQ(DefaultOutputDeviceName(), std::nullopt);
  EXPECT_FALSE(OutputDevice::Open({}, fill, &error));
  // An unset variable has to be removed again, as an empty value is not the same as none.
  if (kept) {
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  EXPECT_NE(DefaultOutputDeviceName(), std::nullopt);
}

// The window holds the event part of SDL too: a device that cannot be opened, however often, must give back only
// what it took, or the window's events (and with them the window) go away while the game runs on silently.
TEST(OutputDevice, ARefusedOpenLeavesTheRestOfTheProgramsHoldOnSdl) {
  // SDL counts the holds on each part, and starting audio takes one on events as well. This single
  // hold is what a refused open could wrongly use up.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  const auto fill = [](std::span<std::byte>, int) {};
  std::string error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_FALSE(OutputDevice::Open({.deviceName = "no such device"}, fill, &error));
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "after refused open " << attempt;
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // And none of the audio part is left held.
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  // The test's own hold was the last one, so a refused open that kept a hold on events would show
  // here.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}

TEST(OutputDevice, AHoldKeepsTheAudioPartStartedAcrossRefusedOpensAndListings) {
  const auto fill = [](std::span<std::byte>, int) {};
  std::string error;
  {
    // Declared before the device, so at the end of the block the device closes first and the hold
    // goes last. Audio must be stopped after both.
    const AudioHold hold;
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_FALSE(OutputDevice::Open({.deviceName = "no such device"}, fill, &error));
    EXPECT_FALSE(OutputDeviceNames().empty());
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    auto device = OutputDevice::Open({}, fill, &error);
    ASSERT_TRUE(device) << error;
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(OutputDevice, ReportsItsOwnDeviceGoingAwayAndNewDevices) {
  std::string error;
  auto device = OutputDevice::Open(
      {}, [](std::span<std::byte> out, int) { std::memset(out.data(), 0, out.size()); }, &error);
  ASSERT_TRUE(device) << error;
  // Also takes any device events already waiting, so the checks below see only what the test
  // pushes.
  EXPECT_FALSE(device->TakeChanges().lost);

  SDL_Event event{};
  event.type = SDL_AUDIODEVICEREMOVED;
  event.adevice.which = 12345;  // someone else's
  SDL_PushEvent(&event);
  EXPECT_FALSE(device->TakeChanges().lost);

  // For a removal, `which` is the id of an opened device. Even with the right id, an event marked
  // as capture concerns recording and must not count as a loss.
  event.adevice.which = device->SystemId();
  event.adevice.iscapture = 1;
  SDL_PushEvent(&event);
  EXPECT_FALSE(device->TakeChanges().lost);
  event.adevice.iscapture = 0;
  SDL_PushEvent(&event);
  const DeviceChanges lost = device->TakeChanges();
  EXPECT_TRUE(lost.lost);
  EXPECT_FALSE(lost.added);
  EXPECT_FALSE(device->TakeChanges().lost);  // reported once

  event.type = SDL_AUDIODEVICEADDED;
  // For an added device, `which` is an index in the device list, not the id of an opened one.
  event.adevice.which = 3;
  SDL_PushEvent(&event);
  EXPECT_TRUE(device->TakeChanges().added);
}

// A looping 441 Hz sine of amplitude 0.5 at 22050 Hz: exactly 50 samples a cycle.
int SineVoice(VoiceMixer& mixer) {
  // 22050 frames are 441 whole cycles, so the loop joins without a jump that would disturb the
  // measured pitch or peak.
  constexpr int kFrames = 22050;
  const int voice = mixer.Create({.channels = 1, .bits = 16, .rate = 22050}, kFrames * 2);
  // Locking the whole ring from 0 does not wrap, so all of it is in the first part and Unlock gets
  // 0 for the second.
  const auto range = mixer.Lock(voice, 0, kFrames * 2);
  for (int frame = 0; frame < kFrames; ++frame) {
    const auto value = int16_t(std::lrint(16384 * std::sin(2 * std::numbers::pi * frame / 50)));
    std::memcpy(range->first.data() + frame * 2, &value, 2);
  }
  EXPECT_TRUE(mixer.Unlock(voice, kFrames * 2, 0));
  return voice;
}

TEST(OutputDevice, PlaysAVoiceAtItsPitchAndLevelThroughTheDiskDriver) {
  struct Case {
    uint32_t frequency;
    int volume, pan;
    double pitch, leftPeak, rightPeak;
  };
  // Frequency 0 keeps the voice's own rate, and 44100 plays 22050 Hz data twice as fast, turning
  // 441 Hz into 882. Volume is in hundredths of a decibel: -600 is -6 dB, a peak of about 0.25.
  // Pan 10000 silences the left.
  const Case cases[] = {
      {0, -600, 0, 441, 0.5 * std::pow(10, -0.3), 0.5 * std::pow(10, -0.3)},
      {44100, 0, 0, 882, 0.5, 0.5},
      {0, 0, 10000, 441, 0, 0.5},
  };
  for (const auto& [frequency, volume, pan, pitch, leftPeak, rightPeak] : cases) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    std::string error;
    // Declared before the device whose fill uses it, so it is still there if a failed assertion
    // leaves the loop early.
    auto mixer = std::make_unique<VoiceMixer>(OutputFormat{});
    auto device = OutputDevice::Open(
        {.rate = 44100, .type = SampleType::Float32},
        [&](std::span<std::byte> out, int frames) { mixer->Fill(out, frames); }, &error);
    ASSERT_TRUE(device) << error;
    // The mixer was made before the device's format was known and must take it over before the
    // first fill.
    mixer->SetOutput(device->Format());
    const int voice = SineVoice(*mixer);
    EXPECT_TRUE(mixer->SetFrequency(voice, frequency));
    EXPECT_TRUE(mixer->SetVolumePan(voice, volume, pan));
    EXPECT_TRUE(mixer->Play(voice, true));
    device->Start();
    ASSERT_TRUE(WaitForFrames(*device, 16384));
    // Closing the device ends the writing, so the file is complete when it is read.
    device.reset();

    const int rate = 44100;
    const auto played = test::ReadFloatSamples("played.raw");
    ASSERT_GE(played.size(), 2u * 16384);
    const auto left = test::ChannelOf(std::span{played}.first(2 * 16384), 2, 0);
    const auto right = test::ChannelOf(std::span{played}.first(2 * 16384), 2, 1);
    // Measured on the right because the last case leaves the left silent.
    EXPECT_NEAR(test::DominantFrequency(right, rate, 200, 2000), pitch, 0.5) << frequency;
    // The crest falls between samples 12 and 13 of the 50, so a full-level peak reads about 0.499;
    // the tolerance covers that.
    EXPECT_NEAR(test::Peak(left), leftPeak, 0.005) << volume << '/' << pan;
    EXPECT_NEAR(test::Peak(right), rightPeak, 0.005) << volume << '/' << pan;
  }
}

TEST(OutputDevice, ClosesCleanlyWhileVoicesPlayAndChange) {
  std::string error;
  VoiceMixer mixer{OutputFormat{}};
  auto device = OutputDevice::Open(
      {.type = SampleType::Int16, .periodFrames = 256},
      [&](std::span<std::byte> out, int frames) { mixer.Fill(out, frames); }, &error);
  ASSERT_TRUE(device) << error;
  mixer.SetOutput(device->Format());
  std::vector<int> voices;
  for (int index = 0; index < 16; ++index) {
    voices.push_back(SineVoice(mixer));
    // Even voices loop and odd ones play once. At one second each, they outlast the 200 ms of
    // changes.
    EXPECT_TRUE(mixer.Play(voices.back(), index % 2 == 0));
  }
  device->Start();
  const auto until = std::chrono::steady_clock::now() + 200ms;
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    const int voice = voices[size_t(round) % voices.size()];
    // Volume runs from 0 to -2999, pan from -10000 to 9999 and frequency from 11025 to 41024, so
    // each call must be accepted.
    EXPECT_TRUE(mixer.SetVolumePan(voice, -(round % 3000), round % 20000 - 10000));
    EXPECT_TRUE(mixer.SetFrequency(voice, 11025 + uint32_t(round % 30000)));
    // The offset is a whole number of 16-bit frames and at most 1998. With 4096 bytes it ends at
    // 6094 of 44100, so the range does not wrap.
    if (const auto range = mixer.Lock(voice, uint32_t(round % 1000) * 2, 4096)) {
      std::memset(range->first.data(), 0, range->first.size());
      EXPECT_TRUE(mixer.Unlock(voice, range->first.size(), range->second.size()));
    }
    // Rounds 0, 50, 100 and 150 fall on voices 0, 2, 4 and 6, so this turns looping voices into
    // one-shots while the device runs.
    if (round % 50 == 0) {
      EXPECT_TRUE(mixer.Play(voice, false));
    }
  }
  device.reset();  // while the voices still play
  // IsPlaying gives -1 only for a voice the mixer does not know, so this asks that the voice
  // outlived the device, playing or not.
  EXPECT_GT(mixer.IsPlaying(voices[0]), -1);
}

}  // namespace
}  // namespace platform::audio
