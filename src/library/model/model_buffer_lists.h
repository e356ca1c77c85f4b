#pragma once

// The shared vertex-buffer records of a ModelBase, kept in one doubly linked list per vertex kind, and what both
// back ends write into them alike.

#include <cstdint>
#include <span>

#include "library/model/model_types.h"

namespace ReZev {

/// Appends a zeroed record to list `l`; null when memory runs out.
[[nodiscard]] MODELVERTEXBUFFER* MV1_AppendBufferRecord(MODELBASEHANDLE& base, int l);
/// Takes `record` out of list `l` (it is not freed).
void MV1_UnlinkBufferRecord(MODELBASEHANDLE& base, int l, MODELVERTEXBUFFER* record);
/// The shared list that a triangle list's vertices go to, by the back end's layouts; -1 for a list kept out of the
/// shared buffers.
using ModelBufferListOf = int (*)(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list);
/// Empties the base's record lists, then places each triangle list that `listOf` keeps, with its packed copies,
/// after what the last record of its list holds, or at the start of a new record where that one would reach
/// 0x60000 vertices or 0xC0000 indices. Sets the counts and places only; false when memory runs out, the records
/// made so far staying linked for the caller to release.
[[nodiscard]] bool MV1_PlaceListsInRecords(MODELBASEHANDLE& base, ModelBufferListOf listOf);
/// Forgets where the triangle lists lie in `only`, or in every record when `only` is null.
void MV1_ClearListPlacements(MODELBASEHANDLE& base, const MODELVERTEXBUFFER* only);
/// Releases one record: the back end's objects of it, its CPU copies and the record itself.
using ModelBufferRelease = void (*)(MODELVERTEXBUFFER* record, int async);
/// Takes `record` out of list `l`, forgets the triangle lists placed in it and releases it with `release`.
void MV1_DropBufferRecord(MODELBASEHANDLE& base, int l, MODELVERTEXBUFFER* record, ModelBufferRelease release,
                          int async);
/// Releases every record of every list with `release`, empties the lists and forgets where the triangle lists lay.
void MV1_ReleaseAllBufferRecords(MODELBASEHANDLE& base, ModelBufferRelease release, int async);
/// Marks the base's buffers set up and has the active back end make the own buffers of every Model of the base that
/// is not loading; a Model without them draws from the base's.
void MV1_FinishBaseBuffers(MODELBASEHANDLE& base, int async);
/// Releases the base's records with `release` and then the own buffers of every Model of the base that is not
/// loading; nothing while the base's buffers are not set up.
void MV1_ReleaseBaseBuffers(MODELBASEHANDLE& base, ModelBufferRelease release);
/// Writes `copies` packed copies of the list's triangle and outline indices at the list's places in `indices`,
/// each copy's raised by the vertices of the copies before it.
void MV1_WritePackedIndices(uint16_t* indices, const MODELTRILISTDEF& list, int copies);

/// The frames whose matrices, taken from the Model's packed-copy table, fill one copy's part of the palette for
/// `list` of `frame`: the frame itself for a rigid list, else the frame behind each of the list's bones, in bone
/// order. Returns how many were written into `frames`; -1 when they would not fit it (a palette's worth, or one a
/// bone for lists blended on the CPU) or a bone names no frame of the Model.
[[nodiscard]] int MV1_PackedMatrixFrames(const MODELFRAME& frame, const MODELTRILISTDEF& list, std::span<int> frames);

}  // namespace ReZev
