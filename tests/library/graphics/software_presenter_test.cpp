// The software flip's wait for the display: a grid of refresh intervals on the monotonic clock.
#include "library/graphics/software_presenter.h"

#include <gtest/gtest.h>

#include "library/base/clock.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace ReZev {
namespace {

TEST(SoftwarePresenter, EachWaitEndsOnALaterPointOfTheRefreshGrid) {
  // Only the address is used: object creation here needs a non-null window, as the failure at the
  // end shows.
  int window = 0;
  g_WindowModuleState.main_window = &window;
  ASSERT_EQ(Graphics_DDraw_CreateObject(), 0);
  Graphics_DDraw_MeasureVSyncInterval();
  const SoftwarePresenter& p = g_SoftwarePresenter;
  ASSERT_EQ(p.interval_us, 1'000'000 / 60);  // No display here: the common rate.
  // Whole intervals since the origin: with 16666 µs each, 40000 µs after it is tick 2.
  const auto tick = [&] { return (GetMicroSecondCounter() - p.origin_us) / static_cast<uint64_t>(p.interval_us); };
  uint64_t last = tick();
  EXPECT_GE(last, 1u) << "the measurement ends on the grid's first point after its start";
  for (int i = 0; i < 6; ++i) {
    Graphics_DDraw_WaitVSync();
    const uint64_t now = tick();
    // Later, not exactly one later, since a busy machine may wake the thread after several points
    // have passed.
    EXPECT_GT(now, last) << "wait " << i << " returned before the next refresh";
    last = now;
  }
  // Without the presenter nothing waits.
  Graphics_DDraw_ReleaseObject();
  EXPECT_EQ(Graphics_DDraw_GetObject(), nullptr);
  const uint64_t before = GetMicroSecondCounter();
  Graphics_DDraw_WaitVSync();
  // The released presenter still holds its interval. Half of it, 8333 µs, leaves room for
  // scheduling delays.
  EXPECT_LT(GetMicroSecondCounter() - before, static_cast<uint64_t>(p.interval_us) / 2);
  g_WindowModuleState.main_window = nullptr;
  EXPECT_EQ(Graphics_DDraw_CreateObject(), -1);
  // The log must hold the messages of both the successful creation and the refused one.
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("DirectDraw オブジェクトの取得を行います....  成功"), std::string::npos) << log;
  EXPECT_NE(log.find("引き続き初期化処理... 初期化に成功しました"), std::string::npos) << log;
  EXPECT_NE(log.find("オブジェクトの取得に失敗しました"), std::string::npos) << log;
}

}  // namespace
}  // namespace ReZev
