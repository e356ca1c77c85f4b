/*
 * Paces the caller to the display's blanks, by default estimated as a fixed grid on the monotonic
 * clock from the first display's refresh rate. Creating the object sets the grid's period,
 * measuring finds the real spacing in clock ticks, and waiting uses that spacing to sleep through
 * most of a frame. All share one state without a lock, and clock, sleep and blank wait can be
 * replaced together through a source.
 */
#include "library/d3d9/d3d9_vsync.h"

#include <chrono>
#include <thread>

#include "library/base/clock.h"
#include "library/base/log.h"
#include "platform/window/display.h"

namespace ReZev {
namespace {

using Clock = std::chrono::steady_clock;

struct VSync {
  bool object = false;
  std::chrono::nanoseconds period{16'666'667};
  uint64_t interval = kD3D9IntervalNotMeasured;
  uint64_t last_wait = 0;
  // Borrowed, not copied: a source that is set must outlive its use. Null selects kDefault.
  const D3D9VSyncSource* source = nullptr;
};
VSync g_VSync;

void SleepMs(int ms) {
  if (ms <= 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// The next point of the display's grid on the monotonic clock.
void WaitGridBlank() {
  const auto period = g_VSync.period;
  const auto now = Clock::now().time_since_epoch();
  // The division rounds down, so the target is always later than now: with a period of 10 ms, 34
  // goes to 40 and exactly 40 goes to 50.
  std::this_thread::sleep_until(Clock::time_point((now / period + 1) * period));
}

const D3D9VSyncSource kDefault{GetPerfCounter, MilliSecondsToPerfCount, SleepMs, WaitGridBlank};

const D3D9VSyncSource& Source() { return g_VSync.source ? *g_VSync.source : kDefault; }

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

void Graphics_DDraw_SetSource(const D3D9VSyncSource* source) { g_VSync.source = source; }

int Graphics_DDraw_CreateObject() {
  Graphics_DDraw_ReleaseObject();
  LogWriteUtf16(u"DirectDraw オブジェクトの取得を行います....  ");
  LogWriteUtf16(u"成功\n");
  LogWriteUtf16(u"引き続き初期化処理... ");
  // The first display's rate; 60 Hz when it is unknown or there is no display to ask.
  const auto displays = platform::ListDisplays();
  const int rate = !displays.empty() && displays.front().refresh_rate > 0 ? displays.front().refresh_rate : 60;
  g_VSync.period = std::chrono::nanoseconds(1'000'000'000 / rate);
  LogWriteUtf16(u"初期化に成功しました\n");
  g_VSync.object = true;
  return 0;
}

int Graphics_DDraw_ReleaseObject() {
  g_VSync.object = false;
  return 0;
}

uint64_t Graphics_DDraw_VSyncInterval() { return g_VSync.interval; }

void Graphics_DDraw_MeasureVSyncInterval() {
  g_VSync.interval = kD3D9IntervalNotMeasured;
  if (g_VSync.object) {
    const auto& source = Source();
    const uint64_t tolerance = source.ticks_of_ms(1);
    uint64_t previous_interval = 0, run_length = 0, run_sum = 0;
    source.wait_blank();
    uint64_t previous = source.now();
    for (int i = 0; i < 60; ++i) {
      source.wait_blank();
      const uint64_t now = source.now();
      const uint64_t interval = now - previous;
      // Compares neighbouring intervals; the first is compared with 0, so it normally starts no
      // run. Ten matches in a row are averaged, and one outlier starts the count again. Without
      // such a run in 60 tries the interval stays unmeasured.
      if (Distance(interval, previous_interval) < tolerance) {
        run_sum += interval;
        ++run_length;
      } else {
        run_sum = run_length = 0;
      }
      previous_interval = interval;
      previous = now;
      if (run_length == 10) {
        g_VSync.interval = run_sum / run_length;
        break;
      }
      source.sleep_ms(5);
    }
  }
  Graphics_DDraw_WaitVSync();
}

void Graphics_DDraw_WaitVSync() {
  if (!g_VSync.object) return;
  const auto& source = Source();
  // Aims to wake about 3 ms before the next blank: 16.7 ms measured gives a gap of 13.7 ms. A call
  // 5 ms after the last wait sleeps in 1 ms steps up to the gap; one after 20 ms goes straight to
  // the blank.
  const uint64_t gap =
      g_VSync.interval != kD3D9IntervalNotMeasured ? g_VSync.interval - source.ticks_of_ms(3) : source.ticks_of_ms(4);
  if (source.now() - g_VSync.last_wait >= gap) {
    source.wait_blank();
    g_VSync.last_wait = source.now();
    source.sleep_ms(0);
    return;
  }
  source.sleep_ms(0);
  while (source.now() - g_VSync.last_wait < gap) source.sleep_ms(1);
  source.wait_blank();
  g_VSync.last_wait = source.now();
}

}  // namespace ReZev
