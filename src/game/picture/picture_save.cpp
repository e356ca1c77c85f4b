#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/state/save_stream.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"

// The pictures section of a save: an int16 count, then one record per picture in list order. Doubles are stored
// truncated to int32; fields added by later save versions are read only from saves of those versions.

namespace {

constexpr int16_t kEffectsVersion = 105;
constexpr int16_t kMapLinkVersion = 107;
constexpr int16_t kCornersVersion = 114;
constexpr int16_t kBlinkVersion = 115;
constexpr int16_t kZoomPulseVersion = 116;
constexpr int16_t kAnimationVersion = 117;
constexpr int16_t kShapeVersion = 118;
constexpr int16_t kPivotVersion = 129;
constexpr int16_t kMovieVersion = 135;
constexpr int16_t kFilterVersion = 137;
constexpr int32_t kFilterEntryValues = 5;
constexpr size_t kMaxSavedTextBytes = INT16_MAX - 1;  // The 16-bit length counts the terminating zero.

[[nodiscard]] std::string SavedText(const Game_PictureSlot& picture) {
  if (!picture.isText) return picture.sourceName;
  return picture.textBox ? picture.textBox->sourceText : std::string{};
}

[[nodiscard]] int32_t Truncated(double value) {
  if (!(value > std::numeric_limits<int32_t>::min() - 1.0)) return std::numeric_limits<int32_t>::min();
  if (!(value < std::numeric_limits<int32_t>::max() + 1.0)) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(value));
}

/// Reads values only while they are all there: a value that runs past the end sets the read error and leaves its
/// target as it was, and every read after it fails too.
class SectionReader {
 public:
  explicit SectionReader(SaveStream& stream) : stream_(stream) {}

  template <class Number>
  [[nodiscard]] bool Take(Number& out) {
    if (stream_.read_error || stream_.Remaining() < sizeof(Number)) return Fail();
    Number value{};
    (void)stream_.ReadBytes(&value, sizeof value);  // The size was checked against the bytes left.
    out = value;
    return true;
  }
  [[nodiscard]] bool Take(bool& out) {
    uint8_t value = 0;
    if (!Take(value)) return false;
    out = value != 0;
    return true;
  }
  [[nodiscard]] bool Take(double& out) {
    int32_t value = 0;
    if (!Take(value)) return false;
    out = value;
    return true;
  }
  template <class... Fields>
  [[nodiscard]] bool TakeAll(Fields&... fields) {
    return (Take(fields) && ...);
  }
  /// An int16 length that counts the terminating zero, then that many bytes; the text runs to its first zero.
  [[nodiscard]] bool TakeText(std::string& out) {
    int16_t length = 0;
    if (!Take(length)) return false;
    if (length < 1 || stream_.Remaining() < static_cast<size_t>(length)) return Fail();
    std::string bytes(static_cast<size_t>(length), '\0');
    (void)stream_.ReadBytes(bytes.data(), bytes.size());  // The length was checked against the bytes left.
    if (bytes.back() != '\0') return Fail();
    out.assign(bytes.c_str());
    return true;
  }
  [[nodiscard]] bool Fail() {
    stream_.read_error = true;
    return false;
  }
  [[nodiscard]] int16_t Version() const { return stream_.version; }
  [[nodiscard]] bool Utf8() const { return stream_.utf8; }

 private:
  SaveStream& stream_;
};

template <class Number>
void Put(SaveStream& stream, Number value) {
  stream.WriteBytes(&value, sizeof value);
}
void Put(SaveStream& stream, bool value) { Put<uint8_t>(stream, value ? 1 : 0); }
void Put(SaveStream& stream, double value) { Put<int32_t>(stream, Truncated(value)); }
template <class... Fields>
void PutAll(SaveStream& stream, const Fields&... fields) {
  (Put(stream, fields), ...);
}

/// Start values that the save does not hold take the targets, so that a running transition goes on from where its
/// targets are rather than from the values of a new record.
void StartAtTargets(Game_PictureSlot& picture) {
  picture.startX = picture.targetX;
  picture.startY = picture.targetY;
  picture.startPattern = picture.pattern;
  picture.startOpacity = picture.targetOpacity;
  picture.startBlendMode = picture.blendMode;
  picture.startAngle = picture.targetAngle;
  picture.startZoomX = picture.targetZoomX;
  picture.startZoomY = picture.targetZoomY;
  picture.startAnchor = picture.anchor;
  picture.cornerStartX = picture.cornerTargetX;
  picture.cornerStartY = picture.cornerTargetY;
}

void ReloadSource(Game_PictureSlot& picture, int32_t savedColumns, int32_t savedRows) {
  if (picture.isText) {
    picture.notShown = false;
    Game_TextBox& box = picture.textBox.Get();
    box.typingSpeed = g_SystemState.text_picture_typing_speed;
    int32_t width = 0;
    int32_t height = 0;
    MeasurePictureText(box, width, height);
    picture.patternWidth = picture.startPatternWidth = width;
    picture.patternHeight = picture.startPatternHeight = height;
    return;
  }
  if (picture.sourceName.empty()) return;
  // Held as a show holds it, so that showing another source later lets the cached image go.
  picture.heldImageName = picture.sourceName;
  // A screen copy is not in the save and the picture is dropped once read: there is nothing to fetch, and no copy
  // need exist yet.
  if (picture.sourceName.starts_with(kScreenshotSource)) return;
  if (picture.isWindow) {
    if (picture.sourceName.front() == '<') {
      picture.notShown = false;
    } else if (LoadPictureSource(picture, 3, 3, picture.sourceName) && picture.graph != kNoPictureGraph) {
      picture.notShown = false;
    }
    picture.columns = savedColumns;
    picture.rows = savedRows;
    return;
  }
  // A save may hold any division; one that a show would refuse would cut the image into as many graphs.
  const int64_t patterns = int64_t{std::max(picture.columns, 1)} * std::max(picture.rows, 1);
  if (patterns >= kMostPicturePatterns) return;
  if (LoadPictureSource(picture, picture.columns, picture.rows, picture.sourceName) &&
      picture.graph != kNoPictureGraph) {
    picture.notShown = false;
    int width = 0;
    int height = 0;
    // -1 leaves the zeros: what is not there measures nothing.
    (void)ReZev::GetGraphDimensions(picture.graph, &width, &height);
    picture.startPatternWidth = width;
    picture.startPatternHeight = height;
  }
}

}  // namespace

bool Game_PictureSlot::Save() const {
  SaveStream& stream = g_SaveStream;
  const std::string text = SavedText(*this);
  PutAll(stream, id, eraseAtEnd, released, anchor, isText, isWindow);
  // A text too long for the 16-bit length is cut, so the record stays readable; `PictureSectionFits` lets the save
  // manager refuse such a save instead.
  const size_t kept = std::min<size_t>(text.size(), kMaxSavedTextBytes);
  Put<int16_t>(stream, static_cast<int16_t>(kept + 1));
  stream.WriteBytes(text.data(), kept);
  Put<uint8_t>(stream, 0);
  PutAll(stream, targetX, targetY, columns, rows, pattern, targetOpacity, blendMode, remainingFrames, totalFrames,
         targetZoomX, targetZoomY, targetAngle);
  for (const int32_t c : targetColor) Put(stream, c);
  for (const int32_t c : startColor) Put(stream, c);
  PutAll(stream, toneTarget, toneStart, toneCounter, toneDuration, offsetTargetX, offsetTargetY, offsetStartX,
         offsetStartY, offsetCounter, offsetDuration, zoomCentreTargetX, zoomCentreStartX, zoomCentreTargetY,
         zoomCentreStartY, zoomCentreCounter, zoomCentreDuration, zoomPercentTarget, zoomPercentStart);
  PutAll(stream, mapLinked, windowFillMode, cornerMode);
  for (const double x : cornerTargetX) Put(stream, x);
  for (const double y : cornerTargetY) Put(stream, y);
  PutAll(stream, blinkColor, blinkPeriod, blinkPhase, blinkMode);
  PutAll(stream, zoomPulseX, zoomPulseY, zoomPulseCounter, zoomPulsePeriod, zoomPulsePause);
  PutAll(stream, animFirst, animLast, animStepCounter, animStepFrames, animMode, animPattern);
  PutAll(stream, lastShownBy[1], lastShownBy[2], lastShownBy[3], lastMovedBy[1], lastMovedBy[2], lastMovedBy[3]);
  PutAll(stream, shapeMode, shapeValue, shapeFilled);
  PutAll(stream, pivotTargetX, pivotStartX, pivotTargetY, pivotStartY, pivotDuration, pivotCounter, zoomMulTargetX,
         zoomMulStartX, zoomMulTargetY, zoomMulStartY, zoomMulDuration, zoomMulCounter, angleOffsetTarget,
         angleOffsetStart, angleOffsetDuration, angleOffsetCounter);
  Put(stream, textureFilter);
  PutAll(stream, opacityOffsetTarget, opacityOffsetStart, opacityOffsetDuration, opacityOffsetCounter);
  PutAll(stream, moviePositionMs, movieState, movieLoop, movieVolume, movieSpeed);
  Put(stream, static_cast<int32_t>(filters.size()));
  for (const std::vector<int32_t>& entry : filters) {
    Put(stream, static_cast<int32_t>(entry.size()));
    for (const int32_t value : entry) Put(stream, value);
  }
  PutAll(stream, useMask, specialSourceState, cutActive, cutX, cutWidth, cutY, cutHeight);
  return true;
}

bool Game_PictureSlot::Load(bool reloadSources) {
  SectionReader in{g_SaveStream};
  const int16_t version = in.Version();
  if (!in.TakeAll(id, eraseAtEnd, released, anchor, isText, isWindow)) return false;
  std::string text;
  if (!in.TakeText(text)) return false;
  // Old markers get their length byte before the conversion passes over the blocks by it.
  if (isText && version < kThreeByteMarkerVersion) text = UpgradeTextMarkers(std::move(text));
  if (!in.Utf8()) text = MarkedTextToUtf8(text, GameCharsetLocaleName());
  if (isText) {
    textBox.Get().sourceText = std::move(text);
  } else {
    sourceName = std::move(text);
  }

  if (!in.TakeAll(targetX, targetY, columns, rows)) return false;
  if (reloadSources) ReloadSource(*this, columns, rows);
  if (!in.TakeAll(pattern, targetOpacity, blendMode, remainingFrames, totalFrames, targetZoomX, targetZoomY,
                  targetAngle, targetColor[0], targetColor[1], targetColor[2], startColor[0], startColor[1],
                  startColor[2])) {
    return false;
  }
  if (version >= kEffectsVersion &&
      !in.TakeAll(toneTarget, toneStart, toneCounter, toneDuration, offsetTargetX, offsetTargetY, offsetStartX,
                  offsetStartY, offsetCounter, offsetDuration, zoomCentreTargetX, zoomCentreStartX, zoomCentreTargetY,
                  zoomCentreStartY, zoomCentreCounter, zoomCentreDuration, zoomPercentTarget, zoomPercentStart)) {
    return false;
  }
  if (version >= kMapLinkVersion && !in.Take(mapLinked)) return false;
  if (version >= kCornersVersion) {
    if (!in.TakeAll(windowFillMode, cornerMode)) return false;
    for (double& x : cornerTargetX) {
      if (!in.Take(x)) return false;
    }
    for (double& y : cornerTargetY) {
      if (!in.Take(y)) return false;
    }
  }
  if (version >= kBlinkVersion) {
    if (!in.TakeAll(blinkColor, blinkPeriod, blinkPhase, blinkMode)) return false;
    if (version >= kZoomPulseVersion &&
        !in.TakeAll(zoomPulseX, zoomPulseY, zoomPulseCounter, zoomPulsePeriod, zoomPulsePause)) {
      return false;
    }
    if (version >= kAnimationVersion &&
        !in.TakeAll(animFirst, animLast, animStepCounter, animStepFrames, animMode, animPattern)) {
      return false;
    }
    if (!in.TakeAll(lastShownBy[1], lastShownBy[2], lastShownBy[3], lastMovedBy[1], lastMovedBy[2], lastMovedBy[3])) {
      return false;
    }
  }
  if (version >= kShapeVersion && !in.TakeAll(shapeMode, shapeValue, shapeFilled)) return false;
  if (version >= kPivotVersion &&
      !in.TakeAll(pivotTargetX, pivotStartX, pivotTargetY, pivotStartY, pivotDuration, pivotCounter, zoomMulTargetX,
                  zoomMulStartX, zoomMulTargetY, zoomMulStartY, zoomMulDuration, zoomMulCounter, angleOffsetTarget,
                  angleOffsetStart, angleOffsetDuration, angleOffsetCounter, textureFilter, opacityOffsetTarget,
                  opacityOffsetStart, opacityOffsetDuration, opacityOffsetCounter)) {
    return false;
  }
  if (version >= kMovieVersion) {
    if (!in.TakeAll(moviePositionMs, movieState, movieLoop, movieVolume, movieSpeed)) return false;
    movieReapplyPending = 1;
  }
  if (version >= kFilterVersion) {
    int32_t filterCount = 0;
    if (!in.Take(filterCount)) return false;
    if (filterCount < 0) return in.Fail();
    filters.clear();
    for (int32_t f = 0; f < filterCount; ++f) {
      int32_t valueCount = 0;
      if (!in.Take(valueCount)) return false;
      if (valueCount < kFilterEntryValues) return in.Fail();
      std::vector<int32_t>& entry = filters.emplace_back();
      for (int32_t v = 0; v < valueCount; ++v) {
        if (!in.Take(entry.emplace_back())) return false;
      }
    }
    // Only a picture that got its image back has anything to filter; a snapshot keeps the entries alone.
    if (reloadSources && !filters.empty()) ReplayPictureFilters(*this);
    if (!in.TakeAll(useMask, specialSourceState, cutActive, cutX, cutWidth, cutY, cutHeight)) return false;
    if (cutActive != 0) {
      patternWidth = std::min(patternWidth, cutWidth);
      patternHeight = std::min(patternHeight, cutHeight);
    }
  }
  StartAtTargets(*this);
  if (!isText && sourceName.empty()) ReleasePicture(*this);
  // A screenshot's capture is not in the save.
  if (specialSourceState >= 1) ReleasePicture(*this);
  return true;
}

bool PictureSectionFits(const Game_PictureList& list) {
  if (list.pictures.size() > static_cast<size_t>(INT16_MAX)) return false;
  return std::ranges::all_of(
      list.pictures, [](const Game_PictureSlot& picture) { return SavedText(picture).size() <= kMaxSavedTextBytes; });
}

bool Game_PictureList::Load(bool reloadSources) {
  SectionReader in{g_SaveStream};
  int16_t n = 0;
  if (!in.Take(n) || n < 0) return false;
  pictures.resize(static_cast<size_t>(n));
  // A damaged record sets the stream's read error, which the section's reader checks once the list is read.
  for (Game_PictureSlot& picture : pictures) (void)picture.Load(reloadSources);
  // A picture saved as gone was given its image and its filters like any other: what it holds goes with it, as
  // when the update takes a released picture away.
  for (Game_PictureSlot& picture : pictures) {
    if (!picture.released) continue;
    DropPrivatePictureCopy(picture);
    if (!picture.heldImageName.empty()) MarkPictureImageForRelease(picture.heldImageName, std::nullopt);
  }
  std::erase_if(pictures, [](const Game_PictureSlot& picture) { return picture.released; });
  RebuildIndex();
  return true;
}
