/*
 * Keeps lights in one table of slots and hands them out as integer handles that stop resolving
 * once the light is deleted. Creating, deleting or switching lighting marks the table changed;
 * apart from the lighting switch, which goes to the back end at once, nothing reaches the device
 * until RefreshLightsToDevice runs. That call packs the enabled lights into consecutive device
 * slots by type and clears the marks. The default light is an ordinary record whose handle is
 * mirrored in g_GraphicsSystem.
 */
#include "library/graphics/lights.h"

#include <cmath>
#include <initializer_list>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {

namespace {

constexpr int kLightHandleType = 11;
constexpr int kHandleTypeShift = 26;
constexpr int kCheckShift = 18;
constexpr int kSlotMask = (1 << kCheckShift) - 1;
constexpr int kCheckIdLimit = 255;

struct LightTable {
  LIGHTDATA* slots[kMaxLights];
  int count;
  // One past the highest slot in use; every slot from here up is null, so loops over the lights
  // can stop here.
  int highWater;
  int defaultLight;
  int lightingOff;
  int changed;
  int forceResend;
  int checkCounter;
  int deviceOrder[kMaxDeviceLights];
  int highestDeviceSlot;
};
// With 0 instead of -1 in highestDeviceSlot, the first refresh without lights would switch off
// device slot 0, which was never on.
LightTable g_Lights{.defaultLight = -1, .highestDeviceSlot = -1};

// Maps a handle to its slot, or -1 if the sign, type, slot or check id does not fit. The check id
// rejects an old handle whose slot now holds a newer light.
[[nodiscard]] int SlotOf(int handle) {
  if (handle < 0 || ((static_cast<uint32_t>(handle) >> kHandleTypeShift) & 0x1F) != kLightHandleType) return -1;
  const int slot = handle & kSlotMask;
  if (slot >= kMaxLights || g_Lights.slots[slot] == nullptr) return -1;
  if (((handle >> kCheckShift) & 0xFF) != g_Lights.slots[slot]->checkId) return -1;
  return slot;
}

void MarkChanged() {
  g_Lights.changed = 1;
  g_GraphicsCore.lightsChanged = 1;
  g_DrawSettingsChanged = 1;
}

[[nodiscard]] int CreateLightRecord() {
  LightTable& t = g_Lights;
  // Appends while there is room above highWater; holes left by deletions are searched for only
  // once it reaches kMaxLights.
  int slot = t.highWater < kMaxLights ? t.highWater : -1;
  for (int i = 0; slot < 0 && i < kMaxLights; ++i) {
    if (t.slots[i] == nullptr) slot = i;
  }
  if (slot < 0) return -1;  // Every slot holds a light.
  auto* light = static_cast<LIGHTDATA*>(MemAlloc(sizeof(LIGHTDATA)));
  if (light == nullptr) {
    (void)LogWriteUtf16(u"ライト用のメモリの確保に失敗しました\n");
    return -1;
  }
  *light = LIGHTDATA{};
  LIGHTPARAM& p = light->param;
  for (int i = 0; i < 4; ++i) {
    p.diffuse[i] = 1.0f;
    p.specular[i] = 1.0f;
    p.ambient[i] = 0.33f;
  }
  p.range = 2000.0f;
  p.falloff = 1.0f;
  p.attenuation[0] = 0.1f;
  p.innerAngle = 2.0f;
  p.outerAngle = 2.0f;
  light->checkId = t.checkCounter;
  t.checkCounter = (t.checkCounter + 1) % kCheckIdLimit;
  // Slot in bits 0 to 17, check id in 18 to 25, type from 26. Slot 3 with check id 2 gives
  // 738197504 + 524288 + 3 = 738721795.
  light->handle = slot | (light->checkId | (kLightHandleType << (kHandleTypeShift - kCheckShift))) << kCheckShift;
  light->deviceSlot = -1;
  light->enabled = 1;
  light->changed = 1;
  t.slots[slot] = light;
  ++t.count;
  if (slot == t.highWater) ++t.highWater;
  MarkChanged();
  return light->handle;
}

}  // namespace

const LIGHTDATA* GetLightData(int handle) {
  const int slot = SlotOf(handle);
  return slot < 0 ? nullptr : g_Lights.slots[slot];
}

int CreateDirectionalLight(float x, float y, float z) {
  const int handle = CreateLightRecord();
  if (handle < 0) return -1;
  LIGHTDATA* light = g_Lights.slots[handle & kSlotMask];
  light->param.type = kLightDirectional;
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero vector would divide by zero, so its direction stays (0, 0, 0) from the cleared record.
  // (1, -1, 1) becomes about (0.577, -0.577, 0.577).
  if (length > 0.0f) {
    light->param.direction[0] = x / length;
    light->param.direction[1] = y / length;
    light->param.direction[2] = z / length;
  }
  return handle;
}

int CreateDefaultLight() {
  // Looks the handle up rather than comparing it with -1, so a default light removed through
  // DeleteLight is made anew.
  if (GetLightData(g_Lights.defaultLight) != nullptr) return 0;
  g_Lights.defaultLight = CreateDirectionalLight(1.0f, -1.0f, 1.0f);
  g_GraphicsSystem.defaultLight = g_Lights.defaultLight;
  return g_Lights.defaultLight < 0 ? -1 : 0;
}

int DeleteLight(int handle) {
  LightTable& t = g_Lights;
  const int slot = SlotOf(handle);
  if (slot < 0) return -1;
  --t.count;
  MemFree(t.slots[slot]);
  t.slots[slot] = nullptr;
  // Freeing the top slot also drops any empty slots below it: with 0 and 3 in use, deleting 3
  // takes highWater from 4 to 1.
  if (slot + 1 == t.highWater) {
    while (t.highWater > 0 && t.slots[t.highWater - 1] == nullptr) --t.highWater;
  }
  MarkChanged();
  return 0;
}

int DeleteAllLights() {
  // Runs to kMaxLights because DeleteLight lowers highWater during the loop.
  for (int slot = 0; slot < kMaxLights; ++slot) {
    const LIGHTDATA* light = g_Lights.slots[slot];
    // The handle is the live light's own, so it is deleted.
    if (light != nullptr && light->handle != g_Lights.defaultLight) (void)DeleteLight(light->handle);
  }
  return 0;
}

int DeleteDefaultLight() {
  (void)DeleteLight(g_Lights.defaultLight);  // -1 when there is none: either way there is none after.
  g_Lights.defaultLight = -1;
  g_GraphicsSystem.defaultLight = -1;
  return 0;
}

int SetLightingEnable(int flag) {
  g_Lights.lightingOff = flag ? 0 : 1;
  g_GraphicsCore.lightingOff = g_Lights.lightingOff;
  (void)Graphics_Hardware_SetLightingEnable(flag);  // The state is sent again before the next draw.
  MarkChanged();
  return 0;
}

// The pointers lead into the table's own records and dangle once their light is deleted. When
// capacity is short, point lights are dropped first.
int GetEnabledLights(const LIGHTPARAM** out, int capacity) {
  int n = 0;
  for (const int type : {kLightDirectional, kLightSpot, kLightPoint}) {
    for (int slot = 0; slot < g_Lights.highWater && n < capacity; ++slot) {
      const LIGHTDATA* light = g_Lights.slots[slot];
      if (light != nullptr && light->enabled && light->param.type == type) out[n++] = &light->param;
    }
  }
  return n;
}

int RefreshLightsToDevice() {
  LightTable& t = g_Lights;
  (void)Graphics_Hardware_SetLightingEnable(!t.lightingOff);  // The state is sent again before the next draw.
  if (!t.changed && !t.forceResend) return 0;
  int n = 0;
  for (const int type : {kLightDirectional, kLightSpot, kLightPoint}) {
    for (int slot = 0; slot < t.highWater; ++slot) {
      LIGHTDATA* light = t.slots[slot];
      if (light == nullptr || !light->enabled || light->param.type != type) continue;
      if (n < kMaxDeviceLights) t.deviceOrder[n] = slot;
      // An unchanged light is still sent when its position moves, as when an earlier one is
      // deleted.
      if (light->deviceSlot != n || light->changed || t.forceResend) {
        light->deviceSlot = n;
        light->changed = 0;
        (void)Graphics_Hardware_SetLightState(n, &light->param);  // The state is sent again before the next draw.
        (void)Graphics_Hardware_SetLightEnable(n, 1);             // The state is sent again before the next draw.
      }
      ++n;
    }
  }
  // Switches off slots left from a longer previous list: going from three lights to one disables 1
  // and 2.
  for (int i = n; i <= t.highestDeviceSlot; ++i)
    (void)Graphics_Hardware_SetLightEnable(i, 0);  // The state is sent again before the next draw.
  t.highestDeviceSlot = n - 1;
  t.changed = 0;
  t.forceResend = 0;
  g_GraphicsCore.lightsChanged = 0;
  g_DrawSettingsChanged = 1;
  Graphics_Hardware_ShadowMap_UploadParams();  // Which lights cast shadows is part of those constants.
  return 0;
}

}  // namespace ReZev
