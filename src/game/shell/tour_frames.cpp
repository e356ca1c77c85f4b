#include "game/shell/tour_frames.h"

#include <optional>
#include <string>
#include <string_view>

#include "game/debug/debug_window.h"
#include "game/foundation/random.h"
#include "game/shell/settings.h"
#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/soft_image.h"
#include "platform/window/tour_input.h"

namespace {

constexpr int kShotCompression = 6;

// How much of the debug text has been handed on. The text only grows while the game runs, but it is emptied when
// the debug window opens, and then it is handed on from its start.
size_t debug_text_handed_on = 0;

void HandOnDebugText() {
  if (DebugLogText.size() < debug_text_handed_on) debug_text_handed_on = 0;
  if (DebugLogText.size() == debug_text_handed_on) return;
  platform::RecordTourDebugText(std::string_view{DebugLogText}.substr(debug_text_handed_on));
  debug_text_handed_on = DebugLogText.size();
}

// The handle kinds that the report counts, by the names it gives them.
constexpr struct {
  ReZev::HandleType type;
  const char* name;
} kReportedHandles[] = {
    {ReZev::kHandleTypeGraph, "graph"},
    {ReZev::kHandleTypeSoftImage, "soft_image"},
    {ReZev::kHandleTypeSound, "sound"},
    {ReZev::kHandleTypeSoftSound, "soft_sound"},
    {ReZev::kHandleTypeMusic, "music"},
    {ReZev::kHandleTypeMovie, "movie"},
    {ReZev::kHandleTypeMask, "mask"},
    {ReZev::kHandleTypeFont, "font"},
    {ReZev::kHandleTypeNetwork, "network"},
    {ReZev::kHandleTypeShader, "shader"},
    {ReZev::kHandleTypeModelBase, "model_base"},
    {ReZev::kHandleTypeModel, "model"},
    {ReZev::kHandleTypeVertexBuffer, "vertex_buffer"},
    {ReZev::kHandleTypeIndexBuffer, "index_buffer"},
    {ReZev::kHandleTypeFile, "file"},
    {ReZev::kHandleTypeShadowMap, "shadow_map"},
    {ReZev::kHandleTypeShaderConstantBuffer, "constant_buffer"},
    {ReZev::kHandleTypeLive2DModel, "live2d_model"},
};

// The library's tracked blocks and bytes, then its live handles of each kind.
void ReportHandlesAndMemory() {
  std::string counts = "blocks=" + std::to_string(ReZev::GetMemAllocCount()) +
                       " block_bytes=" + std::to_string(ReZev::GetMemTotalSize());
  for (const auto& [type, name] : kReportedHandles) {
    counts += " " + std::string{name} + "=" + std::to_string(ReZev::ListHandlesOfType(type).size());
  }
  platform::RecordTourReport(counts);
}

}  // namespace

void ApplyTourSettings() {
  if (!platform::TourRunning()) return;
  (void)ReZev::SetVSyncWait(0);  // -1 only after the library started.
  if (const std::optional<uint32_t> seed = platform::TourRandomSeed()) {
    (void)GetRandomValue(kRandomSet, static_cast<int32_t>(*seed));  // Setting the state draws nothing.
  }
}

bool TourFramesRunning() { return platform::TourRunning(); }

void EndTourFrameInput() {
  if (!platform::TourRunning()) return;
  if (platform::TourReportDue()) ReportHandlesAndMemory();
  platform::AdvanceTourFrame();
  HandOnDebugText();
}

void WriteTourShots() {
  if (!platform::TourRunning()) return;
  for (const std::string& file : platform::TakeTourShots()) {
    // A shot that cannot be written is skipped.
    (void)ReZev::WriteDrawScreenPng(0, 0, g_GameSettings.screen_width, g_GameSettings.screen_height, file.c_str(),
                                    kShotCompression);
  }
}

void EndTourFrames() {
  if (platform::TourRunning()) HandOnDebugText();
}
