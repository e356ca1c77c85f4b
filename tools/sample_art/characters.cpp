/*
 * Builds a 96 x 192 sheet from one look: each cell is drawn on its own transparent 32 x 48 canvas,
 * outlined there and then copied into place. The parts go down back to front, from the ground
 * shadow through legs, body, arms, head, hair and face to the hat, and later parts cover earlier
 * ones, so their order matters. Positions are measured up from a fixed foot line and mostly scaled
 * by the look's height, so children and adults stand on the same ground.
 */
#include "characters.h"

#include <cmath>

namespace art {

namespace {

constexpr Color kLine{40, 30, 34};
// The values are the sheet's rows: DrawCell casts the row number straight to a Facing, so
// reordering them swaps the directions in the finished sheet.
enum Facing { kDown = 0, kLeft = 1, kRight = 2, kUp = 3 };

void DrawCell(Canvas& sheet, int column, int row, const CharacterLook& look) {
  Canvas cell(kCellWidth, kCellHeight);
  const Facing facing = static_cast<Facing>(row);
  const int step = column - 1;  // -1 left foot forward, 0 standing, 1 right foot forward
  const double s = look.height;
  const double foot = 46;
  const double bob = step == 0 ? 0 : -1;  // the body rises a little on a step
  const double cx = 16;

  cell.FillEllipse(cx, foot, 9, 2.5, {0, 0, 0, 70});

  // Legs and shoes.
  const double leg_top = foot - 12 * s + bob;
  // `lift` raises the shoe and shortens the trouser leg by the same amount, so the two stay
  // joined. Standing at height 1.0, leg_top is 46 - 12 = 34 and the leg is 46 - 34 - 2 = 10 pixels
  // long; under a robe only the shoe is drawn.
  const auto leg = [&](double x, double lift) {
    if (!look.robe)
      cell.FillRect(static_cast<int>(x), static_cast<int>(leg_top), 4, static_cast<int>(foot - leg_top - 2 - lift),
                    look.bottom);
    cell.FillEllipse(x + 2, foot - 2 - lift, 3, 2, look.shoes);
  };
  if (facing == kDown || facing == kUp) {
    leg(cx - 5, step < 0 ? 2 : 0);
    leg(cx + 1, step > 0 ? 2 : 0);
  } else {
    const double dir = facing == kRight ? 1 : -1;
    leg(cx - 2 + dir * 3 * step, 0);
    leg(cx - 2 - dir * 3 * step, 1);
  }

  // Body: a tunic or a robe.
  const double body_top = foot - 24 * s + bob, body_bottom = look.robe ? foot - 2 : foot - 10 * s + bob;
  // Drawn row by row, with `t` going from about 0 at the shoulders towards 1 at the hem; on the
  // way a robe widens by 3.5 pixels a side, a tunic by 1. At height 1.0 a standing tunic ends at
  // 46 - 10 = 36, below the leg tops at 34, which hides the join.
  for (int y = static_cast<int>(body_top); y < static_cast<int>(body_bottom); ++y) {
    const double t = (y - body_top) / (body_bottom - body_top);
    const double half = 6.5 * s + (look.robe ? 3.5 * t : 1.0 * t);
    const Color c = Shade(look.top, facing == kUp ? 0.9 : 1.0 - 0.08 * t);
    cell.FillRect(static_cast<int>(cx - half), y, static_cast<int>(2 * half + 1), 1, c);
  }
  cell.FillRect(static_cast<int>(cx - 6 * s), static_cast<int>(body_bottom - 3), static_cast<int>(12 * s + 1), 2,
                Shade(look.top, 0.6));
  // Arms swing against the legs.
  const double arm_y = body_top + 3;
  if (facing == kDown || facing == kUp) {
    // Each arm rises with the opposite leg: step 1 lifts the right leg and the left arm. Sleeve
    // and hand take the same offset so that they stay together.
    cell.FillEllipse(cx - 8 * s, arm_y + 5 - step, 2.2, 5, Shade(look.top, 0.85));
    cell.FillEllipse(cx + 8 * s, arm_y + 5 + step, 2.2, 5, Shade(look.top, 0.85));
    cell.FillDisc(cx - 8 * s, arm_y + 10 - step, 1.8, look.skin);
    cell.FillDisc(cx + 8 * s, arm_y + 10 + step, 1.8, look.skin);
  } else {
    const double dir = facing == kRight ? 1 : -1;
    cell.FillEllipse(cx - dir * 2 * step, arm_y + 5, 2.4, 5, Shade(look.top, 0.8));
    cell.FillDisc(cx - dir * 2 * step, arm_y + 10, 1.9, look.skin);
  }

  // Head.
  const double head_y = body_top - 7 * s, head_r = 8.5 * s;
  // Drawn before the skin, so that the head disc covers its middle and the hair shows only around
  // and below it.
  if (look.hair_style == CharacterLook::Hair::kLong && facing != kDown) {
    cell.FillEllipse(cx, head_y + 5, head_r, head_r + 2, Shade(look.hair, 0.9));
  }
  cell.FillDisc(cx, head_y, head_r, look.skin);
  cell.FillEllipse(cx - 2, head_y - 3, 3, 2, Shade(look.skin, 1.12));
  // Hair: a cap of the head from above, shaped by the facing.
  if (look.hair_style != CharacterLook::Hair::kBald || facing == kUp) {
    // A bald head still gets here when seen from behind, and is then covered in slightly darkened
    // skin colour.
    const Color hair = look.hair_style == CharacterLook::Hair::kBald ? Shade(look.skin, 0.92) : look.hair;
    for (int y = static_cast<int>(head_y - head_r); y <= static_cast<int>(head_y + head_r); ++y) {
      for (int x = static_cast<int>(cx - head_r - 1); x <= static_cast<int>(cx + head_r + 1); ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - head_y;
        if (dx * dx + dy * dy > (head_r + 0.8) * (head_r + 0.8)) continue;
        bool covered = false;
        switch (facing) {
          case kDown:
            // The fringe ends lower towards the temples: at dy -2 in the middle, at 0 where dx is
            // 8. Long hair also takes the outer 2.5 pixels on both sides.
            covered = dy < -2 + 0.25 * std::abs(dx) ||
                      (look.hair_style == CharacterLook::Hair::kLong && std::abs(dx) > head_r - 2.5);
            break;
          case kUp:
            covered = true;
            break;
          case kLeft:
            covered = dy < -2 || dx > 1.5;
            break;
          case kRight:
            covered = dy < -2 || dx < -1.5;
            break;
        }
        // Halving y gives two rows the same noise, which draws the strands as short vertical
        // streaks.
        if (covered) cell.Blend(x, y, Shade(hair, 0.9 + 0.2 * Noise(x, y / 2, 5)));
      }
    }
    if (look.hair_style == CharacterLook::Hair::kLong && facing == kUp)
      cell.FillEllipse(cx, head_y + 7, head_r - 1, 5, hair);
  }
  // Face.
  const Color eye{30, 30, 50};
  if (facing == kDown) {
    cell.FillRect(static_cast<int>(cx - 4), static_cast<int>(head_y + 1), 2, 3, eye);
    cell.FillRect(static_cast<int>(cx + 2), static_cast<int>(head_y + 1), 2, 3, eye);
    cell.FillDisc(cx - 5, head_y + 4.5, 1.3, {240, 150, 150, 150});
    cell.FillDisc(cx + 5, head_y + 4.5, 1.3, {240, 150, 150, 150});
  } else if (facing != kUp) {
    const double dir = facing == kRight ? 1 : -1;
    cell.FillRect(static_cast<int>(cx + dir * 4 - 1), static_cast<int>(head_y + 1), 2, 3, eye);
  }
  if (look.beard && facing != kUp)
    cell.FillEllipse(cx + (facing == kLeft ? -2 : facing == kRight ? 2 : 0), head_y + 6, 5, 4, {235, 235, 230});

  // Hats.
  using Hat = CharacterLook::Hat;
  if (look.hat == Hat::kPointed) {
    cell.FillEllipse(cx, head_y - 5, head_r + 3, 2.5, Shade(look.hat_color, 0.8));
    for (int y = 0; y < 12; ++y) {
      const double half = (head_r - 1) * y / 12.0;
      cell.FillRect(static_cast<int>(cx - half +
                                     (facing == kLeft    ? -y / 4.0
                                      : facing == kRight ? y / 4.0
                                                         : 0) *
                                         0),
                    static_cast<int>(head_y - 17 + y), static_cast<int>(2 * half + 1), 1, look.hat_color);
    }
  } else if (look.hat == Hat::kHelmet) {
    cell.FillEllipse(cx, head_y - 3, head_r + 1, head_r - 2, look.hat_color);
    cell.FillRect(static_cast<int>(cx - head_r - 1), static_cast<int>(head_y - 1), static_cast<int>(2 * head_r + 3), 2,
                  Shade(look.hat_color, 0.7));
    cell.FillEllipse(cx - 3, head_y - 7, 2.5, 1.5, Shade(look.hat_color, 1.4));
  } else if (look.hat == Hat::kHood) {
    for (int y = static_cast<int>(head_y - head_r - 1); y <= static_cast<int>(head_y + head_r); ++y) {
      for (int x = static_cast<int>(cx - head_r - 2); x <= static_cast<int>(cx + head_r + 2); ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - head_y;
        if (dx * dx + dy * dy > (head_r + 1.8) * (head_r + 1.8)) continue;
        // The opening for the face: in front a circle of about 5.5 pixels' radius centred 2 below
        // the head's, in profile the side looked towards, from behind none.
        const bool face = facing == kDown    ? (dx * dx + (dy - 2) * (dy - 2) < 30)
                          : facing == kLeft  ? dx < -1 && dy > -3
                          : facing == kRight ? dx > 1 && dy > -3
                                             : false;
        if (!face) cell.Blend(x, y, look.hat_color);
      }
    }
  } else if (look.hat == Hat::kBandana) {
    cell.FillRect(static_cast<int>(cx - head_r), static_cast<int>(head_y - 4), static_cast<int>(2 * head_r + 1), 3,
                  look.hat_color);
    if (facing != kDown)
      cell.FillRect(static_cast<int>(facing == kLeft ? cx + head_r - 1 : cx - head_r - 2), static_cast<int>(head_y - 3),
                    3, 5, look.hat_color);
  }

  // The outline waits until all parts are down, so that it follows the whole figure, and comes
  // before the copy, so that neighbouring cells cannot affect it.
  cell.Outline(kLine);
  sheet.Draw(cell, 0, 0, kCellWidth, kCellHeight, column * kCellWidth, row * kCellHeight);
}

}  // namespace

Canvas CharacterSheet(const CharacterLook& look) {
  Canvas sheet(3 * kCellWidth, 4 * kCellHeight);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column) DrawCell(sheet, column, row, look);
  return sheet;
}

}  // namespace art
