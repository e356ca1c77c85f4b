#include "library/graphics/soft_image.h"

#include <algorithm>
#include <climits>
#include <string>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/image_blit.h"
#include "library/image/image_savers.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr int kDrawScreen = -1;
constexpr int kCubeFaces = 6;

struct SoftImageData {
  HANDLEHEAD head;
  BASEIMAGE image;
};

int soft_images_started = 0;

int SoftImageDeleteCallback(HANDLEHEAD* block) {
  (void)ReleaseBaseImage(&reinterpret_cast<SoftImageData*>(block)->image);  // Frees and clears the record; cannot fail.
  return 0;
}

/// Writes one image with the saver of `type`: 0 written, -1 failed, 1 a type that writes nothing.
[[nodiscard]] int Save(const char16_t* name, BASEIMAGE* image, int type, int quality, int option, int level) {
  switch (type) {
    case kSaveBmp:
      return SaveBaseImageToBmp(name, image) < 0 ? -1 : 0;
    case kSaveJpeg:
      return SaveBaseImageToJpeg(name, image, quality, option) < 0 ? -1 : 0;
    case kSavePng:
      return SaveBaseImageToPng(name, image, level) < 0 ? -1 : 0;
    case kSaveDds:
      return SaveBaseImageToDds(name, image, 0, 1) < 0 ? -1 : 0;
    default:
      return 1;
  }
}

/// Locks the rectangle of `graph` (or the draw screen), writes it, unlocks.
[[nodiscard]] int SaveLocked(HandleValue graph, int x1, int y1, int x2, int y2, const char16_t* name, int type,
                             int quality, int option, int level) {
  const int rect[4] = {x1, y1, x2, y2};
  BASEIMAGE view{};
  // The draw screen is read at the face and level it is drawn at; a graph at its first.
  const int own = graph == kDrawScreen ? -1 : 0;
  if (LockGraphToBaseImage(rect, &view, graph, own, own, 1, 0) != 0) return -1;
  const int written = Save(name, &view, type, quality, option, level);
  (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
  // A file that could not be written is a failure, not a success.
  return written < 0 ? -1 : 0;
}

[[nodiscard]] bool RectangleInside(int x1, int y1, int x2, int y2, int width, int height) {
  return x1 >= 0 && y1 >= 0 && x1 < x2 && y1 < y2 && x2 <= width && y2 <= height;
}

[[nodiscard]] int SaveWholeDrawValidGraph(HandleValue handle, const GRAPHDATA& graph, const char16_t* name) {
  const int levels = std::max(graph.orig->mipCount, 1);
  const int faces = graph.orig->format.cubeMapFlag ? kCubeFaces : 1;
  const size_t count = static_cast<size_t>(levels) * static_cast<size_t>(faces);
  auto* images = static_cast<BASEIMAGE*>(MemAllocZero(count * sizeof(BASEIMAGE)));
  if (!images) {
    (void)LogWriteUtf16(
        u"描画対象にできるグラフィックハンドル保存処理で使用する BASEIMAGE "
        u"構造体配列を保存するためのメモリの確保に失敗しました\n");
    return -1;
  }
  size_t made = 0;
  const auto release = [&] {
    for (size_t i = 0; i < made; ++i) (void)ReleaseBaseImage(&images[i]);  // Frees and clears the record; cannot fail.
    MemFree(images);
  };
  for (int face = 0; face < faces; ++face) {
    for (int level = 0; level < levels; ++level) {
      int width = 0, height = 0;
      (void)CalcMipLevelSize(graph.width, graph.height, level, &width, &height);  // Always 0.
      const int rect[4] = {0, 0, width, height};
      BASEIMAGE view{};
      if (LockGraphToBaseImage(rect, &view, handle, face, level, 1, 0) != 0) {
        release();
        return -1;
      }
      BASEIMAGE& copy = images[made];
      if (CreateBaseImageOfFormat(view.width, view.height, &view.format, &copy) != 0) {
        (void)UnlockGraphBaseImage();  // Closing the lock cannot fail.
        release();
        (void)LogWriteUtf16(u"描画対象にできるグラフィックハンドル保存処理で使用するメモリの確保に失敗しました\n");
        return -1;
      }
      ++made;
      (void)BltWholeBaseImage(0, 0, &view, &copy);  // Into a copy of the view's own format: never refused.
      (void)UnlockGraphBaseImage();                 // Closing the lock cannot fail.
    }
  }
  const int result = SaveBaseImageToDds(name, images, faces == kCubeFaces ? 1 : 0, levels);
  release();
  return result;
}

}  // namespace

int InitializeSoftImageSystem() {
  if (soft_images_started) return -1;
  if (InitHandleType(kHandleTypeSoftImage, sizeof(SoftImageData), kSoftImageHandleMaximum, nullptr,
                     SoftImageDeleteCallback, u"SoftImage") != 0) {
    return -1;
  }
  soft_images_started = 1;
  return 0;
}

int TerminateSoftImageSystem() {
  if (!soft_images_started) return -1;
  soft_images_started = 0;
  (void)TermHandleType(kHandleTypeSoftImage);  // fails only for a type never set up
  return 0;
}

BASEIMAGE* GetSoftImageBaseImage(HandleValue handle) {
  HANDLEHEAD* block = LookupLoadedHandle(handle, kHandleTypeSoftImage);
  return block ? &reinterpret_cast<SoftImageData*>(block)->image : nullptr;
}

HandleValue CreateSoftImageHandle(int width, int height) {
  const HandleValue handle = CreateHandle(kHandleTypeSoftImage, 0, -1);
  if (handle < 0) return -1;
  if (CreateXRGB8BaseImage(width, height, GetSoftImageBaseImage(handle)) != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

int DeleteSoftImage(HandleValue handle) { return GetSoftImageBaseImage(handle) ? DeleteHandle(handle) : -1; }

int DeleteAllSoftImages() { return DeleteHandlesOfType(kHandleTypeSoftImage, nullptr); }

int ReadDrawScreenToBaseImageAt(int x1, int y1, int x2, int y2, BASEIMAGE* image, int destX, int destY) {
  if (!image || x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2) return -1;
  // Subtracted, not added: a destination near INT_MAX would wrap past the check.
  if (destX < 0 || destY < 0 || image->width - destX < x2 - x1 || image->height - destY < y2 - y1) return -1;
  const int rect[4] = {x1, y1, x2, y2};
  BASEIMAGE view{};
  // At the face and level the draw target is drawn at.
  if (LockGraphToBaseImage(rect, &view, kDrawScreen, -1, -1, 1, 0) != 0) return -1;
  const int copied = BltWholeBaseImage(destX, destY, &view, image);  // Refused for a format it cannot write.
  (void)UnlockGraphBaseImage();                                      // Closing the lock cannot fail.
  return copied;
}

int ReadDrawScreenToBaseImage(int x1, int y1, int x2, int y2, BASEIMAGE* image) {
  return ReadDrawScreenToBaseImageAt(x1, y1, x2, y2, image, 0, 0);
}

int ReadDrawScreenToSoftImage(int x1, int y1, int x2, int y2, HandleValue handle) {
  BASEIMAGE* image = GetSoftImageBaseImage(handle);
  return image ? ReadDrawScreenToBaseImage(x1, y1, x2, y2, image) : -1;
}

int WriteDrawScreenFile(int x1, int y1, int x2, int y2, const char16_t* fileName, int type, int quality, int option,
                        int level) {
  // Inside the current draw screen, which may be a graph smaller than the screen.
  const int width = g_DrawSettings.drawScreenWidth, height = g_DrawSettings.drawScreenHeight;
  if (!fileName || !RectangleInside(x1, y1, x2, y2, width, height)) return -1;
  return SaveLocked(kDrawScreen, x1, y1, x2, y2, fileName, type, quality, option, level);
}

int WriteGraphFile(HandleValue handle, int x1, int y1, int x2, int y2, const char16_t* fileName, int type, int quality,
                   int option, int level) {
  const GRAPHDATA* graph = GetGraphData(handle);
  if (!graph || !graph->orig || !fileName) return -1;
  const bool whole = x1 == 0 && y1 == 0 && x2 == graph->width && y2 == graph->height;
  if (whole && type == kSaveDds && graph->orig->format.drawValidFlag) {
    return SaveWholeDrawValidGraph(handle, *graph, fileName);
  }
  if (!RectangleInside(x1, y1, x2, y2, graph->width, graph->height)) return -1;
  return SaveLocked(handle, x1, y1, x2, y2, fileName, type, quality, option, level);
}

int WriteDrawScreenFileCore(int x1, int y1, int x2, int y2, const char* fileName, int type, int quality, int option,
                            int level) {
  if (!fileName) return -1;
  const std::u16string name = ApiFileNameToWide(fileName);
  return WriteDrawScreenFile(x1, y1, x2, y2, name.c_str(), type, quality, option, level);
}

int WriteGraphFileCore(HandleValue graph, int x1, int y1, int x2, int y2, const char* fileName, int type, int quality,
                       int option, int level) {
  if (!fileName) return -1;
  const std::u16string name = ApiFileNameToWide(fileName);
  return WriteGraphFile(graph, x1, y1, x2, y2, name.c_str(), type, quality, option, level);
}

int WriteDrawScreenJpeg(int x1, int y1, int x2, int y2, const char* fileName, int quality, int option) {
  return WriteDrawScreenFileCore(x1, y1, x2, y2, fileName, kSaveJpeg, quality, option, -1);
}

int WriteDrawScreenPng(int x1, int y1, int x2, int y2, const char* fileName, int compressionLevel) {
  return WriteDrawScreenFileCore(x1, y1, x2, y2, fileName, kSavePng, 80, 1, compressionLevel);
}

int WriteGraphPng(HandleValue graph, int x1, int y1, int x2, int y2, const char* fileName, int compressionLevel) {
  return WriteGraphFileCore(graph, x1, y1, x2, y2, fileName, kSavePng, 80, 1, compressionLevel);
}

}  // namespace ReZev
