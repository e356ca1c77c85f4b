/*
 * Checks a Media Foundation byte stream laid over a table of stream operations, mostly on a
 * 16-byte memory image and at the end on a file inside an archive. The byte stream does not own
 * what it reads from, so each test releases it first and closes the source afterwards. Synchronous
 * calls work without a thread, while an asynchronous read needs StartReadThread, BeginRead, the
 * callback, and then EndRead with the result that callback was given. Until that EndRead, seeks
 * and further reads are refused. The callbacks hand their findings to the test thread through
 * atomics, on which it spins.
 */
#include "library/movie/byte_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "library/archive/archive_stream.h"
#include "library/file/stream.h"
#include "library/text/char_code.h"
#include "support/archive_packer.h"
#include "support/files.h"

namespace ReZev {
namespace {

// Keeps the result so that the test can end the read later, outside the callback. The reference
// counts are constant because the object lives on the test's stack and must never delete itself.
class ReadDone final : public D_IMFAsyncCallback {
 public:
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Invoke(D_IMFAsyncResult* result) override {
    // Stored before the count goes up: a test that sees a nonzero count may load the pointer at
    // once.
    last = result;
    calls.fetch_add(1);
    return S_OK;
  }
  // Holds no reference, so it is good only while the read it belongs to has not been ended.
  std::atomic<D_IMFAsyncResult*> last{nullptr};
  std::atomic<int> calls{0};
};

constexpr char kText[] = "0123456789abcdef";

TEST(ByteStream, ReadsSeeksAndReportsTheEndOverMemory) {
  MemoryStream* memory = OpenMemoryStream(kText, 16);
  auto* bytes = CreateSoundConvertMFByteStream(&GetMemoryStreamOps(), memory, 16, 0);
  ASSERT_NE(bytes, nullptr);
  uint32_t caps = 0;
  EXPECT_EQ(bytes->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps, 5u);
  uint8_t buffer[32] = {};
  uint32_t read = 0;
  EXPECT_EQ(bytes->Read(buffer, 4, &read), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "0123");
  uint64_t at = 0;
  // The first read left the position at 4, so 4 + 8 = 12, and 4 of the 16 bytes remain for the
  // read below.
  EXPECT_EQ(bytes->Seek(msoCurrent, 8, 0, &at), S_OK);
  EXPECT_EQ(at, 12u);
  // An unknown origin is refused without moving: the next read still finds its 4 bytes.
  EXPECT_EQ(bytes->Seek(static_cast<MFBYTESTREAM_SEEK_ORIGIN>(2), 0, 0, &at), E_INVALIDARG);
  EXPECT_EQ(bytes->Read(buffer, 32, &read), S_OK);  // A short read is no error.
  EXPECT_EQ(read, 4u);
  int32_t end = 0;
  EXPECT_EQ(bytes->IsEndOfStream(&end), S_OK);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(bytes->SetCurrentPosition(0), S_OK);
  EXPECT_EQ(bytes->IsEndOfStream(&end), S_OK);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(bytes->Write(buffer, 1, &read), E_NOTIMPL);
  void* out = nullptr;
  EXPECT_EQ(bytes->QueryInterface(IID_IMFAttributes, &out), S_OK);
  // The attributes are a separate base of the same object, hence the different address. Releasing
  // through it gives back the reference QueryInterface took, or the final Release would not reach
  // 0.
  EXPECT_NE(out, static_cast<void*>(static_cast<D_IMFByteStream*>(bytes)));
  static_cast<D_IMFAttributes*>(out)->Release();
  EXPECT_EQ(bytes->QueryInterface(IID_IMFByteStream, nullptr), E_INVALIDARG);
  EXPECT_EQ(bytes->Close(), S_OK);  // No thread was started.
  EXPECT_EQ(bytes->Release(), 0u);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
}

TEST(ByteStream, AnAsynchronousReadHoldsOffSeeksAndSecondReadsUntilEnded) {
  MemoryStream* memory = OpenMemoryStream(kText, 16);
  auto* bytes = CreateSoundConvertMFByteStream(&GetMemoryStreamOps(), memory, 16, 0);
  ASSERT_NE(bytes, nullptr);
  ReadDone done;
  uint8_t buffer[8] = {};
  // The refused call must leave nothing pending, since the same read is accepted once the thread
  // runs.
  EXPECT_EQ(bytes->BeginRead(buffer, 6, &done, nullptr), E_FAIL) << "no thread serves it";
  ASSERT_EQ(bytes->StartReadThread(), S_OK);
  ASSERT_EQ(bytes->BeginRead(buffer, 6, &done, nullptr), S_OK);
  // Holds whether or not the thread has already served the first read, because only EndRead frees
  // the slot.
  EXPECT_EQ(bytes->BeginRead(buffer, 2, &done, nullptr), E_FAIL);
  while (done.calls.load() == 0) std::this_thread::yield();
  // The callback has already run here, so its return alone does not end the read.
  EXPECT_EQ(bytes->Seek(msoBegin, 0, 0, nullptr), E_FAIL);
  uint32_t read = 0;
  EXPECT_EQ(bytes->Read(buffer, 1, &read), E_FAIL);
  D_IMFAsyncResult* other = nullptr;
  ASSERT_EQ(MFCreateAsyncResult(nullptr, &done, nullptr, &other), S_OK);
  // A result from elsewhere is refused even though it names the same callback, and the real read
  // can still be ended after it.
  EXPECT_EQ(bytes->EndRead(other, &read), E_FAIL);
  other->Release();
  EXPECT_EQ(bytes->EndRead(done.last.load(), &read), S_OK);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "012345");
  uint64_t at = 0;
  EXPECT_EQ(bytes->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 6u);
  EXPECT_EQ(bytes->Seek(msoBegin, 2, 0, &at), S_OK);
  EXPECT_EQ(at, 2u);
  // Released with a read still pending: the thread stops and the result is let go.
  ASSERT_EQ(bytes->BeginRead(buffer, 2, &done, nullptr), S_OK);
  // The buffer, the callback and the memory image all outlive this call, as the pending read may
  // use them until it returns.
  EXPECT_EQ(bytes->Release(), 0u);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
}

TEST(ByteStream, ASeekTheStreamRefusesFailsAndLeavesThePosition) {
  // A memory image that refuses to move before its start.
  static const StreamOps kStrict = [] {
    // Copies the whole table and replaces only Seek; being static, it stays valid for as long as
    // the byte stream points to it.
    StreamOps ops = GetMemoryStreamOps();
    ops.Seek = [](void* stream, int64_t offset, int origin) {
      // Origin 1 counts from the current position: at 5, an offset of -8 gives -3, which is
      // refused before the image is touched.
      const int64_t target = origin == 1 ? MemoryStreamTell(stream) + offset : offset;
      return target < 0 ? -1 : MemoryStreamSeek(stream, offset, origin);
    };
    return ops;
  }();
  MemoryStream* memory = OpenMemoryStream(kText, 16);
  auto* bytes = CreateSoundConvertMFByteStream(&kStrict, memory, 16, 0);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->SetCurrentPosition(5), S_OK);
  uint64_t at = 99;
  EXPECT_EQ(bytes->Seek(msoCurrent, -8, 0, &at), E_FAIL);
  EXPECT_EQ(at, 99u) << "no position is reported";
  // As a signed 64-bit offset this is -1, so it too falls before the start.
  EXPECT_EQ(bytes->SetCurrentPosition(static_cast<uint64_t>(-1)), E_FAIL);
  EXPECT_EQ(bytes->GetCurrentPosition(&at), S_OK);
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(bytes->Release(), 0u);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
}

/// Ends each read from inside its callback, as a source reader does, and then still asks the result.
class EndsInCallback final : public D_IMFAsyncCallback {
 public:
  // Borrows the byte stream without a reference, so the stream must not be released before the
  // callback has finished.
  explicit EndsInCallback(D_IMFByteStream* bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(const IID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Invoke(D_IMFAsyncResult* result) override {
    uint32_t read = 0;
    ended = bytes_->EndRead(result, &read);
    // Asked after EndRead on purpose: the result has to survive the end of its own read until
    // Invoke returns.
    status = result->GetStatus();
    bytes = read;
    // Set last, because the plain fields above are published to the test thread by this atomic
    // store.
    done = true;
    return S_OK;
  }
  std::atomic<bool> done{false};
  // Both start as failures, so a callback that never stored them cannot pass for success.
  HRESULT ended = E_FAIL, status = E_FAIL;
  uint32_t bytes = 0;

 private:
  D_IMFByteStream* bytes_;
};

TEST(ByteStream, AReadEndedInsideItsCallbackLeavesTheResultAliveUntilTheCallbackReturns) {
  MemoryStream* memory = OpenMemoryStream(kText, 16);
  auto* bytes = CreateSoundConvertMFByteStream(&GetMemoryStreamOps(), memory, 16, 0);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(bytes->StartReadThread(), S_OK);
  EndsInCallback callback{bytes};
  uint8_t buffer[32] = {};
  ASSERT_EQ(bytes->Seek(msoBegin, 12, 0, nullptr), S_OK);
  ASSERT_EQ(bytes->BeginRead(buffer, 32, &callback, nullptr), S_OK);  // Past the end: the rest comes.
  while (!callback.done) std::this_thread::yield();
  EXPECT_EQ(callback.ended, S_OK);
  EXPECT_EQ(callback.status, S_OK);
  EXPECT_EQ(callback.bytes, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "cdef");
  int32_t end = 0;
  EXPECT_EQ(bytes->IsEndOfStream(&end), S_OK);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(bytes->Release(), 0u);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
}

TEST(ByteStream, ReadsAnArchivedFile) {
  test::TempFolder folder;
  std::filesystem::current_path(folder.Path());
  (void)SetApiCharCode(kCharCodeUtf8);  // a known code, always taken
  test::WriteFile("pack/clip.bin", kText);
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  // always 0
  (void)SetArchiveExtension("zolt");
  (void)SetArchiveKeyString("game key");
  // The only loose copy lies under pack, so this path can be found only through the archive, which
  // the extension and key set above let the library open.
  const StreamHandle stream = FileStreamOpen(u"Data/clip.bin", 0, 1, 0);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(FileStreamInArchive(stream), 1);
  // The handle is an integer carried in the table's untyped stream pointer, so it must be paired
  // with the file operations and not the memory ones.
  auto* bytes = CreateSoundConvertMFByteStream(&GetFileStreamOps(), reinterpret_cast<void*>(stream), 16, 0);
  // From 10, a request for 16 bytes yields the last 6.
  ASSERT_EQ(bytes->SetCurrentPosition(10), S_OK);
  uint8_t buffer[16] = {};
  uint32_t read = 0;
  EXPECT_EQ(bytes->Read(buffer, 16, &read), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "abcdef");
  bytes->Release();
  (void)FileStreamClose(stream);  // the stream is let go either way
  // always 0
  (void)SetArchiveExtension("");
  (void)SetArchiveKeyString(nullptr);
}

}  // namespace
}  // namespace ReZev
