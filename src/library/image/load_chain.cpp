// The loading chain: a file or a file image in memory, through the decoders, into a BASEIMAGE or a bitmap.
#include <cstring>
#include <string>

#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/image_loaders.h"

namespace ReZev {

ImageLoadSettings imageLoadSettings;

namespace {

constexpr size_t kAlphaFileNameBytes = 3072;

/// The whole file in one buffer of ours; null on any failure, the file closed on every path.
[[nodiscard]] void* ReadWholeFile(const IMAGELOADPARAM* param, const char16_t* file_name, uint32_t* size) {
  const StreamFunctionTable& files = param->stream_functions;
  if (!files.Open) return nullptr;
  const StreamHandle file = files.Open(file_name, 0, 1, 0);
  if (file == 0) return nullptr;
  files.Seek(file, 0, 2);
  *size = static_cast<uint32_t>(files.Tell(file));
  files.Seek(file, 0, 0);
  void* buffer = *size ? MemAlloc(*size) : nullptr;
  // A short read would leave the buffer's tail as it was allocated.
  if (buffer && files.Read(buffer, *size, 1, file) != 1) {
    MemFree(buffer);
    buffer = nullptr;
  }
  files.Close(file);
  return buffer;
}

}  // namespace

int InitImageLoadParam(IMAGELOADPARAM* param, int info_only) {
  std::memset(param, 0, sizeof *param);
  param->user_loader_count = 0;
  param->info_only = info_only;
  if (const StreamFunctionTable* table = GetStreamFunctionTable()) param->stream_functions = *table;
  param->file_stream_ops = GetFileStreamOps();
  param->memory_stream_ops = GetMemoryStreamOps();
  param->premultiplied_alpha = imageLoadSettings.premultiplied_alpha;
  param->normalise = imageLoadSettings.normalise;
  param->transparent_colour_enabled = imageLoadSettings.transparent_colour_enabled;
  param->transparent_colour = imageLoadSettings.transparent_colour;
  return 0;
}

int LoadBaseImageWithParam(const IMAGELOADPARAM* param, const char16_t* file_name, const void* memory,
                           size_t memory_size, int source_kind, int to_dib, int mirror, BASEIMAGE* image,
                           DibInfo** dib_info, void** dib_pixels) {
  void* file_buffer = nullptr;
  uint32_t size = 0;
  const void* data;
  if (source_kind == kImageFromFile) {
    if (!file_name) return -1;
    file_buffer = ReadWholeFile(param, file_name, &size);
    if (!file_buffer) return -1;
    data = file_buffer;
  } else {
    if (!memory || memory_size > 0xFFFFFFFFu) return -1;
    data = memory;
    size = static_cast<uint32_t>(memory_size);
  }
  MemoryStream* stream = OpenMemoryStream(data, size);
  if (!stream) {
    MemFree(file_buffer);
    return -1;
  }
  StreamSource source{param->memory_stream_ops, stream};
  BASEIMAGE loaded{};
  const int found = RunImageLoaders(param, &source, &loaded);
  param->memory_stream_ops.Close(stream);
  if (found < 0) {
    MemFree(file_buffer);
    return -1;
  }

  // Mirroring and bitmaps need pixels: block data that cannot be decompressed (BC7) fails the load.
  if ((mirror || to_dib) && DecompressBlockBaseImage(&loaded, 1) < 0) {
    (void)ReleaseBaseImage(&loaded);  // Frees and clears the record; cannot fail.
    MemFree(file_buffer);
    return -1;
  }
  if (mirror) (void)MirrorBaseImageHorizontal(&loaded);  // Decompressed above; an empty image has nothing to mirror.
  if (to_dib) {
    auto* info = static_cast<DibInfo*>(MemAllocZero(sizeof(DibInfo)));
    void* pixels = nullptr;
    const int converted = info ? ConvertBaseImageToDIB(&loaded, info, &pixels, 0, 0) : -1;
    if (converted < 0) {
      MemFree(info);
      (void)ReleaseBaseImage(&loaded);  // Frees and clears the record; cannot fail.
      MemFree(file_buffer);
      return -1;
    }
    if (converted == 1) (void)ReleaseBaseImage(&loaded);  // Frees and clears the record; cannot fail.
    *dib_info = info;
    *dib_pixels = pixels;
  } else {
    *image = loaded;
  }
  MemFree(file_buffer);
  return 0;
}

int LoadBaseImageFromFile(const char16_t* file_name, const void* memory, size_t memory_size, int source_kind,
                          int to_dib, int mirror, BASEIMAGE* image, DibInfo** dib_info, void** dib_pixels) {
  IMAGELOADPARAM param;
  (void)InitImageLoadParam(&param, 0);  // Fills the record; cannot fail.
  return LoadBaseImageWithParam(&param, file_name, memory, memory_size, source_kind, to_dib, mirror, image, dib_info,
                                dib_pixels);
}

int LoadImageWithAlphaFile(const IMAGELOADPARAM* param, const char16_t* file_name, const void* memory,
                           size_t memory_size, int source_kind, const void* alpha_memory, size_t alpha_memory_size,
                           int alpha_source_kind, BASEIMAGE* image, BASEIMAGE* alpha_image, int mirror) {
  if (LoadBaseImageWithParam(param, file_name, memory, memory_size, source_kind, 0, mirror, image, nullptr, nullptr) <
      0)
    return -1;
  if (!alpha_image) return 1;
  int loaded;
  if (alpha_source_kind == kImageFromFile) {
    if (!file_name) return 1;
    char16_t alpha_name[kAlphaFileNameBytes / sizeof(char16_t)];
    // With "_a" and its terminator the name must fit whole: cut short, it would be another file's.
    if (std::char_traits<char16_t>::length(file_name) + 3 > std::size(alpha_name)) return 1;
    (void)MakeAlphaFileName(file_name, alpha_name, sizeof alpha_name);  // Always 0; the name fits.
    loaded =
        LoadBaseImageWithParam(param, alpha_name, nullptr, 0, kImageFromFile, 0, mirror, alpha_image, nullptr, nullptr);
  } else if (alpha_source_kind == kImageFromMemory) {
    loaded = LoadBaseImageWithParam(param, nullptr, alpha_memory, alpha_memory_size, kImageFromMemory, 0, mirror,
                                    alpha_image, nullptr, nullptr);
  } else {
    return 1;
  }
  return loaded == 0 ? 0 : 1;
}

}  // namespace ReZev
