#pragma once

// The ground of the library's media-graph filters: object identity and aggregation, the count of live
// objects, the lock, the list of objects and the media-type records.

#include <atomic>
#include <cstdint>
#include <new>
#include <source_location>

#include "library/base/system_functions.h"
#include "library/base/traced_lock.h"
#include "platform/media/filter_interfaces.h"

namespace ReZev {

using namespace ::platform;  // The graph's types and codes keep their one set of names on both sides.

/// Objects of the filter family now alive.
[[nodiscard]] int32_t LiveObjectCount();

/// The base of every filter-family object. Its reference count starts at 0 and `InnerAddRef` leaves it there, so
/// releases never destroy it: the code that creates one deletes it through its virtual destructor. Every other
/// interface part of a derived object answers QueryInterface, AddRef and Release through the outer object.
class D_CUnknown : public D_INonDelegatingUnknown {
 public:
  /// `outer` is the aggregating owner, or null for an object that is its own.
  explicit D_CUnknown(D_IUnknown* outer);
  virtual ~D_CUnknown();
  D_CUnknown(const D_CUnknown&) = delete;
  D_CUnknown& operator=(const D_CUnknown&) = delete;

  [[nodiscard]] HRESULT InnerQueryInterface(const IID& iid, void** out) override;
  uint32_t InnerAddRef() override;
  uint32_t InnerRelease() override;

  /// The owner's `D_IUnknown`, or this object's own through its adaptor.
  [[nodiscard]] D_IUnknown* Outer() const { return outer_; }
  [[nodiscard]] D_IUnknown* OwnUnknown() { return &self_; }

  // Objects of the family live on the library heap.
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(size_t size);
  static void operator delete(void* block) noexcept;

 protected:
  std::atomic<int32_t> reference_count_{0};

 private:
  NonDelegatingAdaptor self_;
  D_IUnknown* outer_;
};

/// `part` answers the query with a reference taken through it.
[[nodiscard]] HRESULT GetInterface(D_IUnknown* part, void** out);

/// Deletes a filter or stream object through its virtual destructor; null is left alone.
template <typename Object>
[[nodiscard]] Object* DestroyFilterObject(Object* object) {
  if (!object) return object;
  delete object;
  return nullptr;
}
template <typename Object>
[[nodiscard]] Object* DestroyStreamObject(Object* object) {
  return DestroyFilterObject(object);
}

/// A recursive lock of the system.
class D_CCritSec {
 public:
  D_CCritSec() { (void)TracedLockInit(lock_); }     // always 0
  ~D_CCritSec() { (void)TracedLockDelete(lock_); }  // always 0
  D_CCritSec(const D_CCritSec&) = delete;
  D_CCritSec& operator=(const D_CCritSec&) = delete;

  void Lock(std::source_location where = std::source_location::current()) {
    (void)TracedLockEnter(lock_, where);
  }                                                // always 0
  void Unlock() { (void)TracedLockLeave(lock_); }  // always 0

 private:
  TracedLock lock_;
};

/// Holds one lock for its lifetime.
class D_CLockHolder {
 public:
  explicit D_CLockHolder(D_CCritSec& lock, std::source_location where = std::source_location::current()) : lock_(lock) {
    lock_.Lock(where);
  }
  ~D_CLockHolder() { lock_.Unlock(); }
  D_CLockHolder(const D_CLockHolder&) = delete;
  D_CLockHolder& operator=(const D_CLockHolder&) = delete;

 private:
  D_CCritSec& lock_;
};

/// A doubly linked list of object pointers that keeps up to `cache_limit` spare nodes. Not synchronised: its
/// owner locks around it.
class D_CObjectList {
 public:
  struct Node {
    Node* previous;
    Node* next;
    void* object;
  };

  explicit D_CObjectList(int32_t cache_limit) : cache_limit_(cache_limit) {}
  ~D_CObjectList();
  D_CObjectList(const D_CObjectList&) = delete;
  D_CObjectList& operator=(const D_CObjectList&) = delete;

  /// The new node, which serves as its position; null when no node can be had.
  [[nodiscard]] Node* Append(void* object);
  /// The node's object; null for a null node.
  [[nodiscard]] void* RemoveAt(Node* node);
  /// Frees every node in the list (not into the cache).
  void FreeAll();
  [[nodiscard]] Node* Find(const void* object) const;
  [[nodiscard]] Node* Head() const { return head_; }
  [[nodiscard]] Node* Tail() const { return tail_; }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] int32_t Cached() const { return cached_; }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
  int32_t cache_limit_;
  int32_t cached_ = 0;
  Node* cache_head_ = nullptr;
};

// Media-type records. Format blocks and records come from the task allocator.
void InitMediaType(AM_MEDIA_TYPE& type);
[[nodiscard]] HRESULT DuplicateMediaType(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source);
void ReleaseMediaTypeContents(AM_MEDIA_TYPE& type);
/// A new record holding a copy, or null.
[[nodiscard]] AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& source);
void DisposeMediaType(AM_MEDIA_TYPE* type);
/// Major, sub- and format types, format sizes and format bytes; flags, sample size and owner are not compared.
[[nodiscard]] bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
/// True when the major type or the format type is GUID_NULL.
[[nodiscard]] bool IsMediaTypeWildcard(const AM_MEDIA_TYPE& type);
/// GUID_NULL in the mask matches anything; a GUID_NULL format type matches without comparing blocks.
[[nodiscard]] bool MatchesMediaTypeMask(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& mask);

/// An AM_MEDIA_TYPE held by value, emptied on destruction.
struct D_CMediaTypeHolder {
  D_CMediaTypeHolder() { InitMediaType(type); }
  ~D_CMediaTypeHolder() { ReleaseMediaTypeContents(type); }
  D_CMediaTypeHolder(const D_CMediaTypeHolder&) = delete;
  D_CMediaTypeHolder& operator=(const D_CMediaTypeHolder&) = delete;

  AM_MEDIA_TYPE type;
};

/// A wide string copied into task memory, for the pin ids that callers free with `TaskMemFree`.
[[nodiscard]] HRESULT CopyWideToTaskMemory(const char16_t* text, char16_t** out);
/// A copy from the library heap (MemFree it), or null.
[[nodiscard]] char16_t* WideDuplicate(const char16_t* text);

}  // namespace ReZev
