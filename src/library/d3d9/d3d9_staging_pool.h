#pragma once

// The two pools of system-memory surfaces and textures that uploads and screen reads borrow. A borrowed object
// is named by its slot index; given back, it stays pooled for an equal request until it has been idle 2000 ms,
// or until the pool is full and it is the least used. The slot records outlive a device loss, so that the
// objects can be made again after it.

#include "library/d3d9/d3d9_resources.h"

namespace ReZev {

/// At most this many objects of one key are lent at a time.
inline constexpr int kD3D9StagingPerKey = 16;
/// A given-back object older than this is released by the idle release.
inline constexpr int kD3D9StagingIdleMilliseconds = 2000;

/// A slot index, or -1 when 16 of this key are lent, every slot is lent, or the object cannot be made.
[[nodiscard]] int Graphics_D3D9_SysMemSurface_Get(int width, int height, D3DFORMAT format, int async);
/// `format` is an index of the format table.
[[nodiscard]] int Graphics_D3D9_SysMemTexture_Get(int cube, int width, int height, int levels, int format, int async);
/// The key of a graph tile's texture: the shared image's cube flag, mip count and format, the tile's size.
struct GRAPHORIG;
[[nodiscard]] int Graphics_D3D9_SysMemTexture_GetForGraph(const GRAPHORIG* orig, int tile, int async);

/// Gives a borrowed object back; 0.
[[nodiscard]] int Graphics_D3D9_SysMemSurface_Release(int index, int async);
[[nodiscard]] int Graphics_D3D9_SysMemTexture_Release(int index, int async);

/// Releases every pooled object (with `keepInUse`, only those not lent) and clears their slots; 0.
[[nodiscard]] int Graphics_D3D9_SysMemSurface_ReleaseAll(int keepInUse);
[[nodiscard]] int Graphics_D3D9_SysMemTexture_ReleaseAll(int keepInUse);

/// Releases what has been idle 2000 ms or more; 0, or -1 off the main thread.
[[nodiscard]] int Graphics_D3D9_SysMemTexture_ReleaseIdle();
[[nodiscard]] int Graphics_D3D9_SysMemSurface_ReleaseIdle();

/// Releases the objects of every valid slot but keeps the slot records (device loss); `Recreate` makes them
/// again. Recreate gives -1 when an object could not be made (its slot is then cleared).
void Graphics_D3D9_StagingPools_ReleaseObjects();
[[nodiscard]] int Graphics_D3D9_StagingPools_Recreate();

/// The number of valid slots of each pool.
[[nodiscard]] int Graphics_D3D9_SysMemSurface_LiveCount();
[[nodiscard]] int Graphics_D3D9_SysMemTexture_LiveCount();

/// Borrows as `Get` does, but waits while an object of the pool is lent to someone who will give it back;
/// -1 at once when nothing is lent. The surface wait runs message steps (main thread only) and gives up with -1
/// when one reports the end.
[[nodiscard]] int Graphics_D3D9_SysMemSurface_GetWaiting(int width, int height, D3DFORMAT format);
[[nodiscard]] int Graphics_D3D9_SysMemTexture_GetForGraphWaiting(const GRAPHORIG* orig, int tile);

}  // namespace ReZev
