/*
 * Gives the library's media filters their common ground: a base with the identity an outer object
 * builds on, a list of object pointers with recycled nodes, and the handling of media-type
 * records. Two allocators are in play and must not be mixed: objects, list nodes and WideDuplicate
 * use MemAlloc, while records, format blocks and CopyWideToTaskMemory use TaskMemAlloc.
 * NewMediaTypeCopy and DisposeMediaType add the record's own memory to what DuplicateMediaType and
 * ReleaseMediaTypeContents do for its contents.
 */
#include "library/movie/filter_object.h"

#include <cstring>

#include "library/base/memory.h"

namespace ReZev {
namespace {

std::atomic<int32_t> live_objects{0};

// Never reports 0: a count of 0 gives 1, 3 gives 3, and -1 gives 4294967295.
[[nodiscard]] uint32_t CountAsResult(int32_t count) {
  const auto as_unsigned = static_cast<uint32_t>(count);
  return as_unsigned < 1 ? 1 : as_unsigned;
}

}  // namespace

int32_t LiveObjectCount() { return live_objects.load(); }

// The outer object is kept without a reference, since a part that held its owner would keep it
// alive for good.
D_CUnknown::D_CUnknown(D_IUnknown* outer) : self_(*this), outer_(outer ? outer : &self_) { ++live_objects; }

D_CUnknown::~D_CUnknown() { --live_objects; }

HRESULT D_CUnknown::InnerQueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown) {
    *out = &self_;
    InnerAddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t D_CUnknown::InnerAddRef() { return CountAsResult(reference_count_.load()); }

// From the starting count of 0 a release goes to -1 and deletes nothing. The deleting branch needs
// a count that a derived class has raised, for example from 1 down to 0.
uint32_t D_CUnknown::InnerRelease() {
  const int32_t count = --reference_count_;
  if (count == 0) {
    reference_count_ = 1;
    delete this;
    return 0;
  }
  return CountAsResult(count);
}

void* D_CUnknown::operator new(size_t size, const std::nothrow_t&) noexcept { return MemAlloc(size); }

void* D_CUnknown::operator new(size_t size) {
  if (void* block = MemAlloc(size)) return block;
  throw std::bad_alloc{};
}

void D_CUnknown::operator delete(void* block) noexcept { MemFree(block); }

HRESULT GetInterface(D_IUnknown* part, void** out) {
  if (!out) return E_POINTER;
  *out = part;
  // Counted through the part, so a part that delegates to its outer object raises that object's
  // count. The part must not be null.
  part->AddRef();
  return S_OK;
}

D_CObjectList::~D_CObjectList() {
  FreeAll();
  while (cache_head_) {
    Node* next = cache_head_->next;
    MemFree(cache_head_);
    cache_head_ = next;
  }
}

D_CObjectList::Node* D_CObjectList::Append(void* object) {
  Node* node = cache_head_;
  if (node) {
    cache_head_ = node->next;
    --cached_;
  } else {
    node = static_cast<Node*>(MemAlloc(sizeof(Node)));
    if (!node) return nullptr;
  }
  node->object = object;
  node->next = nullptr;
  node->previous = tail_;
  if (tail_) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
  return node;
}

void* D_CObjectList::RemoveAt(Node* node) {
  if (!node) return nullptr;
  if (node->previous) {
    node->previous->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next) {
    node->next->previous = node->previous;
  } else {
    tail_ = node->previous;
  }
  void* object = node->object;
  // With a limit of 2, two removed nodes are kept for Append and a third is freed. The spare chain
  // uses next alone.
  if (cached_ < cache_limit_) {
    node->next = cache_head_;
    cache_head_ = node;
    ++cached_;
  } else {
    MemFree(node);
  }
  --count_;
  return object;
}

// The objects themselves are not released, and positions got from Append are dead afterwards.
void D_CObjectList::FreeAll() {
  while (head_) {
    Node* next = head_->next;
    MemFree(head_);
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
}

D_CObjectList::Node* D_CObjectList::Find(const void* object) const {
  for (Node* node = head_; node; node = node->next) {
    if (node->object == object) return node;
  }
  return nullptr;
}

void InitMediaType(AM_MEDIA_TYPE& type) {
  std::memset(&type, 0, sizeof(type));
  type.bFixedSizeSamples = 1;
  type.lSampleSize = 1;
}

// Overwrites the destination without releasing it, so it must own nothing beforehand.
HRESULT DuplicateMediaType(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source) {
  destination = source;
  if (source.cbFormat != 0) {
    destination.pbFormat = static_cast<uint8_t*>(TaskMemAlloc(source.cbFormat));
    if (!destination.pbFormat) {
      // The plain copy still shares the source's pUnk. Clearing it and the size keeps a later
      // ReleaseMediaTypeContents from releasing a reference that was not taken here.
      destination.cbFormat = 0;
      destination.pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(destination.pbFormat, source.pbFormat, source.cbFormat);
  } else {
    destination.pbFormat = nullptr;
  }
  if (destination.pUnk) destination.pUnk->AddRef();
  return S_OK;
}

void ReleaseMediaTypeContents(AM_MEDIA_TYPE& type) {
  // cbFormat alone tells whether there is a block to free. Clearing the fields makes a second call
  // do nothing.
  if (type.cbFormat != 0) {
    TaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
  }
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

AM_MEDIA_TYPE* NewMediaTypeCopy(const AM_MEDIA_TYPE& source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(TaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (Failed(DuplicateMediaType(*type, source))) {
    TaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DisposeMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  ReleaseMediaTypeContents(*type);
  TaskMemFree(type);
}

namespace {
[[nodiscard]] bool FormatBlocksEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  if (a.cbFormat != b.cbFormat) return false;
  return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}
}  // namespace

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
         FormatBlocksEqual(a, b);
}

bool IsMediaTypeWildcard(const AM_MEDIA_TYPE& type) {
  return type.majortype == GUID_NULL || type.formattype == GUID_NULL;
}

bool MatchesMediaTypeMask(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& mask) {
  if (!(mask.majortype == GUID_NULL) && !(mask.majortype == type.majortype)) return false;
  if (!(mask.subtype == GUID_NULL) && !(mask.subtype == type.subtype)) return false;
  if (mask.formattype == GUID_NULL) return true;
  // A mask that names a format type also asks for the same block: with cbFormat 0 it matches only
  // types that have no format block.
  return mask.formattype == type.formattype && FormatBlocksEqual(type, mask);
}

char16_t* WideDuplicate(const char16_t* text) {
  const int32_t length = WinLstrlenW(text);
  auto* copy = static_cast<char16_t*>(MemAlloc(sizeof(char16_t) * (static_cast<size_t>(length) + 1)));
  if (copy) std::memcpy(copy, text, sizeof(char16_t) * (static_cast<size_t>(length) + 1));
  return copy;
}

HRESULT CopyWideToTaskMemory(const char16_t* text, char16_t** out) {
  if (!out) return E_POINTER;
  // One more unit for the terminator: three characters take 4 units, 8 bytes.
  const size_t bytes = sizeof(char16_t) * (static_cast<size_t>(WinLstrlenW(text)) + 1);
  *out = static_cast<char16_t*>(TaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text, bytes);
  return S_OK;
}

}  // namespace ReZev
