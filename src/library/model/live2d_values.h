#pragma once

// The base values of the Live2D framework in the library's own form: a string that also keeps its text in the
// API and wide char codes, a growable array, the JSON value classes with their shared instances, the identifier
// table and the renderer's state store. Every block comes from the library heap. Main thread only.

#include <cstdint>

#include "library/base/traced_lock.h"

namespace ReZev {

class D_csmString {
 public:
  /// Texts of at most this many bytes live in the built-in buffer.
  static constexpr int kInlineBytes = 62;

  D_csmString();
  explicit D_csmString(const char* utf8);
  virtual ~D_csmString();
  D_csmString(const D_csmString&) = delete;
  D_csmString& operator=(const D_csmString&) = delete;

  /// 0, or -1 when the heap block cannot be had (the string is then empty). The hash is left as it was.
  [[nodiscard]] int SetText(const char* text, int length);
  /// Empty text, hash 0, both caches empty; frees nothing.
  void SetEmpty();
  /// Frees the text and both caches; the empty string.
  void Clear();
  D_csmString& AssignText(const char* utf8);
  /// A copy that owns its own blocks.
  D_csmString& CopyFrom(const D_csmString& other);
  [[nodiscard]] bool EqualsText(const char* utf8) const;
  [[nodiscard]] const char* Utf8() const { return heap_ ? heap_ : inline_; }
  [[nodiscard]] int Length() const { return length_; }
  [[nodiscard]] int Hash() const { return hash_; }
  [[nodiscard]] bool OnHeap() const { return heap_ != nullptr; }
  [[nodiscard]] const char* ApiText();
  [[nodiscard]] const char16_t* WideText();

  /// h = h x 31 + byte (signed) from the last byte to the first; -1 becomes -2.
  [[nodiscard]] static int HashOf(const char* text, int length);

 private:
  void DropCaches();
  void FreeBlocks();

  char* heap_ = nullptr;
  int length_ = 0;
  int hash_ = 0;
  char inline_[64] = {};
  uint8_t apiReady_ = 0;
  char* apiHeap_ = nullptr;
  int apiLength_ = 0;
  char apiInline_[64] = {};
  uint8_t wideReady_ = 0;
  char16_t* wideHeap_ = nullptr;
  int wideLength_ = 0;
  char16_t wideInline_[128] = {};
};

/// A growable array of `T`; the library only ever empties one.
template <typename T>
struct D_csmVector {
  T* items = nullptr;
  int count = 0;
  int capacity = 0;
  virtual ~D_csmVector();
};

class D_JsonValue {
 public:
  virtual ~D_JsonValue() = default;
  [[nodiscard]] virtual D_csmString& TextForm(const char* a, const char* b) = 0;
  [[nodiscard]] virtual const char* Utf8Text(const char* a = nullptr, const char* b = nullptr);
  [[nodiscard]] virtual const char* ApiText(const char* a = nullptr, const char* b = nullptr);
  [[nodiscard]] virtual const char16_t* WideText(const char* a = nullptr, const char* b = nullptr);
  [[nodiscard]] virtual int AsInteger(int fallback) { return fallback; }
  [[nodiscard]] virtual float AsReal(float fallback) { return fallback; }
  [[nodiscard]] virtual bool AsBoolean(bool fallback) { return fallback; }
  [[nodiscard]] virtual int ItemCount() { return 0; }
  [[nodiscard]] virtual void* ItemsOrDefaultA(void* fallback) { return fallback; }
  [[nodiscard]] virtual void* ItemsOrDefaultB(void* fallback) { return fallback; }
  [[nodiscard]] virtual D_csmVector<D_csmString>* ItemNames();
  [[nodiscard]] virtual D_JsonValue* ItemLookupA(int key);
  [[nodiscard]] virtual D_JsonValue* ItemLookupB(int key);
  [[nodiscard]] virtual D_JsonValue* ItemLookupC(int key);
  [[nodiscard]] virtual bool IsError() { return false; }
  [[nodiscard]] virtual bool IsNull() { return false; }
  [[nodiscard]] virtual bool IsBoolean() { return false; }
  [[nodiscard]] virtual bool IsKindA() { return false; }
  [[nodiscard]] virtual bool IsString() { return false; }
  [[nodiscard]] virtual bool IsKindB() { return false; }
  [[nodiscard]] virtual bool IsKindC() { return false; }
  [[nodiscard]] virtual bool EqualsBoolean(bool) { return false; }
  [[nodiscard]] virtual bool EqualsValueA(int) { return false; }
  [[nodiscard]] virtual bool EqualsValueB(float) { return false; }
  [[nodiscard]] virtual bool EqualsText(const char*) { return false; }
  [[nodiscard]] virtual bool EqualsString(const D_csmString&) { return false; }
  [[nodiscard]] virtual bool IsShared() { return false; }
  [[nodiscard]] virtual D_JsonValue* MakeError(const char* message);

  D_csmString text;
};

class D_JsonBoolean : public D_JsonValue {
 public:
  explicit D_JsonBoolean(bool value) : value(value ? 1 : 0) {}
  [[nodiscard]] D_csmString& TextForm(const char*, const char*) override;
  [[nodiscard]] bool AsBoolean(bool) override { return value != 0; }
  [[nodiscard]] bool IsBoolean() override { return true; }
  [[nodiscard]] bool EqualsBoolean(bool b) override { return (value != 0) == b; }
  [[nodiscard]] bool IsShared() override { return true; }
  uint8_t value;
};

class D_JsonString : public D_JsonValue {
 public:
  [[nodiscard]] D_csmString& TextForm(const char*, const char*) override { return text; }
  [[nodiscard]] bool IsString() override { return true; }
  [[nodiscard]] bool EqualsText(const char* utf8) override { return text.EqualsText(utf8); }
  [[nodiscard]] bool EqualsString(const D_csmString& other) override;
};

class D_JsonError : public D_JsonString {
 public:
  [[nodiscard]] bool IsError() override { return true; }
  [[nodiscard]] bool IsShared() override { return shared != 0; }
  [[nodiscard]] D_JsonValue* MakeError(const char* message) override;
  uint8_t shared = 0;
};

class D_JsonNullValue : public D_JsonValue {
 public:
  [[nodiscard]] D_csmString& TextForm(const char*, const char*) override { return text; }
  [[nodiscard]] bool IsNull() override { return true; }
  [[nodiscard]] bool IsShared() override { return true; }
};

extern D_JsonBoolean* JsonSharedTrue;
extern D_JsonBoolean* JsonSharedFalse;
extern D_JsonError* JsonSharedError;
extern D_JsonNullValue* JsonSharedNull;
extern D_csmVector<D_csmString>* JsonSharedEmptyList;

void D_Json_CreateSharedValues();
/// Each shared value that exists is destroyed and its global cleared; a second call does nothing.
void D_Json_ReleaseSharedValues();

struct Live2DIdTable {
  static constexpr int kEntries = 65536;
  D_csmString* entries[kEntries];
  int count;
  TracedLock lock;
};
/// Null when out of memory.
[[nodiscard]] Live2DIdTable* Live2DIdTable_Create();
/// Null is ignored.
void Live2DIdTable_Delete(Live2DIdTable* table);

/// The renderer's state store: what it keeps ends in an array of stored states.
struct D_CubismRenderState_ReZev {
  struct Stored {
    int32_t values[16];
  };
  D_csmVector<Stored> stored;
};
/// The renderer objects, each null unless set.
extern D_CubismRenderState_ReZev* g_Live2DRenderState;
struct Live2DRendererObject {
  virtual ~Live2DRendererObject() = default;
};
extern Live2DRendererObject* g_Live2DRenderer;
void Live2D_ReleaseRendererObjects();

}  // namespace ReZev
