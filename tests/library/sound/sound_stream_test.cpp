#include "library/sound/sound_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <thread>

#include "decoder_fixture.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_output_internal.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "mixer_fixture.h"
#include "support/files.h"
#include "support/hang_guard.h"
#include "support/tone.h"

namespace {

using sound_test::Ffmpeg;
using namespace std::chrono_literals;

class SoundStream : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  }
  void TearDown() override {
    (void)ReZev::EndSoundSystem();  // ends what the test started
    EXPECT_EQ(ReZev::SetSoundCreateKind(0), 0);
    EXPECT_EQ(ReZev::SetSoundIgnoreLoopTagsFlag(0), 0);
  }

  static ReZev::HandleValue Load(const std::string& file) {
    const auto image = test::ReadFile(file);
    return ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  }
};

TEST_F(SoundStream, ASoundThatEndsStopsByItselfAndRewinds) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.6' -c:a libvorbis short.ogg");
  EXPECT_EQ(ReZev::SetSoundCreateKind(2), 0);
  const auto sound = Load("short.ogg");
  ASSERT_NE(sound, -1);
  const auto* record = ReZev::GetSoundHandle(sound);
  ASSERT_TRUE(record->is_stream);
  EXPECT_EQ(record->stream_buffer_size, 44100 * 2);  // One second of memory sources.
  EXPECT_EQ(ReZev::GetSoundMemTotalSamples(sound), 26460);
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  sound_test::WaitUntil([&] { return ReZev::CheckSoundMemPlaying(sound) != 1; });
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 0);
  EXPECT_EQ(ReZev::GetSoundMemCurrentPosition(sound), 0);
  (void)ReZev::EndSoundSystem();  // ends what the test started

  // The whole tone sounded, at its pitch, and then silence.
  const auto& format = ReZev::GetSoundOutputState().output_format;
  const int channels = format.format.nChannels;
  const auto channel = format.is_float ? test::ChannelOf(test::ReadFloatSamples("played.raw"), channels, 0)
                                       : test::ChannelOf(test::ReadInt16Samples("played.raw"), channels, 0);
  const auto first = test::FirstAbove(channel, 0.01f);
  ASSERT_GE(first, 0);
  const std::span<const float> tone{channel.data() + first, 26000};
  EXPECT_NEAR(test::DominantFrequency(tone, 44100, 100, 2000), 440.0, 1.0);
  EXPECT_NEAR(test::Rms(tone), 0.5 / std::sqrt(2.0), 0.03);
  if (channel.size() > size_t(first) + 30000) {
    EXPECT_LT(test::Peak(std::span<const float>{channel}.subspan(first + 27500)), 0.01);
  }
}

TEST_F(SoundStream, LoopTagsMakeALoopingStreamUnlessIgnored) {
  // Loop 8820..17640 of a 0.6 s sound: a fifth of a second that repeats.
  Ffmpeg(
      "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.6' -c:a libvorbis -metadata LOOPSTART=8820 "
      "-metadata LOOPLENGTH=8820 looped.ogg");
  EXPECT_EQ(ReZev::SetSoundIgnoreLoopTagsFlag(1), 0);
  const auto plain = Load("looped.ogg");
  ASSERT_NE(plain, -1);
  EXPECT_FALSE(ReZev::GetSoundHandle(plain)->is_stream);

  EXPECT_EQ(ReZev::SetSoundIgnoreLoopTagsFlag(0), 0);
  const auto sound = Load("looped.ogg");
  ASSERT_NE(sound, -1);
  const auto* record = ReZev::GetSoundHandle(sound);
  ASSERT_TRUE(record->is_stream);
  EXPECT_EQ(record->sources[0].loop_start_sample, 8820);
  EXPECT_EQ(record->sources[0].loop_end_sample, 17640);

  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop), 0);
  int64_t highest = 0;
  int drops = 0;
  int64_t previous = 0;
  // Until the position has dropped back at two jumps.
  sound_test::WaitUntil([&] {
    const int64_t position = ReZev::GetSoundMemCurrentPosition(sound);
    highest = std::max(highest, position);
    if (position < previous) {
      ++drops;
      EXPECT_GE(position, 8820 * 2) << "a jump lands inside the loop area";
    }
    previous = position;
    return drops >= 2;
  });
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  EXPECT_LE(highest, 17640 * 2);
  EXPECT_GE(drops, 2);
  EXPECT_EQ(ReZev::StopSoundMemPlay(sound), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 0);
}

TEST_F(SoundStream, EndingTheLoopLetsTheSoundRunOutAndStop) {
  Ffmpeg(
      "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.4' -c:a libvorbis -metadata LOOPSTART=4410 "
      "-metadata LOOPLENGTH=4410 looped.ogg");
  const auto sound = Load("looped.ogg");
  ASSERT_NE(sound, -1);
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  ASSERT_EQ(ReZev::StopSoundMemPlay(sound, 1), 0);
  sound_test::WaitUntil([&] { return ReZev::CheckSoundMemPlaying(sound) != 1; });
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 0);
}

TEST_F(SoundStream, LoopPointsTurnAHeldSoundIntoAStreamOfTheSameHandle) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.5' -c:a pcm_s16le held.wav");
  const auto sound = Load("held.wav");
  ASSERT_NE(sound, -1);
  ASSERT_FALSE(ReZev::GetSoundHandle(sound)->is_stream);
  ASSERT_EQ(ReZev::SetSoundMemVolume10000(8000, sound), 0);
  ASSERT_EQ(ReZev::SetSoundMemPan(3000, sound), 0);
  ASSERT_EQ(ReZev::SetSoundMemFrequency(30000, sound), 0);

  EXPECT_EQ(ReZev::SetSoundMemLoopStartSample(4410, sound), 0);
  EXPECT_EQ(ReZev::SetSoundMemLoopEndSample(8820, sound), 0);
  const auto* record = ReZev::GetSoundHandle(sound);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->is_stream);
  EXPECT_EQ(record->pcm, nullptr);
  EXPECT_EQ(ReZev::GetSoundMemTotalSamples(sound), 22050);
  EXPECT_EQ(ReZev::GetSoundMemChannelVolume(0, sound), 8000);
  EXPECT_EQ(ReZev::GetSoundMemPan(sound), 3000);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(sound), 30000);
  EXPECT_EQ(ReZev::SetSoundMemLoopEndSample(22051, sound), -1);  // Past the data.

  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop), 0);
  int64_t highest = 0;
  // Until it has played past the loop start, and a while longer to see that it stays inside the area.
  int64_t past_start = 0;
  sound_test::WaitUntil([&] {
    highest = std::max(highest, ReZev::GetSoundMemCurrentPosition(sound));
    if (highest > 4410 * 2) ++past_start;
    return past_start > 40;
  });
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  EXPECT_GT(highest, 4410 * 2);
  EXPECT_LE(highest, 8820 * 2);
}

}  // namespace

namespace {

TEST_F(SoundStream, BackgroundSoundsStreamFromTheFileWithTheSideFilesLoop) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.5' -c:a pcm_s16le field.wav");
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.5' -c:a libvorbis town.ogg");
  test::WriteFile("field_loop.txt", "LOOPSTART=2205\r\nLOOPEND=6615\r\n");
  const auto field = ReZev::LoadBackgroundSoundMem("field.wav");
  ASSERT_NE(field, -1);
  const auto* record = ReZev::GetSoundHandle(field);
  ASSERT_TRUE(record->is_stream);
  EXPECT_EQ(record->sources[0].kind, 3);  // From the file, which stays open.
  EXPECT_EQ(record->stream_buffer_size, 44100 * 2 * 13);
  EXPECT_EQ(record->sources[0].loop_start_sample, 2205);
  EXPECT_EQ(record->sources[0].loop_end_sample, 6615);

  const auto town = ReZev::LoadBackgroundSoundMemW(u"town.ogg");
  ASSERT_NE(town, -1);
  EXPECT_EQ(ReZev::GetSoundHandle(town)->sources[0].kind, 2);  // From its image in memory.
  EXPECT_EQ(ReZev::GetSoundHandle(town)->sources[0].loop_end_sample, -1);
  EXPECT_EQ(ReZev::GetSoundSettings().load_kind, 0);  // The global kind comes back.
  EXPECT_EQ(ReZev::LoadBackgroundSoundMem("missing.ogg"), -1);

  ASSERT_EQ(ReZev::PlaySoundMemByType(field, ReZev::kPlayLoop), 0);
  // Past the loop end by the output's clock, so the position has jumped back into the area.
  const uint64_t start = ReZev::SoundOutput().clock->frames.load();
  ASSERT_TRUE(sound_test::WaitUntil([&] { return ReZev::SoundOutput().clock->frames.load() >= start + 13230; }));
  const int64_t position = ReZev::GetSoundMemCurrentPosition(field);
  EXPECT_GE(position, 2205 * 2);
  EXPECT_LE(position, 6615 * 2);
  EXPECT_EQ(ReZev::DeleteHandle(field), 0);
  EXPECT_EQ(ReZev::DeleteHandle(town), 0);
}

}  // namespace

namespace {

TEST_F(SoundStream, SoundsOverThreeMinutesAreStreamedAndSourcesShareOneFormat) {
  for (const auto& [seconds, streamed] : {std::pair{180, false}, std::pair{181, true}}) {
    Ffmpeg("-f lavfi -i 'sine=frequency=200:sample_rate=8000:duration=" + std::to_string(seconds) +
           "' -c:a pcm_u8 long.wav");
    const auto sound = Load("long.wav");
    ASSERT_NE(sound, -1) << seconds;
    EXPECT_EQ(bool(ReZev::GetSoundHandle(sound)->is_stream), streamed) << seconds;
    EXPECT_EQ(ReZev::GetSoundMemTotalSamples(sound), seconds * 8000) << seconds;
  }

  Ffmpeg("-f lavfi -i 'sine=frequency=200:sample_rate=8000:duration=0.2' -c:a pcm_s16le a.wav");
  Ffmpeg("-f lavfi -i 'sine=frequency=200:sample_rate=11025:duration=0.2' -c:a pcm_s16le b.wav");
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=8000:duration=0.3' -c:a pcm_s16le c.wav");
  EXPECT_EQ(ReZev::SetSoundCreateKind(2), 0);
  const auto stream = Load("a.wav");
  ASSERT_NE(stream, -1);
  const auto add = [&](const char* file) {
    const auto image = test::ReadFile(file);
    auto* memory = ReZev::OpenMemoryStream(image.data(), uint32_t(image.size()));
    ReZev::SOUNDLOADSETTINGS settings;
    ReZev::FillSoundLoadSettings(settings);
    int consumed = 0;
    const int result = ReZev::AddSreamSound(settings, {ReZev::GetMemoryStreamOps(), memory}, 0, stream, 2, &consumed);
    (void)ReZev::MemoryStreamClose(memory);  // the stream is let go either way
    return result;
  };
  EXPECT_EQ(add("b.wav"), -1);
  EXPECT_EQ(add("c.wav"), 0);
  EXPECT_EQ(ReZev::GetSoundMemTotalSamples(stream), 1600 + 2400);
  EXPECT_EQ(ReZev::SetSoundMemLoopStartSample(100, stream), -1);  // Not with two sources.
}

}  // namespace

namespace ReZev {
namespace {

/// A mono 16-bit wave of these samples.
std::vector<std::byte> WaveOf(const std::vector<int>& samples, uint32_t rate) {
  std::vector<std::byte> pcm(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto value = static_cast<int16_t>(samples[i]);
    std::memcpy(pcm.data() + i * 2, &value, 2);
  }
  WAVEFORMATEX format{kWaveFormatPcm, 1, rate, rate * 2, 2, 16, 0};
  return BuildRiffWaveImage(format, pcm);
}

/// `frames` samples from `first` up by one, so that every sample says where it came from.
std::vector<int> Ramp(int frames, int first) {
  std::vector<int> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[static_cast<size_t>(i)] = first + i;
  return samples;
}

/// A mono 16-bit wave of `frames` frames whose sample i is `first` + i.
std::vector<std::byte> RampWave(int frames, int first = -15000) { return WaveOf(Ramp(frames, first), 44100); }

/// The output with its clock in the test's hands: the device and the service thread stand still, and every pull
/// mixes a period, steps the clock by it and runs the stream service, as the output would.
class SteppedOutput {
 public:
  SteppedOutput() : m_(SoundOutput()) {
    EXPECT_EQ(StopSoundServiceThread(), 0);
    m_.device->Pause();
  }
  ~SteppedOutput() { m_.device->Start(); }
  SteppedOutput(const SteppedOutput&) = delete;
  SteppedOutput& operator=(const SteppedOutput&) = delete;

  /// The first channel of at least `frames` frames, as 16-bit values, in uneven periods. Without `service` the
  /// clock moves on while no refill runs, as between two steps of the service thread.
  std::vector<int> Pull(int frames, bool service = true) {
    const auto& out = m_.state.output_format;
    EXPECT_TRUE(m_.state.own_mixing);
    EXPECT_EQ(out.format.nSamplesPerSec, 44100u);
    const int steps[] = {441, 1, 1024, 4410, 37};
    std::vector<int> heard;
    for (size_t n = 0; int(heard.size()) < frames; ++n) {
      const int step = steps[n % std::size(steps)];
      test_sound::MixFirstChannelInto(heard, out, step);
      m_.clock->frames.fetch_add(uint64_t(step));
      if (service) {
        EXPECT_EQ(ServiceSoundStreams(), 0);
      }
    }
    return heard;
  }

 private:
  SoundOutputModule& m_;
};

TEST_F(SoundStream, ARampWithALoopAreaComesOutOfTheMixerSampleExactOverSeveralJumps) {
  constexpr int kJumps = 4;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  // An ordinary area; one far shorter than what a refill writes (and than a period of the output); and a whole
  // sound that short, looping without an area. Areas and sounds of a few frames jump back by fewer bytes than a
  // decoder may skip a seek by, in the middle and at the end of the data.
  const struct {
    int frames, loop_start, loop_end;  // No area: -1, and the loop is the whole sound.
  } kCases[] = {{30000, 5000, 25000}, {30000, 1000, 1100},   {100, -1, -1},
                {30000, 1000, 1003},  {30000, 29999, 30000}, {5, -1, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, loop " << c.loop_start << ".." << c.loop_end);
    const int loop_start = std::max(c.loop_start, 0);
    const int loop_end = c.loop_end < 0 ? c.frames : c.loop_end;
    const int area = loop_end - loop_start;
    const auto image = RampWave(c.frames);
    const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
    ASSERT_NE(sound, -1);
    if (c.loop_start >= 0) {
      ASSERT_EQ(SetSoundMemLoopStartSample(c.loop_start, sound), 0);
      ASSERT_EQ(SetSoundMemLoopEndSample(c.loop_end, sound), 0);
    }

    SteppedOutput output;
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
    const int total = std::max(loop_end + kJumps * area + 1000, 20000);
    const auto heard = output.Pull(total);
    for (int i = 0; i < total; ++i) {
      const int source = i < loop_end ? i : loop_start + (i - loop_end) % area;
      ASSERT_EQ(heard[size_t(i)], source - 15000) << "output frame " << i;
    }
    const int64_t position = GetSoundMemCurrentPosition(sound);
    const int played = int(heard.size());
    EXPECT_EQ(position, 2 * (loop_start + (played - loop_end) % area));  // In bytes.
    EXPECT_EQ(DeleteHandle(sound), 0);
  }
}

TEST_F(SoundStream, ThreeSourcesPlayInTurnWithTheirRepeatCounts) {
  // Three ramps told apart by their values; the first plays twice. Once at lengths of their own, once so short that
  // a looping pass of all three is queued several times over.
  struct Source {
    int frames, first, repeat;
  };
  const Source long_sources[] = {{7000, -30000, 1}, {5000, 0, 0}, {9000, 10000, 0}};
  const Source short_sources[] = {{700, -30000, 1}, {500, 0, 0}, {900, 10000, 0}};
  for (const auto* sources : {&long_sources, &short_sources}) {
    std::vector<int> pass;
    for (const Source& source : *sources) {
      for (int r = 0; r <= source.repeat; ++r) {
        for (int i = 0; i < source.frames; ++i) pass.push_back(source.first + i);
      }
    }
    const int frames = (*sources)[0].frames + (*sources)[1].frames + (*sources)[2].frames;
    for (const int play_type : {int(kPlayLoop), int(kPlayBackground)}) {
      const HandleValue sound = CreateSoundHandle(0, 0);
      ASSERT_NE(sound, -1);
      for (const Source& source : *sources) {
        const auto image = RampWave(source.frames, source.first);
        MemoryStream* memory = OpenMemoryStream(image.data(), uint32_t(image.size()));
        SOUNDLOADSETTINGS settings;
        FillSoundLoadSettings(settings);
        int consumed = 0;
        ASSERT_EQ(AddSreamSound(settings, {GetMemoryStreamOps(), memory}, source.repeat, sound, kSoundLoadMemoryImage,
                                &consumed),
                  0);
        EXPECT_EQ(consumed, 1);
        (void)MemoryStreamClose(memory);  // the stream is let go either way
      }
      EXPECT_EQ(GetSoundMemTotalSamples(sound), frames);
      ASSERT_EQ(PrimeStreamHandle(sound), 0);

      SteppedOutput output;
      ASSERT_EQ(PlaySoundMemByType(sound, play_type), 0);
      const int total = std::max(int(pass.size()) * 2 + 500, 20000);
      const auto heard = output.Pull(total);
      for (int i = 0; i < total; ++i) {
        // Looping play starts again at the first source; a single pass ends in silence.
        const int expected = play_type == kPlayLoop ? pass[size_t(i) % pass.size()]
                             : i < int(pass.size()) ? pass[size_t(i)]
                                                    : 0;
        ASSERT_EQ(heard[size_t(i)], expected) << "play type " << play_type << ", output frame " << i;
      }
      EXPECT_EQ(CheckSoundMemPlaying(sound), play_type == kPlayLoop ? 1 : 0);
      if (play_type == kPlayLoop) {
        // In bytes, from the start of the pass it plays.
        EXPECT_EQ(GetSoundMemCurrentPosition(sound), 2 * int64_t(heard.size() % pass.size()));
      }
      EXPECT_EQ(DeleteHandle(sound), 0);
    }
  }
}

TEST_F(SoundStream, ALoopEndSetBelowWhatIsQueuedTakesEffectFromThePlayPosition) {
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(30000);
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0);
  auto heard = output.Pull(3000);
  const int played = int(heard.size());
  ASSERT_GT(GetSoundHandle(sound)->bytes_decoded_from_source, 10000 * 2);  // Well past the end set next.
  ASSERT_EQ(SetSoundMemLoopStartSample(2000, sound), 0);
  ASSERT_EQ(SetSoundMemLoopEndSample(10000, sound), 0);
  EXPECT_EQ(CheckSoundMemPlaying(sound), 1);
  const auto rest = output.Pull(20000);
  heard.insert(heard.end(), rest.begin(), rest.end());
  for (int i = 0; i < int(heard.size()); ++i) {
    const int source = i < 10000 ? i : 2000 + (i - 10000) % 8000;
    ASSERT_EQ(heard[size_t(i)], source - 15000) << "output frame " << i << ", loop set after " << played;
  }
}

/// Pulls periods until the sound has stopped by itself (or far too long has passed).
std::vector<int> PullUntilStopped(SteppedOutput& output, HandleValue sound, std::vector<int> heard = {}) {
  for (int n = 0; n < 1000 && CheckSoundMemPlaying(sound) == 1; ++n) {
    const auto period = output.Pull(5000);  // Uneven periods that never divide the ring.
    heard.insert(heard.end(), period.begin(), period.end());
  }
  return heard;
}

TEST_F(SoundStream, ASoundIsHeardOnceThenSilenceUntilItStopsAtAFewFramesASecondAsAtOrdinaryRates) {
  // Below eight frames a second the ring holds few frames and the data after the end would be stale ones: samples
  // far apart show any of them. What the output should hold: output frame k lies k x rate / 44100 frames into the
  // file, on the straight line between the two frames around it, and past the last frame lies silence.
  const std::vector<int> few = {-20000, 15000, -5000, 25000, -25000, 8000};
  const std::vector<int> many = Ramp(30000, -15000);
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  for (const auto& [rate, samples] : {std::pair{1u, &few}, std::pair{2u, &few}, std::pair{7u, &few},
                                      std::pair{8u, &few}, std::pair{11025u, &many}, std::pair{44100u, &many}}) {
    const auto image = WaveOf(*samples, rate);
    const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
    ASSERT_NE(sound, -1) << rate;
    SteppedOutput output;
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0) << rate;
    const auto heard = PullUntilStopped(output, sound);
    EXPECT_EQ(CheckSoundMemPlaying(sound), 0) << rate;
    EXPECT_EQ(GetSoundMemCurrentPosition(sound), 0) << rate;

    const auto frames = static_cast<int64_t>(samples->size());
    const auto at = [&](int64_t i) { return i < frames ? (*samples)[static_cast<size_t>(i)] : 0; };
    const int64_t length = (frames * 44100 + rate - 1) / rate;  // Output frames within the file.
    ASSERT_GE(int64_t(heard.size()), length) << rate << " Hz: stopped before the end";
    // It stops within two of its frames after the end, found by the pulls of 5,000 frames or more.
    EXPECT_LE(int64_t(heard.size()), length + 2 * 44100 / rate + 10000) << rate << " Hz: did not stop";
    for (int64_t k = 0; k < int64_t(heard.size()); ++k) {
      const int64_t i = k * rate / 44100;
      const double part = double(k * rate % 44100) / 44100;
      const auto expected = std::lrint(at(i) + (at(i + 1) - at(i)) * part);
      ASSERT_NEAR(heard[size_t(k)], expected, 2) << rate << " Hz, output frame " << k << " of " << length;
    }
    EXPECT_EQ(DeleteHandle(sound), 0);
  }
}

TEST_F(SoundStream, ASoundOfAFewFramesIsHeardWholeEachTimeItIsPlayedAgain) {
  // Its end lies fewer bytes from its start than a decoder may skip a seek by: the rewind must still go back.
  constexpr int kFrames = 6;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(kFrames, 1000);
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  SteppedOutput output;
  for (int play = 0; play < 3; ++play) {
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0) << play;
    const auto heard = PullUntilStopped(output, sound);
    EXPECT_EQ(CheckSoundMemPlaying(sound), 0) << play;
    ASSERT_GE(heard.size(), size_t{kFrames}) << play;
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(heard[size_t(i)], 1000 + i) << "play " << play << ", frame " << i;
  }
  EXPECT_EQ(DeleteHandle(sound), 0);
}

TEST_F(SoundStream, EndingAfterThisPassRunsOnPastTheLoopEndToTheEndOfTheData) {
  // Every ramp value is below 0, so silence cannot pass for data.
  constexpr int kFrames = 30000, kLoopStart = 5000, kLoopEnd = 25000, kFirst = -30000;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(kFrames, kFirst);
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  ASSERT_EQ(SetSoundMemLoopStartSample(kLoopStart, sound), 0);
  ASSERT_EQ(SetSoundMemLoopEndSample(kLoopEnd, sound), 0);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
  auto heard = output.Pull(kLoopEnd + 12000);  // Into the second pass of the loop area.
  ASSERT_EQ(StopSoundMemPlay(sound, 1), 0);
  heard = PullUntilStopped(output, sound, std::move(heard));
  EXPECT_EQ(CheckSoundMemPlaying(sound), 0);

  // The data runs in order but for jumps from the loop end back to its start, then once to the end, then silence.
  const auto last = std::find(heard.begin(), heard.end(), 0);
  ASSERT_NE(last, heard.end()) << "the sound never fell silent";
  ASSERT_NE(last, heard.begin());
  EXPECT_EQ(*(last - 1), kFirst + kFrames - 1) << "the last sample heard is not the last of the data";
  int jumps = 0;
  for (auto at = heard.begin() + 1; at != last; ++at) {
    if (*at == *(at - 1) + 1) continue;
    ASSERT_EQ(*(at - 1), kFirst + kLoopEnd - 1) << "output frame " << (at - heard.begin());
    ASSERT_EQ(*at, kFirst + kLoopStart) << "output frame " << (at - heard.begin());
    ++jumps;
  }
  EXPECT_GE(jumps, 1);
  EXPECT_TRUE(std::all_of(last, heard.end(), [](int v) { return v == 0; }));
}

TEST_F(SoundStream, ALoopAreaEndedAfterThisPassLoopsNoFurtherThanARefillAndReportsWhereItPlaysThroughTheTail) {
  // Loop areas longer than a refill's step (5,512 frames here) and one far shorter, ended after this pass at
  // different points: the jumps heard after the end was asked are the pass queued ahead, and for the short area as
  // many as make up a step, not the three quarters of a second that lie queued. The position follows every frame
  // heard, through the passes still queued and the tail past the loop end, up to the silence.
  constexpr int kFrames = 30000, kLoopStart = 5000, kFirst = -30000, kStep = 5512;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(kFrames, kFirst);
  for (const int loop_end : {15000, 13820, 6000}) {
    const int area = loop_end - kLoopStart;
    for (const int halt_after : {20000, 27000, 33000, 41000, 48000}) {
      SCOPED_TRACE(::testing::Message() << "loop end " << loop_end << ", ended after " << halt_after << " frames");
      const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
      ASSERT_NE(sound, -1);
      ASSERT_EQ(SetSoundMemLoopStartSample(kLoopStart, sound), 0);
      ASSERT_EQ(SetSoundMemLoopEndSample(loop_end, sound), 0);
      SteppedOutput output;
      ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
      int heard = 0, jumps_after_halt = 0, previous = kFirst - 1;
      bool halted = false, in_tail = false;
      for (int n = 0; n < 1000 && CheckSoundMemPlaying(sound) == 1; ++n) {
        if (!halted && heard >= halt_after) {
          ASSERT_EQ(StopSoundMemPlay(sound, 1), 0);
          halted = true;
        }
        const auto period = output.Pull(1);
        heard += int(period.size());
        for (const int value : period) {
          if (halted && value != 0 && value != previous + 1) ++jumps_after_halt;
          previous = value;
        }
        const int last = period.back();
        if (last == 0) break;                // The silence after the end.
        const int next = last - kFirst + 1;  // The frame of the data that plays next.
        in_tail = in_tail || next > loop_end;
        const int64_t position = GetSoundMemCurrentPosition(sound) / 2;
        if (next == loop_end) {
          EXPECT_TRUE(position == kLoopStart || position == loop_end) << position << " after " << heard;
        } else {
          ASSERT_EQ(position, next) << "after " << heard << " frames";
        }
      }
      EXPECT_TRUE(in_tail) << "the tail past the loop end was never heard";
      EXPECT_LE(jumps_after_halt, 1 + (kStep + area - 1) / area);
      EXPECT_EQ(DeleteHandle(sound), 0);
    }
  }
}

/// Seeks of the data under a stream, counted.
int g_data_seeks = 0;
int CountedSeek(void* stream, int64_t offset, int origin) {
  ++g_data_seeks;
  return GetMemoryStreamOps().Seek(stream, offset, origin);
}

TEST_F(SoundStream, ALoopAreaOfAFewFramesIsQueuedWithoutASeekForEveryPass) {
  // Decoded anew, every pass of an eight-frame area would take a seek of the data: some seven hundred for each
  // refill's step, on a compressed file a good part of the time the sound is locked. From a file and from an image
  // in memory, whose ring of a second goes round twice here, every frame is still the one of its pass.
  constexpr int kFrames = 30000, kLoopStart = 10000, kLoopEnd = 10008, kPulled = 100000;
  const auto image = RampWave(kFrames);
  for (const int kind : {int(kSoundLoadFileStream), int(kSoundLoadMemoryImage)}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    MemoryStream* memory = OpenMemoryStream(image.data(), uint32_t(image.size()));
    StreamOps ops = GetMemoryStreamOps();
    ops.Seek = CountedSeek;
    const HandleValue sound = CreateSoundHandle(0, 0);
    ASSERT_NE(sound, -1);
    SOUNDLOADSETTINGS settings;
    FillSoundLoadSettings(settings);
    int consumed = 0;
    ASSERT_EQ(AddSreamSound(settings, {ops, memory}, 0, sound, kind, &consumed), 0);
    ASSERT_EQ(SetSoundMemLoopStartSample(kLoopStart, sound), 0);
    ASSERT_EQ(SetSoundMemLoopEndSample(kLoopEnd, sound), 0);
    SteppedOutput output;
    g_data_seeks = 0;
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
    const auto heard = output.Pull(kPulled);
    if (kind == kSoundLoadFileStream) {
      EXPECT_LT(g_data_seeks, 1000);
    }
    for (int i = 0; i < int(heard.size()); ++i) {
      const int source = i < kLoopEnd ? i : kLoopStart + (i - kLoopEnd) % (kLoopEnd - kLoopStart);
      ASSERT_EQ(heard[size_t(i)], source - 15000) << "output frame " << i;
    }
    EXPECT_EQ(GetSoundMemCurrentPosition(sound),
              2 * (kLoopStart + (int(heard.size()) - kLoopEnd) % (kLoopEnd - kLoopStart)));
    EXPECT_EQ(DeleteHandle(sound), 0);
    (void)MemoryStreamClose(memory);  // the handle that read it is gone
  }
}

TEST_F(SoundStream, ARefusedSeekKeepsTheSoundPlayingAndTheTimeStopsAtTheLength) {
  constexpr int kFrames = 30000, kFirst = -30000;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(kFrames, kFirst);
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  const int64_t total_ms = GetSoundMemTotalTime(sound);
  ASSERT_EQ(total_ms, kFrames * 1000 / 44100);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0);
  auto heard = output.Pull(3000);
  EXPECT_EQ(SetSoundMemCurrentPosition(int64_t{kFrames + 1} * 2, sound), -1);
  // Times past the end, up to ones whose byte offset passes 64 bits, are refused as past the data.
  for (const int64_t ms : {total_ms + 100, INT64_MAX / 1000, INT64_MAX}) {
    EXPECT_EQ(SetSoundMemPlayTimeMs(ms, sound), -1) << ms;
  }
  EXPECT_EQ(CheckSoundMemPlaying(sound), 1);

  // Into the silence after the end before the next refill stops the sound: the position moves on, the time does not.
  while (heard.size() < size_t{kFrames}) {
    const bool service = heard.size() + 441 < size_t{kFrames};
    const auto period = output.Pull(1, service);
    heard.insert(heard.end(), period.begin(), period.end());
    ASSERT_LE(GetSoundMemCurrentTime(sound), total_ms);
  }
  EXPECT_GT(GetSoundMemCurrentPosition(sound), int64_t{kFrames} * 2);
  EXPECT_EQ(GetSoundMemCurrentTime(sound), total_ms);
  heard = PullUntilStopped(output, sound, std::move(heard));
  ASSERT_GE(heard.size(), size_t{kFrames});
  for (int i = 0; i < int(heard.size()); ++i) {
    ASSERT_EQ(heard[size_t(i)], i < kFrames ? kFirst + i : 0) << "output frame " << i;
  }

  // A seek by time lands on the sample of that time.
  EXPECT_EQ(SetSoundMemPlayTimeMs(100, sound), 0);
  EXPECT_EQ(GetSoundMemCurrentPosition(sound), 4410 * 2);
  EXPECT_EQ(GetSoundMemCurrentTime(sound), 100);
}

TEST_F(SoundStream, AFileSourceAfterAMemorySourceKeepsToTheOneSecondRing) {
  // Kept in memory first, then streamed from a file that stays open: 2 s of data through a 1 s ring.
  const auto first = RampWave(30000, -30000);
  const auto second = RampWave(60000, -30000);
  MemoryStream* file = OpenMemoryStream(second.data(), uint32_t(second.size()));
  const HandleValue sound = CreateSoundHandle(0, 0);
  ASSERT_NE(sound, -1);
  for (const auto& [image, kind] :
       {std::pair{&first, int(kSoundLoadMemoryImage)}, std::pair{&second, int(kSoundLoadFileStream)}}) {
    MemoryStream* memory =
        kind == kSoundLoadFileStream ? file : OpenMemoryStream(image->data(), uint32_t(image->size()));
    SOUNDLOADSETTINGS settings;
    FillSoundLoadSettings(settings);
    int consumed = 0;
    ASSERT_EQ(AddSreamSound(settings, {GetMemoryStreamOps(), memory}, 0, sound, kind, &consumed), 0);
    if (kind != kSoundLoadFileStream) (void)MemoryStreamClose(memory);  // the stream is let go either way
  }
  EXPECT_EQ(GetSoundHandle(sound)->stream_buffer_size, 88200);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0);
  const auto heard = PullUntilStopped(output, sound);
  EXPECT_EQ(CheckSoundMemPlaying(sound), 0);
  ASSERT_GE(heard.size(), size_t{90000});
  for (int i = 0; i < int(heard.size()); ++i) {
    const int expected = i < 30000 ? -30000 + i : i < 90000 ? -30000 + (i - 30000) : 0;
    ASSERT_EQ(heard[size_t(i)], expected) << "output frame " << i;
  }
  EXPECT_EQ(DeleteHandle(sound), 0);
  (void)MemoryStreamClose(file);  // the stream is let go either way
}

TEST_F(SoundStream, AStreamThatBorrowsAnothersBufferTakesItOverAndKeepsTheLenderAlive) {
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(30000);
  const HandleValue lender = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(lender, -1);
  const HandleValue borrower = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()), 1, lender);
  const HandleValue other = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()), 1, lender);
  ASSERT_NE(borrower, -1);
  ASSERT_NE(other, -1);
  EXPECT_EQ(GetSoundHandle(borrower)->shared_buffer_owner, lender);
  EXPECT_FALSE(GetSoundHandle(borrower)->buffers[0].valid);  // No buffer of its own.
  EXPECT_EQ(GetSoundHandle(lender)->borrower_count, 2);

  ASSERT_EQ(PlaySoundMemByType(lender, kPlayLoop), 0);
  EXPECT_EQ(CheckSoundMemPlaying(lender), 1);
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop), 0);  // Starting the borrower stops the lender.
  EXPECT_EQ(CheckSoundMemPlaying(borrower), 1);
  EXPECT_EQ(CheckSoundMemPlaying(lender), 0);
  ASSERT_EQ(PlaySoundMemByType(lender, kPlayLoop), 0);  // And back.
  EXPECT_EQ(CheckSoundMemPlaying(lender), 1);
  EXPECT_EQ(CheckSoundMemPlaying(borrower), 0);
  EXPECT_EQ(GetSoundMemFrequency(borrower), 44100);  // The settings of the buffer it plays through.

  // A lender deleted while lent falls silent at once, and stays until its last borrower has gone.
  EXPECT_EQ(DeleteHandle(lender), 0);
  EXPECT_NE(GetSoundHandle(lender), nullptr);
  EXPECT_EQ(CheckSoundMemPlaying(lender), 0);
  EXPECT_EQ(DeleteHandle(borrower), 0);
  EXPECT_NE(GetSoundHandle(lender), nullptr);
  ASSERT_EQ(PlaySoundMemByType(other, kPlayBackground), 0);
  EXPECT_EQ(CheckSoundMemPlaying(other), 1);
  EXPECT_EQ(DeleteHandle(other), 0);
  EXPECT_EQ(GetSoundHandle(lender), nullptr);
  EXPECT_EQ(GetSoundHandle(other), nullptr);

  // A lender of another format lends nothing.
  const HandleValue mono = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=0.5' -c:a pcm_s16le other.wav");
  const auto other_image = test::ReadFile("other.wav");
  const HandleValue own = LoadSoundMemFromMemImage(other_image.data(), int64_t(other_image.size()), 1, mono);
  ASSERT_NE(own, -1);
  EXPECT_EQ(GetSoundHandle(own)->shared_buffer_owner, -1);
  EXPECT_TRUE(GetSoundHandle(own)->buffers[0].valid);

  // A file streamed from its image in memory, or from the file itself, borrows as an image does.
  test::WriteFile("ramp.wav", image);
  for (const int kind : {2, 3}) {
    SOUNDLOADSETTINGS settings;
    EXPECT_EQ(SetSoundCreateKind(kind), 0);
    FillSoundLoadSettings(settings);
    const HandleValue file = LoadSoundMemFromFileWithSettings(settings, u"ramp.wav", 1, mono);
    ASSERT_NE(file, -1) << kind;
    EXPECT_EQ(GetSoundHandle(file)->sources[0].kind, kind);
    EXPECT_EQ(GetSoundHandle(file)->shared_buffer_owner, mono) << kind;
  }
}

TEST_F(SoundStream, ALenderStartedAfterItsBorrowerPlaysItsOwnSound) {
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto own = RampWave(30000, -15000);
  const auto borrowed = RampWave(30000, 5000);
  const HandleValue lender = LoadSoundMemFromMemImage(own.data(), int64_t(own.size()));
  const HandleValue borrower = LoadSoundMemFromMemImage(borrowed.data(), int64_t(borrowed.size()), 1, lender);
  ASSERT_NE(borrower, -1);
  ASSERT_EQ(GetSoundHandle(borrower)->shared_buffer_owner, lender);

  SteppedOutput output;
  // The lender is ready at its start when the borrower takes the buffer and fills it with its own sound.
  EXPECT_EQ(PrimeStreamHandle(lender), 0);
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop), 0);
  EXPECT_EQ(output.Pull(500)[0], 5000);
  ASSERT_EQ(PlaySoundMemByType(lender, kPlayLoop), 0);
  const auto heard = output.Pull(2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(heard[size_t(i)], -15000 + i) << "output frame " << i;
  EXPECT_EQ(CheckSoundMemPlaying(borrower), 0);

  // And the borrower, started again where it was stopped, plays its own sound, not the lender's.
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop, 0), 0);
  const int first = output.Pull(100)[0];
  EXPECT_GE(first, 5000 + 500);
}

TEST_F(SoundStream, ABorrowerResumedAfterTheLenderPlayedInBetweenPlaysItsOwnSound) {
  // The borrower stops itself, so the buffer is free, and the lender plays through it at once, before any refill:
  // what the buffer holds then is the lender's, and the borrower resumed must not play it.
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto own = RampWave(30000, -15000);
  const auto borrowed = RampWave(30000, 5000);
  const HandleValue lender = LoadSoundMemFromMemImage(own.data(), int64_t(own.size()));
  const HandleValue borrower = LoadSoundMemFromMemImage(borrowed.data(), int64_t(borrowed.size()), 1, lender);
  ASSERT_NE(borrower, -1);

  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop), 0);
  EXPECT_EQ(output.Pull(500)[0], 5000);
  ASSERT_EQ(StopSoundMemPlay(borrower), 0);
  ASSERT_EQ(PlaySoundMemByType(lender, kPlayLoop), 0);
  const auto lent = output.Pull(2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(lent[size_t(i)], -15000 + i) << "output frame " << i;
  ASSERT_EQ(StopSoundMemPlay(lender), 0);

  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop, 0), 0);
  const auto resumed = output.Pull(100);
  EXPECT_GE(resumed[0], 5000 + 500) << "the borrower goes on with its own ramp";
  for (size_t i = 1; i < 100; ++i) ASSERT_EQ(resumed[i], resumed[0] + int(i)) << "output frame " << i;
}

TEST_F(SoundStream, ABorrowerTakenOverWhileItsLoopJumpWasQueuedGoesOnWhereItStoppedAndTellsWhereItPlays) {
  // Its first filling queues the jump back and passes behind it; the lender then fills the buffer with its own
  // sound. Resumed, the borrower goes on from the frame after the last one heard, through its area, and its position
  // is the frame that plays next.
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  constexpr int kLoopStart = 1000, kLoopEnd = 3000, kFirst = 5000;
  const auto own = RampWave(30000, -15000);
  const auto borrowed = RampWave(30000, kFirst);
  const HandleValue lender = LoadSoundMemFromMemImage(own.data(), int64_t(own.size()));
  const HandleValue borrower = LoadSoundMemFromMemImage(borrowed.data(), int64_t(borrowed.size()), 1, lender);
  ASSERT_NE(borrower, -1);
  ASSERT_EQ(SetSoundMemLoopStartSample(kLoopStart, borrower), 0);
  ASSERT_EQ(SetSoundMemLoopEndSample(kLoopEnd, borrower), 0);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop), 0);
  EXPECT_EQ(output.Pull(500)[0], kFirst);
  ASSERT_EQ(PlaySoundMemByType(lender, kPlayLoop), 0);
  EXPECT_EQ(output.Pull(500)[0], -15000);
  ASSERT_EQ(PlaySoundMemByType(borrower, kPlayLoop, 0), 0);
  int last = 0;
  for (int round = 0; round < 40; ++round) {  // Periods that never divide the ring nor the area.
    const auto heard = output.Pull(1237);
    if (round == 0) {
      // The output may have mixed a period ahead of what was heard before the lender took over.
      ASSERT_GE(heard[0], kFirst + 500);
      ASSERT_LT(heard[0], kFirst + kLoopEnd);
      last = heard[0] - 1;
    }
    for (size_t i = 0; i < heard.size(); ++i) {
      {
        const int expected = last + 1 == kFirst + kLoopEnd ? kFirst + kLoopStart : last + 1;
        ASSERT_EQ(heard[i], expected) << "round " << round << " frame " << i;
      }
      last = heard[i];
    }
    const int next = last + 1 - kFirst;
    ASSERT_EQ(GetSoundMemCurrentPosition(borrower), 2 * (next == kLoopEnd ? kLoopStart : next)) << "round " << round;
  }
}

TEST_F(SoundStream, ALoopAreaInMillisecondsIsSetInSamplesOfTheSound) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=0.5' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.load_kind = kSoundLoadMemoryImage;
  settings.loop_start_ms = 100;
  settings.loop_end_ms = 200;
  const HandleValue sound =
      LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image.data(), int64_t(image.size()), 1, -1);
  ASSERT_NE(sound, -1);
  const SoundStreamSource& source = GetSoundHandle(sound)->sources[0];
  EXPECT_EQ(source.loop_start_sample, 2205);
  EXPECT_EQ(source.loop_end_sample, 4410);
  EXPECT_EQ(source.repeat_count & 0xFF, 255);

  EXPECT_EQ(SetSoundMemLoopStartMs(50, sound), 0);
  EXPECT_EQ(source.loop_start_sample, 1102);
  EXPECT_EQ(source.decoder.loop_position, 1102 * 2);  // Where the decoder keeps a reader ready, in its bytes.
  EXPECT_EQ(SetSoundMemLoopStartMs(-1, sound), 0);    // Cleared, in the decoder too.
  EXPECT_EQ(source.repeat_count & 0xFF, 0);
  EXPECT_EQ(source.decoder.loop_position, 0);
}

TEST_F(SoundStream, SourcesThatEachClaimTheLongestLengthCountNoFurther) {
  // Mono 8-bit output, one byte a frame: each source claims nearly the largest count of frames there is.
  Ffmpeg("-f lavfi -i 'sine=frequency=200:sample_rate=8000:duration=3' -ac 1 -c:a libvorbis long.ogg");
  sound_test::ClaimOggFrames("long.ogg", "claimed.ogg", INT64_MAX - 1000);
  const auto image = test::ReadFile("claimed.ogg");
  ReZev::SOUNDLOADSETTINGS settings;
  ReZev::FillSoundLoadSettings(settings);
  settings.ogg_bytes_per_sample = 1;
  const auto sound = ReZev::CreateSoundHandle(0, 0);
  ASSERT_NE(sound, -1);
  // Two of them already pass what 64 bits can count.
  for (int source = 0; source < 2; ++source) {
    auto* memory = ReZev::OpenMemoryStream(image.data(), uint32_t(image.size()));
    int consumed = 0;
    EXPECT_EQ(ReZev::AddSreamSound(settings, {ReZev::GetMemoryStreamOps(), memory}, 0, sound,
                                   ReZev::kSoundLoadMemoryImage, &consumed),
              0)
        << source;
    (void)ReZev::MemoryStreamClose(memory);  // the stream is let go either way
  }
  EXPECT_EQ(ReZev::GetSoundHandle(sound)->source_count, 2);
  EXPECT_EQ(ReZev::GetSoundMemTotalSamples(sound), INT64_MAX);
}

TEST_F(SoundStream, ASourceDecodedAtOnceStreamsTheWaveOfItsPcm) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=0.5' -c:a libvorbis tone.ogg");
  const auto ogg = test::ReadFile("tone.ogg");
  const auto reference = sound_test::OpenedSound(ogg).Whole();
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const HandleValue sound = CreateSoundHandle(0, 0);
  auto* memory = OpenMemoryStream(ogg.data(), uint32_t(ogg.size()));
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  int consumed = 0;
  ASSERT_EQ(AddSreamSound(settings, {GetMemoryStreamOps(), memory}, 0, sound, 0, &consumed), 0);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
  EXPECT_EQ(consumed, 1);
  SOUNDHANDLE& record = *GetSoundHandle(sound);
  EXPECT_EQ(record.sources[0].kind, 0);
  EXPECT_EQ(record.sources[0].decoder.kind, SoundDecoderKind::Wave);  // Nothing is left to decode while it plays.
  EXPECT_EQ(GetSoundMemTotalSamples(sound), int64_t(reference.size() / 2));
  test::Bytes streamed(reference.size());
  EXPECT_EQ(DecodeSound(record.sources[0].decoder, streamed.data(), int64_t(streamed.size())),
            int64_t(reference.size()));
  EXPECT_EQ(streamed, reference);

  const auto junk = test::ToBytes("OggS but not really a sound");
  memory = OpenMemoryStream(junk.data(), uint32_t(junk.size()));
  const HandleValue damaged = CreateSoundHandle(0, 0);
  EXPECT_EQ(AddSreamSound(settings, {GetMemoryStreamOps(), memory}, 0, damaged, 0, &consumed), -1);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
  EXPECT_EQ(GetSoundHandle(damaged)->source_count, 0);
}

}  // namespace
}  // namespace ReZev

namespace {

TEST_F(SoundStream, PlaysStopsSeeksAndDeletesWhileTheServiceThreadStreamsNeverHang) {
  // The service thread refills every stream each 10 ms under the sound lock; the main thread plays, stops,
  // seeks and deletes the same streams at any moment of a refill, from a file and from memory.
  const ::test::HangGuard guard{std::chrono::seconds(120), "streams handled while they stream"};
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=2' -c:a libvorbis long.ogg");
  ASSERT_TRUE(ReZev::GetSoundOutputState().service_thread_state == ReZev::kSoundServiceRunning);
  std::mt19937 random{11};
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  EXPECT_EQ(ReZev::SetSoundCreateKind(2), 0);
  for (int round = 0; round < 20; ++round) {
    const ReZev::HandleValue sounds[] = {Load("long.ogg"), ReZev::LoadBackgroundSoundMem("long.ogg")};
    for (const auto sound : sounds) {
      ASSERT_NE(sound, -1);
      ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop), 0);
    }
    for (int step = 0; step < 40; ++step) {
      const auto sound = sounds[below(2)];
      switch (below(4)) {
        case 0:
          EXPECT_EQ(ReZev::StopSoundMemPlay(sound), 0);
          break;
        case 1:
          EXPECT_EQ(ReZev::SetSoundMemPlayTimeMs(below(2000), sound), 0);
          break;
        case 2:
          // Continuing a stream that plays is refused; only the wait matters here.
          (void)ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop, below(2));
          break;
        default:
          break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(below(3000)));
    }
    // Deleted in mid-play, one of them while the other still streams.
    for (const auto sound : sounds) EXPECT_EQ(ReZev::DeleteHandle(sound), 0);
  }
  const auto last = Load("long.ogg");
  ASSERT_EQ(ReZev::PlaySoundMemByType(last, ReZev::kPlayBackground), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(last), 1) << "streams still play afterwards";
}

}  // namespace

namespace ReZev {
namespace {

TEST_F(SoundStream, ALoopEndAtOrBeforeTheLoopStartIsNoEndAndTheLoopRunsToTheEndOfTheData) {
  // A loop end that leaves no loop area would jump back with nothing to play: every refill would write nothing,
  // and the ring would go round with what it held. Such an end counts as none: the sound runs on to the end of its
  // data and loops back to the loop start from there.
  constexpr int kFrames = 30000;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  for (const auto& [start, end] : {std::pair{20000, 10000}, std::pair{15000, 15000}}) {
    const auto image = RampWave(kFrames);
    const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
    ASSERT_NE(sound, -1);
    ASSERT_EQ(SetSoundMemLoopStartSample(start, sound), 0);
    ASSERT_EQ(SetSoundMemLoopEndSample(end, sound), 0);
    SteppedOutput output;
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
    const int total = kFrames + 3 * (kFrames - start) + 1000;
    const auto heard = output.Pull(total);
    for (int i = 0; i < total; ++i) {
      const int source = i < kFrames ? i : start + (i - kFrames) % (kFrames - start);
      ASSERT_EQ(heard[size_t(i)], source - 15000) << "loop " << start << ".." << end << ", output frame " << i;
    }
    EXPECT_EQ(DeleteHandle(sound), 0);
  }
}

/// Seeks of the data under a stream fail while this is set, as on a file that can no longer be read.
bool g_seeks_fail = false;
int FailingSeek(void* stream, int64_t offset, int origin) {
  return g_seeks_fail ? -1 : GetMemoryStreamOps().Seek(stream, offset, origin);
}

TEST_F(SoundStream, ALoopWhoseJumpBackBringsNoDataEndsInSilenceInsteadOfPlayingTheRingAgain) {
  // Once playing, the file cannot be sought: every jump back, to a loop start or to the start of the sound, finds
  // the decoder at its end. The ring would go round with what it held, the position counting on past the sound.
  constexpr int kFrames = 100;
  const auto image = RampWave(kFrames);
  for (const int loop_start : {50, -1}) {
    SCOPED_TRACE(::testing::Message() << "loop start " << loop_start);
    MemoryStream* memory = OpenMemoryStream(image.data(), uint32_t(image.size()));
    StreamOps ops = GetMemoryStreamOps();
    ops.Seek = FailingSeek;
    g_seeks_fail = false;
    const HandleValue sound = CreateSoundHandle(0, 0);
    ASSERT_NE(sound, -1);
    SOUNDLOADSETTINGS settings;
    FillSoundLoadSettings(settings);
    int consumed = 0;
    ASSERT_EQ(AddSreamSound(settings, {ops, memory}, 0, sound, kSoundLoadFileStream, &consumed), 0);
    if (loop_start >= 0) {
      ASSERT_EQ(SetSoundMemLoopStartSample(loop_start, sound), 0);
    }
    SteppedOutput output;
    g_seeks_fail = true;
    ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
    const auto heard = output.Pull(20000);
    g_seeks_fail = false;
    for (int i = 0; i < int(heard.size()); ++i) {
      ASSERT_EQ(heard[size_t(i)], i < kFrames ? i - 15000 : 0) << "output frame " << i;
    }
    EXPECT_EQ(CheckSoundMemPlaying(sound), 0);
    EXPECT_EQ(GetSoundMemCurrentPosition(sound), 0);
    EXPECT_EQ(DeleteHandle(sound), 0);
    (void)MemoryStreamClose(memory);  // the handle that read it is gone
  }
}

TEST_F(SoundStream, ALoopStartMovedWhileAShortAreaIsQueuedKeepsThePositionInsideTheSound) {
  // A ten-frame area at the end of the sound lies queued many times over when the loop start moves back to make a
  // longer one, still shorter than a refill's step. The passes already queued come from the old start; told from
  // the new one, the position would run up to a pass of the new area beyond the old start, past the sound's end.
  constexpr int kFrames = 30000, kOldStart = 29990, kNewStart = 29000;
  EXPECT_EQ(SetSoundCreateKind(2), 0);
  const auto image = RampWave(kFrames);
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  ASSERT_EQ(SetSoundMemLoopStartSample(kOldStart, sound), 0);
  SteppedOutput output;
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
  (void)output.Pull(kFrames + 1000);
  ASSERT_EQ(SetSoundMemLoopStartSample(kNewStart, sound), 0);
  for (int n = 0; n < 200; ++n) {
    (void)output.Pull(1);
    const int64_t position = GetSoundMemCurrentPosition(sound) / 2;
    ASSERT_GE(position, kNewStart) << "period " << n;
    ASSERT_LT(position, kFrames) << "period " << n;
  }
  // Settled, the new area plays and the position follows it.
  const auto period = output.Pull(1);
  EXPECT_GE(period.back() + 15000, kNewStart);
  EXPECT_EQ(GetSoundMemCurrentPosition(sound) / 2,
            kNewStart + (period.back() + 15000 + 1 - kNewStart) % (kFrames - kNewStart));
  EXPECT_EQ(DeleteHandle(sound), 0);
}

}  // namespace
}  // namespace ReZev
