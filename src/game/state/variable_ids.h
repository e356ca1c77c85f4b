#pragma once

#include <climits>
#include <cstdint>

/// A number that names any value a script can read or write, by decimal range.
using VariableCallId = int32_t;

namespace call_id {
constexpr VariableCallId kEventSelf = 1'000'000;             // + event x 10 + n (n 0 to 9), on the current map
constexpr VariableCallId kOldCommonSelf = 1'500'000;         // up to 1,599,999: no longer valid
constexpr VariableCallId kCommonSelf = 1'600'000;            // + common event x 100 + n (n 0 to 99)
constexpr VariableCallId kVariableSet = 2'000'000;           // + set x 100,000 + index; set 0 the normal variables
constexpr VariableCallId kString = 3'000'000;                // + index
constexpr VariableCallId kRandom = 8'000'000;                // + n: a number from 0 to n
constexpr VariableCallId kSystem = 9'000'000;                // + index
constexpr VariableCallId kEventInfo = 9'100'000;             // + event x 10 + field
constexpr VariableCallId kPartyInfo = 9'180'000;             // + member x 10 + field
constexpr VariableCallId kSystemString = 9'900'000;          // + index
constexpr VariableCallId kCommonSelfConverted = 15'000'000;  // + common event x 100 + n, as from 1,600,000
constexpr VariableCallId kDatabase = 1'000'000'000;
// The forms that name a script's own values, resolved by whoever runs it.
constexpr VariableCallId kOwnEventSelf = 1'100'000;     // + n: self variable n mod 10 of the event itself
constexpr VariableCallId kOwnEventSelfEnd = 1'200'000;  //
constexpr VariableCallId kOwnEventInfo = 9'190'000;     // + field: information on the event itself
constexpr VariableCallId kOwnEventInfoEnd =
    9'200'000;  //  // + database x 100,000,000 + type x 1,000,000 + data x 100 + item

constexpr int32_t kEventSelfCount = 10;
constexpr int32_t kCommonSelfCount = 100;
constexpr int32_t kSetSize = 100'000;
constexpr int32_t kSetCount = 10;
/// Common self variables 5 to 9 hold text; the others hold numbers.
constexpr int32_t kCommonSelfFirstText = 5;
constexpr int32_t kCommonSelfTextCount = 5;

/// In a common event, 1,600,000 + n (n below 100) names that common event's own self variable n; other ids stay.
[[nodiscard]] constexpr VariableCallId ResolveOwnCommonSelf(VariableCallId id, int32_t common_index) {
  if (common_index < 0 || id < kCommonSelf || id >= kCommonSelf + kCommonSelfCount) return id;
  return kCommonSelfConverted + common_index * kCommonSelfCount + (id - kCommonSelf);
}
}  // namespace call_id

/// For the script or route of map event `event_id`: 1,100,000 + n names the event's self variable n mod 10 and
/// 9,190,000 + field its information; other ids stay. An event number that would leave the int range (it comes from
/// the map file) names the last id of that side, which holds nothing.
[[nodiscard]] constexpr VariableCallId RemapOwnEventCallId(VariableCallId id, int32_t event_id) {
  const auto own = [&](VariableCallId base) {
    const int64_t v = base + int64_t{event_id} * call_id::kEventSelfCount + id % call_id::kEventSelfCount;
    return static_cast<VariableCallId>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  if (id >= call_id::kOwnEventSelf && id < call_id::kOwnEventSelfEnd) return own(call_id::kEventSelf);
  if (id >= call_id::kOwnEventInfo && id < call_id::kOwnEventInfoEnd) return own(call_id::kEventInfo);
  return id;
}

/// The system variables that have a meaning of their own; the rest are plain numbers that scripts keep there.
enum SystemVariable : int32_t {
  kSysDownloadReceived = 43,  // bytes received so far
  kSysDownloadSize = 44,      // announced size, or -1
  kSysDownloadSpeed = 45,
  kSysDownloadElapsed = 46,    // seconds
  kSysDownloadRemaining = 47,  // seconds
  kSysDownloadState = 48,      // writing -1 aborts the download
  kSysHttpStatus = 51,
  kSysFogNumber = 61,
  kSysFogSpeedX = 62,
  kSysFogSpeedY = 63,
  kSysFogBlend = 64,
  kSysFogOpacity = 65,
  kSysPanoramaNumber = 66,
  kSysPanoramaSpeedX = 67,
  kSysPanoramaSpeedY = 68,
  kSysResetHistory = 70,  // 0 none, 1 F12, 2 a command
  kSysDrawnFps = 71,      // read-only
  kSysBgmVolume = 72,
  kSysBgmTempo = 73,
  kSysBgmItem3 = 74,
  kSysBgsVolume = 75,
  kSysBgsTempo = 76,
  kSysBgsItem3 = 77,
  kSysBgmMasterVolume = 78,
  kSysBgsMasterVolume = 79,
  kSysSeMasterVolume = 80,
  kSysPictureDrawMode = 81,  // clamped to 0 or 1
  kSysTextPictureTypingSpeed = 82,
  kSysCurrentBgm = 83,         // read-only
  kSysCurrentBgs = 84,         // read-only
  kSysMessageWindowOpen = 85,  // read-only: 1 while the message window is open
  kSysCurrentChoice = 86,      // read-only: the highlighted choice, or -1
  kSysFullScreen = 87,         // 0 window, 1 full screen
  kSysWindowScale = 88,
  kSysMessageLanguage = 89,  // 0 Japanese, 1 English; a written value above 1 is stored as 1
  kSystemVariableCount = 100,
};

enum SystemString : int32_t {
  kSysStrPanorama = 30,          // writing it shows the panorama by this name
  kSysStrFog = 31,               // writing it shows the fog by this name
  kSysStrTitleOverride = 32,     // the title bar's text while not empty
  kSysStrLastError = 33,         // read-only: the latest error shown
  kSysStrInterpreterChain = 34,  // read-only: the running events, outermost first
  kSysStrFaceName0 = 35,         // to 38: the four text faces by name
  kSysStrFontFamily = 39,        // the current font family
  kSystemStringCount = 40,
};
