#include "library/graphics/software_presenter.h"

#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/base/traced_lock.h"
#include "library/graphics/screen_flip.h"
#include "library/window/window_state.h"

namespace ReZev {

SoftwarePresenter g_SoftwarePresenter{};

namespace {

constexpr int kFallbackRefreshRate = 60;
constexpr int kMinimumRefreshRate = 20;
constexpr int64_t kMicroSecondsPerSecond = 1'000'000;
// A sleep ends a little after its time: the last part of the wait only yields.
constexpr int64_t kYieldMicroSeconds = 200;
constexpr int kErrorPresenterObject = 0x01020001;

}  // namespace

int Graphics_DDraw_CreateObject() {
  Graphics_DDraw_ReleaseObject();
  (void)LogWriteUtf16(u"DirectDraw オブジェクトの取得を行います....  ");
  // The presenter paces the window it shows on; without one there is nothing to pace.
  if (!g_WindowModuleState.main_window) {
    (void)LogWriteUtf16WithError(kErrorPresenterObject, u"オブジェクトの取得に失敗しました\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  (void)LogWriteUtf16(u"引き続き初期化処理... ");
  g_SoftwarePresenter.exists = 1;
  (void)LogWriteUtf16(u"初期化に成功しました\n");
  return 0;
}

void Graphics_DDraw_ReleaseObject() { g_SoftwarePresenter.exists = 0; }

void* Graphics_DDraw_GetObject() { return g_SoftwarePresenter.exists ? &g_SoftwarePresenter : nullptr; }

void Graphics_DDraw_MeasureVSyncInterval() {
  int rate = GetDisplayRefreshRate();
  if (rate < kMinimumRefreshRate) rate = kFallbackRefreshRate;
  g_SoftwarePresenter.interval_us = kMicroSecondsPerSecond / rate;
  g_SoftwarePresenter.origin_us = GetMicroSecondCounter();
  // The first frame after a start begins on a refresh, as every later one does.
  Graphics_DDraw_WaitVSync();
}

void Graphics_DDraw_WaitVSync() {
  SoftwarePresenter& p = g_SoftwarePresenter;
  if (!p.exists || p.interval_us <= 0) return;
  const uint64_t now = GetMicroSecondCounter();
  if (now < p.origin_us) p.origin_us = now;
  const uint64_t ticks = (now - p.origin_us) / static_cast<uint64_t>(p.interval_us) + 1;
  const uint64_t target = p.origin_us + ticks * static_cast<uint64_t>(p.interval_us);
  for (uint64_t at = now; at < target; at = GetMicroSecondCounter()) {
    const int64_t left = static_cast<int64_t>(target - at);
    SleepMicroSeconds(left > kYieldMicroSeconds ? left - kYieldMicroSeconds : 0);
  }
}

}  // namespace ReZev
