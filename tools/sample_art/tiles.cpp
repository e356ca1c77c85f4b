/*
 * Paints two chip sheets and the terrain autotiles from plain shapes, tinted colours and seeded
 * noise. Some helpers paint straight into a sheet at a chip's top left pixel, while tall things
 * are built on a canvas of their own and cut into an upper and a lower chip by Split. VillageChips
 * and CaveChips turn chip numbers into pixel places and call these helpers. Autotile works pixel
 * by pixel instead: StyleOf supplies border, colours and frame count, and InsideQuarter decides
 * the shape. Later shapes cover earlier ones, so the order of calls is part of the picture.
 */
#include "tiles.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "sample_chips.h"

namespace art {

namespace {

constexpr Color kGrassGreen{92, 164, 68};
constexpr Color kDirtBrown{178, 140, 92};
constexpr Color kStoneGrey{150, 150, 156};
constexpr Color kWood{150, 100, 58};
constexpr Color kLeaf{56, 128, 56};
constexpr Color kOutline{36, 30, 30, 255};

// Chip numbers run along a row first, then down: chip 10 is column 2 of row 1, so its top left
// pixel is (64, 32).
int ChipX(int chip) { return chip % kChipColumns * kTile; }
int ChipY(int chip) { return chip / kChipColumns * kTile; }

// The ground covers the whole tile, so it has to be painted before anything that stands on the
// same chip.
void GrassGround(Canvas& c, int x, int y, uint32_t seed) {
  c.FillTextured(x, y, kTile, kTile, kGrassGreen, 0.14, seed);
  for (int i = 0; i < 22; ++i) {
    const int bx = x + static_cast<int>(Noise(i, 1, seed) * kTile);
    // A blade is two pixels tall; the 3 taken off the range keeps its lower pixel inside the tile
    // while Noise stays below 1.
    const int by = y + static_cast<int>(Noise(i, 2, seed) * (kTile - 3));
    const Color blade = Noise(i, 3, seed) < 0.5 ? Shade(kGrassGreen, 0.78) : Shade(kGrassGreen, 1.18);
    c.Blend(bx, by, blade);
    c.Blend(bx, by + 1, blade);
  }
}

void Flowers(Canvas& c, int x, int y, uint32_t seed, int count) {
  constexpr Color kPetals[] = {{250, 250, 240}, {250, 220, 80}, {240, 120, 160}, {170, 140, 240}};
  for (int i = 0; i < count; ++i) {
    // Centres keep 3 pixels from the tile's sides, more than the petal radius of 1.6, so no flower
    // is cut off at a chip border.
    const double fx = x + 3 + Noise(i, 7, seed) * (kTile - 6), fy = y + 3 + Noise(i, 8, seed) * (kTile - 6);
    c.FillDisc(fx, fy, 1.6, kPetals[i % 4]);
    c.Blend(static_cast<int>(fx), static_cast<int>(fy), {250, 200, 60});
  }
}

void StonePath(Canvas& c, int x, int y) {
  c.FillTextured(x, y, kTile, kTile, kDirtBrown, 0.12, 11);
  // Each stone is left, top, width and height within the tile.
  const int stones[][4] = {{1, 1, 13, 9},   {16, 2, 14, 8}, {3, 13, 10, 8},
                           {15, 12, 15, 9}, {1, 23, 14, 8}, {17, 23, 13, 8}};
  for (const auto& s : stones) {
    c.FillEllipse(x + s[0] + s[2] / 2.0, y + s[1] + s[3] / 2.0, s[2] / 2.0, s[3] / 2.0, Shade(kStoneGrey, 0.7));
    // The lit body is smaller than the dark ellipse beneath it and sits higher, which leaves a
    // thick shadow below and a thin one above. The first stone's dark base spans rows 1 to 10 and
    // its body 1.4 to 8.
    c.FillEllipse(x + s[0] + s[2] / 2.0, y + s[1] + s[3] / 2.0 - 0.8, s[2] / 2.0 - 0.8, s[3] / 2.0 - 1.2, kStoneGrey);
    c.FillEllipse(x + s[0] + s[2] / 2.0 - 1.5, y + s[1] + s[3] / 2.0 - 1.8, s[2] / 5.0, s[3] / 6.0,
                  Shade(kStoneGrey, 1.25));
  }
}

// Four boards of 8 pixels fill the 32 pixel tile exactly, so a different kTile would need a
// different count or width here. The board tones depend on the board's index alone and are the
// same in both directions.
void Planks(Canvas& c, int x, int y, bool vertical) {
  for (int i = 0; i < 4; ++i) {
    const Color board = Shade(kWood, 0.9 + 0.12 * Noise(i, 0, 5));
    if (vertical) {
      c.FillTextured(x + i * 8, y, 8, kTile, board, 0.1, 21 + i);
      c.FillRect(x + i * 8, y, 1, kTile, Shade(kWood, 0.55));
    } else {
      c.FillTextured(x, y + i * 8, kTile, 8, board, 0.1, 21 + i);
      c.FillRect(x, y + i * 8 + 7, kTile, 1, Shade(kWood, 0.55));
      // One nail a board, moved 7 pixels further right each time: at 4, 11, 18 and 25.
      c.Blend(x + 4 + i * 7, y + i * 8 + 3, Shade(kWood, 0.6));
    }
  }
  // The side rails come after the boards, because they cover the ends of the outer ones and the
  // first seam.
  if (vertical) {
    c.FillRect(x, y, 3, kTile, Shade(kWood, 0.45));
    c.FillRect(x + kTile - 3, y, 3, kTile, Shade(kWood, 0.45));
  }
}

// A leafy crown over a trunk, 32 x 64: the upper chip shows the top of the crown, the lower the rest and the trunk.
Canvas Tree() {
  Canvas t(kTile, 2 * kTile);
  t.FillEllipse(16, 60, 9, 3, {0, 0, 0, 70});  // shadow
  t.FillRect(13, 40, 6, 20, Shade(kWood, 0.8));
  t.FillRect(13, 40, 2, 20, Shade(kWood, 0.6));
  const double blobs[][3] = {{16, 30, 14}, {8, 36, 8}, {24, 36, 8}, {16, 18, 10}, {10, 24, 8}, {22, 24, 8}};
  // Two passes over the same blobs: first all the dark discs, 1.5 pixels lower, then all the green
  // ones. In a single pass the shadow of a later blob would darken the face of an earlier one.
  for (const auto& b : blobs) t.FillDisc(b[0], b[1] + 1.5, b[2], Shade(kLeaf, 0.65));
  for (const auto& b : blobs) t.FillDisc(b[0], b[1], b[2] - 0.5, kLeaf);
  for (int i = 0; i < 40; ++i) {
    const double lx = 5 + Noise(i, 1, 77) * 22, ly = 10 + Noise(i, 2, 77) * 30;
    // Highlights go only where something is already drawn; without the test, loose leaves would
    // float in the gaps around the crown.
    if (t.Get(static_cast<int>(lx), static_cast<int>(ly)).a)
      t.FillDisc(lx, ly, 1.6, Shade(kLeaf, 1.15 + 0.2 * Noise(i, 3, 77)));
  }
  t.FillDisc(11, 16, 3, Shade(kLeaf, 1.35));
  // The outline comes last, when the silhouette is complete; a shape added after it would have no
  // edge.
  t.Outline(kOutline);
  return t;
}

Canvas Pine() {
  Canvas t(kTile, 2 * kTile);
  t.FillEllipse(16, 60, 8, 3, {0, 0, 0, 70});
  t.FillRect(14, 46, 4, 14, Shade(kWood, 0.7));
  const Color needles{40, 106, 70};
  for (int layer = 0; layer < 4; ++layer) {
    // Each layer is 16 rows tall but starts 10 below the last, so the narrow tip of the next one
    // overlaps the wide base above it by 6 rows. Tops are at 6, 16, 26 and 36, half widths 6, 9,
    // 12 and 15.
    const int top = 6 + layer * 10, bottom = top + 16, half = 6 + layer * 3;
    for (int y = top; y < bottom; ++y) {
      // Whole-number division widens the triangle in steps. In the first layer row 6 gives 0, a
      // single pixel, and row 21 gives 6 * 15 / 16 = 5, a strip of 11 pixels.
      const int w = half * (y - top) / (bottom - top);
      t.FillRect(16 - w, y, 2 * w + 1, 1, Shade(needles, 0.8 + 0.25 * (1.0 - double(y - top) / (bottom - top))));
    }
  }
  t.Outline(kOutline);
  return t;
}

Canvas Lamp() {
  Canvas t(kTile, 2 * kTile);
  t.FillRect(15, 30, 3, 30, {60, 60, 70});
  t.FillRect(12, 58, 9, 3, {60, 60, 70});
  // The half transparent glow goes under the housing, so that it shows around the lamp and leaves
  // the bright pane untinted.
  t.FillDisc(16.5, 24, 9, {255, 230, 140, 60});
  t.FillRect(11, 18, 11, 12, {50, 50, 60});
  t.FillRect(13, 20, 7, 8, {255, 226, 120});
  t.FillRect(10, 16, 13, 3, {40, 40, 50});
  t.Outline(kOutline);
  return t;
}

Canvas Sign() {
  Canvas t(kTile, 2 * kTile);
  t.FillRect(15, 44, 3, 16, Shade(kWood, 0.7));
  t.FillRect(5, 32, 23, 14, Shade(kWood, 1.1));
  t.FillRect(5, 44, 23, 2, Shade(kWood, 0.7));
  // Three lines of writing that get shorter downwards: 17, 13 and 9 pixels.
  for (int i = 0; i < 3; ++i) t.FillRect(8, 35 + i * 3, 17 - i * 4, 1, Shade(kWood, 0.5));
  t.Outline(kOutline);
  return t;
}

void Rock(Canvas& c, int x, int y) {
  c.FillEllipse(x + 16, y + 26, 12, 4, {0, 0, 0, 60});
  c.FillEllipse(x + 16, y + 19, 12, 9, Shade(kStoneGrey, 0.75));
  c.FillEllipse(x + 15, y + 17, 10, 7, kStoneGrey);
  c.FillEllipse(x + 12, y + 14, 4, 3, Shade(kStoneGrey, 1.3));
}

void Fence(Canvas& c, int x, int y) {
  // The rails run the full width of the tile, so fences placed side by side join up.
  c.FillRect(x, y + 12, kTile, 3, Shade(kWood, 1.05));
  c.FillRect(x, y + 20, kTile, 3, Shade(kWood, 0.95));
  // Posts 16 pixels apart, half a tile, keep the same spacing across a tile border: 4, 20, then 36
  // in the next tile.
  for (const int px : {4, 20}) {
    c.FillRect(x + px, y + 6, 6, 22, Shade(kWood, 1.15));
    c.FillRect(x + px + 4, y + 6, 2, 22, Shade(kWood, 0.75));
    c.FillRect(x + px, y + 5, 6, 1, Shade(kWood, 1.4));
  }
}

void Barrel(Canvas& c, int x, int y) {
  c.FillEllipse(x + 16, y + 28, 10, 3, {0, 0, 0, 60});
  c.FillRect(x + 7, y + 8, 18, 20, Shade(kWood, 1.0));
  c.FillRect(x + 7, y + 8, 4, 20, Shade(kWood, 1.2));
  c.FillRect(x + 21, y + 8, 4, 20, Shade(kWood, 0.75));
  for (const int by : {11, 24}) c.FillRect(x + 7, y + by, 18, 2, {90, 90, 100});
  // The lid goes on last, as it hides the straight top edge of the staves.
  c.FillEllipse(x + 16, y + 8, 9, 3, Shade(kWood, 0.8));
}

void Well(Canvas& c, int x, int y) {
  c.FillEllipse(x + 16, y + 18, 14, 11, Shade(kStoneGrey, 0.7));
  c.FillEllipse(x + 16, y + 16, 13, 10, kStoneGrey);
  c.FillEllipse(x + 16, y + 16, 9, 6.5, {30, 60, 110});
  c.FillEllipse(x + 14, y + 15, 3, 1.5, {120, 170, 230});
}

// Fills three by three chips, with x and y at the top left one. It is drawn on a canvas of its own
// so that Outline follows the house alone and not its neighbours on the sheet.
void House(Canvas& c, int x, int y, Color roof) {
  Canvas h(3 * kTile, 3 * kTile);
  // Roof: shingles in rows, darker to the eaves, with a ridge.
  for (int row = 0; row < 8; ++row) {
    // Eight rows of 7 pixels from row 6 end at row 62, exactly where the wall begins; changing the
    // count or the height moves the eaves off the wall.
    const int ry = 6 + row * 7;
    const Color shingle = Shade(roof, 1.15 - row * 0.05);
    h.FillRect(2, ry, 92, 7, shingle);
    // Odd rows shift their joints by 6, half a shingle, so the joints do not line up from row to
    // row.
    for (int sx = (row % 2) * 6; sx < 96; sx += 12) h.FillRect(2 + sx, ry, 1, 7, Shade(roof, 0.7));
    h.FillRect(2, ry + 6, 92, 1, Shade(roof, 0.6));
  }
  h.FillRect(0, 2, 96, 5, Shade(roof, 0.55));
  // The chimney follows the ridge, since it stands in front of it.
  h.FillRect(70, 0, 10, 14, {140, 90, 80});
  h.FillRect(70, 0, 10, 2, {90, 70, 70});
  // Wall with windows and a door.
  const Color plaster{236, 222, 190};
  h.FillTextured(4, 62, 88, 34, plaster, 0.06, 9);
  // The shadow under the eaves darkens the plaster through its alpha, so the plaster must be there
  // first.
  h.FillRect(4, 62, 88, 3, {0, 0, 0, 60});
  h.FillRect(4, 62, 3, 34, Shade(kWood, 0.8));
  h.FillRect(89, 62, 3, 34, Shade(kWood, 0.8));
  // The windows are 18 wide and both leave 12 pixels to their side of the 96 pixel house.
  for (const int wx : {12, 66}) {
    h.FillRect(wx, 70, 18, 14, Shade(kWood, 0.6));
    h.FillRect(wx + 2, 72, 14, 10, {150, 200, 235});
    h.FillRect(wx + 2, 72, 6, 4, {220, 240, 255});
    h.FillRect(wx + 8, 72, 1, 10, Shade(kWood, 0.6));
    h.FillRect(wx - 1, 84, 20, 3, {200, 90, 100});
  }
  h.FillRect(38, 68, 20, 28, Shade(kWood, 0.55));
  h.FillRect(40, 70, 16, 26, Shade(kWood, 0.95));
  h.FillRect(47, 70, 2, 26, Shade(kWood, 0.65));
  h.FillDisc(52, 84, 1.5, {240, 210, 90});
  h.Outline(kOutline);
  c.Draw(h, 0, 0, h.width(), h.height(), x, y);
}

void FlowerBox(Canvas& c, int x, int y) {
  c.FillRect(x + 3, y + 18, 26, 10, Shade(kWood, 0.9));
  c.FillRect(x + 3, y + 18, 26, 2, Shade(kWood, 1.2));
  c.FillRect(x + 5, y + 12, 22, 6, kLeaf);
  Flowers(c, x, y - 4, 3, 6);
}

void Crate(Canvas& c, int x, int y) {
  c.FillRect(x + 5, y + 6, 22, 22, Shade(kWood, 1.15));
  c.FillRect(x + 5, y + 6, 22, 3, Shade(kWood, 1.35));
  c.FillRect(x + 5, y + 25, 22, 3, Shade(kWood, 0.7));
  c.Line(x + 6, y + 9, x + 25, y + 25, Shade(kWood, 0.7));
  c.Line(x + 25, y + 9, x + 6, y + 25, Shade(kWood, 0.7));
}

void Pot(Canvas& c, int x, int y) {
  c.FillEllipse(x + 16, y + 27, 9, 3, {0, 0, 0, 60});
  c.FillEllipse(x + 16, y + 19, 9, 9, {190, 110, 70});
  c.FillEllipse(x + 13, y + 16, 3, 3, {225, 150, 110});
  c.FillRect(x + 11, y + 8, 10, 4, {160, 90, 60});
}

void Stump(Canvas& c, int x, int y) {
  c.FillEllipse(x + 16, y + 26, 11, 4, {0, 0, 0, 60});
  c.FillRect(x + 8, y + 14, 16, 12, Shade(kWood, 0.85));
  c.FillEllipse(x + 16, y + 14, 8, 4, Shade(kWood, 1.3));
  c.FillEllipse(x + 16, y + 14, 4, 2, Shade(kWood, 1.0));
}

// Expects a canvas of one tile by two. The two chips may lie anywhere on the sheet; it is the map
// that puts them on top of each other again.
void Split(Canvas& chips, const Canvas& tall, int top_chip, int bottom_chip) {
  chips.Draw(tall, 0, 0, kTile, kTile, ChipX(top_chip), ChipY(top_chip));
  chips.Draw(tall, 0, kTile, kTile, kTile, ChipX(bottom_chip), ChipY(bottom_chip));
}

// One quarter's shape: whether the pixel at (u, v), counted from the quarter's outer corner, is inside the
// terrain for digit d (0 outer corner, 1 top or bottom edge, 2 left or right edge, 3 inner corner, 4 inside).
bool InsideQuarter(int d, double u, double v, double border) {
  // The outer corner is rounded with a radius of 1.5 around the point (r, r).
  const double r = border + 1.5;
  switch (d) {
    case 0: {
      if (u >= r && v >= r) return true;
      if (u < border || v < border) return false;
      const double du = std::max(0.0, r - u), dv = std::max(0.0, r - v);
      // With a border of 4, r is 5.5: the point (4.5, 4.5) gives 1 + 1 = 2, within 2.75, and is
      // inside, while (4, 4) gives 4.5 and is cut off. The added 0.5 softens the cut a little.
      return du * du + dv * dv <= (r - border) * (r - border) + 0.5;
    }
    case 1:
      return v >= border;
    case 2:
      return u >= border;
    case 3:
      // An inner corner is full except for a notch at the tile's corner. With a border of 4, (3.5,
      // 3.5) gives 0.5 and stays inside, and (0.5, 0.5) gives 24.5 and falls outside.
      return !(u < border && v < border && (border - u) * (border - u) + (border - v) * (border - v) > 1.5);
    default:
      return true;
  }
}

struct TerrainStyle {
  // Pixels from the tile's side to the terrain, before Autotile adds its wobble of up to 0.6
  // either way.
  double border;
  int frames;
  // Takes the pixel's place within one tile, so the texture starts afresh in each tile.
  std::function<Color(int x, int y, int frame)> fill;
  Color edge;  // drawn on the inside along the border
  Color rim;   // drawn just outside the border, half transparent
};

TerrainStyle StyleOf(Terrain terrain) {
  switch (terrain) {
    case Terrain::kGrass:
      return {4.5,
              1,
              [](int x, int y, int) {
                const Color meadow{76, 150, 58};
                // Halving x makes the brighter tufts two pixels wide, while the basic grain
                // changes with each pixel.
                return Shade(meadow, 0.88 + 0.24 * Noise(x, y, 41) + (Noise(x / 2, y, 42) > 0.85 ? 0.15 : 0));
              },
              {64, 128, 48},
              {40, 80, 30, 70}};
    case Terrain::kDirt:
      return {3.5,
              1,
              [](int x, int y, int) {
                const Color pebble = Noise(x, y, 51) > 0.96 ? Shade(kDirtBrown, 1.25) : kDirtBrown;
                return Shade(pebble, 0.92 + 0.14 * Noise(x, y, 52));
              },
              {150, 114, 72},
              {90, 70, 40, 60}};
    case Terrain::kWater:
    case Terrain::kCaveWater: {
      const bool cave = terrain == Terrain::kCaveWater;
      const Color deep = cave ? Color{40, 70, 110} : Color{52, 112, 196};
      return {5.0,
              3,
              [deep](int x, int y, int frame) {
                // Periodic over a tile, so neighbouring tiles meet without a seam.
                constexpr double kTurn = 6.283185307179586;
                // Three frames step a third of a turn each, so a fourth would equal the first and
                // the loop does not jump.
                const double phase = frame * kTurn / 3;
                const double wave =
                    std::sin(kTurn * (2 * x + y) / 32 + phase) + std::sin(kTurn * (x - 2 * y) / 32 - phase);
                Color c = Shade(deep, 0.95 + 0.06 * Noise(x, y, 61));
                // The sum of two sines reaches 2 at most, so a glint appears only where both
                // crests nearly meet. The grain above does not depend on the frame and stays
                // still.
                if (wave > 1.55) c = Shade(deep, 1.35);
                return c;
              },
              cave ? Color{120, 150, 190} : Color{200, 230, 250},
              {30, 40, 50, 110}};
    }
    case Terrain::kWall:
      return {3.0,
              1,
              [](int x, int y, int) {
                // Stone blocks in courses, lit from the top.
                const int course = y / 8, joint = (x + (course % 2) * 8) % 16;
                if (y % 8 == 7 || joint == 0) return Shade(kStoneGrey, 0.55);
                const double light = y % 8 == 0 ? 1.2 : 1.0;
                return Shade(kStoneGrey, light * (0.9 + 0.15 * Noise(x / 3, y / 3, 71)));
              },
              {90, 90, 98},
              {0, 0, 0, 90}};
  }
  // Reached only by a value outside the enum. It has 0 frames, so Autotile's loops do not run and
  // the empty fill is never called.
  return {};
}

}  // namespace

Canvas VillageChips() {
  using namespace sample_chips;
  // Six rows of eight make room for chips 0 to 47.
  Canvas chips(kChipColumns * kTile, 6 * kTile);
  GrassGround(chips, ChipX(kGrass), ChipY(kGrass), 1);
  GrassGround(chips, ChipX(kFlowers), ChipY(kFlowers), 2);
  Flowers(chips, ChipX(kFlowers), ChipY(kFlowers), 2, 7);
  StonePath(chips, ChipX(kStonePath), ChipY(kStonePath));
  chips.FillTextured(ChipX(kSand), ChipY(kSand), kTile, kTile, {224, 204, 150}, 0.12, 3);
  Planks(chips, ChipX(kPlanks), ChipY(kPlanks), false);
  Planks(chips, ChipX(kBridge), ChipY(kBridge), true);
  GrassGround(chips, ChipX(kTallGrass), ChipY(kTallGrass), 4);
  for (int i = 0; i < 60; ++i) {
    const int bx = ChipX(kTallGrass) + static_cast<int>(Noise(i, 4, 9) * 31);
    const int by = ChipY(kTallGrass) + 4 + static_cast<int>(Noise(i, 5, 9) * 26);
    // The tip moves by -1, 0 or 1, so blades lean left, stand upright and lean right in turn, with
    // light and dark ones alternating.
    chips.Line(bx, by, bx + (i % 3) - 1, by - 5, Shade(kGrassGreen, i % 2 ? 0.7 : 1.2));
  }
  GrassGround(chips, ChipX(kClover), ChipY(kClover), 5);
  for (int i = 0; i < 9; ++i) {
    chips.FillDisc(ChipX(kClover) + 4 + Noise(i, 1, 6) * 24, ChipY(kClover) + 4 + Noise(i, 2, 6) * 24, 2.2,
                   Shade(kGrassGreen, 0.75));
  }
  // From here on no ground is painted beneath the objects.
  Split(chips, Tree(), kTreeTop, kTreeTrunk);
  Split(chips, Pine(), kPineTop, kPineTrunk);
  Split(chips, Lamp(), kLampTop, kLampPost);
  Split(chips, Sign(), kSignTop, kSignPost);
  Rock(chips, ChipX(kRock), ChipY(kRock));
  Fence(chips, ChipX(kFence), ChipY(kFence));
  Barrel(chips, ChipX(kBarrel), ChipY(kBarrel));
  Well(chips, ChipX(kWell), ChipY(kWell));
  House(chips, ChipX(kRedHouse), ChipY(kRedHouse), {196, 78, 64});
  House(chips, ChipX(kBlueHouse), ChipY(kBlueHouse), {70, 110, 178});
  FlowerBox(chips, ChipX(kFlowerBox), ChipY(kFlowerBox));
  Crate(chips, ChipX(kCrate), ChipY(kCrate));
  Pot(chips, ChipX(kPot), ChipY(kPot));
  Stump(chips, ChipX(kStump), ChipY(kStump));
  return chips;
}

Canvas CaveChips() {
  using namespace sample_chips;
  // A single row, so y is 0 throughout and chip numbers must stay within 0 to 7.
  Canvas chips(kChipColumns * kTile, kTile);
  const Color floor{96, 84, 78};
  chips.FillTextured(ChipX(kCaveFloor), 0, kTile, kTile, floor, 0.16, 81);
  chips.FillTextured(ChipX(kCaveFloorStones), 0, kTile, kTile, floor, 0.16, 82);
  for (int i = 0; i < 6; ++i) {
    chips.FillEllipse(ChipX(kCaveFloorStones) + 4 + Noise(i, 1, 83) * 24, 4 + Noise(i, 2, 83) * 24, 2.5, 1.8,
                      Shade(floor, 1.3));
  }
  chips.FillTextured(ChipX(kCaveRock), 0, kTile, kTile, {64, 56, 54}, 0.3, 84);
  chips.FillRect(ChipX(kCaveRock), 28, kTile, 4, {30, 26, 26});
  for (int y = 4; y < 30; ++y) {
    // One pixel wide at row 4, then two more every third row, up to 17 at row 29.
    const int w = (y - 4) / 3;
    chips.FillRect(ChipX(kStalagmite) + 16 - w, y, 2 * w + 1, 1, Shade({130, 118, 110}, 1.0 - (y - 4) * 0.01));
  }
  for (const double cx : {10.0, 17.0, 23.0}) {
    chips.FillEllipse(ChipX(kCrystal) + cx, 18, 3, 10, {120, 200, 240, 230});
    chips.FillEllipse(ChipX(kCrystal) + cx - 1, 15, 1, 5, {220, 250, 255});
  }
  chips.FillTextured(ChipX(kCaveMoss), 0, kTile, kTile, floor, 0.16, 85);
  for (int i = 0; i < 10; ++i) {
    chips.FillDisc(ChipX(kCaveMoss) + 3 + Noise(i, 1, 86) * 26, 3 + Noise(i, 2, 86) * 26, 2.5, {70, 110, 60});
  }
  // The flame ends near the foot of its chip and the handle starts at row 0 of the other, so the
  // torch is whole when the first lies directly above the second.
  chips.FillDisc(ChipX(kTorchTop) + 16, 24, 8, {255, 190, 80, 70});
  chips.FillEllipse(ChipX(kTorchTop) + 16, 24, 3, 6, {255, 200, 80});
  chips.FillEllipse(ChipX(kTorchTop) + 16, 26, 1.5, 3, {255, 250, 200});
  chips.FillRect(ChipX(kTorch) + 14, 0, 4, 24, Shade(kWood, 0.8));
  chips.FillRect(ChipX(kTorch) + 12, 0, 8, 4, {70, 70, 80});
  return chips;
}

Canvas Autotile(Terrain terrain) {
  const TerrainStyle style = StyleOf(terrain);
  constexpr int kRows = 5, kHalf = kTile / 2;
  Canvas image(style.frames * kTile, kRows * kTile);
  for (int frame = 0; frame < style.frames; ++frame) {
    for (int row = 0; row < kRows; ++row) {
      for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
          // Distances from the quarter's outer corner, mirrored so every quarter counts from its own corner.
          const double u = x < kHalf ? x + 0.5 : kTile - x - 0.5;
          const double v = y < kHalf ? y + 0.5 : kTile - y - 0.5;
          // Counted from the corner too, so the edge meets its neighbour tile at the same height.
          const double wobble =
              1.2 * Noise(static_cast<int>(u / 3), static_cast<int>(v / 3), 90 + static_cast<uint32_t>(terrain)) - 0.6;
          const double border = style.border + wobble;
          const int px = frame * kTile + x, py = row * kTile + y;
          if (InsideQuarter(row, u, v, border)) {
            // A pixel belongs to the edge if a step of 1.6 towards the side leaves the terrain. On
            // a top edge with border 5, v of 5.5 and 6.5 are edge and 7.5 is fill.
            const bool near_edge = !InsideQuarter(row, u - 1.6, v, border) || !InsideQuarter(row, u, v - 1.6, border);
            image.Set(px, py, near_edge ? style.edge : style.fill(x, y, frame));
          } else if (InsideQuarter(row, u + 1.5, v + 1.5, border)) {
            image.Set(px, py, style.rim);
          }
        }
      }
    }
  }
  return image;
}

}  // namespace art
