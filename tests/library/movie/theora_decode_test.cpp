#include "library/movie/theora_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "library/file/stream.h"
#include "movie_clips.h"
#include "support/no_new_threads.h"
#include "support/paths.h"
#include "support/peak_memory.h"
#include "theora_clip.h"

namespace ReZev {
namespace {

using testing::ClipLayout;
using testing::FrameLevel;
using testing::kClipFrames;

constexpr ClipLayout kLayouts[] = {
    {"even 4:2:0", "yuv420p", 64, 48, 1},
    {"4:4:4", "yuv444p", 64, 48, 0},
    {"4:2:0 with odd chroma", "yuv420p", 34, 18, 1},
    {"odd-sized 4:4:4", "yuv444p", 33, 17, 0},
};

uint8_t Channel(float value) { return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255)); }

/// Checks the decoder's planes and frame image against ffmpeg's picture, whose colours follow the conversion
/// worked out for limited-range pictures: y = 1.164 (Y - 16), R = y + 1.596 V', G = y - 0.391 U' - 0.813 V',
/// B = y + 2.018 U'.
void ExpectPicture(THEORADECODE* decoder, const ClipLayout& layout, const std::vector<uint8_t>& picture) {
  ASSERT_GE(FetchTheoraDecodeFrame(decoder, 1, 1, 0), 0);
  TheoraPlanes planes;
  ASSERT_TRUE(GetTheoraDecodePlanes(decoder, &planes));
  const BASEIMAGE* image = GetTheoraDecodeImage(decoder);
  const int w = layout.width, h = layout.height, shift = layout.chroma_shift;
  const int cw = (w + shift) >> shift, ch = (h + shift) >> shift;
  const uint8_t* u_plane = picture.data() + static_cast<size_t>(w) * h;
  const uint8_t* v_plane = u_plane + static_cast<size_t>(cw) * ch;
  int wrong = 0, wrong_luma = 0, wrong_chroma = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int luma = picture[static_cast<size_t>(y) * w + x];
      const int u = u_plane[(y >> shift) * cw + (x >> shift)], v = v_plane[(y >> shift) * cw + (x >> shift)];
      const int px = planes.picture_x + x, py = planes.picture_y + y;
      const uint8_t* pair = &planes.uv[static_cast<size_t>(py >> shift) * planes.uv_stride + 2 * (px >> shift)];
      if (planes.y[static_cast<size_t>(py) * planes.y_stride + px] != luma) ++wrong_luma;
      if (pair[0] != u || pair[1] != v) ++wrong_chroma;

      const float yf = (luma - 16) * 1.164f, uf = u - 128.0f, vf = v - 128.0f;
      const uint8_t want[3] = {Channel(yf + 2.018f * uf), Channel(yf - 0.391f * uf - 0.813f * vf),
                               Channel(yf + 1.596f * vf)};
      const auto* got = static_cast<const uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch + 4 * x;
      for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 1) ++wrong;
      if (got[3] != 255) ++wrong;
    }
  }
  EXPECT_EQ(wrong + wrong_luma + wrong_chroma, 0)
      << layout.name << ": " << wrong_luma << " luma and " << wrong_chroma << " chroma samples differ; it shows luma "
      << int(planes.y[0]) << " at the origin, " << int(planes.y[planes.y.size() / 2]) << " in the middle";
}

TEST(THEORADECODE, ShowsFfmpegsPicturesAfterStepsSeeksAndTheWrap) {
  for (const ClipLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
    testing::MakeClip("clip.ogv", layout);
    const auto pictures = testing::DecodeWithFfmpeg("clip.ogv", layout);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kClipFrames));
    testing::TheoraClip clip(test::ReadFile("clip.ogv"));
    THEORADECODE* decoder = clip.decoder();
    ASSERT_NE(decoder, nullptr);

    TheoraMovieInfo info;
    ASSERT_EQ(ReadTheoraMovieInfo(decoder, &info), 0);
    EXPECT_EQ(info.total_frames, kClipFrames) << "the last granule counts the frames, not one past them";
    EXPECT_DOUBLE_EQ(info.frames_per_second, testing::kClipRate);
    EXPECT_EQ(info.width, layout.width);
    EXPECT_EQ(info.height, layout.height);
    const BASEIMAGE* image = GetTheoraDecodeImage(decoder);
    EXPECT_EQ(image->width % 16, 0);
    EXPECT_GE(image->width, layout.width);

    // Steps of 1 and 3, seeks both ways, and steps across the end.
    const struct {
      bool seek;
      int value;
      int frame;
    } moves[] = {{false, 0, 0},  {false, 1, 1},  {false, 1, 2},  {false, 3, 5}, {true, 17, 17}, {true, 2, 2},
                 {false, 3, 5},  {true, 28, 28}, {false, 1, 29}, {false, 1, 0}, {false, 3, 3},  {true, 26, 26},
                 {false, 3, 29}, {false, 3, 2},  {true, 99, 29}, {true, -4, 0}};
    constexpr int kPauses[] = {30, 0, 1, 3};
    size_t pause = 0;
    for (const auto& move : moves) {
      // Now at once, now while the thread is part way, now once it has filled its stock.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPauses[pause++ % std::size(kPauses)]));
      if (move.seek)
        EXPECT_EQ(SeekTheoraDecodeFrame(decoder, move.value), 0);
      else
        EXPECT_EQ(AdvanceTheoraDecodeFrame(decoder, move.value), 0);
      SCOPED_TRACE(::testing::Message() << (move.seek ? "seek " : "step ") << move.value << " to " << move.frame);
      ASSERT_EQ(GetTheoraDecodeCurrentFrame(decoder), move.frame);
      ExpectPicture(decoder, layout, pictures[static_cast<size_t>(move.frame)]);
    }
  }
}

TEST(THEORADECODE, RefusesWhatIsNoTheoraMovie) {
  testing::MakeClip("clip.ogv", kLayouts[0]);
  test::RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a libvorbis sound.ogg");
  test::RunCommand("ffmpeg -v error -y -f lavfi -i color=s=32x32:r=10:d=1 -frames:v 0 -c:v libtheora empty.ogv");
  auto cut_header = test::ReadFile("clip.ogv");
  cut_header.resize(200);
  // Headers and no frame would leave every fetch waiting for a picture that never comes.
  const test::Bytes cases[] = {
      test::ToBytes("RIFF....WAVEfmt "), test::ReadFile("sound.ogg"), cut_header, test::ReadFile("empty.ogv"), {}};
  for (const auto& bytes : cases) {
    testing::TheoraClip clip(bytes);
    EXPECT_EQ(clip.decoder(), nullptr) << bytes.size() << " bytes";
  }
}

TEST(THEORADECODE, AnOpenThatGetsNoDecodeThreadFailsAndSaysWhy) {
  testing::MakeClip("clip.ogv", kLayouts[0]);
  const test::Bytes bytes = test::ReadFile("clip.ogv");
  {
    const test::NoNewThreads none;
    ASSERT_TRUE(none.ok());
    // What the open made before it is released: the sanitized build's leak check sees anything left.
    const testing::TheoraClip clip(bytes);
    EXPECT_EQ(clip.decoder(), nullptr);
  }
  EXPECT_NE(test::ReadText("Log.txt").find("Theora ムービーデコード用スレッドの作成に失敗しました"), std::string::npos);
  const testing::TheoraClip clip(bytes);
  EXPECT_NE(clip.decoder(), nullptr) << "threads are there again";
}

// The test support's Ogg page walk and check sum, for a script that damages a page and seals it again.
std::string OggPagesScript() {
  return "import sys\nsys.path.insert(0, '" + test::SourcePath("tests/support").string() +
         "')\nfrom ogg_pages import pages, seal\n";
}

TEST(THEORADECODE, RefusesAGranulePositionFarPastThePackets) {
  testing::MakeClip("clip.ogv", kLayouts[0]);
  // The granule of a page in the middle names a frame fifty million on; the page's check sum is made anew.
  test::RunPython(OggPagesScript() + R"(
import struct
data = bytearray(open('clip.ogv', 'rb').read())
start, _, _ = pages(data)[len(pages(data)) // 2]
struct.pack_into('<q', data, start + 6, 50000000 << 6)
seal(data, start)
open('wild.ogv', 'wb').write(data)
)");
  testing::TheoraClip clip(test::ReadFile("wild.ogv"));
  EXPECT_EQ(clip.decoder(), nullptr);
}

TEST(THEORADECODE, AHeaderClaimingAHugeFrameIsRefusedBeforeAnyRoomIsTakenForIt) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  // The coded frame of the identification header, in 16-pixel blocks: two big-endian 16-bit words at offset 10 of
  // the packet, which opens the body of the first page. The picture inside it stays 64 x 48.
  const auto claiming = [](int width, int height) {
    test::RunPython(OggPagesScript() + "blocks = (" + std::to_string(width / 16) + ", " + std::to_string(height / 16) +
                    ")\n" + R"(
import struct
data = bytearray(open('clip.ogv', 'rb').read())
at, header, _ = pages(data)[0]
assert data[at + header:at + header + 7] == b'\x80theora'
struct.pack_into('>HH', data, at + header + 10, *blocks)
seal(data, at)
open('claim.ogv', 'wb').write(data)
)");
    return test::ReadFile("claim.ogv");
  };
  // 8,208 x 8,208 is the first square frame whose XRGB image passes the decoded-picture limit; 40,000 x 40,000
  // would take some 16 GB between the decoder's reference frames, the frame image and the stock.
  for (const int side : {8208, 40000}) {
    SCOPED_TRACE(side);
    const test::Bytes bytes = claiming(side, side);
    ASSERT_LT(bytes.size(), 8000u);
    const long before = test::PeakResidentKiB(true);
    ASSERT_GT(before, 0);
    testing::TheoraClip clip(bytes);
    EXPECT_EQ(clip.decoder(), nullptr);
    EXPECT_LT(test::PeakResidentKiB(false) - before, 64 * 1024) << "KiB held while refusing the file";
  }
  EXPECT_NE(test::ReadText("Log.txt").find("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました"),
            std::string::npos);

  // The frame the clip really has is within the limit and plays.
  testing::TheoraClip clip(claiming(64, 48));
  ASSERT_NE(clip.decoder(), nullptr);
  ASSERT_EQ(SeekTheoraDecodeFrame(clip.decoder(), 3), 0);
  ASSERT_EQ(FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0), 1);
  TheoraPlanes planes;
  ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
  EXPECT_NEAR(planes.y[0], FrameLevel(3), 2);
}

TEST(THEORADECODE, FramesThatAGranuleSkipsShowThePacketThatFollowsThem) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  // From the middle page on every granule names a frame three later than its packet: the three frames of the gap
  // have no packet of their own.
  const int gap_packet = std::stoi(test::RunPython(OggPagesScript() + R"(
data = bytearray(open('clip.ogv', 'rb').read())
found = pages(data)
first = found[0][0] + found[0][1]  # The identification header, with the key-frame granule shift at bit 323.
shift = ((data[first + 40] & 3) << 3) | (data[first + 41] >> 5)
packets, gap_packet = 0, None
for index, (at, header, lacing) in enumerate(found):
    packets += sum(1 for size in lacing if size < 255)
    granule = int.from_bytes(data[at + 6:at + 14], 'little', signed=True)
    if index < len(found) // 2 or granule < 0:
        continue
    if gap_packet is None:
        gap_packet = packets - 1 - 3  # The page's last picture packet, counted after the three headers.
    granule = (((granule >> shift) + 3) << shift) | (granule & ((1 << shift) - 1))
    data[at + 6:at + 14] = granule.to_bytes(8, 'little', signed=True)
    seal(data, at)
open('gap.ogv', 'wb').write(data)
print(gap_packet)
)"));
  ASSERT_GT(gap_packet, 0);
  ASSERT_LT(gap_packet, kClipFrames - 1);
  testing::TheoraClip clip(test::ReadFile("gap.ogv"));
  ASSERT_NE(clip.decoder(), nullptr);
  TheoraMovieInfo info;
  ASSERT_EQ(ReadTheoraMovieInfo(clip.decoder(), &info), 0);
  EXPECT_EQ(info.total_frames, kClipFrames + 3);
  for (int frame : {gap_packet - 1, gap_packet, gap_packet + 1, gap_packet + 3, gap_packet + 4, kClipFrames + 2}) {
    const int packet = frame < gap_packet ? frame : frame <= gap_packet + 3 ? gap_packet : frame - 3;
    EXPECT_EQ(SeekTheoraDecodeFrame(clip.decoder(), frame), 0);
    EXPECT_EQ(GetTheoraDecodeCurrentFrame(clip.decoder()), frame);
    static_cast<void>(
        FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0));  // 0 when the frame before showed the same packet.
    TheoraPlanes planes;
    ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
    EXPECT_NEAR(planes.y[0], FrameLevel(packet), 2) << "frame " << frame << " shows packet " << packet;
  }
}

TEST(THEORADECODE, AFirstFrameThatDoesNotDecodeShowsGreyAtTheFrameSize) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  // The first picture packet (after the three headers) keeps its key-frame bit but sets the three reserved bits
  // that follow the quality index, which the codec refuses; the page's check sum is made anew.
  test::RunPython(OggPagesScript() + R"(
data = bytearray(open('clip.ogv', 'rb').read())
packets, done = 0, False
for at, header, lacing in pages(data):
    start = at + header
    for i, size in enumerate(lacing):
        if size < 255:
            if packets == 3:
                data[start + 1] = 0x70
                seal(data, at)
                done = True
                break
            packets += 1
            start = at + header + sum(lacing[:i + 1])
    if done:
        break
assert done
open('grey.ogv', 'wb').write(data)
)");
  testing::TheoraClip clip(test::ReadFile("grey.ogv"));
  ASSERT_NE(clip.decoder(), nullptr);
  ASSERT_GE(FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0), 0);  // The open delivered the first frame.
  TheoraPlanes planes;
  ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
  EXPECT_EQ(planes.y_width, 64);
  EXPECT_EQ(planes.y_height, 48);
  ASSERT_EQ(planes.y.size(), size_t{64} * 48);
  ASSERT_EQ(planes.uv.size(), size_t{32} * 2 * 24);
  EXPECT_TRUE(std::all_of(planes.y.begin(), planes.y.end(), [](uint8_t v) { return v == 128; }));
  EXPECT_TRUE(std::all_of(planes.uv.begin(), planes.uv.end(), [](uint8_t v) { return v == 128; }));
  // The frames after it still play.
  EXPECT_EQ(SeekTheoraDecodeFrame(clip.decoder(), 5), 0);
  EXPECT_EQ(FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0), 1);
}

TEST(THEORADECODE, ClosingWhileTheThreadDecodesNeitherHangsNorLeaks) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  const auto bytes = test::ReadFile("clip.ogv");
  for (int round = 0; round < 6; ++round) {
    testing::TheoraClip clip(bytes);
    ASSERT_NE(clip.decoder(), nullptr);
    // A seek that the thread is still serving, and steps that it has not caught up with, when the close comes.
    EXPECT_EQ(SeekTheoraDecodeFrame(clip.decoder(), 5 * round), 0);
    EXPECT_EQ(AdvanceTheoraDecodeFrame(clip.decoder(), round), 0);
    if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(round));
  }
}

TEST(THEORADECODE, ACutFilePlaysTheFramesItHolds) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  auto bytes = test::ReadFile("clip.ogv");
  bytes.resize(bytes.size() - 700);  // Past the headers, which fill most of so short a clip.
  testing::TheoraClip clip(bytes);
  ASSERT_NE(clip.decoder(), nullptr);
  TheoraMovieInfo info;
  ASSERT_EQ(ReadTheoraMovieInfo(clip.decoder(), &info), 0);
  ASSERT_GT(info.total_frames, 2);
  EXPECT_LT(info.total_frames, kClipFrames);
  for (int frame : {info.total_frames - 1, 1, info.total_frames - 2}) {
    EXPECT_EQ(SeekTheoraDecodeFrame(clip.decoder(), frame), 0);
    ASSERT_EQ(FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0), 1);
    TheoraPlanes planes;
    ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
    EXPECT_NEAR(planes.y[0], FrameLevel(frame), 2) << frame;
  }
  EXPECT_EQ(AdvanceTheoraDecodeFrame(clip.decoder(), info.total_frames - 1), 0);  // Wraps to the frame before.
  EXPECT_EQ(GetTheoraDecodeCurrentFrame(clip.decoder()), info.total_frames - 3);
  EXPECT_EQ(FetchTheoraDecodeFrame(clip.decoder(), 1, 0, 0), 1);
}

TEST(THEORADECODE, StepsAndTimesAtTheEndsOfTheirRangesWrapOnceOrHoldToTheMovie) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", kLayouts[0]);
  testing::TheoraClip clip(test::ReadFile("clip.ogv"));
  THEORADECODE* decoder = clip.decoder();
  ASSERT_NE(decoder, nullptr);
  constexpr int kLast = kClipFrames - 1;
  // A step wraps once by the frame count and then holds at the last frame; a time seeks to the frame it falls in,
  // held to the movie.
  const struct {
    bool seek;
    int64_t value;
    int frame;
  } moves[] = {{false, INT32_MAX, kLast},
               {true, 0, 0},
               {false, 3, 3},
               {false, INT32_MAX, kLast},
               {false, kClipFrames - 1, kLast - 1},
               {true, INT64_MAX, kLast},
               {true, INT64_MIN, 0},
               {true, int64_t{1} << 53, kLast}};
  for (const auto& move : moves) {
    SCOPED_TRACE(::testing::Message() << (move.seek ? "time " : "step ") << move.value);
    if (move.seek)
      EXPECT_EQ(SeekTheoraDecodeTime(decoder, move.value), 0);
    else
      EXPECT_EQ(AdvanceTheoraDecodeFrame(decoder, static_cast<int>(move.value)), 0);
    EXPECT_EQ(GetTheoraDecodeCurrentFrame(decoder), move.frame);
  }
  EXPECT_EQ(FetchTheoraDecodeFrame(decoder, 1, 0, 0), 1);
}

}  // namespace
}  // namespace ReZev
