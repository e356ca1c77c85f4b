/*
 * Runs the sound system against SDL's disk driver and checks its start and end, the lifetime of
 * its handles and the upkeep calls a running program makes. The first fixture sets the environment
 * and leaves the start to the test body; the second starts the system before the body and ends it
 * after. The tests share process-wide state, the handle table and the lists behind GetSoundLists,
 * and a second start is refused, so each test must leave the system ended. Several write directly
 * into those lists and records to set up a state, call the upkeep function and look at what is
 * left.
 */
#include "library/sound/sound_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder_fixture.h"
#include "library/base/clock.h"
#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "support/files.h"

namespace {

// Sound goes to a file through SDL's disk driver, so the tests need no sound card.
class SoundSystem : public testing::Test {
 protected:
  void SetUp() override {
    // Both variables must be set before StartSoundSystem, since SDL reads its driver choice when
    // audio is initialised. The last argument, 1, replaces a value already set in the shell, which
    // could otherwise pick another driver.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "output.raw", 1);
  }
};

// Asks the handle table itself, so it still gives an answer after EndSoundSystem, when a test
// wants to know whether a handle outlived the system.
bool Alive(ReZev::HandleValue handle) { return ReZev::LookupHandleNoLock(handle) != nullptr; }

TEST_F(SoundSystem, StartsOnceAndEndsWhatItStarted) {
  EXPECT_EQ(ReZev::DeleteAllSoundMemHandles(), -1);
  EXPECT_EQ(ReZev::ProcessDeleteWhenStopped(), -1);  // No output to look at yet.
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  EXPECT_EQ(ReZev::IsSoundOutputReady(), 1);
  // The refused second start must leave the running system alone: the end below still returns 0,
  // and a fresh start after that end succeeds again.
  EXPECT_EQ(ReZev::StartSoundSystem(), -1);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
  EXPECT_EQ(ReZev::IsSoundOutputReady(), 0);
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
}

TEST_F(SoundSystem, AHandleTypeThatCannotBeRegisteredFailsTheStart) {
  // The music number already taken: no music handle could ever be made, so the start must not report success.
  ASSERT_EQ(ReZev::InitHandleType(ReZev::kHandleTypeMusic, sizeof(ReZev::HANDLEHEAD), 4, nullptr, nullptr, u"Taken"),
            0);
  EXPECT_EQ(ReZev::StartSoundSystem(), -1);
  EXPECT_EQ(ReZev::IsSoundOutputReady(), 0);
  // After a failed start the sound handle type must not be usable either, so making a sound handle
  // is refused.
  EXPECT_EQ(ReZev::CreateSoundHandle(0, 0), -1);
  (void)ReZev::TermHandleType(ReZev::kHandleTypeMusic);  // the failed start may already have let it go
  // With the number free again the same call succeeds, so the failed start left nothing behind
  // that blocks a later one.
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  EXPECT_EQ(ReZev::EndSoundSystem(), 0);
}

TEST_F(SoundSystem, DeleteAllKeepsAMoviesSoundUntilTheEnd) {
  ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  const auto plain = ReZev::CreateSoundHandle(0, 0);
  // The second argument ends up in the record's keep_on_delete_all. It exempts the handle from
  // DeleteAllSoundMemHandles but not from EndSoundSystem.
  const auto kept = ReZev::CreateSoundHandle(0, 1);
  ASSERT_NE(plain, -1);
  ASSERT_NE(kept, -1);
  // This points into the handle's own record, so its fields are read before the deletion below;
  // after that the handle is looked up again.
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

namespace ReZev {
namespace {

using sound_test::Ffmpeg;

class StartedSoundSystem : public SoundSystem {
 protected:
  void SetUp() override {
    // The environment must be in place before the start. If the start fails, the assertion keeps
    // the body from running, while GoogleTest still calls TearDown.
    SoundSystem::SetUp();
    ASSERT_EQ(StartSoundSystem(), 0);
  }
  void TearDown() override { (void)EndSoundSystem(); }  // ends what the test started
};

TEST_F(StartedSoundSystem, ShortTonesRefillFromTheirWaveTableAndCarryOutPendingActions) {
  ToneBuffer& tone = GetSoundLists().tones[1];
  ASSERT_TRUE(tone.buffer.valid);
  std::vector<int16_t> table(100);
  // The values climb from -15000 to 14700 in steps of 300, so no two entries are equal and a
  // refill that is one sample off shows up.
  for (int i = 0; i < 100; ++i) table[size_t(i)] = static_cast<int16_t>(i * 300 - 15000);
  tone.table = static_cast<int16_t*>(MemAlloc(table.size() * 2));  // Freed with the tone buffers.
  std::memcpy(tone.table, table.data(), table.size() * 2);
  tone.table_length = 100;
  tone.fill_position = 22050 - 1000;  // The quarter second wraps around the ring.
  ASSERT_EQ(FillToneBuffer(1), 0);
  // The fill starts at 21050 and writes a quarter of 22050, rounded down to 5512 samples: 1000
  // reach the end of the ring and 4512 go to its start.
  EXPECT_EQ(tone.fill_position, 5512 - 1000);
  // 55 whole passes through the 100 entries leave 12, where the next refill must go on for the
  // wave to join without a jump.
  EXPECT_EQ(tone.table_position, 5512 % 100);
  // Read back through the buffer's own lock, which either output family serves.
  void *whole = nullptr, *rest = nullptr;
  uint32_t whole_length = 0, rest_length = 0;
  // Locking the whole ring from offset 0 gives one unbroken region of 44100 bytes, so a single
  // copy reads it all.
  ASSERT_EQ(LockSndBuf(&tone.buffer, 0, 22050 * 2, &whole, &whole_length, &rest, &rest_length), 0);
  ASSERT_EQ(whole_length, 22050u * 2);
  std::vector<int16_t> samples(22050);
  std::memcpy(samples.data(), whole, whole_length);
  ASSERT_EQ(UnlockSndBuf(&tone.buffer, whole, whole_length, rest, rest_length), 0);
  // Sample k of the fill lies at (21050 + k) % 22050: k = 999 is the ring's last slot and k = 1000
  // its first.
  for (int k = 0; k < 5512; ++k) ASSERT_EQ(samples[size_t((21050 + k) % 22050)], table[size_t(k % 100)]) << k;

  // Actions 16 ms old are due; so is one whose start lies ahead of the counter, which has wrapped since.
  ASSERT_EQ(SetSndBufChannelVolume(&tone.buffer, 0, -10000), 0);
  ASSERT_EQ(PlaySndBuf(&tone.buffer, 1), 0);
  tone.unmute_pending = 1;
  tone.unmute_time = GetMilliSecondCounter() - 16;
  tone.stop_pending = 1;
  tone.stop_time = GetMilliSecondCounter() + 100000;
  // One pass has to carry out both actions and clear both flags. The channel was muted beforehand,
  // so the volume of 0 read below shows that the unmute took place.
  EXPECT_EQ(ServiceSoundStreams(), 0);
  int32_t volume = -1;
  EXPECT_EQ(GetSndBufChannelVolume(&tone.buffer, 0, &volume), 0);
  EXPECT_EQ(volume, 0);
  EXPECT_EQ(tone.unmute_pending, 0);
  EXPECT_EQ(tone.stop_pending, 0);
  EXPECT_EQ(IsSndBufPlaying(&tone.buffer), 0);
}

TEST_F(StartedSoundSystem, StoppedSoundsOfTheDeleteWhenStoppedListAreDeleted) {
  Ffmpeg("-f lavfi -i 'sine=frequency=500:sample_rate=22050:duration=0.5' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  const HandleValue idle = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  const HandleValue looping = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  // Looping keeps this sound playing however long the test takes; played once, the half-second
  // tone could run out before the first check.
  ASSERT_EQ(PlaySoundMemByType(looping, kPlayLoop), 0);
  SoundLists& lists = GetSoundLists();
  for (const HandleValue handle : {idle, looping}) {
    // The list node is part of the sound's own record, so linking needs the record's address, and
    // the flag is set by hand to agree with the link.
    SOUNDHANDLE* sound = GetSoundHandle(handle);
    (void)InsertHandleLink(&lists.delete_when_stopped_first, &sound->delete_when_stopped_node, handle,
                           sound);  // always 0
    sound->in_delete_when_stopped_list = 1;
  }
  // A sound that was not played counts as stopped and goes in this pass. The looping one stays
  // listed, so the next pass deletes it once it has been stopped.
  EXPECT_EQ(ProcessDeleteWhenStopped(), 0);
  EXPECT_EQ(GetSoundHandle(idle), nullptr);
  ASSERT_NE(GetSoundHandle(looping), nullptr);
  EXPECT_EQ(StopSoundMemPlay(looping), 0);
  EXPECT_EQ(ProcessDeleteWhenStopped(), 0);
  EXPECT_EQ(GetSoundHandle(looping), nullptr);
}

TEST_F(StartedSoundSystem, MusicPlayedThroughASoundHandleIsCheckedAndStoppedThroughIt) {
  Ffmpeg("-f lavfi -i 'sine=frequency=500:sample_rate=22050:duration=0.5' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  const HandleValue music = CreateHandle(kHandleTypeMusic, 0, -1);
  ASSERT_NE(music, -1);
  EXPECT_EQ(reinterpret_cast<MusicHandle*>(LookupHandleNoLock(music))->volume, 255);
  EXPECT_EQ(CheckMusicHandlePlaying(music), 0);
  // An invalid handle gives -1, which differs from the 0 for music that exists but is not playing.
  EXPECT_EQ(CheckMusicHandlePlaying(-1), -1);
  EXPECT_EQ(UpdateMusicHandles(), 0);

  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayLoop), 0);
  // From here the sound stands in for the music: the check on the music handle answers for it, and
  // a stop deletes it and sets the stored handle back to 0.
  GetMusicAsSound() = {sound, 1};
  EXPECT_EQ(CheckMusicHandlePlaying(music), 1);
  EXPECT_EQ(StopMusicHandle(music), 0);
  EXPECT_EQ(GetSoundHandle(sound), nullptr);
  EXPECT_EQ(GetMusicAsSound().handle, 0);
  EXPECT_EQ(CheckMusicHandlePlaying(music), 0);

  // The library end stops and deletes what plays the music.
  const HandleValue again = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_EQ(PlaySoundMemByType(again, kPlayLoop), 0);
  GetMusicAsSound() = {again, 1};
  // Takes no handle and finds the sound through GetMusicAsSound. The music handle itself survives,
  // as its deletion below still succeeds.
  EXPECT_EQ(StopCurrentMusicHandle(), 0);
  EXPECT_EQ(GetSoundHandle(again), nullptr);
  EXPECT_EQ(GetMusicAsSound().handle, 0);
  EXPECT_EQ(DeleteHandle(music), 0);
}

TEST_F(StartedSoundSystem, AThreeDSoundJoinsTheActiveListWhenItPlaysAndLeavesBothListsWhenDeleted) {
  Ffmpeg("-f lavfi -i 'sine=frequency=500:sample_rate=22050:duration=0.5' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  SoundLists& lists = GetSoundLists();
  for (const int kind : {kSoundLoadDecoded, kSoundLoadMemoryImage}) {
    SOUNDLOADSETTINGS settings;
    FillSoundLoadSettings(settings);
    settings.is_3d = 1;
    settings.load_kind = kind;
    const HandleValue first =
        LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image.data(), int64_t(image.size()), 1, -1);
    const HandleValue second =
        LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image.data(), int64_t(image.size()), 1, -1);
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    EXPECT_EQ(GetSoundHandle(first)->in_active_3d_list, 0);
    EXPECT_EQ(GetSoundHandle(first)->buffers[0].is_3d, 1) << kind;
    // The handle's place is given to the buffer that plays it.
    const float where[3] = {1, 2, 3};
    std::copy_n(where, 3, GetSoundHandle(first)->position_3d);
    GetSoundHandle(first)->radius_3d = 20;
    ASSERT_EQ(PlaySoundMemByType(first, kPlayLoop), 0);
    // Refers into the first handle's record, so it may be used only until that handle is deleted
    // below.
    const Sound3DValues& played = GetSoundHandle(first)->buffers[0].values_3d;
    EXPECT_TRUE(std::equal(where, where + 3, played.position)) << kind;
    EXPECT_FLOAT_EQ(played.radius, 20.0f) << kind;
    ASSERT_EQ(PlaySoundMemByType(second, kPlayLoop), 0);
    EXPECT_EQ(GetSoundHandle(first)->in_active_3d_list, 1) << kind;
    // The first sound is deleted while it loops and the second is still listed, so the walk that
    // follows would meet a dead node if deletion had not unlinked it.
    EXPECT_EQ(DeleteHandle(first), 0);
    EXPECT_EQ(ProcessActive3DSounds(), 0);  // Walks the list without the deleted sound.
    EXPECT_EQ(DeleteHandle(second), 0);
    EXPECT_EQ(ProcessActive3DSounds(), 0);
    // The first end node pointing straight at the last means an empty list, so the next load kind
    // starts with no sounds left over.
    EXPECT_EQ(lists.list_3d_first.next, &lists.list_3d_last) << kind;
  }
}

}  // namespace
}  // namespace ReZev
