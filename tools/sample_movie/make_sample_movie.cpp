// Writes the sample game's ending movie, Picture/fireflies_loop.ogv, into the folder named on the command line:
// fireflies rising over the night path home, with a soft shimmer. The name makes the game loop it.

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kWidth = 192, kHeight = 96;  // Multiples of 16, as the encoder's frame is.
constexpr int kRate = 15;                  // Frames a second.
constexpr int kFrames = kRate * 2;         // Shorter than the ending, so that it loops there.
constexpr int kSoundRate = 22050;
constexpr int kFireflies = 14;
constexpr float kSoundQuality = 0.2f;

struct Pages {
  std::vector<char> bytes;
  void Keep(const ogg_page& page) {
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
  }
};

/// A firefly's path: it rises and sways, and its light breathes. Every path comes back to its start after the
/// movie's length, so that the loop has no seam.
struct Firefly {
  double x, y, sway, phase, speed;
};

std::array<Firefly, kFireflies> MakeFireflies() {
  std::array<Firefly, kFireflies> flies{};
  uint32_t seed = 0x5A4F4D31u;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (auto& f : flies)
    f = {next() * kWidth, next() * kHeight, 4 + next() * 10, next() * 2 * std::numbers::pi, 1 + std::floor(next() * 2)};
  return flies;
}

/// One picture in studio-range 4:2:0: a night sky over a dark hill, and the fireflies.
void DrawFrame(int frame, const std::array<Firefly, kFireflies>& flies, std::vector<uint8_t>& y,
               std::vector<uint8_t>& u, std::vector<uint8_t>& v) {
  const double t = static_cast<double>(frame) / kFrames;  // 0 to 1 over the loop.
  std::vector<double> light(static_cast<size_t>(kWidth) * kHeight, 0.0);
  for (const auto& f : flies) {
    const double fy = std::fmod(f.y - t * f.speed * kHeight + 2 * kHeight, kHeight);
    const double fx = f.x + f.sway * std::sin(2 * std::numbers::pi * t * 2 + f.phase);
    const double glow = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * t * 4 + f.phase);
    for (int py = std::max(0, int(fy) - 6); py < std::min(kHeight, int(fy) + 7); ++py)
      for (int px = std::max(0, int(fx) - 6); px < std::min(kWidth, int(fx) + 7); ++px) {
        const double d2 = (px - fx) * (px - fx) + (py - fy) * (py - fy);
        light[static_cast<size_t>(py) * kWidth + px] += glow * std::exp(-d2 / 6.0);
      }
  }
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      const bool ground = py > kHeight * 0.75 + 6 * std::sin(px * 0.05);
      const double sky = ground ? 20 : 24 + 20.0 * py / kHeight;
      const double l = std::min(1.0, light[static_cast<size_t>(py) * kWidth + px]);
      y[static_cast<size_t>(py) * kWidth + px] = static_cast<uint8_t>(std::clamp(sky + l * 190, 16.0, 235.0));
    }
  }
  // Chroma: a deep blue night, yellow-green where the fireflies glow.
  for (int cy = 0; cy < kHeight / 2; ++cy)
    for (int cx = 0; cx < kWidth / 2; ++cx) {
      double l = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) l += light[static_cast<size_t>(2 * cy + dy) * kWidth + 2 * cx + dx] / 4;
      l = std::min(1.0, l);
      u[static_cast<size_t>(cy) * (kWidth / 2) + cx] = static_cast<uint8_t>(150 - 70 * l);
      v[static_cast<size_t>(cy) * (kWidth / 2) + cx] = static_cast<uint8_t>(118 + 12 * l);
    }
}

/// A soft shimmer: a few quiet sine partials whose loudness breathes with the fireflies, looping seamlessly.
std::vector<float> MakeShimmer() {
  const int frames = kSoundRate * kFrames / kRate;
  std::vector<float> sound(static_cast<size_t>(frames));
  constexpr std::array<double, 4> kPartials = {880, 1320, 1760, 2640};  // Whole cycles over the loop.
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSoundRate;
    const double loop = static_cast<double>(i) / frames;
    double s = 0;
    for (size_t p = 0; p < kPartials.size(); ++p)
      s += std::sin(2 * std::numbers::pi * kPartials[p] * t) *
           (0.5 + 0.5 * std::sin(2 * std::numbers::pi * (loop * (p + 2) + p * 0.7)));
    sound[static_cast<size_t>(i)] = static_cast<float>(0.04 * s);
  }
  return sound;
}

bool Encode(const std::filesystem::path& path) {
  th_info info;
  th_info_init(&info);
  info.frame_width = kWidth;
  info.frame_height = kHeight;
  info.pic_width = kWidth;
  info.pic_height = kHeight;
  info.fps_numerator = kRate;
  info.fps_denominator = 1;
  info.aspect_numerator = 1;
  info.aspect_denominator = 1;
  info.colorspace = TH_CS_ITU_REC_470BG;
  info.pixel_fmt = TH_PF_420;
  info.quality = 40;
  info.keyframe_granule_shift = 5;
  th_enc_ctx* video = th_encode_alloc(&info);
  th_info_clear(&info);
  if (!video) return false;

  vorbis_info sound_info;
  vorbis_info_init(&sound_info);
  if (vorbis_encode_init_vbr(&sound_info, 1, kSoundRate, kSoundQuality) != 0) return false;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &sound_info);
  vorbis_block_init(&dsp, &block);

  ogg_stream_state video_stream, sound_stream;
  ogg_stream_init(&video_stream, 0x5A4F5631);
  ogg_stream_init(&sound_stream, 0x5A4F4131);
  Pages out;
  ogg_page page;
  ogg_packet packet;

  // The headers: each stream's first packet on a page of its own, the picture stream first.
  th_comment video_comment;
  th_comment_init(&video_comment);
  bool first = true;
  while (th_encode_flushheader(video, &video_comment, &packet) > 0) {
    ogg_stream_packetin(&video_stream, &packet);
    if (first) {
      while (ogg_stream_flush(&video_stream, &page) != 0) out.Keep(page);
      first = false;
    }
  }
  ogg_packet header, comment_packet, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &header, &comment_packet, &codebooks);
  ogg_stream_packetin(&sound_stream, &header);
  while (ogg_stream_flush(&sound_stream, &page) != 0) out.Keep(page);
  ogg_stream_packetin(&sound_stream, &comment_packet);
  ogg_stream_packetin(&sound_stream, &codebooks);
  while (ogg_stream_flush(&video_stream, &page) != 0) out.Keep(page);
  while (ogg_stream_flush(&sound_stream, &page) != 0) out.Keep(page);
  th_comment_clear(&video_comment);

  const auto flies = MakeFireflies();
  const auto shimmer = MakeShimmer();
  std::vector<uint8_t> y(static_cast<size_t>(kWidth) * kHeight), u(y.size() / 4), v(y.size() / 4);
  const int sound_per_frame = kSoundRate / kRate;
  // Pages go out in time order: each picture, then the sound up to its end.
  for (int frame = 0; frame < kFrames; ++frame) {
    DrawFrame(frame, flies, y, u, v);
    th_ycbcr_buffer planes;
    planes[0] = {kWidth, kHeight, kWidth, y.data()};
    planes[1] = {kWidth / 2, kHeight / 2, kWidth / 2, u.data()};
    planes[2] = {kWidth / 2, kHeight / 2, kWidth / 2, v.data()};
    if (th_encode_ycbcr_in(video, planes) != 0) return false;
    const bool last = frame == kFrames - 1;
    while (th_encode_packetout(video, last ? 1 : 0, &packet) > 0) ogg_stream_packetin(&video_stream, &packet);
    while (ogg_stream_pageout(&video_stream, &page) != 0) out.Keep(page);

    float** buffer = vorbis_analysis_buffer(&dsp, sound_per_frame);
    std::copy_n(shimmer.begin() + static_cast<ptrdiff_t>(frame) * sound_per_frame, sound_per_frame, buffer[0]);
    vorbis_analysis_wrote(&dsp, sound_per_frame);
    if (last) vorbis_analysis_wrote(&dsp, 0);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) ogg_stream_packetin(&sound_stream, &packet);
    }
    while (ogg_stream_pageout(&sound_stream, &page) != 0) out.Keep(page);
  }
  while (ogg_stream_flush(&video_stream, &page) != 0) out.Keep(page);
  while (ogg_stream_flush(&sound_stream, &page) != 0) out.Keep(page);

  ogg_stream_clear(&video_stream);
  ogg_stream_clear(&sound_stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&sound_info);
  th_encode_free(video);

  std::filesystem::create_directories(path.parent_path());
  std::ofstream file{path, std::ios::binary};
  file.write(out.bytes.data(), static_cast<std::streamsize>(out.bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const auto path = std::filesystem::path(argv[1]) / "Picture" / "fireflies_loop.ogv";
  if (!Encode(path)) {
    std::fprintf(stderr, "could not write %s\n", path.string().c_str());
    return 1;
  }
  return 0;
}
