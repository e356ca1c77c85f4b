#include "library/base/async_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/base/memory.h"
#include "library/base/traced_lock.h"

namespace ReZev {
namespace {

struct Record {
  int a;
  char b;
  double c;
};

TEST(ASyncJobFields, PackerAndReaderKeepTheLoadersLayout) {
  const Record record{-3, 'q', 2.5};
  int target = 0;
  const auto pack = [&](ASyncJobPacker& job) {
    job.Int(-5);
    job.Pointer(&target);
    job.WideString(nullptr);
    job.WideString(u"ab");
    job.Struct(record);
    job.Int64(0x123456789ABCDEF0);
  };
  ASyncJobPacker measure;
  pack(measure);
  // int 4, pointer 8, null text 2, "ab" 2 + 6, record 2 + its size, 64-bit value 8.
  ASSERT_EQ(measure.Size(), static_cast<int>(4 + 8 + 2 + 8 + 2 + sizeof record + 8));

  std::vector<unsigned char> area(static_cast<size_t>(measure.Size()));
  ASyncJobPacker into{area.data()};
  pack(into);
  EXPECT_EQ(into.Size(), measure.Size());

  // Read back with the layout's own functions, field by field.
  int offset = 0;
  EXPECT_EQ(UnpackASyncParamInt(area.data(), &offset), -5);
  EXPECT_EQ(UnpackASyncParamInt64(area.data(), &offset), static_cast<int64_t>(reinterpret_cast<intptr_t>(&target)));
  EXPECT_EQ(UnpackASyncParamWideString(area.data(), &offset), nullptr);
  EXPECT_EQ(std::u16string{UnpackASyncParamWideString(area.data(), &offset)}, u"ab");
  EXPECT_EQ(std::memcmp(UnpackASyncParamStruct(area.data(), &offset), &record, sizeof record), 0);
  EXPECT_EQ(UnpackASyncParamInt64(area.data(), &offset), 0x123456789ABCDEF0);

  // And with the reader, as a job does.
  ASyncLoadJob* job = MakeASyncLoadJob([](ASyncLoadJob*) {}, pack);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(std::memcmp(ASyncLoadJobParameters(job), area.data(), area.size()), 0);
  ASyncJobReader fields{job};
  EXPECT_EQ(fields.Int(), -5);
  EXPECT_EQ(fields.Pointer<int>(), &target);
  EXPECT_EQ(fields.WideString(), nullptr);
  EXPECT_EQ(std::u16string{fields.WideString()}, u"ab");
  const auto copy = fields.Struct<Record>();
  EXPECT_EQ(copy.a, -3);
  EXPECT_EQ(copy.b, 'q');
  EXPECT_EQ(copy.c, 2.5);
  EXPECT_EQ(fields.Int64(), 0x123456789ABCDEF0);
  MemFree(job);
}

constexpr int kType = kHandleTypeMask;

void Never(ASyncLoadJob*) {}

class QueueHandleASyncJobTest : public testing::Test {
 protected:
  // No loader threads: every job queued stays queued.
  void SetUp() override {
    ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
    ASSERT_EQ(InitHandleType(kType, sizeof(HANDLEHEAD), 100, nullptr, nullptr, u"Mask"), 0);
  }
  void TearDown() override {
    (void)TermHandleType(kType);                                                     // clean-up
    for (int i = 0; i < kASyncLoadJobCapacity; ++i) (void)DeleteASyncLoadJob(i, 0);  // clean-up; most are empty
    EXPECT_EQ(TermASyncLoad(), 0);
  }
  [[nodiscard]] static int CountOf(HandleValue handle) {
    const HANDLEHEAD* head = LookupHandleNoLock(handle);
    return head ? head->async_load_count : -1;
  }
};

TEST_F(QueueHandleASyncJobTest, AQueuedJobHoldsEveryHandleAndReplacesTheCallersStep) {
  const HandleValue handles[] = {CreateHandle(kType, 1, -1), CreateHandle(kType, 1, -1)};
  ASSERT_TRUE(QueueHandleASyncJob(handles, Never, [](ASyncJobPacker& job) { job.Int(7); }));
  EXPECT_EQ(GetASyncLoadJobCount(), 1);
  for (const HandleValue handle : handles) {
    EXPECT_EQ(CountOf(handle), 1);  // The job's step alone.
    EXPECT_EQ(LookupHandleNoLock(handle)->async_job_index, 0);
  }
  // Deleting one handle leaves the job to the other, and the handle waits for it; deleting the last one that
  // waits takes the job out of the queue, and both go.
  EXPECT_EQ(DeleteHandle(handles[0]), 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 1);
  EXPECT_NE(LookupHandleNoLock(handles[0]), nullptr);
  EXPECT_EQ(DeleteHandle(handles[1]), 0);
  EXPECT_EQ(GetASyncLoadJobCount(), 0);
  for (const HandleValue handle : handles) EXPECT_EQ(LookupHandleNoLock(handle), nullptr);
}

TEST_F(QueueHandleASyncJobTest, AJobThatCannotBeMadeOrQueuedClosesTheCallersStepsSoTheHandlesCanGo) {
  const HandleValue made[] = {CreateHandle(kType, 1, -1), CreateHandle(kType, 1, -1)};
  EXPECT_FALSE(QueueHandleASyncJob(made, nullptr));
  for (const HandleValue handle : made) EXPECT_EQ(CountOf(handle), 0);

  for (int i = 0; i < kASyncLoadJobCapacity; ++i) {
    ASyncLoadJob* job = AllocASyncLoadJob(0);
    job->function = Never;
    ASSERT_GE(AddASyncLoadJob(job), 0);
  }
  // A handle that was already there, with a step its caller attached.
  ASSERT_EQ(AttachHandleASyncJob(made[0], -1), 0);
  EXPECT_FALSE(QueueHandleASyncJob(made[0], Never, [](ASyncJobPacker& job) { job.WideString(u"full"); }));
  EXPECT_EQ(CountOf(made[0]), 0);
  EXPECT_EQ(LookupHandleNoLock(made[0])->async_job_index, -1);
  EXPECT_EQ(GetASyncLoadJobCount(), kASyncLoadJobCapacity);
  // Ready again, so deleting does not wait for a load that never comes.
  for (const HandleValue handle : made) EXPECT_EQ(DeleteHandle(handle), 0);
}

}  // namespace
}  // namespace ReZev
