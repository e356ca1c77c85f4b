#pragma once

// The chip numbers of the sample tilesets' base images, shared by the art generator and the map builder.

namespace sample_chips {

// Village, row 0: ground.
inline constexpr int kGrass = 0;
inline constexpr int kFlowers = 1;
inline constexpr int kStonePath = 2;
inline constexpr int kSand = 3;
inline constexpr int kPlanks = 4;
inline constexpr int kBridge = 5;
inline constexpr int kTallGrass = 6;
inline constexpr int kClover = 7;
// Row 1: the upper halves of tall things, drawn over the characters.
inline constexpr int kTreeTop = 8;
inline constexpr int kPineTop = 9;
inline constexpr int kLampTop = 10;
inline constexpr int kSignTop = 11;
// Row 2: their lower halves and small things that block.
inline constexpr int kTreeTrunk = 16;
inline constexpr int kPineTrunk = 17;
inline constexpr int kLampPost = 18;
inline constexpr int kSignPost = 19;
inline constexpr int kRock = 20;
inline constexpr int kFence = 21;
inline constexpr int kBarrel = 22;
inline constexpr int kWell = 23;
// Rows 3 to 5: two houses of 3 x 3 chips (red roof at column 0, blue roof at column 3); row 3 and 4 roof,
// row 5 wall with a door in the middle. Columns 6 and 7: a flower box and a crate, a pot and a stump.
inline constexpr int kRedHouse = 24;
inline constexpr int kBlueHouse = 27;
inline constexpr int kHouseColumns = 3;
inline constexpr int kFlowerBox = 30;
inline constexpr int kCrate = 31;
inline constexpr int kPot = 38;
inline constexpr int kStump = 39;

// Cave, row 0.
inline constexpr int kCaveFloor = 0;
inline constexpr int kCaveFloorStones = 1;
inline constexpr int kCaveRock = 2;
inline constexpr int kStalagmite = 3;
inline constexpr int kCrystal = 4;
inline constexpr int kCaveMoss = 5;
inline constexpr int kTorchTop = 6;
inline constexpr int kTorch = 7;

}  // namespace sample_chips
