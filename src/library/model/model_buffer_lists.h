#pragma once

// The shared vertex-buffer records of a ModelBase, kept in one doubly linked list per vertex kind, and what both
// back ends write into them alike.

#include <cstdint>
#include <span>

#include "library/model/model_types.h"

namespace ReZev {

/// Appends a zeroed record to list `l`; null when memory runs out.
MODELVERTEXBUFFER* MV1_AppendBufferRecord(MODELBASEHANDLE& base, int l);
/// Takes `record` out of list `l` (it is not freed).
void MV1_UnlinkBufferRecord(MODELBASEHANDLE& base, int l, MODELVERTEXBUFFER* record);
/// Forgets where the triangle lists lie in `only`, or in every record when `only` is null.
void MV1_ClearListPlacements(MODELBASEHANDLE& base, const MODELVERTEXBUFFER* only);
/// Writes `copies` packed copies of the list's triangle and outline indices at the list's places in `indices`,
/// each copy's raised by the vertices of the copies before it.
void MV1_WritePackedIndices(uint16_t* indices, const MODELTRILISTDEF& list, int copies);

/// The frames whose matrices, taken from the Model's packed-copy table, fill one copy's part of the palette for
/// `list` of `frame`: the frame itself for a rigid list, else the frame behind each of the list's bones, in bone
/// order. Returns how many were written into `frames`; -1 when they would not fit it (a palette's worth, or one a
/// bone for lists blended on the CPU) or a bone names no frame of the Model.
int MV1_PackedMatrixFrames(const MODELFRAME& frame, const MODELTRILISTDEF& list, std::span<int> frames);

}  // namespace ReZev
