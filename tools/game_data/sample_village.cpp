/*
 * Turns a map drawn as text into the village's layered tile cells, and builds the tilesets that
 * say how those tiles behave. Each character of the plan yields a ground chip and, where it calls
 * for one, an autotile, a bridge, an object or a whole house on the layers above. The layer chosen
 * here and the passability flags in the tilesets have to agree, since house roofs and tree tops
 * are flagged to cover characters while walls and trunks are not. The villagers are added last,
 * followed by the story's events, whose elder is merged into the villager already standing there.
 */
#include "sample_village.h"

#include <array>
#include <string_view>

#include "../sample_art/sample_chips.h"
#include "autotile_cells.h"
#include "sample_story.h"

namespace {

using namespace sample_chips;

// The village from above, one character a tile:
//   .  grass   ,  flowers   ;  clover   m  meadow   =  path   ~  water   H  bridge over water   #  stone wall
//   T  tree    P  pine      L  lamp     S  sign     r  rock   b  barrel  c  crate   o  pot   s  stump   f  flower box
//   W  well    F  fence     R  red house, B blue house (3 x 3 tiles, first seen at the top-left corner)
//   _  the cave's mouth, a stone floor between walls
constexpr std::array<std::string_view, 30> kPlan = {
    "..................==....................", "TPTPTPTPTPTPTPTPTP==PTPTPTPTPTPTP~~PTPTP",
    "T..;...........,..==........,...~~....P.", "P...,..;..........==...............~~.T.",
    "T.....RRR.......L.==.L.....BBB.....~~.P.", "P.....RRR....f....==.......BBB....~~..T.",
    "T..b..RRR.o...mm..==..c....BBB.o..~~..P.", "P......=.....mmmm.==........=....~~...T.",
    "T......=.....mmm..==........=...~~.,..P.", "P......======================...~~....T.",
    "T....,............==......;.....~~..;.P.", "P..S.........;....==..W......L..~~....T.",
    "T===============================HH======", "P===============================HH======",
    "T.....;...........==......S.....~~....P.", "P...........,.....==............~~.;..T.",
    "T..RRR......L.....==......BBB....~~...P.", "P..RRR............==......BBB....~~...T.",
    "T..RRR.b..........==...f..BBB.....~~..P.", "P...=.............==.......=.......~~.T.",
    "T...================.......========~~.P.", "P.................==..............~~~.T.",
    "T.mmm..........r..==........s....~~~~.P.", "Pmmmmm............==.............~~~~.T.",
    "T.mmm.........FFFF==FFFFFF.......~~~~.P.", "P....,........,;.,==..;,.,..o....~~~..T.",
    "T..#__#...........==..............~~..P.", "P..####........;..==.....,....c...~~..T.",
    "TPTP..TPTPTPTPTPTP==.TPTPTPTPTPTPT~~TPT.", "..................==....................",
};
// Each plan row must be exactly this long and there must be kHeight rows, because PlanAt checks
// positions against these constants and not against the strings themselves.
constexpr int32_t kWidth = 40;
constexpr int32_t kChipColumns = 8;
constexpr int32_t kHeight = 30;

// Autotile numbers (tile index n uses the tileset's autotile image n - 1).
constexpr int32_t kWaterAutotile = 1;
// These numbers are used in two ways: as they are, to index the passability table, and less one,
// to index the image list.
constexpr int32_t kGroundAutotile = 2;
constexpr int32_t kMeadowAutotile = 3;
constexpr int32_t kWallAutotile = 4;

// Passability flags by the map state's rules.
constexpr int32_t kPassable = 0;
// The flags occupy separate bits, so they can be joined with |, as the house and trunk entries in
// SampleTilesets do.
constexpr int32_t kBlocked = 0x0F;
constexpr int32_t kOverCharacters = 0x10;
constexpr int32_t kAskLayerBelow = 0x200;
constexpr int32_t kAtCharacterDepth = 0x100;

constexpr int32_t kLayerGround = 0, kLayerTerrain = 1, kLayerTop = 2;
constexpr uint8_t kFacingUp = 8;

// Returns '\0' outside the map, which lets callers look at neighbours without checking the edges
// first.
char PlanAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return '\0';
  return kPlan[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

// The bridge counts as water so that the river's shape runs on unbroken beneath it; the bridge
// chip itself goes on the top layer. 0 means that the character has no autotile.
int32_t AutotileOf(char c) {
  switch (c) {
    case '~':
    case 'H':
      return kWaterAutotile;
    case '=':
      return kGroundAutotile;
    case 'm':
      return kMeadowAutotile;
    case '#':
      return kWallAutotile;
    default:
      return 0;
  }
}

int32_t AutotileCell(int32_t autotile, int32_t x, int32_t y) {
  return autotile_cells::AutotileCell(autotile, [&](int32_t dx, int32_t dy) {
    const char c = PlanAt(x + dx, y + dy);
    // Off-map neighbours count as the same terrain, so the path and the river run off the edge of
    // the map instead of closing with a border there.
    return c == '\0' || AutotileOf(c) == autotile;
  });
}

// A value of -1 means no chip. Zero can't serve for that, as the placing code accepts any number
// from 0 up.
struct Placement {
  int32_t lower = -1;  // on the terrain layer
  int32_t upper = -1;  // the chip above it, on the top layer
};

// Characters drawn by other means, such as ground, autotiles and houses, fall to the default and
// place nothing here.
Placement ObjectChips(char c) {
  switch (c) {
    case 'T':
      return {kTreeTrunk, kTreeTop};
    case 'P':
      return {kPineTrunk, kPineTop};
    case 'L':
      return {kLampPost, kLampTop};
    case 'S':
      return {kSignPost, kSignTop};
    case 'r':
      return {kRock};
    case 'b':
      return {kBarrel};
    case 'c':
      return {kCrate};
    case 'o':
      return {kPot};
    case 's':
      return {kStump};
    case 'f':
      return {kFlowerBox};
    case 'W':
      return {kWell};
    case 'F':
      return {kFence};
    default:
      return {};
  }
}

// Writes three rows of chips, of which the upper two go on the top layer and the lowest on the
// terrain layer. The rows of a house lie kChipColumns apart in the chip image, so column 1 uses
// first_chip + 1, + 9 and + 17. Nothing is clipped: the whole house must fit on the map.
void PlaceHouse(MapData& map, int32_t left, int32_t top, int32_t first_chip) {
  const auto cell = [&](int32_t layer, int32_t x, int32_t y) -> int32_t& {
    // Cells are stored layer by layer, and within a layer column by column. With 40 by 30 tiles,
    // layer 1, x 2, y 3 is (1 * 40 + 2) * 30 + 3 = 1263.
    return map.cells[static_cast<size_t>((layer * kWidth + x) * kHeight + y)];
  };
  for (int32_t c = 0; c < kHouseColumns; ++c) {
    cell(kLayerTop, left + c, top) = first_chip + c;
    cell(kLayerTop, left + c, top + 1) = first_chip + kChipColumns + c;
    cell(kLayerTerrain, left + c, top + 2) = first_chip + 2 * kChipColumns + c;
  }
}

// Fills only the first page, which a new MapEventData must already hold. The steps matter for
// villagers whose movement is the page's own route; the others leave them empty.
MapEventData Villager(int32_t id, std::string name, int32_t x, int32_t y, std::string sheet, uint8_t movement,
                      uint8_t speed, uint8_t frequency, std::vector<uint8_t> steps = {}) {
  MapEventData event;
  event.id = id;
  event.name = std::move(name);
  event.x = x;
  event.y = y;
  EventPageData& page = event.pages[0];
  page.graphic_number = -1;
  page.graphic_name = "CharaChip/" + sheet + ".png";
  page.extra = {sample_rows::kPartyShadow, 0, 0};
  constexpr uint8_t kWalkingAnimation = 0x02;
  constexpr uint8_t kRepeatAndSkip = 0x03;
  page.route.options = {movement, 3, speed, frequency, kWalkingAnimation, kRepeatAndSkip};
  for (const uint8_t step : steps) page.route.commands.push_back({step, {}, ""});
  return event;
}

}  // namespace

std::vector<TilesetData> SampleTilesets() {
  constexpr int32_t kVillageChipCount = kChipColumns * 6;
  TilesetData village;
  village.name = "Village";
  village.base_image = "MapChip/village.png";
  village.autotile_images[kWaterAutotile - 1] = "MapChip/auto_water.png";
  village.autotile_images[kGroundAutotile - 1] = "MapChip/auto_ground.png";
  village.autotile_images[kMeadowAutotile - 1] = "MapChip/auto_grass.png";
  village.autotile_images[kWallAutotile - 1] = "MapChip/auto_wall.png";
  // The tables hold the autotile entries first and the chips from kFirstChip on. A chip numbered
  // 48 or higher would fall outside them, so a larger village image needs a larger
  // kVillageChipCount.
  const size_t count = TilesetData::kFirstChip + kVillageChipCount;
  village.terrain_tags.assign(count, 0);
  village.passability.assign(count, kPassable);
  const auto chip = [&](int32_t k) -> int32_t& {
    return village.passability[static_cast<size_t>(TilesetData::kFirstChip + k)];
  };
  village.passability[kWaterAutotile] = kBlocked;
  village.passability[kWallAutotile] = kBlocked | kAtCharacterDepth;
  // The upper halves of tall objects cover characters and leave the question of passing to the
  // tile beneath, so a tree top over grass does not block the way behind the tree.
  for (const int32_t top : {kTreeTop, kPineTop, kLampTop, kSignTop}) chip(top) = kOverCharacters | kAskLayerBelow;
  for (const int32_t solid : {kTreeTrunk, kPineTrunk, kLampPost, kSignPost, kRock, kFence, kBarrel, kWell, kFlowerBox,
                              kCrate, kPot, kStump}) {
    chip(solid) = kBlocked | kAtCharacterDepth;
  }
  // Mirrors PlaceHouse: the two rows on the top layer block and cover characters, while the bottom
  // row blocks at character depth. Changing the split in one place means changing it in the other.
  for (const int32_t house : {kRedHouse, kBlueHouse}) {
    for (int32_t c = 0; c < kHouseColumns; ++c) {
      chip(house + c) = chip(house + kChipColumns + c) = kBlocked | kOverCharacters;
      chip(house + 2 * kChipColumns + c) = kBlocked | kAtCharacterDepth;
    }
  }
  village.terrain_tags[static_cast<size_t>(TilesetData::kFirstChip + kTallGrass)] = 1;

  TilesetData cave;
  cave.name = "Cave";
  cave.base_image = "MapChip/cave.png";
  cave.autotile_images[0] = "MapChip/auto_cave_water.png";
  cave.autotile_images[1] = "MapChip/auto_wall.png";
  const size_t cave_count = TilesetData::kFirstChip + kChipColumns;
  cave.terrain_tags.assign(cave_count, 0);
  cave.passability.assign(cave_count, kPassable);
  // Indices 1 and 2 are the cave's own autotiles, its water and its wall. The wall is number 2
  // here, not kWallAutotile as in the village.
  cave.passability[1] = kBlocked;
  cave.passability[2] = kBlocked | kAtCharacterDepth;
  for (const int32_t solid : {kCaveRock, kStalagmite, kCrystal, kTorch}) {
    cave.passability[static_cast<size_t>(TilesetData::kFirstChip + solid)] = kBlocked | kAtCharacterDepth;
  }
  cave.passability[static_cast<size_t>(TilesetData::kFirstChip + kTorchTop)] = kOverCharacters | kAskLayerBelow;
  // The order gives the tileset numbers: kVillageTileset is 1, so the empty default has to stay in
  // front.
  return {TilesetData{}, village, cave};
}

MapData SampleVillage() {
  MapData map;
  map.name = "Village";
  map.tileset = kVillageTileset;
  map.width = kWidth;
  map.height = kHeight;
  map.cells.assign(static_cast<size_t>(kMapLayerCount * kWidth * kHeight), kEmptyMapCell);
  const auto cell = [&](int32_t layer, int32_t x, int32_t y) -> int32_t& {
    return map.cells[static_cast<size_t>((layer * kWidth + x) * kHeight + y)];
  };
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const char c = PlanAt(x, y);
      // Every tile gets a ground chip, and grass is the fallback, so trees, houses, water and
      // paths all have grass under them.
      cell(kLayerGround, x, y) = c == ',' ? kFlowers : c == ';' ? kClover : c == '_' ? kStonePath : kGrass;
      if (const int32_t autotile = AutotileOf(c); autotile != 0)
        cell(kLayerTerrain, x, y) = AutotileCell(autotile, x, y);
      if (c == 'H') cell(kLayerTop, x, y) = kBridge;
      const Placement object = ObjectChips(c);
      if (object.lower >= 0) cell(kLayerTerrain, x, y) = object.lower;
      // The upper chip belongs to the row above, which is already finished, so it replaces
      // whatever that row put on the top layer. In row 0 there is no row above and the upper chip
      // is dropped.
      if (object.upper >= 0 && y > 0) cell(kLayerTop, x, y - 1) = object.upper;
      // Only the tile with no equal letter to its left or above starts a house, so the nine
      // letters of the first red house place it once, at (6, 4). Two houses of one colour must not
      // touch, or the second would lose its corner.
      const bool house_corner = (c == 'R' || c == 'B') && PlanAt(x - 1, y) != c && PlanAt(x, y - 1) != c;
      if (house_corner) PlaceHouse(map, x, y, c == 'R' ? kRedHouse : kBlueHouse);
    }
  }

  // Movement types: 0 standing, 1 the page's route. Route codes: 0 down, 1 left, 2 right, 3 up, 25 face a random
  // direction. Nobody wanders at random, so the same keys always play the same game.
  constexpr uint8_t kStanding = 0, kOwnRoute = 1;
  // Each walking route ends where it began, so repeating it does not make the villager drift. The
  // baker goes from (21, 21) four right, one down, four left and one up, back to (21, 21).
  map.events = {
      Villager(0, "Elder", 12, 22, "elder", kStanding, 2, 2),
      Villager(1, "Baker", 21, 21, "woman", kOwnRoute, 3, 1, {2, 2, 2, 2, 0, 1, 1, 1, 1, 3}),
      Villager(2, "Child", 22, 25, "child", kOwnRoute, 4, 2, {2, 2, 2, 1, 1, 1}),
      Villager(3, "Merchant", 30, 10, "merchant", kOwnRoute, 3, 3, {25}),
      Villager(4, "Guard", 16, 3, "knight", kOwnRoute, 2, 2, {2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1}),
  };
  map.events[0].pages[0].direction = kFacingUp;
  // Story ids start at 5, after the five villagers.
  for (MapEventData& event : VillageStoryEvents(static_cast<int32_t>(map.events.size()))) {
    if (event.name == "Elder") {
      // The elder's talk goes on the villager who stands there.
      for (EventPageData& page : event.pages) {
        // The look is copied before the pages are replaced, as it is read from the very page that
        // the move below discards. The villager's id, name and position stay; the route set by
        // Villager goes with the old page.
        page.graphic_number = map.events[0].pages[0].graphic_number;
        page.graphic_name = map.events[0].pages[0].graphic_name;
        page.direction = kFacingUp;
        page.extra = map.events[0].pages[0].extra;
      }
      map.events[0].pages = std::move(event.pages);
      continue;
    }
    map.events.push_back(std::move(event));
  }
  return map;
}
