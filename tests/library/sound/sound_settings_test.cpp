/*
 * Checks which values the process-wide sound settings accept and how they are copied into the
 * settings of a single load, without starting the sound system.
 */
#include <gtest/gtest.h>

#include "library/sound/sound_handle.h"
#include "library/sound/sound_load_settings.h"
#include "library/sound/sound_state.h"

namespace {

// The settings are the process's own: each test leaves them as it found them.
class SoundSettings : public testing::Test {
 protected:
  void TearDown() override { ReZev::GetSoundSettings() = saved_; }

 private:
  // Copied when the fixture is built, before the test body runs, and put back even if an assertion
  // ends the test early.
  ReZev::SoundSettings saved_ = ReZev::GetSoundSettings();
};

TEST_F(SoundSettings, CreateKindStoresOneAsZeroAndRefusesTheRest) {
  struct Case {
    int kind, result, stored;
  };
  // The order matters: 4 and -1 are refused and must leave the 3 stored by the case before them.
  const Case cases[] = {{2, 0, 2}, {1, 0, 0}, {3, 0, 3}, {4, -1, 3}, {-1, -1, 3}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReZev::SetSoundCreateKind(c.kind), c.result) << c.kind;
    EXPECT_EQ(ReZev::GetSoundSettings().load_kind, c.stored) << c.kind;
  }
}

TEST_F(SoundSettings, FillGivesTheDefaultsAndStreamsALoopArea) {
  ASSERT_EQ(ReZev::SetSoundCreateKind(0), 0);
  ASSERT_EQ(ReZev::SetSoundIgnoreLoopTagsFlag(1), 0);
  ReZev::SOUNDLOADSETTINGS settings;
  ReZev::FillSoundLoadSettings(settings);
  EXPECT_EQ(settings.load_kind, 0);
  EXPECT_EQ(settings.ignore_loop_tags, 1);
  EXPECT_EQ(settings.pitch_shift, 0);
  EXPECT_EQ(settings.pitch_rate, 1.0f);
  EXPECT_EQ(settings.time_stretch, 0);
  EXPECT_EQ(settings.time_stretch_rate, 1.0f);
  EXPECT_EQ(settings.decoder_skip_flags, 0);
  EXPECT_EQ(settings.ogg_bytes_per_sample, 2);
  EXPECT_EQ(settings.ogg_reader, 0);
  EXPECT_FALSE(settings.HasLoopArea());

  // A global loop area makes a whole decode into a stream, unless loop tags are ignored.
  ReZev::GetSoundSettings().loop_end_samples = 5000;
  // The filled settings are a copy, so they are filled again after each change to the global ones.
  ReZev::FillSoundLoadSettings(settings);
  EXPECT_EQ(settings.load_kind, 0);
  EXPECT_EQ(ReZev::SetSoundIgnoreLoopTagsFlag(0), 0);
  ReZev::FillSoundLoadSettings(settings);
  EXPECT_EQ(settings.load_kind, 2);
  EXPECT_EQ(settings.loop_end_samples, 5000);
}

}  // namespace
