#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "library/base/byte_writer.h"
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
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  const auto bytes = test::ReadFile("pic.png");
  ASSERT_EQ(
      LoadBaseImageFromFile(nullptr, bytes.data(), bytes.size(), kImageFromMemory, 0, 1, &image, nullptr, nullptr), 0);
  EXPECT_EQ(Argb(&image, false), (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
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

// What the user loaders saw, in the order they were called.
std::vector<std::string> userCalls;

int ScribblingLoader(StreamSource* source, BASEIMAGE* image, int) {
  uint8_t bytes[3];
  userCalls.push_back("scribble at " + std::to_string(source->ops.Tell(source->stream)));
  source->ops.Read(bytes, 1, 3, source->stream);
  image->width = 77;  // A refusing loader leaves the record as it likes; the next one gets it cleared.
  return -1;
}

int OnePixelLoader(StreamSource* source, BASEIMAGE* image, int) {
  userCalls.push_back("one pixel at " + std::to_string(source->ops.Tell(source->stream)) + " width " +
                      std::to_string(image->width));
  return CreateARGB8BaseImage(1, 1, image);
}

StreamHandle (*realOpen)(const char16_t*, int, int, int);
int opens = 0;
StreamHandle CountingOpen(const char16_t* path, int use_read_cache, int reserved, int async) {
  ++opens;
  return realOpen(path, use_read_cache, reserved, async);
}

TEST(LoadChain, UserLoadersComeFirstEachFromTheStartAndTheFileOpensThroughTheBlock) {
  WritePicture("pic.png");
  IMAGELOADPARAM param;
  (void)InitImageLoadParam(&param, 0);  // Fills the record; cannot fail.
  param.user_loaders[0] = ScribblingLoader;
  param.user_loaders[1] = OnePixelLoader;
  param.user_loader_count = 2;
  realOpen = param.stream_functions.Open;
  param.stream_functions.Open = CountingOpen;
  BASEIMAGE image{};
  ASSERT_EQ(LoadBaseImageWithParam(&param, u"pic.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), 0);
  EXPECT_EQ(userCalls, (std::vector<std::string>{"scribble at 0", "one pixel at 0 width 0"}));
  EXPECT_EQ(image.width, 1);  // The user's loader won over the PNG decoder.
  EXPECT_EQ(opens, 1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // With only the refusing one, the built-in decoders follow from the start of the data.
  param.user_loader_count = 1;
  userCalls.clear();
  ASSERT_EQ(LoadBaseImageWithParam(&param, u"pic.png", nullptr, 0, kImageFromFile, 0, 0, &image, nullptr, nullptr), 0);
  EXPECT_EQ(userCalls, (std::vector<std::string>{"scribble at 0"}));
  EXPECT_EQ(image.width, 3);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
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

/// A 4 x 4 DDS of one block: DXT1 (all red) or BC7 through the extended header.
test::Bytes OneBlockDds(bool bc7) {
  ByteWriter w;
  w.Text("DDS "), w.U32(124), w.U32(0x1007), w.U32(4), w.U32(4);
  w.Zeros(4 + 4 + 4 + 44);
  w.U32(32), w.U32(4);
  w.Text(bc7 ? "DX10" : "DXT1");
  w.Zeros(20), w.U32(0x1000), w.Zeros(16);
  if (bc7) {
    w.U32(98);
    w.Zeros(16);
    w.Zeros(16);
  } else {
    w.U16(0xF800), w.U16(0xF800), w.U32(0);
  }
  return w.Take();
}

TEST(LoadChain, BlockImagesAreDecompressedBeforeMirroringOrBitmaps) {
  const auto dxt1 = OneBlockDds(false), bc7 = OneBlockDds(true);
  BASEIMAGE image{};
  DibInfo* info = nullptr;
  void* pixels = nullptr;
  ASSERT_EQ(LoadBaseImageFromFile(nullptr, dxt1.data(), dxt1.size(), kImageFromMemory, 1, 1, nullptr, &info, &pixels),
            0);
  EXPECT_EQ(info->header.bit_count, 24);
  const auto* bgr = static_cast<const uint8_t*>(pixels);
  EXPECT_EQ((std::vector<uint8_t>(bgr, bgr + 3)), (std::vector<uint8_t>{0, 0, 255}));
  MemFree(info);
  MemFree(pixels);

  // BC7 stays compressed: it loads as it is, but cannot be mirrored or made a bitmap.
  ASSERT_EQ(LoadBaseImageFromFile(nullptr, bc7.data(), bc7.size(), kImageFromMemory, 0, 0, &image, nullptr, nullptr),
            0);
  EXPECT_EQ(image.format.type, 6);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadBaseImageFromFile(nullptr, bc7.data(), bc7.size(), kImageFromMemory, 0, 1, &image, nullptr, nullptr),
            -1);
  EXPECT_EQ(LoadBaseImageFromFile(nullptr, bc7.data(), bc7.size(), kImageFromMemory, 1, 0, nullptr, &info, &pixels),
            -1);
}

TEST(LoadChain, TheAlphaImageLiesBesideTheColourImage) {
  IMAGELOADPARAM param;
  (void)InitImageLoadParam(&param, 0);  // Fills the record; cannot fail.
  WritePicture("pic.png");
  BASEIMAGE colour{}, alpha{};
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile, &colour,
                                   &alpha, 0),
            1);
  EXPECT_EQ(colour.width, 3);
  (void)ReleaseBaseImage(&colour);  // Frees and clears the record; cannot fail.

  WritePicture("pic_a.png");
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile, &colour,
                                   &alpha, 0),
            0);
  EXPECT_EQ(alpha.width, 3);
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&colour);
  (void)ReleaseBaseImage(&alpha);

  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"pic.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromMemory,
                                   &colour, &alpha, 0),
            1);
  (void)ReleaseBaseImage(&colour);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(LoadImageWithAlphaFile(&param, u"missing.png", nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile,
                                   &colour, &alpha, 0),
            -1);

  // The alpha name is kept to 1535 units: one that outgrows them is not looked for cut short, as another file.
  std::u16string name;
  while (1534 - name.size() > 200) name += std::u16string(199, u'd') + u"/";
  name += std::u16string(1534 - name.size() - 4, u'p') + u".png";
  const auto picture = test::ReadFile("pic.png");
  test::WriteFile(std::filesystem::path{name}, picture);
  test::WriteFile(std::filesystem::path{name.substr(0, name.size() - 4) + u"_a.pn"}, picture);
  EXPECT_EQ(LoadImageWithAlphaFile(&param, name.c_str(), nullptr, 0, kImageFromFile, nullptr, 0, kImageFromFile,
                                   &colour, &alpha, 0),
            1);
  EXPECT_EQ(alpha.pixels, nullptr);
  // Frees and clears the records; cannot fail.
  (void)ReleaseBaseImage(&colour);
  (void)ReleaseBaseImage(&alpha);
}

}  // namespace
}  // namespace ReZev
