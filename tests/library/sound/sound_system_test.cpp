#include <gtest/gtest.h>

#include <cstdlib>

#include "library/base/handle.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_output.h"

namespace {

// Sound goes to a file through SDL's disk driver, so the tests need no sound card.
class SoundSystem : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
  }
};

bool Alive(ReZev::HandleValue handle) { return ReZev::LookupHandleNoLock(handle) != nullptr; }

TEST_F(SoundSystem, StartsOnceAndEndsWhatItStarted) {
  EXPECT_EQ(ReZev::DeleteAllSoundMemHandles(), -1);
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  EXPECT_EQ(ReZev::IsSoundOutputReady(), 1);
  EXPECT_EQ(ReZev::StartSoundSystem(), -1);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
  EXPECT_EQ(ReZev::IsSoundOutputReady(), 0);
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
}

TEST_F(SoundSystem, DeleteAllKeepsAMoviesSoundUntilTheEnd) {
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  const auto plain = ReZev::CreateSoundHandle(0, 0);
  const auto kept = ReZev::CreateSoundHandle(0, 1);
  ASSERT_NE(plain, -1);
  ASSERT_NE(kept, -1);
  const auto* record = ReZev::GetSoundHandle(plain);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->radius_3d, 14.0f);
  EXPECT_EQ(record->shared_buffer_owner, -1);
  EXPECT_EQ(ReZev::GetSoundHandle(kept)->keep_on_delete_all, 1);

  EXPECT_EQ(ReZev::DeleteAllSoundMemHandles(), 0);
  EXPECT_FALSE(Alive(plain));
  EXPECT_TRUE(Alive(kept));
  EXPECT_EQ(ReZev::GetSoundHandle(plain), nullptr);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
  EXPECT_FALSE(Alive(kept));
}

}  // namespace
