#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/picture/picture_text.h"

/// The neutral packed effect colour: (R + 100) x 65536 + (G + 100) x 256 + (B + 100) with every part at 100.
constexpr int32_t kNeutralPackedColor = 6579300;
/// A graph handle value that stands for "no graph" in `graph` and `previousGraph`.
constexpr int32_t kNoPictureGraph = 0;
/// A handle value that stands for "none" in `privateGraph` and `sharedGraph`.
constexpr int32_t kNoPrivateGraph = -1;
/// Where the last-drawn rectangle starts, so that a picture never drawn reads as off-screen.
constexpr double kNeverDrawn = -100.0;

/// Kinds of a queued command's element 1 in `delayedCommands`.
enum DelayedCommandKind : int32_t {
  kDelayedShow = 0,
  kDelayedShowText = 1,
  kDelayedMove = 2,
  kDelayedErase = 3,
  kDelayedShowAlternate = 4,
  kDelayedShowCorners = 5,
  kDelayedMoveCorners = 6,
};

/// Anchors of a picture's position.
enum PictureAnchor : int16_t {
  kAnchorTopLeft = 0,
  kAnchorCentre = 1,
  kAnchorBottomLeft = 2,
  kAnchorTopRight = 3,
  kAnchorBottomRight = 4,
  kAnchorTopCentre = 5,
  kAnchorBottomCentre = 6,
};

/// One numbered picture above the map.
///
/// Motion: a show or move sets the targets and keeps what was shown at that moment as the starts; what is shown is
/// target + (start - target) x max(0, remainingFrames) / max(1, totalFrames). Positions, corners and zoom are
/// doubles; opacity, angle, colours and the effect values are whole numbers. Packed effect colours hold
/// (R + 100) x 65536 + (G + 100) x 256 + (B + 100), each part 0..200.
///
/// Graph ownership: `graph`, `patternGraphs`, `sharedGraph` and `sharedPatternGraphs` belong to the picture image
/// cache while `privateGraph` is -1. The record owns only a private filtered copy (`privateGraph` and the pattern
/// graphs cut from it, which are then in `patternGraphs`); whoever drops a picture deletes that copy first. The
/// destructor deletes no graph.
class Game_PictureSlot {
 public:
  /// Writes the picture's save record at the save stream's position (only advances it in the measuring pass).
  /// Always true; the save manager sized the buffer in its measuring pass.
  [[nodiscard]] bool Save() const;
  /// Reads one save record into this picture; with `reloadSources` the picture gets its image or text back and
  /// shows again. False, with the stream's read error set, when the record ends early or is damaged; the values
  /// read by then stay.
  [[nodiscard]] bool Load(bool reloadSources);

  int32_t graph = kNoPictureGraph;  // Drawn: cached image, private copy, screenshot or movie graph.
  /// `graph` before the last show; 0 tells a show that the picture was not visible, so its starts equal its targets.
  int32_t previousGraph = kNoPictureGraph;
  PictureTextBox textBox;              // A text picture's text (the box's `sourceText`), laid out and drawn by the box.
  std::vector<int32_t> patternGraphs;  // One per pattern, row by row.
  std::string heldImageName;           // The cached source this picture holds; equals `sourceName` after a show.
  /// The source as the last show gave it: a file below the data folder, a shape keyword or a screenshot keyword.
  std::string sourceName;
  double targetX = 0, startX = 0;  // The anchor point: screen pixels, or map pixels when `mapLinked`.
  double targetY = 0, startY = 0;
  int32_t pattern = 1;  // 1-based; below 1 nothing is drawn.
  int32_t startPattern = 1;
  int32_t targetOpacity = 0, startOpacity = 0;  // 0..255.
  int32_t blendMode = 0;                        // Index into the blend-mode table; 0 is normal.
  int32_t startBlendMode = 0;
  int32_t remainingFrames = 0;                      // -1 or 0 when idle.
  int32_t totalFrames = 0;                          // Values below 1 count as 1.
  int32_t targetAngle = 0, startAngle = 0;          // Tenths of a degree.
  int32_t patternWidth = 0, startPatternWidth = 0;  // Pixels, now and before the last source change.
  int32_t patternHeight = 0, startPatternHeight = 0;
  double targetZoomX = 100, startZoomX = 100;  // Percent.
  double targetZoomY = 100, startZoomY = 100;
  std::array<int32_t, 3> targetColor{};  // R, G, B offsets, each -255..255.
  std::array<int32_t, 3> startColor{};
  int32_t wrapOffsetX = 0, wrapOffsetY = 0;  // Whole-map corrections on a looping map.
  // Corner pictures: top-left, top-right, bottom-left, bottom-right.
  std::array<double, 4> cornerTargetX{}, cornerStartX{};
  std::array<double, 4> cornerTargetY{}, cornerStartY{};
  bool cornerMode = false;                  // Placed by its four corners instead of anchor, zoom and angle.
  std::vector<std::string> delayedStrings;  // The string argument of each queued command.
  /// Queued commands: frames left, `DelayedCommandKind`, then the command's integer arguments.
  std::vector<std::vector<int32_t>> delayedCommands;
  bool isText = false;
  bool isWindow = false;  // A nine-piece frame; `columns` and `rows` then hold its width and height in pixels.
  bool mapLinked = false;
  bool windowFillMode = false;
  int16_t anchor = kAnchorTopLeft;
  int16_t startAnchor = kAnchorTopLeft;
  int32_t id = -1;
  int32_t columns = 1, rows = 1;
  bool eraseAtEnd = false;  // Release when the motion runs out.
  bool released = false;    // Gone: not drawn, removed by the next update, dropped by a load.
  bool notShown = true;     // No show applied yet: not drawn.
  double lastDrawnLeft = kNeverDrawn, lastDrawnRight = kNeverDrawn;
  double lastDrawnTop = kNeverDrawn, lastDrawnBottom = kNeverDrawn;
  std::array<double, 4> lastDrawnCornerX{}, lastDrawnCornerY{};

  // Effect 0: a fading colour flash.
  int32_t flashColor = 0, flashDuration = 0, flashCounter = 0;
  // Effect 17: a rising and falling colour pulse.
  int32_t pulseColor = 0, pulseDuration = 0, pulseCounter = 0;
  // Effect 1: a colour tone change.
  int32_t toneTarget = kNeutralPackedColor, toneStart = kNeutralPackedColor, toneDuration = 0, toneCounter = 0;
  // Effect 2: a position offset change.
  int32_t offsetTargetX = 0, offsetStartX = 0, offsetTargetY = 0, offsetStartY = 0, offsetDuration = 0,
          offsetCounter = 0;
  // Effect 3: a shake; the lowest bit of the count gives the direction.
  int32_t shakeAmplitudeX = 0, shakeAmplitudeY = 0, shakeCount = 0, shakePeriod = 0, shakePhase = 0;
  // Effect 4: a position zoom about a point.
  int32_t zoomCentreTargetX = 0, zoomCentreStartX = 0, zoomCentreTargetY = 0, zoomCentreStartY = 0,
          zoomPercentTarget = 100, zoomPercentStart = 100, zoomCentreDuration = 0, zoomCentreCounter = 0;
  // Effects 5 and 6: a colour blink; mode 0 rises and falls over two periods, mode 1 restarts every period.
  int32_t blinkColor = 0, blinkPeriod = 0, blinkPhase = 0, blinkMode = 0;
  // Effect 7: a zoom pulse, amplitudes in percent.
  int32_t zoomPulseX = 0, zoomPulseY = 0, zoomPulseCounter = 0, zoomPulsePeriod = 0, zoomPulsePause = 0;
  // Effects 8, 9 and 10: a pattern animation; mode 0 once, 1 loop, 2 back and forth (-2 on the way back).
  int32_t animFirst = 0, animLast = 0, animStepCounter = 0, animStepFrames = 0, animMode = 0, animPattern = 0;
  // Effect 11: a rotation-centre offset.
  int32_t pivotTargetX = 0, pivotStartX = 0, pivotTargetY = 0, pivotStartY = 0, pivotDuration = 0, pivotCounter = 0;
  // Effect 12: zoom multipliers in percent.
  int32_t zoomMulTargetX = 100, zoomMulStartX = 100, zoomMulTargetY = 100, zoomMulStartY = 100, zoomMulDuration = 0,
          zoomMulCounter = 0;
  // Effect 13: an angle offset.
  int32_t angleOffsetTarget = 0, angleOffsetStart = 0, angleOffsetDuration = 0, angleOffsetCounter = 0;
  // Effect 14: an opacity offset.
  int32_t opacityOffsetTarget = 0, opacityOffsetStart = 0, opacityOffsetDuration = 0, opacityOffsetCounter = 0;

  /// Where the last show and move came from: map, map event, common event, line; -1 for none.
  std::array<int32_t, 4> lastShownBy{-1, -1, -1, -1};
  std::array<int32_t, 4> lastMovedBy{-1, -1, -1, -1};
  int32_t shapeMode = -1;  // The shape a keyword chose; -1 shows the image.
  int32_t shapeValue = -1;
  int32_t shapeFilled = 1;
  int32_t textureFilter = 0;  // 1 = drawn with nearest sampling (the draw-mode switch at show time).
  int32_t moviePositionMs = -1;
  int32_t movieState = -1;                // 1 playing, 0 stopped.
  int32_t movieLoop = 0;                  // -1 not a valid graph, 0 once, 1 loop.
  int32_t movieVolume = 100;              // Percent.
  int32_t movieSpeed = 100;               // Percent.
  int32_t movieReapplyPending = 0;        // 1 = the next update re-applies position, speed, volume and play state.
  bool effectActiveZoom = false;          // The zoom multipliers differ from 100.
  bool effectActiveAngleOpacity = false;  // The angle or opacity offsets are non-zero.
  bool effectActivePivot = false;         // The rotation-centre offset is non-zero.
  /// Filters applied to the private copy in order: kind, three arguments, frames.
  std::vector<std::vector<int32_t>> filters;
  int32_t privateGraph = kNoPrivateGraph;  // A private, filterable copy of the image.
  int32_t sharedGraph = kNoPrivateGraph;   // The shared image kept aside while the private copy is shown.
  std::vector<int32_t> sharedPatternGraphs;
  int32_t useMask = 0;             // 1 = drawn through the screen mask.
  int32_t specialSourceState = 0;  // 2 = a screenshot source refreshed at show time; -1 after any other show.
  int32_t cutActive = 0;
  int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  int32_t isMovie = 0;
};
