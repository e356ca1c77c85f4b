#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "decoder_fixture.h"
#include "support/files.h"

namespace {

using sound_test::Ffmpeg;
using sound_test::FfmpegDecode;
using sound_test::MaxDifference;
using sound_test::OpenedSound;
using sound_test::Samples16;

constexpr auto kTwoTones = "-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=1' ";
// libvorbis and ffmpeg's own Vorbis decoder round their last step differently.
constexpr int kVorbisTolerance = 4;
// opusfile and ffmpeg's Opus decoder differ in float detail.
constexpr int kOpusTolerance = 32;
// After a seek the decoders start from different states, which converge within the pre-roll.
constexpr double kOpusSeekSignalToNoise = 30;
// ffmpeg's Vorbis decoder leaves out up to half a short block at the end, which the stream's last granule keeps.
constexpr size_t kVorbisShortTail = 128;

/// Vorbis output of `frames` frames that agrees with ffmpeg's decoding wherever that has samples.
void ExpectLikeFfmpegVorbis(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t frames,
                            int channels) {
  ASSERT_EQ(ours.size(), frames * channels);
  EXPECT_GE(reference.size(), ours.size() - kVorbisShortTail * channels);
  EXPECT_LE(MaxDifference(ours, reference), kVorbisTolerance);
}

double SignalToNoise(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
    signal += double(reference[i]) * reference[i];
    noise += double(ours[i] - reference[i]) * (ours[i] - reference[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(VorbisDecoder, AgreesWithFfmpegFromTheStartAndAfterASeek) {
  Ffmpeg(std::string(kTwoTones) + "-c:a libvorbis -q:a 4 tone.ogg");
  const auto reference = Samples16(FfmpegDecode("tone.ogg"));
  OpenedSound sound{test::ReadFile("tone.ogg")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::Vorbis);
  EXPECT_EQ(sound.Decoder().output_format.nSamplesPerSec, 44100u);
  EXPECT_EQ(sound.Decoder().output_format.nChannels, 2);
  EXPECT_EQ(ReZev::GetSoundDecoderOutputSize(sound.Decoder()), 44100 * 4);
  ExpectLikeFfmpegVorbis(Samples16(sound.Whole()), reference, 44100, 2);

  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 30001), 0);
  ExpectLikeFfmpegVorbis(Samples16(sound.ReadAll()), {reference.begin() + 30001 * 2, reference.end()}, 44100 - 30001,
                         2);

  // The reader that tests the stream before it opens it gives the same sound, and refuses what is not Vorbis.
  OpenedSound tested{test::ReadFile("tone.ogg"), 0, 2, 1};
  ASSERT_TRUE(tested.Ok());
  EXPECT_EQ(tested.Decoder().kind, ReZev::SoundDecoderKind::Vorbis);
  ExpectLikeFfmpegVorbis(Samples16(tested.Whole()), reference, 44100, 2);
  EXPECT_FALSE(OpenedSound(test::ToBytes("OggS but nothing more"), ~0x02, 2, 1).Ok());
}

TEST(VorbisDecoder, GivesUnsignedEightBitsWhenAskedForOneByte) {
  Ffmpeg(std::string(kTwoTones) + "-c:a libvorbis tone.ogg");
  const auto reference = FfmpegDecode("tone.ogg", "u8");
  OpenedSound sound{test::ReadFile("tone.ogg"), 0, 1};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().output_format.wBitsPerSample, 8);
  EXPECT_EQ(sound.Decoder().output_format.nBlockAlign, 2);
  const auto whole = sound.Whole();
  ASSERT_EQ(whole.size(), 44100u * 2);
  int worst = 0;
  for (size_t i = 0; i < std::min(whole.size(), reference.size()); ++i) {
    worst = std::max(worst, std::abs(std::to_integer<int>(whole[i]) - std::to_integer<int>(reference[i])));
  }
  EXPECT_LE(worst, 1);
}

TEST(VorbisDecoder, ReadsTheLoopAreaFromItsComments) {
  struct Case {
    std::string tags;
    int64_t start, end;  // -2: the end of the stream.
  };
  const Case cases[] = {
      {"-metadata LOOPSTART=1000 -metadata LOOPLENGTH=500", 1000, 1500},
      {"-metadata LOOPSTART=1000", 1000, -2},
      {"-metadata LOOPLENGTH=500", 0, 500},
      {"-metadata LOOPLENGTH=0", -1, -1},
      {"-metadata 'LOOPSTART= +250' -metadata LOOPLENGTH=50", 250, 300},
      {"-metadata LOOPSTART=-5 -metadata LOOPLENGTH=70", 0, 70},
      // The library's decimal reader gives -1 for 256 digits or more: a negative start.
      {"-metadata LOOPSTART=1" + std::string(299, '0') + " -metadata LOOPLENGTH=70", 0, 70},
      {"", -1, -1},
  };
  for (const auto& c : cases) {
    Ffmpeg(std::string(kTwoTones) + "-c:a libvorbis " + c.tags + " tagged.ogg");
    OpenedSound sound{test::ReadFile("tagged.ogg")};
    ASSERT_TRUE(sound.Ok()) << c.tags;
    int64_t start = 0, end = 0;
    EXPECT_EQ(ReZev::GetSoundDecoderLoopArea(sound.Decoder(), &start, &end), c.start >= 0 ? 0 : -1) << c.tags;
    EXPECT_EQ(start, c.start) << c.tags;
    EXPECT_EQ(end, c.end == -2 ? 44100 : c.end) << c.tags;
  }
}

TEST(VorbisDecoder, TheLaterOfTwoLoopStartsWins) {
  // ffmpeg keeps one value per key, so the comment block is built by the Vorbis tools' own library via Python.
  Ffmpeg(std::string(kTwoTones) + "-c:a libvorbis -metadata LOOPSTART=10 -metadata LOOPXTART=20 -metadata " +
         "LOOPLENGTH=5 twice.ogg");
  // Same length keys: renaming the second one in place keeps every page checksum but the one that holds it, so the
  // checksum is fixed up after.
  test::RunPython(R"(
import struct
data = bytearray(open('twice.ogg', 'rb').read())
i = data.find(b'LOOPXTART=')
data[i:i + 9] = b'LOOPSTART'
# Recompute the CRC of the page that holds the comment.
page = data.rfind(b'OggS', 0, i)
segments = data[page + 26]
size = 27 + segments + sum(data[page + 27:page + 27 + segments])
data[page + 22:page + 26] = b'\0\0\0\0'
crc = 0
for b in data[page:page + size]:
    crc ^= b << 24
    for _ in range(8):
        crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
data[page + 22:page + 26] = struct.pack('<I', crc)
open('twice.ogg', 'wb').write(data)
)");
  OpenedSound sound{test::ReadFile("twice.ogg")};
  ASSERT_TRUE(sound.Ok());
  int64_t start = 0, end = 0;
  ASSERT_EQ(ReZev::GetSoundDecoderLoopArea(sound.Decoder(), &start, &end), 0);
  EXPECT_EQ(start, 20);
  EXPECT_EQ(end, 25);
}

TEST(VorbisDecoder, RefusesARateThatNoSoundsFormatCanHold) {
  // Stereo 16-bit output: four bytes a frame. The rate lies in the identification header, on the first page.
  Ffmpeg(std::string(kTwoTones) + "-c:a libvorbis fast.ogg");
  for (const uint32_t rate : {(1u << 30) - 1, 1u << 30, 3'000'000'000u}) {
    test::RunPython(R"(
import struct
data = bytearray(open('fast.ogg', 'rb').read())
segments = data[26]
packet = 27 + segments
assert data[packet:packet + 7] == b'\x01vorbis'
data[packet + 12:packet + 16] = struct.pack('<I', )" +
                    std::to_string(rate) + R"()
size = packet + sum(data[27:27 + segments])
data[22:26] = b'\0\0\0\0'
crc = 0
for b in data[:size]:
    crc ^= b << 24
    for _ in range(8):
        crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
data[22:26] = struct.pack('<I', crc)
open('fast_rate.ogg', 'wb').write(data)
)");
    OpenedSound sound{test::ReadFile("fast_rate.ogg"), ~0x02};  // The Vorbis decoder alone.
    if (rate > UINT32_MAX / 4) {
      EXPECT_FALSE(sound.Ok()) << rate;
      continue;
    }
    ASSERT_TRUE(sound.Ok()) << rate;
    EXPECT_EQ(sound.Decoder().output_format.nSamplesPerSec, rate);
    EXPECT_EQ(uint64_t{sound.Decoder().output_format.nAvgBytesPerSec}, uint64_t{rate} * 4);
  }
}

TEST(VorbisDecoder, OpensTheSoundOfATheoraMovie) {
  Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=10:duration=1 " + std::string(kTwoTones) +
         "-c:v libtheora -c:a libvorbis movie.ogv");
  const auto reference = Samples16(FfmpegDecode("movie.ogv", "s16le", "-vn"));
  OpenedSound sound{test::ReadFile("movie.ogv"), -3};  // As the movie player opens it.
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::Vorbis);
  ExpectLikeFfmpegVorbis(Samples16(sound.Whole()), reference, 44100, 2);
}

TEST(OpusDecoder, DecodesAtFortyEightKilohertzWhateverTheHeaderNames) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=16000:d=1' -c:a libopus -b:a 64k tone.opus");
  const auto reference = Samples16(FfmpegDecode("tone.opus"));
  OpenedSound sound{test::ReadFile("tone.opus")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::Opus);
  EXPECT_EQ(sound.Decoder().output_format.nSamplesPerSec, 48000u);
  EXPECT_EQ(sound.Decoder().output_format.nChannels, 1);
  const auto whole = Samples16(sound.Whole());
  ASSERT_EQ(whole.size(), reference.size());
  EXPECT_LE(MaxDifference(whole, reference), kOpusTolerance);

  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 24000), 0);
  const auto tail = Samples16(sound.ReadAll());
  ASSERT_EQ(tail.size(), reference.size() - 24000);
  EXPECT_GE(SignalToNoise(tail, {reference.begin() + 24000, reference.end()}), kOpusSeekSignalToNoise);
}

}  // namespace
