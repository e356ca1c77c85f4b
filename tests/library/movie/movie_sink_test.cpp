#include "library/movie/movie_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter_fixture.h"
#include "library/base/memory.h"
#include "library/movie/media_sample.h"

namespace ReZev::test {
namespace {

/// A video type whose format block is a video info header (and, for 8-bit, a colour table after it).
struct VideoType {
  VideoType(const GUID& sub, int32_t w, int32_t h, const GUID& format = FORMAT_VideoInfo,
            const GUID& major = MEDIATYPE_Video) {
    type = MakeType(major, sub, format);
    block.resize(sizeof(VIDEOINFOHEADER) + 256 * 4);
    VIDEOINFOHEADER info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    std::memcpy(block.data(), &info, sizeof info);
    for (int i = 0; i < 256; ++i) {
      const uint32_t entry = 0x00010203u * static_cast<uint32_t>(i & 0x3F);
      std::memcpy(block.data() + sizeof info + 4 * i, &entry, 4);
    }
    type.cbFormat = static_cast<uint32_t>(block.size());
    type.pbFormat = block.data();
  }
  AM_MEDIA_TYPE type;
  std::vector<uint8_t> block;
};

/// A source connected to the sink, running, that sends one frame of bytes at a time.
struct SinkChain {
  explicit SinkChain(const VideoType& video) {
    EXPECT_EQ(DuplicateMediaType(proposal, video.type), S_OK);
    source.out->proposals = {proposal};
    EXPECT_EQ(source.out->Connect(sink.PinAt(0)->AsPin(), nullptr), S_OK);
    EXPECT_TRUE(Succeeded(sink.JoinFilterGraph(&log, u"MovieRenderer")));
    EXPECT_EQ(source.Run(0), S_OK);
    EXPECT_EQ(sink.Run(0), S_OK);
  }
  ~SinkChain() {
    // Teardown; what the test checks is checked above.
    (void)sink.Stop();
    (void)source.Stop();
    (void)source.out->Disconnect();
    sink.PinAt(0)->Disconnect();
    ReleaseMediaTypeContents(proposal);
  }
  HRESULT Send(const std::vector<uint8_t>& bytes) {
    D_IMediaSample* sample = nullptr;
    EXPECT_EQ(source.out->GetOutputBuffer(&sample, nullptr, nullptr, 0), S_OK);
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_LE(bytes.size(), static_cast<size_t>(sample->GetSize()));
    std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<int32_t>(bytes.size()));
    const HRESULT result = source.out->DeliverSample(sample);
    sample->Release();
    return result;
  }
  std::vector<uint8_t> Frame() {
    std::lock_guard lock{sink.FrameLock()};
    if (!sink.frame_buffer) return {};
    return {sink.frame_buffer, sink.frame_buffer + static_cast<size_t>(sink.pitch) * sink.height};
  }

  AM_MEDIA_TYPE proposal;
  TwoPinFilter source{false, true};
  D_CMovieRender sink;
  EventLog log;
};

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return bytes;
}

TEST(MovieSink, TypeChecksFollowFormatThenMajorThenSubtype) {
  D_CMovieRender sink;
  struct Case {
    GUID major, sub, format;
    HRESULT expected;
  };
  const Case cases[] = {
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_NV11, FORMAT_VideoInfo, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB8, FORMAT_VideoInfo, S_OK},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, E_INVALIDARG},
      {kAudio, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, E_FAIL},
      {kAudio, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, E_INVALIDARG},
      {MEDIATYPE_Video, kPcm, FORMAT_VideoInfo, E_FAIL},
  };
  for (const auto& c : cases) {
    const VideoType video{c.sub, 4, 2, c.format, c.major};
    EXPECT_EQ(sink.AcceptsMediaType(&video.type), c.expected);
  }
  EXPECT_EQ(sink.AcceptsMediaType(nullptr), E_POINTER);
}

TEST(MovieSink, GeometryOfEachSubtype) {
  struct Case {
    GUID sub;
    int32_t index, pitch, uv_width, uv_height, uv_pitch;
  };
  // A 5 x 3 frame: pitches round up to 4 bytes, chroma sizes truncate, and a chroma row is as long as the
  // frame's own (the luma's width, half of it for NV11), which for the odd width is longer than its pairs.
  const Case cases[] = {
      {MEDIASUBTYPE_RGB24, kSinkRGB24, 16, 0, 0, 0},   {MEDIASUBTYPE_RGB32, kSinkRGB32, 20, 0, 0, 0},
      {MEDIASUBTYPE_YV12, kSinkYV12, 20, 2, 1, 5},     {MEDIASUBTYPE_NV12, kSinkNV12, 20, 2, 1, 5},
      {MEDIASUBTYPE_YUY2, kSinkYUY2, 20, 2, 3, 5},     {MEDIASUBTYPE_UYVY, kSinkUYVY, 20, 2, 3, 5},
      {MEDIASUBTYPE_YVYU, kSinkYVYU, 20, 2, 3, 5},     {MEDIASUBTYPE_NV11, kSinkNV11, 20, 1, 3, 2},
      {MEDIASUBTYPE_RGB565, kSinkRGB565, 12, 0, 0, 0}, {MEDIASUBTYPE_RGB555, kSinkRGB555, 12, 0, 0, 0},
      {MEDIASUBTYPE_RGB8, kSinkRGB8, 8, 0, 0, 0},
  };
  for (const auto& c : cases) {
    D_CMovieRender sink;
    const VideoType video{c.sub, 5, 3};
    ASSERT_EQ(sink.MediaTypeChosen(&video.type), S_OK);
    EXPECT_EQ(sink.subtype_index, c.index);
    EXPECT_EQ(sink.pitch, c.pitch) << c.index;
    EXPECT_EQ(sink.uv_width, c.uv_width) << c.index;
    EXPECT_EQ(sink.uv_height, c.uv_height) << c.index;
    EXPECT_EQ(sink.uv_pitch, c.uv_pitch) << c.index;
    EXPECT_EQ(sink.needs_conversion, c.uv_width > 0) << c.index;
    EXPECT_TRUE(sink.bottom_up == (c.uv_width == 0)) << c.index;  // YUV rows are always top-down.
    EXPECT_NE(sink.frame_buffer, nullptr);
    EXPECT_EQ(sink.plane_buffer, nullptr);  // No device: shader model 0.
  }
}

TEST(MovieSink, PositiveHeightIsTurnedOverAndNegativeHeightKept) {
  const auto bytes = Counting(4 * 4 * 2);  // RGB32, 4 x 2.
  {
    SinkChain chain{VideoType{MEDIASUBTYPE_RGB32, 4, 2}};
    ASSERT_EQ(chain.Send(bytes), S_OK);
    EXPECT_TRUE(chain.sink.TakeNewFrame());
    EXPECT_FALSE(chain.sink.TakeNewFrame());
    std::vector<uint8_t> turned(bytes.begin() + 16, bytes.end());
    turned.insert(turned.end(), bytes.begin(), bytes.begin() + 16);
    EXPECT_EQ(chain.Frame(), turned);
  }
  {
    SinkChain chain{VideoType{MEDIASUBTYPE_RGB32, 4, -2}};
    ASSERT_EQ(chain.Send(bytes), S_OK);
    EXPECT_TRUE(chain.sink.TakeNewFrame());
    EXPECT_EQ(chain.Frame(), bytes);
  }
}

TEST(MovieSink, AShortSampleIsDroppedAndTheFrameKept) {
  SinkChain chain{VideoType{MEDIASUBTYPE_RGB24, 5, -2}};  // 16-byte rows.
  const auto bytes = Counting(32);
  ASSERT_EQ(chain.Send(bytes), S_OK);
  ASSERT_TRUE(chain.sink.TakeNewFrame());
  ASSERT_EQ(chain.Send(std::vector<uint8_t>(31, 0xEE)), S_OK);
  EXPECT_FALSE(chain.sink.TakeNewFrame());
  EXPECT_EQ(chain.Frame(), bytes);
}

TEST(MovieSink, AYuvFrameIsConvertedTopDown) {
  // Grey 4 x 4 YV12 over a white top row: Y 235 is white, Y 128 and neutral chroma are mid grey.
  std::vector<uint8_t> yv12(4 * 4 + 2 * 2 * 2, 128);
  for (int x = 0; x < 4; ++x) yv12[static_cast<size_t>(x)] = 255;
  SinkChain chain{VideoType{MEDIASUBTYPE_YV12, 4, 4}};
  ASSERT_EQ(chain.Send(yv12), S_OK);
  ASSERT_TRUE(chain.sink.TakeNewFrame());
  const auto frame = chain.Frame();
  ASSERT_EQ(frame.size(), 64u);
  EXPECT_EQ(frame[0], 255);
  EXPECT_EQ(frame[1], 255);
  EXPECT_EQ(frame[2], 255);
  EXPECT_EQ(frame[3 * 16 + 1], 128);
}

TEST(MovieSink, LaterTypeQueriesLeaveTheChosenLayout) {
  SinkChain chain{VideoType{MEDIASUBTYPE_RGB32, 4, -2}};
  const VideoType other{MEDIASUBTYPE_RGB8, 4, 2};
  EXPECT_EQ(chain.sink.AcceptsMediaType(&other.type), S_OK);  // A peer asking about another type.
  const auto bytes = Counting(32);
  ASSERT_EQ(chain.Send(bytes), S_OK);
  EXPECT_EQ(chain.sink.subtype_index, kSinkRGB32);
  EXPECT_EQ(chain.Frame(), bytes);
}

TEST(MovieSink, AnEightBitStreamKeepsItsPalette) {
  D_CMovieRender sink;
  const VideoType video{MEDIASUBTYPE_RGB8, 4, 2};
  ASSERT_EQ(sink.MediaTypeChosen(&video.type), S_OK);
  EXPECT_EQ(std::memcmp(sink.palette, video.block.data() + sizeof(VIDEOINFOHEADER), sizeof sink.palette), 0);
  VideoType cut{MEDIASUBTYPE_RGB8, 4, 2};
  cut.type.cbFormat = sizeof(VIDEOINFOHEADER);  // No colour table.
  EXPECT_NE(D_CMovieRender{}.MediaTypeChosen(&cut.type), S_OK);
}

TEST(MovieSink, WithPlanesOnlyTheFirstFrameReachesTheFrameBuffer) {
  SinkChain chain{VideoType{MEDIASUBTYPE_NV12, 4, 2}};
  {
    // As with a device of shader model 200 or more.
    std::lock_guard lock{chain.sink.FrameLock()};
    chain.sink.no_planes = false;
    chain.sink.PrepareFrameBuffers();
    ASSERT_NE(chain.sink.plane_buffer, nullptr);
    EXPECT_EQ(chain.sink.uv_plane, chain.sink.plane_buffer + 8);
  }
  std::vector<uint8_t> first(4 * 2 + 4, 128), second(4 * 2 + 4, 128);
  for (int i = 0; i < 8; ++i) second[static_cast<size_t>(i)] = static_cast<uint8_t>(20 + i);
  second[8] = 1, second[9] = 2, second[10] = 3, second[11] = 4;
  ASSERT_EQ(chain.Send(first), S_OK);
  const auto shown = chain.Frame();
  ASSERT_EQ(chain.Send(second), S_OK);
  EXPECT_TRUE(chain.sink.TakeNewFrame());
  EXPECT_EQ(chain.Frame(), shown);
  std::lock_guard lock{chain.sink.FrameLock()};
  EXPECT_EQ(std::vector<uint8_t>(chain.sink.plane_buffer, chain.sink.plane_buffer + 12), second);
}

// Frames of widths whose chroma rows are longer than their pairs: each pair is found in the UV plane at its row's
// place by the plane's own pitch, and a frame as short as the pairs alone is dropped, since the converters read
// the whole chroma rows.
TEST(MovieSink, ChromaPlanesOfOddWidthsHoldEveryRowWhereItsReadersLookAndShortFramesAreDropped) {
  uint8_t (*const u)(int, int) = [](int row, int pair) { return static_cast<uint8_t>(100 + 10 * row + pair); };
  uint8_t (*const v)(int, int) = [](int row, int pair) { return static_cast<uint8_t>(200 + 10 * row + pair); };
  struct Case {
    GUID sub;
    int32_t w, h, pairs, rows;
    size_t short_bytes;  // the frame's size counted from its pairs alone
  };
  const Case cases[] = {
      {MEDIASUBTYPE_YV12, 5, 4, 2, 2, 0},   // V plane, then U plane, 2 x 2 each
      {MEDIASUBTYPE_NV12, 5, 4, 2, 2, 28},  // one interleaved plane, 2 rows of 5 bytes
      {MEDIASUBTYPE_YUY2, 5, 2, 2, 2, 0},   // Y0 U Y1 V, rows of 10 bytes
      {MEDIASUBTYPE_NV11, 6, 2, 1, 2, 16},  // one interleaved plane, 2 rows of 3 bytes
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> frame;
    if (c.sub == MEDIASUBTYPE_YUY2) {
      frame.assign(static_cast<size_t>(2 * c.w * c.h), 16);
      for (int row = 0; row < c.rows; ++row)
        for (int pair = 0; pair < c.pairs; ++pair) {
          frame[static_cast<size_t>(row * 2 * c.w + 4 * pair + 1)] = u(row, pair);
          frame[static_cast<size_t>(row * 2 * c.w + 4 * pair + 3)] = v(row, pair);
        }
    } else {
      frame.assign(static_cast<size_t>(c.w * c.h), 16);
      if (c.sub == MEDIASUBTYPE_YV12) {
        for (const auto& plane : {v, u})
          for (int row = 0; row < c.rows; ++row)
            for (int pair = 0; pair < c.pairs; ++pair) frame.push_back(plane(row, pair));
      } else {
        const int row_bytes = c.sub == MEDIASUBTYPE_NV11 ? c.w / 2 : c.w;
        for (int row = 0; row < c.rows; ++row)
          for (int i = 0; i < row_bytes; ++i)
            frame.push_back(i / 2 >= c.pairs ? 0 : i % 2 == 0 ? u(row, i / 2) : v(row, i / 2));
      }
    }
    SinkChain chain{VideoType{c.sub, c.w, -c.h}};
    D_CMovieRender& sink = chain.sink;
    {
      std::lock_guard lock{sink.FrameLock()};
      sink.no_planes = false;  // As with a device of shader model 200 or more.
      sink.PrepareFrameBuffers();
      ASSERT_NE(sink.plane_buffer, nullptr);
    }
    if (c.short_bytes != 0) {
      ASSERT_EQ(chain.Send(std::vector<uint8_t>(frame.begin(), frame.begin() + c.short_bytes)), S_OK);
      EXPECT_FALSE(sink.TakeNewFrame()) << c.w;
    }
    ASSERT_EQ(chain.Send(frame), S_OK);
    ASSERT_TRUE(sink.TakeNewFrame()) << c.w;
    std::lock_guard lock{sink.FrameLock()};
    ASSERT_EQ(sink.uv_width, c.pairs);
    ASSERT_EQ(sink.uv_height, c.rows);
    for (int row = 0; row < c.rows; ++row)
      for (int pair = 0; pair < c.pairs; ++pair) {
        const uint8_t* at = sink.uv_plane + static_cast<size_t>(row) * sink.uv_pitch + 2 * pair;
        EXPECT_EQ(at[0], u(row, pair)) << c.w << ' ' << row << ' ' << pair;
        EXPECT_EQ(at[1], v(row, pair)) << c.w << ' ' << row << ' ' << pair;
      }
  }
}

// The converters write whole pixel pairs and row pairs only: what they leave of an odd-sized frame is black, not
// whatever the memory held before.
TEST(MovieSink, TheColumnAndRowAConverterLeavesOfAnOddSizedFrameAreBlack) {
  constexpr int kW = 5, kH = 3;
  HRESULT made = S_OK;
  D_CMemAllocator allocator{nullptr, &made};
  ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, actual{};
  ASSERT_EQ(allocator.SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(allocator.Commit(), S_OK);
  D_IMediaSample* sample = nullptr;
  ASSERT_EQ(allocator.GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  uint8_t* bytes = nullptr;
  ASSERT_EQ(sample->GetPointer(&bytes), S_OK);
  std::memset(bytes, 128, kW * kH + 2 * (kW / 2) * (kH / 2));  // Mid grey.
  ASSERT_EQ(sample->SetActualDataLength(kW * kH + 2 * (kW / 2) * (kH / 2)), S_OK);

  // Blocks of the conversion image's size, left dirty for it to be made from.
  std::vector<void*> dirty;
  for (int i = 0; i < 64; ++i) {
    dirty.push_back(MemAlloc(kW * 4 * kH));
    std::memset(dirty.back(), 0xEE, kW * 4 * kH);
  }
  for (auto block = dirty.rbegin(); block != dirty.rend(); ++block) MemFree(*block);
  D_CMovieRender sink;
  const VideoType video{MEDIASUBTYPE_YV12, kW, -kH};
  ASSERT_EQ(sink.MediaTypeChosen(&video.type), S_OK);
  ASSERT_EQ(sink.DrawSample(sample), S_OK);
  sample->Release();
  (void)allocator.Decommit();  // Teardown; the sample is home.
  ASSERT_TRUE(sink.TakeNewFrame());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool written = x < kW - 1 && y < kH - 1;
      const uint8_t* pixel = sink.frame_buffer + static_cast<size_t>(y) * sink.pitch + 4 * x;
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(pixel[channel], written ? 128 : 0) << x << ',' << y << ' ' << channel;
    }
}

// The graph takes and lets go of the sink's interfaces while it plays, and the movie's update and draws read the
// newest frame between two samples: a release that freed the buffers would leave them reading freed memory.
TEST(MovieSink, ReleasingAnyInterfaceKeepsTheBuffersForReaders) {
  SinkChain chain{VideoType{MEDIASUBTYPE_RGB32, 4, -2}};
  D_CMovieRender& sink = chain.sink;
  ASSERT_EQ(chain.Send(Counting(32)), S_OK);
  const uint8_t* before = sink.frame_buffer;
  const std::vector<D_IUnknown*> faces{static_cast<D_IBaseFilter*>(&sink), static_cast<D_IAMovieSetup*>(&sink),
                                       static_cast<D_IQualProp*>(&sink), static_cast<D_IQualityControl*>(&sink)};
  for (size_t i = 0; i < faces.size(); ++i) {
    const uint32_t held = faces[i]->AddRef();
    EXPECT_EQ(faces[i]->Release(), held - 1) << "the count is the owner's";
    EXPECT_EQ(sink.frame_buffer, before) << i;
    EXPECT_EQ(chain.Frame(), Counting(32)) << i;
  }
}

TEST(MovieSink, CreateGivesASinkAndCodeZero) {
  HRESULT result = -1;
  D_CMovieRender* sink = CreateMovieRender(nullptr, &result);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(result, S_OK);
  EXPECT_FALSE(sink->type_set);
  EXPECT_EQ(sink->frame_buffer, nullptr);
  D_IBaseFilter* filter = nullptr;
  EXPECT_EQ(sink->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  filter->Release();
  delete sink;
}

}  // namespace
}  // namespace ReZev::test
