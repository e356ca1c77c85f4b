#pragma once
// What the heap and its check share; no other module reads a heap's insides.

#include <cstdint>
#include <source_location>
#include <span>

#include "library/base/heap.h"
#include "library/base/log.h"
#include "library/text/code_format.h"

namespace ReZev::heap_detail {

inline constexpr uint8_t kGuardByte = 0xAA;

[[nodiscard]] inline uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
[[nodiscard]] inline std::byte* Start(const Heap& heap, MemTag* tag) {
  return heap.UseSeparateInfo ? tag->AllocAddress : reinterpret_cast<std::byte*>(tag);
}
[[nodiscard]] inline std::byte* End(const Heap& heap, MemTag* tag) { return Start(heap, tag) + tag->Size; }
[[nodiscard]] inline bool InUse(const MemTag* tag) { return tag->Flags & kTagInUse; }
[[nodiscard]] inline int LineOf(const MemTag* tag) { return (tag->Flags & kTagLineHighBits) << 16 | tag->Line; }
[[nodiscard]] inline uint32_t IdOf(const MemTag* tag) { return uint32_t{tag->IDHigh} << 16 | tag->IDLow; }

/// The TLSF class of a size of at least 1: the highest set bit and the five bits below it.
struct SizeClass {
  int first, second;
};
[[nodiscard]] SizeClass ClassOf(size_t size);
/// Both guards of a block with tags inside the blocks read 0xAA.
[[nodiscard]] bool GuardsIntact(MemTag* tag);
inline constexpr size_t kMemTagLineSize = 512;
/// The tag's log line, which the dump writes for every block in use; its length without the terminator.
[[nodiscard]] size_t FormatMemTagLine(const MemTag* tag, std::span<char, kMemTagLineSize> line);

/// Holds the heap's lock for the life of the scope.
class HeapLock {
 public:
  explicit HeapLock(Heap* heap, std::source_location where = std::source_location::current()) : heap_{heap} {
    (void)TracedLockEnter(heap_->Lock, where);  // always 0
  }
  ~HeapLock() { (void)TracedLockLeave(heap_->Lock); }  // always 0
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;

 private:
  Heap* heap_;
};

[[noreturn]] void StopProcess();

/// Logs a line of a damage report and copies it to standard error, where a stopped process leaves its reason.
void ReportDamageLine(const char16_t* line);
/// The tag's log line, reported the same way.
void ReportDamagedTag(MemTag* tag);

constexpr int kDamageLineSize = 1024;  // Units of the formatted message.

/// Logs the message and ends the process at once: a damaged heap has no way back.
template <typename... Args>
[[noreturn]] void StopOnDamage(const char16_t* format, Args... args) {
  char16_t line[kDamageLineSize];
  (void)WideSNPrintf(line, kDamageLineSize, format, args...);  // Cut to the line, always terminated.
  ReportDamageLine(line);
  StopProcess();
}

/// The same, with the tag's log line after the message.
template <typename... Args>
[[noreturn]] void StopOnDamageWithTag(MemTag* tag, const char16_t* format, Args... args) {
  char16_t line[kDamageLineSize];
  (void)WideSNPrintf(line, kDamageLineSize, format, args...);  // Cut to the line, always terminated.
  ReportDamageLine(line);
  ReportDamagedTag(tag);
  StopProcess();
}

}  // namespace ReZev::heap_detail
