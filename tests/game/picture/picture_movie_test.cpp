// Movie pictures played through the real movie player: a clip made by ffmpeg whose frame number is its picture's
// luma level.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../../library/movie/movie_clips.h"
#include "game/picture/picture_update.h"
#include "library/graphics/graph_restore.h"
#include "library/movie/movie_system.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

class PictureMovieTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    (void)ReZev::InitBaseImageModule();  // The colour tables that frames are converted with; -1 once built.
    ASSERT_EQ(ReZev::InitMovieHandleType(), 0);
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    EXPECT_EQ(ReZev::TermMovieHandleType(), 0);
    PictureFixture::TearDown();
  }

  /// The frame the picture's graph holds once the movie has caught up with the time, as every draw does.
  static int ShownFrame(const Game_PictureSlot& p) {
    EXPECT_EQ(ReZev::AdvanceMovieFrame(ReZev::GetGraphData(p.graph)->orig->movieHandle, 0), 0);
    return ReZev::testing::StudioRangeFrameOf(Pixel(p.graph, 0, 0));
  }
};

TEST_F(PictureMovieTest, ALoopMovieStartsAgainAtItsEndAndAnyOtherStaysOnItsLastFrame) {
  constexpr ReZev::testing::ClipLayout kClip{"4:2:0", "yuv420p", 32, 32, 1};
  constexpr int kLastFrame = ReZev::testing::kClipFrames - 1;
  constexpr int kNearTheEndMs = 2700;
  ReZev::testing::MakeClip("Data/intro_loop.ogv", kClip);
  std::filesystem::copy_file("Data/intro_loop.ogv", "Data/intro.ogv");
  ShowPictureRange(1, 1, Request("intro_loop.ogv", 0, 0));
  ShowPictureRange(2, 2, Request("intro.ogv", 0, 0));
  ASSERT_EQ(Picture(1).movieLoop, 1);
  ASSERT_EQ(Picture(2).movieLoop, 0);
  for (const int id : {1, 2}) {
    ASSERT_EQ(Picture(id).movieState, 1) << "a shown movie plays";
    ASSERT_EQ(ReZev::SeekGraphMovie(Picture(id).graph, kNearTheEndMs), 0);
  }

  // Without the loop bit the player never steps back by itself: a position before the seek target is the
  // picture update's restart.
  const auto restarted = [] { return Picture(1).moviePositionMs < kNearTheEndMs; };
  for (int i = 0; i < 20000 && !(restarted() && Picture(2).movieState == 0); ++i) {
    UpdateAllPictures();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(restarted()) << "the loop movie is at " << Picture(1).moviePositionMs << " ms";
  EXPECT_EQ(Picture(1).movieState, 1);
  EXPECT_EQ(ReZev::GetGraphMovieState(Picture(1).graph), 1) << "it plays on";
  EXPECT_LT(ShownFrame(Picture(1)), kNearTheEndMs / 100) << "and shows the start again";

  ASSERT_EQ(Picture(2).movieState, 0) << "the other movie ends";
  EXPECT_EQ(ReZev::TellGraphMovieTime(Picture(2).graph), kLastFrame * 100);
  EXPECT_EQ(ShownFrame(Picture(2)), kLastFrame);
  UpdateAllPictures();
  EXPECT_EQ(Picture(2).movieState, 0) << "and is not started again";
}

}  // namespace
