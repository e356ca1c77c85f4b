/*
 * Exercises a media sample allocator and the samples it hands out, through their COM-style calls
 * and the result codes they give. An allocator goes from SetProperties to Commit to GetBuffer, and
 * Release sends a sample back to the free ones. Decommit turns later requests away, but finishes
 * only when the samples still out have come home. The sample tests take one buffer from a
 * committed allocator, read back what they set on it, and release it before the final decommit.
 */
#include "library/movie/media_sample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace ReZev {
namespace {

struct Allocator {
  // The fields of a request are count, size, alignment and prefix, so the default asks for two
  // unaligned buffers of 100 bytes. The sample tests rely on that 100 as the longest data length a
  // sample accepts.
  explicit Allocator(ALLOCATOR_PROPERTIES request = {2, 100, 1, 0}) {
    EXPECT_EQ(allocator.SetProperties(&request, &actual), S_OK);
  }
  // Declared before the allocator because its address goes into the allocator's constructor, and
  // members are initialised in declaration order.
  HRESULT result = S_OK;
  D_CMemAllocator allocator{nullptr, &result};
  ALLOCATOR_PROPERTIES actual{};
};

// The alignment applies to prefix plus size, and the prefix is then taken off again. With
// alignment 16, 1000 + 0 rounds up to 1008, while 1000 + 8 is already 63 x 16 and so 1000 is
// granted unchanged. INT32_MAX would round up to 2147483648, one more than an int32_t holds.
TEST(MemAllocator, SizesRoundSoThatSizeAndPrefixAreAligned) {
  struct Case {
    int32_t size, prefix, alignment;
    HRESULT result;
    int32_t granted;
  };
  const int32_t granularity_bit = static_cast<int32_t>(AllocationGranularity());
  const Case cases[] = {
      {1000, 0, 16, S_OK, 1008},
      {1000, 8, 16, S_OK, 1000},
      {1, 0, 1, S_OK, 1},
      {1000, 0, 0, VFW_E_BADALIGN, 0},
      {1000, 0, granularity_bit + 1, VFW_E_BADALIGN, 0},
      {INT32_MAX, 0, 16, E_OUTOFMEMORY, 0},  // Rounding past what a size can hold.
  };
  for (const auto& c : cases) {
    HRESULT result = S_OK;
    D_CMemAllocator allocator{nullptr, &result};
    // The order here differs from that of Case: alignment comes before prefix. The zeroed actual
    // lets the refused rows expect 0 as their granted size.
    ALLOCATOR_PROPERTIES request{3, c.size, c.alignment, c.prefix}, actual{};
    EXPECT_EQ(allocator.SetProperties(&request, &actual), c.result) << c.size << '/' << c.prefix << '/' << c.alignment;
    EXPECT_EQ(actual.cbBuffer, c.granted);
  }
}

TEST(MemAllocator, ABlockTooLargeForCountTimesSizeFailsToCommit) {
  // The request itself is accepted, since the helper expects S_OK from SetProperties. Only Commit
  // needs count times size as one block, here close to 2^62 bytes.
  Allocator big{{INT32_MAX, INT32_MAX - 64, 1, 0}};
  EXPECT_EQ(big.allocator.Commit(), E_OUTOFMEMORY);
  D_IMediaSample* sample = nullptr;
  // The failed commit leaves the allocator uncommitted, so this call returns an error at once
  // although it did not ask for no waiting.
  EXPECT_EQ(big.allocator.GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}

TEST(MemAllocator, BuffersAreAlignedPiecesAndComeBackOnRelease) {
  // 8 + 1000 is a multiple of 16, so the size stays 1000 and one piece, prefix included, takes
  // 1008 bytes.
  Allocator a{{3, 1000, 16, 8}};
  ASSERT_EQ(a.allocator.Commit(), S_OK);
  // The properties cannot change while the allocator is committed, not even to a smaller size.
  ALLOCATOR_PROPERTIES request{3, 10, 16, 0}, actual{};
  EXPECT_EQ(a.allocator.SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);
  D_IMediaSample* samples[3] = {};
  for (auto*& sample : samples) ASSERT_EQ(a.allocator.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  for (auto* sample : samples) {
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    // The 16-byte boundary lies at the start of the prefix, so the data pointer is 8 past it.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(bytes) + 0) % 16, 8u) << "the prefix sits in front of an aligned block";
    EXPECT_EQ(sample->GetSize(), 1000);
    std::memset(bytes - 8, 0xAB, 1008);  // Prefix and buffer are ours to write.
  }
  int32_t free_count = -1;
  EXPECT_TRUE(Succeeded(a.allocator.GetFreeCount(&free_count)));
  EXPECT_EQ(free_count, 0);
  D_IMediaSample* none = nullptr;
  // With the three buffers out, a call without AM_GBF_NOWAIT would block here for good.
  EXPECT_EQ(a.allocator.GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  // The extra reference shows that a sample goes back only at its last release: the count goes 1,
  // 2, 1, and the loop below takes it to 0.
  samples[0]->AddRef();
  EXPECT_EQ(samples[0]->Release(), 1u);
  for (auto* sample : samples) sample->Release();
  EXPECT_TRUE(Succeeded(a.allocator.GetFreeCount(&free_count)));
  EXPECT_EQ(free_count, 3);
  EXPECT_EQ(a.allocator.Decommit(), S_OK);
}

TEST(MemAllocator, AWaiterWakesForAReleasedSampleAndFailsOnDecommit) {
  Allocator a{{1, 64, 1, 0}};
  ASSERT_EQ(a.allocator.Commit(), S_OK);
  D_IMediaSample* held = nullptr;
  ASSERT_EQ(a.allocator.GetBuffer(&held, nullptr, nullptr, 0), S_OK);
  // A stale waiter from a no-wait call leaves one extra wake-up; the next waiter still gets the sample.
  D_IMediaSample* none = nullptr;
  EXPECT_EQ(a.allocator.GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

  // Starts at a value that neither check below expects, so a result that was never stored shows
  // up.
  std::atomic<HRESULT> waited{1};
  D_IMediaSample* got = nullptr;
  std::thread waiter{[&] { waited = a.allocator.GetBuffer(&got, nullptr, nullptr, 0); }};
  // The release may come before or after the waiter has begun to wait; both orders must give it
  // the sample.
  held->Release();
  waiter.join();
  EXPECT_EQ(waited, S_OK);
  // Fatal because got is dereferenced below. It stands after the join, since returning with a
  // joinable std::thread would terminate the program.
  ASSERT_NE(got, nullptr);

  // Whether the second caller is parked or not yet there, a decommit turns it away without a hang.
  std::thread blocked{[&] { waited = a.allocator.GetBuffer(&none, nullptr, nullptr, 0); }};
  (void)a.allocator.Decommit();  // Teardown; what the test checks is checked above.
  blocked.join();
  // The only buffer is still held through got, so the blocked call can end in no other way than by
  // the decommit.
  EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
  got->Release();  // The pending decommit completes with the last sample home.
  int32_t free_count = 0;
  EXPECT_TRUE(Succeeded(a.allocator.GetFreeCount(&free_count)));
  EXPECT_EQ(free_count, 1);
  EXPECT_EQ(a.allocator.Commit(), S_OK);
  (void)a.allocator.Decommit();  // Teardown; what the test checks is checked above.
}

/// Counts the returns it hears of and the references it is given.
struct ReleaseListener final : D_IMemAllocatorNotifyCallbackTemp {
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++references); }
  // Does not delete at zero, because the listener lives on the test's stack.
  uint32_t Release() override { return static_cast<uint32_t>(--references); }
  HRESULT NotifyRelease() override {
    ++returns;
    return S_OK;
  }
  // Starts at 0 rather than 1, so the value is exactly the number of references the allocator
  // holds.
  std::atomic<int> references{0};
  std::atomic<int> returns{0};
};

TEST(MemAllocator, TheListenerHearsEachReturnAndACommitCancelsAPendingDecommit) {
  Allocator plain;
  // Starts non-null so that the check below proves the refused query cleared it.
  void* callback = &plain;
  EXPECT_EQ(plain.allocator.QueryInterface(IID_IMemAllocatorCallbackTemp, &callback), E_NOINTERFACE);
  EXPECT_EQ(callback, nullptr);

  HRESULT result = S_OK;
  D_CMemAllocator allocator{nullptr, &result, true, true};
  ASSERT_EQ(allocator.QueryInterface(IID_IMemAllocatorCallbackTemp, &callback), S_OK);
  ALLOCATOR_PROPERTIES request{2, 64, 1, 0}, actual{};
  ASSERT_EQ(allocator.SetProperties(&request, &actual), S_OK);
  ReleaseListener listener;
  ASSERT_EQ(allocator.SetNotify(&listener), S_OK);
  EXPECT_EQ(listener.references, 1);

  ASSERT_EQ(allocator.Commit(), S_OK);
  D_IMediaSample* first = nullptr;
  D_IMediaSample* second = nullptr;
  ASSERT_EQ(allocator.GetBuffer(&first, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator.GetBuffer(&second, nullptr, nullptr, 0), S_OK);
  ASSERT_EQ(allocator.Decommit(), S_OK);  // Pending: both samples are out.
  D_IMediaSample* none = nullptr;
  EXPECT_EQ(allocator.GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
  // This sample returns while the decommit is pending. The listener hears of it, but the other
  // sample is still out, so the decommit cannot complete.
  first->Release();
  EXPECT_EQ(listener.returns, 1);
  ASSERT_EQ(allocator.Commit(), S_OK);
  D_IMediaSample* again = nullptr;
  ASSERT_EQ(allocator.GetBuffer(&again, nullptr, nullptr, AM_GBF_NOWAIT), S_OK) << "the buffers were kept";
  // Only the first sample had come back, so it is the only one the cancelled decommit can hand out
  // again.
  EXPECT_EQ(again, first);
  again->Release();
  second->Release();
  EXPECT_EQ(listener.returns, 3);
  int32_t free_count = 0;
  EXPECT_TRUE(Succeeded(allocator.GetFreeCount(&free_count)));
  EXPECT_EQ(free_count, 2);

  // The listener is declared after the allocator and is destroyed before it, so it has to be taken
  // off here.
  ASSERT_EQ(allocator.SetNotify(nullptr), S_OK);
  EXPECT_EQ(listener.references, 0);
  ASSERT_EQ(allocator.Decommit(), S_OK);
}

TEST(MediaSample, TimesFlagsAndLengths) {
  Allocator a;
  ASSERT_EQ(a.allocator.Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(a.allocator.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);

  REFERENCE_TIME start = 0, end = 0;
  EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME at = 500;
  sample->SetTime(&at, nullptr);
  // Without a stop time the call still succeeds, with a code of its own, and reports start + 1 as
  // the end: 500 gives 501.
  EXPECT_EQ(sample->GetTime(&start, &end), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(end, 501);
  REFERENCE_TIME until = 900;
  sample->SetTime(&at, &until);
  EXPECT_EQ(sample->GetTime(&start, &end), S_OK);
  EXPECT_EQ(end, 900);

  int64_t media_start = 0, media_end = 0;
  EXPECT_EQ(sample->GetMediaTime(&media_start, &media_end), VFW_E_MEDIA_TIME_NOT_SET);
  int64_t from = 10, to = 25;
  sample->SetMediaTime(&from, &to);
  EXPECT_EQ(sample->GetMediaTime(&media_start, &media_end), S_OK);
  EXPECT_EQ(media_end, 25);

  EXPECT_EQ(sample->SetActualDataLength(100), S_OK);
  EXPECT_EQ(sample->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
  EXPECT_EQ(sample->SetActualDataLength(-1), E_INVALIDARG);
  // The two refused lengths left the stored one as it was.
  EXPECT_EQ(sample->GetActualDataLength(), 100);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  sample->SetSyncPoint(1);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  sample->Release();
  (void)a.allocator.Decommit();  // Teardown; what the test checks is checked above.
}

// The end of a start-only time is the next tick and a media end is the start plus a 32-bit offset: at the ends of
// the 64-bit range the sums are held there, and the offset is the low 32 bits of a distance that wraps.
TEST(MediaSample, TimesAtTheEndsOfTheRangeHoldTheirEnds) {
  Allocator a;
  ASSERT_EQ(a.allocator.Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(a.allocator.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  REFERENCE_TIME at = INT64_MAX, start = 0, end = 0;
  sample->SetTime(&at, nullptr);
  EXPECT_EQ(sample->GetTime(&start, &end), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(end, INT64_MAX);

  struct Case {
    int64_t from, to, end;
  };
  // The second row's distance is 10 - 2^32, whose low 32 bits are 10, and the start plus 10 is
  // held at INT64_MAX. In the third, INT64_MAX - INT64_MIN wraps to -1, and the start minus 1 is
  // held at INT64_MIN. The last has distance 15, and -7 + 15 gives 8 with nothing held.
  const Case cases[] = {
      {INT64_MAX - 5, INT64_MAX, INT64_MAX},
      {INT64_MAX, INT64_MAX - (int64_t{1} << 32) + 10, INT64_MAX},  // offset 10 past the top
      {INT64_MIN, INT64_MAX, INT64_MIN},                            // offset -1 below the bottom
      {INT64_MIN + 3, INT64_MIN, INT64_MIN},
      {-7, 8, 8},
  };
  for (const auto& c : cases) {
    int64_t from = c.from, to = c.to, media_start = 0, media_end = 0;
    sample->SetMediaTime(&from, &to);
    EXPECT_EQ(sample->GetMediaTime(&media_start, &media_end), S_OK);
    EXPECT_EQ(media_start, c.from);
    EXPECT_EQ(media_end, c.end) << c.from << ' ' << c.to;
  }
  sample->Release();
  (void)a.allocator.Decommit();  // Teardown; what the test checks is checked above.
}

TEST(MediaSample, PropertiesCoverOnlyTheGivenSize) {
  Allocator a;
  ASSERT_EQ(a.allocator.Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(a.allocator.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // Goes down to the concrete class and up to the other interface, which is valid only because the
  // sample comes from this allocator. No reference is added, so only sample is released.
  auto* sample2 = static_cast<D_IMediaSample2*>(static_cast<D_CMediaSample*>(sample));
  int64_t from = 1, to = 2;
  sample->SetMediaTime(&from, &to);
  sample->SetDiscontinuity(1);

  AM_SAMPLE2_PROPERTIES p;
  // A known fill makes bytes that GetProperties leaves alone recognisable; raw[20] is the first
  // one past the 20 asked for.
  std::memset(&p, 0x5A, sizeof(p));
  ASSERT_EQ(sample2->GetProperties(20, reinterpret_cast<uint8_t*>(&p)), S_OK);
  EXPECT_EQ(p.cbData, 20u);
  EXPECT_EQ(p.dwSampleFlags, AM_SAMPLE_DATADISCONTINUITY) << "media-time valid is never written";
  const auto* raw = reinterpret_cast<const uint8_t*>(&p);
  EXPECT_EQ(raw[20], 0x5A);

  AM_SAMPLE2_PROPERTIES in{};
  in.cbData = sizeof(in);
  in.dwSampleFlags = AM_SAMPLE_ENDOFSTREAM;
  EXPECT_EQ(sample2->SetProperties(sizeof(in), reinterpret_cast<uint8_t*>(&in)), E_INVALIDARG);
  // The flags say which fields count: start, stop and media type. Media-time valid is left out on
  // purpose, so the times set earlier must survive.
  in.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED;
  in.tStart = 7;
  in.tStop = 9;
  in.lActual = 50;
  AM_MEDIA_TYPE type;
  InitMediaType(type);
  type.majortype = FORMAT_WaveFormatEx;
  in.pMediaType = &type;
  ASSERT_EQ(sample2->SetProperties(sizeof(in), reinterpret_cast<uint8_t*>(&in)), S_OK);
  REFERENCE_TIME start = 0, end = 0;
  EXPECT_EQ(sample->GetTime(&start, &end), S_OK);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(sample->GetActualDataLength(), 50);
  AM_MEDIA_TYPE* got = nullptr;
  ASSERT_EQ(sample->GetMediaType(&got), S_OK);
  EXPECT_EQ(got->majortype, FORMAT_WaveFormatEx);
  DisposeMediaType(got);
  int64_t media_start = 0, media_end = 0;
  EXPECT_EQ(sample->GetMediaTime(&media_start, &media_end), S_OK) << "media-time valid is kept";

  in.lActual = 101;  // Longer than the buffer.
  // Cleared so that the length of 101 is the only reason left for a refusal.
  in.dwSampleFlags = 0;
  EXPECT_EQ(sample2->SetProperties(sizeof(in), reinterpret_cast<uint8_t*>(&in)), E_INVALIDARG);
  sample->Release();
  // The pointer can still be used after the last release because the allocator keeps its samples
  // while committed; this check must therefore come before the decommit.
  EXPECT_EQ(sample->GetMediaType(&got), S_FALSE) << "a returned sample forgets its type";
  (void)a.allocator.Decommit();  // Teardown; what the test checks is checked above.
}

}  // namespace
}  // namespace ReZev
