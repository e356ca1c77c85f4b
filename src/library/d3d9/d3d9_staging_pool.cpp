/*
 * Keeps surfaces and textures in two fixed arrays of slots and lends them out by index. One set of
 * templates serves both pools, and small overloads supply what differs: the object pointer, the
 * key comparison, the creation call and the live counter. A borrow tries an idle slot of equal
 * key, then an empty slot, then evicts an idle one. Giving back only marks the slot idle and
 * stamps the time, so the object survives until an idle pass, an eviction or a full release clears
 * it. Both pools share the counters below, which must match the number of valid slots because the
 * search in Borrow stops by them.
 */
#include "library/d3d9/d3d9_staging_pool.h"

#include <algorithm>
#include <span>

#include "library/base/async_load.h"
#include "library/base/clock.h"
#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/graphics/graph.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

struct PoolCounts {
  int surfaces = 0, textures = 0;
};
// Raised only in Borrow once an object exists, and lowered only in ClearSlot.
PoolCounts counts;

[[nodiscard]] IDirect3DSurface9*& ObjectOf(D3D9SYSMEMSURFACE& slot) { return slot.surface; }
[[nodiscard]] IDirect3DBaseTexture9*& ObjectOf(D3D9SYSMEMTEXTURE& slot) { return slot.texture; }
[[nodiscard]] int Create(D3D9SYSMEMSURFACE& slot) { return Graphics_D3D9_SysMemSurface_Create(slot); }
[[nodiscard]] int Create(D3D9SYSMEMTEXTURE& slot) { return Graphics_D3D9_SysMemTexture_Create(slot); }
// The argument only selects the pool by its type, so a bare key works as well as a slot.
[[nodiscard]] int& LiveCountOf(const D3D9SYSMEMSURFACE&) { return counts.surfaces; }
[[nodiscard]] int& LiveCountOf(const D3D9SYSMEMTEXTURE&) { return counts.textures; }

[[nodiscard]] bool SameKey(const D3D9SYSMEMSURFACE& a, const D3D9SYSMEMSURFACE& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format;
}
[[nodiscard]] bool SameKey(const D3D9SYSMEMTEXTURE& a, const D3D9SYSMEMTEXTURE& b) {
  return a.width == b.width && a.height == b.height && a.format == b.format && a.cube == b.cube && a.levels == b.levels;
}

// Drops the object but leaves the slot's key, flags and count alone, which is what lets a lost
// object be made again from its record.
template <typename Slot>
void ReleaseObject(Slot& slot) {
  auto*& object = ObjectOf(slot);
  if (object) (void)D3DApi_Release(object);  // The reference count left is the other holders' business.
  object = nullptr;
}

// Call this on valid slots only: it lowers the live count unconditionally, so clearing an empty
// slot would make Borrow stop its walk too early.
template <typename Slot>
void ClearSlot(Slot& slot) {
  ReleaseObject(slot);
  slot.valid = slot.in_use = 0;
  slot.use_count = 0;
  --LiveCountOf(slot);
}

template <typename Slot>
[[nodiscard]] int ReleaseAll(std::span<Slot> pool, int keep_in_use) {
  for (Slot& slot : pool) {
    if (!slot.valid || (keep_in_use && slot.in_use)) continue;
    ClearSlot(slot);
  }
  return 0;
}

/// Chooses the slot to give up when all are live: the least used of those not lent, the later one on a tie.
template <typename Slot>
[[nodiscard]] int EvictLeastUsed(std::span<Slot> pool) {
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(pool.size()); ++i) {
    const Slot& slot = pool[static_cast<size_t>(i)];
    if (slot.in_use) continue;
    // With use counts 3, 1, 1 and none lent, index 1 replaces index 0 and then index 2 replaces
    // index 1, because equality also wins.
    if (chosen < 0 || slot.use_count <= pool[static_cast<size_t>(chosen)].use_count) chosen = i;
  }
  if (chosen >= 0) ClearSlot(pool[static_cast<size_t>(chosen)]);
  return chosen;
}

// The key carries only the identifying fields; its flags and object stay zero, and the code below
// relies on that when it copies the key into a slot.
template <typename Slot>
[[nodiscard]] int Borrow(std::span<Slot> pool, const Slot& key) {
  const int live = LiveCountOf(key);
  int first_free = -1, seen = 0, matches = 0, walked = 0;
  // The walk ends once every live slot has been seen, so a few objects at the front cost a few
  // steps whatever the pool size.
  for (; walked < static_cast<int>(pool.size()) && seen < live; ++walked) {
    Slot& slot = pool[static_cast<size_t>(walked)];
    if (!slot.valid) {
      if (first_free < 0) first_free = walked;
      continue;
    }
    ++seen;
    if (!SameKey(slot, key)) continue;
    if (!slot.in_use) {
      ++slot.use_count;
      slot.in_use = 1;
      return walked;
    }
    // Only lent slots of this key get here, so the sixteenth one refuses the borrow before an
    // empty slot is used or anything is evicted.
    if (++matches == kD3D9StagingPerKey) return -1;
  }
  int index;
  if (live >= static_cast<int>(pool.size())) {
    index = EvictLeastUsed(pool);
    if (index < 0) return -1;
  } else {
    // Without a hole among the slots walked, the walk stopped just past the last live one: with
    // slots 0 to 2 live, walked is 3, the next empty slot.
    index = first_free >= 0 ? first_free : walked;
  }
  Slot& slot = pool[static_cast<size_t>(index)];
  // The slot is empty or was just cleared, so no object is overwritten. The copy leaves valid at
  // 0, which makes the release before the second try pass over this slot.
  slot = key;
  slot.use_count = 1;
  if (Create(slot) != 0) {
    // Memory may be held by idle objects of this pool: let them go and try once more.
    (void)ReleaseAll(pool, 1);  // What it let go of is counted by the second try.
    if (Create(slot) != 0) {
      // The slot was not counted yet, so it is reset directly; ClearSlot would lower the count
      // once too often.
      slot = Slot{};
      return -1;
    }
  }
  slot.valid = slot.in_use = 1;
  ++LiveCountOf(slot);
  return index;
}

template <typename Slot>
[[nodiscard]] int GiveBack(std::span<Slot> pool, int index) {
  // An index of -1 from a failed borrow may be given back without effect.
  if (index < 0 || index >= static_cast<int>(pool.size())) return 0;
  Slot& slot = pool[static_cast<size_t>(index)];
  // A second return of the same slot stops here and does not restart its idle time.
  if (!slot.valid || !slot.in_use) return 0;
  slot.in_use = 0;
  slot.released_at = GetMilliSecondCounter();
  return 0;
}

template <typename Slot>
[[nodiscard]] int ReleaseIdle(std::span<Slot> pool) {
  if (!IsASyncLoadMainThread()) return -1;
  const int now = GetMilliSecondCounter();
  for (Slot& slot : pool) {
    if (!slot.valid || slot.in_use) continue;
    // A slot given back at 5000 ms stays at 6999 and is cleared at 7000.
    if (MilliSecondsBetween(slot.released_at, now) >= kD3D9StagingIdleMilliseconds) ClearSlot(slot);
  }
  return 0;
}

/// Whether a lent object will free what a borrow of `key` waits for: one of its own key, or any slot of a pool
/// that is full.
template <typename Slot>
[[nodiscard]] bool LentFor(std::span<Slot> pool, const Slot& key) {
  // In a full pool any returned slot can be evicted for this key, so every lent one is worth
  // waiting for. Otherwise only the limit per key can be relieved by a return.
  const bool full = LiveCountOf(key) >= static_cast<int>(pool.size());
  for (const Slot& slot : pool)
    if (slot.valid && slot.in_use && (full || SameKey(slot, key))) return true;
  return false;
}

[[nodiscard]] std::span<D3D9SYSMEMSURFACE> Surfaces() { return g_D3D9Resources.surfaces; }
[[nodiscard]] std::span<D3D9SYSMEMTEXTURE> Textures() { return g_D3D9Resources.textures; }

[[nodiscard]] int SurfaceGetNow(int width, int height, D3DFORMAT format) {
  D3D9SYSMEMSURFACE key{};
  key.width = static_cast<int16_t>(width), key.height = static_cast<int16_t>(height);
  key.format = static_cast<int32_t>(format);
  return Borrow(Surfaces(), key);
}

[[nodiscard]] int TextureGetNow(int cube, int width, int height, int levels, int format) {
  D3D9SYSMEMTEXTURE key{};
  // The cube flag is reduced to 0 or 1, so different nonzero values still find the same pooled
  // texture.
  key.cube = static_cast<uint8_t>(cube != 0), key.levels = static_cast<uint8_t>(levels);
  key.width = static_cast<int16_t>(width), key.height = static_cast<int16_t>(height);
  key.format = format;
  return Borrow(Textures(), key);
}

[[nodiscard]] int SurfaceReleaseNow(int index) { return GiveBack(Surfaces(), index); }
[[nodiscard]] int TextureReleaseNow(int index) { return GiveBack(Textures(), index); }

/// Lets loader threads run the device calls they wait for, so that they can give their objects back.
[[nodiscard]] int PumpLoaders() {
  (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
  return 0;
}

/// The main thread's screen reads and the flip wait on whole message steps, and give up when the program ends (the
/// window's end is seen also before the library has installed its step).
[[nodiscard]] int RunMessageStep() { return g_WindowModuleState.quit == 1 || RunWaitMessageStep() != 0 ? -1 : 0; }

}  // namespace

int Graphics_D3D9_SysMemSurface_Get(int width, int height, D3DFORMAT format, int async) {
  return CallOrPost<SurfaceGetNow>(async, width, height, format);
}

int Graphics_D3D9_SysMemTexture_Get(int cube, int width, int height, int levels, int format, int async) {
  return CallOrPost<TextureGetNow>(async, cube, width, height, levels, format);
}

int Graphics_D3D9_SysMemTexture_GetForGraph(const GRAPHORIG* orig, int tile, int async) {
  if (!orig || tile < 0 || tile >= orig->tileCount) return -1;
  const GRAPHTEXTILE& t = orig->tiles[tile];
  // A mip count below 1 becomes 1, so such images share textures with those of a single level.
  return Graphics_D3D9_SysMemTexture_Get(orig->format.cubeMapFlag, t.textureWidth, t.textureHeight,
                                         std::max(orig->mipCount, 1), orig->formatIndex, async);
}

int Graphics_D3D9_SysMemSurface_Release(int index, int async) { return CallOrPost<SurfaceReleaseNow>(async, index); }
int Graphics_D3D9_SysMemTexture_Release(int index, int async) { return CallOrPost<TextureReleaseNow>(async, index); }

int Graphics_D3D9_SysMemSurface_ReleaseAll(int keepInUse) { return ReleaseAll(Surfaces(), keepInUse); }
int Graphics_D3D9_SysMemTexture_ReleaseAll(int keepInUse) { return ReleaseAll(Textures(), keepInUse); }

int Graphics_D3D9_SysMemTexture_ReleaseIdle() { return ReleaseIdle(Textures()); }
int Graphics_D3D9_SysMemSurface_ReleaseIdle() { return ReleaseIdle(Surfaces()); }

// Slots stay valid and counted, lent ones included, so indices held by borrowers still name the
// same records when the objects are remade.
void Graphics_D3D9_StagingPools_ReleaseObjects() {
  for (auto& slot : Surfaces())
    if (slot.valid) ReleaseObject(slot);
  for (auto& slot : Textures())
    if (slot.valid) ReleaseObject(slot);
}

int Graphics_D3D9_StagingPools_Recreate() {
  int result = 0;
  const auto remake = [&result](auto pool) {
    for (auto& slot : pool) {
      // Slots that still have their object are skipped, so a repeated call makes only what is
      // absent.
      if (!slot.valid || ObjectOf(slot)) continue;
      if (Create(slot) != 0) {
        // The object is null here, so this only empties the record and lowers the count; the loop
        // goes on with the remaining slots.
        ClearSlot(slot);
        result = -1;
      }
    }
  };
  remake(Surfaces());
  remake(Textures());
  return result;
}

int Graphics_D3D9_SysMemSurface_LiveCount() { return counts.surfaces; }
int Graphics_D3D9_SysMemTexture_LiveCount() { return counts.textures; }

int Graphics_D3D9_SysMemSurface_GetWaiting(int width, int height, D3DFORMAT format) {
  D3D9SYSMEMSURFACE key{};
  key.width = static_cast<int16_t>(width), key.height = static_cast<int16_t>(height);
  key.format = static_cast<int32_t>(format);
  // The callbacks capture nothing and get the key through the void pointer. It lives on this stack
  // frame, so it must not be used after the wait returns. Each attempt borrows directly instead of
  // going through CallOrPost.
  return Graphics_D3D9_WaitForStaging(
      [](void* c) {
        const auto* k = static_cast<const D3D9SYSMEMSURFACE*>(c);
        return SurfaceGetNow(k->width, k->height, static_cast<D3DFORMAT>(k->format));
      },
      [](void* c) { return LentFor(Surfaces(), *static_cast<const D3D9SYSMEMSURFACE*>(c)); }, RunMessageStep, &key);
}

int Graphics_D3D9_SysMemTexture_GetForGraphWaiting(const GRAPHORIG* orig, int tile) {
  if (!orig || tile < 0 || tile >= orig->tileCount) return -1;
  const GRAPHTEXTILE& t = orig->tiles[tile];
  D3D9SYSMEMTEXTURE key{};
  key.cube = orig->format.cubeMapFlag ? 1 : 0, key.levels = static_cast<uint8_t>(std::max(orig->mipCount, 1));
  key.width = static_cast<int16_t>(t.textureWidth), key.height = static_cast<int16_t>(t.textureHeight);
  key.format = orig->formatIndex;
  return Graphics_D3D9_WaitForStaging(
      [](void* c) {
        const auto* k = static_cast<const D3D9SYSMEMTEXTURE*>(c);
        return TextureGetNow(k->cube, k->width, k->height, k->levels, k->format);
      },
      [](void* c) { return LentFor(Textures(), *static_cast<const D3D9SYSMEMTEXTURE*>(c)); }, PumpLoaders, &key);
}

}  // namespace ReZev
