#pragma once

#include <cstdint>

class Game_PictureSlot;

/// Starts a move of one showing picture towards new targets over `frames` (queued when `delay` is above 0). x and
/// y are screen pixels (map pixels for a map-linked picture), offsets from the current position when `relative`.
void MovePicture(Game_PictureSlot& picture, int x, int y, int pattern, int opacity, int blend, int frames, int zoomX,
                 int zoomY, int angle, int colour, int delay, bool relative);
/// The same with four free corners (top-left, top-right, bottom-left, bottom-right); the picture enters corner mode.
/// A text or window picture moves as by `MovePicture` to the first corner.
void MovePictureCorners(Game_PictureSlot& picture, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                        int pattern, int opacity, int blend, int frames, int zoomX, int zoomY, int angle, int colour,
                        int delay, bool relative);
/// Fades the picture out over `frames` and releases it then; at once for 0 frames. A second erase changes nothing.
void ErasePicture(Game_PictureSlot& picture, int frames, int delay, int colour);
/// Lets the picture go: its source is marked for release, its filters dropped, and it is neither drawn nor kept.
void ReleasePicture(Game_PictureSlot& picture);
/// One update of one picture: due queued requests, text typing, effect counters, movie, transition.
void UpdatePicture(Game_PictureSlot& picture);
/// Once a frame after the events: updates every picture, removes the released ones without queued requests,
/// rebuilds the index and releases the images no picture shows any more.
void UpdateAllPictures();
/// Copies picture `sourceId` onto every ID of firstId..lastId (replacing what stands there); with `move` the source
/// is released. The copies get their own filtered images.
void CopyPictureRange(const int firstId, const int lastId, const int sourceId, bool move);
