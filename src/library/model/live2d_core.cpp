// The Live2D module's start and end: the "Live2DModel" handle type, the binding of the outside Live2D core
// library when the first model is made (looked up, never called here), the built-in shader archive of the active
// GPU back end and the framework values.
#include "library/model/live2d_core.h"

#include <cstring>
#include <string>

#include "library/archive/archive_decode.h"
#include "library/archive/archive_reader.h"
#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/graphics/graphics_system.h"
#include "library/model/live2d_values.h"
#include "library/model/model_system.h"
#include "platform/system/shared_library.h"

namespace ReZev {

extern char g_Live2DShaderArchiveD3D9[];
extern char g_Live2DShaderArchiveD3D11[];

Live2DState g_Live2D{};

namespace {

constexpr int kMaximumLive2DModels = 32768;
constexpr int kSystemD3D9 = 1, kSystemD3D11 = 2;

struct CoreEntry {
  const char* name;
  const char16_t* message;  // The decorated name and its tabs, as the failure line gives them.
};

// In table order.
constexpr CoreEntry kCoreEntries[kLive2DCoreEntryCount] = {
    {"csmGetVersion", u"_csmGetVersion@0\t\t\t\t\t"},
    {"csmGetLatestMocVersion", u"_csmGetLatestMocVersion@0\t\t\t"},
    {"csmGetMocVersion", u"_csmGetMocVersion@8\t\t\t\t"},
    {"csmGetLogFunction", u"_csmGetLogFunction@0\t\t\t\t"},
    {"csmSetLogFunction", u"_csmSetLogFunction@4\t\t\t\t"},
    {"csmReviveMocInPlace", u"_csmReviveMocInPlace@8\t\t\t\t"},
    {"csmGetSizeofModel", u"_csmGetSizeofModel@4\t\t\t\t"},
    {"csmInitializeModelInPlace", u"_csmInitializeModelInPlace@12\t\t"},
    {"csmUpdateModel", u"_csmUpdateModel@4\t\t\t\t\t"},
    {"csmReadCanvasInfo", u"_csmReadCanvasInfo@16\t\t\t\t"},
    {"csmGetParameterCount", u"_csmGetParameterCount@4\t\t\t"},
    {"csmGetParameterIds", u"_csmGetParameterIds@4\t\t\t\t"},
    {"csmGetParameterMinimumValues", u"_csmGetParameterMinimumValues@4\t"},
    {"csmGetParameterMaximumValues", u"_csmGetParameterMaximumValues@4\t"},
    {"csmGetParameterDefaultValues", u"_csmGetParameterDefaultValues@4\t"},
    {"csmGetParameterValues", u"_csmGetParameterValues@4\t\t\t"},
    {"csmGetPartCount", u"_csmGetPartCount@4\t\t\t\t\t"},
    {"csmGetPartIds", u"_csmGetPartIds@4\t\t\t\t\t"},
    {"csmGetPartOpacities", u"_csmGetPartOpacities@4\t\t\t\t"},
    {"csmGetPartParentPartIndices", u"_csmGetPartParentPartIndices@4\t\t"},
    {"csmGetDrawableCount", u"_csmGetDrawableCount@4\t\t\t\t"},
    {"csmGetDrawableIds", u"_csmGetDrawableIds@4\t\t\t\t"},
    {"csmGetDrawableConstantFlags", u"_csmGetDrawableConstantFlags@4\t\t"},
    {"csmGetDrawableDynamicFlags", u"_csmGetDrawableDynamicFlags@4\t\t"},
    {"csmGetDrawableTextureIndices", u"_csmGetDrawableTextureIndices@4\t"},
    {"csmGetDrawableDrawOrders", u"_csmGetDrawableDrawOrders@4\t\t"},
    {"csmGetDrawableRenderOrders", u"_csmGetDrawableRenderOrders@4\t\t"},
    {"csmGetDrawableOpacities", u"_csmGetDrawableOpacities@4\t\t\t"},
    {"csmGetDrawableMaskCounts", u"_csmGetDrawableMaskCounts@4\t\t"},
    {"csmGetDrawableMasks", u"_csmGetDrawableMasks@4\t\t\t\t"},
    {"csmGetDrawableVertexCounts", u"_csmGetDrawableVertexCounts@4\t\t"},
    {"csmGetDrawableVertexPositions", u"_csmGetDrawableVertexPositions@4\t"},
    {"csmGetDrawableVertexUvs", u"_csmGetDrawableVertexUvs@4\t\t\t"},
    {"csmGetDrawableIndexCounts", u"_csmGetDrawableIndexCounts@4\t\t"},
    {"csmGetDrawableIndices", u"_csmGetDrawableIndices@4\t\t\t"},
    {"csmResetDrawableDynamicFlags", u"_csmResetDrawableDynamicFlags@4\t"},
};

}  // namespace

const char* Live2D_CoreEntryName(int index) {
  return index >= 0 && index < kLive2DCoreEntryCount ? kCoreEntries[index].name : nullptr;
}

int Live2D_ModelHandleInit(HANDLEHEAD* block) {
  // The core is bound with the first model and not before: a library is chosen and its code run only for a model
  // that needs it. Without one the model keeps no object.
  (void)Live2D_BindCoreLibrary();
  auto* model = reinterpret_cast<LIVE2DMODELHANDLE*>(block);
  model->values[0] = model->values[1] = 0;
  model->scale[0] = model->scale[1] = 1.0f;
  model->state = 0;
  model->index = -1;
  model->object = nullptr;
  return 0;
}

void Live2D_DeleteModelObject(Live2DModelObject* object) {
  if (!object) return;
  object->~Live2DModelObject();
  MemFree(object);
}

int Live2D_ModelHandleRelease(HANDLEHEAD* block) {
  auto* model = reinterpret_cast<LIVE2DMODELHANDLE*>(block);
  Live2D_DeleteModelObject(model->object);
  model->object = nullptr;
  return 0;
}

int Live2D_BindCoreLibrary() {
  if (g_Live2D.coreLibrary) return 0;
  g_Live2D.coreLibrary = platform::OpenSystemLibrary(kLive2DCoreLibraryFile);
  if (!g_Live2D.coreLibrary) return -1;
  (void)LogWriteUtf16(u"Live2DCubismCore.dll の読み込みに成功しました\n");
  for (int i = 0; i < kLive2DCoreEntryCount; ++i)
    g_Live2D.api.entries[i] = platform::FindSharedLibrarySymbol(g_Live2D.coreLibrary, kCoreEntries[i].name);
  for (int i = 0; i < kLive2DCoreEntryCount; ++i) {
    if (g_Live2D.api.entries[i]) continue;
    std::u16string line = u"Error : Live2D API ";
    line += kCoreEntries[i].message;
    line += u"を取得できませんでした\n";
    (void)LogWriteUtf16(line.c_str());
    return -1;
  }
  return 0;
}

int Live2D_UnbindCoreLibrary() {
  platform::CloseSharedLibrary(g_Live2D.coreLibrary);
  g_Live2D.coreLibrary = nullptr;
  return 0;
}

int Live2D_MountShaderArchive(int* decodedFlag, char* blob, int64_t* decodedSize) {
  if (!blob || !decodedSize) return -1;  // The decoded bytes' count is what the archive is read from.
  if (decodedFlag && *decodedFlag == 0) {
    *decodedFlag = 1;
    // Decoded in place, once a process: the bytes never outgrow their text, and their count is kept beside the flag.
    const size_t textLength = std::strlen(blob);
    *decodedSize = DecodeBase64Blob({blob, textLength}, blob, textLength);
  }
  const int64_t lzSize = *decodedSize;
  if (lzSize <= 0) return -1;
  const std::span<const uint8_t> lz{reinterpret_cast<const uint8_t*>(blob), static_cast<size_t>(lzSize)};
  const int64_t imageSize = DecodeArchiveLZ(lz, {});
  if (imageSize <= 0) return -1;
  g_Live2D.archiveImage = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(imageSize)));
  if (!g_Live2D.archiveImage) return -1;
  if (DecodeArchiveLZ(lz, {g_Live2D.archiveImage, static_cast<size_t>(imageSize)}) != imageSize) {
    MemFree(g_Live2D.archiveImage);
    g_Live2D.archiveImage = nullptr;
    return -1;
  }
  InitArchiveReader(g_Live2D.archive);
  if (OpenArchiveFromMemory(g_Live2D.archive, g_Live2D.archiveImage, static_cast<uint64_t>(imageSize), 0, 0, nullptr,
                            nullptr) == 0) {
    g_Live2D.archiveOpen = 1;
    return 0;
  }
  MemFree(g_Live2D.archiveImage);
  g_Live2D.archiveImage = nullptr;
  return -1;
}

int Live2D_PrepareBackEnd() {
  switch (g_ActiveGraphicsSystem) {
    case kSystemD3D9:
      return Live2D_MountShaderArchive(&g_Live2D.blobDecoded[0], g_Live2DShaderArchiveD3D9, &g_Live2D.decodedSize[0]);
    case kSystemD3D11:
      return Live2D_MountShaderArchive(&g_Live2D.blobDecoded[1], g_Live2DShaderArchiveD3D11, &g_Live2D.decodedSize[1]);
    default:
      return -1;
  }
}

int Live2D_ReleaseBackEnd() { return Live2D_UnbindCoreLibrary(); }

int Live2D_StartUp() {
  if (g_Live2D.initialised) return 0;
  // A type still set up from an earlier start refuses to be set up again and serves as it is; a type that is not set
  // up afterwards found no memory for its slot table, and the start fails as for any step.
  if (InitHandleType(kHandleTypeLive2DModel, sizeof(LIVE2DMODELHANDLE), kMaximumLive2DModels, Live2D_ModelHandleInit,
                     Live2D_ModelHandleRelease, u"Live2DModel") != 0 &&
      !GetHandleTypeLock(kHandleTypeLive2DModel)) {
    (void)Live2D_ShutDown();  // Always 0.
    return -1;
  }
  D_Json_CreateSharedValues();
  g_Live2D.idTable = Live2DIdTable_Create();
  if (Live2D_PrepareBackEnd() != 0) {
    (void)Live2D_ShutDown();  // Always 0; silent: the library starts without Live2D.
    return -1;
  }
  g_Live2D.initialised = 1;
  return 0;
}

int Live2D_ShutDown() {
  // fails only for a type never set up
  (void)DeleteHandlesOfType(kHandleTypeLive2DModel, nullptr);
  (void)TermHandleType(kHandleTypeLive2DModel);
  (void)Live2D_ReleaseBackEnd();  // Tear-down goes on whatever one step reports.
  D_Json_ReleaseSharedValues();
  Live2DIdTable_Delete(g_Live2D.idTable);
  g_Live2D.idTable = nullptr;
  Live2D_ReleaseRendererObjects();
  if (g_Live2D.archiveOpen) CloseArchiveReader(g_Live2D.archive);
  g_Live2D.archiveOpen = 0;
  if (g_Live2D.archiveImage) MemFree(g_Live2D.archiveImage);
  g_Live2D.archiveImage = nullptr;
  g_Live2D.initialised = 0;
  return 0;
}

int Live2D_DeleteAllModels() { return DeleteHandlesOfType(kHandleTypeLive2DModel, nullptr); }

}  // namespace ReZev
