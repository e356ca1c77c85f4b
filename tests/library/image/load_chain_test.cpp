#include <gtest/gtest.h>

#include <string>

#include "image_fixture.h"
#include "library/base/memory.h"
#include "library/image/image_loaders.h"

namespace ReZev {
namespace {

using test_image::Argb;

/// A 3 x 1 RGB picture A, B, C written by Pillow as `name`.
void WritePicture(const std::string& name) {
  test::RunPython(
      "from PIL import Image\nim = Image.new('RGB', (3, 1))\n"
      "im.putdata([(255, 0, 0), (0, 255, 0), (0, 0, 255)])\nim.save('" +
      name + "')\n");
}

TEST(LoadChain, LoadsFilesAndFileImagesAndMirrorsThem) {
  WritePicture("pic.png");
  BASEIMAGE image{};
  ASSERT_EQ(LoadBaseImageFromFile(u"pic.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
  ReleaseBaseImage(&image);

  const auto bytes = test::ReadFile("pic.png");
  ASSERT_EQ(
      LoadBaseImageFromFile(nullptr, bytes.data(), bytes.size(), kImageFromMemory, 0, 1, &image, nullptr, nullptr), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
  ReleaseBaseImage(&image);
}

TEST(LoadChain, RefusesWhatCannotBeLoaded) {
  BASEIMAGE image{};
  test::WriteFile("empty.png", std::string_view{});
  test::WriteFile("text.png", "not a picture at all\n");
  EXPECT_EQ(LoadBaseImageFromFile(u"missing.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(LoadBaseImageFromFile(u"empty.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(LoadBaseImageFromFile(u"text.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(LoadBaseImageFromFile(nullptr, nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(LoadBaseImageFromFile(nullptr, nullptr, 0, kImageFromMemory, 0, 0, &image, nullptr, nullptr), -1);
  EXPECT_EQ(image.pixels, nullptr);
}

TEST(LoadChain, BitmapOutputIsTopDownTwentyFourBitOrEightBit) {
  WritePicture("pic.bmp");
  DibInfo* info = nullptr;
  void* pixels = nullptr;
  ASSERT_EQ(LoadBaseImageFromFile(u"pic.bmp", nullptr, 0, kImageFromFile, 1, 0, nullptr, &info, &pixels), 0);
  EXPECT_EQ(info->header.bit_count, 24);
  EXPECT_EQ(info->header.height, -1);
  const auto* bgr = static_cast<const uint8_t*>(pixels);
  EXPECT_EQ((std::vector<uint8_t>(bgr, bgr + 9)), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0}));
  MemFree(info);
  MemFree(pixels);

  test::RunPython("from PIL import Image\nImage.new('P', (5, 2), 7).save('index.bmp')\n");
  ASSERT_EQ(LoadBaseImageFromFile(u"index.bmp", nullptr, 0, kImageFromFile, 1, 0, nullptr, &info, &pixels), 0);
  EXPECT_EQ(info->header.bit_count, 8);
  EXPECT_EQ(static_cast<const uint8_t*>(pixels)[4], 7);
  MemFree(info);
  MemFree(pixels);
}

TEST(LoadChain, TheAlphaImageLiesBesideTheColourImage) {
  IMAGELOADPARAM param;
  InitImageLoadParam(&param, 0);
  WritePicture("pic.png");
  BASEIMAGE colour{}, alpha{};
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile, &colour,
                                   &alpha, 0),
            1);
  EXPECT_EQ(colour.width, 3);
  ReleaseBaseImage(&colour);

  WritePicture("pic_a.png");
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile, &colour,
                                   &alpha, 0),
            0);
  EXPECT_EQ(alpha.width, 3);
  ReleaseBaseImage(&colour);
  ReleaseBaseImage(&alpha);

  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromMemory,
                                   &colour, &alpha, 0),
            1);
  ReleaseBaseImage(&colour);
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"missing.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile,
                                   &colour, &alpha, 0),
            -1);
}

}  // namespace
}  // namespace ReZev
