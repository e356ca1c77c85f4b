/*
 * Round-trips picture records through the global save stream: a section is packed by hand, read by
 * Game_PictureList::Load, checked field by field, and in some tests written back by Save or drawn.
 * BeginRead sets the bytes, the save version and the text encoding before Load runs. Load(false)
 * restores the records alone, while Load(true) also brings back their images. Records that are
 * gone are dropped at load, and their images are marked in g_PictureImageCache, which outlives a
 * list, so the fixtures clear those marks after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_update.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/last_error.h"
#include "game/state/save_stream.h"
#include "game/state/screen_state.h"
#include "library/graphics/graphics_fixture.h"
#include "picture_fixture.h"
#include "support/files.h"

namespace {

// Packs a pictures section by hand, field by field as the layout gives it.
class Packer {
 public:
  Packer& I16(int16_t v) { return Raw(&v, 2); }
  Packer& I32(int32_t v) { return Raw(&v, 4); }
  Packer& U8(uint8_t v) { return Raw(&v, 1); }
  // The stored length counts the closing zero, so "face.png" is written as 9 followed by nine
  // bytes. The length has 16 bits and is cast without a check, so a text given here has to stay
  // under 32767 characters.
  Packer& Text(const std::string& text) {
    I16(static_cast<int16_t>(text.size() + 1));
    return Raw(text.c_str(), text.size() + 1);
  }
  Packer& Repeat(int count, int32_t v) {
    for (int i = 0; i < count; ++i) I32(v);
    return *this;
  }
  std::vector<std::byte> bytes;

 private:
  // Values are appended in the machine's own byte order with no padding between them, so the
  // offsets used by the damage tests are plain sums of field sizes.
  Packer& Raw(const void* data, size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
};

// Holds the values that tests vary; the rest are constants in PackRecord. Tests set them by
// designated initialisers, which C++ requires in declaration order, so a new field has to be
// placed with the existing uses in mind.
struct RecordFields {
  int32_t id = 7;
  uint8_t released = 0;
  std::string source = "face.png";
  int32_t specialSourceState = -1;
  uint8_t isWindow = 0;
  int32_t columns = 2;
  int32_t rows = 3;
  int32_t cutActive = 1;
  uint8_t isText = 0;
  int32_t shapeMode = 2;
};

/// One record as a save of `version` holds it; the values are chosen so that each field is told apart.
void PackRecord(Packer& p, int16_t version, const RecordFields& f) {
  // These fixed fields take 4 + 1 + 1 + 2 + 1 + 1 = 10 bytes, which puts the text length at offset
  // 10 of the record. DamagedLengthsAreReadErrors relies on that sum.
  p.I32(f.id).U8(1).U8(f.released).I16(4).U8(f.isText).U8(f.isWindow).Text(f.source);
  p.I32(10).I32(-20).I32(f.columns).I32(f.rows);         // targetX, targetY, columns, rows
  p.I32(5).I32(200).I32(2).I32(30).I32(60);              // pattern, opacity, blend, remaining, total
  p.I32(99).I32(150).I32(450);                           // zoom X, zoom Y, angle
  p.I32(25).I32(-51).I32(0).I32(-255).I32(255).I32(12);  // target and start colours
  if (version >= 105) {
    // Eighteen consecutive numbers, so a value read into the wrong field shows by how many places
    // it slipped: the third has to arrive as 1003 and the last as 1018.
    for (int32_t v = 1001; v <= 1018; ++v) p.I32(v);
  }
  if (version >= 107) p.U8(1);
  if (version >= 114) p.U8(1).U8(1).I32(1).I32(2).I32(3).I32(4).I32(5).I32(6).I32(7).I32(8);
  if (version >= 115) p.I32(2001).I32(2002).I32(2003).I32(1);
  if (version >= 116) p.Repeat(5, 3000);
  if (version >= 117) p.Repeat(6, 4000);
  // This second part for version 115 lies after the parts for 116 and 117. The blocks follow the
  // order of the bytes in the record, not the order of versions, and sorting them by version would
  // break every section from 116 on.
  if (version >= 115) p.I32(11).I32(12).I32(13).I32(21).I32(22).I32(23);
  if (version >= 118) p.I32(f.shapeMode).I32(999000).I32(0);
  if (version >= 129) p.Repeat(16, 5000).I32(1).Repeat(4, 6000);
  if (version >= 135) p.I32(1500).I32(0).I32(1).I32(80).I32(120);
  if (version >= 137) {
    // A list of filters: one entry, then the entry's own length of 5, then its five numbers. Both
    // counts are damaged on purpose in a later test.
    p.I32(1).I32(5).I32(1).I32(2).I32(3).I32(4).I32(5);
    p.I32(1).I32(f.specialSourceState).I32(f.cutActive).I32(3).I32(40).I32(4).I32(50);
  }
}

// The section is a 16-bit record count followed by the records back to back. Nothing separates
// them, so one field of the wrong size in a record shifts all that follow.
std::vector<std::byte> Section(int16_t version, const std::vector<RecordFields>& records) {
  Packer p;
  p.I16(static_cast<int16_t>(records.size()));
  for (const RecordFields& f : records) PackRecord(p, version, f);
  return p.bytes;
}

// The stream has to be set up first, since Load takes its bytes and version from g_SaveStream. The
// result does not tell whether the records were whole; that is in g_SaveStream.read_error, which
// the caller checks.
bool LoadSection(Game_PictureList& list, const std::vector<std::byte>& bytes, int16_t version) {
  g_SaveStream.BeginRead(bytes, version, true);
  return list.Load(false);
}

class PictureSaveTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_PictureImageCache.releaseMarks.clear();
    g_PictureImageCache.releasedBy.clear();
  }
  // A list apart from g_PictureList, so these tests do not touch the live pictures, though the
  // release marks still go to the shared cache.
  Game_PictureList list;
};

TEST_F(PictureSaveTest, CurrentRecordLoadsEveryFieldAndWritesTheSameBytes) {
  const auto bytes = Section(138, {RecordFields{}});
  ASSERT_TRUE(LoadSection(list, bytes, 138));
  EXPECT_FALSE(g_SaveStream.read_error);
  ASSERT_EQ(list.pictures.size(), 1u);
  const Game_PictureSlot& p = list.pictures[0];
  EXPECT_EQ(p.id, 7);
  EXPECT_TRUE(p.eraseAtEnd);
  EXPECT_EQ(p.anchor, 4);
  EXPECT_EQ(p.sourceName, "face.png");
  EXPECT_EQ(p.targetX, 10);
  EXPECT_EQ(p.targetY, -20);
  EXPECT_EQ(p.columns, 2);
  EXPECT_EQ(p.rows, 3);
  EXPECT_EQ(p.remainingFrames, 30);
  EXPECT_EQ(p.targetZoomX, 99);
  EXPECT_EQ((std::array<int32_t, 3>{-255, 255, 12}), p.startColor);
  // The effect values come in their save order, not the record's.
  EXPECT_EQ(p.toneTarget, 1001);
  // The packed run is 1001, 1002 and so on, so the expected number gives the position in the save:
  // the counter is the third value and the duration the fourth.
  EXPECT_EQ(p.toneCounter, 1003);
  EXPECT_EQ(p.toneDuration, 1004);
  EXPECT_EQ(p.offsetTargetY, 1006);
  EXPECT_EQ(p.offsetStartX, 1007);
  EXPECT_EQ(p.zoomPercentStart, 1018);
  EXPECT_TRUE(p.mapLinked);
  EXPECT_TRUE(p.cornerMode);
  // The eight corner numbers are saved as four X values and then four Y values, so the last Y is 8
  // and the second X is 2.
  EXPECT_EQ(p.cornerTargetY[3], 8);
  EXPECT_EQ(p.blinkMode, 1);
  // The save holds three of the four entries, 11 to 13. The first is not stored and keeps its new
  // value of -1.
  EXPECT_EQ((std::array<int32_t, 4>{-1, 11, 12, 13}), p.lastShownBy);
  EXPECT_EQ(p.shapeValue, 999000);
  EXPECT_EQ(p.textureFilter, 1);
  EXPECT_EQ(p.movieVolume, 80);
  EXPECT_EQ(p.movieReapplyPending, 1);
  ASSERT_EQ(p.filters.size(), 1u);
  EXPECT_EQ(p.filters[0], (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(p.privateGraph, -1);  // A snapshot filters nothing.
  EXPECT_EQ(p.cutHeight, 50);
  // Starts the save does not hold take the targets, so the running transition does not jump to 0.
  EXPECT_EQ(p.startX, 10);
  EXPECT_EQ(p.startOpacity, 200);
  EXPECT_EQ(p.startZoomY, 150);
  EXPECT_EQ(p.cornerStartX[1], 2);

  // Save writes a single record and not the section's count, so the test writes the count itself.
  // The same calls are made in the count pass and in the write pass; if they differed, the counted
  // size would not match the bytes written.
  g_SaveStream.BeginCountPass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(p.Save());
  g_SaveStream.BeginWritePass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(p.Save());
  // The result is the first `size` bytes of the buffer, so the comparison stops there and does not
  // depend on how long the buffer is.
  EXPECT_EQ(std::vector<std::byte>(g_SaveStream.buffer.begin(), g_SaveStream.buffer.begin() + g_SaveStream.size),
            bytes);
}

// Positions, zooms and corners are fractional in memory but whole numbers in the save. The
// fraction is cut toward zero and not rounded: 10.7 becomes 10, 99.5 becomes 99 and -3.9 becomes
// -3, where rounding down would give -4.
TEST_F(PictureSaveTest, FractionsAreCutOnSave) {
  Game_PictureSlot p;
  p.id = 1;
  p.sourceName = "a.png";
  p.targetX = 10.7;
  p.targetZoomX = 99.5;
  p.cornerTargetX[0] = -3.9;
  g_SaveStream.BeginCountPass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(p.Save());
  g_SaveStream.BeginWritePass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(p.Save());
  ASSERT_TRUE(LoadSection(list, {g_SaveStream.buffer.begin(), g_SaveStream.buffer.begin() + g_SaveStream.size}, 138));
  EXPECT_EQ(list.pictures.at(0).targetX, 10);
  EXPECT_EQ(list.pictures.at(0).targetZoomX, 99);
  EXPECT_EQ(list.pictures.at(0).cornerTargetX[0], -3);
}

TEST_F(PictureSaveTest, OlderVersionsLeaveLaterFieldsAtTheirNewValues) {
  // The versions lie on both sides of each step in PackRecord, such as 113 and 114 or 128 and 129.
  // A condition that is off by one version would read too many or too few bytes.
  for (const int16_t version : {104, 106, 107, 113, 114, 115, 116, 117, 118, 128, 129, 134, 135, 136, 137}) {
    Game_PictureList loaded;
    // Two records are packed and the second is checked. If the first were read with the wrong
    // size, the second would start at the wrong byte and its ID would not be 9.
    ASSERT_TRUE(LoadSection(loaded, Section(version, {RecordFields{}, RecordFields{.id = 9}}), version)) << version;
    EXPECT_FALSE(g_SaveStream.read_error) << version;
    // Nothing may be left over, since a field the reader skipped at the very end would not set the
    // read error.
    EXPECT_EQ(g_SaveStream.Remaining(), 0u) << version;
    ASSERT_EQ(loaded.pictures.size(), 2u) << version;
    const Game_PictureSlot& p = loaded.pictures[1];
    EXPECT_EQ(p.id, 9);
    EXPECT_EQ(p.toneTarget, version >= 105 ? 1001 : 6579300) << version;
    EXPECT_EQ(p.mapLinked, version >= 107) << version;
    EXPECT_EQ(p.cornerMode, version >= 114) << version;
    EXPECT_EQ(p.blinkColor, version >= 115 ? 2001 : 0) << version;
    EXPECT_EQ(p.zoomPulseX, version >= 116 ? 3000 : 0) << version;
    EXPECT_EQ(p.animFirst, version >= 117 ? 4000 : 0) << version;
    EXPECT_EQ(p.lastMovedBy[3], version >= 115 ? 23 : -1) << version;
    EXPECT_EQ(p.shapeMode, version >= 118 ? 2 : -1) << version;
    EXPECT_EQ(p.shapeFilled, version >= 118 ? 0 : 1) << version;
    EXPECT_EQ(p.zoomMulTargetX, version >= 129 ? 5000 : 100) << version;
    EXPECT_EQ(p.movieReapplyPending, version >= 135 ? 1 : 0) << version;
    EXPECT_EQ(p.movieVolume, version >= 135 ? 80 : 100) << version;
    EXPECT_EQ(p.filters.size(), version >= 137 ? 1u : 0u) << version;
    EXPECT_EQ(p.cutHeight, version >= 137 ? 50 : 0) << version;
  }
}

TEST_F(PictureSaveTest, EveryTruncationSetsTheReadError) {
  const auto bytes = Section(138, {RecordFields{}, RecordFields{.id = 8}});
  // Each possible cut is tried, from an empty section to one byte short, so every field of the
  // record is once the one that runs out.
  for (size_t length = 0; length < bytes.size(); ++length) {
    Game_PictureList loaded;
    g_SaveStream.BeginRead({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)}, 138, true);
    const bool result = loaded.Load(false);
    EXPECT_TRUE(g_SaveStream.read_error) << length;
    // Load answers true as soon as the 2-byte count could be read, even when the records after it
    // are cut off. With 0 or 1 bytes there is no count and the answer is false.
    EXPECT_EQ(result, length >= 2) << length;
  }
}

TEST_F(PictureSaveTest, DamagedLengthsAreReadErrors) {
  struct Case {
    const char* what;
    size_t offset;  // From the section's start.
    int32_t value;
    int width;
  };
  const size_t text = 2 + 10;  // The record's text length.
  // The sum is the 2-byte count, 12 bytes up to and including the text length, 9 bytes of
  // "face.png" with its zero, 179 bytes for the fields up to version 114 and 200 for those of 115
  // to 135. A change to PackRecord has to be carried over here.
  const size_t filters = 2 + 12 + 9 + 179 + 200;
  // 30000 is a valid positive length but more than the section holds. The last case turns the
  // filter entry's own length from 5 into 4, which is an error although all the bytes are present.
  for (const Case& c : {Case{"negative text length", text, -4, 2}, Case{"text past the end", text, 30000, 2},
                        Case{"negative filter count", filters, -1, 4}, Case{"short filter entry", filters + 4, 4, 4}}) {
    auto bytes = Section(138, {RecordFields{}});
    // The low bytes of the 32-bit value are copied in place, so for a width of 2 this works on a
    // little-endian machine.
    std::memcpy(bytes.data() + c.offset, &c.value, static_cast<size_t>(c.width));
    Game_PictureList loaded;
    LoadSection(loaded, bytes, 138);
    EXPECT_TRUE(g_SaveStream.read_error) << c.what;
  }
  auto unterminated = Section(138, {RecordFields{}});
  unterminated[2 + 12 + 8] = std::byte{'x'};  // The zero after "face.png".
  LoadSection(list, unterminated, 138);
  EXPECT_TRUE(g_SaveStream.read_error);
}

TEST_F(PictureSaveTest, GonePicturesAreDroppedKeepingTheSavedOrder) {
  const auto bytes =
      Section(138, {RecordFields{.id = 30}, RecordFields{.id = 2, .released = 1}, RecordFields{.id = 4, .source = ""},
                    RecordFields{.id = 5, .source = "<SCREENSHOT>", .specialSourceState = 2}, RecordFields{.id = 1}});
  ASSERT_TRUE(LoadSection(list, bytes, 138));
  // Of five records, the released one, the one without a source and the screen copy go. IDs 30 and
  // 1 stay in that order, which also shows that loading does not sort by ID.
  ASSERT_EQ(list.pictures.size(), 2u);
  EXPECT_EQ(list.pictures[0].id, 30);
  EXPECT_EQ(list.pictures[1].id, 1);
  // The separate count has to follow the drops: 2, not the 5 that the section announced.
  EXPECT_EQ(list.count, 2);
  EXPECT_TRUE(g_PictureImageCache.releaseMarks.contains("<SCREENSHOT>"));
}

class PictureReloadTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_GameSettings.soft_mode = 1;  // Drawn in software, as filtered copies are made there.
    const auto bmp = ReZev::testing::MakeBmp(96, 60, ReZev::testing::Pattern);
    // The bytes are a bitmap although the name ends in .png; the image loads by its content. It is
    // 96 by 60 so that the default division of 2 by 3 gives whole patterns of 48 by 20.
    test::WriteFile(std::filesystem::path{"Data"} / "face.png", std::as_bytes(std::span{bmp}));
  }
  void TearDown() override {
    // The pictures go while the graphics are still up, since they hold graph handles.
    list.Clear(true);
    g_PictureImageCache.releaseMarks.clear();
    g_PictureImageCache.releasedBy.clear();
    g_GameSettings.soft_mode = 0;
    SoftwareGraphics::TearDown();
  }
  Game_PictureList list;
};

TEST_F(PictureReloadTest, LoadedPicturesShowTheirImagesAgain) {
  const auto bytes = Section(138, {RecordFields{.id = 1, .cutActive = 0, .shapeMode = -1},
                                   RecordFields{.id = 2, .isWindow = 1, .columns = 200, .rows = 120, .cutActive = 0},
                                   RecordFields{.id = 3}, RecordFields{.id = 4, .source = "gone.png", .cutActive = 0}});
  g_SaveStream.BeginRead(bytes, 138, true);
  ASSERT_TRUE(list.Load(true));
  ASSERT_EQ(list.pictures.size(), 4u);
  const Game_PictureSlot& image = list.pictures[0];
  EXPECT_FALSE(image.notShown);
  // 96 / 2 = 48 and 60 / 3 = 20, worked out from the freshly loaded image, as the record holds the
  // division and not the sizes.
  EXPECT_EQ(image.patternWidth, 48);
  EXPECT_EQ(image.patternHeight, 20);
  EXPECT_EQ(image.startPatternWidth, 96);  // The whole image, not one pattern.
  EXPECT_EQ(image.startPatternHeight, 60);
  EXPECT_EQ(image.patternGraphs.size(), 6u);
  EXPECT_EQ(image.heldImageName, "face.png");  // Held, so that showing another source lets it go.
  // Its saved filter ran again on the fresh image, into a private copy.
  ASSERT_EQ(image.filters.size(), 1u);
  EXPECT_NE(image.privateGraph, -1);
  // The picture draws from the private copy, while the shared image stays valid beside it, so a
  // filter on one picture does not alter others that use the same file.
  EXPECT_EQ(image.graph, image.privateGraph);
  EXPECT_EQ(ReZev::IsValidGraphHandle(image.sharedGraph), 1);

  const Game_PictureSlot& window = list.pictures[1];
  EXPECT_FALSE(window.notShown);
  // A window is cut into nine pieces whatever its size. Its columns and rows are a width and
  // height, so 200 and 120 must not be taken as a division into 24,000 patterns.
  EXPECT_EQ(window.patternGraphs.size(), 9u);
  EXPECT_EQ(window.columns, 200);
  EXPECT_EQ(window.rows, 120);

  const Game_PictureSlot& cut = list.pictures[2];
  // The saved cut is 40 wide, which fits in the pattern's 48 and is used whole; the height does
  // not fit and is limited.
  EXPECT_EQ(cut.patternWidth, 40);
  EXPECT_EQ(cut.patternHeight, 20);  // The pattern is smaller than the cut's 50.

  EXPECT_TRUE(list.pictures[3].notShown);  // Its file is missing: kept, but not drawn.
}

TEST_F(PictureReloadTest, ASavedSourceOutsideTheDataFolderIsNeverOpened) {
  // The image is there to be found beside the data folder: only the check keeps it out.
  const auto bmp = ReZev::testing::MakeBmp(96, 60, ReZev::testing::Pattern);
  test::WriteFile("outside.bmp", std::as_bytes(std::span{bmp}));
  g_SaveStream.BeginRead(Section(138, {RecordFields{.id = 1, .source = "../outside.bmp", .cutActive = 0},
                                       RecordFields{.id = 2, .source = "../../outside/x.bmp", .cutActive = 0}}),
                         138, true);
  ASSERT_TRUE(list.Load(true));
  ASSERT_EQ(list.pictures.size(), 2u);
  for (const Game_PictureSlot& picture : list.pictures) {
    EXPECT_TRUE(picture.notShown) << picture.sourceName;
    // Both records stay in the list, so the IDs still exist, but neither got a graph, and the
    // empty cache below shows that no load was entered for them.
    EXPECT_EQ(picture.graph, kNoPictureGraph) << picture.sourceName;
  }
  EXPECT_TRUE(g_PictureImageCache.names.empty());
}

TEST_F(PictureReloadTest, AScreenshotPictureIsDroppedWithoutLookingForACopy) {
  // Japanese messages, a running frame loop and a player who confirms at once: an error would land in the last one.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  LastErrorText.clear();
  g_SaveStream.BeginRead(
      Section(138, {RecordFields{.id = 1, .source = "<SCREENSHOT>", .specialSourceState = 2, .cutActive = 0},
                    RecordFields{.id = 2, .cutActive = 0}}),
      138, true);
  // Loading must not look for the copy and report its absence. An error would have been written to
  // LastErrorText, which is still empty afterwards.
  ASSERT_TRUE(list.Load(true));  // No screen copy has been taken in this run.
  ASSERT_EQ(list.pictures.size(), 1u);
  EXPECT_EQ(list.pictures[0].id, 2);
  EXPECT_EQ(LastErrorText, "");
  EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "<SCREENSHOT>"), 0);
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(PictureReloadTest, APictureSavedAsGoneLeavesNoImageBehind) {
  // The global list is used here because UpdateAllPictures works on that one. It is emptied before
  // the handles are counted, so that the baseline holds no earlier picture.
  g_PictureList.Clear(true);
  const int handles = ReZev::GetGraphHandleCount();
  // Erased in the frame it was saved: its image and its filtered copy are made on load, then it is dropped.
  g_SaveStream.BeginRead(Section(138, {RecordFields{.id = 1, .released = 1, .cutActive = 0}}), 138, true);
  ASSERT_TRUE(g_PictureList.Load(true));
  EXPECT_TRUE(g_PictureList.pictures.empty());
  UpdateAllPictures();  // Its release pass.
  // Dropping the record only marks its image. The image leaves the cache in the release pass, and
  // the handle count then shows that patterns and the filtered copy went too.
  EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "face.png"), 0);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles);
}

TEST_F(PictureReloadTest, ADivisionThatAShowWouldRefuseLoadsThePictureWithoutItsImage) {
  const auto bmp = ReZev::testing::MakeBmp(200, 100, ReZev::testing::Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "wide.png", std::as_bytes(std::span{bmp}));
  g_PictureList.Clear(true);
  const int handles = ReZev::GetGraphHandleCount();
  // 200 x 50 patterns, one at the show's limit of 10,000; 100 x 99 below it.
  g_SaveStream.BeginRead(
      Section(138, {RecordFields{.id = 1, .source = "wide.png", .columns = 200, .rows = 50, .cutActive = 0},
                    RecordFields{.id = 2, .source = "wide.png", .columns = 100, .rows = 99, .cutActive = 0}}),
      138, true);
  ASSERT_TRUE(g_PictureList.Load(true));
  ASSERT_EQ(g_PictureList.pictures.size(), 2u);
  EXPECT_TRUE(g_PictureList.pictures[0].notShown);
  EXPECT_FALSE(g_PictureList.pictures[1].notShown);
  // The second picture alone makes 100 x 99 = 9,900 patterns. With the refused 10,000 as well it
  // would be near 20,000, so this bound catches a refusal that comes after the graphs were made.
  EXPECT_LT(ReZev::GetGraphHandleCount() - handles, 10000 + 10);
  g_PictureList.Clear(true);
}

TEST_F(PictureReloadTest, ALoadedPictureLetsItsImageGoWhenItShowsAnother) {
  const auto bmp = ReZev::testing::MakeBmp(8, 8, ReZev::testing::Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "b.png", std::as_bytes(std::span{bmp}));
  g_PictureList.Clear(true);
  g_SaveStream.BeginRead(Section(138, {RecordFields{.id = 1, .cutActive = 0}}), 138, true);
  ASSERT_TRUE(g_PictureList.Load(true));
  ASSERT_EQ(std::ranges::count(g_PictureImageCache.names, "face.png"), 1);
  const int handles = ReZev::GetGraphHandleCount();
  PictureShowRequest other;
  other.source = "b.png";
  ShowPictureRange(1, 1, other);
  UpdateAllPictures();
  EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "face.png"), 0);
  // At least seven graphs go, the image and its 2 x 3 patterns, against two that come, so the
  // count has to fall even though a new image was loaded.
  EXPECT_LT(ReZev::GetGraphHandleCount(), handles);  // face.png went; b.png and its pattern came.
  g_PictureList.Clear(true);
}

TEST_F(PictureSaveTest, OnlyOldTextPicturesGetTheirMarkersUpgraded) {
  // The literal is split before "b" because b is a hexadecimal digit: written together, \x01b
  // would be read as one escape.
  const std::string old =
      "a\x01\x01"
      "b";  // The older two-byte escaped backslash.
  // Version 125 is the first whose texts are taken as they are. In 124 the pair 01 01 becomes 01
  // 02 01, and the image source with the same bytes shows that the change is bound to text
  // pictures.
  for (const int16_t version : {124, 125}) {
    Game_PictureList loaded;
    const auto bytes =
        Section(version, {RecordFields{.id = 1, .source = old, .isText = 1}, RecordFields{.id = 2, .source = old}});
    ASSERT_TRUE(LoadSection(loaded, bytes, version));
    ASSERT_EQ(loaded.pictures.size(), 2u);
    EXPECT_EQ(loaded.pictures[0].textBox->sourceText, version < 125 ? "a\x01\x02\x01"
                                                                      "b"
                                                                    : old)
        << version;
    // For a text picture the record's text goes to the text box, and the source name stays empty.
    EXPECT_TRUE(loaded.pictures[0].sourceName.empty());
    EXPECT_EQ(loaded.pictures[1].sourceName, old) << version;  // A source name never changes.
  }
}

TEST_F(PictureSaveTest, TextsOfASaveInTheGamesCodePageArriveAsUtf8) {
  g_GameSettings.charset_index = 0;  // Japanese: code page 932.
  // Each of the three characters is the lead byte 0x83 and a second byte that happens to be a
  // letter. The split is needed before "e", which would otherwise become part of the escape.
  const std::string name =
      "\x83"
      "e"
      "\x83"
      "X"
      "\x83"
      "g.png";  // "テスト.png" in code page 932.
  const auto bytes =
      Section(138, {RecordFields{.id = 1, .source = name}, RecordFields{.id = 2, .source = name, .isText = 1}});
  // The false says that the texts are in the game's code page, so they are converted while
  // reading: the name grows from 10 bytes to 13, as each of the three characters takes three bytes
  // in UTF-8.
  g_SaveStream.BeginRead(bytes, 138, false);
  ASSERT_TRUE(list.Load(false));
  ASSERT_EQ(list.pictures.size(), 2u);
  EXPECT_EQ(list.pictures[0].sourceName, "テスト.png");
  EXPECT_EQ(list.pictures[1].textBox->sourceText, "テスト.png");
  g_GameSettings.charset_index = 1;
}

TEST_F(PictureSaveTest, TextPicturesSaveTheirTextAndAnEmptyOneStays) {
  Game_PictureList saved;
  for (const char* text : {"Hello \x01\x02\x01 there", ""}) {
    Game_PictureSlot& p = saved.pictures.emplace_back();
    // The size is taken after the record was added, so the IDs are 1 and 2.
    p.id = static_cast<int32_t>(saved.pictures.size());
    p.isText = true;
    p.textBox.Get().sourceText = text;
  }
  g_SaveStream.BeginCountPass();
  g_SaveStream.WriteI16(2);
  for (const Game_PictureSlot& p : saved.pictures) EXPECT_TRUE(p.Save());
  g_SaveStream.BeginWritePass();
  g_SaveStream.WriteI16(2);
  for (const Game_PictureSlot& p : saved.pictures) EXPECT_TRUE(p.Save());
  ASSERT_TRUE(LoadSection(list, {g_SaveStream.buffer.begin(), g_SaveStream.buffer.begin() + g_SaveStream.size}, 138));
  ASSERT_EQ(list.pictures.size(), 2u);
  EXPECT_EQ(list.pictures[0].textBox->sourceText, "Hello \x01\x02\x01 there");
  // An empty source drops an image picture at load, but an empty text does not drop a text
  // picture, so the kind has to be checked before the emptiness.
  EXPECT_TRUE(list.pictures[1].isText);
  EXPECT_EQ(list.pictures[1].textBox->sourceText, "");
}

TEST_F(PictureSaveTest, NegativeCountReadsNothingMore) {
  Packer p;
  p.I16(-1).I32(5);
  g_SaveStream.BeginRead(p.bytes, 138, true);
  EXPECT_FALSE(list.Load(false));
  EXPECT_FALSE(g_SaveStream.read_error);
  // Only the 2-byte count was consumed. A negative count ends the load with false but is not a
  // read error, and the 5 behind it stays unread.
  EXPECT_EQ(g_SaveStream.position, 2u);
}

TEST_F(PictureSaveTest, OversizeTextsAreFlaggedAndStillWriteAReadableRecord) {
  Game_PictureList big;
  // The saved length is a signed 16-bit number that includes the closing zero, so 40,000
  // characters cannot be described by it.
  big.pictures.emplace_back().sourceName = std::string(40000, 'a');
  EXPECT_FALSE(PictureSectionFits(big));
  big.pictures[0].sourceName = "ok.png";
  EXPECT_TRUE(PictureSectionFits(big));
  big.pictures[0].sourceName = std::string(40000, 'a');
  g_SaveStream.BeginCountPass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(big.pictures[0].Save());
  g_SaveStream.BeginWritePass();
  g_SaveStream.WriteI16(1);
  EXPECT_TRUE(big.pictures[0].Save());
  ASSERT_TRUE(LoadSection(list, {g_SaveStream.buffer.begin(), g_SaveStream.buffer.begin() + g_SaveStream.size}, 138));
  EXPECT_FALSE(g_SaveStream.read_error);
  // 32,766 characters and the zero make 32,767, the largest length that 16 bits hold. The text is
  // cut to that and Save still answers true, so a caller that must not lose text asks
  // PictureSectionFits first.
  EXPECT_EQ(list.pictures.at(0).sourceName.size(), 32766u);
}

class PictureSaveDrawTest : public picture_test::PictureFixture {
 protected:
  void TearDown() override {
    g_PictureImageCache.releaseMarks.clear();
    g_PictureImageCache.releasedBy.clear();
    g_GameSettings.soft_mode = 0;
    PictureFixture::TearDown();
  }
  /// The pictures of the middle band drawn onto a fresh canvas, pixel by pixel.
  static std::vector<uint32_t> DrawnScreen() {
    const int32_t canvas = MakeCanvas();
    DrawPictureLayer(kBandBelowWindows);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < picture_test::kScreenH; ++y) {
      // Pixels are stored row by row, so pixel i lies at x = i % kScreenW and y = i / kScreenW,
      // which the failure message below uses.
      for (int x = 0; x < picture_test::kScreenW; ++x) pixels.push_back(Pixel(canvas, x, y));
    }
    (void)ReZev::DeleteGraphHandle(canvas);  // A handle already gone is nothing to delete.
    return pixels;
  }
};

// The five pictures each take another way through saving and loading: a tinted, turned pattern, a
// window skin, a drawn shape, a filtered image and a cut. None has frames to run, since a picture
// still in motion would look different after the extra update.
TEST_F(PictureSaveDrawTest, PicturesSavedAtRestDrawTheSameAfterLoading) {
  for (const char* name : {"a.bmp", "skin.bmp"}) {
    const auto bmp = ReZev::testing::MakeBmp(32, 24, ReZev::testing::Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / name, std::as_bytes(std::span{bmp}));
  }
  PictureShowRequest patterned = Request("a.bmp", 60, 50);
  patterned.divX = 2;
  // The 32 by 24 image is split into two patterns of 16 by 24, and the second is shown, so a load
  // that fell back to the first would be seen.
  patterned.pattern = 2;
  patterned.anchor = kAnchorCentre;
  patterned.zoomX = 150;
  patterned.zoomY = 200;
  patterned.angle = 300;
  patterned.opacity = 200;
  patterned.colour = 150 * 65536 + 100 * 256 + 60;
  ShowPictureRange(1, 1, patterned);
  PictureShowRequest skin = Request("skin.bmp", 150, 100);
  skin.kind = kShowWindow;
  skin.divX = 80;
  skin.divY = 50;
  ShowPictureRange(2, 2, skin);
  PictureShowRequest square = Request("<SQUARE>", 10, 150);
  square.kind = kShowWindow;
  square.divX = 30;
  square.divY = 20;
  square.colour = 100 * 65536 + 40 * 256 + 180;
  ShowPictureRange(3, 3, square);
  ShowPictureRange(4, 4, Request("a.bmp", 250, 10));
  ApplyPictureEffectRange(4, 4, kEffectInvert, 0, 0, 0, 0);  // Replayed on the loaded image.
  // The cut runs from 2 to 12 and from 1 to 9, a piece of 10 by 8. The prefix is not part of the
  // source name, so the cut has to survive through its own saved fields.
  ShowPictureRange(5, 5, Request("<CUT/X2-12/Y1-9>a.bmp", 200, 180));
  UpdateAllPictures();
  // Without a private copy the inversion would not have taken effect, and the comparison would say
  // nothing about replaying filters.
  ASSERT_NE(g_PictureList.pictures[3].privateGraph, -1);
  const std::vector<uint32_t> before = DrawnScreen();

  g_SaveStream.BeginCountPass();
  g_SaveStream.WriteI16(static_cast<int16_t>(g_PictureList.pictures.size()));
  for (const Game_PictureSlot& p : g_PictureList.pictures) EXPECT_TRUE(p.Save());
  g_SaveStream.BeginWritePass();
  g_SaveStream.WriteI16(static_cast<int16_t>(g_PictureList.pictures.size()));
  for (const Game_PictureSlot& p : g_PictureList.pictures) EXPECT_TRUE(p.Save());
  const std::vector<std::byte> saved(g_SaveStream.buffer.begin(), g_SaveStream.buffer.begin() + g_SaveStream.size);

  // As when the game is loaded: the live pictures and their images go, the section is read with its sources.
  g_PictureList.Clear(true);
  g_SaveStream.BeginRead(saved, 138, true);
  ASSERT_TRUE(g_PictureList.Load(true));
  ASSERT_FALSE(g_SaveStream.read_error);
  ASSERT_EQ(g_PictureList.pictures.size(), 5u);
  UpdateAllPictures();
  const std::vector<uint32_t> after = DrawnScreen();
  // Two blank screens would be equal as well, so the first one must not consist of zeros alone.
  EXPECT_NE(std::ranges::count(before, 0u), static_cast<std::ptrdiff_t>(before.size()));  // Something was drawn.
  size_t differing = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    // The counter rises for each differing pixel, but only the first four are printed, which keeps
    // a failure readable while the total stays exact.
    if (before[i] != after[i] && ++differing <= 4) {
      ADD_FAILURE() << "pixel " << i % picture_test::kScreenW << ',' << i / picture_test::kScreenW << " is " << std::hex
                    << after[i] << ", was " << before[i];
    }
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
