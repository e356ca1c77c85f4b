#pragma once

// The buffers that travel between pins: the allocator that both ends agreed on, the memory allocator that
// cuts one block into equal aligned pieces, and the samples wrapping those pieces.

#include <atomic>
#include <memory>
#include <semaphore>

#include "library/movie/filter_object.h"
#include "platform/system/virtual_memory.h"

namespace ReZev {

class D_CBaseAllocator;

/// One buffer of an allocator with its times, flags and an optional new media type. It returns to its
/// allocator when its last reference goes.
class D_CMediaSample : public D_IMediaSample2 {
 public:
  D_CMediaSample(D_CBaseAllocator* allocator, uint8_t* buffer, int32_t size);
  virtual ~D_CMediaSample();
  D_CMediaSample(const D_CMediaSample&) = delete;
  D_CMediaSample& operator=(const D_CMediaSample&) = delete;

  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  [[nodiscard]] HRESULT GetPointer(uint8_t** out) override;
  [[nodiscard]] int32_t GetSize() override { return buffer_size_; }
  [[nodiscard]] HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  [[nodiscard]] HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  [[nodiscard]] HRESULT IsSyncPoint() override { return FlagAnswer(AM_SAMPLE_SPLICEPOINT); }
  [[nodiscard]] HRESULT SetSyncPoint(int32_t on) override { return SetFlag(AM_SAMPLE_SPLICEPOINT, on); }
  [[nodiscard]] HRESULT IsPreroll() override { return FlagAnswer(AM_SAMPLE_PREROLL); }
  [[nodiscard]] HRESULT SetPreroll(int32_t on) override { return SetFlag(AM_SAMPLE_PREROLL, on); }
  [[nodiscard]] int32_t GetActualDataLength() override { return actual_length_; }
  [[nodiscard]] HRESULT SetActualDataLength(int32_t length) override;
  [[nodiscard]] HRESULT GetMediaType(AM_MEDIA_TYPE** out) override;
  [[nodiscard]] HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  [[nodiscard]] HRESULT IsDiscontinuity() override { return FlagAnswer(AM_SAMPLE_DATADISCONTINUITY); }
  [[nodiscard]] HRESULT SetDiscontinuity(int32_t on) override { return SetFlag(AM_SAMPLE_DATADISCONTINUITY, on); }
  [[nodiscard]] HRESULT GetMediaTime(int64_t* start, int64_t* end) override;
  [[nodiscard]] HRESULT SetMediaTime(int64_t* start, int64_t* end) override;
  [[nodiscard]] HRESULT GetProperties(uint32_t size, uint8_t* out) override;
  [[nodiscard]] HRESULT SetProperties(uint32_t size, const uint8_t* in) override;

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  friend class D_CBaseAllocator;
  friend class D_CMemAllocator;

  [[nodiscard]] HRESULT FlagAnswer(uint32_t flag) const { return (flags_ & flag) ? S_OK : S_FALSE; }
  [[nodiscard]] HRESULT SetFlag(uint32_t flag, int32_t on);

  uint32_t flags_ = 0;
  uint32_t type_specific_flags_ = 0;
  uint8_t* buffer_;
  int32_t actual_length_;
  int32_t buffer_size_;
  D_CBaseAllocator* allocator_;
  D_CMediaSample* next_ = nullptr;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME end_ = 0;
  int64_t media_start_ = 0;
  int32_t media_end_offset_ = 0;
  AM_MEDIA_TYPE* media_type_ = nullptr;
  uint32_t stream_id_ = 0;
  std::atomic<int32_t> reference_count_{0};
};

/// Keeps the agreed properties, hands out free samples and blocks GetBuffer until one comes back.
class D_CBaseAllocator : public D_CUnknown, public D_IMemAllocatorCallbackTemp {
 public:
  /// `use_semaphore` lets GetBuffer wait for a sample; `release_callback` answers the callback interface.
  /// `result` becomes E_OUTOFMEMORY when the semaphore cannot be had.
  D_CBaseAllocator(D_IUnknown* outer, HRESULT* result, bool use_semaphore, bool release_callback);
  ~D_CBaseAllocator() override;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  [[nodiscard]] HRESULT QueryInterface(const IID& iid, void** out) override {
    return Outer()->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return Outer()->AddRef(); }
  uint32_t Release() override { return Outer()->Release(); }

  [[nodiscard]] HRESULT GetProperties(ALLOCATOR_PROPERTIES* out) override;
  [[nodiscard]] HRESULT Commit() override;
  [[nodiscard]] HRESULT Decommit() override;
  [[nodiscard]] HRESULT GetBuffer(D_IMediaSample** out, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                  uint32_t flags) override;
  [[nodiscard]] HRESULT ReleaseBuffer(D_IMediaSample* sample) override;
  [[nodiscard]] HRESULT SetNotify(D_IMemAllocatorNotifyCallbackTemp* callback) override;
  [[nodiscard]] HRESULT GetFreeCount(int32_t* out) override;

  virtual void ReleaseBuffers() = 0;
  [[nodiscard]] virtual HRESULT AllocateBuffers() = 0;

  [[nodiscard]] D_IMemAllocator* AsAllocator() { return this; }

 protected:
  /// Releases the semaphore once for every caller that found no free sample; the lock is held.
  void WakeWaiters();
  void PushFree(D_CMediaSample* sample);
  [[nodiscard]] D_CMediaSample* PopFree();

  D_CCritSec lock_;
  D_CMediaSample* free_head_ = nullptr;
  int32_t free_count_ = 0;
  std::unique_ptr<std::counting_semaphore<>> semaphore_;
  int32_t waiting_ = 0;
  int32_t count_ = 0;
  int32_t allocated_ = 0;
  int32_t size_ = 0;
  int32_t alignment_ = 0;
  int32_t prefix_ = 0;
  bool changed_ = false;
  std::atomic<bool> committed_{false};
  bool decommit_pending_ = false;
  D_IMemAllocatorNotifyCallbackTemp* notify_ = nullptr;
  bool release_callback_;
};

/// Makes its buffers from one block of committed memory, cut into `count` aligned pieces.
class D_CMemAllocator : public D_CBaseAllocator {
 public:
  D_CMemAllocator(D_IUnknown* outer, HRESULT* result, bool use_semaphore = true, bool release_callback = false);
  ~D_CMemAllocator() override;

  [[nodiscard]] HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  /// The buffers stay until the properties change or the allocator is destroyed.
  void ReleaseBuffers() override {}
  [[nodiscard]] HRESULT AllocateBuffers() override;

  /// The memory allocator as the class table makes it, for CLSID_MemoryAllocator.
  [[nodiscard]] static HRESULT Create(D_IUnknown* outer, const IID& iid, void** out);

 protected:
  void FreeBufferBlock();

  platform::MappedMemory block_{};
};

/// A memory allocator that lives by its own references, as any object that its callers only release must: the one
/// the class table hands out, and the reader's own.
class D_CCountedMemAllocator final : public D_CMemAllocator {
 public:
  explicit D_CCountedMemAllocator(HRESULT* result, bool use_semaphore = true, bool release_callback = false)
      : D_CMemAllocator(nullptr, result, use_semaphore, release_callback) {}
  uint32_t InnerAddRef() override { return static_cast<uint32_t>(++references_); }
  uint32_t InnerRelease() override {
    const int32_t count = --references_;
    if (count == 0) delete this;
    return static_cast<uint32_t>(count);
  }

 private:
  std::atomic<int32_t> references_{0};
};

/// Puts the library's memory allocator into the class table for CLSID_MemoryAllocator; once is enough.
void RegisterFilterClasses();

/// The smallest unit the system hands out memory in; alignments must not share a bit with it after
/// subtracting 1.
[[nodiscard]] size_t AllocationGranularity();

}  // namespace ReZev
