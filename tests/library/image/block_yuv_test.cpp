#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/yuv_frame.h"
#include "support/files.h"

namespace ReZev {
namespace {

/// A one-level image of `type` holding `blocks` as its buffer.
BASEIMAGE BlockImage(int type, int width, int height, const std::vector<uint8_t>& blocks) {
  BASEIMAGE image{};
  (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  image.format.type = static_cast<uint8_t>(type);
  image.width = width, image.height = height;
  image.pixels = MemAlloc(blocks.size());
  std::memcpy(image.pixels, blocks.data(), blocks.size());
  return image;
}

/// Pixel (x, y) as B, G, R, A bytes.
std::array<int, 4> At(const BASEIMAGE& image, int x, int y) {
  const uint8_t* p = static_cast<const uint8_t*>(image.pixels) + y * image.pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(BlockImage, Dxt1FourAndThreeColourModes) {
  // Colour 0 red, colour 1 blue, first row indices 0, 1, 2, 3.
  BASEIMAGE four = BlockImage(1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0});
  ASSERT_EQ(DecompressBlockBaseImage(&four, 1), 0);
  EXPECT_EQ(At(four, 0, 0), (std::array{0, 0, 255, 255}));
  EXPECT_EQ(At(four, 1, 0), (std::array{255, 0, 0, 255}));
  EXPECT_EQ(At(four, 2, 0), (std::array{85, 0, 170, 255}));
  EXPECT_EQ(At(four, 3, 0), (std::array{170, 0, 85, 255}));
  EXPECT_EQ(four.format.type, 0);
  (void)ReleaseBaseImage(&four);  // Frees and clears the record; cannot fail.

  BASEIMAGE three = BlockImage(1, 4, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(DecompressBlockBaseImage(&three, 1), 0);
  EXPECT_EQ(At(three, 0, 0), (std::array{255, 255, 255, 0}));
  (void)ReleaseBaseImage(&three);  // Frees and clears the record; cannot fail.
}

TEST(BlockImage, AlphaBlocks) {
  // DXT5 alphas 255, 0: indices 0..7 in the first eight pixels.
  std::vector<uint8_t> dxt5 = {255, 0, 0x88, 0xC6, 0xFA, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  BASEIMAGE image = BlockImage(5, 4, 4, dxt5);
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  const int expected[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At(image, i % 4, i / 4)[3], expected[i]) << i;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  dxt5[0] = 0, dxt5[1] = 255;
  image = BlockImage(5, 4, 4, dxt5);
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  const int six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(At(image, i % 4, i / 4)[3], six[i]) << i;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // DXT3: nibbles F and 8.
  image = BlockImage(3, 4, 4, {0x8F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  EXPECT_EQ(At(image, 0, 0)[3], 255);
  EXPECT_EQ(At(image, 1, 0)[3], 136);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST(BlockImage, PremultipliedBlocksAreStraightenedBack) {
  // Colour 0x6400-ish is hard to hit exactly; blue 12 widens to 12 * 255 / 31 = 98, alpha 8 * 17 = 136.
  BASEIMAGE dxt2 = BlockImage(2, 4, 4, {0x08, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0x0C, 0x00, 0, 0, 0, 0});
  ASSERT_EQ(DecompressBlockBaseImage(&dxt2, 1), 0);
  EXPECT_EQ(At(dxt2, 0, 0)[0], std::min(98 * 255 / 136, 255));
  EXPECT_EQ(At(dxt2, 1, 0), (std::array{0, 0, 0, 0}));  // Alpha 0 clears the colour.
  (void)ReleaseBaseImage(&dxt2);                        // Frees and clears the record; cannot fail.

  BASEIMAGE dxt4 = BlockImage(4, 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0x0C, 0x00, 0, 0, 0, 0});
  ASSERT_EQ(DecompressBlockBaseImage(&dxt4, 1), 0);
  EXPECT_EQ(At(dxt4, 0, 0), (std::array{98, 0, 0, 0}));  // Alpha 0 keeps it.
  (void)ReleaseBaseImage(&dxt4);                         // Frees and clears the record; cannot fail.
}

TEST(BlockImage, OddSizesFacesAndLevels) {
  // 5x5: 2x2 blocks, pitch 32, 8 rows; a second level of one block follows and is dropped.
  std::vector<uint8_t> blocks(5 * 8, 0);
  blocks[3 * 8 + 1] = 0xF8;  // Last block of level 0: red.
  BASEIMAGE image = BlockImage(1, 5, 5, blocks);
  image.mip_map_count = 2;
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  EXPECT_EQ(image.pitch, 32);
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.mip_map_count, 1);
  EXPECT_EQ(At(image, 7, 7), (std::array{0, 0, 255, 255}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Six faces of 4x4 with two levels each: face k starts after 2 blocks per face.
  std::vector<uint8_t> cube(6 * 2 * 8, 0);
  cube[5 * 16 + 1] = 0xF8;  // Face 5, level 0.
  image = BlockImage(1, 4, 4, cube);
  image.mip_map_count = 2, image.cube_face_count = 6;
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  EXPECT_EQ(At(image, 0, 5 * 4), (std::array{0, 0, 255, 255}));
  EXPECT_EQ(At(image, 0, 4 * 4), (std::array{0, 0, 0, 255}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Faces of 2x2 pixels fill a block of four rows each, but lie two rows apart afterwards, where a plain cube
  // image keeps them: face k is red (k + 1) in five bits, every index 0.
  std::vector<uint8_t> small_cube(6 * 8, 0);
  for (int face = 0; face < 6; ++face) small_cube[face * 8 + 1] = static_cast<uint8_t>((face + 1) << 3);
  image = BlockImage(1, 2, 2, small_cube);
  image.cube_face_count = 6;
  ASSERT_EQ(DecompressBlockBaseImage(&image, 1), 0);
  for (int face = 0; face < 6; ++face) {
    const uint8_t* pixels = GetBaseImageFacePixels(image, face);
    ASSERT_NE(pixels, nullptr);
    const int red = (face + 1) * 255 / 31;
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(pixels[y * image.pitch + 2], red) << "face " << face << " row " << y;
      EXPECT_EQ(pixels[y * image.pitch + 4 + 3], 255) << "face " << face << " row " << y;
    }
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A face count other than 6 is one face: nothing past the one block is read (the buffer is the caller's).
  std::vector<uint8_t> one_block(8, 0);
  image = BASEIMAGE{};
  (void)CreateARGB8ColorFormat(&image.format);  // Fills the record; cannot fail.
  image.format.type = 1;
  image.width = image.height = 4;
  image.pixels = one_block.data();
  image.cube_face_count = 1;
  ASSERT_EQ(DecompressBlockBaseImage(&image, 0), 0);
  EXPECT_EQ(At(image, 3, 3), (std::array{0, 0, 0, 255}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  image = BlockImage(6, 4, 4, std::vector<uint8_t>(16));
  EXPECT_EQ(DecompressBlockBaseImage(&image, 1), -1);  // BC7 stays as read.
  EXPECT_EQ(image.format.type, 6);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

/// ffmpeg's full-range BT.601 conversion of one packed 4:2:2 frame, as B, G, R, A bytes.
std::vector<uint8_t> FfmpegBgra(const std::vector<uint8_t>& yuyv, int width, int height) {
  test::WriteFile("frame.yuv", std::as_bytes(std::span{yuyv}));
  test::RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt yuyv422 -s " + std::to_string(width) + "x" +
                   std::to_string(height) +
                   " -i frame.yuv -vf scale=in_range=full:in_color_matrix=bt601:flags=accurate_rnd+bitexact"
                   " -f rawvideo -pix_fmt bgra frame.bgra");
  const auto bytes = test::ReadFile("frame.bgra");
  return {reinterpret_cast<const uint8_t*>(bytes.data()),
          reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
}

TEST(YuvFrame, EveryLayoutMatchesFullRangeBt601WithinTwo) {
  constexpr int kWidth = 16, kHeight = 4;
  using Decode = int (*)(const uint8_t*, int, int, BASEIMAGE*);
  for (const auto& [u, v] : {std::pair{128, 128}, {0, 255}, {255, 0}, {60, 200}, {255, 255}, {10, 20}}) {
    // One chroma over the whole frame, so that no layout's chroma sampling matters; luma runs 0..255.
    std::vector<uint8_t> luma(kWidth * kHeight);
    for (size_t i = 0; i < luma.size(); ++i) luma[i] = static_cast<uint8_t>(i * 255 / (luma.size() - 1));
    std::vector<uint8_t> yuy2, uyvy, yvyu, nv12 = luma, nv11 = luma, yv12 = luma;
    for (size_t i = 0; i < luma.size(); i += 2) {
      const uint8_t y0 = luma[i], y1 = luma[i + 1], cu = static_cast<uint8_t>(u), cv = static_cast<uint8_t>(v);
      yuy2.insert(yuy2.end(), {y0, cu, y1, cv});
      uyvy.insert(uyvy.end(), {cu, y0, cv, y1});
      yvyu.insert(yvyu.end(), {y0, cv, y1, cu});
    }
    for (int i = 0; i < kWidth * kHeight / 4; ++i) nv12.insert(nv12.end(), {uint8_t(u), uint8_t(v)});
    for (int i = 0; i < kWidth * kHeight / 4; ++i) nv11.insert(nv11.end(), {uint8_t(u), uint8_t(v)});
    yv12.insert(yv12.end(), kWidth * kHeight / 4, uint8_t(v));
    yv12.insert(yv12.end(), kWidth * kHeight / 4, uint8_t(u));
    const auto expected = FfmpegBgra(yuy2, kWidth, kHeight);
    const std::pair<Decode, const std::vector<uint8_t>*> layouts[] = {
        {DecodeYUY2FrameToXRGB, &yuy2}, {DecodeUYVYFrameToXRGB, &uyvy}, {DecodeYVYUFrameToXRGB, &yvyu},
        {DecodeNV12FrameToXRGB, &nv12}, {DecodeNV11FrameToXRGB, &nv11}, {DecodeYV12FrameToXRGB, &yv12},
    };
    for (const auto& [decode, frame] : layouts) {
      BASEIMAGE image{};
      ASSERT_EQ(CreateXRGB8BaseImage(kWidth, kHeight, &image), 0);
      decode(frame->data(), kWidth, kHeight, &image);
      const auto* out = static_cast<const uint8_t*>(image.pixels);
      int worst = 0;
      for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int{out[i]} - int{expected[i]}));
      EXPECT_LE(worst, 2) << "u " << u << " v " << v << " layout " << (&frame - &layouts[0].second);
      (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    }
  }
}

TEST(YuvFrame, EachChromaSampleReachesItsOwnPixelsAndPlanes) {
  // 8 x 4 with a different chroma for every 2 x 2 block, laid out in each of the six forms; the packed 4:2:2 frame
  // that repeats each block's chroma on both of its rows decodes to the same picture.
  constexpr int kWidth = 8, kHeight = 4;
  auto luma = [](int x, int y) { return static_cast<uint8_t>(20 + 29 * x + 51 * y); };
  auto u_of = [](int bx, int by) { return static_cast<uint8_t>(40 + 30 * bx + 7 * by); };
  auto v_of = [](int bx, int by) { return static_cast<uint8_t>(200 - 25 * bx - 11 * by); };
  std::vector<uint8_t> y_plane, yuy2, uyvy, yvyu, nv12, yv12, nv11, nv11_as_yuy2, uv420, uv411, uv422;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) y_plane.push_back(luma(x, y));
  for (int y = 0; y < kHeight; ++y) {
    for (int pair = 0; pair < kWidth / 2; ++pair) {
      const uint8_t y0 = luma(2 * pair, y), y1 = luma(2 * pair + 1, y), u = u_of(pair, y / 2), v = v_of(pair, y / 2);
      yuy2.insert(yuy2.end(), {y0, u, y1, v});
      uyvy.insert(uyvy.end(), {u, y0, v, y1});
      yvyu.insert(yvyu.end(), {y0, v, y1, u});
      uv422.insert(uv422.end(), {u, v});
      // 4:1:1: one chroma for each four pixels of a row.
      const uint8_t u4 = u_of(pair / 2, y), v4 = v_of(pair / 2, y);
      nv11_as_yuy2.insert(nv11_as_yuy2.end(), {y0, u4, y1, v4});
      if (pair % 2 == 0) uv411.insert(uv411.end(), {u4, v4});
    }
  }
  std::vector<uint8_t> u420, v420;
  for (int by = 0; by < kHeight / 2; ++by)
    for (int bx = 0; bx < kWidth / 2; ++bx) {
      uv420.insert(uv420.end(), {u_of(bx, by), v_of(bx, by)});
      u420.push_back(u_of(bx, by)), v420.push_back(v_of(bx, by));
    }
  nv12 = y_plane, nv12.insert(nv12.end(), uv420.begin(), uv420.end());
  yv12 = y_plane, yv12.insert(yv12.end(), v420.begin(), v420.end()), yv12.insert(yv12.end(), u420.begin(), u420.end());
  nv11 = y_plane, nv11.insert(nv11.end(), uv411.begin(), uv411.end());

  using Decode = int (*)(const uint8_t*, int, int, BASEIMAGE*);
  auto decoded = [&](Decode decode, const std::vector<uint8_t>& frame) {
    BASEIMAGE image{};
    EXPECT_EQ(CreateXRGB8BaseImage(kWidth, kHeight, &image), 0);
    decode(frame.data(), kWidth, kHeight, &image);
    const auto* p = static_cast<const uint8_t*>(image.pixels);
    std::vector<uint8_t> bytes(p, p + static_cast<size_t>(image.pitch) * kHeight);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    return bytes;
  };
  const auto picture = decoded(DecodeYUY2FrameToXRGB, yuy2);
  EXPECT_EQ(decoded(DecodeUYVYFrameToXRGB, uyvy), picture);
  EXPECT_EQ(decoded(DecodeYVYUFrameToXRGB, yvyu), picture);
  EXPECT_EQ(decoded(DecodeNV12FrameToXRGB, nv12), picture);
  EXPECT_EQ(decoded(DecodeYV12FrameToXRGB, yv12), picture);
  EXPECT_EQ(decoded(DecodeNV11FrameToXRGB, nv11), decoded(DecodeYUY2FrameToXRGB, nv11_as_yuy2));

  using Split = int (*)(const uint8_t*, int, int, uint8_t*, uint8_t*);
  const struct {
    const char* name;
    Split split;
    const std::vector<uint8_t>& frame;
    const std::vector<uint8_t>& uv;  // U first in every pair.
  } splits[] = {
      {"NV12", SplitNV12FrameToPlanes, nv12, uv420}, {"YV12", SplitYV12FrameToPlanes, yv12, uv420},
      {"NV11", SplitNV11FrameToPlanes, nv11, uv411}, {"YUY2", SplitYUY2FrameToPlanes, yuy2, uv422},
      {"UYVY", SplitUYVYFrameToPlanes, uyvy, uv422}, {"YVYU", SplitYVYUFrameToPlanes, yvyu, uv422},
  };
  for (const auto& c : splits) {
    std::vector<uint8_t> y_out(y_plane.size(), 0xEE), uv_out(c.uv.size(), 0xEE);
    c.split(c.frame.data(), kWidth, kHeight, y_out.data(), uv_out.data());
    EXPECT_EQ(y_out, y_plane) << c.name;
    EXPECT_EQ(uv_out, c.uv) << c.name;
  }

  // The planes decode to the frames' own picture, whatever the chroma's size.
  auto from_planes = [&](const std::vector<uint8_t>& uv, int pairs, int rows) {
    BASEIMAGE image{};
    EXPECT_EQ(CreateXRGB8BaseImage(kWidth, kHeight, &image), 0);
    EXPECT_EQ(
        DecodeSplitPlanesToXRGB(y_plane.data(), kWidth, uv.data(), 2 * pairs, kWidth, kHeight, pairs, rows, &image), 0);
    const auto* p = static_cast<const uint8_t*>(image.pixels);
    std::vector<uint8_t> bytes(p, p + static_cast<size_t>(image.pitch) * kHeight);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    return bytes;
  };
  EXPECT_EQ(from_planes(uv420, kWidth / 2, kHeight / 2), picture);
  EXPECT_EQ(from_planes(uv422, kWidth / 2, kHeight), picture);
  EXPECT_EQ(from_planes(uv411, kWidth / 4, kHeight), decoded(DecodeNV11FrameToXRGB, nv11));
  BASEIMAGE untouched{};
  EXPECT_EQ(DecodeSplitPlanesToXRGB(y_plane.data(), kWidth, uv420.data(), 0, kWidth, kHeight, 0, 1, &untouched), -1)
      << "no chroma pairs";
}

TEST(YuvFrame, WorkedValuesAndOddEdges) {
  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(5, 2, &image), 0);
  std::memset(image.pixels, 0xEE, static_cast<size_t>(image.pitch) * 2);
  std::vector<uint8_t> frame(5 * 2 + 6, 128);
  frame[0] = 128, frame[1] = 0;
  frame[10] = 128, frame[11] = 255;  // First pair: U 128, V 255.
  EXPECT_EQ(DecodeNV12FrameToXRGB(frame.data(), 5, 2, &image), 0);
  const auto* p = static_cast<const uint8_t*>(image.pixels);
  EXPECT_EQ((std::array{p[0], p[1], p[2], p[3]}), (std::array<uint8_t, 4>{128, 37, 255, 255}));
  EXPECT_EQ(p[4 * 4], 0xEE);       // The odd last column is not written.
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // Planes: YUY2 gives each row's Y pairs and U, V pairs.
  const uint8_t yuy2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t y_plane[4], uv_plane[4];
  EXPECT_EQ(SplitYUY2FrameToPlanes(yuy2, 4, 1, y_plane, uv_plane), 0);
  EXPECT_EQ((std::array{y_plane[0], y_plane[1], y_plane[2], y_plane[3]}), (std::array<uint8_t, 4>{1, 3, 5, 7}));
  EXPECT_EQ((std::array{uv_plane[0], uv_plane[1], uv_plane[2], uv_plane[3]}), (std::array<uint8_t, 4>{2, 4, 6, 8}));
  const uint8_t yv12[4 * 2 + 2 + 2] = {0, 0, 0, 0, 0, 0, 0, 0, /*V*/ 9, 10, /*U*/ 11, 12};
  uint8_t y2[8], uv2[4];
  EXPECT_EQ(SplitYV12FrameToPlanes(yv12, 4, 2, y2, uv2), 0);
  EXPECT_EQ((std::array{uv2[0], uv2[1], uv2[2], uv2[3]}), (std::array<uint8_t, 4>{11, 9, 12, 10}));
}

}  // namespace
}  // namespace ReZev
