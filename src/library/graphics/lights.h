#pragma once
// The light table: up to 4096 lights, sent to the GPU back end before 3D drawing in device slots ordered
// directional, spot, point. Handles carry type 11 and a check id; the handle system does not keep them.
#include <cstdint>

namespace ReZev {

inline constexpr int kMaxLights = 4096;
inline constexpr int kMaxDeviceLights = 256;
enum LightType : int32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

/// Laid out as the GPU back ends pass a light on.
struct LIGHTPARAM {
  int32_t type;
  float diffuse[4], specular[4], ambient[4];
  float position[3], direction[3];
  float range, falloff;
  float attenuation[3];
  float innerAngle, outerAngle;
};

struct LIGHTDATA {
  int32_t checkId;
  int32_t handle;
  LIGHTPARAM param;
  int32_t deviceSlot;  // -1 none.
  int32_t enabled;
  int32_t changed;
};

/// -1 when all slots are in use or memory runs out.
[[nodiscard]] int CreateDirectionalLight(float x, float y, float z);
[[nodiscard]] int DeleteLight(int handle);
/// Deletes every light but the default one.
[[nodiscard]] int DeleteAllLights();
[[nodiscard]] int SetLightingEnable(int flag);
[[nodiscard]] int RefreshLightsToDevice();
/// The light behind `handle`, or null.
[[nodiscard]] const LIGHTDATA* GetLightData(int handle);
/// Fills `out` with the enabled lights in the order the device gets them (directional, spot, point), at most
/// `capacity` of them, and returns how many. For drawing that lights its vertices itself.
[[nodiscard]] int GetEnabledLights(const LIGHTPARAM** out, int capacity);
/// Makes the default light (direction (1, -1, 1)) when there is none.
[[nodiscard]] int CreateDefaultLight();
/// The graphics end deletes it after all the others.
[[nodiscard]] int DeleteDefaultLight();

}  // namespace ReZev
