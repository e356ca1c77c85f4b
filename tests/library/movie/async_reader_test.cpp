/*
 * Drives an asynchronous reader over in-memory byte streams and checks ranges, short reads at the
 * end, alignment, flushing, connection and pacing. Two fixtures give the tests a pull interface
 * and an allocator: Reader works on the real memory stream, GatedReader on a stream whose reads
 * can be held. A request travels as a media sample whose start and stop times carry its byte
 * range; it goes in through Request and comes back from WaitForNext, or is read on the spot by the
 * SyncRead calls. In both fixtures the bytes count up from zero, so the content shows which
 * position was read.
 */
#include "library/movie/async_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "filter_fixture.h"

namespace ReZev {
namespace {

// Sample times hold byte positions multiplied by this factor, so byte 100 is stored as
// 1,000,000,000. SyncRead differs and takes plain byte positions.
constexpr REFERENCE_TIME kPerByte = 10000000;

struct Reader {
  Reader() : bytes(1000) {
    // The counter is a uint8_t and wraps, so position p holds p modulo 256: position 355 holds 99
    // and position 999 holds 231.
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
    // Four buffers of 256 bytes, alignment 1, no prefix: a test can hold at most four samples at
    // once.
    ALLOCATOR_PROPERTIES request{4, 256, 1, 0}, actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
  }
  // The reader goes first, while its stream and the allocator still exist. Left to member order,
  // the allocator would be destroyed before it, as it is declared later.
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
  // The order of completion is not assumed: the user value given to Request tells which sample has
  // come back.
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

TEST(AsyncReader, PlainSamplesAreFilledAndCutToTheEndLikeTheLibrarysOwn) {
  Reader r;
  test::PlainAllocator plain;
  plain.properties.cbBuffer = 256;
  const auto timed = [&](int64_t from, int64_t to) {
    D_IMediaSample* sample = nullptr;
    plain.GetBuffer(&sample, nullptr, nullptr, 0);
    REFERENCE_TIME start = from * kPerByte, stop = to * kPerByte;
    sample->SetTime(&start, &stop);
    return sample;
  };
  D_IMediaSample* queued = timed(900, 1100);
  ASSERT_EQ(r.pull->Request(queued, 3), S_OK);
  D_IMediaSample* done = nullptr;
  uintptr_t user = 0;
  ASSERT_EQ(r.pull->WaitForNext(5000, &done, &user), S_OK);
  EXPECT_EQ(done, queued);
  EXPECT_EQ(done->GetActualDataLength(), 100);
  REFERENCE_TIME start = 0, stop = 0;
  ASSERT_EQ(done->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 900 * kPerByte);
  // The reader rewrites the sample's stop time too: it went in as 1100 and comes back as 1000,
  // matching the shortened length.
  EXPECT_EQ(stop, 1000 * kPerByte) << "cut to the end of the stream";
  EXPECT_EQ(plain.taken[0]->bytes[99], static_cast<uint8_t>(999));

  D_IMediaSample* direct = timed(10, 20);
  EXPECT_EQ(r.pull->SyncReadAligned(direct), S_OK);
  EXPECT_EQ(direct->GetActualDataLength(), 10);
  EXPECT_EQ(plain.taken[1]->bytes[0], 10);
}

TEST(AsyncReader, SynchronousReadsRefuseBadRangesAndReportWhatWasRead) {
  Reader r;
  uint8_t buffer[16] = {};
  EXPECT_EQ(r.pull->SyncRead(10, 4, buffer), S_OK);
  EXPECT_EQ(buffer[3], 13);
  EXPECT_EQ(r.pull->SyncRead(998, 4, buffer), S_FALSE) << "a read past the end is short, not full";
  EXPECT_EQ(r.pull->SyncRead(10, -4, buffer), E_INVALIDARG);
  EXPECT_EQ(r.pull->SyncRead(1000, 4, buffer), S_FALSE);  // At the end: nothing to read.

  // Ranges that run backwards, start past the end or do not fit the sample's 256 bytes are refused, queued or
  // not, rather than read.
  const struct { int64_t from, to; } refused[] = {{50, 10}, {1100, 1200}, {0, 300}};
  // A stop past the end is not in itself a reason to refuse: 900 to 1100 is accepted and cut in
  // the tests above, while 1100 to 1200 has its start outside the 1000 bytes.
  for (const auto [from, to] : refused) {
    D_IMediaSample* sample = r.Sample(from, to);
    EXPECT_EQ(r.pull->SyncReadAligned(sample), E_INVALIDARG) << from << ".." << to;
    EXPECT_EQ(r.pull->Request(sample, 0), E_INVALIDARG) << from << ".." << to;
    // A refused request was not queued, so the sample can be released without a WaitForNext.
    sample->Release();
  }
  D_IMediaSample* whole = r.Sample(0, 200);
  EXPECT_EQ(r.pull->SyncReadAligned(whole), S_OK);
  EXPECT_EQ(whole->GetActualDataLength(), 200);
  whole->Release();
}

TEST(AsyncReader, AFlushReturnsQueuedRequestsUnreadAndRefusesNewOnes) {
  Reader r;
  ASSERT_EQ(r.pull->BeginFlush(), S_OK);
  D_IMediaSample* sample = r.Sample(0, 100);
  EXPECT_EQ(r.pull->Request(sample, 7), VFW_E_WRONG_STATE);
  D_IMediaSample* got = nullptr;
  uintptr_t user = 0;
  EXPECT_EQ(r.pull->WaitForNext(0, &got, &user), VFW_E_WRONG_STATE);
  ASSERT_EQ(r.pull->EndFlush(), S_OK);
  ASSERT_EQ(r.pull->Request(sample, 7), S_OK);
  // The failed call must leave the request in place: the next wait still gets it, with its user
  // value 7.
  EXPECT_EQ(r.pull->WaitForNext(0, &got, nullptr), E_POINTER) << "the user value has nowhere to go";
  ASSERT_EQ(r.pull->WaitForNext(5000, &got, &user), S_OK);
  EXPECT_EQ(user, 7u);
  sample->Release();
}

TEST(AsyncReader, APeerThatNeverAsksForThePullInterfaceCannotConnect) {
  Reader r;
  test::TwoPinFilter parser{true, false};
  // The parser takes the stream type, so the type is not what makes Connect fail. The reader
  // refuses because its output pin was not asked for IAsyncReader during the connection.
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

/// Bytes 0, 1, 2... read in units of four, whose reads can be held at a gate until the test opens it.
class GatedStream final : public D_CAsyncStream {
 public:
  explicit GatedStream(int64_t size) : bytes_(static_cast<size_t>(size)) {
    std::iota(bytes_.begin(), bytes_.end(), uint8_t{0});
  }
  // The size itself is a valid position, so a reader may stand at the end. A refused position
  // leaves position_ as it was.
  HRESULT SetPointer(int64_t position) override {
    if (position < 0 || position > static_cast<int64_t>(bytes_.size())) return S_FALSE;
    position_ = position;
    return S_OK;
  }
  // Raises reading before it waits at the gate, so a test can tell that a thread has arrived
  // there. Reads past the end are cut: with 1002 bytes, 4 asked for at 1000 give 2, and the result
  // is still S_OK, so the caller must look at the count.
  HRESULT ReadBytes(uint8_t* buffer, int32_t count, bool, int32_t* read) override {
    reading = true;
    while (!open) std::this_thread::yield();
    const auto n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - position_);
    std::copy_n(bytes_.begin() + position_, n, buffer);
    position_ += n;
    *read = static_cast<int32_t>(n);
    return S_OK;
  }
  int64_t TotalSize(int64_t* available) override {
    if (available) *available = static_cast<int64_t>(bytes_.size());
    return static_cast<int64_t>(bytes_.size());
  }
  int32_t Alignment() override { return 4; }
  // SetPointer and ReadBytes take no lock themselves though they share position_, so a caller that
  // seeks and then reads has to hold this across both.
  void LockStream() override { lock_.lock(); }
  void UnlockStream() override { lock_.unlock(); }

  std::atomic<bool> open{true};
  std::atomic<bool> reading{false};

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  std::recursive_mutex lock_;
};

// Offers its allocator through RequestAllocator with no alignment asked for, and expects it back
// set to the stream's 4. Commit comes last, because a committed allocator takes no new properties.
struct GatedReader {
  explicit GatedReader(int64_t size) : stream(size), reader(nullptr, &stream) {
    void* as_reader = nullptr;
    EXPECT_EQ(reader.PinAt(0)->QueryInterface(IID_IAsyncReader, &as_reader), S_OK);
    pull = static_cast<D_IAsyncReader*>(as_reader);
    HRESULT result = S_OK;
    allocator = std::make_unique<D_CMemAllocator>(nullptr, &result);
    ALLOCATOR_PROPERTIES request{4, 64, 0, 0}, actual{};
    EXPECT_EQ(pull->RequestAllocator(allocator.get(), &request, &granted), S_OK);
    EXPECT_EQ(granted, allocator.get()) << "the offered allocator takes the stream's alignment";
    allocator->GetProperties(&actual);
    EXPECT_EQ(actual.cbAlign, 4);
    EXPECT_EQ(allocator->Commit(), S_OK);
  }
  ~GatedReader() { allocator->Decommit(); }
  D_IMediaSample* Sample(int64_t from, int64_t to) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    // The marker shows later whether a read touched the buffer. It works for the ranges in use, as
    // position 64 holds 64 and 128 holds 128, not 0xEE.
    std::memset(sample_bytes(sample), 0xEE, 64);
    REFERENCE_TIME start = from * kPerByte, stop = to * kPerByte;
    sample->SetTime(&start, &stop);
    return sample;
  }
  static uint8_t* sample_bytes(D_IMediaSample* sample) {
    uint8_t* bytes = nullptr;
    sample->GetPointer(&bytes);
    return bytes;
  }

  // The reader is constructed with the address of stream, so stream is declared first. Destruction
  // runs the other way: reader, then allocator, then stream.
  GatedStream stream;
  std::unique_ptr<D_CMemAllocator> allocator;
  D_CAsyncReader reader;
  D_IAsyncReader* pull = nullptr;
  D_IMemAllocator* granted = nullptr;
};

// With 1002 bytes and an alignment of 4, the aligned end is 1004. Requests are cut against that,
// while the length that comes back follows the real 1002 bytes.
TEST(AsyncReader, AlignedRequestsLineUpAndTheTailOfAnUnalignedSizeComesWhole) {
  GatedReader r{1002};
  D_IMediaSample* misaligned = r.Sample(3, 7);
  EXPECT_EQ(r.pull->Request(misaligned, 0), VFW_E_BADALIGN);
  D_IMediaSample* tail = r.Sample(1000, 1004);   // Within the aligned end: asked as it is, two bytes come.
  D_IMediaSample* beyond = r.Sample(996, 1012);  // Cut to the aligned end, 1004.
  ASSERT_EQ(r.pull->Request(tail, 1), S_OK);
  ASSERT_EQ(r.pull->Request(beyond, 2), S_OK);
  for (int i = 0; i < 2; ++i) {
    D_IMediaSample* sample = nullptr;
    uintptr_t user = 0;
    ASSERT_EQ(r.pull->WaitForNext(0xFFFFFFFF, &sample, &user), S_OK) << "the short read reached the end";
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    const uint8_t* bytes = GatedReader::sample_bytes(sample);
    if (user == 1) {
      EXPECT_EQ(sample->GetActualDataLength(), 2);
      EXPECT_EQ(bytes[1], static_cast<uint8_t>(1001));
      EXPECT_EQ(stop, 1004 * kPerByte);
    } else {
      // 996 to 1012 is cut to 996 to 1004, eight bytes, of which six exist. The stop time stays at
      // the aligned end, so the data length alone tells how much was read.
      EXPECT_EQ(sample->GetActualDataLength(), 6);
      EXPECT_EQ(bytes[0], static_cast<uint8_t>(996));
      EXPECT_EQ(stop, 1004 * kPerByte);
    }
  }
  for (D_IMediaSample* sample : {misaligned, tail, beyond}) sample->Release();
}

TEST(AsyncReader, AFlushHandsBackQueuedRequestsUnreadOnceTheReadInFlightIsDone) {
  GatedReader r{1000};
  r.stream.open = false;
  D_IMediaSample* samples[] = {r.Sample(0, 64), r.Sample(64, 128), r.Sample(128, 192)};
  for (uintptr_t i = 0; i < 3; ++i) ASSERT_EQ(r.pull->Request(samples[i], i), S_OK);
  while (!r.stream.reading) std::this_thread::yield();  // The worker holds the first request.

  std::atomic<bool> flushed{false};
  // BeginFlush blocks until the read in flight ends, and the test's own thread is the one that
  // opens the gate, so the flush needs a second thread.
  std::thread flush{[&] {
    r.pull->BeginFlush();
    flushed = true;
  }};
  // The two requests still queued come back at once, unread; the flush waits for the one being read.
  for (int i = 0; i < 2; ++i) {
    D_IMediaSample* sample = nullptr;
    uintptr_t user = 0;
    HRESULT result = S_OK;
    while (!sample) result = r.pull->WaitForNext(0, &sample, &user);
    // The timeout code together with a sample means returned but not read. The loop above polls
    // until BeginFlush on the other thread has handed the queued requests back.
    EXPECT_EQ(result, VFW_E_TIMEOUT);
    EXPECT_NE(user, 0u);
    EXPECT_EQ(GatedReader::sample_bytes(sample)[0], 0xEE);
  }
  EXPECT_FALSE(flushed);
  r.stream.open = true;
  flush.join();
  D_IMediaSample* sample = nullptr;
  // Starts at 9 so that the 0 expected below is known to come from the call. A read that finished
  // is handed out even during the flush.
  uintptr_t user = 9;
  ASSERT_EQ(r.pull->WaitForNext(0, &sample, &user), S_OK);
  EXPECT_EQ(user, 0u);
  EXPECT_EQ(sample->GetActualDataLength(), 64);
  EXPECT_EQ(r.pull->WaitForNext(0, &sample, &user), VFW_E_WRONG_STATE) << "nothing is left while flushing";
  r.pull->EndFlush();
  for (D_IMediaSample* each : samples) each->Release();
}

TEST(AsyncReader, AnAllocatorThatCannotTakeTheStreamsAlignmentIsReplacedByTheReadersOwn) {
  GatedReader r{64};
  const int32_t before = LiveObjectCount();
  // Committed, the offered allocator takes no new properties.
  ALLOCATOR_PROPERTIES request{2, 32, 1, 0};
  D_IMemAllocator* own = nullptr;
  ASSERT_EQ(r.pull->RequestAllocator(r.allocator.get(), &request, &own), S_OK);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, r.allocator.get());
  ALLOCATOR_PROPERTIES actual{};
  own->GetProperties(&actual);
  EXPECT_EQ(actual.cbAlign, 4) << "the stream's alignment";
  EXPECT_EQ(actual.cbBuffer, 32);
  void* listener = nullptr;
  ASSERT_EQ(own->QueryInterface(IID_IMemAllocatorCallbackTemp, &listener), S_OK) << "tells of released buffers";
  // QueryInterface added a reference; it is dropped here so that the release of own below is the
  // last one.
  static_cast<D_IMemAllocatorCallbackTemp*>(listener)->Release();
  EXPECT_EQ(LiveObjectCount(), before + 1);
  own->Release();
  EXPECT_EQ(LiveObjectCount(), before) << "gone with its last reference";
  EXPECT_EQ(r.pull->RequestAllocator(nullptr, &request, &own), E_POINTER);
}

TEST(MemStream, APacedReadWaitsForItsBytesAndTheEndIsAPosition) {
  std::vector<uint8_t> bytes(1000);
  // Read before the stream is made, so the measured time cannot leave out any of the stream's
  // pacing.
  const auto made = std::chrono::steady_clock::now();
  std::unique_ptr<D_CMemStream> paced{CreateMemStream(bytes.data(), 1000, 0, 100)};
  std::vector<uint8_t> out(1000);
  int32_t read = 0;
  ASSERT_EQ(paced->ReadBytes(out.data(), 1000, false, &read), S_OK);
  EXPECT_EQ(read, 1000);
  // 1000 bytes at 100 a millisecond: ten ticks of the millisecond counter the stream paces by, the first of which
  // may come at once.
  EXPECT_GE(std::chrono::steady_clock::now() - made, std::chrono::milliseconds(9));
  EXPECT_EQ(paced->SetPointer(1000), S_OK) << "the very end is a position";
  EXPECT_EQ(paced->ReadBytes(out.data(), 4, false, &read), S_OK);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(paced->SetPointer(1001), S_FALSE);
  EXPECT_EQ(paced->SetPointer(-1), S_FALSE);
}

}  // namespace
}  // namespace ReZev
