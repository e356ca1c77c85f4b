#include "platform/audio/output_device.h"

#include <SDL2/SDL.h>

namespace platform::audio {
namespace {

// Each open device and each device listing holds the audio part of SDL for its own length.
[[nodiscard]] bool AcquireAudio(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0) return true;
  if (error) *error = SDL_GetError();
  return false;
}

void ReleaseAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS); }

[[nodiscard]] SDL_AudioFormat ToSdl(SampleType type) { return type == SampleType::Int16 ? AUDIO_S16SYS : AUDIO_F32SYS; }

// The longest period a request may ask for.
constexpr int kMaxPeriodFrames = 32768;

// A period near 10 ms at the given rate, as a power of two as some drivers require, and never longer than a
// request may ask for.
[[nodiscard]] uint16_t DefaultPeriod(int rate) {
  int frames = 256;
  while (frames < rate / 100 && frames < kMaxPeriodFrames) frames *= 2;
  return uint16_t(frames);
}

}  // namespace

AudioHold::AudioHold() : held_{AcquireAudio(nullptr)} {}

AudioHold::~AudioHold() {
  if (held_) ReleaseAudio();
}

std::unique_ptr<OutputDevice> OutputDevice::Open(const OutputRequest& request, FillFunction fill, std::string* error) {
  if (!fill || request.rate <= 0 || request.periodFrames < 0 || request.periodFrames > kMaxPeriodFrames) {
    if (error) *error = "invalid output request";
    return nullptr;
  }
  if (!AcquireAudio(error)) return nullptr;

  std::unique_ptr<OutputDevice> device{new OutputDevice};
  device->fill_ = std::move(fill);
  device->clock_ = request.clock ? request.clock : std::make_shared<PlayClock>();

  SDL_AudioSpec wanted{};
  wanted.freq = request.rate;
  wanted.format = ToSdl(request.type);
  wanted.channels = OutputFormat::kChannels;
  wanted.samples = request.periodFrames > 0 ? uint16_t(request.periodFrames) : DefaultPeriod(request.rate);
  wanted.callback = &OutputDevice::Fill;
  wanted.userdata = device.get();

  // The sample type and channel count are what the mixer writes, so SDL converts if the device differs; the
  // rate may follow the device, and the mixer reads it back. The period is never left to the device: some
  // drivers round a period that is not a power of two up for the fill they ask for while keeping the buffer
  // at the size asked, so a fill would run past its end. Kept fixed, SDL rebuffers between the two itself.
  SDL_AudioSpec obtained{};
  const char* const name = request.deviceName.empty() ? nullptr : request.deviceName.c_str();
  device->id_ = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device->id_ == 0) {
    if (error) *error = SDL_GetError();
    return nullptr;  // The device record gives the audio part back as it goes.
  }
  device->format_ = {.rate = obtained.freq, .type = request.type, .periodFrames = obtained.samples};
  SDL_AddEventWatch(&OutputDevice::WatchEvents, device.get());
  return device;
}

OutputDevice::~OutputDevice() {
  // Closing waits for the device thread, so the fill function has stopped once this returns.
  if (id_ != 0) {
    SDL_DelEventWatch(&OutputDevice::WatchEvents, this);
    SDL_CloseAudioDevice(id_);
  }
  ReleaseAudio();
}

void OutputDevice::Start() {
  started_ = true;
  SDL_PauseAudioDevice(id_, 0);
}

void OutputDevice::Pause() {
  started_ = false;
  SDL_PauseAudioDevice(id_, 1);
}

DeviceChanges OutputDevice::TakeChanges() {
  DeviceChanges changes{.lost = lost_.exchange(false), .added = added_.exchange(false)};
  // A device that stopped without being paused has gone, even when no event said so.
  if (started_ && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED) changes.lost = true;
  return changes;
}

void OutputDevice::Fill(void* self, uint8_t* stream, int bytes) {
  auto& device = *static_cast<OutputDevice*>(self);
  const int frames = bytes / device.format_.BytesPerFrame();
  device.fill_(std::as_writable_bytes(std::span{stream, size_t(bytes)}), frames);
  device.clock_->frames.fetch_add(uint64_t(frames), std::memory_order_release);
}

int OutputDevice::WatchEvents(void* self, SDL_Event* event) {
  auto& device = *static_cast<OutputDevice*>(self);
  if (event->type == SDL_AUDIODEVICEREMOVED && !event->adevice.iscapture && event->adevice.which == device.id_)
    device.lost_ = true;
  if (event->type == SDL_AUDIODEVICEADDED && !event->adevice.iscapture) device.added_ = true;
  return 1;
}

OutputDevice::FillLock::FillLock(const OutputDevice& device) : id_{device.id_} { SDL_LockAudioDevice(id_); }

OutputDevice::FillLock::~FillLock() { SDL_UnlockAudioDevice(id_); }

std::vector<std::string> OutputDeviceNames() {
  std::vector<std::string> names;
  if (!AcquireAudio(nullptr)) return names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int index = 0; index < count; ++index)
    if (const char* const name = SDL_GetAudioDeviceName(index, 0)) names.emplace_back(name);
  ReleaseAudio();
  return names;
}

std::optional<std::string> DefaultOutputDeviceName() {
  std::string name;
  if (!AcquireAudio(nullptr)) return std::nullopt;
  char* found = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&found, &spec, 0) == 0 && found != nullptr) {
    name = found;
    SDL_free(found);
  }
  ReleaseAudio();
  return name;
}

}  // namespace platform::audio
