// Sound loads queued to the loader threads: the handle comes back at once, still loading, and every operation on
// it waits for the load to end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "decoder_fixture.h"
#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/traced_lock.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "support/files.h"
#include "support/hang_guard.h"
#include "support/loader_thread.h"

namespace {

using namespace ReZev;
using sound_test::Ffmpeg;

class SoundASyncLoad : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    ASSERT_EQ(StartSoundSystem(), 0);
    // The loader is set up without its threads, so that a queued job waits until a test lets it run.
    ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
    ASSERT_EQ(SetASyncLoadEnabled(1), 0);
  }
  void TearDown() override {
    (void)SetASyncLoadEnabled(0);  // back to the library's default
    (void)EndSoundSystem();        // ends what the test started
    (void)CloseASyncLoadThreads();
    (void)TermASyncLoad();
  }
  void StartLoaderThreads() { ASSERT_EQ(StartASyncLoadThreads(2), 0); }

  /// A 440 Hz tone at 22050 Hz of the given length in seconds.
  static test::Bytes Tone(const char* name, const char* seconds) {
    Ffmpeg(std::string{"-f lavfi -i 'sine=frequency=440:sample_rate=22050:duration="} + seconds + "' -c:a pcm_s16le " +
           name);
    return test::ReadFile(name);
  }
};

TEST_F(SoundASyncLoad, AnImageLoadReturnsAtOnceAndItsHandleWaitsForTheSound) {
  const auto image = Tone("tone.wav", "1");
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  EXPECT_EQ(IsHandleASyncLoading(sound), 1);
  EXPECT_EQ(GetASyncLoadJobCount(), 1);

  StartLoaderThreads();
  EXPECT_EQ(GetSoundMemTotalSamples(sound), 22050);  // Waits for the job.
  EXPECT_EQ(IsHandleASyncLoading(sound), 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_EQ(LookupHandleNoLock(sound)->async_result, 0);
  EXPECT_EQ(GetSoundHandle(sound)->is_stream, 0);
  ASSERT_EQ(PlaySoundMemByType(sound, kPlayBackground), 0);
  EXPECT_EQ(CheckSoundMemPlaying(sound), 1);
}

TEST_F(SoundASyncLoad, FileLoadsQueueTooAndStreamsTakeTheirLoopArea) {
  (void)Tone("loop.wav", "2");
  test::WriteFile("loop_loop.txt", std::string_view{"LOOPSTART=1000\nLOOPLENGTH=2000\n"});
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.load_kind = kSoundLoadFileStream;
  const HandleValue stream = LoadSoundMemFromFileWithSettings(settings, u"loop.wav", 1, -1, 1);
  settings.load_kind = kSoundLoadDecoded;
  const HandleValue missing = LoadSoundMemFromFileWithSettings(settings, u"missing.wav", 1, -1, 1);
  ASSERT_NE(stream, -1);
  ASSERT_NE(missing, -1);  // Found missing only by the job.
  EXPECT_EQ(GetASyncLoadJobCount(), 2);

  StartLoaderThreads();
  const SOUNDHANDLE* record = GetSoundHandle(stream);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->is_stream, 1);
  EXPECT_EQ(record->sources[0].loop_start_sample, 1000);
  EXPECT_EQ(record->sources[0].loop_end_sample, 3000);
  EXPECT_EQ(GetSoundMemTotalSamples(stream), 44100);
  // The failed job deleted its handle: every operation on it fails.
  EXPECT_EQ(GetSoundHandle(missing), nullptr);
  EXPECT_EQ(CheckSoundMemPlaying(missing), -1);
  EXPECT_EQ(PlaySoundMemByType(missing, kPlayBackground), -1);
}

TEST_F(SoundASyncLoad, ADamagedImageLeavesNoHandleAndADeletedQueuedLoadNeverRuns) {
  const auto junk = test::ToBytes("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0");
  const auto image = Tone("tone.wav", "1");
  const HandleValue damaged = LoadSoundMemFromMemImage(junk.data(), int64_t(junk.size()));
  const HandleValue dropped = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(damaged, -1);
  ASSERT_NE(dropped, -1);
  EXPECT_EQ(DeleteHandle(dropped), 0);  // Takes its job out of the queue.
  EXPECT_EQ(GetASyncLoadJobCount(), 1);

  StartLoaderThreads();
  EXPECT_EQ(WaitHandleASyncLoad(damaged), -1);  // Gone once its job failed.
  EXPECT_EQ(GetSoundMemTotalSamples(damaged), -1);
  EXPECT_EQ(GetSoundMemTotalSamples(dropped), -1);
  EXPECT_TRUE(ListHandlesOfType(kHandleTypeSound).empty());
}

// A file whose full path does not fit the load's room is refused, queued or not: carried on by its relative name,
// a later change of folder would open another file.
TEST_F(SoundASyncLoad, AFileWhoseFullPathCannotBeMadeIsRefused) {
  const test::TempFolder folder;
  std::filesystem::path deep = folder.Path();
  for (int i = 0; i < 6; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(deep);
  (void)Tone("tone.wav", "1");
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  for (const int kind : {kSoundLoadDecoded, kSoundLoadFileStream}) {
    settings.load_kind = kind;
    EXPECT_EQ(LoadSoundMemFromFileWithSettings(settings, u"tone.wav", 1, -1, 1), -1) << "queued, kind " << kind;
    EXPECT_EQ(LoadSoundMemFromFileWithSettings(settings, u"tone.wav", 1, -1, 0), -1) << "at once, kind " << kind;
  }
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_TRUE(ListHandlesOfType(kHandleTypeSound).empty());
  std::filesystem::current_path(before);
}

std::atomic<bool> g_blocker_running{false};
std::atomic<bool> g_blocker_release{false};

void BlockTheWorker(ASyncLoadJob*) {
  g_blocker_running = true;
  while (!g_blocker_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SoundASyncLoad, AnOperationOnALoadingSoundRunsItsLoadAtOnceWhileEveryWorkerIsBusy) {
  const auto image = Tone("tone.wav", "1");
  g_blocker_running = g_blocker_release = false;  // What an earlier run left.
  StartLoaderThreads();                           // One worker may be awake at a time, and a job of its own keeps it.
  ASyncLoadJob* blocker = AllocASyncLoadJob(0);
  ASSERT_NE(blocker, nullptr);
  blocker->function = BlockTheWorker;
  ASSERT_GE(AddASyncLoadJob(blocker), 0);
  while (!g_blocker_running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  EXPECT_EQ(IsHandleASyncLoading(sound), 1);

  // Only lets the worker go if the sound waited for it, so that such a wait ends and fails the test.
  std::atomic<bool> released_by_watch{false};
  std::thread watch{[&] {
    for (int waited = 0; waited < 5000 && !g_blocker_release; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    released_by_watch = !g_blocker_release.exchange(true);
  }};
  EXPECT_EQ(GetSoundMemTotalSamples(sound), 22050);
  EXPECT_FALSE(g_blocker_release);  // Loaded while the worker was still held.
  EXPECT_EQ(IsHandleASyncLoading(sound), 0);
  g_blocker_release = true;
  watch.join();
  EXPECT_FALSE(released_by_watch);
  while (GetASyncLoadJobCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::atomic<bool> g_lookup_release{false};
std::atomic<bool> g_lookup_done{false};
HandleValue g_queued_sound = -1;
std::atomic<int64_t> g_samples_seen{-2};

// Once released, asks for the length of `g_queued_sound`, whose load is queued behind this job.
void MeasureAQueuedSound(ASyncLoadJob*) {
  while (!g_lookup_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_samples_seen = GetSoundMemTotalSamples(g_queued_sound);
  g_lookup_done = true;
}

TEST_F(SoundASyncLoad, AJobOnALoaderThreadThatNeedsAnotherSoundStillQueuedLoadsItFirst) {
  const auto image = Tone("tone.wav", "1");
  g_lookup_release = g_lookup_done = false;
  g_samples_seen = -2;
  StartLoaderThreads();  // One worker may be awake at a time, and this job keeps it.
  ASyncLoadJob* measuring = AllocASyncLoadJob(0);
  ASSERT_NE(measuring, nullptr);
  measuring->function = MeasureAQueuedSound;
  ASSERT_GE(AddASyncLoadJob(measuring), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // Let the worker take it.
  g_queued_sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(g_queued_sound, -1);
  EXPECT_EQ(IsHandleASyncLoading(g_queued_sound), 1);
  g_lookup_release = true;
  // The main thread only serves its queue, so that the sound's load is not run from here.
  for (int waited = 0; waited < 5000 && !g_lookup_done; ++waited) {
    (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(g_lookup_done) << "the job waited for a load that nobody else runs";
  EXPECT_EQ(GetSoundMemTotalSamples(g_queued_sound), 22050);  // Runs the load here when the job did not.
  while (!g_lookup_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_samples_seen, 22050);
  while (GetASyncLoadJobCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SoundASyncLoad, WithoutLoaderThreadsAnOperationLoadsTheSoundOnTheCallingThread) {
  const auto image = Tone("tone.wav", "1");
  const HandleValue sound = LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  EXPECT_EQ(IsHandleASyncLoading(sound), 1);
  {
    const test::HangGuard guard{std::chrono::seconds(20), "a sound operation with no loader thread"};
    EXPECT_EQ(GetSoundMemTotalSamples(sound), 22050);  // The job looks its own handle up as it loads.
  }
  EXPECT_EQ(IsHandleASyncLoading(sound), 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  EXPECT_EQ(IsASyncLoadThread(), 0);
}

std::atomic<bool> g_job_done{false};
HandleValue g_loaded_in_job = -1;
int g_loading_in_job = -1;
test::Bytes g_job_image;

void LoadInsideAJob(ASyncLoadJob*) {
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  const HandleValue sound =
      LoadSoundMemFromMemImageWithSettings(settings, 1, -1, g_job_image.data(), int64_t(g_job_image.size()), 1, -1, 1);
  g_loading_in_job = IsHandleASyncLoading(sound);
  g_loaded_in_job = sound;
  g_job_done = true;
}

TEST_F(SoundASyncLoad, ALoadMadeInsideAJobRunsThereAndThen) {
  g_job_image = Tone("tone.wav", "0.1");
  g_job_done = false;  // What an earlier run left.
  g_loaded_in_job = g_loading_in_job = -1;
  (void)TermASyncLoad();  // The helper sets the loader up itself.
  ASSERT_TRUE(test::RunOnALoaderThread(LoadInsideAJob, g_job_done));
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_NE(g_loaded_in_job, -1);
  EXPECT_EQ(g_loading_in_job, 0);  // Loaded before the call returned, with nothing queued.
  EXPECT_EQ(GetSoundMemTotalSamples(g_loaded_in_job), 2205);
}

}  // namespace
