#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

union SDL_Event;

namespace platform::audio {

enum class SampleType : uint8_t { Int16, Float32 };

/// What an opened device plays: interleaved stereo frames of `type` at `rate` Hz.
struct OutputFormat {
  static constexpr int kChannels = 2;

  int rate = 0;
  SampleType type = SampleType::Float32;
  int periodFrames = 0;  ///< frames the device asks for in one fill

  [[nodiscard]] int BytesPerSample() const { return type == SampleType::Int16 ? 2 : 4; }
  [[nodiscard]] int BytesPerFrame() const { return kChannels * BytesPerSample(); }
};

/// Frames handed to a device since the clock was made. Owned by whoever mixes, so that it goes on counting
/// from the same base when the device is closed and opened again after a device change; each device adds
/// its frames at its own rate.
struct PlayClock {
  std::atomic<uint64_t> frames{0};
};

struct OutputRequest {
  int rate = 44100;
  SampleType type = SampleType::Float32;
  int periodFrames = 0;              ///< 0 = the device's own choice
  std::string deviceName;            ///< one of OutputDeviceNames(); empty = the default device
  std::shared_ptr<PlayClock> clock;  ///< null = a clock of the device's own
};

/// Fills `out` (exactly `frames` frames of the device format) on the device's thread. It must not block.
using FillFunction = std::function<void(std::span<std::byte> out, int frames)>;

/// Changes reported by the system since the last look.
struct DeviceChanges {
  bool lost = false;   ///< this device went away; nothing more is played through it
  bool added = false;  ///< an output device appeared, which may now be the default one
};

/// One open playback stream. Made paused; the fill function runs only between Start and Pause, and never
/// after the destructor has returned.
class OutputDevice {
 public:
  /// Null, with the reason in `error`, when no device can be opened.
  [[nodiscard]] static std::unique_ptr<OutputDevice> Open(const OutputRequest& request, FillFunction fill,
                                                          std::string* error);

  ~OutputDevice();
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  /// The format actually obtained; the rate may differ from the one asked for.
  [[nodiscard]] const OutputFormat& Format() const { return format_; }

  void Start();
  void Pause();

  /// Frames filled so far on this device's clock.
  [[nodiscard]] uint64_t PlayedFrames() const { return clock_->frames.load(std::memory_order_acquire); }
  [[nodiscard]] const std::shared_ptr<PlayClock>& Clock() const { return clock_; }

  /// Returns the changes seen since the last call and forgets them.
  [[nodiscard]] DeviceChanges TakeChanges();

  /// The system's number for this device, as its device events name it.
  [[nodiscard]] uint32_t SystemId() const { return id_; }

  /// Keeps the fill function from running for the scope's length.
  class FillLock {
   public:
    explicit FillLock(const OutputDevice& device);
    ~FillLock();
    FillLock(const FillLock&) = delete;
    FillLock& operator=(const FillLock&) = delete;

   private:
    uint32_t id_;
  };

 private:
  OutputDevice() = default;
  static void Fill(void* self, uint8_t* stream, int bytes);
  [[nodiscard]] static int WatchEvents(void* self, SDL_Event* event);

  uint32_t id_ = 0;
  OutputFormat format_;
  FillFunction fill_;
  std::shared_ptr<PlayClock> clock_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> added_{false};
  bool started_ = false;
};

/// Keeps the audio part of SDL started while it lives, so that a run of listings and opens (the sound start) starts
/// and stops the system's audio service once instead of once each: every stop waits for the service's device watch,
/// up to a tenth of a second.
class AudioHold {
 public:
  AudioHold();
  ~AudioHold();
  AudioHold(const AudioHold&) = delete;
  AudioHold& operator=(const AudioHold&) = delete;

 private:
  bool held_;
};

/// Names of the playback devices the system offers, in its order.
[[nodiscard]] std::vector<std::string> OutputDeviceNames();
/// The name of the system's default playback device; empty when the system does not say, and nullopt when the
/// system's sound service cannot be reached at all.
[[nodiscard]] std::optional<std::string> DefaultOutputDeviceName();

}  // namespace platform::audio
