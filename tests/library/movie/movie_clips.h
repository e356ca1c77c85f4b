#pragma once

// Short clips made by ffmpeg for the movie tests, and ffmpeg's own decoding of them. The frame number is drawn
// into every picture as its luma level, 40 + 6 x frame, so that a picture names the frame it belongs to; the
// chroma differs between the left and right half of each plane.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace ReZev::testing {

struct ClipLayout {
  const char* name;
  const char* pixel_format;  // ffmpeg's name: yuv420p or yuv444p.
  int width, height;
  int chroma_shift;  // 1 when chroma is halved in both directions, 0 when it is not.
};

constexpr int kClipFrames = 30;
constexpr int kClipRate = 10;

inline int FrameLevel(int frame) { return 40 + 6 * frame; }

/// The clip frame whose top-left picture (chroma 90, 100) converted with studio-range BT.601 lies nearest to
/// `pixel` (0x00RRGGBB).
inline int StudioRangeFrameOf(uint32_t pixel) {
  const auto clamped = [](double value) { return std::clamp(value, 0.0, 255.0); };
  int best = -1;
  double distance = 1e9;
  for (int frame = 0; frame < kClipFrames; ++frame) {
    const double y = 1.164 * (FrameLevel(frame) - 16);
    const double off = std::abs(clamped(y - 1.596 * 28) - (pixel >> 16 & 0xFF)) +
                       std::abs(clamped(y + 0.391 * 38 + 0.813 * 28) - (pixel >> 8 & 0xFF)) +
                       std::abs(clamped(y - 2.018 * 38) - (pixel & 0xFF));
    if (off < distance) distance = off, best = frame;
  }
  return best;
}

/// Writes `file` (its extension picks the container) with kClipFrames frames at kClipRate frames a second.
inline void MakeClip(const std::filesystem::path& file, const ClipLayout& layout,
                     const std::string& codec = "libtheora", bool with_sound = false) {
  const std::string size = std::to_string(layout.width) + "x" + std::to_string(layout.height);
  std::string command = "ffmpeg -v error -y -f lavfi -i \"color=c=black:s=" + size + ":r=" + std::to_string(kClipRate) +
                        ":d=3,format=" + layout.pixel_format +
                        ",geq=lum='40+6*N':cb='if(lt(X,W/2),90,170)':cr='if(lt(Y,H/2),100,180)'\"";
  if (with_sound) command += " -f lavfi -i \"sine=frequency=440:duration=3\" -c:a libvorbis";
  command += " -c:v " + codec + " -g 8 -q:v 8 \"" + file.string() + "\"";
  test::RunCommand(command);
}

/// ffmpeg's decoding of `file`: per frame, the Y plane then the U and V planes of the picture, unpadded.
/// Each picture comes once, as the file has it, also where the container's times leave gaps.
inline std::vector<std::vector<uint8_t>> DecodeWithFfmpeg(const std::filesystem::path& file, const ClipLayout& layout) {
  const auto raw = file.string() + ".yuv";
  // One decoding thread: the threaded decoder now and then gives a picture with empty chroma.
  test::RunCommand("ffmpeg -v error -y -threads 1 -i \"" + file.string() +
                   "\" -fps_mode passthrough -f rawvideo -pix_fmt " + layout.pixel_format + " \"" + raw + "\"");
  const auto bytes = test::ReadFile(raw);
  std::filesystem::remove(raw);
  const int cw = (layout.width + layout.chroma_shift) >> layout.chroma_shift;
  const int ch = (layout.height + layout.chroma_shift) >> layout.chroma_shift;
  const size_t frame_bytes = static_cast<size_t>(layout.width) * layout.height + 2 * static_cast<size_t>(cw) * ch;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    const auto* first = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    frames.emplace_back(first, first + frame_bytes);
  }
  return frames;
}

/// A clip of ten pictures (one second) whose luma and chroma vary across the picture and with the frame. A side-by-side
/// clip carries a grey alpha picture in its right half.
inline void MakeVaryingClip(const std::string& file, int width, int height, bool sideBySide, const std::string& codec) {
  const std::string half = std::to_string(width / 2);
  const std::string lum =
      sideBySide ? "if(lt(X," + half + "),16+mod(6*N+4*X+3*Y,220),16+mod(7*X+5*Y+6*N,220))" : "16+mod(6*N+3*X+2*Y,220)";
  const std::string cb = sideBySide ? "if(lt(X," + half + "),60+3*X,128)" : "60+2*X";
  const std::string cr = sideBySide ? "if(lt(X," + half + "),200-3*Y,128)" : "200-3*Y";
  test::RunCommand("ffmpeg -v error -y -f lavfi -i \"color=c=black:s=" + std::to_string(width) + "x" +
                   std::to_string(height) + ":r=10:d=1,format=yuv420p,geq=lum='" + lum + "':cb='" + cb + "':cr='" + cr +
                   "'\" -c:v " + codec + " -g 4 -q:v 6 \"" + file + "\"");
}

inline int ClampChannel(double value) { return static_cast<int>(std::clamp(value, 0.0, 255.0)); }

/// Studio-range BT.601 of ffmpeg's decoded planes (4:2:0), 0x00RRGGBB.
inline uint32_t StudioPixel(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const double luma = 1.164 * (frame[static_cast<size_t>(y) * width + x] - 16);
  const size_t chroma = static_cast<size_t>(width) * height + static_cast<size_t>(y / 2) * cw + x / 2;
  const double u = frame[chroma] - 128.0, v = frame[chroma + static_cast<size_t>(cw) * ch] - 128.0;
  return static_cast<uint32_t>(ClampChannel(luma + 1.596 * v)) << 16 |
         static_cast<uint32_t>(ClampChannel(luma - 0.391 * u - 0.813 * v)) << 8 |
         static_cast<uint32_t>(ClampChannel(luma + 2.018 * u));
}

/// How far the conversion may stray beyond the tolerance at a pixel whose samples lie outside the studio range
/// (ringing next to sharp edges): the full-range planes cannot hold them and clip them to their ends.
inline int Overshoot(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  const size_t chroma = static_cast<size_t>(width) * height + static_cast<size_t>(y / 2) * cw + x / 2;
  const auto beyond = [](int value, int low, int high) { return std::max({0, low - value, value - high}); };
  const int luma = beyond(frame[static_cast<size_t>(y) * width + x], 16, 235);
  const int u = beyond(frame[chroma], 16, 240), v = beyond(frame[chroma + static_cast<size_t>(cw) * ch], 16, 240);
  return static_cast<int>(std::ceil(1.164 * luma + 2.018 * u + 1.596 * v));
}

}  // namespace ReZev::testing
