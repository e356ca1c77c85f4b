/*
 * Checks that graphs whose pixels were lost get them back from their sources. The restore tests
 * share one path: create graphs from files or images in memory, paint over them with FillGraph,
 * call RestoreGraphHandles, then compare single pixels with the pattern the source was made from.
 * Two of them also swap in a callback, a counting file opener or a restore handler, and these
 * callbacks report through variables at namespace scope. The last test leaves restoring aside and
 * checks the return values of movie calls on graphs.
 */
#include "library/graphics/graph_restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "graphics_fixture.h"
#include "library/file/stream.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/system/library.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::MakeBmp;
using testing::MakeImage;
using testing::Pattern;

using GraphRestore = testing::SoftwareGraphics;

void WriteBmp(const char* name, const std::vector<uint8_t>& bmp) {
  test::WriteFile(name, std::span(reinterpret_cast<const std::byte*>(bmp.data()), bmp.size()));
}

TEST_F(GraphRestore, EveryGraphGetsItsOwnPartBackFromItsSource) {
  const auto bmp = MakeBmp(64, 32, [](int x, int y) { return Pattern(x, y); });
  WriteBmp("sheet.bmp", bmp);
  WriteBmp("single.bmp", MakeBmp(4, 4, [](int, int) { return 0x204060u; }));
  HandleValue pieces[4];
  // Cuts the 64 x 32 sheet into four columns of 16 x 32. pieces[3] therefore starts at x = 48, and
  // its pixel (3, 4) is the sheet's (51, 4).
  ASSERT_EQ(
      CreateDivGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), 4, 4, 1, 16, 32, pieces, 0, 0, nullptr, 0),
      0);
  const HandleValue file_graph = LoadGraphFile("sheet.bmp", 1);
  const HandleValue part = CreateSubGraph(40, 8, 8, 8, file_graph);
  const HandleValue single = LoadGraphFile("single.bmp", 1);
  // The swapped arguments make this image differ from the sheet, so pixel (7, 2) must come back as
  // Pattern(2, 7).
  BASEIMAGE image = MakeImage(8, 8, [](int x, int y) { return Pattern(y, x); });
  const HandleValue from_image = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // The graph keeps its own copy.
  // Black replaces the loaded pixels, so a later match can only come from the restore. The sub
  // graph needs no fill of its own because it shows the pixels of file_graph.
  for (HandleValue graph : {pieces[0], pieces[3], file_graph, single, from_image})
    EXPECT_EQ(FillGraph(graph, 0, 0, 0, 255), 0);

  // Must come after the load and before the restore. The graph then keeps the black of the fill
  // instead of 0x204060, and the restore as a whole still returns 0.
  std::filesystem::remove("single.bmp");  // Logged and passed over; the rest is still restored.
  ASSERT_EQ(RestoreGraphHandles(), 0);
  EXPECT_EQ(Pixel(pieces[0], 3, 4), Pattern(3, 4));
  EXPECT_EQ(Pixel(pieces[3], 3, 4), Pattern(51, 4));
  EXPECT_EQ(Pixel(file_graph, 63, 31), Pattern(63, 31));
  EXPECT_EQ(Pixel(part, 0, 0), Pattern(40, 8));
  EXPECT_EQ(Pixel(single, 0, 0), 0u);
  const std::string log = test::ReadText("Log.txt");
  // The file layer writes full paths with backslashes.
  std::string missing = (std::filesystem::current_path() / "single.bmp").string();
  std::replace(missing.begin(), missing.end(), '/', '\\');
  EXPECT_NE(log.find("Image File Load Error : " + missing + "\r\n"), std::string::npos) << "with the log's line end";
  EXPECT_NE(log.find("グラフィックの復帰が完了しました"), std::string::npos);
  EXPECT_EQ(Pixel(from_image, 7, 2), Pattern(2, 7));
}

// Holds the original table where the replacement Open can reach it: a lambda stored as a plain
// function pointer cannot capture.
StreamFunctionTable plain_streams{};
int sheet_opens = 0;

TEST_F(GraphRestore, PiecesOfOneFileAreRestoredFromOneReadOfIt) {
  const auto bmp = MakeBmp(320, 32, [](int x, int y) { return Pattern(x, y); });
  WriteBmp("strip.bmp", bmp);
  HandleValue pieces[10];
  GRAPHLOADPARAM request;
  InitGraphLoadParam(&request);
  request.fileName = u"strip.bmp";
  request.divCount = request.divXCount = 10;
  request.divYCount = 1;
  request.divWidth = request.divHeight = 32;
  request.divWidthF = request.divHeightF = 32;
  request.divHandles = pieces;
  ASSERT_EQ(LoadDivGraphFromLoadParam(&request, 0, 0), 0);
  for (HandleValue piece : pieces) EXPECT_EQ(FillGraph(piece, 0, 0, 0, 255), 0);

  // Saved before the swap, since the counting Open forwards to this copy. The swap itself follows
  // the load, so only opens made by the restore are counted.
  plain_streams = *GetStreamFunctionTable();
  StreamFunctionTable counting = plain_streams;
  counting.Open = [](const char16_t* path, int cache, int reserved, int async) {
    // Compares just the ending, so a full path counts as well.
    if (std::u16string_view(path).ends_with(u"strip.bmp")) ++sheet_opens;
    return plain_streams.Open(path, cache, reserved, async);
  };
  (void)SetStreamFunctionTable(&counting);       // always 0
  (void)RestoreGraphHandles();                   // Always 0.
  (void)SetStreamFunctionTable(&plain_streams);  // always 0
  EXPECT_EQ(sheet_opens, 1);
  // Piece i starts at x = i * 32, so the last one checks the strip's pixel (319, 9).
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Pixel(pieces[i], 31, 9), Pattern(i * 32 + 31, 9)) << i;
}

int handler_calls = 0;
int async_seen_by_handler = -1;

TEST_F(GraphRestore, ARegisteredHandlerReplacesTheBuiltInRestore) {
  EXPECT_EQ(HasGraphRestoreHandler(), 0);
  BASEIMAGE image = MakeImage(2, 2, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  EXPECT_EQ(FillGraph(graph, 1, 1, 1, 255), 0);
  (void)SetGraphRestoreHandler([] {
    ++handler_calls;
    async_seen_by_handler = GetASyncLoadEnabled();
  });
  EXPECT_EQ(HasGraphRestoreHandler(), 1);
  (void)SetASyncLoadEnabled(1);  // always 0
  (void)RestoreGraphHandles();   // Always 0.
  EXPECT_EQ(handler_calls, 1);
  EXPECT_EQ(async_seen_by_handler, 0) << "every reload of the restore is synchronous";
  EXPECT_EQ(GetASyncLoadEnabled(), 1) << "and the setting comes back afterwards";
  (void)SetASyncLoadEnabled(0);  // always 0
  // Still the colour of the fill: the handler ran instead of the built-in restore, not in addition
  // to it.
  EXPECT_EQ(Pixel(graph, 1, 1), 0x010101u);

  (void)SetGraphRestoreHandler(nullptr);  // A store: always 0.
  EXPECT_EQ(HasGraphRestoreHandler(), 1) << "none stores the built-in restore";
  (void)RestoreGraphHandles();  // Always 0.
  EXPECT_EQ(Pixel(graph, 1, 1), Pattern(1, 1));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphRestore, MovieCallsOnAGraphNeedAGraphAndPassOnTheMoviesAnswer) {
  const HandleValue graph = MakeEmptyGraph(8, 8, 0);
  EXPECT_EQ(PlayGraphMovie(graph, 1, 0), 0) << "no movie plays into it";
  EXPECT_EQ(GetGraphMovieFrameTimeUs(graph), 0);
  // 424242 names no graph, which is an error, unlike the valid graph without a movie above, which
  // gives 0.
  EXPECT_EQ(PlayGraphMovie(424242, 1, 0), -1);
  EXPECT_EQ(SetGraphMovieVolume(100, 424242), -1);
  // A movie handle that the movie module does not know: its refusal comes back, not a made-up success.
  GetGraphData(graph)->orig->movieHandle = 0x7FFF0;
  EXPECT_EQ(PlayGraphMovie(graph, 1, 0), -1);
  EXPECT_EQ(TellGraphMovieTime(graph), -1);
  // Takes the invented movie handle out again before the graph is torn down.
  GetGraphData(graph)->orig->movieHandle = -1;
}

}  // namespace
}  // namespace ReZev
