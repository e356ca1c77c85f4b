#include "image_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace ReZev::test_image {
int LoadFromBytes(const test::Bytes& bytes, BASEIMAGE* image) {
  return LoadBaseImageFromFile(nullptr, bytes.data(), bytes.size(), kImageFromMemory, 0, 0, image, nullptr, nullptr);
}

int LoadWith(ImageLoader loader, const test::Bytes& bytes, BASEIMAGE* image) {
  MemoryStream* stream = OpenMemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  StreamSource source{GetMemoryStreamOps(), stream};
  std::memset(image, 0, sizeof *image);
  const int result = loader(&source, image, 0);
  (void)MemoryStreamClose(stream);  // the stream is let go either way
  return result;
}

std::vector<uint32_t> Argb(BASEIMAGE* image, bool with_alpha) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      int r = 0, g = 0, b = 0, a = 0;
      (void)GetBaseImagePixelRGBA(image, x, y, &r, &g, &b,
                                  &a);  // A pixel it cannot read stays 0, and the comparison shows it.
      if (!with_alpha) a = 255;
      pixels.push_back(MakeARGBCode(r, g, b, a));
    }
  }
  return pixels;
}

Decoded DecodeWithPillow(const std::string& path) {
  const std::string out = test::RunPython(
      "from PIL import Image\n"
      "im = Image.open('" +
      path +
      "'); im.load(); im = im.convert('RGBA')\n"
      "print(im.width, im.height)\n"
      "print(' '.join('%d' % ((a << 24) | (r << 16) | (g << 8) | b) for r, g, b, a in im.getdata()))\n");
  std::istringstream in{out};
  Decoded decoded;
  in >> decoded.width >> decoded.height;
  for (uint32_t v; in >> v;) decoded.pixels.push_back(v);
  return decoded;
}

int LargestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      largest =
          std::max(largest, std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF)));
  return largest;
}

std::string PillowGradient(int width, int height) {
  std::ostringstream s;
  s << "Image.frombytes('RGBA', (" << width << ", " << height << "), bytes(v for y in range(" << height
    << ") for x in range(" << width << ") for v in ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, "
    << "(x * y * 7 + 3) % 256, 255 if (x + y) % 5 else (x * 40) % 256)))";
  return s.str();
}

}  // namespace ReZev::test_image
