#include "library/graphics/mask.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/path.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/image/base_image.h"
#include "library/image/block_image.h"
#include "library/image/image_loaders.h"
#include "library/raster/blit.h"
#include "library/window/window_control.h"

namespace ReZev {

MaskModuleState g_MaskState{};

namespace {

constexpr int kMaxMaskHandles = 0x8000;
constexpr int kMaskAnd = 0, kMaskOr = 1, kMaskCopy = 2;

[[nodiscard]] bool Hardware() { return g_HardwareGraphicsReady != 0; }

[[nodiscard]] int RoundPitch(int width) { return (width + 3) / 4 * 4; }

// A mask still loading is waited for, except by its own load.
[[nodiscard]] MASKDATA* GetMask(HandleValue handle, bool noWait = false) {
  return reinterpret_cast<MASKDATA*>(LookupLoadedHandle(handle, kHandleTypeMask, !noWait));
}

// Pitch is the width rounded up to a multiple of 4; the bytes start at 0.
[[nodiscard]] int AllocMaskBytes(MASKDATA& mask, int width, int height) {
  const int pitch = (width + 3) / 4 * 4;
  auto* bytes = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(pitch) * height));
  if (bytes == nullptr) return -1;
  mask.bytes = bytes;
  mask.pitch = pitch;
  mask.width = width;
  mask.height = height;
  return 0;
}

[[nodiscard]] int MaskDeleteCallback(HANDLEHEAD* block) {
  auto* mask = reinterpret_cast<MASKDATA*>(block);
  if (mask->bytes != nullptr) MemFree(mask->bytes);
  mask->bytes = nullptr;
  return 0;
}

/// The image the current draw target's drawing finally lands in.
[[nodiscard]] MEMIMG* TargetImage() {
  if (GRAPHDATA* graph = GetGraphData(g_DrawSettings.renderTarget[0])) return &graph->softImage;
  return &g_GraphicsSystem.softScreen;
}

void PointSoftwareDrawing() {
  softDrawTarget = g_MaskState.effective && g_MaskState.workImageValid ? &g_MaskState.workImage : TargetImage();
}

[[nodiscard]] DrawRect ClippedToArea(int x1, int y1, int x2, int y2) {
  DrawRect r{x1, y1, x2, y2};
  const DrawRect area{g_DrawSettings.drawArea[0], g_DrawSettings.drawArea[1], g_DrawSettings.drawArea[2],
                      g_DrawSettings.drawArea[3]};
  (void)ClipRect(&r, &area);  // Always 0.
  return r;
}

// Combines a row of mask bytes into the plane four bytes at a time, then byte by byte for the rest.
template <typename Combine>
void CombineRow(uint8_t* to, const uint8_t* from, size_t count, Combine combine) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint32_t plane = 0, stamp = 0;
    std::memcpy(&plane, to + i, 4);
    std::memcpy(&stamp, from + i, 4);
    plane = combine(plane, stamp);
    std::memcpy(to + i, &plane, 4);
  }
  for (; i < count; ++i) to[i] = static_cast<uint8_t>(combine(to[i], from[i]));
}

void FreePlane() {
  MaskModuleState& m = g_MaskState;
  if (m.bytes != nullptr) MemFree(m.bytes);
  m.bytes = nullptr;
  if (m.workImageValid) MemImg_Terminate(&m.workImage);
  m.workImage = MEMIMG{};
  m.workImageValid = 0;
}

}  // namespace

int InitializeMaskSystem() {
  if (g_MaskState.initialised) return -1;
  if (InitHandleType(kHandleTypeMask, sizeof(MASKDATA), kMaxMaskHandles, nullptr, MaskDeleteCallback, u"Mask") != 0) {
    return -1;
  }
  g_MaskState.initialised = 1;
  SetScreenFlipHooks({CloseMaskPendingArea});  // A flip closes a bracket that model drawing left open.
  return 0;
}

int TerminateMaskSystem() {
  if (!g_MaskState.initialised) return -1;
  (void)ReleaseMaskScreen();                            // -1 only before the masks start.
  (void)DeleteHandlesOfType(kHandleTypeMask, nullptr);  // fails only for a type never set up
  g_MaskState = MaskModuleState{};
  (void)TermHandleType(kHandleTypeMask);  // fails only for a type never set up
  return 0;
}

int CreateMaskScreenBuffers(int make, int width, int height) {
  if (!make) return 0;
  MaskModuleState& m = g_MaskState;
  const bool grown = m.bytes != nullptr;
  if (grown) {
    width = std::max(width, m.width);
    height = std::max(height, m.height);
    if (width == m.width && height == m.height) return 0;
  }
  // The new plane first: should it not be had, the plane and the surfaces that were there stay as they are.
  const int pitch = RoundPitch(width);
  const size_t size = static_cast<size_t>(pitch) * std::max(height, 1);
  auto* bytes = static_cast<uint8_t*>(MemAlloc(size));
  if (bytes == nullptr) return -1;
  std::memset(bytes, 0, size);
  uint8_t* old_bytes = nullptr;
  int old_pitch = 0, old_width = 0, old_height = 0;
  MEMIMG old_work{};
  if (grown) {
    old_bytes = m.bytes;
    old_pitch = m.pitch;
    old_width = m.width;
    old_height = m.height;
    old_work = m.workImage;
    m.workImage = MEMIMG{};
    m.workImageValid = 0;
    (void)Graphics_Hardware_Mask_SetAsideScreen();  // Without a device screen there is nothing to set aside.
  }
  m.bytes = bytes;
  m.pitch = pitch;
  m.width = width;
  m.height = height;
  if (grown) {
    // What the old plane held stays at its place; the new area is 0.
    for (int y = 0; y < old_height; ++y) std::memcpy(bytes + y * pitch, old_bytes + y * old_pitch, old_width);
    MemFree(old_bytes);
  }
  if (Hardware()) {
    if (Graphics_Hardware_Mask_CreateScreen(width, height) < 0 ||
        (grown && Graphics_Hardware_Mask_CopyOldScreen(old_width, old_height) < 0)) {
      // Nothing half made stays behind: the plane alone would pass the next call as done, and mask nothing.
      FreePlane();
      (void)Graphics_Hardware_Mask_ReleaseScreen();  // Releasing what exists cannot fail in a way left to mend.
      return -1;
    }
    return 0;
  }
  if (!m.workImageValid) {
    if (MemImg_InitializeScreen(&m.workImage, width, height, -1) != 0) {
      (void)LogWriteUtf16(u"マスク用 MEMIMG の作成に失敗しました");
      // As on a device: the plane alone would pass the next call as done, and software drawing would be masked by
      // nothing.
      FreePlane();
      MemImg_Terminate(&old_work);
      return -1;
    }
    m.workImageValid = 1;
  }
  if (MemImg_IsValid(&old_work)) {
    if (m.workImageValid)
      // The old screen image lies inside the grown one, and the converter takes every screen format: the copy
      // cannot fail.
      (void)MemImg_Blt(&m.workImage, &old_work, nullptr, 0, 0);
    MemImg_Terminate(&old_work);
  }
  return 0;
}

int MakeMaskScreen() {
  MaskModuleState& m = g_MaskState;
  if (!m.initialised) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  // The plane covers both the screen and the current draw target, so no target can reach past it.
  const int width = std::max(g_GraphicsSystem.screenWidth, g_DrawSettings.drawScreenWidth);
  const int height = std::max(g_GraphicsSystem.screenHeight, g_DrawSettings.drawScreenHeight);
  if (CreateMaskScreenBuffers(1, width, height) != 0 || m.bytes == nullptr) return -1;
  m.created = 1;
  m.effective = m.useMask != 0;
  (void)SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
  return 0;
}

int ReleaseMaskScreen() {
  MaskModuleState& m = g_MaskState;
  if (!m.initialised) return -1;
  if (m.useMask && m.bytes != nullptr)
    (void)SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
  FreePlane();
  (void)Graphics_Hardware_Mask_ReleaseScreen();  // Releasing what exists cannot fail in a way left to mend.
  m.created = 0;
  m.effective = 0;
  PointSoftwareDrawing();
  return 0;
}

int ReleaseMaskScreenSurfaces() {
  FreePlane();
  (void)Graphics_Hardware_Mask_ReleaseScreen();  // Releasing what exists cannot fail in a way left to mend.
  return 0;
}

int RestoreMaskScreen() {
  MaskModuleState& m = g_MaskState;
  if (!m.initialised) return -1;
  if (CreateMaskScreenBuffers(m.created, g_DrawSettings.drawScreenWidth, g_DrawSettings.drawScreenHeight) != 0)
    return -1;
  if (m.useMask) (void)SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
  return 0;
}

int PaintMaskScreen(int flag) {
  const MaskModuleState& m = g_MaskState;
  if (!m.initialised || m.bytes == nullptr) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  // The plane's own size: it may be smaller than a draw target made after it only until it grows with it.
  std::memset(m.bytes, flag ? 0xFF : 0, static_cast<size_t>(m.pitch) * m.height);
  if (Hardware())
    (void)Graphics_Hardware_Mask_Fill(flag);  // The plane holds the bytes; the device copy follows at its next update.
  return 0;
}

int SetMaskScreenEnable(int flag) {
  MaskModuleState& m = g_MaskState;
  if (!m.initialised || m.bytes == nullptr) return -1;
  CloseMaskPendingArea();
  m.useMask = flag;
  m.effective = flag && m.created ? 1 : 0;
  if (Hardware()) {
    (void)Graphics_Hardware_Mask_ApplyRenderTarget();  // The target is set again before the next draw.
  } else {
    PointSoftwareDrawing();
  }
  return 0;
}

int GetMaskScreenEnable() { return g_MaskState.useMask; }

void CloseMaskPendingArea() {
  MaskModuleState& m = g_MaskState;
  if (!m.areaPending) return;
  if (m.effective) {
    // -1 only when the back end cannot bracket.
    (void)EndMaskedDraw(g_DrawSettings.drawArea[0], g_DrawSettings.drawArea[1], g_DrawSettings.drawArea[2],
                        g_DrawSettings.drawArea[3]);
  }
  m.areaPending = 0;
}

int BeginMaskedDraw(int x1, int y1, int x2, int y2) {
  MaskModuleState& m = g_MaskState;
  CloseMaskPendingArea();
  if (++m.bracketDepth > 1) return 0;
  const DrawRect r = ClippedToArea(x1, y1, x2, y2);
  const int rect[4] = {r.x1, r.y1, r.x2, r.y2};
  if (Hardware()) return Graphics_Hardware_Mask_BeginDraw(rect);
  if (!m.effective || !m.workImageValid || r.x1 >= r.x2 || r.y1 >= r.y2) return 0;
  const MemImgRect source{r.x1, r.y1, r.x2, r.y2};
  // Inside both images, between two of the formats software drawing uses: the converter takes it.
  (void)MemImg_Blt(&m.workImage, TargetImage(), &source, r.x1, r.y1);
  return 0;
}

int EndMaskedDraw(int x1, int y1, int x2, int y2) {
  MaskModuleState& m = g_MaskState;
  if (m.bracketDepth > 0) --m.bracketDepth;
  if (m.bracketDepth != 0) return 0;
  const DrawRect r = ClippedToArea(x1, y1, x2, y2);
  if (r.x1 >= r.x2 || r.y1 >= r.y2) return 0;
  const int rect[4] = {r.x1, r.y1, r.x2, r.y2};
  if (Hardware()) return Graphics_Hardware_Mask_EndDraw(rect);
  if (!m.effective || !m.workImageValid || m.bytes == nullptr) return 0;
  MEMIMG* target = TargetImage();
  if (!MemImg_IsValid(target)) return 0;
  const int size = target->Store->Format->bytes_per_pixel;
  if (size != 2 && size != 4) return 0;
  // Only the part that lies on the plane, the work image and the target alike.
  const int x_end = std::min({r.x2, m.width, target->Width, m.workImage.Width});
  const int y_end = std::min({r.y2, m.height, target->Height, m.workImage.Height});
  if (m.workImage.Store->Format->bytes_per_pixel != size) {
    // A draw-target graph of another depth than the screen: each run of open bytes is converted on its way back,
    // as pixels of one size cannot be copied into the other.
    for (int y = r.y1; y < y_end; ++y) {
      const uint8_t* mask = m.bytes + static_cast<size_t>(y) * m.pitch;
      for (int x = r.x1; x < x_end;) {
        if (mask[x] != 0) {
          ++x;
          continue;
        }
        int end = x + 1;
        while (end < x_end && mask[end] == 0) ++end;
        const MemImgRect run{x, y, end, y + 1};
        // Inside both images, between two of the formats software drawing uses: the converter takes it.
        (void)MemImg_Blt(target, &m.workImage, &run, x, y);
        x = end;
      }
    }
    return 0;
  }
  for (int y = r.y1; y < y_end; ++y) {
    const uint8_t* mask = m.bytes + static_cast<size_t>(y) * m.pitch;
    uint8_t* to = target->Pixels + static_cast<ptrdiff_t>(y) * target->Store->Pitch;
    const uint8_t* from = m.workImage.Pixels + static_cast<ptrdiff_t>(y) * m.workImage.Store->Pitch;
    for (int x = r.x1; x < x_end; ++x) {
      if (mask[x] == 0) std::memcpy(to + x * size, from + x * size, size);
    }
  }
  target->Store->RunMapValid = 0;
  return 0;
}

namespace {

constexpr int kJobPathBytes = 2048;

/// The mask bytes of `mask` from the blue byte of each pixel of `image`, which is first made plain 24-bit RGB
/// unless it is plain 24- or 32-bit RGB already; -1 when it cannot be converted.
[[nodiscard]] int CopyBaseImageToMask(BASEIMAGE& image, MASKDATA& mask) {
  const COLORFORMAT& f = image.format;
  const bool plain = f.type == 0 && (f.bit_depth == 24 || f.bit_depth == 32) && f.red_mask == 0xFF0000 &&
                     f.green_mask == 0xFF00 && f.blue_mask == 0xFF;
  BASEIMAGE rgb{};
  if (!plain &&
      (CreateFullColorBaseImage(image.width, image.height, &rgb) != 0 || BltWholeBaseImage(0, 0, &image, &rgb) != 0)) {
    (void)ReleaseBaseImage(&rgb);  // Frees and clears the record; cannot fail.
    return -1;
  }
  const BASEIMAGE& from = plain ? image : rgb;
  const int step = from.format.bytes_per_pixel;
  for (int y = 0; y < mask.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(from.pixels) + static_cast<size_t>(y) * from.pitch;
    uint8_t* to = mask.bytes + static_cast<size_t>(y) * mask.pitch;
    for (int x = 0; x < mask.width; ++x) to[x] = row[x * step];
  }
  if (!plain) (void)ReleaseBaseImage(&rgb);  // Frees and clears the record; cannot fail.
  return 0;
}

[[nodiscard]] int LoadMaskCore(HandleValue handle, const char16_t* fileName) {
  MASKDATA* mask = GetMask(handle, true);
  if (mask == nullptr || fileName == nullptr) return -1;
  BASEIMAGE image{};
  if (LoadBaseImageFromFile(fileName, nullptr, 0, 0, 0, 0, &image, nullptr, nullptr) != 0) return -1;
  const bool copied = (image.format.type == 0 || DecompressBlockBaseImage(&image, 1) == 0) &&
                      AllocMaskBytes(*mask, image.width, image.height) == 0 && CopyBaseImageToMask(image, *mask) == 0;
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  return copied ? handle : -1;
}

void LoadMaskASyncJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  const HandleValue handle = fields.Int();
  const char16_t* path = fields.WideString();
  const int result = LoadMaskCore(handle, path);
  EndHandleASyncJob(handle, result < 0 ? -1 : 0, result < 0);  // The core gives the handle on success.
}

// Queues the load of `fileName` (made absolute, since the current folder may change before the job runs). False
// when it cannot be queued; the handle's creating step is then closed.
[[nodiscard]] bool QueueMaskLoad(HandleValue handle, const char16_t* fileName) {
  char16_t full[kJobPathBytes / sizeof(char16_t)] = {};
  const auto pack = [&](ASyncJobPacker& job) {
    job.Int(handle);
    job.WideString(full);
  };
  // A name that cannot be made absolute gives no job, which the queue refuses like one that cannot be made.
  ASyncLoadJob* job =
      MakeFullPath(fileName, full, sizeof full, nullptr) == 0 ? MakeASyncLoadJob(LoadMaskASyncJob, pack) : nullptr;
  return QueueHandleASyncJob(std::span{&handle, 1}, job);
}

}  // namespace

HandleValue LoadMaskWide(const char16_t* fileName, int async) {
  if (!g_MaskState.initialised || fileName == nullptr) return -1;
  (void)WaitWhileInactive();  // An end request stays set for the next message step to see.
  const bool queued = async != 0;
  const HandleValue handle = CreateHandle(kHandleTypeMask, queued ? 1 : 0, -1);
  if (handle < 0) return -1;
  if (queued ? QueueMaskLoad(handle, fileName) : LoadMaskCore(handle, fileName) >= 0) return handle;
  (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
  return -1;
}

HandleValue LoadMaskFromFile(const char* fileName) {
  if (fileName == nullptr) return -1;
  const std::u16string wide = ApiFileNameToWide(fileName);
  if (wide.empty()) return -1;
  return LoadMaskWide(wide.c_str(), GetASyncLoadEnabled());
}

int DrawMaskToMaskScreen(int x, int y, HandleValue handle, int mode) {
  const MASKDATA* mask = GetMask(handle);
  if (mask == nullptr) return -1;
  MaskModuleState& m = g_MaskState;
  if (m.bytes == nullptr || mode < kMaskAnd || mode > kMaskCopy) return 0;
  DrawRect r = ClippedToArea(x, y, FarEdge(x, mask->width), FarEdge(y, mask->height));
  r.x2 = std::min(r.x2, m.width);
  r.y2 = std::min(r.y2, m.height);
  if (r.x1 >= r.x2 || r.y1 >= r.y2) return 0;
  const auto count = static_cast<size_t>(r.x2 - r.x1);
  for (int row = r.y1; row < r.y2; ++row) {
    uint8_t* to = m.bytes + static_cast<size_t>(row) * m.pitch + r.x1;
    const uint8_t* from = mask->bytes + static_cast<size_t>(row - y) * mask->pitch + (r.x1 - x);
    switch (mode) {
      case kMaskAnd:
        CombineRow(to, from, count, [](auto a, auto b) { return a & b; });
        break;
      case kMaskOr:
        CombineRow(to, from, count, [](auto a, auto b) { return a | b; });
        break;
      default:
        std::memcpy(to, from, count);
        break;
    }
  }
  if (Hardware()) {
    const int rect[4] = {r.x1, r.y1, r.x2, r.y2};
    // The plane holds the bytes; the device copy follows at its next update.
    (void)Graphics_Hardware_Mask_UpdateImage(rect);
  }
  return 0;
}

int GetMaskHandleSize(int* width, int* height, HandleValue handle) {
  const MASKDATA* mask = GetMask(handle);
  if (mask == nullptr) return -1;
  if (width) *width = mask->width;
  if (height) *height = mask->height;
  return 0;
}

int DeleteMaskHandle(HandleValue handle) { return DeleteHandle(handle); }

int DeleteAllMasks() {
  if (!g_MaskState.initialised) return -1;
  return DeleteHandlesOfType(kHandleTypeMask, nullptr);
}

}  // namespace ReZev
