/*
 * Builds small movies with the ffmpeg command line, loads each into a MemorySource and checks what
 * VideoReader makes of it. One test compares format, padding and pixels with ffmpeg's own
 * decoding, one seeks and then drains the reader, and one tries which files Open accepts. Times
 * are in units of 100 ns, so a frame at 10 a second lasts 1000000.
 */
#include "platform/media/video_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/files.h"
#include "tests/platform/media/memory_source.h"

namespace platform::media {
namespace {

// 30 frames at 10 a second, key frames every 8, the frame number as the luma level 40 + 6 x frame.
std::string MakeMovie(const std::string& file, const std::string& codec, const std::string& extra = "") {
  // The extra options stand just before the output name, so ffmpeg applies them to the output
  // file, and -y replaces a file of the same name left by another test.
  test::RunCommand(
      "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=50x30:r=10:d=3,format=yuv420p,geq=lum='40+6*N':"
      "cb=90:cr=100,setsar=4/3\" -c:v " +
      codec + " -g 8 -q:v 2 " + extra + " " + file);
  return file;
}

TEST(VideoReader, ReportsTheStreamAndGivesPaddedPicturesFromTheStart) {
  // The offset moves every time stamp on by 5 s; the reader counts from the stream's start all the same.
  MemorySource source{test::ReadFile(MakeMovie("clip.mp4", "mpeg4", "-output_ts_offset 5"))};
  auto reader = VideoReader::Open(source);
  ASSERT_NE(reader, nullptr);
  const VideoFormat& format = reader->Format();
  EXPECT_EQ(format.width, 50);
  EXPECT_EQ(format.height, 30);
  EXPECT_EQ(format.rate_numerator * 1.0 / format.rate_denominator, 10.0);
  EXPECT_EQ(format.aspect_numerator * 3, format.aspect_denominator * 4);
  EXPECT_NEAR(format.duration, 30000000, 1000000);

  // The movie is lossy, so the expected pixels come from ffmpeg decoding the same file, not from
  // the luma formula.
  test::RunCommand("ffmpeg -v error -y -threads 1 -i clip.mp4 -f rawvideo -pix_fmt yuv420p clip.yuv");
  const auto expected = test::ReadFile("clip.yuv");
  const size_t frame_bytes = 50 * 30 + 2 * 25 * 15;
  VideoSample sample;
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(reader->ReadSample(sample));
    EXPECT_EQ(sample.time, frame * 1000000);
    // The 50 x 30 picture is padded to 64 x 32 and its chroma planes to 32 x 16, while clip.yuv is
    // packed without padding. Row y therefore starts at y * 64 in the sample but at y * 50 in the
    // expected bytes.
    EXPECT_EQ(sample.y_stride, 64);
    EXPECT_EQ(sample.y_rows, 32);
    EXPECT_EQ(sample.chroma_stride, 32);
    ASSERT_EQ(sample.bytes.size(), size_t(64 * 32 + 2 * 32 * 16));
    const auto* want = reinterpret_cast<const uint8_t*>(expected.data()) + frame * frame_bytes;
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 50; ++x) wrong += sample.bytes[size_t(y * 64 + x)] != want[y * 50 + x];
    const uint8_t* u = sample.bytes.data() + 64 * 32;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 25; ++x) wrong += u[y * 32 + x] != want[50 * 30 + y * 25 + x];
    EXPECT_EQ(wrong, 0) << frame;
  }
}

TEST(VideoReader, SeeksToTheKeyFrameBeforeTheTime) {
  MemorySource source{test::ReadFile(MakeMovie("clip.mp4", "libx264"))};
  auto reader = VideoReader::Open(source);
  ASSERT_NE(reader, nullptr);
  VideoSample sample;
  // With key frames at 0, 8, 16 and 24, the time 15500000 falls in frame 15, so reading resumes at
  // frame 8, whose luma is 40 + 6 * 8 = 88.
  for (const auto& [time, key] : {std::pair{15500000, 8}, {2000000, 0}, {28000000, 24}}) {
    ASSERT_TRUE(reader->SetPosition(time));
    ASSERT_TRUE(reader->ReadSample(sample));
    EXPECT_EQ(sample.time, key * 1000000) << time;
    EXPECT_NEAR(sample.bytes[0], 40 + 6 * key, 2);
  }
  while (reader->ReadSample(sample)) {
  }
  EXPECT_EQ(sample.time, 29 * 1000000) << "the last picture comes out of the decoder too";
}

TEST(VideoReader, TakesOnlyMp4QuickTimeAndAsf) {
  MakeMovie("clip.avi", "mpeg4");
  test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg1video clip.mpg");
  MakeMovie("clip.ogv", "libtheora");
  test::RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=1 sound.m4a");
  test::WriteFile("broken.png", test::ToBytes("\x89PNG\r\n\x1a\n and then nothing"));
  // The AVI holds the same codec as the accepted clip.mov, so the container decides; sound.m4a has
  // an MP4 container but no video.
  for (const char* file : {"clip.avi", "clip.mpg", "clip.ogv", "sound.m4a", "broken.png"}) {
    MemorySource source{test::ReadFile(file)};
    EXPECT_EQ(VideoReader::Open(source), nullptr) << file;
  }
  for (const char* file : {"clip.mov", "clip.wmv"}) {
    MemorySource source{test::ReadFile(MakeMovie(file, std::string(file).ends_with("wmv") ? "wmv2" : "mpeg4"))};
    EXPECT_NE(VideoReader::Open(source), nullptr) << file;
  }
}

}  // namespace
}  // namespace platform::media
