// Draws the sample game's pictures into a data folder:
//   zolt-sample-art DATA_FOLDER
// Every image is computed, so every build gives the same files.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas.h"
#include "characters.h"
#include "story_art.h"
#include "tiles.h"
#include "title.h"

namespace {

using art::CharacterLook;
using art::Color;
using Hair = CharacterLook::Hair;
using Hat = CharacterLook::Hat;

constexpr Color kSkin{248, 214, 180}, kTan{214, 166, 120}, kPale{252, 226, 200};

struct Sheet {
  const char* name;
  CharacterLook look;
};

const Sheet kSheets[] = {
    {"hero",
     {kSkin, {120, 70, 40}, {200, 56, 48}, {70, 60, 90}, {90, 50, 30}, Hair::kShort, Hat::kBandana, {240, 240, 240}}},
    {"mage",
     {kPale,
      {240, 210, 110},
      {70, 80, 170},
      {50, 50, 110},
      {60, 40, 80},
      Hair::kLong,
      Hat::kPointed,
      {60, 60, 150},
      true}},
    {"knight",
     {kSkin, {60, 50, 50}, {170, 175, 190}, {90, 90, 110}, {70, 70, 80}, Hair::kShort, Hat::kHelmet, {200, 205, 215}}},
    {"ranger",
     {kTan, {40, 30, 30}, {70, 140, 70}, {110, 80, 50}, {70, 50, 30}, Hair::kLong, Hat::kHood, {60, 110, 60}}},
    {"elder",
     {kSkin,
      {230, 230, 230},
      {150, 110, 80},
      {110, 90, 70},
      {70, 50, 40},
      Hair::kBald,
      Hat::kNone,
      {},
      true,
      1.0,
      true}},
    {"woman",
     {kPale, {170, 80, 50}, {220, 150, 170}, {240, 230, 220}, {150, 80, 80}, Hair::kLong, Hat::kNone, {}, true}},
    {"child",
     {kSkin, {90, 60, 40}, {240, 200, 70}, {80, 110, 170}, {90, 50, 30}, Hair::kShort, Hat::kNone, {}, false, 0.8}},
    {"merchant",
     {kTan, {50, 40, 40}, {130, 70, 140}, {80, 60, 60}, {60, 40, 30}, Hair::kShort, Hat::kBandana, {230, 180, 60}}},
};

// Makes the folder first, since a new data folder has none of the subfolders yet; one that already
// exists is no error. A failed write is reported here, so callers only pass on the result.
bool Save(const art::Canvas& image, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  if (image.SavePng(path.string())) return true;
  std::fprintf(stderr, "zolt-sample-art: cannot write %s\n", path.c_str());
  return false;
}

// The inline icons beside the basic data, and the list that names them, one file a line.
bool SaveIcons(const std::filesystem::path& data) {
  bool ok = true;
  std::string list;
  for (int n = 1; n <= art::kIconCount; ++n) {
    std::string number = std::to_string(n);
    // Pads to three digits: 1 gets 3 - 1 = 2 zeros and becomes icon001.png. The subtraction is
    // unsigned, so the min keeps a number of more than three digits from wrapping round to a huge
    // count.
    const std::string name = "icon" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + ".png";
    // Save stands before `&&` so that it still runs after an earlier failure; the other way round,
    // one bad file would skip all the rest.
    ok = Save(art::Icon(n), data / "BasicData" / name) && ok;
    list += name + "\r\n";
  }
  // Binary mode keeps the line ends exactly as written above; text mode on Windows would add a
  // second carriage return.
  std::ofstream out(data / "BasicData" / "EncodedIconList.xxxxx", std::ios::binary);
  out << list;
  // Closing flushes the buffer, so a write that fails only at the end still shows in the stream
  // state tested below.
  out.close();
  return ok && static_cast<bool>(out);
}

}  // namespace

// Exit codes: 0 when everything was written, 1 when a file failed, 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zolt-sample-art DATA_FOLDER\n");
    return 2;
  }
  const std::filesystem::path data = argv[1];
  bool ok = Save(art::VillageChips(), data / "MapChip" / "village.png");
  ok = Save(art::CaveChips(), data / "MapChip" / "cave.png") && ok;
  // File names are set here and need not follow the enum: kDirt is saved as auto_ground.png.
  const std::pair<art::Terrain, const char*> autotiles[] = {{art::Terrain::kGrass, "grass"},
                                                            {art::Terrain::kDirt, "ground"},
                                                            {art::Terrain::kWater, "water"},
                                                            {art::Terrain::kWall, "wall"},
                                                            {art::Terrain::kCaveWater, "cave_water"}};
  for (const auto& [terrain, name] : autotiles) {
    ok = Save(art::Autotile(terrain), data / "MapChip" / (std::string{"auto_"} + name + ".png")) && ok;
  }
  for (const Sheet& sheet : kSheets) {
    ok = Save(art::CharacterSheet(sheet.look), data / "CharaChip" / (std::string{sheet.name} + ".png")) && ok;
  }
  ok = Save(art::TitleImage(640, 480, "ZOLT SAMPLE"), data / "Picture" / "title.png") && ok;
  ok = Save(art::MemoryStoneSheet(), data / "CharaChip" / "memory_stone.png") && ok;
  ok = Save(art::ShadowSheet(), data / "CharaChip" / "shadow.png") && ok;
  ok = Save(art::WindowSkin(), data / "SystemFile" / "window_skin.png") && ok;
  ok = Save(art::MessageCursor(), data / "SystemFile" / "message_cursor.png") && ok;
  ok = Save(art::ChoiceCursor(), data / "SystemFile" / "choice_cursor.png") && ok;
  // Function pointers rather than finished canvases, so each picture is drawn only when the loop
  // below reaches it and is released before the next.
  const std::pair<art::Canvas (*)(), const char*> pictures[] = {
      {art::MessagePanel, "panel"},     {art::LanternPicture, "lantern"}, {art::CharmPicture, "charm"},
      {art::CrystalPicture, "crystal"}, {art::EndingPicture, "ending"},   {art::CavePanorama, "cave_panorama"},
      {art::CaveFog, "cave_fog"},
  };
  for (const auto& [draw, name] : pictures) {
    ok = Save(draw(), data / "Picture" / (std::string{name} + ".png")) && ok;
  }
  ok = SaveIcons(data) && ok;
  return ok ? 0 : 1;
}
