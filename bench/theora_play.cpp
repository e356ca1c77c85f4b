// Playing an Ogg Theora clip frame after frame into Y and UV planes through the movie decoder, with its index,
// its decode thread and its stock, against bare libogg and libtheora decoding the same packets in one loop.
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstring>
#include <vector>

#include "harness/comparison.h"
#include "library/file/stream.h"
#include "library/movie/theora_decode.h"
#include "support/files.h"

namespace {

using namespace ReZev;

// Measures how many frames a second a generated Theora clip is decoded at. ffmpeg writes the clip
// once, 10 seconds at 24 frames a second, and its bytes stay in memory, so no timed loop touches
// the disk. Ours opens one decoder ahead of its loop and in each iteration takes total_frames
// steps of advance, fetch and planes. BareLibtheora sets up and tears down the libraries' state in
// every iteration, and both report frames as items.
struct ClipData {
  test::Bytes bytes;
  int frames = 0;
  ClipData() {
    test::TempFolder folder;
    const auto file = folder.Path() / "clip.ogv";
    test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=640x360:r=24:d=10 -c:v libtheora -q:v 6 -g 48 \"" +
                     file.string() + "\"");
    bytes = test::ReadFile(file);
  }
};

// The first caller pays for the encoding, before its timed loop; later calls get the same clip.
ClipData& Clip() {
  static ClipData clip;
  return clip;
}

void Ours(benchmark::State& state) {
  auto& clip = Clip();
  MemoryStream* stream = OpenMemoryStream(clip.bytes.data(), static_cast<uint32_t>(clip.bytes.size()));
  THEORADECODE* decoder = OpenTheoraDecode(GetMemoryStreamOps(), stream, kTheoraMovieStockSize, 0);
  TheoraMovieInfo info{};
  if (decoder == nullptr || ReadTheoraMovieInfo(decoder, &info) != 0) {
    state.SkipWithError("the clip does not open");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    // The decoder is not reopened between iterations, so its opening and the reading of the
    // movie's info stay out of the time.
    for (int i = 0; i < info.total_frames; ++i) {
      (void)AdvanceTheoraDecodeFrame(decoder, 1);  // Always 0.
      // Only the work counts here; the decoder's tests check what it delivers.
      static_cast<void>(FetchTheoraDecodeFrame(decoder, 0, 1, 0));
      TheoraPlanes planes;
      static_cast<void>(GetTheoraDecodePlanes(decoder, &planes));
      benchmark::DoNotOptimize(planes.y.data());
    }
    frames += info.total_frames;
  }
  state.SetItemsProcessed(frames);
  // The decoder reads through the stream, so it has to be closed first.
  CloseTheoraDecode(decoder);
  (void)MemoryStreamClose(stream);  // the stream is let go either way
}

/// Decodes every packet of the clip, copying each picture into planes of its own as a player must.
int DecodeAllWithLibtheora(const test::Bytes& bytes, std::vector<uint8_t>& y, std::vector<uint8_t>& uv) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole clip goes in at once, so the page loop never needs a refill and ends when no
  // complete page is left.
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  bool have_stream = false;
  th_info info;
  th_comment comment;
  th_setup_info* setup = nullptr;
  th_info_init(&info);
  th_comment_init(&comment);
  th_dec_ctx* context = nullptr;
  int frames = 0;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!have_stream) {
      // The first page's serial number picks the logical stream; pages with another serial are
      // refused by ogg_stream_pagein and skipped.
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      have_stream = true;
    }
    if (ogg_stream_pagein(&stream, &page) != 0) continue;
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      if (context == nullptr) {
        // A positive result means a header was read. The first video packet gives 0, so the
        // decoder is made then and the same packet goes on to be decoded below rather than being
        // lost.
        if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) continue;
        context = th_decode_alloc(&info, setup);
      }
      // Only errors are skipped. A packet that repeats the last picture gives a positive result,
      // so it is copied and counted as a frame too.
      if (th_decode_packetin(context, &packet, nullptr) < 0) continue;
      th_ycbcr_buffer planes;
      th_decode_ycbcr_out(context, planes);
      // The planes belong to the decoder and change with later packets, hence the copy. With an
      // unchanged picture size, resize does nothing after the first frame.
      y.resize(static_cast<size_t>(planes[0].width) * planes[0].height);
      uv.resize(static_cast<size_t>(planes[1].width) * 2 * planes[1].height);
      // The copy goes row by row because stride, the distance between rows, need not equal the
      // width.
      for (int row = 0; row < planes[0].height; ++row)
        std::memcpy(&y[static_cast<size_t>(row) * planes[0].width], planes[0].data + row * planes[0].stride,
                    planes[0].width);
      for (int row = 0; row < planes[1].height; ++row)
        for (int x = 0; x < planes[1].width; ++x) {
          // The two chroma planes are interleaved: the sample at x = 3 goes to bytes 6 and 7 of
          // its row.
          uv[(static_cast<size_t>(row) * planes[1].width + x) * 2] = planes[1].data[row * planes[1].stride + x];
          uv[(static_cast<size_t>(row) * planes[1].width + x) * 2 + 1] = planes[2].data[row * planes[2].stride + x];
        }
      ++frames;
    }
  }
  if (context) th_decode_free(context);
  th_setup_free(setup);
  // The stream state is initialised only once a page has come, so it may be cleared only then.
  if (have_stream) ogg_stream_clear(&stream);
  th_comment_clear(&comment);
  th_info_clear(&info);
  ogg_sync_clear(&sync);
  return frames;
}

void BareLibtheora(benchmark::State& state) {
  auto& clip = Clip();
  std::vector<uint8_t> y, uv;
  int64_t frames = 0;
  // The plane buffers live outside the loop, so later passes reuse their memory.
  for (auto _ : state) frames += DecodeAllWithLibtheora(clip.bytes, y, uv);
  state.SetItemsProcessed(frames);
}

const bench::Comparison kTheoraPlay{"theora_play", Ours, BareLibtheora, 0.8};

}  // namespace
