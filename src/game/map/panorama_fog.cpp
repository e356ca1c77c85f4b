#include "game/map/panorama_fog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/map/character.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/script/escape_codes.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"

namespace {

constexpr int32_t kLayerType = 13;  // System database type of the panorama and fog images.
constexpr int32_t kItemFile = 0;
constexpr int32_t kItemSpeedX = 1;
constexpr int32_t kItemSpeedY = 2;
constexpr int32_t kItemParallax = 3;
constexpr int32_t kNoLayer = -1;
constexpr int32_t kByName = -2;
constexpr int32_t kParallaxLimit = 999;
constexpr int32_t kEighths = 8;

/// The settings of one role, the panorama's or the fog's, and what differs between the two.
struct LayerRole {
  int32_t& number;
  int32_t& speedX;
  int32_t& speedY;
  int32_t& parallax;
  std::string& text;
  int32_t& byName;
  bool fog;
  const char16_t* missingNumberMessage;
  const char16_t* missingNameMessage;
  const char16_t* tooSmallMessage;
};

[[nodiscard]] LayerRole Panorama() {
  Game_SystemState& s = g_SystemState;
  return {s.panoramaNumber,
          s.panoramaSpeedX,
          s.panoramaSpeedY,
          s.panoramaParallax,
          s.panoramaText,
          s.panoramaByName,
          false,
          u"遠景画像%d番に変更されましたが、画像がありません！",
          u"遠景画像が変更されましたが、以下の画像はありません！",
          u"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};
}

[[nodiscard]] LayerRole Fog() {
  Game_SystemState& s = g_SystemState;
  return {s.fogNumber,
          s.fogSpeedX,
          s.fogSpeedY,
          s.fogParallax,
          s.fogText,
          s.fogByName,
          true,
          u"フォグ画像%d番に変更されましたが、画像がありません！",
          u"フォグ画像が変更されましたが、以下の画像はありません！",
          u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"};
}

/// `value` moved by whole multiples of `size` (above 0) into the int32 range; a value in the range stays as it is.
[[nodiscard]] int32_t InRangeByWholeImages(int64_t value, int32_t size) {
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  if (value > kHigh) value -= (value - kHigh + size - 1) / size * size;
  if (value < kLow) value += (kLow - value + size - 1) / size * size;
  return static_cast<int32_t>(value);
}

[[nodiscard]] int32_t BaseGraph(int32_t index) {
  const std::vector<int32_t>* list = g_GraphicRegistry.At(index);
  return list == nullptr || list->empty() ? -1 : list->front();
}

void Update(Game_ScrollLayer& layer, const LayerRole& role) {
  if (role.number == kNoLayer || layer.graphicIndex == -1) return;
  const Game_MapState& map = g_MapState;
  const int32_t frames = FramesPerUpdate();
  const int32_t w8 = std::max(1, kEighths * layer.imageWidth);
  const int32_t h8 = std::max(1, kEighths * layer.imageHeight);
  // The speeds come from the database or a script and the map scroll from a save, each anywhere in the int range:
  // the sums are taken in 64 bits and an accumulator beyond the range is brought into it by whole images, which
  // leaves the offset as it is.
  // The fog's speed is divided by the frame unit, the panorama's multiplied by it.
  const int64_t dx = role.fog ? role.speedX / frames : int64_t{role.speedX} * frames;
  const int64_t dy = role.fog ? role.speedY / frames : int64_t{role.speedY} * frames;
  const int64_t accumX = layer.accumX + dx + w8;
  const int64_t accumY = layer.accumY + dy + h8;
  const int64_t px = role.parallax != 0 ? -2 * int64_t{map.scrollX} / role.parallax : 0;
  const int64_t py = role.parallax != 0 ? -2 * int64_t{map.scrollY} / role.parallax : 0;
  const int64_t vx = accumX + px + map.shakeOffsetX + w8;
  const int64_t vy = accumY + py + map.shakeOffsetY + h8;
  const int32_t rx = FloorMod(vx, w8);
  const int32_t ry = FloorMod(vy, h8);
  layer.accumX = InRangeByWholeImages(vx > w8 ? accumX - vx + rx : accumX, w8);
  layer.accumY = InRangeByWholeImages(vy > h8 ? accumY - vy + ry : accumY, h8);
  layer.offsetX = rx;
  layer.offsetY = ry;
}

void TakeImage(Game_ScrollLayer& layer, const std::string& name) {
  layer.graphicIndex = g_GraphicRegistry.nameToIndex.at(name);
  if (ReZev::GetGraphDimensions(BaseGraph(layer.graphicIndex), &layer.imageWidth, &layer.imageHeight) != 0)
    layer.imageWidth = layer.imageHeight = 0;  // No image: no size left over from the one before.
}

void LoadByNumber(Game_ScrollLayer& layer, const LayerRole& role) {
  layer.forgotten = false;
  layer.offsetX = layer.offsetY = layer.accumX = layer.accumY = 0;
  layer.graphicIndex = -1;
  layer.imageWidth = layer.imageHeight = 2;
  const int32_t number = role.number;
  std::string name;
  if (number == kNoLayer) {
    role.text.clear();
  } else if (number == kByName) {
    name = RestoreEscapeCodes(role.text);
  } else {
    name = GetDatabaseString(g_SystemDatabase, kLayerType, number, kItemFile);
    role.speedX = GetDatabaseNumber(g_SystemDatabase, kLayerType, number, kItemSpeedX);
    role.speedY = GetDatabaseNumber(g_SystemDatabase, kLayerType, number, kItemSpeedY);
    if (GetDatabaseItemCount(g_SystemDatabase, kLayerType) > kItemParallax) {
      role.parallax = GetDatabaseNumber(g_SystemDatabase, kLayerType, number, kItemParallax);
    }
  }
  if (!name.empty()) {
    if (!LoadGraphic(1, 1, kDivideByCount, name)) {
      ShowErrorScreen(FormatMessage(GetLocalizedText(role.missingNumberMessage), number), name, "");
      role.text.clear();
      layer.loadedNumber = number;
      return;
    }
    TakeImage(layer, name);
    role.text = name;
  }
  layer.loadedNumber = number;
  Update(layer, role);
}

void LoadByName(Game_ScrollLayer& layer, const LayerRole& role) {
  role.byName = 0;
  std::string name;
  if (role.text.find('\n') == std::string::npos) {
    name = RestoreEscapeCodes(role.text);
  } else {
    std::string text = role.text;
    std::erase(text, '\r');
    const size_t first = text.find('\n');
    name = RestoreEscapeCodes(text.substr(0, first));
    role.text = name;
    const size_t second = text.find('\n', first + 1);
    role.speedX = LeadingInteger(std::string_view{text}.substr(first + 1, second - first - 1));
    if (second != std::string::npos) {
      const size_t third = text.find('\n', second + 1);
      role.speedY = LeadingInteger(std::string_view{text}.substr(second + 1, third - second - 1));
      if (third != std::string::npos) {
        role.parallax =
            std::clamp(LeadingInteger(std::string_view{text}.substr(third + 1)), -kParallaxLimit, kParallaxLimit);
      }
    }
  }
  if (name.empty()) {
    role.number = kNoLayer;
    return;
  }
  if (!LoadGraphic(1, 1, kDivideByCount, name)) {
    ShowErrorScreen(GetLocalizedText(role.missingNameMessage), name, "");
    layer.graphicIndex = -1;
    return;
  }
  TakeImage(layer, name);
  int32_t width = 0;
  int32_t height = 0;
  map_settings::ScreenSize(width, height);
  if (width > layer.imageWidth || height > layer.imageHeight) {
    ShowErrorScreen(
        FormatMessage(GetLocalizedText(role.tooSmallMessage), layer.imageWidth, layer.imageHeight, width, height), name,
        GetLocalizedText(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
  }
  layer.offsetX = layer.offsetY = layer.accumX = layer.accumY = 0;
  role.number = kByName;
  layer.loadedNumber = kByName;
}

void Draw(Game_ScrollLayer& layer, const LayerRole& role) {
  if (layer.forgotten || layer.loadedNumber != role.number) LoadByNumber(layer, role);
  if (role.byName != 0) LoadByName(layer, role);
  if (role.number == kNoLayer || layer.graphicIndex == -1) return;

  const int32_t soft = map_settings::SoftModeFlag();
  if (role.fog) {
    static constexpr int kBlendCodes[4] = {1, 2, 3, 4};  // Alpha, additive, subtractive, multiplicative.
    const int32_t q = std::clamp(g_SystemState.fogOpacity, 0, 255 - soft);
    // Settings that are always taken: table blend codes, clamped values.
    (void)ReZev::SetBlendMode(kBlendCodes[std::clamp(g_SystemState.fogBlend, 0, 3)], q);
  } else if (soft == 0) {
    (void)ReZev::SetBlendMode(0, 255);  // Settings that are always taken: table blend codes, clamped values.
  } else if (soft == 1) {
    (void)ReZev::SetBlendMode(1, 254);  // Settings that are always taken: table blend codes, clamped values.
  }

  const Game_MapState& map = g_MapState;
  const int32_t scale = GameWindowScale();
  const int32_t graph = BaseGraph(layer.graphicIndex);
  const int trans = role.fog ? 1 : 0;
  const int32_t w = layer.imageWidth;
  const int32_t h = layer.imageHeight;
  // Unscaled only without a zoom and at window scale 1: a zoom out that the scale makes up for (50 % at scale 2)
  // still draws about the zoom's centre, where the map stands.
  const bool plain = map.zoomPercent == 100 && scale == 1;
  if (!plain) {
    // Under a stretch a part narrower than one pixel would smear; such offsets move on to the next pixel.
    if (layer.offsetX >= 4 && layer.offsetX <= 7) layer.offsetX = kEighths;
    if (layer.offsetY >= 4 && layer.offsetY <= 7) layer.offsetY = kEighths;
  }
  const int32_t ox = layer.offsetX / kEighths;
  const int32_t oy = layer.offsetY / kEighths;
  // The image with its top-left corner at (ox, oy), wrapped around at its edges: destination and source of the
  // four parts.
  const struct {
    int32_t dx, dy, sx, sy, sw, sh;
  } parts[4] = {{ox, oy, 0, 0, w - ox, h - oy},
                {0, 0, w - ox, h - oy, ox, oy},
                {0, oy, w - ox, 0, ox, h - oy},
                {ox, 0, 0, h - oy, w - ox, oy}};
  if (plain) {
    // What fails to draw is missing from this frame only; the next frame draws it again.
    for (const auto& p : parts) (void)ReZev::DrawGraphPart(p.dx, p.dy, p.sx, p.sy, p.sw, p.sh, graph, trans, 0, 0);
    return;
  }
  // The zoom's centre and percentage may be any int (a script or a save sets them).
  auto tx = [&](int32_t x) {
    return Saturate(ZoomedAbout(int64_t{x} * scale, int64_t{map.zoomX} * scale, map.zoomPercent));
  };
  auto ty = [&](int32_t y) {
    return Saturate(ZoomedAbout(int64_t{y} * scale, int64_t{map.zoomY} * scale, map.zoomPercent));
  };
  for (const auto& p : parts) {
    if (p.sw <= 0 || p.sh <= 0) continue;
    const int32_t part = ReZev::CreateSubGraph(p.sx, p.sy, p.sw, p.sh, graph);
    if (part == -1) continue;
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawStretchGraph(tx(p.dx), ty(p.dy), tx(p.dx + p.sw), ty(p.dy + p.sh), part, trans);
    (void)ReZev::DeleteGraphHandle(part);  // A handle already gone is nothing to delete.
  }
}

}  // namespace

void Game_ScrollLayer::Forget(int32_t number) {
  if (number == kNoLayer) {
    graphicIndex = -1;
    loadedNumber = kNoLayer;
    forgotten = false;
  } else {
    forgotten = true;
  }
}

void Game_ScrollLayer::UpdatePanorama() { Update(*this, Panorama()); }
void Game_ScrollLayer::UpdateFog() { Update(*this, Fog()); }
void Game_ScrollLayer::DrawPanorama() { Draw(*this, Panorama()); }
void Game_ScrollLayer::DrawFog() { Draw(*this, Fog()); }
void Game_ScrollLayer::LoadPanoramaByNumber() { LoadByNumber(*this, Panorama()); }
void Game_ScrollLayer::LoadPanoramaByName() { LoadByName(*this, Panorama()); }
void Game_ScrollLayer::LoadFogByNumber() { LoadByNumber(*this, Fog()); }
void Game_ScrollLayer::LoadFogByName() { LoadByName(*this, Fog()); }
