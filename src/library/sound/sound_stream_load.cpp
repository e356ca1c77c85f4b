// Stream handles loading: the sources a stream plays from, and a sound held in memory turned into a stream.

#include <cstdint>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/file/stream.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "library/sound/sound_stream_internal.h"
#include "library/sound/wave_format.h"

namespace ReZev {

namespace {

/// The stream from where it stands to its end, as a new `MemAlloc` block, or null.
[[nodiscard]] void* ReadStreamImage(const StreamSource& stream, uint32_t* size) {
  const int64_t here = stream.ops.Tell(stream.stream);
  stream.ops.Seek(stream.stream, 0, 2);
  const int64_t length = stream.ops.Tell(stream.stream) - here;
  stream.ops.Seek(stream.stream, here, 0);
  if (length <= 0 || length > INT32_MAX) return nullptr;
  void* image = MemAlloc(static_cast<size_t>(length));
  if (!image) {
    (void)LogWriteUtf16(u"ストリームの読み込みに必要なメモリの確保に失敗しました");
    return nullptr;
  }
  *size = static_cast<uint32_t>(stream.ops.Read(image, 1, static_cast<size_t>(length), stream.stream));
  return image;
}

/// The whole sound of a file image decoded and written as a wave file image (a new `MemAlloc` block), or null.
[[nodiscard]] void* DecodeToWaveImage(const SOUNDLOADSETTINGS& settings, const void* image, uint32_t size,
                                      uint32_t* wave_size) {
  MemoryStream* memory = OpenMemoryStream(image, size);
  SOUNDCONV decoder{};
  WAVEFORMATEX format{};
  void* pcm = nullptr;
  int64_t pcm_size = 0;
  const bool decoded = memory &&
                       OpenSoundDecoder(decoder, {GetMemoryStreamOps(), memory}, settings.decoder_skip_flags,
                                        settings.ogg_bytes_per_sample, settings.ogg_reader) == 0 &&
                       DecodeWholeSound(decoder, &format, &pcm, &pcm_size) == 0;
  (void)CloseSoundDecoder(decoder);             // -1 only for a decoder that never opened, with nothing to close
  if (memory) (void)MemoryStreamClose(memory);  // the stream is let go either way
  constexpr int64_t kWaveHeaderSize = 46;
  if (!decoded || pcm_size > INT32_MAX - kWaveHeaderSize) {
    MemFree(pcm);
    (void)LogWriteUtf16(u"音声データの変換に失敗しました");
    return nullptr;
  }
  const auto wave = BuildRiffWaveImage(format, {static_cast<const std::byte*>(pcm), static_cast<size_t>(pcm_size)});
  MemFree(pcm);
  void* copy = MemAlloc(wave.size());
  if (!copy) {
    (void)LogWriteUtf16(u"仮WAVEファイルイメージ用のメモリ確保に失敗しました\n");
    return nullptr;
  }
  std::memcpy(copy, wave.data(), wave.size());
  *wave_size = static_cast<uint32_t>(wave.size());
  return copy;
}

/// Opens the source's decoder over what `kind` keeps; false, with nothing kept, when it cannot.
[[nodiscard]] bool OpenSource(SOUNDLOADSETTINGS& settings, SoundStreamSource& source, const StreamSource& stream,
                              int kind, int* consumed) {
  stream.ops.Seek(stream.stream, 0, 0);
  if (kind == kSoundLoadFileStream) {
    if (OpenSoundDecoder(source.decoder, stream, settings.decoder_skip_flags, settings.ogg_bytes_per_sample,
                         settings.ogg_reader) != 0) {
      (void)LogWriteUtf16(u"音声データのオープンに失敗しました");
      return false;
    }
    *consumed = 0;
    return true;
  }
  // Kinds 0 and 2 keep an image of their own.
  uint32_t got = 0;
  void* image = ReadStreamImage(stream, &got);
  if (!image) {
    (void)LogWriteUtf16(u"音声データの読み込みに失敗しました");
    return false;
  }
  if (kind == kSoundLoadDecoded) {
    // Decoded now: the source plays a wave image of the PCM, so that no decoding is left for the refills.
    void* wave = DecodeToWaveImage(settings, image, got, &got);
    MemFree(image);
    if (!wave) return false;
    image = wave;
  }
  MemoryStream* memory = OpenMemoryStream(image, got);
  const int skip_flags = kind == kSoundLoadDecoded ? 0 : settings.decoder_skip_flags;
  if (!memory || OpenSoundDecoder(source.decoder, {GetMemoryStreamOps(), memory}, skip_flags,
                                  settings.ogg_bytes_per_sample, settings.ogg_reader) != 0) {
    if (memory) (void)MemoryStreamClose(memory);  // the stream is let go either way
    MemFree(image);
    (void)LogWriteUtf16(u"音声データのオープンに失敗しました");
    return false;
  }
  source.image = image;
  source.image_size = static_cast<int32_t>(got);
  source.stream = {GetMemoryStreamOps(), memory};
  *consumed = 1;
  return true;
}

}  // namespace

int ConvertSoundMemToStream(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  if (sound->is_stream) return 0;
  if (!sound->pcm) return -1;
  const auto image = BuildRiffWaveImage(
      sound->format, {static_cast<const std::byte*>(sound->pcm), static_cast<size_t>(sound->pcm_size)});
  const int volume = GetSoundMemChannelVolume(0, handle);
  const int64_t position = GetSoundMemCurrentPosition(handle);
  const int frequency = sound->frequency;
  const int pan = sound->pan;
  (void)StopSoundMemPlay(handle, 0);  // the handle was found just above

  MemoryStream* memory = OpenMemoryStream(image.data(), static_cast<uint32_t>(image.size()));
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.ignore_loop_tags = 1;
  int consumed = 0;
  const int added =
      memory ? AddSreamSound(settings, {GetMemoryStreamOps(), memory}, 0, handle, kSoundLoadMemoryImage, &consumed)
             : -1;
  if (memory) (void)MemoryStreamClose(memory);  // the stream is let go either way
  if (added != 0) {
    // The sound stays as it was, held in memory.
    (void)LogWriteUtf16(u"ストリームサウンドハンドルの作成に失敗しました\n");
    return -1;
  }
  (void)PrimeStreamHandle(handle);  // always 0
  if (volume >= 0)
    (void)SetSoundMemVolume10000(volume, handle);  // restores what the handle had; a value it held is taken again
  if (position > 0)
    (void)SetSoundMemCurrentPosition(position, handle);  // restores what the handle had; a value it held is taken again
  // restores what the handle had; a value it held is taken again
  (void)SetSoundMemFrequency(frequency, handle);
  (void)SetSoundMemPan(pan, handle);
  return 0;
}

int AddSreamSound(SOUNDLOADSETTINGS& settings, const StreamSource& stream, int repeat, HandleValue handle, int kind,
                  int* consumed, HandleValue union_handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  if (sound->source_count > 0) {
    if (!sound->is_stream) {
      (void)LogWriteUtf16(u"ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
      return -1;
    }
    if (IsSndBufPlaying(&StreamBuffer(*sound)) == 1) {
      (void)LogWriteUtf16(u"既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
      return -1;
    }
    if (sound->source_count >= kMaxStreamSources) {
      (void)LogWriteUtf16(u"ストリーム風サウンドの制御データ領域がいっぱいです\n");
      return -1;
    }
  }
  SoundStreamSource& source = sound->sources[sound->source_count];
  source = SoundStreamSource{};
  source.kind = kind == kSoundLoadFileStream || kind == kSoundLoadDecoded ? kind : kSoundLoadMemoryImage;
  source.loop_end_sample = -1;
  if (source.kind == kSoundLoadFileStream) sound->has_file_source = 1;
  int taken = 0;
  if (!OpenSource(settings, source, stream, source.kind, &taken)) return -1;
  if (!settings.HasLoopArea() && !settings.ignore_loop_tags) {
    int64_t start = -1, end = -1;
    if (GetSoundDecoderLoopArea(source.decoder, &start, &end) == 0) {
      settings.loop_start_samples = start;
      settings.loop_end_samples = end;
    }
  }
  const auto release = [&] {
    (void)CloseSoundDecoder(source.decoder);                                  // opened by `OpenSource`
    if (source.stream.stream) (void)MemoryStreamClose(source.stream.stream);  // the stream is let go either way
    MemFree(source.image);
    source = SoundStreamSource{};
  };
  if (sound->source_count > 0) {
    if (!SameWaveFormat(source.decoder.output_format, sound->format)) {
      release();
      (void)LogWriteUtf16(u"フォーマットの違う音声データは同時に使うことは出来ません");
      return -1;
    }
  } else {
    const WAVEFORMATEX held_format = sound->format;
    sound->format = source.decoder.output_format;
    SOUNDHANDLE* lender = union_handle != handle ? StreamRecord(union_handle) : nullptr;
    if (lender && (lender->shared_buffer_owner != -1 || lender->delete_pending ||
                   !SameWaveFormat(lender->format, sound->format))) {
      lender = nullptr;
    }
    const int64_t size = lender ? lender->stream_buffer_size : SizesOf(*sound).buffer;
    SOUNDBUFFER fresh{};
    if (!lender && (size <= 0 || size > INT32_MAX ||
                    CreateSndBuf(&fresh, static_cast<uint32_t>(size), &sound->format, nullptr, sound->is_3d) != 0)) {
      sound->format = held_format;
      release();
      (void)LogWriteUtf16(u"ストリーム風サウンドバッファの作成に失敗しました\n");
      return -1;
    }
    // A sound held in memory gives way only now that its stream form exists.
    ReleaseHeldPcm(*sound);
    sound->buffers[0] = fresh;
    sound->buffer_count = 1;
    sound->is_stream = 1;
    sound->stream_buffer_size = static_cast<int32_t>(size);
    sound->frequency = static_cast<int32_t>(sound->format.nSamplesPerSec);
    sound->shared_buffer_owner = lender ? union_handle : -1;
    if (lender) ++lender->borrower_count;
    sound->borrower_count = 0;
    sound->current_buffer_user = -1;
    sound->delete_pending = 0;
    SoundLists& lists = GetSoundLists();
    TracedLockScope scope{lists.stream_lock};
    (void)InsertHandleLink(&lists.stream_first, &sound->stream_list_node, handle, sound);  // always 0
  }
  source.repeat_count = repeat;
  ++sound->source_count;
  // Each length is what its file claims; together they count no further than the longest length there is.
  sound->total_samples = 0;
  for (int i = 0; i < sound->source_count; ++i) {
    const int64_t frames = GetSoundDecoderOutputSize(sound->sources[i].decoder) / sound->format.nBlockAlign;
    sound->total_samples = frames > INT64_MAX - sound->total_samples ? INT64_MAX : sound->total_samples + frames;
  }
  if (consumed) *consumed = taken;
  return 0;
}

}  // namespace ReZev
