/*
 * Feeds sound files held in memory to a MediaReader and compares the 16-bit samples it returns
 * with ffmpeg's own decoding or with values computed from frame and channel. The table of codings
 * drives both the straight decode and the seek test, and ffmpeg must be there to make their
 * inputs. Every raw reference goes through the same file name, so it is read into memory before
 * the next one is made. The remaining tests cover channel layouts, sound inside movies, refused
 * input and a source that fails midway.
 */
#include "platform/media/media_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/files.h"
#include "support/tone.h"
#include "tests/platform/media/memory_source.h"

namespace platform::media {
namespace {

// Together with kSeconds this gives 44100 frames per fixture. The seek test's targets depend on
// it: the furthest, 40000, plus its 2048 frames ends at 42048, still inside the sound.
constexpr int kRate = 22050;
constexpr int kSeconds = 2;

// No container is passed to ffmpeg, so the extension of `file` chooses it. That is how the same
// MP3 encoder yields both a bare stream and one inside a WAVE file.
struct Coding {
  const char* name;
  const char* file;
  const char* encoder;  // ffmpeg output options
  int channels;
  int tolerance;      // largest difference from the reference decoder, in 16-bit steps
  int durationSlack;  // frames by which the stated length may pass the source's: codings pad their last block
};

// ADPCM, A-law and mu-law decode by integer rules, so they match exactly; MP3 and AAC decode in floating
// point, and only the last rounding step may differ.
const Coding kCodings[] = {
    {"pcm", "pcm.wav", "-c:a pcm_s16le", 2, 0, 0},
    {"ms-adpcm", "msadpcm.wav", "-c:a adpcm_ms", 2, 0, 1012},
    {"ima-adpcm", "imaadpcm.wav", "-c:a adpcm_ima_wav", 1, 0, 1017},
    {"a-law", "alaw.wav", "-c:a pcm_alaw", 2, 0, 0},
    {"mu-law", "mulaw.wav", "-c:a pcm_mulaw", 1, 0, 0},
    {"mp3", "sound.mp3", "-c:a libmp3lame -b:a 128k", 2, 1, 3000},
    {"mp2", "sound.mp2", "-c:a mp2 -b:a 96k", 2, 1, 3000},
    {"mp3-in-wave", "mp3.wav", "-c:a libmp3lame -b:a 128k", 2, 1, 3000},
    {"aac-in-mp4", "sound.mp4", "-c:a aac -b:a 128k", 2, 1, 3000},
};

// Two tones, a different one on each side, encoded by ffmpeg; `reference` is ffmpeg's own decoding of it.
struct Fixture {
  test::Bytes file;
  std::vector<int16_t> reference;
};

// The bar in the expression separates the channels. The right side differs in both pitch and
// level, so swapped or mixed channels cannot match the reference.
Fixture MakeFixture(const Coding& coding) {
  const std::string channels = coding.channels == 2 ? "sin(2*PI*440*t)*0.6|sin(2*PI*660*t)*0.3" : "sin(2*PI*440*t)*0.6";
  test::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'aevalsrc=" + channels +
                   ":s=" + std::to_string(kRate) + ":d=" + std::to_string(kSeconds) + "' " + coding.encoder + " " +
                   coding.file);
  // With no rate or channel options the raw output keeps the file's own, interleaved and without a
  // header, so frame f of channel c is sample f * channels + c.
  test::RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -i ") + coding.file + " -f s16le reference.raw");
  return {test::ReadFile(coding.file), test::ReadInt16Samples("reference.raw")};
}

// Reads until the end or a failure. The checks inside are EXPECTs because gtest's ASSERTs cannot
// be used in a function that returns a value; the break on a negative count is what ends the loop
// after a failure.
std::vector<int16_t> ReadAll(MediaReader& reader, size_t chunkBytes = 4000) {
  std::vector<int16_t> samples;
  std::vector<std::byte> chunk(chunkBytes);
  while (true) {
    const int64_t bytes = reader.ReadAudio(chunk);
    EXPECT_GE(bytes, 0);
    if (bytes <= 0) break;
    // A read must end on a whole frame even when the buffer does not: six channels take 12 bytes a
    // frame, so at most 3996 of the default 4000 can be filled.
    EXPECT_EQ(bytes % reader.Audio().BlockAlign(), 0);
    const size_t start = samples.size();
    samples.resize(start + size_t(bytes) / 2);
    std::memcpy(samples.data() + start, chunk.data(), size_t(bytes));
  }
  return samples;
}

// Compares only the length both have and gives 0 when either is empty, so callers must check the
// sizes themselves.
int LargestDifference(std::span<const int16_t> actual, std::span<const int16_t> expected) {
  int largest = 0;
  for (size_t index = 0; index < std::min(actual.size(), expected.size()); ++index)
    largest = std::max(largest, std::abs(int(actual[index]) - int(expected[index])));
  return largest;
}

TEST(MediaReader, DecodesEachCodingAsTheReferenceDecoderDoes) {
  for (const Coding& coding : kCodings) {
    const Fixture fixture = MakeFixture(coding);
    MemorySource source{fixture.file};
    std::string error;
    const auto reader = MediaReader::Open(source, &error);
    ASSERT_TRUE(reader) << coding.name << ": " << error;
    EXPECT_EQ(reader->Audio().rate, kRate) << coding.name;
    EXPECT_EQ(reader->Audio().channels, coding.channels) << coding.name;
    EXPECT_GE(reader->DurationFrames(), kRate * kSeconds - coding.durationSlack) << coding.name;
    EXPECT_LE(reader->DurationFrames(), kRate * kSeconds + coding.durationSlack) << coding.name;

    // 777 frames a read, 3108 bytes in stereo, does not line up with codec blocks such as AAC's
    // 1024 frames, so decoded blocks have to be carried over from one read to the next.
    const auto decoded = ReadAll(*reader, coding.channels * 2 * 777);
    EXPECT_EQ(decoded.size(), fixture.reference.size()) << coding.name;
    EXPECT_LE(LargestDifference(decoded, fixture.reference), coding.tolerance) << coding.name;
    EXPECT_EQ(reader->Position(), int64_t(decoded.size()) / coding.channels) << coding.name;
    std::byte tooSmall[1];
    // One byte cannot hold even a mono frame. The answer has to be -1, since 0 would look like the
    // end of the sound.
    EXPECT_EQ(reader->ReadAudio(tooSmall), -1) << coding.name;
    // The tones are really there, at their level: the decoding is not silence matched with silence.
    const auto left = test::ChannelOf(std::span<const int16_t>{decoded}, coding.channels, 0);
    // Skips the first 4096 frames, where a coding may still be settling. The range searched holds
    // both 440 and 660 Hz, so the right side's tone turning up on the left would be noticed.
    EXPECT_NEAR(test::DominantFrequency(std::span{left}.subspan(4096, 4096), kRate, 300, 800), 440, 0.5);
    EXPECT_NEAR(test::Rms(std::span{left}.subspan(4096, 8192)), 0.6 / std::sqrt(2.0), 0.03) << coding.name;
  }
}

// A WAVE file of the extensible kind, written field by field: `channels` channels placed by `mask`, 32-bit integers
// or 64-bit floats, whose 16-bit value at frame i of channel c is 1000 x (c + 1) + i.
test::Bytes ExtensibleWave(int channels, uint32_t mask, bool is_float, int frames) {
  const int bytes = is_float ? 8 : 4;
  test::Bytes out;
  // Writes the lowest byte first, as RIFF wants: put(0xFFFE, 2) appends FE, then FF.
  const auto put = [&out](uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(std::byte(value >> (8 * i)));
  };
  const auto text = [&out](const char* four) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte(four[i]));
  };
  const uint32_t data = uint32_t(frames * channels * bytes);
  text("RIFF");
  // The RIFF size counts all that follows it: "WAVE", the format chunk with its 8-byte header, and
  // the data chunk with its own. For 3000 frames of quad that is 60 + 48000 = 48060.
  put(4 + 8 + 40 + 8 + data, 4);
  text("WAVE");
  text("fmt ");
  put(40, 4);
  put(0xFFFE, 2);
  put(uint64_t(channels), 2);
  put(kRate, 4);
  put(uint64_t(kRate * channels * bytes), 4);
  put(uint64_t(channels * bytes), 2);
  put(uint64_t(bytes * 8), 2);
  // The size of the extension: 2 bytes of valid bits, 4 of mask and 16 of sub-format. With the 18
  // bytes up to here it makes the 40 stated above.
  put(22, 2);
  put(uint64_t(bytes * 8), 2);
  put(mask, 4);
  put(is_float ? 3 : 1, 4);  // the sub-format: PCM or IEEE float, then the common tail of its identifier
  for (const int byte : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
    put(uint64_t(byte), 1);
  text("data");
  put(data, 4);
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The largest value, 6000 + 2999 = 8999, fits in 16 bits, and within a frame each channel
      // differs from the next by 1000, so a swap shows.
      const int value = 1000 * (c + 1) + i;
      if (is_float) {
        const double sample = value / 32768.0;
        uint64_t raw = 0;
        std::memcpy(&raw, &sample, 8);
        put(raw, 8);
      } else {
        // The value fills the upper half and the lower half is zero, so narrowing to 16 bits loses
        // nothing and the test can ask for equality. Dividing by 32768 is likewise exact in a
        // double.
        put(uint32_t(value) << 16, 4);
      }
    }
  }
  return out;
}

TEST(MediaReader, PassesEveryChannelThroughAsTheFileHasIt) {
  struct Case {
    const char* name;
    int channels;
    uint32_t mask;
    bool is_float;
  };
  // Each mask has as many bits set as there are channels. The last case has two channels but no
  // front pair, so treating it as ordinary stereo by remixing would change the samples.
  const Case cases[] = {
      {"quad, 32-bit", 4, 0x33, false},
      {"5.1, 64-bit float", 6, 0x3F, true},
      {"the back pair alone", 2, 0x30, false},
  };
  constexpr int kFrames = 3000;
  for (const auto& [name, channels, mask, is_float] : cases) {
    const test::Bytes file = ExtensibleWave(channels, mask, is_float, kFrames);
    MemorySource source{file};
    std::string error;
    const auto reader = MediaReader::Open(source, &error);
    ASSERT_TRUE(reader) << name << ": " << error;
    ASSERT_EQ(reader->Audio().channels, channels) << name;
    const auto decoded = ReadAll(*reader);
    ASSERT_EQ(decoded.size(), size_t(kFrames * channels)) << name;
    for (int i = 0; i < kFrames; ++i)
      for (int c = 0; c < channels; ++c)
        ASSERT_EQ(decoded[size_t(i * channels + c)], 1000 * (c + 1) + i) << name << " frame " << i << " channel " << c;
  }
}

TEST(MediaReader, SeeksToAFrameAndGoesOnAsTheReferenceDecodesThere) {
  for (const Coding& coding : kCodings) {
    const Fixture fixture = MakeFixture(coding);
    MemorySource source{fixture.file};
    const auto reader = MediaReader::Open(source);
    ASSERT_TRUE(reader) << coding.name;
    const size_t channels = size_t(coding.channels);
    // Forward, backward, to the start, and forward again after reading a little.
    for (const int64_t frame : {30001, 12345, 0, 777, 40000, 3}) {
      ASSERT_TRUE(reader->SeekAudio(frame)) << coding.name << " to " << frame;
      EXPECT_EQ(reader->Position(), frame) << coding.name;
      std::vector<int16_t> piece(2048 * channels);
      ASSERT_EQ(reader->ReadAudio(std::as_writable_bytes(std::span{piece})), int64_t(piece.size() * 2));
      // The reference is indexed by sample, not frame: frame 12345 in stereo starts at sample
      // 24690.
      const auto expected = std::span{fixture.reference}.subspan(size_t(frame) * channels, piece.size());
      EXPECT_LE(LargestDifference(piece, expected), coding.tolerance) << coding.name << " at " << frame;
    }
    // Past the end: nothing more to read.
    ASSERT_TRUE(reader->SeekAudio(10 * kRate * kSeconds)) << coding.name;
    std::vector<std::byte> chunk(4096);
    // Seeking to frame 441000, ten times the length, succeeds; the end shows only here, as 0 and
    // not as a failure. A negative frame is refused by the seek itself.
    EXPECT_EQ(reader->ReadAudio(chunk), 0) << coding.name;
    EXPECT_FALSE(reader->SeekAudio(-1));
  }
}

TEST(MediaReader, TakesAMoviesSoundAndJumpsFarIntoIt) {
  struct Movie {
    const char* file;
    const char* coding;
    int tolerance;
  };
  const Movie movies[] = {
      {"movie.mp4", "-c:v mpeg4 -c:a aac -b:a 96k", 2},
      {"movie.avi", "-c:v mpeg4 -c:a libmp3lame -b:a 128k", 2},
      {"movie.mpg", "-c:v mpeg1video -c:a mp2 -b:a 192k", 2},
  };
  for (const auto& [file, coding, tolerance] : movies) {
    // Thirty seconds of small pictures with a tone that rises each second, so that a jump to the wrong
    // second shows as the wrong tone.
    test::RunCommand(
        std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=30 ") +
        "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*(300+20*floor(t))*t):s=48000:d=30' " + coding + " -shortest " + file);
    // Maps the sound alone, so the raw file holds no pictures. It is mono, which lets the frame
    // number serve directly as the sample index below.
    test::RunCommand(std::string("ffmpeg -nostdin -loglevel error -y -i ") + file + " -map 0:a -f s16le reference.raw");
    const auto reference = test::ReadInt16Samples("reference.raw");
    MemorySource source{test::ReadFile(file)};
    const auto reader = MediaReader::Open(source);
    ASSERT_TRUE(reader) << file;
    EXPECT_EQ(reader->Audio().rate, 48000) << file;
    EXPECT_EQ(reader->Audio().channels, 1) << file;
    // Far forward, far back, near the end and near the start again.
    for (const int64_t frame : {1200000, 300001, 1400000, 5000}) {
      // Frame 1200000 is second 25, where the tone is 800 Hz; frame 300001 falls in second 6, at
      // 420 Hz.
      ASSERT_TRUE(reader->SeekAudio(frame)) << file << " to " << frame;
      EXPECT_EQ(reader->Position(), frame);
      std::vector<int16_t> piece(4096);
      ASSERT_EQ(reader->ReadAudio(std::as_writable_bytes(std::span{piece})), int64_t(piece.size() * 2));
      EXPECT_LE(LargestDifference(piece, std::span{reference}.subspan(size_t(frame), piece.size())), tolerance)
          << file << " at " << frame;
    }
  }
}

TEST(MediaReader, RefusesDataItDoesNotKnowAndListsThatNameOtherFiles) {
  // Puts pcm.wav on disk before the lists name it, so that they are not refused merely because the
  // file they point to is absent.
  const Fixture wave = MakeFixture(kCodings[0]);
  test::WriteFile("list.ffconcat", "ffconcat version 1.0\nfile 'pcm.wav'\n");
  test::WriteFile("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\npcm.wav\n#EXT-X-ENDLIST\n");
  for (const char* name : {"list.ffconcat", "list.m3u8"}) {
    MemorySource source{test::ReadFile(name)};
    std::string error;
    EXPECT_FALSE(MediaReader::Open(source, &error)) << name;
    EXPECT_FALSE(error.empty());
  }
  MemorySource noise{test::Bytes(5000, std::byte{0x5A})};
  EXPECT_FALSE(MediaReader::Open(noise));
  MemorySource empty{{}};
  EXPECT_FALSE(MediaReader::Open(empty));
  // A wave file cut inside its header.
  MemorySource cut{test::Bytes(wave.file.begin(), wave.file.begin() + 30)};
  // Thirty bytes cover the 12 of the RIFF header, 8 of the first chunk's header and 10 of its
  // body, so the format is never complete.
  EXPECT_FALSE(MediaReader::Open(cut));
}

TEST(MediaReader, ReportsASourceThatFailsMidwayAsAFailureNotAnEnd) {
  const Fixture fixture = MakeFixture(kCodings[0]);
  // Half of a PCM file lies well past its short header, so opening succeeds and some sound is read
  // before the failure.
  MemorySource source{fixture.file, /*failAfter=*/int64_t(fixture.file.size() / 2)};
  const auto reader = MediaReader::Open(source);
  ASSERT_TRUE(reader);
  std::vector<std::byte> chunk(8192);
  int64_t result = 0, total = 0;
  while ((result = reader->ReadAudio(chunk)) > 0) total += result;
  // `result` keeps the value that ended the loop: 0 would mean the failure was passed off as a
  // normal end.
  EXPECT_EQ(result, -1);
  EXPECT_GT(total, 0);
  EXPECT_LT(total, int64_t(fixture.reference.size() * 2));
}

}  // namespace
}  // namespace platform::media
