#pragma once

// The Live2D module's state: the handle type's record, the bound core library with its looked-up entry points and
// the mounted shader archive.

#include <cstdint>

#include "library/archive/archive_reader.h"
#include "library/base/handle.h"

namespace ReZev {

struct Live2DIdTable;

/// The core library's file, found through the system loader's own search only: never beside the program nor in the
/// current folder, which are the game's.
inline constexpr const char* kLive2DCoreLibraryFile = "libLive2DCubismCore.so";
inline constexpr int kLive2DCoreEntryCount = 36;

/// What a Live2D model handle owns; its class is its creator's.
struct Live2DModelObject {
  virtual ~Live2DModelObject() = default;
};

struct LIVE2DMODELHANDLE {
  HANDLEHEAD header;
  int32_t values[2];  // 0 at creation.
  float scale[2];     // 1.0 at creation.
  int32_t state;      // 0 at creation.
  int32_t index;      // -1 at creation.
  Live2DModelObject* object;
};

/// The core library's entry points as looked up, in table order; null for one the library lacks.
struct Live2DCoreApiTable {
  void* entries[kLive2DCoreEntryCount];
};

struct Live2DState {
  int initialised;
  void* coreLibrary;
  Live2DCoreApiTable api;
  ArchiveReader archive;
  int archiveOpen;
  uint8_t* archiveImage;
  int blobDecoded[2];      // Direct3D 9, Direct3D 11: never cleared once set.
  int64_t decodedSize[2];  // Bytes of each blob once decoded.
  Live2DIdTable* idTable;
};
extern Live2DState g_Live2D;

/// The name of entry point `index` (table order), or null.
[[nodiscard]] const char* Live2D_CoreEntryName(int index);

/// Writes a new model's creation values, binding the core library first when it is not bound yet.
[[nodiscard]] int Live2D_ModelHandleInit(HANDLEHEAD* block);
[[nodiscard]] int Live2D_ModelHandleRelease(HANDLEHEAD* block);
/// Null is ignored.
void Live2D_DeleteModelObject(Live2DModelObject* object);
/// 0, or -1 when the library is missing (nothing logged) or lacks an entry point (its line logged).
[[nodiscard]] int Live2D_BindCoreLibrary();
[[nodiscard]] int Live2D_UnbindCoreLibrary();
/// Mounts the active GPU back end's shader archive; -1 in software drawing or when it does not open.
[[nodiscard]] int Live2D_PrepareBackEnd();
[[nodiscard]] int Live2D_ReleaseBackEnd();
/// Decodes the blob's text in place when its flag is 0, then opens its archive; 0 or -1.
[[nodiscard]] int Live2D_MountShaderArchive(int* decodedFlag, char* blob, int64_t* decodedSize);

}  // namespace ReZev
