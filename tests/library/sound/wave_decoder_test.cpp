/*
 * Checks the decoder that reads plain wave files: which headers it accepts, what samples it gives,
 * where it finds loop points and how it seeks. Ordinary files come from ffmpeg, whose own decoding
 * is the reference; unusual or broken ones are put together by a Python script in BuildWave. A
 * test writes a file to the working directory, reads it back into memory and opens it as an
 * OpenedSound, so each file must be written before it is read. Most tests skip the other decoders,
 * so that a refused file fails to open and is not picked up elsewhere.
 */
#include <gtest/gtest.h>

#include <string>

#include "decoder_fixture.h"
#include "support/files.h"

namespace {

using sound_test::Ffmpeg;
using sound_test::FfmpegDecode;
using sound_test::OpenedSound;

// Bits 1 to 6 are set and bit 0, the wave reader's, is clear: a set bit skips a decoder.
constexpr int kWaveOnly = 0x7E;  // Every decoder but the wave reader skipped.
// Left and right differ in pitch and loudness, so swapped channels would change the bytes. The
// half second holds 11025 frames. The trailing space lets callers append their options directly.
constexpr auto kTwoTones = "-f lavfi -i 'aevalsrc=0.8*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=22050:d=0.5' ";

struct PcmLayout {
  const char* codec;
  const char* raw;  // ffmpeg's name of the same samples.
  const char* muxer_options;
  int bits;
};

constexpr PcmLayout kPcmLayouts[] = {
    {"pcm_u8", "u8", "", 8},
    {"pcm_s16le", "s16le", "", 16},
    {"pcm_s24le", "s24le", "", 24},  // Written as an extensible format record.
    {"pcm_s16le", "s16le", "-rf64 always", 16},
    {"pcm_s24le", "s24le", "-rf64 always", 24},
};

TEST(WaveDecoder, DecodesIntegerPcmExactlyAsFfmpegDoes) {
  for (const auto& layout : kPcmLayouts) {
    Ffmpeg(std::string(kTwoTones) + "-c:a " + layout.codec + " " + layout.muxer_options + " tone.wav");
    const auto reference = FfmpegDecode("tone.wav", layout.raw);
    OpenedSound sound{test::ReadFile("tone.wav"), kWaveOnly};
    ASSERT_TRUE(sound.Ok()) << layout.codec << ' ' << layout.muxer_options;
    const auto& format = sound.Decoder().output_format;
    // The output is described as plain PCM even when the file carries an extensible format record.
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.wBitsPerSample, layout.bits);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(ReZev::GetSoundDecoderOutputSize(sound.Decoder()), int64_t(reference.size()));
    EXPECT_EQ(sound.Whole(), reference) << layout.codec << ' ' << layout.muxer_options;

    // After a seek the data goes on from that frame.
    const int block = format.nBlockAlign;
    // Seeks count frames, not bytes: with 24-bit stereo, frame 7001 begins at byte 42006 of the
    // reference. The seek goes backwards, as the whole sound has been read before it.
    ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 7001), 0);
    const auto tail = sound.ReadAll();
    EXPECT_EQ(tail, test::Bytes(reference.begin() + 7001 * block, reference.end())) << layout.codec;
    EXPECT_EQ(ReZev::IsSoundDecoderAtEnd(sound.Decoder()), 1);
  }
}

TEST(WaveDecoder, TurnsFloatIntoTruncatedClampedSixteenBits) {
  // Peaks of 1.5 pass full scale on both sides.
  Ffmpeg("-f lavfi -i 'aevalsrc=1.5*sin(2*PI*300*t)|0.3*sin(2*PI*500*t):s=8000:d=0.4' -c:a pcm_f32le float.wav");
  const auto floats = FfmpegDecode("float.wav", "f32le");
  test::WriteFile("floats.raw", floats);
  // Works out the expected samples separately from the decoder. Truncation goes towards zero, so
  // -0.3 gives -9830, not -9831, and a peak of 1.5 would be 49152 and is held to 32767.
  const auto expected = test::RunPython(R"(
import math, struct, sys
data = open('floats.raw', 'rb').read()
out = bytearray()
for (s,) in struct.iter_unpack('<f', data):
    out += struct.pack('<h', max(-32768, min(32767, math.trunc(s * 32768))))
open('expected.raw', 'wb').write(out)
)");
  const auto reference = test::ReadFile("expected.raw");
  OpenedSound sound{test::ReadFile("float.wav"), kWaveOnly};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().output_format.wBitsPerSample, 16);
  // Two channels of two bytes each; the float frames in the file take 8 bytes.
  EXPECT_EQ(sound.Decoder().output_format.nBlockAlign, 4);
  EXPECT_EQ(sound.Whole(), reference);

  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 1234), 0);
  // Byte 4936 is where frame 1234 starts, and 400 bytes are 100 frames.
  EXPECT_EQ(sound.Read(400), test::Bytes(reference.begin() + 1234 * 4, reference.begin() + 1234 * 4 + 400));
}

// A mono 16-bit wave file written field by field, with chunks placed as asked.
std::string BuildWave(const std::string& fields) {
  // The given lines run after the defaults and before the chunks are built, so they can replace
  // any of these variables. By default the data is 4000 samples, 8000 bytes, with sample i holding
  // i * 7. Setting data_size changes the number in the data chunk's header but not the bytes that
  // follow, so a header can claim more than the file holds. The result is left in built.wav, which
  // the caller then reads.
  return test::RunPython(R"(
import struct, sys
def chunk(name, body):
    return name + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')
channels, rate, block, bits, fmt_size = 1, 8000, 2, 16, 16
data = b''.join(struct.pack('<h', i * 7) for i in range(4000))
data_size = None
smpl_before = smpl_after = None
rf64 = False  # The data's size in a "ds64" chunk, the data chunk's own field marked.
)" + fields + R"(
fmt = struct.pack('<HHIIHH', 1, channels, rate, (rate * block) & 0xFFFFFFFF, block, bits) + b'\0' * (fmt_size - 16)
body = b'WAVE'
if rf64: body += chunk(b'ds64', struct.pack('<QQQI', 0, len(data), len(data) // block, 0))
body += chunk(b'fmt ', fmt)
if smpl_before is not None: body += chunk(b'smpl', smpl_before)
data_chunk = chunk(b'data', data)
if rf64: data_size = 0xFFFFFFFF
if data_size is not None: data_chunk = b'data' + struct.pack('<I', data_size) + data
body += data_chunk
if smpl_after is not None: body += chunk(b'smpl', smpl_after)
riff_size = 0xFFFFFFFF if rf64 else len(body)
open('built.wav', 'wb').write((b'RF64' if rf64 else b'RIFF') + struct.pack('<I', riff_size) + body)
)");
}

// Returns a Python expression, not bytes. Nine header words, 36 bytes with a loop count of 1, come
// before the loop's fields. The slice applies to the 16 bytes of the second pack alone, and zeros
// fill the rest: a size of 60 adds 8 and 59 adds 7, one byte short of a whole loop.
std::string SampleChunk(int size, int start, int end) {
  return "struct.pack('<9I', 0, 0, 0, 60, 0, 0, 0, 1, 0) + struct.pack('<IIII', 0, 0, " + std::to_string(start) + ", " +
         std::to_string(end) + ")[:" + std::to_string(size) + "] + b'\\0' * max(0, " + std::to_string(size) + " - 52)";
}

TEST(WaveDecoder, TakesTheFirstLoopOfASampleChunkOnEitherSideOfTheData) {
  struct Case {
    std::string fields;
    int64_t start, end;
  };
  // With a sample chunk on both sides, the one after the data wins: 5 and 6, not 10 and 20.
  const Case cases[] = {
      {"smpl_after = " + SampleChunk(60, 1000, 3000), 1000, 3000},
      {"smpl_before = " + SampleChunk(60, 10, 20), 10, 20},
      {"smpl_after = " + SampleChunk(60, 5, 6) + "\nsmpl_before = " + SampleChunk(60, 10, 20), 5, 6},
      {"smpl_after = " + SampleChunk(59, 1000, 3000), -1, -1},  // Too short to hold a loop.
      // RF64: the data chunk skipped by the size its "ds64" chunk gives.
      {"rf64 = True\nsmpl_after = " + SampleChunk(60, 1000, 3000), 1000, 3000},
      {"rf64 = True\nsmpl_after = " + SampleChunk(60, 5, 6) + "\nsmpl_before = " + SampleChunk(60, 10, 20), 5, 6},
      {"", -1, -1},
  };
  for (const auto& c : cases) {
    BuildWave(c.fields);
    OpenedSound sound{test::ReadFile("built.wav"), kWaveOnly};
    ASSERT_TRUE(sound.Ok()) << c.fields;
    // Starting from 0 shows that the call writes -1 to both when there is no loop.
    int64_t start = 0, end = 0;
    EXPECT_EQ(ReZev::GetSoundDecoderLoopArea(sound.Decoder(), &start, &end), c.start < 0 ? -1 : 0) << c.fields;
    EXPECT_EQ(start, c.start) << c.fields;
    EXPECT_EQ(end, c.end) << c.fields;
    // A sample chunk in either place must not shift or shorten the sound: all 4000 frames still
    // come out.
    EXPECT_EQ(sound.ReadAll().size(), 8000u) << c.fields;
  }
}

TEST(WaveDecoder, RefusesHeadersThatCannotDescribeTheData) {
  const char* cases[] = {
      "channels = 0", "rate = 0", "block = 0",
      "rate = 0xFFFFFFF0",  // A second of it would not fit a 32-bit count of bytes.
      // One byte a frame fits that count, but no rate of a sound's int frequency does.
      "rate = 0x80000000\nblock = 1\nbits = 8", "rate = 0xEE6B2800\nblock = 1\nbits = 8",
      // An 18-byte record gives its bits as they stand.
      "fmt_size = 18\nblock = 3", "fmt_size = 18\nbits = 12",
      "fmt_size = 16\nblock = 1\nchannels = 2",  // A 16-byte record derives zero bits.
      "bits = 32\nblock = 4",                    // Wider than the mixer reads.
  };
  // 0xFFFFFFF0 frames of 2 bytes pass the 32-bit limit at once. 0x80000000 is one above the
  // largest int, and 0xEE6B2800 is 4000000000. For a 16-byte record, block 1 over 2 channels is 0
  // in whole numbers, hence zero bits.
  for (const char* fields : cases) {
    BuildWave(fields);
    OpenedSound sound{test::ReadFile("built.wav"), kWaveOnly};
    EXPECT_FALSE(sound.Ok()) << fields;
  }
}

TEST(WaveDecoder, HoldsADataSizeThatClaimsTooMuchToTheStream) {
  // The claims range from nearly 4 GB down to a single byte too many. In each case the size must
  // come from the 8000 bytes really there.
  for (const char* size : {"0x7FFFFFF0", "0xFFFFFFFF", "8001"}) {
    BuildWave(std::string("data_size = ") + size);
    OpenedSound sound{test::ReadFile("built.wav"), kWaveOnly};
    ASSERT_TRUE(sound.Ok()) << size;
    EXPECT_EQ(ReZev::GetSoundDecoderOutputSize(sound.Decoder()), 8000) << size;
    const auto whole = sound.Whole();
    ASSERT_EQ(whole.size(), 8000u) << size;
    // The last sample is 27993, so the data is complete and still aligned at its end.
    EXPECT_EQ(sound_test::Samples16(whole)[3999], 3999 * 7);
  }
}

TEST(WaveDecoder, AHeaderOfManyChannelsAtAHighRateTakesABoundedStepBuffer) {
  // A second of 22000 one-byte channels at 192 kHz would be 4 GB; the file holds only five frames.
  struct Case {
    const char* fields;
    size_t frame_bytes;  // Of the decoded output.
  };
  const Case cases[] = {
      {"channels, rate, block, bits, fmt_size = 22000, 192000, 22000, 8, 18\n"
       "data = bytes(range(256)) * 512",
       22000},
      {"channels, rate, block, bits, fmt_size = 2, 192000, 4, 16, 18\ndata = bytes(range(256)) * 512", 4},
  };
  for (const auto& c : cases) {
    BuildWave(c.fields);
    OpenedSound sound{test::ReadFile("built.wav"), kWaveOnly};
    ASSERT_TRUE(sound.Ok()) << c.fields;
    EXPECT_LE(sound.Decoder().buffer_size, int64_t{8} << 20) << c.fields;
    const auto whole = sound.Whole();
    // Rounds 131072 bytes down to whole frames: 5 frames of 22000 make 110000 bytes, while 4-byte
    // frames use them all.
    ASSERT_EQ(whole.size(), 256u * 512 / c.frame_bytes * c.frame_bytes) << c.fields;
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], std::byte(i % 256)) << c.fields << ' ' << i;
  }
}

TEST(WaveDecoder, LeavesWiderSamplesToTheMediaReader) {
  for (const char* codec : {"pcm_s32le", "pcm_f64le"}) {
    Ffmpeg(std::string(kTwoTones) + "-c:a " + codec + " wide.wav");
    // The wave reader alone refuses the file. Opened again with no decoder skipped, it goes to the
    // reader for compressed waves, which gives 16 bits.
    EXPECT_FALSE(OpenedSound(test::ReadFile("wide.wav"), kWaveOnly).Ok()) << codec;
    OpenedSound sound{test::ReadFile("wide.wav")};
    ASSERT_TRUE(sound.Ok()) << codec;
    EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::CompressedWave);
    EXPECT_EQ(sound.Decoder().output_format.wBitsPerSample, 16);
    EXPECT_EQ(sound.ReadAll(), FfmpegDecode("wide.wav")) << codec;
  }
}

}  // namespace
