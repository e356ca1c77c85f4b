/*
 * Decodes short tones written by ffmpeg and checks which formats open, how positions and sizes are
 * counted, and what seeking, reaching the end and closing do. In most tests Ffmpeg writes a file,
 * test::ReadFile loads its bytes, OpenedSound opens them, and its Decoder() goes to the library
 * calls. Seek and loop calls take sample frames, while output_position, loop_position and sizes
 * are output bytes, so the expected numbers depend on the frame size: 2 bytes in 16-bit mono, 4 in
 * stereo.
 */
#include "library/sound/sound_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decoder_fixture.h"
#include "library/base/memory.h"
#include "support/files.h"

namespace {

using sound_test::Ffmpeg;
using sound_test::OpenedSound;

// 8000 frames a second for 0.25 seconds make 2000 frames, which is 4000 bytes as 16-bit mono and
// 8000 as stereo.
constexpr auto kTone = "-f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=0.25' ";
// Long enough for the sound to lie on more than one page of an Ogg file.
constexpr auto kLongTone = "-f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=3' ";

TEST(SoundDecoder, MovieSkipFlagsTakeOggVorbisAlone) {
  Ffmpeg(std::string(kTone) + "-c:a libvorbis tone.ogg");
  Ffmpeg(std::string(kTone) + "-c:a pcm_s16le tone.wav");
  Ffmpeg(std::string(kTone) + "-c:a libopus tone.opus");
  Ffmpeg(std::string(kTone) + "-c:a libmp3lame tone.mp3");
  EXPECT_TRUE(OpenedSound(test::ReadFile("tone.ogg"), -3).Ok());
  for (const char* file : {"tone.wav", "tone.opus", "tone.mp3"}) {
    // Each file is first opened without the flags, so that the refusal after it can only come from
    // the -3.
    EXPECT_TRUE(OpenedSound(test::ReadFile(file)).Ok()) << file;
    EXPECT_FALSE(OpenedSound(test::ReadFile(file), -3).Ok()) << file;
  }
  EXPECT_FALSE(OpenedSound(test::ToBytes("not a sound at all")).Ok());
  EXPECT_FALSE(OpenedSound(test::Bytes{}).Ok());
}

TEST(SoundDecoder, ASeekWithinFifteenBytesLeavesTheStreamAlone) {
  Ffmpeg(std::string(kTone) + "-ac 2 -c:a pcm_s16le tone.wav");
  OpenedSound sound{test::ReadFile("tone.wav")};
  ASSERT_TRUE(sound.Ok());
  // 400 bytes are 100 stereo frames, so the decoder now stands at frame 100.
  const auto first = sound.Read(400);
  const uint32_t position = sound.Stream().position;
  // Frame 103 starts at byte 412, within the 15 bytes of tolerance around 400. The call succeeds,
  // yet neither the source stream nor the output position moves.
  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 103), 0);  // 12 bytes back from 400.
  EXPECT_EQ(sound.Stream().position, position);
  EXPECT_EQ(sound.Decoder().output_position, 400);
  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 96), 0);  // 16 bytes back: a real seek.
  EXPECT_EQ(sound.Decoder().output_position, 384);
  // These 16 bytes, 384 to 399, were also the last of the first read, so the match shows that the
  // seek landed on the exact frame.
  EXPECT_EQ(sound.Read(16), test::Bytes(first.begin() + 384, first.end()));
}

TEST(SoundDecoder, AWholeDecodeAfterAFewBytesWereReadStartsAtTheFirstByte) {
  Ffmpeg(std::string(kTone) + "-c:a pcm_s16le tone.wav");
  for (const int64_t read : {0, 4, 400}) {
    OpenedSound sound{test::ReadFile("tone.wav")};
    ASSERT_TRUE(sound.Ok());
    const auto first = sound.Read(read);
    ReZev::WAVEFORMATEX format{};
    void* data = nullptr;
    int64_t size = 0;
    // The decoder has already moved on by the bytes read above, so a whole decode has to go back
    // to the start. Otherwise the size would fall short of 4000 and the first bytes would differ.
    ASSERT_EQ(ReZev::DecodeWholeSound(sound.Decoder(), &format, &data, &size), 0) << read;
    EXPECT_EQ(size, 4000) << read;
    EXPECT_EQ(test::Bytes(static_cast<const std::byte*>(data), static_cast<const std::byte*>(data) + read), first)
        << read;
    // The decoded block belongs to the caller, who frees it with MemFree.
    ReZev::MemFree(data);
  }
}

TEST(SoundDecoder, TheEndIsReportedOnceAndASeekClearsIt) {
  Ffmpeg(std::string(kTone) + "-c:a pcm_s16le tone.wav");
  OpenedSound sound{test::ReadFile("tone.wav")};
  ASSERT_TRUE(sound.Ok());
  // Asking for more than the sound holds returns what there is, 4000 bytes, and sets the end flag.
  const auto all = sound.Read(1 << 20);
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(ReZev::IsSoundDecoderAtEnd(sound.Decoder()), 1);
  EXPECT_TRUE(sound.Read(100).empty());
  // Frame 1000 of 2-byte mono starts at byte 2000, which is where the comparison below begins.
  ASSERT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), 1000), 0);
  EXPECT_EQ(ReZev::IsSoundDecoderAtEnd(sound.Decoder()), 0);
  EXPECT_EQ(sound.Read(1 << 20), test::Bytes(all.begin() + 2000, all.end()));
  // A negative sample is refused and changes nothing.
  EXPECT_EQ(ReZev::SeekSoundDecoder(sound.Decoder(), -1), -1);
  // The read to the end left the position at 4000, and the refused seek must leave it there.
  EXPECT_EQ(sound.Decoder().output_position, 4000);
}

TEST(SoundDecoder, AnOggLengthPastWhatSixtyFourBitsCanCountInBytesIsHeldThere) {
  // The last page's granule claims 2^62 frames: in stereo 16-bit bytes that is 2^64, which wraps to a few bytes.
  Ffmpeg(std::string(kLongTone) + "-ac 2 -c:a libvorbis long.ogg");
  Ffmpeg(std::string(kLongTone) + "-ac 2 -c:a libopus long.opus");
  for (const std::string file : {"long.ogg", "long.opus"}) {
    // (2^62 + 3) x 4 is 2^64 + 12, which would wrap to 12 bytes.
    sound_test::ClaimOggFrames(file, "claimed_" + file, (int64_t{1} << 62) + 3);
    OpenedSound sound{test::ReadFile("claimed_" + file)};
    ASSERT_TRUE(sound.Ok()) << file;
    const int64_t block = sound.Decoder().output_format.nBlockAlign;
    ASSERT_EQ(block, 4) << file;
    // The limit is rounded down to a whole frame: with 4-byte frames it is 2^63 - 4, not 2^63 - 1.
    EXPECT_EQ(ReZev::GetSoundDecoderOutputSize(sound.Decoder()), INT64_MAX / block * block) << file;
  }
}

TEST(SoundDecoder, TheLoopPositionIsKeptInOutputBytes) {
  Ffmpeg(std::string(kTone) + "-ac 2 -c:a pcm_s16le tone.wav");
  OpenedSound sound{test::ReadFile("tone.wav")};
  ASSERT_TRUE(sound.Ok());
  // Frame 250 times 4 bytes is 1000.
  EXPECT_EQ(ReZev::SetSoundDecoderLoopPosition(sound.Decoder(), 250), 0);
  EXPECT_EQ(sound.Decoder().loop_position, 1000);
  // A position whose bytes pass what 64 bits can count is held at the last whole frame there, not wrapped.
  EXPECT_EQ(ReZev::SetSoundDecoderLoopPosition(sound.Decoder(), INT64_MAX / 2), 0);
  EXPECT_EQ(sound.Decoder().loop_position, INT64_MAX / 4 * 4);
  EXPECT_EQ(ReZev::CloseSoundDecoder(sound.Decoder()), 0);
  // A second close is refused with -1, so closing has to leave the decoder recognisably invalid.
  EXPECT_EQ(ReZev::CloseSoundDecoder(sound.Decoder()), -1);
}

}  // namespace
