/*
 * Encodes float samples to Ogg Vorbis in memory and then writes the result to disk in one go.
 * Encode cuts the channels into blocks and feeds them to an Encoder, which passes them through
 * libvorbis for packets and libogg for pages and collects the page bytes. An empty Write has to
 * come last, since it ends the stream and brings out what the libraries still hold.
 */
#include "ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <fstream>
#include <span>

namespace sample_sound {

namespace {

constexpr float kQuality = 0.4f;  // about 128 kbit/s for stereo music
// Frames handed to the encoder per call.
constexpr size_t kBlock = 4096;

class Encoder {
 public:
  Encoder(int channels, const Comments& comments) {
    vorbis_info_init(&info_);
    // On failure the constructor stops before the analysis and stream states are set up, and the
    // destructor skips the same ones by testing `ok_`.
    ok_ = vorbis_encode_init_vbr(&info_, channels, kRate, kQuality) == 0;
    vorbis_comment_init(&comment_);
    for (const auto& [key, value] : comments) vorbis_comment_add_tag(&comment_, key.c_str(), value.c_str());
    if (!ok_) return;
    vorbis_analysis_init(&dsp_, &info_);
    vorbis_block_init(&dsp_, &block_);
    ogg_stream_init(&stream_, 0x5A6F6C74);
    ogg_packet header, comment_packet, codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comment_packet, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comment_packet);
    ogg_stream_packetin(&stream_, &codebooks);
    // Flushing here closes the header pages, so the audio starts on a fresh page as the Vorbis
    // format demands.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) Keep(page);
  }
  // Clears in the reverse order of setup, because the block refers to the analysis state and that
  // state to the info.
  ~Encoder() {
    if (ok_) {
      ogg_stream_clear(&stream_);
      vorbis_block_clear(&block_);
      vorbis_dsp_clear(&dsp_);
    }
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // The library structs own memory and point at one another, so a member-wise copy would leave two
  // owners of the same memory.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool Ok() const { return ok_; }

  /// `channels` spans of equal length; an empty list ends the stream.
  void Write(std::span<const std::span<const float>> channels) {
    // Zero frames reach vorbis_analysis_wrote as its end-of-stream signal, so a block without
    // samples must not be passed midway.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    if (frames > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp_, static_cast<int>(frames));
      for (size_t c = 0; c < channels.size(); ++c) std::ranges::copy(channels[c], buffer[c]);
    }
    vorbis_analysis_wrote(&dsp_, static_cast<int>(frames));
    // The encoder holds samples back until it can choose a block size, so one call may yield no
    // block, or several.
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) Keep(page);
      }
    }
    // Pageout above waits for a page to fill; at the end the last, partly filled page has to be
    // forced out.
    if (frames == 0) {
      ogg_page page;
      while (ogg_stream_flush(&stream_, &page) != 0) Keep(page);
    }
  }

  const std::vector<char>& Bytes() const { return bytes_; }

 private:
  // Header and body lie in separate buffers that libogg reuses, so both are copied before the next
  // call.
  void Keep(const ogg_page& page) {
    bytes_.insert(bytes_.end(), page.header, page.header + page.header_len);
    bytes_.insert(bytes_.end(), page.body, page.body + page.body_len);
  }

  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool ok_ = false;
  std::vector<char> bytes_;
};

// Needs at least one channel, and equal lengths in all of them, since the first one sets the frame
// count. The file is opened only after encoding, so a failed encoder setup leaves an existing file
// untouched.
bool Encode(const std::filesystem::path& path, std::span<const std::span<const float>> channels,
            const Comments& comments) {
  Encoder encoder{static_cast<int>(channels.size()), comments};
  if (!encoder.Ok()) return false;
  const size_t frames = channels[0].size();
  // The last block takes the remainder: 10000 frames go in as 4096, 4096 and 1808.
  for (size_t at = 0; at < frames; at += kBlock) {
    const size_t count = std::min(kBlock, frames - at);
    std::vector<std::span<const float>> part;
    for (const auto channel : channels) part.push_back(channel.subspan(at, count));
    encoder.Write(part);
  }
  encoder.Write({});
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out{path, std::ios::binary};
  out.write(encoder.Bytes().data(), static_cast<std::streamsize>(encoder.Bytes().size()));
  return static_cast<bool>(out);
}

}  // namespace

bool WriteOggVorbis(const std::filesystem::path& path, const Stereo& sound, const Comments& comments) {
  const std::span<const float> channels[] = {sound.left, sound.right};
  return Encode(path, channels, comments);
}

bool WriteOggVorbis(const std::filesystem::path& path, const Mono& sound, const Comments& comments) {
  const std::span<const float> channels[] = {sound};
  return Encode(path, channels, comments);
}

}  // namespace sample_sound
