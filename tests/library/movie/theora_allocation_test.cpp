// The movie decoder when memory runs out. This program's allocation can be made to fail, on the calling thread
// only, for blocks of one size: the decode thread goes on as before.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "library/file/stream.h"
#include "library/movie/theora_decode.h"
#include "movie_clips.h"
#include "support/files.h"
#include "support/paths.h"
#include "theora_clip.h"

namespace {
thread_local std::size_t refused_size = 0;  // 0: every allocation is served.
}

void* operator new(std::size_t size) {
  if (refused_size != 0 && size == refused_size) throw std::bad_alloc{};
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc{};
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refused_size != 0 && size == refused_size) return nullptr;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ReZev {
namespace {

TEST(THEORADECODE, AFirstFrameWithNoRoomForItsCopyIsNotDeliveredAndTheNextFetchDeliversIt) {
  (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  testing::MakeClip("clip.ogv", {"even 4:2:0", "yuv420p", 64, 48, 1});
  const test::Bytes bytes = test::ReadFile("clip.ogv");
  std::vector<uint8_t> luma;
  {
    const testing::TheoraClip clip(bytes);
    ASSERT_NE(clip.decoder(), nullptr);
    TheoraPlanes planes;
    ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
    luma.assign(planes.y.begin(), planes.y.end());
  }

  // The open's own first fetch cannot copy the luma plane it found.
  refused_size = luma.size();
  const testing::TheoraClip clip(bytes);
  refused_size = 0;
  ASSERT_NE(clip.decoder(), nullptr) << "the movie opens; only its first picture is missing";
  TheoraPlanes planes;
  EXPECT_FALSE(GetTheoraDecodePlanes(clip.decoder(), &planes));
  EXPECT_EQ(FetchTheoraDecodeFrame(clip.decoder(), 1, 1, 0), 1);
  ASSERT_TRUE(GetTheoraDecodePlanes(clip.decoder(), &planes));
  EXPECT_EQ(std::vector<uint8_t>(planes.y.begin(), planes.y.end()), luma);
}

TEST(THEORADECODE, AnIndexTableWithNoRoomFailsTheOpenAndIsNamedInTheLog) {
  testing::MakeClip("clip.ogv", {"even 4:2:0", "yuv420p", 64, 48, 1});
  const test::Bytes bytes = test::ReadFile("clip.ogv");
  // Each table starts with room for 1,000 entries: 16-byte page entries, one byte a key flag, an int a frame.
  const struct {
    std::size_t first_block;
    const char* text;
  } kTables[] = {
      {16000, "Theora ページ情報格納用メモリの確保に失敗しました"},
      {1000, "Theora キーフレーム情報格納用メモリの確保に失敗しました"},
      {4000, "Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました"},
  };
  for (const auto& table : kTables) {
    refused_size = table.first_block;
    const testing::TheoraClip clip(bytes);
    refused_size = 0;
    EXPECT_EQ(clip.decoder(), nullptr) << table.text;
    EXPECT_NE(test::ReadText("Log.txt").find(table.text), std::string::npos) << table.text;
  }
}

}  // namespace
}  // namespace ReZev
