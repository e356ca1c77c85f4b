/*
 * Drives sound buffers through the fixture's software mixing (creation, positions, locks,
 * duplication, volume, rate and 3D values), then the plain functions that turn a listener's view
 * of a sound or a set of channel volumes into one volume and one pan. Buffer calls return 0 when
 * they act and -1 when they refuse, so several tests read the fields again after a refusal to show
 * that nothing moved. SoundOutput() is state shared by the whole process. A test that points its
 * device at a local variable has to set it back to null before that local goes out of scope.
 */
#include "library/sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_platform_buffer.h"
#include "mixer_fixture.h"

namespace ReZev::test_sound {
namespace {

using SoundBuffer = SoftwareMixing;

// Positions go in as bytes and are kept as frames. Byte 8 of 4-byte frames becomes base_position
// 2, while byte 12 is one past the last frame and is refused.
TEST_F(SoundBuffer, PositionMustLieInsideTheData) {
  SOUNDBUFFER& buffer = Buffer(Pcm(2, 16, 44100), Samples16({1, 2, 3, 4, 5, 6}));  // Three frames of 4 bytes.
  EXPECT_EQ(buffer.length, 3);
  EXPECT_EQ(SetSndBufPosition(&buffer, 12), -1);
  EXPECT_EQ(SetSndBufPosition(&buffer, 8), 0);
  EXPECT_EQ(buffer.base_position, 2);
  // In C++ -1 / 4 truncates to 0, so a range check made on the frame number alone would let -1
  // through as frame 0. A whole frame below the start, -4, is tested as well.
  EXPECT_EQ(SetSndBufPosition(&buffer, -1), -1);
  EXPECT_EQ(SetSndBufPosition(&buffer, -4), -1);
  EXPECT_EQ(buffer.base_position, 2);

  // Both start at 99, so the 8s below can only have been written by the call: frame 2 times 4
  // bytes.
  uint32_t play = 99, write = 99;
  ASSERT_EQ(GetSndBufPosition(&buffer, &play, &write), 0);
  EXPECT_EQ(play, 8u);
  EXPECT_EQ(write, 8u);
}

TEST_F(SoundBuffer, PlayPositionFollowsThePlayedFramesClockAtTheBuffersOwnRate) {
  std::vector<std::byte> data(1000 * 2);
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 22050), data);  // Half the output rate.
  // The address of this local serves as the open device.
  int device = 0;
  SoundOutput().state.device = &device;
  SoundOutput().clock->frames = 0;
  struct Case {
    int loop;
    uint64_t played;    // Output frames.
    uint32_t expected;  // Bytes.
  };
  // Output frames are halved to reach the buffer's 22050 Hz, then doubled into bytes. 200 played
  // gives frame 100, byte 200. 2400 gives frame 1200 of 1000: without a loop it is held at the
  // end, byte 2000, and with one it wraps to frame 200, byte 400. 4001 gives 2000 whole frames,
  // exactly two rounds, so byte 0.
  for (const auto& [loop, played, expected] :
       {Case{0, 200, 200}, Case{0, 2400, 2000}, Case{1, 2400, 400}, Case{1, 4001, 0}}) {
    ASSERT_EQ(SetSndBufPosition(&buffer, 0), 0);
    ASSERT_EQ(PlaySndBuf(&buffer, loop), 0);
    SoundOutput().clock->frames = played;
    uint32_t play = 0, write = 0;
    ASSERT_EQ(GetSndBufPosition(&buffer, &play, &write), 0);
    EXPECT_EQ(play, expected) << loop << '/' << played;
    // Nothing is mixed in this test, so the write position stays where it was set while the play
    // position moves with the clock.
    EXPECT_EQ(write, 0u);
    EXPECT_EQ(StopSndBuf(&buffer, 0), 0);
    // The clock returns to 0 before the next case calls PlaySndBuf, so that the case's played
    // count is measured from zero.
    SoundOutput().clock->frames = 0;
  }
  // At another rate the clock says nothing about the buffer: the mixer's own position counts.
  EXPECT_EQ(SetSndBufFrequency(&buffer, 30000), 0);
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  // Had the clock been used, 500 frames would have moved the report away from 0.
  SoundOutput().clock->frames = 500;
  uint32_t play = 1;
  // The write pointer may be null when the caller wants the play position alone.
  EXPECT_EQ(GetSndBufPosition(&buffer, &play, nullptr), 0);
  EXPECT_EQ(play, 0u);
  // Back to the data's own rate: the report still comes from the mixer's position, not from the clock.
  EXPECT_EQ(StopSndBuf(&buffer, 0), 0);
  EXPECT_EQ(SetSndBufFrequency(&buffer, 0), 0);
  ASSERT_EQ(SetSndBufPosition(&buffer, 100), 0);
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  // Following the clock would add 450 buffer frames, 900 bytes, to the start at byte 100. The
  // expected 100 shows that it is not consulted.
  SoundOutput().clock->frames = 900;
  EXPECT_EQ(GetSndBufPosition(&buffer, &play, nullptr), 0);
  EXPECT_EQ(play, 100u);
  SoundOutput().state.device = nullptr;
}

TEST_F(SoundBuffer, LockRunningPastTheEndWrapsToTheStart) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({0, 0, 0, 0, 0, 0, 0, 0}));  // 16 bytes.
  void *first = nullptr, *second = nullptr;
  uint32_t first_length = 0, second_length = 0;
  // Byte 12 plus 8 ends at 20, which is 4 past the 16 bytes, so the range splits into 4 bytes at
  // offset 12 and 4 at offset 0.
  ASSERT_EQ(LockSndBuf(&buffer, 12, 8, &first, &first_length, &second, &second_length), 0);
  auto* data = static_cast<std::byte*>(buffer.samples->data);
  EXPECT_EQ(first, data + 12);
  EXPECT_EQ(first_length, 4u);
  EXPECT_EQ(second, data);
  EXPECT_EQ(second_length, 4u);

  // This range ends at byte 12 and needs no second part. The second pointer still holds the value
  // of the lock before, so the null below shows that the call clears it.
  ASSERT_EQ(LockSndBuf(&buffer, 4, 8, &first, &first_length, &second, &second_length), 0);
  EXPECT_EQ(first_length, 8u);
  EXPECT_EQ(second, nullptr);
  // Ranges that would hand out memory outside the data.
  EXPECT_EQ(LockSndBuf(&buffer, 16, 2, &first, &first_length, &second, &second_length), -1);
  // A length above the whole data is refused even from offset 0, since the wrapped part would
  // overlap the first.
  EXPECT_EQ(LockSndBuf(&buffer, 0, 18, &first, &first_length, &second, &second_length), -1);
}

TEST_F(SoundBuffer, DuplicatesShareOneBlockThatOutlivesAllButTheLastOfThem) {
  SOUNDBUFFER& original = Buffer(Pcm(1, 16, 44100), Samples16({3, 3, 3, 3}));
  // Volume and pan are set before the duplication and away from 0, so that finding them in the
  // copy proves they were carried over.
  EXPECT_EQ(SetSndBufVolume(&original, -600), 0);
  EXPECT_EQ(SetSndBufPan(&original, 600), 0);
  SOUNDBUFFER& copy = buffers_.emplace_back();
  ASSERT_EQ(DuplicateSndBuf(&copy, &original, 0), 0);
  // The duplicate points at the same block, with no copy of the samples, and the block counts its
  // holders: 2 now, 1 after the original is released.
  EXPECT_EQ(copy.samples, original.samples);
  EXPECT_EQ(copy.samples->reference_count, 2);
  EXPECT_EQ(copy.channel_volumes[0], -600);
  EXPECT_EQ(copy.pan, 600);
  EXPECT_EQ(CreateSndBuf(&copy, 8, &copy.format, nullptr, 0), -1);  // Already valid.

  // Releasing makes the original invalid, which is why the query after it returns -1, and takes
  // one reference from the block without freeing it.
  ASSERT_EQ(ReleaseSndBuf(&original), 0);
  EXPECT_EQ(IsSndBufPlaying(&original), -1);
  EXPECT_EQ(copy.samples->reference_count, 1);
  EXPECT_EQ(PlaySndBuf(&copy, 0), 0);
  EXPECT_EQ(Mix16(1)[0], 3);  // The copy still plays its data once the original has let go of it.
}

TEST_F(SoundBuffer, VolumeAndPanBecomeGainAndPanFactor) {
  struct Case {
    int32_t value;
    float expected;
  };
  // Volumes are hundredths of a decibel, so the gain is 10^(volume / 2000): -600 gives 10^-0.3 =
  // 0.501187 and -2000 gives 0.1. At -10000 the gain is expected to be 0.
  for (const auto& [volume, gain] : {Case{0, 1.0f}, Case{-600, 0.501187f}, Case{-10000, 0.0f}, Case{-2000, 0.1f}}) {
    EXPECT_NEAR(SoundGainFromVolume(volume), gain, 1e-5) << volume;
  }
  // One step above the floor the formula still holds, with a gain of about 0.00001, so the cut to
  // silence must not begin before -10000.
  EXPECT_GT(SoundGainFromVolume(-9999), 0.0f);
  EXPECT_GT(SoundGainFromVolume(500), 1.0f);  // Above 0 amplifies.
  // The factor is 1 minus the gain of -|pan|, with the sign of the pan: 600 gives 1 - 0.501187 =
  // 0.498813 and -2000 gives -(1 - 0.1) = -0.9.
  for (const auto& [pan, factor] :
       {Case{0, 0.0f}, Case{600, 0.498813f}, Case{-2000, -0.9f}, Case{10000, 1.0f}, Case{-10000, -1.0f}}) {
    EXPECT_NEAR(SoundPanFactorFromPan(pan), factor, 1e-5) << pan;
  }
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({1}));
  // A pan out of range is not an error: the call succeeds and 20000 is stored as 10000.
  EXPECT_EQ(SetSndBufPan(&buffer, 20000), 0);
  int32_t pan = 0;
  EXPECT_EQ(GetSndBufPan(&buffer, &pan), 0);
  EXPECT_EQ(pan, 10000);
  // Channels run from 0 to 7, so 8 and -1 are the nearest indexes outside.
  EXPECT_EQ(SetSndBufChannelVolume(&buffer, 8, 0), -1);
  EXPECT_EQ(SetSndBufChannelVolume(&buffer, -1, 0), -1);
}

TEST_F(SoundBuffer, FrequencyZeroGoesBackToTheDataRate) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({1, 2, 3, 4}));
  int32_t hz = 0;
  EXPECT_EQ(GetSndBufFrequency(&buffer, &hz), 0);
  EXPECT_EQ(hz, 44100);
  EXPECT_EQ(SetSndBufFrequency(&buffer, 22050), 0);
  EXPECT_EQ(GetSndBufFrequency(&buffer, &hz), 0);
  EXPECT_EQ(hz, 22050);
  EXPECT_EQ(buffer.resampling, 1);
  // Zero is stored as -1, meaning no rate of its own, and GetSndBufFrequency then answers with the
  // 44100 of the data's format.
  EXPECT_EQ(SetSndBufFrequency(&buffer, 0), 0);
  EXPECT_EQ(GetSndBufFrequency(&buffer, &hz), 0);
  EXPECT_EQ(hz, 44100);
  EXPECT_EQ(buffer.frequency, -1);
  EXPECT_EQ(buffer.resampling, 0);  // No fraction left, so the direct path takes over again.
}

TEST_F(SoundBuffer, InvalidBuffersAndThe3DOperationsOfPlainOnesAreRefused) {
  SOUNDBUFFER invalid{};
  uint32_t play, write;
  EXPECT_EQ(PlaySndBuf(&invalid, 0), -1);
  EXPECT_EQ(GetSndBufPosition(&invalid, &play, &write), -1);
  EXPECT_EQ(IsSndBufPlaying(&invalid), -1);
  const float where[3] = {1, 2, 3};
  EXPECT_EQ(SetSndBuf3DPosition(&invalid, where), -1);
  EXPECT_EQ(RefreshSndBuf3D(&invalid, 1), -1);
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({1}));
  EXPECT_EQ(buffer.is_3d, 0);
  // This buffer is valid, so the refusals here come from is_3d being 0.
  EXPECT_EQ(SetSndBuf3DPosition(&buffer, where), -1);
  EXPECT_EQ(SetSndBuf3DVelocity(&buffer, where), -1);
  EXPECT_EQ(SetSndBuf3DRadius(&buffer, 3), -1);
  EXPECT_EQ(RefreshSndBuf3D(&buffer, 1), -1);
}

TEST_F(SoundBuffer, A3DBufferKeepsItsValuesAndHandsThemToItsDuplicates) {
  const WAVEFORMATEX format = Pcm(1, 16, 44100);
  SOUNDBUFFER& buffer = buffers_.emplace_back();
  // The last argument asks for a 3D buffer. It starts at the origin, facing along +z with +y as
  // its top, and with a radius of 14.
  ASSERT_EQ(CreateSndBuf(&buffer, 8, &format, nullptr, 1), 0);
  EXPECT_EQ(buffer.is_3d, 1);
  EXPECT_EQ(buffer.dirty_3d, 1);  // Nothing has been handed on yet.
  const Sound3DValues& values = buffer.values_3d;
  const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0}, origin[3] = {0, 0, 0};
  EXPECT_TRUE(std::equal(front, front + 3, values.front));
  EXPECT_TRUE(std::equal(top, top + 3, values.top));
  EXPECT_TRUE(std::equal(origin, origin + 3, values.position));
  EXPECT_FLOAT_EQ(values.radius, 14.0f);

  // A refresh clears dirty_3d. It has to run before the setter checks below, or a flag left over
  // from creation would pass for one they had set.
  EXPECT_EQ(RefreshSndBuf3D(&buffer, 0), 0);
  EXPECT_EQ(buffer.dirty_3d, 0);
  const float where[3] = {1, 2, 3}, nudged[3] = {1.0009f, 1.9991f, 3.0009f}, moving[3] = {0, -4, 0.5f};
  EXPECT_EQ(SetSndBuf3DPosition(&buffer, where), 0);
  EXPECT_EQ(buffer.dirty_3d, 1);  // Stopped, so it waits for the next refresh.
  EXPECT_TRUE(std::equal(where, where + 3, values.position));
  EXPECT_EQ(RefreshSndBuf3D(&buffer, 0), 0);
  EXPECT_EQ(SetSndBuf3DPosition(&buffer, nudged), 0);  // Under 0.001 in every component: no change.
  EXPECT_TRUE(std::equal(where, where + 3, values.position));
  EXPECT_EQ(buffer.dirty_3d, 0);
  EXPECT_EQ(SetSndBuf3DVelocity(&buffer, moving), 0);
  EXPECT_EQ(SetSndBuf3DRadius(&buffer, 30), 0);
  EXPECT_TRUE(std::equal(moving, moving + 3, values.velocity));
  EXPECT_FLOAT_EQ(values.radius, 30.0f);
  // Comparisons with NaN are false, so the threshold has to be written as "skip when the
  // difference is small". Written as "store when it is large", it would drop a NaN without a
  // trace.
  const float lost[3] = {NAN, 2, 3};
  EXPECT_EQ(SetSndBuf3DPosition(&buffer, lost), 0);  // No number never hides behind the threshold.
  EXPECT_TRUE(std::isnan(values.position[0]));
  // The difference from a stored NaN is NaN too, so this position is stored again. Without it the
  // duplicate below would inherit the NaN.
  EXPECT_EQ(SetSndBuf3DPosition(&buffer, where), 0);

  // The reference buffer points into buffers_ and is used after this second emplace_back, so the
  // container must not move its elements as it grows.
  SOUNDBUFFER& copy = buffers_.emplace_back();
  ASSERT_EQ(DuplicateSndBuf(&copy, &buffer, 1), 0);
  EXPECT_EQ(copy.is_3d, 1);
  EXPECT_TRUE(std::equal(where, where + 3, copy.values_3d.position));
  EXPECT_TRUE(std::equal(moving, moving + 3, copy.values_3d.velocity));
  EXPECT_FLOAT_EQ(copy.values_3d.radius, 30.0f);
  // Playing, a change is taken at once; the software mixer has no emitter, so that is all it asks.
  ASSERT_EQ(PlaySndBuf(&copy, 1), 0);
  EXPECT_EQ(SetSndBuf3DPosition(&copy, moving), 0);
  EXPECT_EQ(copy.dirty_3d, 0);
}

TEST_F(SoundBuffer, SampleBlocksAreAlignedAndKeepTheSecondRegionApart) {
  SoundSampleBlock* block = AllocSoundSampleBlock(100, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block->second) % 16, 0u);
  // With both addresses on multiples of 16, the second region starts at least 112 bytes after the
  // first, the next multiple above 100.
  EXPECT_GE(static_cast<std::byte*>(block->second), static_cast<std::byte*>(block->data) + 100);
  // A new block already holds one reference. This raises it to 2 and the release after it brings
  // it back to 1, so the count can still be read. The last release gives the block up, and it must
  // not be touched afterwards.
  RetainSoundSampleBlock(block);
  ReleaseSoundSampleBlock(block);
  EXPECT_EQ(block->reference_count, 1);
  ReleaseSoundSampleBlock(block);
}

TEST_F(SoundBuffer, ActiveThreeDimensionalSoundsLeaveAtTheFirstStepWhenMixingInSoftware) {
  auto first = std::make_unique<SOUNDHANDLE>();
  auto second = std::make_unique<SOUNDHANDLE>();
  first->buffer_count = 1;
  second->buffer_count = 0;
  EXPECT_EQ(ProcessActive3DSounds(), -1);  // No output yet.
  // Joining works before there is an output, although the step itself returns -1 until a device is
  // set.
  EXPECT_EQ(JoinActive3DSounds(first.get()), 0);
  EXPECT_EQ(JoinActive3DSounds(second.get()), 0);
  EXPECT_EQ(JoinActive3DSounds(first.get()), 0);  // Listed once.
  EXPECT_EQ(first->in_active_3d_list, 1);

  int device = 0;
  SoundOutput().state.device = &device;
  // One step takes both sounds off the list, the one with a buffer and the one without.
  EXPECT_EQ(ProcessActive3DSounds(), 0);
  EXPECT_EQ(first->in_active_3d_list, 0);
  EXPECT_EQ(second->in_active_3d_list, 0);
  // Leaving when no longer listed is accepted and returns 0.
  EXPECT_EQ(LeaveActive3DSounds(first.get()), 0);
  SoundOutput().state.device = nullptr;
}

TEST(SystemMixed3D, TheListenerHearsASoundByItsDistanceItsConeAndItsSide) {
  // The listener is shared state, so it is put back to its defaults before the expected values are
  // worked out.
  ResetSound3DListener();
  const Sound3DListener& listener = GetSound3DListener();
  // Half way to a radius of 14; the cone is full ahead, 0.75 behind, and 1 - 0.25 / 6 to the side (twice the
  // angle from the front, pi, lies a sixth of the way from 5/6 pi to 11/6 pi).
  constexpr float kSide = 1.0f - 0.25f / 6;
  // The level is 1 - distance / radius times the cone, and the pan is x / distance. For {3, 0, 4}
  // and radius 10 the distance is 5, giving level 0.5 and pan 3 / 5 = 0.6. Directly to the side
  // the pan is 0.8, not 1. Straight behind gives 0.5 x 0.75 = 0.375. Past the radius nothing is
  // heard. At distance 0 there is no direction, so the cone counts as sideways and the pan as 0. A
  // NaN position or radius gives silence, so that no NaN reaches the mixer.
  struct Case {
    float x, y, z, radius, attenuation, pan;
  };
  const Case cases[] = {
      {0, 0, 7, 14, 0.5f, 0},
      {0, 0, -7, 14, 0.375f, 0},
      {7, 0, 0, 14, 0.5f * kSide, 0.8f},
      {-7, 0, 0, 14, 0.5f * kSide, -0.8f},
      {3, 0, 4, 10, 0.5f, 0.6f},
      {0, 0, 20, 14, 0, 0},
      {0, 0, 0, 14, kSide, 0},
      {NAN, 0, 0, 14, 0, 0},
      {0, 0, 7, NAN, 0, 0},
  };
  for (const auto& [x, y, z, radius, attenuation, pan] : cases) {
    const float position[3] = {x, y, z};
    const Sound3DEffect heard = Sound3DEffectFor(position, radius, listener);
    EXPECT_NEAR(heard.attenuation, attenuation, 1e-5) << x << ',' << y << ',' << z << " r" << radius;
    EXPECT_NEAR(heard.pan, pan, 1e-5) << x << ',' << y << ',' << z << " r" << radius;
  }
}

TEST(SystemMixed3D, TheHeardLevelScalesChannelZerosVolumeAndKeepsTheBuffersOwnPan) {
  // The heard level is added in hundredths of a decibel: -600 - 602 = -1202. A sound on the right
  // costs nothing more, and one on the left lowers the volume again, while the pan stays the
  // buffer's own. Limits apply after the sum: 2147483647 less 602 is still far above 0 and ends at
  // 0, where limiting first would give -602. An attenuation of 0 has no finite logarithm and goes
  // to the floor, -10000.
  struct Case {
    int32_t volume, pan;
    float attenuation, side;
    int32_t expected_volume, expected_pan;
  };
  // 20 log10(0.5) x 100 = -602.06; half again on the left side gives -1204.12.
  const Case cases[] = {
      {0, 0, 0.5f, 0, -602, 0},       {0, 0, 0.5f, 0.5f, -602, 0},       {0, 0, 0.5f, -0.5f, -1204, 0},
      {0, 0, 0, 0, -10000, 0},        {-2000, 5000, 1, 0, -2000, 5000},  {-600, 0, 0.5f, 0, -1202, 0},
      {2147483647, 0, 0.5f, 0, 0, 0}, {-2147483647, 0, 1, 0, -10000, 0},
  };
  for (const auto& [volume, pan, attenuation, side, expected_volume, expected_pan] : cases) {
    const int32_t volumes[8] = {volume, volume, volume, volume, volume, volume, volume, volume};
    const Sound3DEffect heard{attenuation, side};
    const PlatformVolumePan level = PlatformVolumePanFor(volumes, pan, 2, &heard);
    EXPECT_EQ(level.volume, expected_volume) << volume << '/' << attenuation << '/' << side;
    EXPECT_EQ(level.pan, expected_pan) << volume << '/' << attenuation << '/' << side;
  }
  // More than two channels are not placed.
  const int32_t volumes[8] = {-300, -300, -300, -300, -300, -300, -300, -300};
  // With two channels an attenuation of 0 would give -10000, so the -300 below shows that the
  // effect is ignored for six.
  const Sound3DEffect silent{0, 0};
  EXPECT_EQ(PlatformVolumePanFor(volumes, 700, 6, &silent).volume, -300);
}

TEST(SystemMixedVolume, LeftAndRightLevelsBecomeOneVolumeAndOnePan) {
  // The result is held between -10000 and 0, so a volume of 500, which SoundGainFromVolume would
  // amplify, comes out as 0 here. Within that range volume and pan come back unchanged for one,
  // two and six channels.
  struct Case {
    int32_t volume, pan, channels, expected_volume, expected_pan;
  };
  const Case cases[] = {
      {0, 0, 2, 0, 0},
      {-10000, 0, 2, -10000, 0},
      {-2000, 5000, 2, -2000, 5000},
      {500, 0, 2, 0, 0},
      {-2000, -5000, 1, -2000, -5000},
      {-300, 7000, 6, -300, 7000},
      {-20000, 3000, 6, -10000, 3000},
  };
  for (const auto& [volume, pan, channels, expected_volume, expected_pan] : cases) {
    const int32_t volumes[8] = {volume, volume, volume, volume, volume, volume, volume, volume};
    const PlatformVolumePan level = PlatformVolumePanFor(volumes, pan, channels);
    EXPECT_EQ(level.volume, expected_volume) << volume << '/' << pan;
    EXPECT_EQ(level.pan, expected_pan) << volume << '/' << pan;
  }
}

}  // namespace
}  // namespace ReZev::test_sound
