#include "game/script/screen_effects.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "game/foundation/file_helpers.h"
#include "game/foundation/globals.h"
#include "game/foundation/text_conversion.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/image/image_loaders.h"
#include "library/image/image_savers.h"

ScreenEffects g_ScreenEffects;

namespace {

constexpr int32_t kLargestBlur = 1600;
// Up to this strength a kernel of 8 pixels holds the blur; above it one of 16.
constexpr int32_t kWideKernelFrom = 400;
constexpr int kNarrowKernel = 8;
constexpr int kWideKernel = 16;
constexpr int32_t kLargestHue = 180;
constexpr int32_t kLargestShift = 255;
constexpr int kJpegQuality = 90;
constexpr int kPngDefaultLevel = -1;
constexpr int kLockDrawScreen = -1;
constexpr size_t kSavedScreen = 0;

[[nodiscard]] int32_t WindowWidth() { return g_GameSettings.screen_width; }
[[nodiscard]] int32_t WindowHeight() { return g_GameSettings.screen_height; }

[[nodiscard]] int32_t MakeScreenGraph(int32_t width, int32_t height) {
  return ReZev::MakeRenderTargetGraph(width, height, 0);
}

[[nodiscard]] bool ScreenGraphMatches(int32_t graph) {
  int width = 0, height = 0;
  return graph != -1 && ReZev::GetGraphDimensions(graph, &width, &height) == 0 && width == WindowWidth() &&
         height == WindowHeight();
}

// Copies the back screen into the screen state's first transition graph, making both graphs at the screen's size
// when they are missing or the screen changed size.
[[nodiscard]] bool SaveBackScreen() {
  auto& screens = g_ScreenState.transition_screens;
  if (!ScreenGraphMatches(screens[kSavedScreen])) {
    g_ScreenState.screen_width = WindowWidth();  // The window may have changed its scale since they were made.
    g_ScreenState.screen_height = WindowHeight();
    g_ScreenState.CreateTransitionScreens();
  }
  const int32_t saved = screens[kSavedScreen];
  if (saved == -1) return false;
  const int target = ReZev::GetDrawTarget();
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
  const int copied = ReZev::CopyDrawTargetToGraph(0, 0, WindowWidth(), WindowHeight(), saved);
  (void)ReZev::SetDrawTarget(target);  // The target before was a draw target, so it is taken again.
  return copied == 0;
}

[[nodiscard]] int32_t RuleGraph(const std::string& rule_file) {
  if (g_ScreenState.transition_rule_graph != -1 && g_ScreenState.transition_rule_name == rule_file) {
    return g_ScreenState.transition_rule_graph;
  }
  return g_ScreenState.LoadTransitionGraphic(rule_file);
}

[[nodiscard]] bool EndsWith(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
  }
  return true;
}

void StepFilter(ScreenFilterState& filter) {
  if (filter.left > 0) --filter.left;
}

// The filter's values clamped into their ranges.
[[nodiscard]] std::array<int32_t, 3> Clamped(int32_t kind, const std::array<int32_t, 3>& values) {
  if (kind == kScreenFilterBlur) return {std::clamp(values[0], 0, kLargestBlur), 0, 0};
  return {std::clamp(values[0], -kLargestHue, kLargestHue), std::clamp(values[1], -kLargestShift, kLargestShift),
          std::clamp(values[2], -kLargestShift, kLargestShift)};
}

[[nodiscard]] bool FilterWorkScreen() {
  if (!ScreenGraphMatches(g_ScreenEffects.filter_screen)) {
    if (g_ScreenEffects.filter_screen != -1)
      (void)ReZev::DeleteGraphHandle(g_ScreenEffects.filter_screen);  // A handle already gone is nothing to delete.
    g_ScreenEffects.filter_screen = MakeScreenGraph(WindowWidth(), WindowHeight());
  }
  return g_ScreenEffects.filter_screen != -1;
}

void RunScreenFilters() {
  const bool blur = g_ScreenEffects.blur.Active();
  const bool colour = g_ScreenEffects.colour.Active();
  if (!blur && !colour) return;
  if (!FilterWorkScreen()) return;
  const int32_t work = g_ScreenEffects.filter_screen;
  if (ReZev::CopyDrawTargetToGraph(0, 0, WindowWidth(), WindowHeight(), work) != 0) return;
  if (blur) {
    const int32_t strength = g_ScreenEffects.blur.Current()[0];
    const double arguments[] = {static_cast<double>(strength > kWideKernelFrom ? kWideKernel : kNarrowKernel),
                                static_cast<double>(strength)};
    // A filter that cannot run leaves the picture as drawn.
    (void)ReZev::ApplyGraphFilterInPlace(work, ReZev::kFilterGauss, arguments);
  }
  if (colour) {
    const auto [hue, saturation, brightness] = g_ScreenEffects.colour.Current();
    const double arguments[] = {0.0, static_cast<double>(hue), static_cast<double>(saturation),
                                static_cast<double>(brightness)};
    // A filter that cannot run leaves the picture as drawn.
    (void)ReZev::ApplyGraphFilterInPlace(work, ReZev::kFilterHsb, arguments);
  }
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  (void)ReZev::DrawGraphAt(0, 0, work, 0);
}

}  // namespace

// A rule image becomes a blend graph of the screen's size, its grey levels stretched over the screen, since a wipe
// reads it pixel for pixel over the saved screen.
int32_t LoadTransitionRule(const std::string& name) {
  ReZev::BASEIMAGE rule{};
  const std::u16string path = Utf8ToWide(DataFolderPath + name);
  if (ReZev::LoadBaseImageFromFile(path.c_str(), nullptr, 0, 0, 0, 0, &rule, nullptr, nullptr) != 0) return -1;
  ReZev::BASEIMAGE screen{};
  if (rule.width <= 0 || rule.height <= 0 || ReZev::CreateXRGB8BaseImage(WindowWidth(), WindowHeight(), &screen) != 0) {
    (void)ReZev::ReleaseBaseImage(&rule);  // Frees and clears the record; cannot fail.
    return -1;
  }
  for (int y = 0; y < screen.height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen.pixels) + static_cast<ptrdiff_t>(y) * screen.pitch);
    const int source_y = static_cast<int>(int64_t{y} * rule.height / screen.height);
    for (int x = 0; x < screen.width; ++x) {
      int red = 0, green = 0, blue = 0, alpha = 0;
      (void)ReZev::GetBaseImagePixelRGBA(&rule, static_cast<int>(int64_t{x} * rule.width / screen.width), source_y,
                                         &red, &green, &blue, &alpha);  // Inside the rule image.
      // A float rule image may hold levels outside 0 to 1: each reads as the nearest level a byte holds.
      const auto level = [](int value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
      row[x] = 0xFF000000u | level(red) << 16 | level(green) << 8 | level(blue);
    }
  }
  (void)ReZev::ReleaseBaseImage(&rule);  // Frees and clears the record; cannot fail.
  const int blend_load = ReZev::g_GraphCreationSettings.blendGraphLoad;
  ReZev::g_GraphCreationSettings.blendGraphLoad = 1;
  const int32_t graph = ReZev::CreateGraphFromBaseImage(&screen);
  ReZev::g_GraphCreationSettings.blendGraphLoad = blend_load;
  (void)ReZev::ReleaseBaseImage(&screen);  // Frees and clears the record; cannot fail.
  return graph;
}
std::array<int32_t, 3> ScreenFilterState::Current() const {
  std::array<int32_t, 3> values{};
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = duration <= 0 || left <= 0
                    ? target[i]
                    : static_cast<int32_t>(target[i] + int64_t{start[i] - target[i]} * left / duration);
  }
  return values;
}

bool ScreenFilterState::Active() const {
  const auto values = Current();
  return std::any_of(values.begin(), values.end(), [](int32_t v) { return v != 0; });
}

bool SetScreenFilter(int32_t kind, const std::array<int32_t, 3>& values, int32_t frames) {
  const auto start = [&](ScreenFilterState& filter, const std::array<int32_t, 3>& target) {
    filter.start = filter.Current();
    filter.target = target;
    filter.duration = std::max(frames, 0);
    filter.left = filter.duration;
  };
  switch (kind) {
    case kScreenFilterNone:
      start(g_ScreenEffects.blur, {});
      start(g_ScreenEffects.colour, {});
      return true;
    case kScreenFilterBlur:
      start(g_ScreenEffects.blur, Clamped(kind, values));
      return true;
    case kScreenFilterColour:
      start(g_ScreenEffects.colour, Clamped(kind, values));
      return true;
    default:
      return false;
  }
}

bool StartScreenTransition(int32_t kind, int32_t frames, const std::string& rule_file, int32_t softness) {
  if (kind != kTransitionFade && kind != kTransitionRule) return false;
  if (kind == kTransitionRule && RuleGraph(rule_file) == -1) return false;
  if (frames <= 0) {
    g_ScreenEffects.transition_left = 0;
    return true;
  }
  if (!SaveBackScreen()) return false;
  g_ScreenEffects.transition_kind = static_cast<TransitionKind>(kind);
  g_ScreenEffects.transition_frames = frames;
  g_ScreenEffects.transition_left = frames;
  g_ScreenEffects.transition_softness = std::clamp(softness, 1, 255);
  return true;
}

bool SaveScreenRegion(int32_t x, int32_t y, int32_t width, int32_t height, const std::string& file) {
  const int32_t scale = std::max(g_GameSettings.screen_scale, 1);
  // A near edge beyond the window stays at its edge (and the region is empty) rather than scaling past the int range.
  const int rect[4] = {static_cast<int>(std::min<int64_t>(std::max(x, 0), WindowWidth() / scale) * scale),
                       static_cast<int>(std::min<int64_t>(std::max(y, 0), WindowHeight() / scale) * scale),
                       static_cast<int>(std::min<int64_t>(int64_t{x} + width, WindowWidth() / scale) * scale),
                       static_cast<int>(std::min<int64_t>(int64_t{y} + height, WindowHeight() / scale) * scale)};
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) return false;
  const int target = ReZev::GetDrawTarget();
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.
  ReZev::BASEIMAGE image{};
  if (ReZev::LockGraphToBaseImage(rect, &image, kLockDrawScreen, -1, -1, /*readOnly=*/1, 0) != 0) {
    (void)ReZev::SetDrawTarget(target);  // The target before was a draw target, so it is taken again.
    return false;
  }
  (void)CreateFoldersForFile(file, GameFolderPath.empty()  // The whole path is written; its file name is not needed.
                                       ? std::filesystem::current_path().string() + "/"
                                       : GameFolderPath);
  const std::u16string path = Utf8ToWide(file);
  const bool jpeg = EndsWith(file, ".jpg") || EndsWith(file, ".jpeg");
  const int written = jpeg ? ReZev::SaveBaseImageToJpeg(path.c_str(), &image, kJpegQuality, 0)
                           : ReZev::SaveBaseImageToPng(path.c_str(), &image, kPngDefaultLevel);
  (void)ReZev::UnlockGraphBaseImage();  // Closing the lock cannot fail.
  (void)ReZev::SetDrawTarget(target);   // As above.
  return written == 0;
}

void UpdateScreenEffects() {
  StepFilter(g_ScreenEffects.blur);
  StepFilter(g_ScreenEffects.colour);
  if (g_ScreenEffects.transition_left > 0) --g_ScreenEffects.transition_left;
}

void ApplyToneBrightness() {
  const auto& tone = g_SystemState.screen_tone;
  const auto channel = [](int32_t t) { return t < 0 ? std::max(255 + t, 0) : 255; };
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetDrawBrightness(channel(tone[0]), channel(tone[1]), channel(tone[2]));
}

void DrawScreenToneAndFilters() {
  (void)ReZev::SetDrawBrightness(255, 255, 255);  // Settings that are always taken: table blend codes, clamped values.
  const auto& tone = g_SystemState.screen_tone;
  const auto bright = [](int32_t t) { return std::clamp(t, 0, 255); };
  if (tone[0] > 0 || tone[1] > 0 || tone[2] > 0) {
    // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
    (void)ReZev::SetBlendMode(ReZev::kBlendAdd, 255);
    (void)ReZev::DrawFillBox(0, 0, WindowWidth(), WindowHeight(),
                             ReZev::GetColorCode(bright(tone[0]), bright(tone[1]), bright(tone[2])));
    (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  }
  RunScreenFilters();
}

void DrawScreenTransition() {
  const ScreenEffects& effects = g_ScreenEffects;
  if (effects.transition_left <= 0) return;
  const int32_t saved = g_ScreenState.transition_screens[kSavedScreen];
  if (saved == -1) return;
  (void)ReZev::SetDrawBrightness(255, 255, 255);  // Settings that are always taken: table blend codes, clamped values.
  // How far the saved screen has gone, 0 to 255.
  const int32_t gone = 255 - static_cast<int32_t>(int64_t{255} * effects.transition_left / effects.transition_frames);
  if (effects.transition_kind == kTransitionFade || g_ScreenState.transition_rule_graph == -1) {
    // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
    (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 255 - gone);
    (void)ReZev::DrawGraphAt(0, 0, saved, 0);
  } else {
    // The border level rises with the progress: rule pixels below it let the new screen through, those within
    // the softness above it show the saved one partly.
    // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
    (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
    (void)ReZev::DrawGraphWithBlendGraph(0, 0, saved, 0, g_ScreenState.transition_rule_graph, gone,
                                         effects.transition_softness);
  }
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
}

void ResetScreenEffects() {
  if (g_ScreenEffects.filter_screen != -1)
    (void)ReZev::DeleteGraphHandle(g_ScreenEffects.filter_screen);  // A handle already gone is nothing to delete.
  g_ScreenEffects = ScreenEffects{};
  // The saved screen and the rule go too, so that no handle outlives a reset that deletes every graph.
  for (int32_t& graph : g_ScreenState.transition_screens) {
    if (graph != -1) (void)ReZev::DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
    graph = -1;
  }
  if (g_ScreenState.transition_rule_graph != -1)
    (void)ReZev::DeleteGraphHandle(g_ScreenState.transition_rule_graph);  // A handle already gone is nothing to delete.
  g_ScreenState.transition_rule_graph = -1;
  g_ScreenState.transition_rule_name.clear();
}
