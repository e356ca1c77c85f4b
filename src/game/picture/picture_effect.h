#pragma once

#include <cstdint>
#include <span>
#include <vector>

class Game_PictureSlot;

/// The Effect command's kinds on pictures. Counters count frames down to 0; the per-frame advance is the picture
/// update's, what the values change on screen is drawing's.
enum PictureEffectKind : int32_t {
  kEffectFlash = 0,
  kEffectTone = 1,
  kEffectOffset = 2,
  kEffectShake = 3,
  kEffectPointZoom = 4,
  kEffectBlinkRiseFall = 5,
  kEffectBlinkRestart = 6,
  kEffectZoomPulse = 7,
  kEffectAnimateOnce = 8,
  kEffectAnimateLoop = 9,
  kEffectAnimateBackAndForth = 10,
  kEffectPivot = 11,
  kEffectZoomMultiplier = 12,
  kEffectAngleOffset = 13,
  kEffectOpacityOffset = 14,
  kEffectCopy = 15,
  kEffectMove = 16,
  kEffectPulse = 17,
  kEffectMovieSpeed = 18,
  kEffectMoviePosition = 19,
  kEffectMovieVolume = 20,
  kEffectHueRelative = 21,
  kEffectHueAbsolute = 22,
  kEffectBlur = 23,
  kEffectInvert = 24,
  kEffectReset = 25,
  kEffectLevels = 26,
  kEffectRemoveFilters = 27,
  kEffectMaskOn = 1001,
  kEffectMaskOff = 1002,
};

/// A filter entry's kind: the Effect kind minus 21.
enum PictureFilterKind : int32_t {
  kFilterHueRelative = 0,
  kFilterHueAbsolute = 1,
  kFilterBlur = 2,
  kFilterInvert = 3,
  kFilterLevels = 5,
};

/// A filter entry: kind, three arguments and the frame value after the frame-step conversion.
constexpr size_t kFilterEntrySize = 5;

/// A movie picture's volume in percent as the library's 0..10000 level: with v = percent x the BGM master / 100,
/// limited to 0..100, 10000 - trunc((100 - v)^3) / 100.
[[nodiscard]] int MovieVolumeLevel(int32_t percent);
/// Packs a command's colour values (-200..200, 0 neutral) as (part + 100) per channel, each part limited to 0..200.
[[nodiscard]] int32_t PackEffectColor(int32_t red, int32_t green, int32_t blue);
/// Channel 0 (R), 1 (G) or 2 (B) of a packed effect colour, 0..200.
[[nodiscard]] constexpr int32_t PackedColorPart(int32_t packed, int channel) {
  return channel == 0 ? packed / 65536 : channel == 1 ? packed / 256 % 256 : packed % 256;
}
/// The value an effect pair shows now: target - (target - start) x counter / max(1, duration), in integers.
[[nodiscard]] constexpr int32_t CurrentEffectValue(int32_t target, int32_t start, int32_t counter, int32_t duration) {
  // In 64 bits: a script may give any int, and the product must not overflow.
  return static_cast<int32_t>(target - (int64_t{target} - start) * counter / (duration < 1 ? 1 : duration));
}

/// The Effect command on the pictures with firstId <= ID <= lastId: copy (15) or move (16) picture a1 onto the
/// range, switch the screen mask on (1001) or off (1002), or run the effect on every existing picture of the range.
/// IDs without a picture are skipped; nothing is created.
void ApplyPictureEffectRange(const int& firstId, const int& lastId, const int& kind, const int& a1, const int& a2,
                             const int& a3, const int& frames);
/// One effect on one picture; a kind outside the table does nothing.
void ApplyPictureEffect(Game_PictureSlot& picture, int kind, int a1, int a2, int a3, int frames);
/// Applies one filter entry to the picture's private copy, making the copy first. Nothing for text and shapes.
void ApplyPictureFilter(Game_PictureSlot& picture, const std::vector<int32_t>& entry);
/// Applies the picture's `filters` again in order on a fresh private copy (the old one forgotten, not deleted).
void ReplayPictureFilters(Game_PictureSlot& picture);
/// Gives the picture its own copy of its image when it has none, keeping the shared image and patterns aside.
void MakePrivatePictureCopy(Game_PictureSlot& picture);
/// Deletes the private copy and its patterns and shows the shared image again; the filter list stays, to be applied
/// again. Nothing without a private copy.
void ForgetPrivatePictureCopy(Game_PictureSlot& picture);
/// The same, and every filter is forgotten with the copy.
void DropPrivatePictureCopy(Game_PictureSlot& picture);
/// Cuts `graph` into columns x rows patterns of the picture's pattern size, row by row, into `patternGraphs`.
void CutPicturePatterns(Game_PictureSlot& picture);

/// A filter entry as the graph-filter layer takes it: the library filter type (0 for none) and its arguments.
struct GraphFilterCall {
  int type = 0;
  std::vector<int> arguments;
};
/// What a filter entry asks of the graph-filter layer: hue with its angle brought into -180..179, blur with its
/// kernel width and strength, inversion, or levels with every bound limited to 0..255.
[[nodiscard]] GraphFilterCall GraphFilterCallOf(const std::vector<int32_t>& entry);

/// Runs an image filter of the graph-filter layer on the whole graph in place: type 1 blur, 5 hue, saturation and
/// brightness, 6 inversion, 7 levels, with the type's arguments. 0, or -1 when the filter could not run.
[[nodiscard]] int ApplyGraphFilterInPlace(int graph, int type, std::span<const int> arguments);
