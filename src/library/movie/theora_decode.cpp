#include "library/movie/theora_decode.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "library/base/log.h"
#include "library/graphics/graphics_system.h"
#include "library/image/image_tables.h"
#include "library/movie/frame_limit.h"
#include "library/movie/movie_platform.h"
#include "library/movie/plane_graphs.h"

namespace ReZev {

namespace {

constexpr int kReadBlockBytes = 4096;
constexpr int kInitialTableEntries = 1000;
// A granule this far past the packets read is damage, not a run of repeated frames.
constexpr int64_t kMaxFramesWithoutPacket = 1 << 16;
// The GPU conversion of the plane graphs needs programmable shaders of this model (x 100) or later.
constexpr int kPlaneShaderModel = 200;

constexpr char16_t kFrameImageFailure[] =
    u"Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n";

enum class ThreadState : int { Idle = 0, Decoding = 1, Seeking = 2, Stopped = 3, Paused = 4 };

struct THEORAPAGEENTRY {
  int64_t offset;
  int first_packet;
  int packet_count;
};

// Every plane of a picture not yet decoded.
constexpr uint8_t kGreyPlaneValue = 128;

struct THEORASTOCKSLOT {
  bool filled = false;
  int packet = -1;
  std::vector<uint8_t> y, uv;
  int y_width = 0, y_height = 0, y_stride = 0;
  int chroma_width = 0, chroma_height = 0, uv_stride = 0;
};

void Sleep(int milliseconds) {
  if (milliseconds <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

struct THEORADECODE {
  StreamOps ops{};
  void* stream = nullptr;
  int plane_option = 0;

  // The Ogg and Theora layers; the decode thread alone uses them once the open has finished.
  ogg_sync_state sync{};
  ogg_stream_state theora_stream{};
  bool stream_open = false;
  int serial = 0;
  th_info info{};
  th_comment comment{};
  th_setup_info* setup = nullptr;
  th_dec_ctx* context = nullptr;
  bool holds_picture = false;  // The context has decoded a frame, so its picture buffer may be read.
  double frame_period = 0;     // Seconds.

  // The index, made at open and read-only afterwards.
  std::vector<THEORAPAGEENTRY> pages;
  std::vector<uint8_t> key_flags;  // One per video packet.
  std::vector<int> frame_table;    // Frame -> the packet that shows it.
  int packet_count = 0;

  std::mutex lock;  // Guards everything below.
  std::vector<THEORASTOCKSLOT> stock;
  int wanted_packet = -1;
  int current_frame = -1;
  int decode_position = 0;  // The packet whose picture the decoder holds.
  bool end_of_data = false;
  bool ready = false;
  bool stop_request = false, pause_request = false, seek_request = false;
  int seek_target = 0;
  ThreadState state = ThreadState::Idle;
  bool out_of_memory = false;  // A picture could not be stored; the fetch gives up instead of waiting.
  std::thread thread;

  // Main-thread outputs.
  std::vector<uint32_t> image_pixels;
  BASEIMAGE image{};
  bool image_done = false, planes_done = false, surface_done = false, surface_lost = false;
  THEORASTOCKSLOT shown;  // A copy of the slot last fetched, for the planes.
  PlaneGraphs plane_graphs = kNoPlaneGraphs;
  bool plane_graphs_done = false;  // The plane graphs hold the planes of `shown`.
};

namespace {

/// Reads the next block of the file into the sync layer; false at the end or on a read error.
[[nodiscard]] bool ReadBlock(THEORADECODE& d) {
  char* buffer = ogg_sync_buffer(&d.sync, kReadBlockBytes);
  if (buffer == nullptr) return false;
  const size_t got = d.ops.Read(buffer, 1, kReadBlockBytes, d.stream);
  if (got == 0) return false;
  ogg_sync_wrote(&d.sync, static_cast<long>(got));
  return true;
}

/// The next page of the file, reading as needed; false at the end.
[[nodiscard]] bool NextPage(THEORADECODE& d, ogg_page* page) {
  while (ogg_sync_pageout(&d.sync, page) != 1)
    if (!ReadBlock(d)) return false;
  return true;
}

[[nodiscard]] bool ReadTheoraHeaders(THEORADECODE& d) {
  ogg_page page;
  int headers = 0;
  // The beginning-of-stream pages name every logical stream; the first that starts with a Theora header is ours.
  while (NextPage(d, &page)) {
    if (!ogg_page_bos(&page)) {
      if (d.stream_open) ogg_stream_pagein(&d.theora_stream, &page);
      break;
    }
    if (d.stream_open) continue;
    ogg_stream_state trial;
    ogg_stream_init(&trial, ogg_page_serialno(&page));
    ogg_stream_pagein(&trial, &page);
    ogg_packet packet;
    if (ogg_stream_packetout(&trial, &packet) == 1 && th_decode_headerin(&d.info, &d.comment, &d.setup, &packet) > 0) {
      d.theora_stream = trial;
      d.stream_open = true;
      d.serial = ogg_page_serialno(&page);
      headers = 1;
    } else {
      ogg_stream_clear(&trial);
    }
  }
  if (!d.stream_open) return false;
  while (headers < 3) {
    ogg_packet packet;
    const int out = ogg_stream_packetout(&d.theora_stream, &packet);
    if (out < 0) return false;
    if (out == 1) {
      if (th_decode_headerin(&d.info, &d.comment, &d.setup, &packet) <= 0) return false;
      ++headers;
      continue;
    }
    if (!NextPage(d, &page)) return false;
    ogg_stream_pagein(&d.theora_stream, &page);
  }
  return true;
}

void RestartAtTop(THEORADECODE& d) {
  ogg_sync_reset(&d.sync);
  ogg_stream_reset(&d.theora_stream);
  d.ops.Seek(d.stream, 0, 0);
}

constexpr char16_t kPageTableFailure[] = u"Theora ページ情報格納用メモリの確保に失敗しました\n";
constexpr char16_t kKeyFlagFailure[] = u"Theora キーフレーム情報格納用メモリの確保に失敗しました\n";
constexpr char16_t kFrameTableFailure[] =
    u"Theora タイムフレームとデータフレーム対応情報格納用メモリの確保に失敗しました\n";

/// Runs one growth of an index table; when memory runs out, logs the text that names the table and gives false.
template <typename Growth>
[[nodiscard]] bool GrowIndex(const char16_t* failure, Growth growth) {
  try {
    growth();
    return true;
  } catch (const std::bad_alloc&) {
    (void)LogWriteUtf16(failure);
    return false;
  }
}

/// Walks every packet once: where the pages start, which packets are key frames, and which packet shows each
/// frame. False when the file holds no frame or a granule position points far past the packets.
[[nodiscard]] bool BuildIndex(THEORADECODE& d) {
  if (!GrowIndex(kPageTableFailure, [&] { d.pages.reserve(kInitialTableEntries); }) ||
      !GrowIndex(kKeyFlagFailure, [&] { d.key_flags.reserve(kInitialTableEntries); }) ||
      !GrowIndex(kFrameTableFailure, [&] { d.frame_table.reserve(kInitialTableEntries); })) {
    return false;
  }
  int64_t position = 0;
  int64_t last_page_offset = 0;
  bool new_page = false;
  int64_t frame = 0;
  for (;;) {
    ogg_packet packet;
    const int out = ogg_stream_packetout(&d.theora_stream, &packet);
    if (out != 1) {
      ogg_page page;
      if (ogg_sync_pageout(&d.sync, &page) == 1) {
        const int64_t start = position;
        position += page.header_len + page.body_len;
        if (ogg_page_serialno(&page) != d.serial) continue;
        // Only a page that opens a packet of its own is a place to restart decoding from.
        if (!ogg_page_continued(&page)) {
          last_page_offset = start;
          new_page = true;
        }
        ogg_stream_pagein(&d.theora_stream, &page);
        continue;
      }
      if (!ReadBlock(d)) break;
      continue;
    }
    const int key = th_packet_iskeyframe(&packet);
    if (key < 0) continue;  // A header packet.
    if (packet.granulepos >= 0) frame = th_granule_frame(d.context, packet.granulepos);
    if (frame < 0 || frame > d.packet_count + kMaxFramesWithoutPacket) return false;
    if (new_page || d.pages.empty()) {
      if (!GrowIndex(kPageTableFailure, [&] { d.pages.push_back({last_page_offset, d.packet_count, 0}); }))
        return false;
      new_page = false;
    }
    if (!GrowIndex(kKeyFlagFailure, [&] { d.key_flags.push_back(key == 1 ? 1 : 0); })) return false;
    // Frames without a packet of their own show the packet that follows them.
    if (!GrowIndex(kFrameTableFailure, [&] {
          while (frame >= static_cast<int64_t>(d.frame_table.size())) d.frame_table.push_back(d.packet_count);
        })) {
      return false;
    }
    ++frame;
    ++d.packet_count;
    ++d.pages.back().packet_count;
  }
  if (d.frame_table.empty()) return false;
  d.pages.front().offset = 0;
  return true;
}

/// Reads packets `from` .. `from + count - 1` from where the stream stands. Packets before the next-to-last key
/// frame of that run are read but not decoded, since that key frame restarts the picture anyway. False when the
/// data ends first.
[[nodiscard]] bool DecodeTheoraPackets(THEORADECODE& d, int from, int count) {
  int last_key = -1, previous_key = -1;
  for (int i = from; i < from + count && i < d.packet_count; ++i) {
    if (!d.key_flags[i]) continue;
    previous_key = last_key;
    last_key = i;
  }
  const int first_decoded = previous_key >= 0 ? previous_key : from;
  for (int i = from; i < from + count;) {
    ogg_packet packet;
    const int out = ogg_stream_packetout(&d.theora_stream, &packet);
    if (out != 1) {
      ogg_page page;
      if (!NextPage(d, &page)) return false;
      ogg_stream_pagein(&d.theora_stream, &page);
      continue;
    }
    if (th_packet_iskeyframe(&packet) < 0) continue;
    if (i >= first_decoded) {
      if (packet.granulepos >= 0)
        th_decode_ctl(d.context, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof packet.granulepos);
      if (th_decode_packetin(d.context, &packet, nullptr) == 0) d.holds_picture = true;
    }
    ++i;
  }
  return true;
}

/// Copies the decoder's picture into `slot`, at the frame size of the stream's header. Before any packet has
/// decoded, or when the decoder's planes are not of that size, the picture is the plain grey that a stream without
/// its key frame starts from. False when memory runs out.
[[nodiscard]] bool StorePicture(THEORADECODE& d, THEORASTOCKSLOT& slot) {
  const int y_width = static_cast<int>(d.info.frame_width), y_height = static_cast<int>(d.info.frame_height);
  const int chroma_width = d.info.pixel_fmt == TH_PF_444 ? y_width : y_width / 2;
  const int chroma_height = d.info.pixel_fmt == TH_PF_420 ? y_height / 2 : y_height;
  th_ycbcr_buffer planes;
  const bool decoded = d.holds_picture && th_decode_ycbcr_out(d.context, planes) == 0 && planes[0].width == y_width &&
                       planes[0].height == y_height && planes[1].width == chroma_width &&
                       planes[1].height == chroma_height && planes[2].width == chroma_width &&
                       planes[2].height == chroma_height;
  try {
    slot.y.resize(static_cast<size_t>(y_width) * y_height);
    slot.uv.resize(static_cast<size_t>(chroma_width) * 2 * chroma_height);
  } catch (const std::bad_alloc&) {
    slot.y.clear();
    slot.uv.clear();
    return false;
  }
  slot.y_width = slot.y_stride = y_width;
  slot.y_height = y_height;
  slot.chroma_width = chroma_width;
  slot.chroma_height = chroma_height;
  slot.uv_stride = chroma_width * 2;
  if (!decoded) {
    std::fill(slot.y.begin(), slot.y.end(), kGreyPlaneValue);
    std::fill(slot.uv.begin(), slot.uv.end(), kGreyPlaneValue);
    return true;
  }
  for (int row = 0; row < y_height; ++row)
    std::memcpy(&slot.y[static_cast<size_t>(row) * y_width],
                planes[0].data + static_cast<ptrdiff_t>(row) * planes[0].stride, y_width);
  for (int row = 0; row < chroma_height; ++row) {
    const uint8_t* u = planes[1].data + static_cast<ptrdiff_t>(row) * planes[1].stride;
    const uint8_t* v = planes[2].data + static_cast<ptrdiff_t>(row) * planes[2].stride;
    uint8_t* out = &slot.uv[static_cast<size_t>(row) * slot.uv_stride];
    for (int x = 0; x < chroma_width; ++x) {
      out[2 * x] = u[x];
      out[2 * x + 1] = v[x];
    }
  }
  return true;
}

[[nodiscard]] int FindSlot(const THEORADECODE& d, int packet) {
  for (size_t i = 0; i < d.stock.size(); ++i)
    if (d.stock[i].filled && d.stock[i].packet == packet) return static_cast<int>(i);
  return -1;
}

/// Serves a seek request; the lock is held on entry and on return.
void ServeSeek(THEORADECODE& d, std::unique_lock<std::mutex>& held) {
  d.state = ThreadState::Seeking;
  const int target = d.seek_target;
  held.unlock();
  const bool found = std::any_of(d.pages.begin(), d.pages.end(), [&](const THEORAPAGEENTRY& page) {
    return page.first_packet + page.packet_count > target;
  });
  if (!found) {
    held.lock();
    return;
  }
  RestartAtTop(d);
  const bool ok = DecodeTheoraPackets(d, 0, target + 1);
  held.lock();
  for (auto& slot : d.stock) slot.filled = false;
  d.decode_position = target;
  d.seek_request = false;
  d.end_of_data = !ok;
}

/// Drops stocked pictures that lie outside the window of stock-size packets from the wanted one.
void DropStaleSlots(THEORADECODE& d) {
  const int wanted = d.wanted_packet, size = static_cast<int>(d.stock.size()), count = d.packet_count;
  for (auto& slot : d.stock) {
    if (!slot.filled) continue;
    const int k = slot.packet;
    if (k < wanted) {
      const bool in_wrapped_window = wanted + size >= count && k <= wanted + size - count;
      if (!in_wrapped_window) slot.filled = false;
    } else if (k > d.decode_position && k > wanted + size) {
      slot.filled = false;
    }
  }
}

/// One turn of the decode thread; false once it has stopped.
[[nodiscard]] bool TheoraDecodeThreadStep(THEORADECODE& d) {
  std::unique_lock held(d.lock);
  if (d.stop_request) {
    d.state = ThreadState::Stopped;
    return false;
  }
  if (d.pause_request) {
    d.state = ThreadState::Paused;
    held.unlock();
    Sleep(1);
    return true;
  }
  if (d.seek_request) {
    ServeSeek(d, held);
    return true;
  }
  if (!d.ready) {
    const bool idle = d.state == ThreadState::Idle;
    held.unlock();
    Sleep(idle ? 1 : 0);
    return true;
  }
  if (!d.end_of_data) DropStaleSlots(d);
  auto empty = std::find_if(d.stock.begin(), d.stock.end(), [](const THEORASTOCKSLOT& s) { return !s.filled; });
  if (empty == d.stock.end()) {
    if (FindSlot(d, d.wanted_packet) >= 0) {
      d.state = ThreadState::Idle;
    } else {
      for (auto& slot : d.stock) slot.filled = false;
    }
    held.unlock();
    Sleep(d.state == ThreadState::Idle ? 1 : 0);
    return true;
  }
  d.state = ThreadState::Decoding;
  const int wanted = d.wanted_packet, position = d.decode_position;
  int next = position;
  if (FindSlot(d, position) >= 0 || wanted > position) {
    const int step = FindSlot(d, wanted) < 0 && wanted > position ? wanted - position : 1;
    held.unlock();
    bool ok;
    if (position + step >= d.packet_count) {
      // Past the last packet: start again from the top, decoding up to and including the packet now due.
      next = position + step - d.packet_count;
      RestartAtTop(d);
      ok = DecodeTheoraPackets(d, 0, next + 1);
    } else {
      next = position + step;
      ok = DecodeTheoraPackets(d, position + 1, step);
    }
    held.lock();
    if (!ok) {
      d.end_of_data = true;
      held.unlock();
      Sleep(1);
      return true;
    }
    d.decode_position = next;
  }
  const size_t slot_index = static_cast<size_t>(empty - d.stock.begin());
  held.unlock();
  THEORASTOCKSLOT fresh = std::move(d.stock[slot_index]);
  const bool stored = StorePicture(d, fresh);
  held.lock();
  d.stock[slot_index] = std::move(fresh);
  if (stored) {
    d.stock[slot_index].filled = true;
    d.stock[slot_index].packet = next;
    d.out_of_memory = false;  // Memory came back: the fetch may wait for pictures again.
  } else {
    d.out_of_memory = true;
  }
  const bool idle = d.state == ThreadState::Idle;
  held.unlock();
  Sleep(idle ? 1 : 0);
  return true;
}

void TheoraDecodeThreadMain(THEORADECODE& d) {
  while (TheoraDecodeThreadStep(d)) {
  }
}

/// False when the system gives no thread.
[[nodiscard]] bool StartTheoraDecodeThread(THEORADECODE& d) {
  d.pause_request = true;
  d.state = ThreadState::Idle;
  try {
    d.thread = std::thread([&d] { TheoraDecodeThreadMain(d); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

/// Converts `slot` to XRGB32 over the picture area, which is placed at the image's origin.
void ConvertToImage(THEORADECODE& d, const THEORASTOCKSLOT& slot) {
  const int width = static_cast<int>(d.info.pic_width), height = static_cast<int>(d.info.pic_height);
  const int left = static_cast<int>(d.info.pic_x), top = static_cast<int>(d.info.pic_y);
  const int image_width = d.image.width;
  const auto& t = YuvTables;
  const auto clamp = [](int32_t v) { return static_cast<uint32_t>(ClampTable[(v >> 14) + kClampTableOffset]); };
  const auto pack = [&](int yv, int u, int v) {
    const int32_t luma = t.y_term[yv];
    return clamp(luma + t.blue_from_u[u]) | clamp(luma + t.green_from_u[u] + t.green_from_v[v]) << 8 |
           clamp(luma + t.red_from_v[v]) << 16 | 0xff000000u;
  };
  const bool even = slot.chroma_width * 2 == slot.y_width && slot.chroma_height * 2 == slot.y_height;
  if (even && left % 2 == 0 && top % 2 == 0) {
    for (int row = 0; row < height; ++row) {
      const uint8_t* y = &slot.y[static_cast<size_t>(top + row) * slot.y_stride + left];
      const uint8_t* uv = &slot.uv[static_cast<size_t>((top + row) / 2) * slot.uv_stride + left];
      uint32_t* out = &d.image_pixels[static_cast<size_t>(row) * image_width];
      for (int x = 0; x < width; ++x) out[x] = pack(y[x], uv[(x & ~1)], uv[(x & ~1) + 1]);
    }
    return;
  }
  // Any other layout, pixel by pixel, each chroma sample found by the real ratio of the planes.
  for (int row = 0; row < height; ++row) {
    const int luma_row = top + row;
    const int chroma_row = std::min(
        static_cast<int>(static_cast<int64_t>(luma_row) * slot.chroma_height / slot.y_height), slot.chroma_height - 1);
    uint32_t* out = &d.image_pixels[static_cast<size_t>(row) * image_width];
    for (int x = 0; x < width; ++x) {
      const int luma_x = left + x;
      const int chroma_x = std::min(static_cast<int>(static_cast<int64_t>(luma_x) * slot.chroma_width / slot.y_width),
                                    slot.chroma_width - 1);
      const float luma = (slot.y[static_cast<size_t>(luma_row) * slot.y_stride + luma_x] - 16) * 1.164f;
      const uint8_t* pair = &slot.uv[static_cast<size_t>(chroma_row) * slot.uv_stride + chroma_x * 2];
      const float u = pair[0] - 128.0f, v = pair[1] - 128.0f;
      const auto channel = [](float value) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(value), 0, 255));
      };
      out[x] = channel(luma + 2.018f * u) | channel(luma - 0.391f * u - 0.813f * v) << 8 |
               channel(luma + 1.596f * v) << 16 | 0xff000000u;
    }
  }
}

void ReleaseDecoder(THEORADECODE* d) {
  if (d->thread.joinable()) {
    {
      std::lock_guard held(d->lock);
      d->stop_request = true;
    }
    d->thread.join();
  }
  ReleasePlaneGraphs(d->plane_graphs);
  if (d->context) th_decode_free(d->context);
  if (d->setup) th_setup_free(d->setup);
  if (d->stream_open) ogg_stream_clear(&d->theora_stream);
  th_comment_clear(&d->comment);
  th_info_clear(&d->info);
  ogg_sync_clear(&d->sync);
  delete d;
}

}  // namespace

THEORADECODE* OpenTheoraDecode(const StreamOps& ops, void* stream, int stock_size, int plane_option) {
  if (stream == nullptr || stock_size <= 0) return nullptr;
  char magic[4]{};
  if (ops.Read(magic, 1, 4, stream) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
  ops.Seek(stream, 0, 0);

  auto* d = new (std::nothrow) THEORADECODE;
  if (d == nullptr) {
    (void)LogWriteUtf16(u"Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  d->ops = ops;
  d->stream = stream;
  d->plane_option = plane_option;
  ogg_sync_init(&d->sync);
  th_info_init(&d->info);
  th_comment_init(&d->comment);
  if (!ReadTheoraHeaders(*d) || d->info.fps_numerator == 0 || d->info.fps_denominator == 0) {
    ReleaseDecoder(d);
    return nullptr;
  }
  if (!MovieFrameWithinLimit(d->info.frame_width, d->info.frame_height)) {
    // The frame image at the coded size is the buffer that cannot be had.
    (void)LogWriteUtf16(kFrameImageFailure);
    ReleaseDecoder(d);
    return nullptr;
  }
  d->context = th_decode_alloc(&d->info, d->setup);
  if (d->context == nullptr) {
    ReleaseDecoder(d);
    return nullptr;
  }
  d->frame_period = 1.0 / (static_cast<double>(d->info.fps_numerator) / d->info.fps_denominator);
  RestartAtTop(*d);
  if (!BuildIndex(*d)) {
    ReleaseDecoder(d);
    return nullptr;
  }
  try {
    d->image_pixels.assign(static_cast<size_t>(d->info.frame_width) * d->info.frame_height, 0xff000000u);
  } catch (const std::bad_alloc&) {
    (void)LogWriteUtf16(kFrameImageFailure);
    ReleaseDecoder(d);
    return nullptr;
  }
  try {
    d->stock.resize(static_cast<size_t>(stock_size));
  } catch (const std::bad_alloc&) {
    (void)LogWriteUtf16(u"Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    ReleaseDecoder(d);
    return nullptr;
  }
  (void)CreateXRGB8ColorFormat(&d->image.format);  // Fills the record; cannot fail.
  d->image.width = static_cast<int>(d->info.frame_width);
  d->image.height = static_cast<int>(d->info.frame_height);
  d->image.pitch = d->image.width * 4;
  d->image.pixels = d->image_pixels.data();
  d->image.mip_map_count = 1;
  RestartAtTop(*d);
  if (!StartTheoraDecodeThread(*d)) {
    (void)LogWriteUtf16(u"Theora ムービーデコード用スレッドの作成に失敗しました\n");
    ReleaseDecoder(d);
    return nullptr;
  }

  (void)SeekTheoraDecodeFrame(d, 0);  // Always 0.
  {
    std::lock_guard held(d->lock);
    d->ready = true;
  }
  // A first frame that cannot be had is shown black, as the index found it there.
  static_cast<void>(FetchTheoraDecodeFrame(d, 1, 1, 1));
  return d;
}

void CloseTheoraDecode(THEORADECODE* decoder) {
  if (decoder) ReleaseDecoder(decoder);
}

int ReadTheoraMovieInfo(THEORADECODE* d, TheoraMovieInfo* info) {
  if (d == nullptr || info == nullptr) return -1;
  info->frames_per_second = static_cast<double>(d->info.fps_numerator) / static_cast<double>(d->info.fps_denominator);
  info->total_frames = static_cast<int>(d->frame_table.size());
  info->width = static_cast<int>(d->info.pic_width);
  info->height = static_cast<int>(d->info.pic_height);
  return 0;
}

int GetTheoraDecodeCurrentFrame(THEORADECODE* d) {
  std::lock_guard held(d->lock);
  return d->current_frame;
}

int AdvanceTheoraDecodeFrame(THEORADECODE* d, int n) {
  if (n <= 0) return 0;
  std::lock_guard held(d->lock);
  const int64_t count = static_cast<int64_t>(d->frame_table.size());
  // Summed in 64 bits: a step near the int range from a frame past 0 still wraps once and is held at the end.
  int64_t frame = int64_t{d->current_frame} + n;
  if (frame >= count) frame -= count;
  d->current_frame = static_cast<int>(std::clamp<int64_t>(frame, 0, count - 1));
  d->wanted_packet = d->frame_table[static_cast<size_t>(d->current_frame)];
  d->image_done = d->surface_done = d->planes_done = false;
  return 0;
}

int SeekTheoraDecodeTime(THEORADECODE* d, int64_t microseconds) {
  const double period_us = 1000000.0 * d->frame_period;
  // Times beyond the int range of frames seek to the nearest end, which the frame seek then holds to the movie.
  return SeekTheoraDecodeFrame(d, SaturateToInt(static_cast<double>(microseconds) / period_us));
}

int SeekTheoraDecodeFrame(THEORADECODE* d, int frame) {
  std::unique_lock held(d->lock);
  frame = std::clamp(frame, 0, static_cast<int>(d->frame_table.size()) - 1);
  const int packet = d->frame_table[static_cast<size_t>(frame)];
  if (packet == d->wanted_packet) {
    // The picture and the thread stay as they are, but the movie stands on the frame asked for, so that its time
    // and the clock follow the seek.
    d->current_frame = frame;
    return 0;
  }
  d->image_done = d->surface_done = d->planes_done = false;
  d->pause_request = true;
  while (d->state != ThreadState::Paused) {
    held.unlock();
    Sleep(0);
    held.lock();
  }
  d->wanted_packet = packet;
  d->current_frame = frame;
  d->seek_target = packet;
  d->seek_request = true;
  d->pause_request = false;
  return 0;
}

int FetchTheoraDecodeFrame(THEORADECODE* d, int image_flag, int planes_flag, int surface_flag) {
  (void)surface_flag;  // No back end makes a surface, so there is never one to fill.
  const bool want_image = image_flag && !d->image_done;
  const bool gpu = GetShaderModelVersion() >= kPlaneShaderModel;
  // Graphs deleted behind the decoder's back (all graphs released) are made and filled again.
  const bool graphs_missing = gpu && (!d->plane_graphs_done || d->plane_graphs.y == -1 || d->plane_graphs.uv == -1);
  const bool want_planes = planes_flag && d->plane_option == 0 && (!d->planes_done || graphs_missing);
  if (!want_image && !want_planes) return 0;
  std::unique_lock held(d->lock);
  int slot;
  for (;;) {
    if (d->state == ThreadState::Stopped) return 0;
    if (d->state == ThreadState::Seeking || d->seek_request) {
      held.unlock();
      Sleep(1);
      held.lock();
      continue;
    }
    slot = FindSlot(*d, d->wanted_packet);
    if (slot >= 0) break;
    if (d->end_of_data || d->out_of_memory) return 0;
    held.unlock();
    Sleep(0);
    held.lock();
  }
  // The decode thread never refills a slot that holds the wanted packet, so a copy made under the lock stays
  // the shown picture while the thread goes on.
  try {
    d->shown = d->stock[static_cast<size_t>(slot)];
  } catch (const std::bad_alloc&) {
    // No room for the copy: nothing is delivered, and no half-copied picture is left to be read as the planes.
    d->shown = THEORASTOCKSLOT{};
    d->planes_done = d->plane_graphs_done = false;
    return 0;
  }
  held.unlock();
  if (want_planes) {
    const THEORASTOCKSLOT& s = d->shown;
    const PlaneView y{s.y, s.y_width, s.y_height, s.y_stride};
    const PlaneView uv{s.uv, s.chroma_width, s.chroma_height, s.uv_stride};
    d->planes_done = true;
    // The graphs only where the GPU converts them; the planes themselves stay readable either way.
    d->plane_graphs_done = gpu && FillPlaneGraphs(d->plane_graphs, y, uv, PlaneRange::kStudio);
  }
  if (want_image) {
    ConvertToImage(*d, d->shown);
    d->image_done = true;
  }
  return 1;
}

const BASEIMAGE* GetTheoraDecodeImage(THEORADECODE* d) {
  // Without a frame the image keeps the last one converted.
  if (!d->image_done) static_cast<void>(FetchTheoraDecodeFrame(d, 1, 0, 0));
  return &d->image;
}

bool GetTheoraDecodePlanes(THEORADECODE* d, TheoraPlanes* planes) {
  if (!d->planes_done || d->shown.y.empty()) return false;
  const THEORASTOCKSLOT& s = d->shown;
  *planes = {static_cast<int>(d->info.pic_x),
             static_cast<int>(d->info.pic_y),
             s.y,
             s.y_width,
             s.y_height,
             s.y_stride,
             s.uv,
             s.chroma_width,
             s.chroma_height,
             s.uv_stride};
  return true;
}

HandleValue GetTheoraDecodeYGraph(THEORADECODE* d) { return d->plane_graphs.y; }

HandleValue GetTheoraDecodeUvGraph(THEORADECODE* d) { return d->plane_graphs.uv; }

bool TheoraDecodePlaneGraphsReady(THEORADECODE* d) {
  return d->planes_done && d->plane_graphs_done && d->plane_graphs.y != -1 && d->plane_graphs.uv != -1;
}

void* GetTheoraDecodeSurface(THEORADECODE*) { return nullptr; }

void MarkTheoraDecodeSurfaceLost(THEORADECODE* d) { d->surface_lost = true; }

}  // namespace ReZev
