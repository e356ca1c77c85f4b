#pragma once

#include <cstddef>
#include <cstdint>

#include "library/image/image_blit.h"

namespace ReZev {

/// A bitmap in the form the window layer hands pictures to the system: rows top-down, each a multiple of 4 bytes,
/// either 8-bit indices into the 256 colours of `info` or 24-bit blue, green, red. Owned by the caller, who frees
/// it with DeleteDIBGraph.
struct DibGraph {
  DibInfo info;  // Size 40, the width, minus the height, 1 plane, 8 or 24 bits, compression 0.
  int32_t pitch;
  void* pixels;  // Height x pitch bytes.
};

/// The bitmap that `info` and `pixels` describe, of any depth, compression and row order: an 8-bit source stays
/// 8-bit with its palette, any other becomes 24-bit colour. `pixel_bytes` bounds what is read; rows it does not
/// reach are black. Null, with the reason logged, when the header describes no bitmap that can be made (an 8-bit
/// source must be plain or in 8-bit runs) or memory runs out.
[[nodiscard]] DibGraph* CreateDIBGraph(const DibInfo* info, const void* pixels, size_t pixel_bytes);
/// An image file (`source_kind` 0) or a file image in memory through the loading chain into a bitmap; null when
/// it cannot be loaded.
[[nodiscard]] DibGraph* LoadImageToDIB(const char16_t* file_name, const void* memory, size_t memory_size,
                                       int source_kind);
[[nodiscard]] DibGraph* LoadImageFileToDIB(const char16_t* file_name);
/// A null graph is ignored.
void DeleteDIBGraph(DibGraph* graph);

}  // namespace ReZev
