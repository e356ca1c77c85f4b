/*
 * Encodes short tones with ffmpeg, decodes them through the library and compares the result with
 * ffmpeg's own decoding, mostly sample for sample. The decoder's kind tells which back end took a
 * file, and skip flags push the same file on to a later one. Two wrappers around a memory stream,
 * one failing reads and one counting bytes, show how the decoder retries, rebuilds its reader and
 * saves work on a jump back. Settings shared by the whole program, such as the message step and
 * the byte source maker, are put back at the end of the test that changes them. MP3 frame headers
 * are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "decoder_fixture.h"
#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/movie/byte_stream.h"
#include "library/sound/sound_decoder_internal.h"
#include "support/files.h"

namespace {

using sound_test::Ffmpeg;
using sound_test::FfmpegDecode;
using sound_test::MaxDifference;
using sound_test::OpenedSound;
using sound_test::Samples16;

// A decoder started at a seek has not seen the frame before it, whose overlap ffmpeg's run from the start keeps.
constexpr int kAacSeekTolerance = 32;
// One second of stereo at 44100 Hz, with a different pitch and loudness in each channel so that
// swapped or mixed channels show up. As 16-bit samples that is 44100 * 4 = 176400 bytes. The space
// at the end lets the output options follow directly.
constexpr auto kTone = "-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=1' ";

TEST(MediaDecoder, DecodesAdpcmWaveAsFfmpegDoesAlsoAfterASeek) {
  Ffmpeg(std::string(kTone) + "-c:a adpcm_ms adpcm.wav");
  const auto reference = FfmpegDecode("adpcm.wav");
  OpenedSound sound{test::ReadFile("adpcm.wav")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::CompressedWave);
  EXPECT_EQ(sound.Whole(), reference);
  // Seeks count frames while the reference is in bytes: at four bytes a frame, the rest starts at
  // byte 80000.
  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 20000), 0);
  EXPECT_EQ(sound.ReadAll(), test::Bytes(reference.begin() + 20000 * 4, reference.end()));
}

TEST(MediaDecoder, HandsOutWholeFramesOfAnyChannelCount) {
  for (const int channels : {1, 2, 3, 6}) {
    // The source has 32-bit samples but the output is 16-bit, hence two bytes per channel in the
    // block size below.
    Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=8000:duration=0.3' -ac " + std::to_string(channels) +
           " -c:a pcm_s32le wide.wav");
    OpenedSound sound{test::ReadFile("wide.wav")};
    ASSERT_TRUE(sound.Ok()) << channels;
    const int64_t block = channels * 2;
    // The buffer is 4096 rounded up to whole frames, so that no frame is split between two fills.
    // One and two channels give 4096, three give 683 * 6 = 4098 and six give 342 * 12 = 4104.
    EXPECT_EQ(sound.Decoder().buffer_size, (4096 + block - 1) / block * block) << channels;  // At least 4096.
    EXPECT_EQ(sound.ReadAll(), FfmpegDecode("wide.wav")) << channels;
  }
}

TEST(MediaDecoder, RefusesARateWhoseBytesPerSecondPassThirtyTwoBits) {
  // Stereo 16-bit output: four bytes a frame, so 2^30 frames a second would be 2^32 bytes.
  Ffmpeg(std::string(kTone) + "-c:a adpcm_ms adpcm.wav");
  // The first rate is the largest that fits: (2^30 - 1) * 4 = 2^32 - 4. The next one would wrap to
  // 0 in a 32-bit field.
  for (const uint32_t rate : {(1u << 30) - 1, 1u << 30, 0x7FFFFFFFu}) {
    // Bytes 24 to 27 hold the sample rate: 12 bytes of RIFF header, 8 of chunk header, then the
    // format tag and the channel count at 2 bytes each.
    test::RunPython("import struct\nd = bytearray(open('adpcm.wav', 'rb').read())\nd[24:28] = struct.pack('<I', " +
                    std::to_string(rate) + ")\nopen('fast.wav', 'wb').write(d)\n");
    OpenedSound sound{test::ReadFile("fast.wav")};
    if (rate > UINT32_MAX / 4) {
      EXPECT_FALSE(sound.Ok()) << rate;
      continue;
    }
    ASSERT_TRUE(sound.Ok()) << rate;
    const auto& format = sound.Decoder().output_format;
    EXPECT_EQ(format.nSamplesPerSec, rate);
    // The product is taken in 64 bits, so a wrapped field could not agree with an expectation
    // wrapped the same way.
    EXPECT_EQ(uint64_t{format.nAvgBytesPerSec}, uint64_t{rate} * 4);
  }
}

TEST(MediaDecoder, TakesCodedWaveWithABroadcastChunkBeforeItsFormat) {
  Ffmpeg(std::string(kTone) + "-c:a adpcm_ms adpcm.wav");
  // The extra chunk goes between the WAVE mark and the format chunk. Its 7 bytes are followed by a
  // pad byte that the size does not count, because RIFF chunks start at even offsets; a parser
  // that ignored it would look for the format one byte too early. The RIFF size is written anew
  // for the longer body.
  test::RunPython(R"(
import struct
data = open('adpcm.wav', 'rb').read()
bext = b'bext' + struct.pack('<I', 7) + b'station' + b'\0'
body = data[8:12] + bext + data[12:]
open('broadcast.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)");
  OpenedSound sound{test::ReadFile("broadcast.wav")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::CompressedWave);
  EXPECT_EQ(sound.Whole(), FfmpegDecode("adpcm.wav"));
}

TEST(MediaDecoder, DecodesTaggedMp3WithoutTheTagsAndCountsItsFrames) {
  // This puts an ID3v2 tag in front of the audio and an ID3v1 tag behind it, so both ends of the
  // file hold bytes that are not frames.
  Ffmpeg(std::string(kTone) + "-c:a libmp3lame -b:a 128k -id3v2_version 3 -write_id3v1 1 -metadata title=Field " +
         "-metadata artist=Someone tagged.mp3");
  const auto reference = Samples16(FfmpegDecode("tagged.mp3"));
  OpenedSound sound{test::ReadFile("tagged.mp3")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::CompressedWave);
  EXPECT_EQ(sound.Decoder().output_format.nSamplesPerSec, 44100u);
  // Every frame counts 1152 samples: the whole frames that hold one second, with the encoder's frame of
  // information in front.
  const int64_t frames = ReZev::GetSoundDecoderOutputSize(sound.Decoder()) / 4;
  EXPECT_EQ(frames % 1152, 0);
  EXPECT_GE(frames, 44100);
  const auto whole = Samples16(sound.Whole());
  // MaxDifference looks only at the samples both sides have, so the sizes have to be compared
  // first or a short result would pass.
  ASSERT_EQ(whole.size(), reference.size());
  EXPECT_EQ(MaxDifference(whole, reference), 0);

  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 22050), 0);
  const auto tail = Samples16(sound.ReadAll());
  // The vectors hold single samples, two per stereo frame, so 22050 frames take 44100 entries off
  // the reference.
  EXPECT_EQ(tail.size(), reference.size() - 22050 * 2);
  EXPECT_EQ(MaxDifference(tail, {reference.begin() + 22050 * 2, reference.end()}), 0);
}

TEST(MediaDecoder, OneMp3GivesFfmpegsPcmThroughTheFrameScanTheFilterGraphAndTheReader) {
  Ffmpeg(std::string(kTone) + "-c:a libmp3lame -b:a 128k song.mp3");
  const auto reference = Samples16(FfmpegDecode("song.mp3"));
  using Kind = ReZev::SoundDecoderKind;
  // Each path skips the decoders that took the file before it: with no flags the frame scan gets
  // it, without that and kSkipMp3's decoder the filter graph, and without the graph the media
  // reader.
  const int before_graph = ReZev::kSkipCompressedWave | ReZev::kSkipMp3;
  const struct {
    int skip;
    Kind kind;
  } kPaths[] = {{0, Kind::CompressedWave},
                {before_graph, Kind::WholeMp3},
                {before_graph | ReZev::kSkipWholeMp3, Kind::MediaReader}};
  for (const auto& [skip, kind] : kPaths) {
    SCOPED_TRACE(static_cast<int>(kind));
    OpenedSound sound{test::ReadFile("song.mp3"), skip};
    ASSERT_TRUE(sound.Ok());
    EXPECT_EQ(sound.Decoder().kind, kind);
    const auto whole = Samples16(sound.Whole());
    ASSERT_EQ(whole.size(), reference.size());
    EXPECT_EQ(MaxDifference(whole, reference), 0);
    ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 30000), 0);
    const auto tail = Samples16(sound.ReadAll());
    ASSERT_EQ(tail.size(), reference.size() - 30000 * 2);
    EXPECT_EQ(MaxDifference(tail, {reference.begin() + 30000 * 2, reference.end()}), 0);
  }
}

TEST(MediaDecoder, TheFilterGraphStopsWhenTheProgramIsToldToEnd) {
  Ffmpeg(std::string(kTone) + "-c:a libmp3lame -b:a 128k song.mp3");
  ASSERT_EQ(ReZev::InitASyncLoad(ReZev::GetCurrentThreadIdApi()), 0);
  // Static, so that the step below can count without capturing anything.
  static int steps = 0;
  ReZev::SetASyncLoadMessageStep([] {
    ++steps;
    return -1;  // The window was closed.
  });
  // With these three skipped the graph is left to take the MP3, and no other decoder can make the
  // open succeed after the graph gives up.
  const int only_graph = ReZev::kSkipCompressedWave | ReZev::kSkipMp3 | ReZev::kSkipMediaReader;
  // The graph does its conversion during the open, so the step must be installed before this line,
  // and its -1 turns into a failed open.
  OpenedSound sound{test::ReadFile("song.mp3"), only_graph};
  EXPECT_FALSE(sound.Ok());
  EXPECT_EQ(steps, 1) << "the graph's wait ran the message step once and gave up";
  // The logged text says that the program ended in the middle of the MP3 conversion.
  EXPECT_NE(test::ReadText("Log.txt").find("MP3変換の途中でソフトが終了しました"), std::string::npos);
  // The step would otherwise stay installed and end the waits of later tests too.
  ReZev::SetASyncLoadMessageStep(nullptr);
  (void)ReZev::TermASyncLoad();  // clean-up: the loader was set up above
}

TEST(MediaDecoder, TheFilterGraphRefusesWhatIsNoMpegAudio) {
  Ffmpeg(std::string(kTone) + "-c:a adpcm_ms adpcm.wav");
  // The input is a WAVE file this time, so the WAVE reader is skipped as well, along with those
  // for Vorbis and Opus.
  const int only_graph = ReZev::kSkipWave | ReZev::kSkipVorbis | ReZev::kSkipOpus | ReZev::kSkipCompressedWave |
                         ReZev::kSkipMp3 | ReZev::kSkipMediaReader;
  OpenedSound sound{test::ReadFile("adpcm.wav"), only_graph};
  EXPECT_FALSE(sound.Ok());
}

TEST(MediaDecoder, HandsMp3WhoseChannelsChangeToTheFilterGraph) {
  // Both halves share the 44100 Hz rate and differ in channel count. Leaving out the encoder's
  // information frame means that no such frame ends up in the middle of the joined file.
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=44100:duration=0.5' -c:a libmp3lame -write_xing 0 mono.mp3");
  Ffmpeg(std::string(kTone) + "-c:a libmp3lame -write_xing 0 stereo.mp3");
  auto both = test::ReadFile("mono.mp3");
  const auto stereo = test::ReadFile("stereo.mp3");
  both.insert(both.end(), stereo.begin(), stereo.end());
  OpenedSound sound{both};
  ASSERT_TRUE(sound.Ok());
  // An MP3 with one format throughout opens as CompressedWave; the change from mono to stereo has
  // to move this one to the graph. No reference is compared, only that some sound comes out.
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::WholeMp3);
  EXPECT_FALSE(sound.ReadAll().empty());
}

TEST(MediaDecoder, DecodesAacInMp4AsFfmpegDoesAlsoAfterASeek) {
  Ffmpeg(std::string(kTone) + "-c:a aac -b:a 128k tone.m4a");
  const auto reference = Samples16(FfmpegDecode("tone.m4a"));
  OpenedSound sound{test::ReadFile("tone.m4a")};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::MediaReader);
  // The container names the length, one second; ffmpeg's own decoding goes on into the encoder's padding.
  const auto whole = Samples16(sound.Whole());
  ASSERT_EQ(whole.size(), 44100u * 2);
  ASSERT_GE(reference.size(), whole.size());
  EXPECT_EQ(MaxDifference(whole, reference), 0);
  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 30000), 0);
  const auto tail = Samples16(sound.ReadAll());
  // 14100 frames are left after the seek, which is 28200 samples.
  ASSERT_EQ(tail.size(), (44100u - 30000) * 2);
  // The reference tail also holds the padding after the first second; MaxDifference stops at the
  // shorter side, so that part is not compared.
  EXPECT_LE(MaxDifference(tail, {reference.begin() + 30000 * 2, reference.end()}), kAacSeekTolerance);
}

// Outside the test because the maker below is a lambda without captures.
int byte_sources_made = 0;

TEST(MediaDecoder, AnyContainerIsReadThroughTheLentByteStreamAndWithoutOneIsRefused) {
  Ffmpeg(std::string(kTone) + "-c:a aac -b:a 128k tone.m4a");
  const auto reference = Samples16(FfmpegDecode("tone.m4a"));
  ReZev::SetMediaByteSourceMaker([](const ReZev::StreamSource& stream, int64_t length, bool close_stream) {
    ++byte_sources_made;
    return ReZev::MakeByteStreamSource(stream, length, close_stream);
  });
  {
    OpenedSound sound{test::ReadFile("tone.m4a")};
    ASSERT_TRUE(sound.Ok());
    EXPECT_EQ(sound.Decoder().kind, ReZev::SoundDecoderKind::MediaReader);
    // Opening a sound asks the maker for exactly one source.
    EXPECT_EQ(byte_sources_made, 1);
    const auto whole = Samples16(sound.Whole());
    ASSERT_EQ(whole.size(), 44100u * 2);
    EXPECT_EQ(MaxDifference(whole, reference), 0);
  }
  ReZev::SetMediaByteSourceMaker(nullptr);
  EXPECT_FALSE(OpenedSound{test::ReadFile("tone.m4a")}.Ok()) << "no byte stream, no media reader";
  // Later tests open AAC files as well and need the maker back.
  ReZev::SetMediaByteSourceMaker(ReZev::MakeByteStreamSource);
}

// A memory stream whose reads fail while they reach past `fail_from`, `failures` times (-1: for good).
struct FailingStream {
  // Not owned: the test that opened the memory stream closes it after the decoder.
  ReZev::MemoryStream* memory;
  int64_t fail_from;
  // At 0 every read goes through, which is how the tests let the open succeed before they arm the
  // failure.
  int failures;
};

size_t FailingRead(void* into, size_t size, size_t count, void* stream) {
  auto& failing = *static_cast<FailingStream*>(stream);
  // The end of the read decides, not its start. With fail_from 1000 and the position at 900, a
  // read of 100 bytes passes and one of 101 gets nothing, with the position left where it was.
  const int64_t end = ReZev::MemoryStreamTell(failing.memory) + int64_t(size * count);
  if (failing.failures != 0 && end > failing.fail_from) {
    // Only a positive count runs down; -1 stays as it is and fails for good.
    if (failing.failures > 0) --failing.failures;
    return 0;
  }
  return ReZev::MemoryStreamRead(into, size, count, failing.memory);
}

// The last two entries do nothing and return 0, so the memory stream stays open whatever the
// decoder calls.
constexpr ReZev::StreamOps kFailingOps{
    [](void* s) { return ReZev::MemoryStreamTell(static_cast<FailingStream*>(s)->memory); },
    [](void* s, int64_t offset, int origin) {
      return ReZev::MemoryStreamSeek(static_cast<FailingStream*>(s)->memory, offset, origin);
    },
    FailingRead,
    [](void* s) { return ReZev::MemoryStreamEof(static_cast<FailingStream*>(s)->memory); },
    [](void*) { return 0; },
    [](void*) { return 0; },
};

TEST(MediaDecoder, RetriesAFailedReadOnceAndThenEnds) {
  // Long enough that the reader cannot have taken it all in at the open.
  constexpr int kSeconds = 10;
  Ffmpeg("-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=10' -c:a aac -b:a 128k tone.m4a");
  const auto image = test::ReadFile("tone.m4a");
  const auto reference = FfmpegDecode("tone.m4a");
  struct Case {
    int failures;
    bool complete;
  };
  // One failure must be covered by the retry, with nothing lost from the sound; a lasting one must
  // end it early.
  for (const auto& c : {Case{1, true}, Case{-1, false}}) {
    FailingStream failing{ReZev::OpenMemoryStream(image.data(), uint32_t(image.size())), int64_t(image.size()) / 2, 0};
    ReZev::SOUNDCONV decoder{};
    ASSERT_EQ(ReZev::OpenSoundDecoder(decoder, {kFailingOps, &failing}), 0);
    ASSERT_EQ(decoder.kind, ReZev::SoundDecoderKind::MediaReader);
    failing.failures = c.failures;
    // Asking for 4096 bytes more than the reference makes a single call run into the end, so
    // at_end can be checked straight after it.
    test::Bytes out(reference.size() + 4096);
    out.resize(size_t(ReZev::DecodeSound(decoder, out.data(), int64_t(out.size()))));
    EXPECT_EQ(decoder.at_end, 1);
    if (c.complete) {
      ASSERT_EQ(out.size(), 44100u * 4 * kSeconds);
      EXPECT_EQ(MaxDifference(Samples16(out), Samples16(reference)), 0);
    } else {
      EXPECT_LT(out.size(), 44100u * 4 * kSeconds);
      // What came out before the failure must be an exact beginning of the sound, with no gap or
      // noise at the cut.
      EXPECT_EQ(out, test::Bytes(reference.begin(), reference.begin() + out.size()));
    }
    EXPECT_EQ(ReZev::CloseSoundDecoder(decoder), 0);
    (void)ReZev::MemoryStreamClose(failing.memory);  // the stream is let go either way
  }
}

TEST(MediaDecoder, ASoundWhoseReaderCouldNotBeRebuiltKeepsItsLengthAndTriesAgainAfterASeek) {
  // The file's index lies at its end, so with every read past the middle failing not even a fresh reader opens.
  Ffmpeg("-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t):s=44100:d=10' -c:a aac -b:a 128k tone.m4a");
  const auto image = test::ReadFile("tone.m4a");
  FailingStream failing{ReZev::OpenMemoryStream(image.data(), uint32_t(image.size())), int64_t(image.size()) / 2, 0};
  ReZev::SOUNDCONV decoder{};
  ASSERT_EQ(ReZev::OpenSoundDecoder(decoder, {kFailingOps, &failing}), 0);
  ASSERT_EQ(decoder.kind, ReZev::SoundDecoderKind::MediaReader);
  const int64_t length = ReZev::GetSoundDecoderOutputSize(decoder);
  // One channel of 16-bit samples: 882000 bytes for ten seconds.
  EXPECT_EQ(length, 44100 * 2 * 10);
  failing.failures = -1;
  test::Bytes out(size_t(length) + 4096);
  const int64_t first = ReZev::DecodeSound(decoder, out.data(), int64_t(out.size()));
  EXPECT_LT(first, length);
  EXPECT_EQ(decoder.at_end, 1);
  EXPECT_EQ(ReZev::GetSoundDecoderOutputSize(decoder), length) << "the length is the file's, not the reader's";

  // Back at the start the reader is built again; while the stream still fails nothing more comes, and once it
  // reads again the sound plays from there.
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, 0), 0);
  // The seek itself reports success although the stream still fails; the failure shows only as an
  // empty read.
  EXPECT_EQ(ReZev::DecodeSound(decoder, out.data(), 4096), 0);
  failing.failures = 0;
  // Seeking again is what starts the new attempt. Frame 44100 is one second in, well inside the
  // sound.
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, 44100), 0);
  EXPECT_EQ(ReZev::DecodeSound(decoder, out.data(), 4096), 4096);
  EXPECT_EQ(ReZev::CloseSoundDecoder(decoder), 0);
  (void)ReZev::MemoryStreamClose(failing.memory);  // the stream is let go either way
}

TEST(MediaDecoder, AnMp3WhoseStreamFailedOnceDecodesAgainFromTheStartAfterASeek) {
  // A looping sound seeks back to its start at its end: a read that failed once ends the pass, not every later one.
  Ffmpeg("-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t):s=44100:d=10' -c:a libmp3lame -b:a 128k tone.mp3");
  const auto image = test::ReadFile("tone.mp3");
  const auto reference = Samples16(FfmpegDecode("tone.mp3"));
  FailingStream failing{ReZev::OpenMemoryStream(image.data(), uint32_t(image.size())), int64_t(image.size()) / 2, 0};
  ReZev::SOUNDCONV decoder{};
  ASSERT_EQ(ReZev::OpenSoundDecoder(decoder, {kFailingOps, &failing}), 0);
  ASSERT_EQ(decoder.kind, ReZev::SoundDecoderKind::CompressedWave);
  const auto read_all = [&] {
    test::Bytes out(reference.size() * 2 + 4096);
    out.resize(size_t(ReZev::DecodeSound(decoder, out.data(), int64_t(out.size()))));
    return Samples16(out);
  };
  // Unlike the AAC reader, this path does not make up for a single failed read: the pass ends
  // short. The count is then back at 0, so the second pass meets no failure.
  failing.failures = 1;
  EXPECT_LT(read_all().size(), reference.size());
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, 0), 0);
  const auto again = read_all();
  ASSERT_EQ(again.size(), reference.size());
  EXPECT_EQ(MaxDifference(again, reference), 0);
  EXPECT_EQ(ReZev::CloseSoundDecoder(decoder), 0);
  (void)ReZev::MemoryStreamClose(failing.memory);  // the stream is let go either way
}

// A memory stream that counts the bytes read from it.
struct CountingStream {
  ReZev::MemoryStream* memory;
  int64_t read;
};

constexpr ReZev::StreamOps kCountingOps{
    [](void* s) { return ReZev::MemoryStreamTell(static_cast<CountingStream*>(s)->memory); },
    [](void* s, int64_t offset, int origin) {
      return ReZev::MemoryStreamSeek(static_cast<CountingStream*>(s)->memory, offset, origin);
    },
    [](void* into, size_t size, size_t count, void* s) {
      auto& counting = *static_cast<CountingStream*>(s);
      const size_t got = ReZev::MemoryStreamRead(into, size, count, counting.memory);
      // Adds what was really delivered, items times item size. Bytes read twice count twice, so
      // going over the file again shows in the total.
      counting.read += int64_t(got * size);
      return got;
    },
    [](void* s) { return ReZev::MemoryStreamEof(static_cast<CountingStream*>(s)->memory); },
    [](void*) { return 0; },
    [](void*) { return 0; },
};

TEST(MediaDecoder, AJumpBackToTheLoopStartGoesOnFromTheSnapshotWithoutDecodingFromTheStart) {
  constexpr int64_t kLoop = 15 * 44100;  // frames, of 20 seconds
  Ffmpeg(
      "-f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.4*sin(2*PI*550*t):s=44100:d=20' -c:a libmp3lame -b:a 128k "
      "loop.mp3");
  const auto image = test::ReadFile("loop.mp3");
  const auto reference = Samples16(FfmpegDecode("loop.mp3"));
  // The loop starts at frame 661500, which is sample 1323000 of the stereo reference; five seconds
  // follow it.
  const std::vector<int16_t> from_loop(reference.begin() + kLoop * 2, reference.end());
  CountingStream counting{ReZev::OpenMemoryStream(image.data(), uint32_t(image.size())), 0};
  ReZev::SOUNDCONV decoder{};
  ASSERT_EQ(ReZev::OpenSoundDecoder(decoder, {kCountingOps, &counting}), 0);
  ASSERT_EQ(decoder.kind, ReZev::SoundDecoderKind::CompressedWave);
  // Set before the first pass, because the very first jump back is already expected to be cheap.
  ASSERT_EQ(ReZev::SetSoundDecoderLoopPosition(decoder, kLoop), 0);
  const auto read_all = [&] {
    test::Bytes out(reference.size() * 2 + 4096);
    out.resize(size_t(ReZev::DecodeSound(decoder, out.data(), int64_t(out.size()))));
    return Samples16(out);
  };
  ASSERT_EQ(read_all().size(), reference.size());
  // The first jump back reads a small part of the file, not the fifteen seconds before the loop start (three
  // quarters of it).
  counting.read = 0;
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, kLoop), 0);
  // At 128 kbit/s the 20 seconds take about 320000 bytes, so the limit is near 16000, about one
  // second of sound. Decoding from the start would read some 240000.
  EXPECT_LT(counting.read, int64_t(image.size()) / 20);
  // The five seconds after it: the new snapshot makes one piece a step, as the main reader does, so the two read
  // about a quarter of the file each (with what the readers look ahead), not the whole of it.
  counting.read = 0;
  auto played = read_all();
  EXPECT_LT(counting.read, int64_t(image.size()));
  ASSERT_EQ(played.size(), from_loop.size());
  EXPECT_EQ(MaxDifference(played, from_loop), 0);
  // The second jump back goes on from where that snapshot stands, short of the loop start.
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, kLoop), 0);
  // This pass follows a jump served by a snapshot made during looping, not during the first pass,
  // and must still match sample for sample.
  played = read_all();
  ASSERT_EQ(played.size(), from_loop.size());
  EXPECT_EQ(MaxDifference(played, from_loop), 0);
  // A jump before the loop start still plays from there.
  ASSERT_EQ(ReZev::SeekSoundDecoder(decoder, 44100), 0);
  const auto early = read_all();
  // From one second in, the full 19 seconds up to the end must come, past the loop start without a
  // break.
  ASSERT_EQ(early.size(), reference.size() - 44100 * 2);
  EXPECT_EQ(MaxDifference(early, {reference.begin() + 44100 * 2, reference.end()}), 0);
  EXPECT_EQ(ReZev::CloseSoundDecoder(decoder), 0);
  (void)ReZev::MemoryStreamClose(counting.memory);  // the stream is let go either way
}

TEST(Mp3FrameHeader, ReadsTheFieldsOfEachVersionAndLayer) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    // Version and layer are the raw two-bit codes of the header: version 3 is MPEG-1, 2 is MPEG-2
    // and 0 is MPEG-2.5, while layer 1 means Layer III and 3 means Layer I. Bit rates are in
    // kbit/s and size is in bytes.
    int result, version, layer, bit_rate, rate, channels, samples, size;
  };
  const Case cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 0, 3, 1, 128, 44100, 2, 1152, 417},  // MPEG-1 Layer III, joint stereo
      {{0xFF, 0xFB, 0x92, 0xC4}, 0, 3, 1, 128, 44100, 1, 1152, 418},  // padded, mono
      {{0xFF, 0xF3, 0x84, 0x44}, 0, 2, 1, 64, 24000, 2, 576, 192},    // MPEG-2 Layer III
      {{0xFF, 0xE3, 0x48, 0xC0}, 0, 0, 1, 32, 8000, 1, 576, 288},     // MPEG-2.5 Layer III
      {{0xFF, 0xFD, 0x84, 0x00}, 0, 3, 2, 128, 48000, 2, 1152, 384},  // MPEG-1 Layer II
      {{0xFF, 0xFF, 0x18, 0x00}, 0, 3, 3, 32, 32000, 2, 384, 48},     // MPEG-1 Layer I
      {{0xFF, 0xEB, 0x90, 0x00}, -1},                                 // reserved version
      {{0xFF, 0xF9, 0x90, 0x00}, -1},                                 // reserved layer
      {{0xFF, 0xFB, 0xF0, 0x00}, -1},                                 // bit-rate index 15
      {{0xFF, 0xFB, 0x9C, 0x00}, -1},                                 // rate index 3
      {{0xFF, 0xD0, 0x90, 0x00}, -2},                                 // no sync
      {{0xFE, 0xFB, 0x90, 0x00}, -2},
  };
  for (const auto& c : cases) {
    ReZev::Mp3Frame frame{};
    const auto bytes = std::as_bytes(std::span{c.bytes});
    ASSERT_EQ(ReZev::ParseMp3FrameHeader(bytes.first<4>(), frame), c.result)
        << int(c.bytes[1]) << ' ' << int(c.bytes[2]);
    // For a refused header only the result is checked; the other fields of such a case are left at
    // zero and expect nothing.
    if (c.result != 0) continue;
    EXPECT_EQ(frame.version, c.version);
    EXPECT_EQ(frame.layer, c.layer);
    EXPECT_EQ(frame.bit_rate, c.bit_rate);
    EXPECT_EQ(frame.rate, c.rate);
    EXPECT_EQ(frame.channels, c.channels);
    EXPECT_EQ(frame.samples, c.samples);
    EXPECT_EQ(frame.size, c.size) << int(c.bytes[1]) << ' ' << int(c.bytes[2]);
  }
}

}  // namespace
