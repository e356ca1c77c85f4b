/*
 * Stores UTF-8 texts with a hash, converts them to the API and wide char codes on demand, and
 * builds the JSON values, identifier table and renderer clean-up on top. Storing a text drops its
 * converted copies, so the next ApiText or WideText call converts afresh. JSON values answer
 * through a D_csmString, and the default item lookups hand out one shared error object. Those
 * lookups give null until D_Json_CreateSharedValues has run. The release functions destroy their
 * objects and clear the globals, so they can be repeated.
 */
#include "library/model/live2d_values.h"

#include <cstring>
#include <new>
#include <utility>

#include "library/base/memory.h"
#include "library/text/char_code.h"
#include "library/text/code_string.h"

namespace ReZev {
namespace {

constexpr int kUtf8 = 65001;
constexpr int kApiInlineBytes = 63;    // API texts shorter than this stay in the built-in buffer.
constexpr int kWideInlineUnits = 127;  // Wide texts shorter than this stay in the built-in buffer.

[[nodiscard]] int Utf8Length(const char* text) { return text ? CodeStrLength(kUtf8, text) : 0; }

// Constructs a T inside a library heap block and gives null when the block cannot be had. The
// result must go back through Destroy, since plain delete would not match MemAlloc.
template <typename T, typename... Args>
T* Make(Args&&... args) {
  void* block = MemAlloc(sizeof(T));
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Takes the pointer by reference so that the owner's copy becomes null and a second call does
// nothing. The destructor is run by hand because MemFree only returns the memory.
template <typename T>
void Destroy(T*& object) {
  if (!object) return;
  object->~T();
  MemFree(object);
  object = nullptr;
}

}  // namespace

// D_csmString

int D_csmString::HashOf(const char* text, int length) {
  // Unsigned arithmetic lets the product wrap without undefined behaviour. For "ab" the loop
  // starts at 'b' (98), then 98 x 31 + 97 gives 3135; an empty text gives 0.
  uint32_t h = 0;
  for (int i = length - 1; i >= 0; --i) h = h * 31u + static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  const auto hash = static_cast<int32_t>(h);
  return hash == -1 ? -2 : hash;
}

D_csmString::D_csmString() = default;

D_csmString::D_csmString(const char* utf8) {
  const int length = Utf8Length(utf8);
  if (length == 0) return;
  (void)SetText(utf8, length);  // A text that cannot be stored leaves the string empty, hashed as such.
  hash_ = HashOf(Utf8(), length_);
}

D_csmString::~D_csmString() { FreeBlocks(); }

// Leaves the lengths and ready flags as they were, so Clear follows it with SetEmpty; the
// destructor needs no more than this.
void D_csmString::FreeBlocks() {
  if (!heap_ && inline_[0] == '\0' && !apiHeap_ && !wideHeap_) return;
  if (heap_) MemFree(heap_);
  if (wideHeap_) MemFree(wideHeap_);
  if (apiHeap_) MemFree(apiHeap_);
  heap_ = nullptr;
  wideHeap_ = nullptr;
  apiHeap_ = nullptr;
}

// Must run whenever the stored text changes, or ApiText and WideText would go on returning the
// previous text. Pointers they returned earlier end here.
void D_csmString::DropCaches() {
  apiReady_ = wideReady_ = 0;
  if (apiHeap_) MemFree(apiHeap_);
  if (wideHeap_) MemFree(wideHeap_);
  apiHeap_ = nullptr;
  wideHeap_ = nullptr;
  apiLength_ = wideLength_ = 0;
  apiInline_[0] = '\0';
  wideInline_[0] = u'\0';
}

int D_csmString::SetText(const char* text, int length) {
  // A length of 0 or less changes nothing, not even an existing text, which is why AssignText and
  // CopyFrom call Clear first.
  if (length <= 0) return 0;
  // The old heap text is freed once the new one is stored, so replacing a text never leaks its block, and a
  // text taken from this string itself is read before its block goes.
  char* const old = heap_;
  // 62 bytes and the terminator still fit the built-in buffer; 63 bytes take a heap block of 64.
  // memmove is used because the source may lie in the same buffer.
  if (length <= kInlineBytes) {
    std::memmove(inline_, text, static_cast<size_t>(length));
    inline_[length] = '\0';
    heap_ = nullptr;
  } else {
    heap_ = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1));
    if (!heap_) {
      if (old) MemFree(old);
      length_ = 0;
      inline_[0] = '\0';
      DropCaches();
      return -1;
    }
    std::memcpy(heap_, text, static_cast<size_t>(length));
    heap_[length] = '\0';
  }
  if (old) MemFree(old);
  length_ = length;
  DropCaches();
  return 0;
}

// Frees nothing, so a heap block still held here would be lost; Clear calls FreeBlocks first.
void D_csmString::SetEmpty() {
  heap_ = nullptr;
  length_ = 0;
  hash_ = 0;
  inline_[0] = '\0';
  apiReady_ = wideReady_ = 0;
  apiHeap_ = nullptr;
  wideHeap_ = nullptr;
  apiLength_ = wideLength_ = 0;
  apiInline_[0] = '\0';
  wideInline_[0] = u'\0';
}

void D_csmString::Clear() {
  FreeBlocks();
  SetEmpty();
}

// The argument must not point into this string, because Clear runs before it is read. Null gives
// the empty string with hash 0.
D_csmString& D_csmString::AssignText(const char* utf8) {
  Clear();
  (void)SetText(utf8, Utf8Length(utf8));  // A text that cannot be stored leaves the string empty, hashed as such.
  hash_ = HashOf(Utf8(), length_);
  return *this;
}

D_csmString& D_csmString::CopyFrom(const D_csmString& other) {
  // Without this test, Clear would wipe the source before it was copied.
  if (&other == this) return *this;
  Clear();
  // A text that cannot be stored leaves the string empty, and its hash must say so.
  hash_ = SetText(other.Utf8(), other.length_) < 0 ? HashOf(Utf8(), length_) : other.hash_;
  return *this;
}

// Null counts as an empty text. The lengths are compared first, which also keeps the loop inside
// both texts.
bool D_csmString::EqualsText(const char* utf8) const {
  const int length = Utf8Length(utf8);
  if (length != length_) return false;
  const char* mine = Utf8();
  for (int i = length - 1; i >= 0; --i)
    if (mine[i] != utf8[i]) return false;
  return true;
}

// Converts on the first call and keeps the result until the text changes. When the block cannot be
// had, the ready flag stays 0, so a later call tries again.
const char* D_csmString::ApiText() {
  if (!apiReady_) {
    SetDefaultCharCodes();
    const int code = GetApiCharCode();
    const int bytes = ConvertCharCodeString(Utf8(), -1, kUtf8, nullptr, 0, code);
    const int unit = GetCharCodeUnitSize(code) > 0 ? GetCharCodeUnitSize(code) : 1;
    // The measured size includes the terminator, which is one unit wide: 6 bytes with 1-byte units
    // give a length of 5.
    const int length = bytes > unit ? bytes - unit : 0;
    char* target = apiInline_;
    // With 2-byte units a length of 62 plus the terminator fills the 64-byte buffer exactly;
    // longer texts go to the heap. The return line repeats this comparison to pick the buffer, so
    // the two must stay alike.
    if (length >= kApiInlineBytes) {
      apiHeap_ = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + unit));
      if (!apiHeap_) return "";
      target = apiHeap_;
    }
    (void)ConvertCharCodeString(Utf8(), -1, kUtf8, target, length + unit, code);  // Room measured above.
    apiLength_ = length;
    apiReady_ = 1;
  }
  return apiLength_ >= kApiInlineBytes ? apiHeap_ : apiInline_;
}

const char16_t* D_csmString::WideText() {
  if (!wideReady_) {
    SetDefaultCharCodes();
    const int code = GetWideCharCode();
    const int bytes = ConvertCharCodeString(Utf8(), -1, kUtf8, nullptr, 0, code);
    // Counts 2-byte units without the terminator: 8 bytes give 3 units. From 127 units on, the
    // text goes to the heap.
    const int units = bytes > 2 ? bytes / 2 - 1 : 0;
    char16_t* target = wideInline_;
    if (units >= kWideInlineUnits) {
      wideHeap_ = static_cast<char16_t*>(MemAlloc((static_cast<size_t>(units) + 1) * 2));
      if (!wideHeap_) return u"";
      target = wideHeap_;
    }
    (void)ConvertCharCodeString(Utf8(), -1, kUtf8, target, (units + 1) * 2, code);  // Room measured above.
    wideLength_ = units;
    wideReady_ = 1;
  }
  return wideLength_ >= kWideInlineUnits ? wideHeap_ : wideInline_;
}

// D_csmVector

template <>
D_csmVector<D_csmString>::~D_csmVector() {
  // The elements sit in a raw block, so each string's destructor must run before the block is
  // freed, or their own heap blocks would leak.
  for (int i = 0; i < count; ++i) items[i].~D_csmString();
  if (items) MemFree(items);
  items = nullptr;
  count = capacity = 0;
}

template <>
D_csmVector<D_CubismRenderState_ReZev::Stored>::~D_csmVector() {
  // Stored holds plain integers, so the block can go without visiting the elements.
  if (items) MemFree(items);
  items = nullptr;
  count = capacity = 0;
}

// JSON values

D_JsonBoolean* JsonSharedTrue = nullptr;
D_JsonBoolean* JsonSharedFalse = nullptr;
D_JsonError* JsonSharedError = nullptr;
D_JsonNullValue* JsonSharedNull = nullptr;
D_csmVector<D_csmString>* JsonSharedEmptyList = nullptr;

// The three text getters go through the virtual TextForm, so a derived class sets what they return
// by overriding that alone. The pointer belongs to that string and lasts until its text changes.
const char* D_JsonValue::Utf8Text(const char* a, const char* b) { return TextForm(a, b).Utf8(); }
const char* D_JsonValue::ApiText(const char* a, const char* b) { return TextForm(a, b).ApiText(); }
const char16_t* D_JsonValue::WideText(const char* a, const char* b) { return TextForm(a, b).WideText(); }
D_csmVector<D_csmString>* D_JsonValue::ItemNames() { return JsonSharedEmptyList; }
// The null value does not override MakeError, so the call ends in the base version below, which
// ignores its message and returns the shared error.
D_JsonValue* D_JsonValue::ItemLookupA(int) { return JsonSharedNull ? JsonSharedNull->MakeError(nullptr) : nullptr; }
D_JsonValue* D_JsonValue::ItemLookupB(int key) { return ItemLookupA(key); }
// Here the error's own MakeError runs and overwrites the shared object's text, so everyone holding
// that error sees the new message.
D_JsonValue* D_JsonValue::ItemLookupC(int) {
  return JsonSharedError ? JsonSharedError->MakeError("D_JsonError:type mismatch") : nullptr;
}
D_JsonValue* D_JsonValue::MakeError(const char*) { return JsonSharedError; }

D_csmString& D_JsonBoolean::TextForm(const char*, const char*) {
  // Rebuilt on each call, which also discards the converted copies made by an earlier call.
  text.AssignText(value ? "true" : "false");
  return text;
}

bool D_JsonString::EqualsString(const D_csmString& other) {
  // Length and hash rule out most differing texts before the bytes are compared; both hashes must
  // therefore match their texts.
  return text.Length() == other.Length() && text.Hash() == other.Hash() &&
         std::memcmp(text.Utf8(), other.Utf8(), static_cast<size_t>(text.Length())) == 0;
}

D_JsonValue* D_JsonError::MakeError(const char* message) {
  text.AssignText(message);
  return this;
}

// Overwrites the globals unconditionally, so D_Json_ReleaseSharedValues must come between two
// calls. Each value may stay null when memory runs out.
void D_Json_CreateSharedValues() {
  JsonSharedTrue = Make<D_JsonBoolean>(true);
  JsonSharedFalse = Make<D_JsonBoolean>(false);
  JsonSharedError = Make<D_JsonError>();
  if (JsonSharedError) {
    const D_csmString error{"ERROR"};
    JsonSharedError->text.CopyFrom(error);
    // Marks this instance as shared; other D_JsonError objects start with 0 and report themselves
    // as not shared.
    JsonSharedError->shared = 1;
  }
  JsonSharedNull = Make<D_JsonNullValue>();
  if (JsonSharedNull) JsonSharedNull->text.AssignText("D_JsonNullValue");
  JsonSharedEmptyList = Make<D_csmVector<D_csmString>>();
}

void D_Json_ReleaseSharedValues() {
  Destroy(JsonSharedTrue);
  Destroy(JsonSharedFalse);
  Destroy(JsonSharedError);
  Destroy(JsonSharedNull);
  Destroy(JsonSharedEmptyList);
}

// Identifier table and renderer objects

Live2DIdTable* Live2DIdTable_Create() {
  auto* table = static_cast<Live2DIdTable*>(MemAlloc(sizeof(Live2DIdTable)));
  if (!table) return nullptr;
  // MemAlloc gives raw memory, so the lock has to be constructed in place before it can be
  // initialised.
  new (&table->lock) TracedLock{};
  (void)TracedLockInit(table->lock);  // always 0
  std::memset(table->entries, 0, sizeof table->entries);
  table->count = 0;
  return table;
}

void Live2DIdTable_Delete(Live2DIdTable* table) {
  if (!table) return;
  (void)TracedLockDelete(table->lock);  // always 0
  // Only the first `count` slots are visited, so entries must be filled from the front. The table
  // owns its strings, which must come from MemAlloc.
  for (int i = 0; i < table->count; ++i) Destroy(table->entries[i]);
  table->count = 0;
  table->lock.~TracedLock();
  MemFree(table);
}

D_CubismRenderState_ReZev* g_Live2DRenderState = nullptr;
Live2DRendererObject* g_Live2DRenderer = nullptr;

void Live2D_ReleaseRendererObjects() {
  // Destroying the state also runs the destructor of its stored array, which frees that block.
  Destroy(g_Live2DRenderState);
  Destroy(g_Live2DRenderer);
}

}  // namespace ReZev
