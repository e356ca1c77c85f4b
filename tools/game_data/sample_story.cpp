#include "sample_story.h"

#include <array>
#include <string>
#include <string_view>

#include "../sample_art/sample_chips.h"
#include "autotile_cells.h"
#include "story_script.h"

namespace {

using namespace sample_chips;
using namespace sample_rows;
using story::Script;

// Story variables and their values.
constexpr int32_t kStep = 0;
constexpr int32_t kGift = 1;
constexpr int32_t kLantern = 2, kCharm = 3;

constexpr int32_t kSaveSlot = 1;
constexpr int32_t kVillageTileset = 1, kCaveTileset = 2;
constexpr int32_t kLayerGround = 0, kLayerTerrain = 1, kLayerTop = 2;

// Pictures: the title and its line, the gift, the crystal, the ending with its lines and its movie, and the message
// panel.
constexpr int32_t kTitlePicture = 1, kTitleLine = 2, kGiftPicture = 3, kCrystalPicture = 5;
constexpr int32_t kEndingPicture = 10, kEndingLine = 11, kThanksLine = 12, kEndingMovie = 13, kPanelPicture = 90;

// Picture effects.
constexpr int32_t kFlash = 0, kZoomPulse = 7, kColourPulse = 17, kBlur = 23;
constexpr int32_t kEndingBlur = 6;  // Softens the picture behind the ending's lines.

// The fog and its strength, as system variables.
constexpr int32_t kFogNumber = 61, kFogOpacity = 65;

constexpr int32_t kScreenCentreX = 320;
// The ending's movie sits in the sky between the light from the cave and the moon, above the closing title.
constexpr int32_t kMovieX = 290, kMovieY = 62;
constexpr int32_t kTenthsPerTurn = 3600;

// Triggers, and the option bits of a page's route.
constexpr uint8_t kActionButton = 0, kAutomatic = 1, kPlayerTouch = 3;
constexpr uint8_t kSteppingAnimation = 0x01, kDirectionFix = 0x04;

constexpr std::string_view kPanelOn = "Panel on", kPanelOff = "Panel off";

EventCondition VariableAtLeast(int32_t variable, int32_t value) {
  constexpr uint8_t kUsed = 0x01, kGreaterOrEqual = 0x10;
  return {static_cast<uint8_t>(kUsed | kGreaterOrEqual), story::Var(variable), value};
}

EventPageData Page(uint8_t trigger, const Script& script) {
  EventPageData page;
  page.graphic_number = -1;
  page.trigger = trigger;
  page.route.options = {0, 3, 3, 3, 0, 0};
  page.commands = script.Commands();
  page.extra = {EventPageData::kNoShadow, 0, 0};
  return page;
}

MapEventData Event(int32_t id, std::string name, int32_t x, int32_t y, std::vector<EventPageData> pages) {
  MapEventData event;
  event.id = id;
  event.name = std::move(name);
  event.x = x;
  event.y = y;
  event.pages = std::move(pages);
  return event;
}

Script& Talk(Script& script) { return script.CallCommon(std::string{kPanelOn}); }
Script& EndTalk(Script& script) { return script.CallCommon(std::string{kPanelOff}); }

// The title: the picture fades in over the MIDI tune, and the choice starts a game, loads the saved one or quits.
Script TitleScript() {
  Script s;
  s.Sound(story::kMusic, kTuneMusic)
      .ShowPicture(kTitlePicture, "Picture/title.png", story::kTopLeft, 0, 0, 0)
      .MovePicture(kTitlePicture, 30, 0, 0, 255)
      .ShowText(kTitleLine, "A short tale of a sleeping crystal\n\\my[10]\\c[2]眠る\\r[水晶,すいしょう]の小さな物語",
                story::kCentre, kScreenCentreX, 268)
      .Wait(30)
      .Choose({"New game / はじめから", "Continue / つづきから", "Quit / やめる"})
      .Case(2)
      .Sound(story::kEffect, kConfirmSound)
      .ErasePictures(kTitlePicture, kTitleLine, 20)
      .Sound(story::kMusic, -1, 20)
      .Wait(20)
      .PartyShadow(kPartyShadow)
      .Transfer(kVillageMap, kVillageArrivalX, kVillageArrivalY)
      .Case(3)
      .Sound(story::kEffect, kConfirmSound)
      .Load(kSaveSlot);
  // Only reached when there is no save: a load that finds one replaces the game before the next frame.
  Talk(s).Say("There is no saved game yet.\nまだセーブデータがありません。");
  EndTalk(s)
      .Case(4)
      .Sound(story::kEffect, kCancelSound)
      .ErasePictures(kTitlePicture, kTitleLine, 20)
      .Sound(story::kMusic, -1, 20)
      .Wait(24)
      .EndGame()
      .End();
  return s;
}

Script& GiftScene(Script& s, int32_t gift, const char* picture, const char* words) {
  s.Set(story::Var(kGift), gift)
      .ShowPicture(kGiftPicture, picture, story::kCentre, kScreenCentreX, 160, 0)
      .MovePicture(kGiftPicture, 20, kScreenCentreX, 140, 255)
      .Sound(story::kEffect, kChimeSound);
  if (gift == kLantern) {
    s.Effect(kGiftPicture, kGiftPicture, kColourPulse, 255, 160, 40, 40);
  } else {
    s.Effect(kGiftPicture, kGiftPicture, kZoomPulse, 12, 12, 10, 15);
  }
  return s.Say(words);
}

// The elder tells the story and gives the choice that decides how the crystal wakes.
Script ElderFirstTalk() {
  Script s;
  Talk(s)
      .Say(
          "\\c[2]Elder\\c[0]: Welcome to our village, traveller! "
          "\\i[1]\n\\c[2]長老\\c[0]：ようこそ、\\r[旅人,たびびと]さん。")
      .Say(
          "Since the \\c[3]crystal\\c[0] in the cave fell asleep, our well has gone quiet.\n"
          "洞窟の\\c[3]\\r[水晶,すいしょう]\\c[0]が眠ってから、井戸は黙ったままじゃ。")
      .Say("Take one of these with you. Which will it be?\nどちらかを持って行きなさい。")
      .Choose({"\\i[2] The lantern / ランタン", "\\i[3] The charm / \\r[御守,おまも]り"})
      .Case(2);
  GiftScene(s, kLantern, "Picture/lantern.png",
            "\\c[4]The lantern\\c[0] burns with a warm, steady flame.\n\\c[4]ランタン\\c[0]が暖かく燃えている。");
  s.Case(3);
  GiftScene(s, kCharm, "Picture/charm.png",
            "\\c[5]The charm\\c[0] hums a quiet song.\n\\c[5]御守り\\c[0]が静かに歌っている。");
  s.End()
      .ErasePictures(kGiftPicture, kGiftPicture, 20)
      .Say("The cave lies past the meadow, to the south-west.\n洞窟は草原の先、南西じゃ。");
  EndTalk(s).Set(story::Var(kStep), 1);
  return s;
}

Script ElderLaterTalk() {
  Script s;
  Talk(s)
      .If(kGift, story::kEqual, kLantern)
      .Say("Let the \\c[4]lantern\\c[0] light your way.\n\\c[4]ランタン\\c[0]で道を照らしなさい。")
      .Else()
      .Say("Keep the \\c[5]charm\\c[0] close.\n\\c[5]御守り\\c[0]を離さずにな。")
      .End();
  EndTalk(s);
  return s;
}

// The memory stone saves the game, or goes back to the title. The panel goes before the save, so that a loaded
// game does not keep it.
Script MemoryStone() {
  Script s;
  Talk(s)
      .Say("A \\c[3]memory stone\\c[0]. Its light remembers you.\n\\c[3]記憶の石\\c[0]。その光はあなたを覚えている。")
      .Choose({"Save / セーブする", "Back to the title / タイトルへ", "Not now / やめておく"}, 4)
      .Case(2)
      .ErasePictures(kPanelPicture, kPanelPicture, 0)
      .Save(kSaveSlot)
      .Sound(story::kEffect, kConfirmSound);
  Talk(s).Say("The stone glows brighter: your journey is saved. \\i[4]\n石が明るく輝いた。セーブしました。");
  s.Case(3).ReturnToTitle().Case(4).End();
  EndTalk(s);
  return s;
}

// The cave's mouth: closed until the elder has spoken; then the mist rises and the party goes in.
Script CaveMouth() {
  Script s;
  s.If(kStep, story::kEqual, 0);
  Talk(s).Say(
      "A cold wind blows from the cave. Perhaps the elder knows more.\n"
      "冷たい風が吹いてくる。長老に話を聞いてみよう。");
  EndTalk(s)
      .Else()
      .Sound(story::kEffect, kDoorSound)
      .Set(story::Sys(kFogNumber), kCaveFog)
      .Set(story::Sys(kFogOpacity), 90)
      .Transfer(kCaveMap, 11, 14)
      .End();
  return s;
}

// The crystal wakes by the gift, and the game ends.
Script Shrine() {
  Script s;
  s.Sound(story::kEffect, kChimeSound);
  Talk(s)
      .If(kGift, story::kEqual, kLantern)
      .Say(
          "The \\c[4]lantern's flame\\c[0] touches the crystal, and it wakes. \\i[2]\n"
          "\\c[4]ランタンの炎\\c[0]が触れ、\\r[水晶,すいしょう]が目を覚ました。")
      .Else()
      .If(kGift, story::kEqual, kCharm)
      .Say(
          "The \\c[5]charm\\c[0] sings, and the crystal answers its song. \\i[3]\n"
          "\\c[5]御守り\\c[0]が歌い、\\r[水晶,すいしょう]がそれに応えた。")
      .Else()
      .Say(
          "You touch the crystal with bare hands. It stirs, just a "
          "little.\n素手で触れると、水晶はわずかに身じろぎした。")
      .End()
      .End();
  EndTalk(s)
      .ShowPicture(kCrystalPicture, "Picture/crystal.png", story::kCentre, kScreenCentreX, 200, 0)
      .MovePicture(kCrystalPicture, 40, kScreenCentreX, 200, 255, kTenthsPerTurn)
      .Wait(40)
      .Effect(kCrystalPicture, kCrystalPicture, kFlash, 255, 255, 255, 30)
      .Effect(kCrystalPicture, kCrystalPicture, kZoomPulse, 15, 15, 0, 15)
      .Wait(50)
      .Sound(story::kMusic, -1, 60)
      .ErasePictures(kCrystalPicture, kCrystalPicture, 30)
      .ShowPicture(kEndingPicture, "Picture/ending.png", story::kTopLeft, 0, 0, 0)
      .MovePicture(kEndingPicture, 60, 0, 0, 255)
      .Effect(kEndingPicture, kEndingPicture, kBlur, kEndingBlur, 0, 0, 0)
      .Wait(60)
      .Sound(story::kMusic, kTuneMusic)
      .If(kGift, story::kEqual, kLantern)
      .ShowText(kEndingLine, "\\c[4]The lantern lit the way home.\n\\c[4]ランタンが帰り道を照らした。", story::kCentre,
                kScreenCentreX, 300)
      .Else()
      .ShowText(kEndingLine, "\\c[5]The charm's song carried you home.\n\\c[5]御守りの歌が家路を導いた。",
                story::kCentre, kScreenCentreX, 300)
      .End()
      .ShowText(kThanksLine, "Thank you for playing!  遊んでくれてありがとう！", story::kCentre, kScreenCentreX, 400)
      .Wait(110)
      // Then fireflies rise over the way home: a movie whose name makes it loop for as long as the ending shows.
      .ShowPicture(kEndingMovie, "Picture/fireflies_loop.ogv", story::kCentre, kMovieX, kMovieY, 0)
      .MovePicture(kEndingMovie, 30, kMovieX, kMovieY, 255)
      .Wait(160)
      .DebugText("The end of the sample game.")
      .ErasePictures(kEndingPicture, kEndingMovie, 40)
      .Wait(40)
      .ReturnToTitle();
  return s;
}

// The cave from above, one character a tile:
//   #  rock wall   .  floor   :  floor with pebbles   ~  underground pool   (blank) a chasm open to the panorama
//   m  moss   i  stalagmite   r  rock   t  torch   *  the sleeping crystal
constexpr std::array<std::string_view, 17> kCavePlan = {
    "######################", "#....t.........t.....#", "#.i......:..:......i.#", "#......i.....i.......#",
    "#...m......*......m..#", "#.:................:.#", "#....~~~.......  ....#", "#...~~~~~.....    ...#",
    "#....~~~......    ...#", "#..r..........   ..r.#", "#......:.............#", "#.t.......:.......t..#",
    "#..i..............i..#", "#.....r.......r......#", "#....................#", "#..........:.........#",
    "######################",
};
constexpr int32_t kCaveWidth = 22;
constexpr int32_t kCaveHeight = 17;
constexpr int32_t kCaveWaterAutotile = 1, kCaveWallAutotile = 2;
constexpr int32_t kShrineX = 11, kShrineY = 4;

char CaveAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kCaveWidth || y >= kCaveHeight) return '\0';
  return kCavePlan[static_cast<size_t>(y)][static_cast<size_t>(x)];
}

int32_t CaveAutotileOf(char c) { return c == '~' ? kCaveWaterAutotile : c == '#' ? kCaveWallAutotile : 0; }

}  // namespace

MapData SampleTitleMap() {
  MapData map;
  map.name = "Title";
  map.tileset = kVillageTileset;
  map.width = 20;
  map.height = 15;
  map.cells.assign(static_cast<size_t>(kMapLayerCount * map.width * map.height), kEmptyMapCell);
  for (int32_t x = 0; x < map.width; ++x) {
    for (int32_t y = 0; y < map.height; ++y) {
      map.cells[static_cast<size_t>((kLayerGround * map.width + x) * map.height + y)] = (x + y) % 7 ? kGrass : kFlowers;
    }
  }
  map.events = {Event(0, "Title", 0, 0, {Page(kAutomatic, TitleScript())})};
  return map;
}

std::vector<MapEventData> VillageStoryEvents(int32_t first_id) {
  EventPageData later = Page(kActionButton, ElderLaterTalk());
  later.conditions[0] = VariableAtLeast(kStep, 1);
  EventPageData stone = Page(kActionButton, MemoryStone());
  stone.graphic_name = "CharaChip/memory_stone.png";
  stone.route.options[4] = kSteppingAnimation | kDirectionFix;
  stone.extra = {kPartyShadow, 0, 0};
  return {
      Event(first_id, "Elder", 12, 22, {Page(kActionButton, ElderFirstTalk()), later}),
      Event(first_id, "Memory stone", 6, 24, {stone}),
      Event(first_id + 1, "Cave mouth west", 4, 26, {Page(kPlayerTouch, CaveMouth())}),
      Event(first_id + 2, "Cave mouth east", 5, 26, {Page(kPlayerTouch, CaveMouth())}),
  };
}

MapData SampleCave() {
  MapData map;
  map.name = "Cave";
  map.tileset = kCaveTileset;
  map.width = kCaveWidth;
  map.height = kCaveHeight;
  map.cells.assign(static_cast<size_t>(kMapLayerCount * kCaveWidth * kCaveHeight), kEmptyMapCell);
  const auto cell = [&](int32_t layer, int32_t x, int32_t y) -> int32_t& {
    return map.cells[static_cast<size_t>((layer * kCaveWidth + x) * kCaveHeight + y)];
  };
  for (int32_t y = 0; y < kCaveHeight; ++y) {
    for (int32_t x = 0; x < kCaveWidth; ++x) {
      const char c = CaveAt(x, y);
      if (c == ' ') continue;  // The chasm: nothing drawn, so the panorama shows through.
      cell(kLayerGround, x, y) = c == ':' ? kCaveFloorStones : c == 'm' ? kCaveMoss : kCaveFloor;
      if (const int32_t autotile = CaveAutotileOf(c); autotile != 0) {
        cell(kLayerTerrain, x, y) = autotile_cells::AutotileCell(autotile, [&](int32_t dx, int32_t dy) {
          const char n = CaveAt(x + dx, y + dy);
          return n == '\0' || CaveAutotileOf(n) == autotile;
        });
      }
      switch (c) {
        case 'i':
          cell(kLayerTerrain, x, y) = kStalagmite;
          break;
        case 'r':
          cell(kLayerTerrain, x, y) = kCaveRock;
          break;
        case '*':
          cell(kLayerTerrain, x, y) = kCrystal;
          break;
        case 't':
          cell(kLayerTerrain, x, y) = kTorch;
          if (y > 0) cell(kLayerTop, x, y - 1) = kTorchTop;
          break;
        default:
          break;
      }
    }
  }
  map.events = {Event(0, "Crystal", kShrineX, kShrineY, {Page(kActionButton, Shrine())})};
  return map;
}

std::vector<CommonEventData> SampleCommonEvents() {
  CommonEventData on;
  on.number = 0;
  on.name = std::string{kPanelOn};
  Script show;
  show.ShowPicture(kPanelPicture, "Picture/panel.png", story::kTopLeft, 4, 292, 0)
      .MovePicture(kPanelPicture, 6, 4, 292, 255);
  on.commands = show.Commands();
  CommonEventData off;
  off.number = 1;
  off.name = std::string{kPanelOff};
  Script hide;
  hide.ErasePictures(kPanelPicture, kPanelPicture, 6);
  off.commands = hide.Commands();
  return {on, off};
}
