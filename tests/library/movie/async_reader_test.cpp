#include "library/movie/async_reader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "filter_fixture.h"

namespace ReZev {
namespace {

constexpr REFERENCE_TIME kPerByte = 10000000;

struct Reader {
  Reader() : bytes(1000) {
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    stream.reset(CreateMemStream(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0xFFFFFFFF));
    AM_MEDIA_TYPE type;
    InitMediaType(type);
    type.majortype = MEDIATYPE_Stream;
    type.subtype = MEDIASUBTYPE_MPEG1Audio;
    HRESULT result = S_OK;
    reader.reset(CreateMemReader(stream.get(), type, &result));
    EXPECT_EQ(result, S_OK);
    void* as_reader = nullptr;
    EXPECT_EQ(reader->PinAt(0)->QueryInterface(IID_IAsyncReader, &as_reader), S_OK);
    pull = static_cast<D_IAsyncReader*>(as_reader);
    allocator = std::make_unique<D_CMemAllocator>(nullptr, &result);
    ALLOCATOR_PROPERTIES request{4, 256, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
  }
  ~Reader() {
    reader.reset();
    allocator->Decommit();
  }
  D_IMediaSample* Sample(int64_t from, int64_t to) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = from * kPerByte, stop = to * kPerByte;
    sample->SetTime(&start, &stop);
    return sample;
  }

  std::vector<uint8_t> bytes;
  std::unique_ptr<D_CMemStream> stream;
  std::unique_ptr<D_CMemReader> reader;
  D_IAsyncReader* pull = nullptr;
  std::unique_ptr<D_CMemAllocator> allocator;
};

TEST(AsyncReader, QueuedRequestsComeBackWithTheirBytesAndTheLastOneShort) {
  Reader r;
  D_IMediaSample* first = r.Sample(100, 356);
  D_IMediaSample* last = r.Sample(900, 1100);  // Past the end: the remainder only, and that is whole.
  ASSERT_EQ(r.pull->Request(first, 1), S_OK);
  ASSERT_EQ(r.pull->Request(last, 2), S_OK);
  for (int i = 0; i < 2; ++i) {
    D_IMediaSample* sample = nullptr;
    uintptr_t user = 0;
    ASSERT_EQ(r.pull->WaitForNext(0xFFFFFFFF, &sample, &user), S_OK);
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    if (user == 1) {
      EXPECT_EQ(sample->GetActualDataLength(), 256);
      EXPECT_EQ(data[0], 100);
      EXPECT_EQ(data[255], static_cast<uint8_t>(355));
    } else {
      EXPECT_EQ(sample->GetActualDataLength(), 100);
      EXPECT_EQ(data[99], static_cast<uint8_t>(999));
    }
  }
  int64_t total = 0, available = 0;
  EXPECT_EQ(r.pull->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 1000);
  first->Release();
  last->Release();
}

TEST(AsyncReader, SynchronousReadsRefuseBadRangesAndReportWhatWasRead) {
  Reader r;
  uint8_t buffer[16] = {};
  EXPECT_EQ(r.pull->SyncRead(10, 4, buffer), S_OK);
  EXPECT_EQ(buffer[3], 13);
  EXPECT_EQ(r.pull->SyncRead(998, 4, buffer), S_FALSE) << "a read past the end is short, not full";
  EXPECT_EQ(r.pull->SyncRead(10, -4, buffer), E_INVALIDARG);
  EXPECT_EQ(r.pull->SyncRead(1000, 4, buffer), S_FALSE);  // At the end: nothing to read.

  D_IMediaSample* backwards = r.Sample(50, 10);
  EXPECT_EQ(r.pull->SyncReadAligned(backwards), E_INVALIDARG);
  D_IMediaSample* whole = r.Sample(0, 200);
  EXPECT_EQ(r.pull->SyncReadAligned(whole), S_OK);
  EXPECT_EQ(whole->GetActualDataLength(), 200);
  backwards->Release();
  whole->Release();
}

TEST(AsyncReader, AFlushReturnsQueuedRequestsUnreadAndRefusesNewOnes) {
  Reader r;
  ASSERT_EQ(r.pull->BeginFlush(), S_OK);
  D_IMediaSample* sample = r.Sample(0, 100);
  EXPECT_EQ(r.pull->Request(sample, 7), VFW_E_WRONG_STATE);
  D_IMediaSample* got = nullptr;
  EXPECT_EQ(r.pull->WaitForNext(0, &got, nullptr), VFW_E_WRONG_STATE);
  ASSERT_EQ(r.pull->EndFlush(), S_OK);
  ASSERT_EQ(r.pull->Request(sample, 7), S_OK);
  uintptr_t user = 0;
  ASSERT_EQ(r.pull->WaitForNext(0xFFFFFFFF, &got, &user), S_OK);
  EXPECT_EQ(user, 7u);
  sample->Release();
}

TEST(AsyncReader, APeerThatNeverAsksForThePullInterfaceCannotConnect) {
  Reader r;
  test::TwoPinFilter parser{true, false};
  parser.in->accepted_major = MEDIATYPE_Stream;
  EXPECT_EQ(r.reader->PinAt(0)->Connect(parser.in->AsPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_FALSE(r.reader->PinAt(0)->IsConnected());
  AM_MEDIA_TYPE other;
  InitMediaType(other);
  EXPECT_EQ(r.reader->PinAt(0)->AcceptsMediaType(&other), S_FALSE);
  AM_MEDIA_TYPE proposed;
  InitMediaType(proposed);
  EXPECT_EQ(r.reader->PinAt(0)->ProposedMediaType(1, &proposed), VFW_S_NO_MORE_ITEMS);
  ASSERT_EQ(r.reader->PinAt(0)->ProposedMediaType(0, &proposed), S_OK);
  EXPECT_EQ(proposed.subtype, MEDIASUBTYPE_MPEG1Audio);
  ReleaseMediaTypeContents(proposed);
}

}  // namespace
}  // namespace ReZev
