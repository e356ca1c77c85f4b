#pragma once

#include <cstddef>  // Before the stream header, which uses size_t.
#include <cstdint>

#include "library/file/stream.h"
#include "library/image/base_image.h"
#include "library/image/image_blit.h"

namespace ReZev {

/// A decoder: 0 when it recognised the data at the source's start and filled `image` (which arrives cleared),
/// -1 otherwise with nothing left allocated. The chain does not tell a foreign format from a damaged file.
using ImageLoader = int (*)(StreamSource* source, BASEIMAGE* image, int info_only);

constexpr int kMaxUserImageLoaders = 10;

/// One load's parameters, filled by InitImageLoadParam and then owned by the caller.
struct IMAGELOADPARAM {
  ImageLoader user_loaders[kMaxUserImageLoaders];
  int32_t user_loader_count;
  int32_t info_only;
  StreamFunctionTable stream_functions;  // The file is opened and read through this copy.
  StreamOps file_stream_ops;
  StreamOps memory_stream_ops;  // The decoders read through these.
  int32_t premultiplied_alpha;
  int32_t normalise;
  int32_t transparent_colour_enabled;
  uint32_t transparent_colour;  // 0x00RRGGBB.
};

/// The global settings every load copies. Only the transparent colour changes in this system: the graphics core
/// writes it with the graph transparent colour; the rest act only with premultiplied alpha, which stays off.
struct ImageLoadSettings {
  int32_t premultiplied_alpha = 0;
  int32_t normalise = 0;
  int32_t transparent_colour_enabled = 0;
  uint32_t transparent_colour = 0;  // 0x00RRGGBB.
};
extern ImageLoadSettings imageLoadSettings;

enum ImageSourceKind : int { kImageFromFile = 0, kImageFromMemory = 1 };

[[nodiscard]] int InitImageLoadParam(IMAGELOADPARAM* param, int info_only);
/// Reads a whole file (`source_kind` 0) or a file image in memory (kept by the caller during the call) through the
/// decoders. With `to_dib` the result is a bitmap header block and pixels, both for the caller to MemFree.
[[nodiscard]] int LoadBaseImageWithParam(const IMAGELOADPARAM* param, const char16_t* file_name, const void* memory,
                                         size_t memory_size, int source_kind, int to_dib, int mirror, BASEIMAGE* image,
                                         DibInfo** dib_info, void** dib_pixels);
/// Tries the decoders in order on `source`; 0 when one accepted.
[[nodiscard]] int RunImageLoaders(const IMAGELOADPARAM* param, StreamSource* source, BASEIMAGE* image);
[[nodiscard]] int LoadBaseImageFromFile(const char16_t* file_name, const void* memory, size_t memory_size,
                                        int source_kind, int to_dib, int mirror, BASEIMAGE* image, DibInfo** dib_info,
                                        void** dib_pixels);
/// -1 when the colour image failed, 0 when both images loaded, 1 when there is no alpha image.
[[nodiscard]] int LoadImageWithAlphaFile(const IMAGELOADPARAM* param, const char16_t* file_name, const void* memory,
                                         size_t memory_size, int source_kind, const void* alpha_memory,
                                         size_t alpha_memory_size, int alpha_source_kind, BASEIMAGE* image,
                                         BASEIMAGE* alpha_image, int mirror);

// The built-in decoders, in the order the chain tries them.
[[nodiscard]] int LoadBmpImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadJpegImage(StreamSource* source, BASEIMAGE* image, int info_only);
/// The own decoder: memory streams only, non-interlaced only.
[[nodiscard]] int LoadPngImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadPngImageLib(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadTgaImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadDdsImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadTiffImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadBgraImage(StreamSource* source, BASEIMAGE* image, int info_only);
[[nodiscard]] int LoadDbimImage(StreamSource* source, BASEIMAGE* image, int info_only);

extern const ImageLoader BuiltInImageLoaders[];

}  // namespace ReZev
