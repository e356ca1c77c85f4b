// The steps every loader takes to hand a load to the loader threads: measure its arguments, allocate the job, pack
// them, queue the job for its handles; and, in the job, read them back in the same order.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "library/base/async_load.h"
#include "library/base/handle.h"

namespace ReZev {

/// Writes a job's parameters field by field in the loader's layout. Without an area it only measures, so the same
/// packing code gives the size and then the bytes.
class ASyncJobPacker {
 public:
  /// The largest record a block field holds: its 16-bit length counts itself.
  static constexpr size_t kMaximumRecordBytes = 0xFFFF - sizeof(uint16_t);

  explicit ASyncJobPacker(unsigned char* area = nullptr) : area_{area} {}

  void Int(int value) { PackASyncParamInt(area_, &offset_, value); }
  void Int64(int64_t value) { PackASyncParamInt64(area_, &offset_, value); }
  /// The address travels as a 64-bit value; what it points at stays the caller's and must outlive the job.
  void Pointer(const void* pointer) { Int64(static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer))); }
  /// Null travels as null.
  void WideString(const char16_t* text) { PackASyncParamWideString(area_, &offset_, text); }
  template <class Record>
  void Struct(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>, "a record is copied byte for byte");
    static_assert(sizeof(Record) <= kMaximumRecordBytes, "a record must fit its length field");
    PackASyncParamStruct(area_, &offset_, &record, static_cast<int>(sizeof record));
  }

  /// The bytes written, or measured, so far.
  [[nodiscard]] int Size() const { return offset_; }

 private:
  unsigned char* area_;
  int offset_ = 0;
};

/// Reads a job's parameters back in the order they were packed.
class ASyncJobReader {
 public:
  explicit ASyncJobReader(ASyncLoadJob* job) : area_{ASyncLoadJobParameters(job)} {}

  [[nodiscard]] int Int() { return UnpackASyncParamInt(area_, &offset_); }
  [[nodiscard]] int64_t Int64() { return UnpackASyncParamInt64(area_, &offset_); }
  template <class Target>
  [[nodiscard]] Target* Pointer() {
    return reinterpret_cast<Target*>(static_cast<intptr_t>(Int64()));
  }
  /// Points into the job, so it lives as long as the job runs; null when null was packed.
  [[nodiscard]] const char16_t* WideString() { return UnpackASyncParamWideString(area_, &offset_); }
  /// A copy, since packed fields carry no alignment.
  template <class Record>
  [[nodiscard]] Record Struct() {
    static_assert(std::is_trivially_copyable_v<Record>, "a record is copied byte for byte");
    Record record;
    std::memcpy(static_cast<void*>(&record), UnpackASyncParamStruct(area_, &offset_), sizeof record);
    return record;
  }

 private:
  const unsigned char* area_;
  int offset_ = 0;
};

/// A job that runs `function` over the fields that `pack` writes into an `ASyncJobPacker`. `pack` runs twice,
/// first to measure and then into the job, so it must write the same fields both times. Null (and logged) when the
/// job cannot be allocated.
template <class Pack>
[[nodiscard]] ASyncLoadJob* MakeASyncLoadJob(void (*function)(ASyncLoadJob* job), const Pack& pack) {
  ASyncJobPacker measure;
  pack(measure);
  ASyncLoadJob* job = AllocASyncLoadJob(measure.Size());
  if (!job) return nullptr;
  job->function = function;
  ASyncJobPacker into{ASyncLoadJobParameters(job)};
  pack(into);
  return job;
}

/// Makes the job as `MakeASyncLoadJob` does and queues it for `handles` as `QueueHandleASyncJob` does.
template <class Pack>
[[nodiscard]] bool QueueHandleASyncJob(std::span<const HandleValue> handles, void (*function)(ASyncLoadJob* job),
                                       const Pack& pack) {
  return QueueHandleASyncJob(handles, MakeASyncLoadJob(function, pack));
}

template <class Pack>
[[nodiscard]] bool QueueHandleASyncJob(HandleValue handle, void (*function)(ASyncLoadJob* job), const Pack& pack) {
  return QueueHandleASyncJob(std::span{&handle, 1}, function, pack);
}

}  // namespace ReZev
