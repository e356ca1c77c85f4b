#pragma once

// The model module's one state record and the functions that its files share.

#include <cstdint>

#include "library/base/handle.h"
#include "library/model/model_types.h"

namespace ReZev {

struct ModelModuleState {
  uint8_t initialised;
  MODELHANDLE* pending;
  MODELMESH** meshOrder;  // Three lists of `meshOrderCapacity` meshes each.
  int32_t meshOrderCapacity;
  HandleValue whiteTexture, blackTexture, steppedRamp, smoothRamp;
  int32_t savedAddColour[3];
  uint8_t identityWorldSet;  // Set when a draw has put an identity world matrix on the device.
  uint8_t modelDropsBase;    // Set while a Model's release deletes its base handle: the Model's reference goes.
  void* moduleBuffer;
};
extern ModelModuleState g_Model;

/// The live block of a ModelBase or Model handle, a pending asynchronous load run first; null when invalid.
[[nodiscard]] MODELBASEHANDLE* MV1_GetModelBase(int handle);
[[nodiscard]] MODELHANDLE* MV1_GetModel(int handle);

/// Calls `visit` with every live block of `type`, from the lowest to the highest used slot; the bounds are read
/// again after each call, so `visit` may delete or create handles.
template <typename Visit>
void MV1_ForEachHandle(int type, Visit&& visit) {
  int lowest = 0, highest = -1;
  if (GetHandleSlotRange(type, &lowest, &highest) != 0) return;
  for (int slot = lowest; slot <= highest; ++slot) {
    if (HANDLEHEAD* block = GetHandleInSlotNoLock(type, slot)) visit(block);
    if (GetHandleSlotRange(type, &lowest, &highest) != 0) return;
  }
}

/// A frame's or mesh's change bits in the model's change words.
void MV1_SetChangeBits(const MODELCHANGEDESC* desc, uint32_t* words);
void MV1_ClearChangeBits(const MODELCHANGEDESC* desc, uint32_t* words);
[[nodiscard]] inline bool MV1_IsChanged(const MODELCHANGEDESC* desc, const uint32_t* words) {
  return desc && (words[desc->ownWord] & desc->ownBit) != 0;
}

/// True while matrices are kept in doubles.
[[nodiscard]] bool MV1_DoublePrecision();

}  // namespace ReZev
