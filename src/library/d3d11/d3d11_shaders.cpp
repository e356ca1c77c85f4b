/*
 * Turns packed shader code into Direct3D 11 shader objects, picks the pair for each 3D draw, and
 * fills and releases the objects of user shader handles. A packed text is decoded from Base64,
 * then from LZ, into one block, and the global code tables hold pointers into that block, so the
 * tables are cleared whenever the block is freed. The base set is unpacked and its objects made
 * together at start-up, while the 3D-drawing set is unpacked at the first 3D draw and its objects
 * are made one at a time as draws need them. The draw setup refreshes the shared choice inputs,
 * asks for a vertex and pixel entry, and binds the matching objects through the cached device
 * state. Releasing the objects and releasing the code are separate steps.
 */
#include "library/d3d11/d3d11_shaders.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

#include "library/archive/archive_decode.h"
#include "library/archive/archive_reader.h"
#include "library/base/handle.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {

// The packed text, made at build time; decoded in place the first time.
extern char g_D3D11ShaderCodeBase[];
extern char g_D3D11ShaderCodeFilterSizes[];
extern char g_D3D11ShaderCodeNormal3D[];
extern char g_D3D11ShaderCodeModel[];
extern char g_D3D11ShaderFileArchive[];

// The entries of the four code tables point into blocks owned by the blobs below. They are valid
// only while the block is unpacked and become null again when it is freed.
D3D11BASESHADERCODE g_D3D11BaseShaderCode{};
D3D11NORMAL3DSHADERCODE g_D3D11Normal3DShaderCode{};
std::array<SHADERCODEINFO, kD3D11ModelShaderCount> g_D3D11ModelShaderCode{};
std::array<SHADERCODEINFO, kD3D11FilterSizeCount> g_D3D11FilterShaderCode{};
D3D11BASESHADERS g_D3D11BaseShaders{};
// What the 3D shader choice reads besides the device state. The draw setup refreshes the texture,
// target and shadow-map fields before each choice; the blend mode, alpha channel, transparent
// colour and pixel variant are taken as they stand.
D3D11SHADER3DINPUTS g_D3D11Shader3DInputs{};

namespace {

// The tables are walked as flat arrays of entries, and a block's size table is matched to them by
// position. A padded, added or dropped member would shift every later shader, so the sizes are
// tied to the counts here.
static_assert(sizeof(D3D11BASESHADERCODE) == kD3D11BaseShaderCount * sizeof(SHADERCODEINFO));
static_assert(sizeof(D3D11NORMAL3DSHADERCODE) == kD3D11Normal3DShaderCount * sizeof(SHADERCODEINFO));
static_assert(sizeof(D3D11BASESHADERS) == kD3D11BaseShaderCount * sizeof(void*));

/// One packed block and what is unpacked from it.
struct Blob {
  // Holds Base64 at first, and the LZ stream once the first decode has written over it.
  char* text;
  bool base64_done = false;
  size_t packed_size = 0;  // Of the LZ stream the text decodes to.
  // Owned by the blob and freed in FreeBlob; the code table's entries point into it.
  uint8_t* block = nullptr;
  // Set only by the base, 3D-drawing and model blobs. For the base set it stands for the filters
  // and the archive too, whose own flags stay false.
  bool unpacked = false;
};

struct ShaderCode {
  Blob base{g_D3D11ShaderCodeBase};
  Blob filters{g_D3D11ShaderCodeFilterSizes};
  Blob normal3d{g_D3D11ShaderCodeNormal3D};
  Blob model{g_D3D11ShaderCodeModel};
  Blob archive{g_D3D11ShaderFileArchive};
  // Opened on the archive blob's block, so it is closed before that block is freed.
  ArchiveReader reader;
  bool archive_open = false;
  // The 3D-drawing objects, one per code entry, made on first use.
  std::array<void*, kD3D11Normal3DShaderCount> normal3d_objects{};
};

[[nodiscard]] ShaderCode& Code() {
  static ShaderCode code;
  return code;
}

// Light-combination numbers, built once.
struct LightTables {
  // Indexed by the six kinds as base-4 digits, the first the most significant. Only non-increasing
  // sequences get a number of their own, 0 to 83; the other slots stay 0, which is also the number
  // of six zeros.
  std::array<uint16_t, 4096> six{};
  // The same for three kinds, 0 to 19. Kinds 3, 1, 0 sit at 3 * 16 + 1 * 4 + 0 = 52 and have
  // number 11, since ten sequences start with a kind below 3 and 3, 0, 0 comes just before.
  std::array<uint16_t, 64> three{};
  // Base-3 digits of light classes, numbered 0 to 9 in the same way: classes 2, 1, 0 sit at 2 * 9
  // + 1 * 3 + 0 = 21 and have number 5.
  std::array<uint16_t, 27> classes{};
  LightTables() {
    int n = 0;
    // The loop order fixes the numbers, and the numbers are positions in the packed shader groups.
    // Changing the order would pair a light set with the code of another.
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b <= a; ++b)
        for (int c = 0; c <= b; ++c)
          for (int d = 0; d <= c; ++d)
            for (int e = 0; e <= d; ++e)
              for (int f = 0; f <= e; ++f) six[a * 1024 + b * 256 + c * 64 + d * 16 + e * 4 + f] = uint16_t(n++);
    n = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b <= a; ++b)
        for (int c = 0; c <= b; ++c) three[a * 16 + b * 4 + c] = uint16_t(n++);
    n = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b <= a; ++b)
        for (int c = 0; c <= b; ++c) classes[a * 9 + b * 3 + c] = uint16_t(n++);
  }
};

[[nodiscard]] const LightTables& Lights() {
  static const LightTables tables;
  return tables;
}

// A kind outside 0 to 3 counts as 0, which keeps each base-4 digit, and so the table index, in
// range.
[[nodiscard]] int Kind(int k) { return k < 0 || k > 3 ? 0 : k; }
// Folds kinds 1 and 2 into one class. A non-increasing order of kinds stays non-increasing as
// classes, so an ordered input still finds its own number.
[[nodiscard]] int ClassOf(int kind) { return kind == 3 ? 2 : kind == 0 ? 0 : 1; }

// Decodes the Base64 text in place once, then the LZ stream into a new block of `*size` bytes. Null on failure.
[[nodiscard]] uint8_t* Decode(Blob& blob, bool zero, size_t* size) {
  // Must run once only: the text is overwritten by its own result, so a second pass would read the
  // LZ stream as Base64. The flag is set before the decode, so a failed one is not tried again and
  // leaves a packed size of 0.
  if (!blob.base64_done) {
    blob.base64_done = true;
    const size_t length = std::strlen(blob.text);
    const int64_t count = DecodeBase64Blob(std::span(blob.text, length), blob.text, length);
    blob.packed_size = count < 0 ? 0 : static_cast<size_t>(count);
  }
  const std::span packed(reinterpret_cast<const uint8_t*>(blob.text), blob.packed_size);
  // With no output span the decoder reports the size it would write; the second call does the
  // writing and must report the same size, or the block is dropped.
  const int64_t decoded = DecodeArchiveLZ(packed, {});
  if (decoded <= 0) return nullptr;
  auto* block =
      static_cast<uint8_t*>(zero ? MemAllocZero(static_cast<size_t>(decoded)) : MemAlloc(static_cast<size_t>(decoded)));
  if (!block) return nullptr;
  if (DecodeArchiveLZ(packed, std::span(block, static_cast<size_t>(decoded))) != decoded) {
    MemFree(block);
    return nullptr;
  }
  *size = static_cast<size_t>(decoded);
  return block;
}

// Fills `entries` from a code block: the size table, then the codes of the non-zero sizes in order. False when
// the block is too short for what its table says.
[[nodiscard]] bool FillEntries(const uint8_t* block, size_t size, std::span<SHADERCODEINFO> entries) {
  // Each size is two bytes, low byte first. For a table of two entries, the bytes 0, 0, 44, 1 mean
  // sizes 0 and 300: the first entry stays empty and the second gets the 300 bytes that start at
  // offset 4.
  const size_t table = entries.size() * 2;
  if (size < table) return false;
  size_t at = table;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t length = uint32_t{block[2 * i]} | uint32_t{block[2 * i + 1]} << 8;
    if (length == 0) continue;
    // Entries filled before this point keep their pointers into the block, so a caller that gets
    // false has to clear them; FreeBlob does that.
    if (at + length > size) return false;
    entries[i] = {block + at, length};
    at += length;
  }
  return true;
}

template <typename Table>
[[nodiscard]] std::span<SHADERCODEINFO> Entries(Table& table) {
  return {reinterpret_cast<SHADERCODEINFO*>(&table), sizeof table / sizeof(SHADERCODEINFO)};
}

// Leaves the text, its decoded flag and the packed size alone, so a later unpack starts again from
// the LZ stream. The entries are cleared because they would point into freed memory; pass an empty
// span when no table belongs to the block.
void FreeBlob(Blob& blob, std::span<SHADERCODEINFO> entries) {
  if (blob.block) MemFree(blob.block);
  blob.block = nullptr;
  blob.unpacked = false;
  for (SHADERCODEINFO& entry : entries) entry = {};
}

// The 3D-drawing and model sets may be reached from a loader thread: tested again under the graph type's lock.
[[nodiscard]] int UnpackLocked(Blob& blob, std::span<SHADERCODEINFO> entries) {
  if (blob.unpacked) return 1;
  TracedLock* lock = GetHandleTypeLock(kHandleTypeGraph);
  if (lock) (void)TracedLockEnter(*lock);  // always 0
  int result = 1;
  if (!blob.unpacked) {
    size_t size = 0;
    blob.block = Decode(blob, true, &size);
    if (!blob.block || !FillEntries(blob.block, size, entries)) {
      FreeBlob(blob, entries);
      result = 0;
    } else {
      blob.unpacked = true;
    }
  }
  if (lock) (void)TracedLockLeave(*lock);  // always 0
  return result;
}

}  // namespace

// Gives 0 to 83. The kinds must come in non-increasing order to get their own number: 1, 0, 0, 0,
// 0, 0 makes index 1024 and number 1, while 0, 1, 0, 0, 0, 0 makes index 256, which reads 0.
int Graphics_D3D11_LightCombination6(const int kinds[6]) {
  int index = 0;
  for (int i = 0; i < 6; ++i) index = index * 4 + Kind(kinds[i]);
  return Lights().six[static_cast<size_t>(index)];
}

int Graphics_D3D11_LightCombination3(const int kinds[3]) {
  return Lights().three[static_cast<size_t>(Kind(kinds[0]) * 16 + Kind(kinds[1]) * 4 + Kind(kinds[2]))];
}

// Coarser than the combination of kinds: 3, 1, 0 and 3, 2, 0 both become classes 2, 1, 0 and share
// number 5.
int Graphics_D3D11_LightClassCombination3(const int kinds[3]) {
  return Lights().classes[static_cast<size_t>(ClassOf(Kind(kinds[0])) * 9 + ClassOf(Kind(kinds[1])) * 3 +
                                              ClassOf(Kind(kinds[2])))];
}

// Null until the base set has been unpacked, and again after its release. The pointer is to the
// one shared reader.
ArchiveReader* Graphics_D3D11_ShaderFileArchive() { return Code().archive_open ? &Code().reader : nullptr; }

// Returns 1 for success and 0 for failure, unlike the 0 and -1 of the shader creators. The base
// codes, the filter codes and the shader archive come up together or not at all: each failure
// frees what the earlier steps unpacked.
int Graphics_D3D11_ShaderCode_Base_Unpack() {
  ShaderCode& code = Code();
  if (code.base.unpacked) return 1;
  (void)Lights();  // Builds the tables now, before a draw reads them.
  size_t size = 0;
  code.base.block = Decode(code.base, false, &size);
  if (!code.base.block || !FillEntries(code.base.block, size, Entries(g_D3D11BaseShaderCode))) {
    FreeBlob(code.base, Entries(g_D3D11BaseShaderCode));
    return 0;
  }
  code.filters.block = Decode(code.filters, false, &size);
  if (!code.filters.block || !FillEntries(code.filters.block, size, g_D3D11FilterShaderCode)) {
    FreeBlob(code.filters, g_D3D11FilterShaderCode);
    FreeBlob(code.base, Entries(g_D3D11BaseShaderCode));
    return 0;
  }
  code.archive.block = Decode(code.archive, false, &size);
  InitArchiveReader(code.reader);
  if (!code.archive.block ||
      OpenArchiveFromMemory(code.reader, code.archive.block, size, 0, 0, nullptr, nullptr) != 0) {
    FreeBlob(code.archive, {});
    FreeBlob(code.filters, g_D3D11FilterShaderCode);
    FreeBlob(code.base, Entries(g_D3D11BaseShaderCode));
    return 0;
  }
  code.archive_open = true;
  // Set last, so the early return above is taken only when all three blocks and the reader are in
  // place.
  code.base.unpacked = true;
  return 1;
}

int Graphics_D3D11_ShaderCode_Normal3D_Unpack() {
  return UnpackLocked(Code().normal3d, Entries(g_D3D11Normal3DShaderCode));
}

int Graphics_D3D11_ShaderCode_Model_Unpack() { return UnpackLocked(Code().model, g_D3D11ModelShaderCode); }

// Does nothing unless the whole base set is unpacked, and reports 1 either way.
int Graphics_D3D11_ShaderCode_Base_Release() {
  ShaderCode& code = Code();
  if (!code.base.unpacked) return 1;
  if (code.archive_open) CloseArchiveReader(code.reader);
  code.archive_open = false;
  FreeBlob(code.archive, {});
  FreeBlob(code.filters, g_D3D11FilterShaderCode);
  FreeBlob(code.base, Entries(g_D3D11BaseShaderCode));
  return 1;
}

// Frees code only; shader objects already made are left to Graphics_D3D11_Shader_ReleaseAll. Each
// set can be unpacked again afterwards.
void Graphics_D3D11_ShaderCode_ReleaseAll() {
  (void)Graphics_D3D11_ShaderCode_Base_Release();  // Tear-down goes on whatever one step reports.
  FreeBlob(Code().normal3d, Entries(g_D3D11Normal3DShaderCode));
  FreeBlob(Code().model, g_D3D11ModelShaderCode);
}

// On failure returns minus the position counted from one: a failure at index 2 gives -3. The
// shaders before it stay made and belong to the caller, and those after it are not written.
int Graphics_D3D11_CreateVertexShaders(const SHADERCODEINFO* codes, ID3D11VertexShader** shaders, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_CreateVertexShader(codes[i].code, codes[i].size, nullptr, &shaders[i]) != kS_OK) {
      shaders[i] = nullptr;
      return -(i + 1);
    }
  }
  return 0;
}

// Stops at the first failure like the vertex version, but returns -1 whatever the position.
int Graphics_D3D11_CreatePixelShaders(const SHADERCODEINFO* codes, ID3D11PixelShader** shaders, int count) {
  for (int i = 0; i < count; ++i) {
    if (D3D11Api_CreatePixelShader(codes[i].code, codes[i].size, nullptr, &shaders[i]) != kS_OK) {
      shaders[i] = nullptr;
      return -1;
    }
  }
  return 0;
}

// 1 only for an enabled alpha test whose function is not GREATER; a disabled test gives 0 whatever
// the function.
int Graphics_D3D11_NeedAlphaTestShader(int enable, int function) {
  return enable != 0 && function != static_cast<int>(D3D11_COMPARISON_FUNC::GREATER) ? 1 : 0;
}

namespace {

// Makes one shader per present code entry; absent entries stay null. The position of a failure, or -1.
template <typename Shader, size_t Count>
[[nodiscard]] int CreateGroup(const std::array<SHADERCODEINFO, Count>& codes, std::array<Shader*, Count>& shaders) {
  // Success is -1 because 0 is a real position, that of a failure at the first entry. Shaders made
  // before a failure stay in the array, so the caller has to release them.
  for (size_t i = 0; i < Count; ++i) {
    if (!codes[i].code) continue;
    HRESULT result;
    if constexpr (std::is_same_v<Shader, ID3D11VertexShader>) {
      result = D3D11Api_CreateVertexShader(codes[i].code, codes[i].size, nullptr, &shaders[i]);
    } else {
      result = D3D11Api_CreatePixelShader(codes[i].code, codes[i].size, nullptr, &shaders[i]);
    }
    if (result != kS_OK) {
      shaders[i] = nullptr;
      return static_cast<int>(i);
    }
  }
  return -1;
}

template <typename Shader>
[[nodiscard]] int CreateOne(const SHADERCODEINFO& code, Shader*& shader) {
  // Borrows the group routine through arrays of one entry. An absent code gives a null shader and
  // still counts as success, and a failure gives position 0.
  std::array<SHADERCODEINFO, 1> codes{code};
  std::array<Shader*, 1> shaders{};
  const int failed = CreateGroup(codes, shaders);
  shader = shaders[0];
  return failed;
}

// The pointer is nulled through the reference, so a second release of the same slot does nothing.
void ReleaseObject(ID3D11VertexShader*& shader) {
  if (shader) (void)D3D11Api_ReleaseVertexShader(shader);  // The reference count left is the other holders' business.
  shader = nullptr;
}
void ReleaseObject(ID3D11PixelShader*& shader) {
  if (shader) (void)D3D11Api_ReleasePixelShader(shader);  // The reference count left is the other holders' business.
  shader = nullptr;
}

// Which 3D groups hold vertex shaders, by their first entry.
[[nodiscard]] bool IsNormal3DVertexEntry(size_t index) {
  // Turns each group's address into its index in the flat table and tests the index against that
  // range. A new vertex group must be added to the list below, or its objects would be released as
  // pixel shaders.
  const auto& c = g_D3D11Normal3DShaderCode;
  const auto* base = reinterpret_cast<const SHADERCODEINFO*>(&c);
  const auto within = [&](const auto& group) {
    const size_t first = static_cast<size_t>(group.data() - base);
    return index >= first && index < first + group.size();
  };
  return within(c.pixelLightingVertex) || within(c.shadowMapVertex) || within(c.unlitVertex) ||
         within(c.vertexLightingVertex);
}

}  // namespace

// Returns -1 without a device and then leaves everything as it was. Otherwise the shaders are
// unbound first and released after. A stale pointer in the cached state could equal the address of
// a shader made later, and the draw setup would then skip binding it.
int Graphics_D3D11_Shader_ReleaseAll() {
  if (!D3D11Api_IsDeviceCreated()) return -1;
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_ClearVertexShader(0);
  if (state.pixelShader || state.force) {
    D3D11Api_PSSetShader(nullptr, nullptr, 0);
    state.pixelShader = nullptr;
  }
  state.changed = 1;
  D3D11BASESHADERS& b = g_D3D11BaseShaders;
  for (auto& shader : b.standardVertex) ReleaseObject(shader);
  for (auto& shader : b.untexturedPixel) ReleaseObject(shader);
  for (auto& shader : b.texturedPixel) ReleaseObject(shader);
  ReleaseObject(b.maskPixel);
  ReleaseObject(b.reverseMaskPixel);
  for (auto& shader : b.maskPixels) ReleaseObject(shader);
  for (auto& shader : b.reverseMaskPixels) ReleaseObject(shader);
  ReleaseObject(b.copyVertex);
  ReleaseObject(b.copyVertex8);
  ReleaseObject(b.copyPixel);
  // The 3D objects are stored untyped, so the position in the code table decides which release
  // call fits.
  for (size_t i = 0; i < Code().normal3d_objects.size(); ++i) {
    void*& object = Code().normal3d_objects[i];
    if (!object) continue;
    if (IsNormal3DVertexEntry(i)) {
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleaseVertexShader(static_cast<ID3D11VertexShader*>(object));
    } else {
      // The reference count left is the other holders' business.
      (void)D3D11Api_ReleasePixelShader(static_cast<ID3D11PixelShader*>(object));
    }
    object = nullptr;
  }
  return 0;
}

int Graphics_D3D11_Shader_Base_Create() {
  (void)Graphics_D3D11_Shader_ReleaseAll();  // Tear-down goes on whatever one step reports.
  (void)LogWriteUtf16(u"シェーダーコード関係の初期化.... ");
  // Raised at the start and dropped again on either failure below.
  g_GraphicsCore.shadersUsable = 1;
  if (!Graphics_D3D11_ShaderCode_Base_Unpack()) {
    (void)LogWriteUtf16(u"シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
    g_GraphicsCore.shadersUsable = 0;
    return -1;
  }
  const D3D11BASESHADERCODE& c = g_D3D11BaseShaderCode;
  D3D11BASESHADERS& b = g_D3D11BaseShaders;
  // Turns a position into a yes or no and logs it. In the chain below, `||` stops at the first
  // failure, so one message at most is written and no later group is attempted.
  const auto failed = [](int position, const char16_t* message) {
    if (position < 0) return false;
    (void)LogPrintfUtf16(message, position);
    return true;
  };
  if (failed(CreateGroup(c.standardVertex, b.standardVertex),
             u"標準描画用の複雑な処理を行わない頂点シェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(
          CreateGroup(c.untexturedPixel, b.untexturedPixel),
          u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャなし ) No.%d の作成に失敗しました\n") ||
      failed(
          CreateGroup(c.texturedPixel, b.texturedPixel),
          u"固定機能パイプライン互換のピクセルシェーダーオブジェクト( テクスチャあり ) No.%d の作成に失敗しました\n") ||
      failed(CreateOne(c.maskPixel, b.maskPixel),
             u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateOne(c.reverseMaskPixel, b.reverseMaskPixel),
             u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateGroup(c.maskPixels, b.maskPixels),
             u"マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateGroup(c.reverseMaskPixels, b.reverseMaskPixels),
             u"反転効果マスク処理用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateOne(c.copyVertex, b.copyVertex),
             u"単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateOne(c.copyVertex8, b.copyVertex8),
             u"テクスチャ座標8個の単純転送用の頂点シェーダーオブジェクト No.%d の作成に失敗しました\n") ||
      failed(CreateOne(c.copyPixel, b.copyPixel),
             u"単純転送用のピクセルシェーダーオブジェクト No.%d の作成に失敗しました\n")) {
    // Releases the groups made before the failure, but the unpacked code stays, so another attempt
    // goes straight to making objects.
    g_GraphicsCore.shadersUsable = 0;
    (void)Graphics_D3D11_Shader_ReleaseAll();  // Tear-down goes on whatever one step reports.
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int Graphics_D3D11_SetDrawPixelSwitch3D(int on) {
  // Like the draw cache's other setters, it refuses without a device and leaves the switch as it was.
  if (!D3D11Api_IsDeviceCreated()) return -1;
  g_D3D11Shader3DInputs.pixelSwitch3D = on ? 1 : 0;
  // The switch is kept even when the buffer record is absent. When there is one, the fourth
  // component of the register carries the switch as 1 or 0, and the record is marked changed.
  if (D3D11CONSTANTBUFFER* record = D3D11ConstantBuffer(D3D11_CB_PS_BASE)) {
    record->Register(kPsBaseVariants)[3] = on ? 1.0f : 0.0f;
    record->changed = 1;
  }
  return 0;
}

// Sets both pointers to entries of the 3D code table and makes nothing. The shadow-map case is
// tested first, then the unlit one, then per-pixel lighting, with per-vertex lighting as the
// fallback. An entry may have a null code, which the caller has to check.
void Graphics_D3D11_Shader_Normal3DChoice(const SHADERCODEINFO** vertex, const SHADERCODEINFO** pixel) {
  const D3D11DEVICESTATE& state = g_D3D11DeviceState;
  const D3D11SHADER3DINPUTS& in = g_D3D11Shader3DInputs;
  D3D11NORMAL3DSHADERCODE& c = g_D3D11Normal3DShaderCode;
  int blend = in.blendMode;
  // Without blending, a target with alpha selects 14, and a texture whose alpha channel value is 1
  // then overrides that with 1. The order of the two tests decides when both hold.
  if (blend == 0) {
    if (in.drawTargetAlpha) blend = 14;
    if (in.hasDrawTexture && in.alphaChannel == 1) blend = 1;
  }
  if (blend == 3) blend = 16;
  // A mode outside the table falls into category 0. The category is a digit from 0 to 6 in the
  // indexes below, which is why they multiply by 7.
  const int pb = blend >= 0 && blend < kD3D11BlendModes ? kD3D11BlendModeTable[static_cast<size_t>(blend)].category : 0;
  const int s = in.shadowMapsSet ? 1 : 0;
  // Fog switched off is 0, the same as mode 0; the clamp keeps the value to the four variants of
  // each vertex group.
  const int fog = state.fog ? std::clamp(state.fogMode, 0, 3) : 0;
  const int vk = in.pixelVariant ? 1 : 0;
  if (in.drawingShadowMap) {
    *vertex = &c.shadowMapVertex[0];
    *pixel = &c.shadowMapPixel[static_cast<size_t>(vk)];
    return;
  }
  // Without lighting only fog picks the vertex shader, and only the pixel variant and blend
  // category pick the pixel shader; shadow maps play no part.
  if (!state.lighting) {
    *vertex = &c.unlitVertex[static_cast<size_t>(fog)];
    *pixel = &c.unlitPixel[static_cast<size_t>(vk + 2 * pb)];
    return;
  }
  // A disabled light counts as kind 0, whatever type it still holds.
  int kinds[6];
  for (int i = 0; i < 6; ++i)
    kinds[i] = state.lightEnabled[static_cast<size_t>(i)] ? state.lights[static_cast<size_t>(i)].type : 0;
  const int L = Graphics_D3D11_LightCombination6(kinds);
  // M and R look at the first three lights only and serve the per-vertex fallback: M picks its
  // vertex shader with fog and shadow, R its pixel shader with variant, blend and shadow. With M =
  // 11, fog = 2 and shadow maps set, the vertex index is 11 + 20 * (2 + 4) = 131.
  const int M = Graphics_D3D11_LightCombination3(kinds);
  const int R = Graphics_D3D11_LightClassCombination3(kinds);
  const SHADERCODEINFO* per_pixel_vertex = &c.pixelLightingVertex[static_cast<size_t>(fog + 4 * s)];
  // Mixed digits, the variant changing fastest: 2 variants, 7 blend categories, 84 light
  // combinations, then shadow maps. Variant 1, category 2 and L = 1 give 1 + 2 * (2 + 7 * 1) = 19
  // without shadow maps, and 1 + 2 * (2 + 7 * 85) = 1195 with them.
  const SHADERCODEINFO* per_pixel_pixel = &c.pixelLightingPixel[static_cast<size_t>(vk + 2 * (pb + 7 * (L + 84 * s)))];
  // Per-pixel lighting is always available on this device; it is taken whenever its code is present.
  if (per_pixel_vertex->code && per_pixel_pixel->code) {
    *vertex = per_pixel_vertex;
    *pixel = per_pixel_pixel;
    return;
  }
  *vertex = &c.vertexLightingVertex[static_cast<size_t>(M + 20 * (fog + 4 * s))];
  *pixel = &c.vertexLightingPixel[static_cast<size_t>(vk + 2 * (pb + 7 * (R + 10 * s)))];
}

// Returns 1 when both shaders are ready for the draw and 0 when the code or an object could not be
// had. A failure on the pixel side can leave the new vertex shader already bound.
int Graphics_D3D11_Shader_Normal3DDraw_Setup() {
  if (!Graphics_D3D11_ShaderCode_Normal3D_Unpack()) return 0;
  // What the choice reads of the draw cache, the draw target and the shadow maps, as they stand for this draw.
  D3D11SHADER3DINPUTS& in = g_D3D11Shader3DInputs;
  in.hasDrawTexture = g_D3D11DrawCache.drawTexture ? 1 : 0;
  in.drawTargetAlpha = g_GraphicsCore.drawTargetAlpha;
  in.shadowMapsSet = g_ShadowMaps.useCount > 0 ? 1 : 0;
  in.drawingShadowMap = g_ShadowMaps.drawingActive;
  // On only when the alpha channel and the transparent colour are both 0 and depth testing is off.
  const int pixel_switch =
      in.alphaChannel == 0 && in.transparentColour == 0 && !g_D3D11DeviceState.depthStencil.DepthEnable ? 1 : 0;
  // The cache refuses only without a device, when there is nothing to draw.
  if (pixel_switch != in.pixelSwitch3D) (void)Graphics_D3D11_SetDrawPixelSwitch3D(pixel_switch);

  const SHADERCODEINFO *vertex_code = nullptr, *pixel_code = nullptr;
  Graphics_D3D11_Shader_Normal3DChoice(&vertex_code, &pixel_code);
  // The choice returns pointers into the flat code table, so their offsets are also the positions
  // of the matching objects.
  const auto* base = reinterpret_cast<const SHADERCODEINFO*>(&g_D3D11Normal3DShaderCode);
  void*& vertex_object = Code().normal3d_objects[static_cast<size_t>(vertex_code - base)];
  void*& pixel_object = Code().normal3d_objects[static_cast<size_t>(pixel_code - base)];
  D3D11DEVICESTATE& state = g_D3D11DeviceState;
  if (!vertex_object) {
    ID3D11VertexShader* made = nullptr;
    if (!vertex_code->code ||
        D3D11Api_CreateVertexShader(vertex_code->code, vertex_code->size, nullptr, &made) != kS_OK) {
      (void)LogWriteUtf16(u"Graphics_D3D11_Shader_Normal3DDraw_Setup で頂点シェーダーの作成に失敗しました\n");
      return 0;
    }
    // Kept for later draws that choose the same entry, until Graphics_D3D11_Shader_ReleaseAll.
    vertex_object = made;
  }
  auto* vertex = static_cast<ID3D11VertexShader*>(vertex_object);
  // Binds only on a change, or when the cache is forced to re-issue its state.
  if ((state.vertexShader != vertex || state.force) && D3D11Api_IsDeviceCreated()) {
    D3D11Api_VSSetShader(vertex, nullptr, 0);
    state.vertexShader = vertex;
    state.changed = 1;
  }
  // The cache refuses only without a device, when there is nothing to draw.
  if (state.geometryShader) (void)Graphics_D3D11_StateCache_ClearGeometryShader();
  if (!pixel_object) {
    ID3D11PixelShader* made = nullptr;
    if (!pixel_code->code || D3D11Api_CreatePixelShader(pixel_code->code, pixel_code->size, nullptr, &made) != kS_OK) {
      (void)LogWriteUtf16(u"Graphics_D3D11_Shader_Normal3DDraw_Setup でピクセルシェーダーの作成に失敗しました\n");
      return 0;
    }
    pixel_object = made;
  }
  auto* pixel = static_cast<ID3D11PixelShader*>(pixel_object);
  if ((state.pixelShader != pixel || state.force) && D3D11Api_IsDeviceCreated()) {
    D3D11Api_PSSetShader(pixel, nullptr, 0);
    state.pixelShader = pixel;
    state.changed = 1;
  }
  return 1;
}

// Once the handle is found, every way out frees `code` if `freeCode` is set, so the caller must
// not use it afterwards. The handle's fields are written only after the object and the copy both
// exist, so a failure leaves them as they were.
int Graphics_D3D11_UserShader_Create(int handle, int kind, const void* code, int size, int freeCode, int async) {
  // A handle still loading is finished first; its load may have failed and deleted it.
  auto* shader = reinterpret_cast<SHADERDATA*>(LookupLoadedHandle(handle, kHandleTypeShader, !async));
  if (!shader) return -1;
  const auto free_code = [&] {
    if (freeCode && code) MemFree(const_cast<void*>(code));
  };
  void* object = nullptr;
  const auto bytes = static_cast<size_t>(size < 0 ? 0 : size);
  switch (kind) {
    case kShaderVertex: {
      ID3D11VertexShader* made = nullptr;
      if (D3D11Api_CreateVertexShader_ASync(code, bytes, nullptr, &made, async) != kS_OK) {
        (void)LogWriteUtf16(u"頂点シェーダーの作成に失敗しました\n");
        free_code();
        return -1;
      }
      object = made;
      break;
    }
    case kShaderPixel: {
      ID3D11PixelShader* made = nullptr;
      if (D3D11Api_CreatePixelShader_ASync(code, bytes, nullptr, &made, async) != kS_OK) {
        (void)LogWriteUtf16(u"ピクセルシェーダーの作成に失敗しました\n");
        free_code();
        return -1;
      }
      object = made;
      break;
    }
    case kShaderGeometry: {
      ID3D11GeometryShader* made = nullptr;
      if (D3D11Api_CreateGeometryShader_ASync(code, bytes, nullptr, &made, async) != kS_OK) {
        (void)LogWriteUtf16(u"ジオメトリシェーダーの作成に失敗しました\n");
        free_code();
        return -1;
      }
      object = made;
      break;
    }
    // Another kind makes no device object: the handle still gets its copy of the code, and the
    // call returns 0.
    default:
      break;
  }
  // The handle keeps its own copy, since the caller's code may be freed below. At least one byte
  // is asked for, so an empty code is not mistaken for a failed allocation.
  void* copy = MemAllocZero(bytes == 0 ? 1 : bytes);
  if (!copy) {
    (void)LogWriteUtf16(u"メモリの確保に失敗しました");
    // The reference count left is the other holders' business.
    if (kind == kShaderVertex)
      (void)D3D11Api_ReleaseVertexShader_ASync(static_cast<ID3D11VertexShader*>(object), async);
    if (kind == kShaderPixel) (void)D3D11Api_ReleasePixelShader_ASync(static_cast<ID3D11PixelShader*>(object), async);
    free_code();
    return -1;
  }
  if (code && bytes) std::memcpy(copy, code, bytes);
  shader->code = copy;
  shader->codeSize = static_cast<int32_t>(bytes);
  shader->kind = kind;
  if (kind >= kShaderVertex && kind <= kShaderGeometry) shader->platformPart.objects[0] = object;
  free_code();
  return 0;
}

// Releases only the device object; the handle's copy of the code and its kind stay. The kind tells
// which interface the untyped pointer is, so it must still be the one the object was made with.
// The slot is nulled, so a repeated call returns 0 and does nothing.
int Graphics_D3D11_UserShader_Release(SHADERDATA* shader) {
  if (!shader) return 0;
  void*& object = shader->platformPart.objects[0];
  if (!object) return 0;
  // The reference count left is the other holders' business.
  if (shader->kind == kShaderVertex) (void)D3D11Api_ReleaseVertexShader(static_cast<ID3D11VertexShader*>(object));
  if (shader->kind == kShaderPixel) (void)D3D11Api_ReleasePixelShader(static_cast<ID3D11PixelShader*>(object));
  if (shader->kind == kShaderGeometry) (void)D3D11Api_ReleaseGeometryShader(static_cast<ID3D11GeometryShader*>(object));
  object = nullptr;
  return 0;
}

}  // namespace ReZev
