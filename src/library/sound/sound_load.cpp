// Sound handles from sound file images: decoded whole into PCM held in memory and played from its buffers.

#include "library/sound/sound_load.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "library/base/async_job.h"
#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/file/path.h"
#include "library/file/stream.h"
#include "library/sound/soft_sound.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream.h"
#include "library/text/char_code.h"

namespace ReZev {

namespace {

/// Longer sounds are streamed rather than held decoded.
constexpr uint64_t kMaxHeldSeconds = 180;

/// The decoded sound, freed unless it is handed on.
struct DecodedPcm {
  WAVEFORMATEX format{};
  void* data = nullptr;
  int64_t size = 0;
  ~DecodedPcm() { MemFree(data); }
  void* Release() { return std::exchange(data, nullptr); }
};

[[nodiscard]] bool DecodeImage(const SOUNDLOADSETTINGS& settings, const void* image, int64_t size, DecodedPcm& pcm,
                               int64_t* loop_start, int64_t* loop_end) {
  if (size <= 0 || size > UINT32_MAX) return false;
  MemoryStream* stream = OpenMemoryStream(image, static_cast<uint32_t>(size));
  if (!stream) return false;
  SOUNDCONV decoder{};
  if (OpenSoundDecoder(decoder, {GetMemoryStreamOps(), stream}, settings.decoder_skip_flags,
                       settings.ogg_bytes_per_sample, settings.ogg_reader) != 0) {
    (void)MemoryStreamClose(stream);  // the stream is let go either way
    (void)LogWriteUtf16(u"音声ファイルのＰＣＭへの変換に失敗しました");
    return false;
  }
  const bool decoded = DecodeWholeSound(decoder, &pcm.format, &pcm.data, &pcm.size) == 0;
  // -1 answers "no loop area", and both ends are then written as -1.
  static_cast<void>(GetSoundDecoderLoopArea(decoder, loop_start, loop_end));
  (void)CloseSoundDecoder(decoder);  // opened just above
  (void)MemoryStreamClose(stream);   // the stream is let go either way
  if (!decoded) (void)LogWriteUtf16(u"音声ファイルを格納するメモリ領域の確保に失敗しました");
  return decoded;
}

/// Copies the PCM into every buffer of the handle.
[[nodiscard]] bool FillBuffers(SOUNDHANDLE& sound) {
  for (int i = 0; i < sound.buffer_count; ++i) {
    void* first = nullptr;
    void* second = nullptr;
    uint32_t first_size = 0, second_size = 0;
    const auto size = static_cast<uint32_t>(sound.pcm_size);
    if (LockSndBuf(&sound.buffers[i], 0, size, &first, &first_size, &second, &second_size) != 0) {
      (void)LogWriteUtf16(u"サウンドデータの転送に失敗しました_1");
      return false;
    }
    std::memcpy(first, sound.pcm, first_size);
    if (second) std::memcpy(second, static_cast<const unsigned char*>(sound.pcm) + first_size, second_size);
    if (UnlockSndBuf(&sound.buffers[i], first, first_size, second, second_size) != 0) {
      (void)LogWriteUtf16(u"サウンドデータの転送に失敗しました_2");
      return false;
    }
  }
  return true;
}

/// Buffer 0 made afresh, or shared with `source`'s; the others duplicates of it, as many as can be had.
[[nodiscard]] bool CreateSoundBuffersOfHandle(SOUNDHANDLE& sound, uint32_t size, int count, SOUNDHANDLE* source) {
  SOUNDBUFFER* origin = source ? &source->buffers[0] : nullptr;
  int made = 0;
  if (origin && DuplicateSndBuf(&sound.buffers[0], origin, sound.is_3d) == 0) {
    made = 1;
  } else if (CreateSndBuf(&sound.buffers[0], size, &sound.format, nullptr, sound.is_3d) == 0) {
    made = 1;
    origin = &sound.buffers[0];
  } else {
    (void)LogWriteUtf16(source ? u"複製サウンドの DirectSoundBuffer の作成に失敗しました\n"
                               : u"DirectSoundBuffer の作成に失敗しました\n");
    return false;
  }
  if (!source) origin = &sound.buffers[0];
  for (; made < count && DuplicateSndBuf(&sound.buffers[made], origin, sound.is_3d) == 0; ++made) {
  }
  sound.buffer_count = made;
  sound.is_stream = 0;
  return true;
}

}  // namespace

namespace {

/// The image as a stream source that keeps its own copy.
[[nodiscard]] int LoadStreamFromImage(SOUNDLOADSETTINGS& settings, HandleValue handle, const void* image, int64_t size,
                                      HandleValue union_handle) {
  if (size <= 0 || size > UINT32_MAX) return -1;
  MemoryStream* memory = OpenMemoryStream(image, static_cast<uint32_t>(size));
  if (!memory) {
    (void)LogWriteUtf16(u"ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
    return -1;
  }
  int consumed = 0;
  const int added = AddSreamSound(settings, {GetMemoryStreamOps(), memory}, 0, handle, kSoundLoadMemoryImage, &consumed,
                                  union_handle);
  (void)MemoryStreamClose(memory);  // the stream is let go either way
  if (added != 0) {
    (void)LogWriteUtf16(u"ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
    return -1;
  }
  return PrimeStreamHandle(handle);
}

/// A loop area on a stream handle in samples: the loop start, then the loop end. Refused unless start < end, or
/// when the handle is no stream.
[[nodiscard]] int SetSoundMemLoopAreaSamples(int64_t start, int64_t end, HandleValue handle) {
  if (start >= end) return -1;
  if (SetStreamLoopStartSample(start, handle) != 0) return -1;
  return SetStreamLoopEndSample(end, handle);
}

/// The same area given in milliseconds, at the stream's own rate.
[[nodiscard]] int SetSoundMemLoopAreaMs(int64_t start_ms, int64_t end_ms, HandleValue handle) {
  const SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  const int64_t rate = sound->format.nSamplesPerSec;
  return SetSoundMemLoopAreaSamples(MsToSamples(rate, start_ms), MsToSamples(rate, end_ms), handle);
}

/// A loop area from the settings, in milliseconds first; a failure here does not fail the load.
void ApplyLoopArea(const SOUNDLOADSETTINGS& settings, HandleValue handle) {
  if (settings.ignore_loop_tags) return;
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound || !sound->is_stream) return;
  if (settings.HasLoopAreaMs())
    (void)SetSoundMemLoopAreaMs(settings.loop_start_ms, settings.loop_end_ms, handle);  // the load stands either way
  else if (settings.HasLoopAreaSamples())
    (void)SetSoundMemLoopAreaSamples(settings.loop_start_samples, settings.loop_end_samples, handle);  // likewise
}

}  // namespace

int LoadSoundMemByMemImageBase(SOUNDLOADSETTINGS& settings, HandleValue handle, const void* image, int64_t size,
                               int buffer_count, HandleValue union_handle) {
  if (buffer_count > kMaxSoundBuffers) return -1;
  buffer_count = std::max(buffer_count, 1);  // Buffer 0 is always made.
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (!sound) return -1;
  if (settings.pitch_shift || settings.time_stretch) {
    const HandleValue soft = LoadSoftSound(settings, image, size);
    if (soft == -1) {
      (void)LogWriteUtf16(u"LoadSoundMemByMemImageBase Error 1");
      return -1;
    }
    const int built = BuildResampledSoundMem(handle, settings, soft, buffer_count);
    (void)DeleteSoftSound(soft);  // the work copy, made just above
    if (built != 0) {
      (void)LogPrintfUtf16(u"LoadSoundMemByMemImageBase Error %d", -built);
      return -1;
    }
    return 0;
  }
  const auto as_stream = [&] {
    if (LoadStreamFromImage(settings, handle, image, size, union_handle) != 0) return -1;
    ApplyLoopArea(settings, handle);
    return 0;
  };
  if (settings.load_kind != kSoundLoadDecoded) return as_stream();

  DecodedPcm pcm;
  int64_t loop_start = -1, loop_end = -1;
  if (!DecodeImage(settings, image, size, pcm, &loop_start, &loop_end)) return -1;
  if (!settings.HasLoopArea() && !settings.ignore_loop_tags && loop_start >= 0 && loop_end >= 0) {
    settings.loop_start_samples = loop_start;
    settings.loop_end_samples = loop_end;
    settings.load_kind = kSoundLoadMemoryImage;
    return as_stream();
  }
  const uint64_t seconds =
      pcm.format.nAvgBytesPerSec ? static_cast<uint64_t>(pcm.size) / pcm.format.nAvgBytesPerSec : 0;
  if (seconds > kMaxHeldSeconds || pcm.size <= 0 || pcm.size > INT32_MAX) return as_stream();
  sound->format = pcm.format;
  sound->frequency = static_cast<int32_t>(pcm.format.nSamplesPerSec);
  if (!CreateSoundBuffersOfHandle(*sound, static_cast<uint32_t>(pcm.size), buffer_count, nullptr)) return as_stream();
  sound->pcm_reference_count = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
  if (!sound->pcm_reference_count) {
    (void)LogWriteUtf16(u"サウンドデータの参照数を保存するメモリ領域の確保に失敗しました");
    return -1;
  }
  *sound->pcm_reference_count = 1;
  sound->pcm_size = static_cast<int32_t>(pcm.size);
  sound->pcm = pcm.Release();
  if (!FillBuffers(*sound)) return -1;
  ApplyLoopArea(settings, handle);
  return 0;
}

namespace {

/// A load made on a loader thread runs at once: either it is the body of a queued job, or some other job loads a
/// sound as a step of its own, and queues nothing further.
[[nodiscard]] bool InLoadJob() { return IsASyncLoadThread() != 0; }

void LoadImageJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  auto settings = fields.Struct<SOUNDLOADSETTINGS>();
  const int create = fields.Int();
  const HandleValue handle = fields.Int();
  const auto* image = fields.Pointer<const void>();
  const int64_t size = fields.Int64();
  const int buffer_count = fields.Int();
  const HandleValue union_handle = fields.Int();
  const int result = LoadSoundMemByMemImageBase(settings, handle, image, size, buffer_count, union_handle);
  EndHandleASyncJob(handle, result, result != 0 && create);  // A load that made its handle and failed deletes it.
}

}  // namespace

int LoadSoundMemFromMemImageWithSettings(SOUNDLOADSETTINGS& settings, int create, HandleValue handle, const void* image,
                                         int64_t size, int buffer_count, HandleValue union_handle, int async) {
  const bool in_job = InLoadJob();
  const bool queue = async != 0 && !in_job;
  // The count goes to the body as given, which refuses more buffers than a handle holds: unlike a file load, an
  // image load does not cut it.
  // A load that is queued, or that runs inside another job, holds a load step open on its handle until it ends.
  if (create) {
    handle = CreateSoundHandle(settings.is_3d, settings.keep_on_delete_all, queue || in_job ? 1 : 0);
    if (handle == -1) return -1;
  } else {
    if (!GetSoundHandle(handle)) return -1;
    if ((queue || in_job) && AttachHandleASyncJob(handle, -1) != 0) return -1;
  }
  const auto fail = [&] {
    if (create) (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  };
  if (queue) {
    const auto pack = [&](ASyncJobPacker& job) {
      job.Struct(settings);
      job.Int(create);
      job.Int(handle);
      job.Pointer(image);
      job.Int64(size);
      job.Int(buffer_count);
      job.Int(union_handle);
    };
    if (QueueHandleASyncJob(handle, LoadImageJob, pack)) return create ? handle : 0;
    return fail();
  }
  const int result = LoadSoundMemByMemImageBase(settings, handle, image, size, buffer_count, union_handle);
  if (in_job) (void)DetachHandleASyncJob(handle);  // the handle is live: its own job holds it
  if (result != 0) return fail();
  return create ? handle : 0;
}

HandleValue LoadSoundMemFromMemImage(const void* image, int64_t size, int buffer_count, HandleValue union_handle) {
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  return LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image, size, buffer_count, union_handle,
                                              GetASyncLoadEnabled());
}

namespace {

constexpr size_t kPathUnits = 1024;

/// The whole file as a new `MemAlloc` block for the caller to free, or null (with a line for the log).
[[nodiscard]] void* ReadWholeFile(const char16_t* path, uint32_t* size) {
  const StreamHandle file = FileStreamOpen(path, 0, 1, 0);
  if (!file) {
    (void)LogPrintfUtf16(u"File Open Error : %s", path);
    return nullptr;
  }
  const int64_t length = FileStreamSeek(file, 0, 2) == 0 ? FileStreamTell(file) : -1;  // No end, no length.
  const bool rewound = FileStreamSeek(file, 0, 0) == 0;
  void* bytes = nullptr;
  if (length > 0 && rewound) {
    bytes = length <= UINT32_MAX ? MemAlloc(static_cast<size_t>(length)) : nullptr;
    if (!bytes) (void)LogPrintfUtf16(u"File Load : Memory Alloc Error : %s", path);
  }
  if (bytes) *size = static_cast<uint32_t>(FileStreamRead(bytes, 1, static_cast<uint32_t>(length), file));
  (void)FileStreamClose(file);  // the stream is let go either way
  return bytes;
}

[[nodiscard]] int LoadFileBody(SOUNDLOADSETTINGS& settings, const char16_t* path, int buffer_count, HandleValue handle,
                               HandleValue union_handle) {
  buffer_count = std::min(buffer_count, kMaxSoundBuffers);
  if (!settings.HasLoopArea() && !settings.ignore_loop_tags) {
    if (const auto area = ReadLoopSideFile(path)) {
      settings.loop_start_samples = area->start;
      settings.loop_end_samples = area->end;
      if (settings.load_kind == kSoundLoadDecoded) settings.load_kind = kSoundLoadMemoryImage;
    }
  }
  if (settings.pitch_shift || settings.time_stretch) {
    const HandleValue soft = LoadSoftSound(settings, path);
    if (soft == -1) {
      (void)LogPrintfUtf16(u"Sound File Load Error 2 : %s", path);
      return -1;
    }
    const int built = BuildResampledSoundMem(handle, settings, soft, buffer_count);
    (void)DeleteSoftSound(soft);  // the work copy, made just above
    if (built != 0) {
      (void)LogPrintfUtf16(u"Sound File Setup Error %d : %s", -built, path);
      return -1;
    }
    ApplyLoopArea(settings, handle);
    return 0;
  }
  if (settings.load_kind == kSoundLoadDecoded) {
    uint32_t size = 0;
    void* image = ReadWholeFile(path, &size);
    if (!image) {
      (void)LogPrintfUtf16(u"Sound File Load Error : %s", path);
      return -1;
    }
    const int loaded = LoadSoundMemByMemImageBase(settings, handle, image, size, buffer_count, -1);
    MemFree(image);
    if (loaded != 0) {
      (void)LogPrintfUtf16(u"Sound File Setup Error : %s", path);
      return -1;
    }
    return 0;
  }
  // Kinds 2 and 3: the source takes the file's image into memory, or keeps reading the file while it plays.
  const int kind = settings.load_kind == kSoundLoadFileStream ? kSoundLoadFileStream : kSoundLoadMemoryImage;
  const StreamHandle file = FileStreamOpen(path, 0, 1, 0);
  if (!file) {
    (void)LogPrintfUtf16(u"Sound File Open Error : %s", path);
    return -1;
  }
  int consumed = 0;
  if (AddSreamSound(settings, {GetFileStreamOps(), reinterpret_cast<void*>(file)}, 0, handle, kind, &consumed,
                    union_handle) != 0) {
    (void)FileStreamClose(file);  // the stream is let go either way
    (void)LogPrintfUtf16(u"Sound File Setup Error : %s", path);
    return -1;
  }
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  if (consumed) {
    (void)FileStreamClose(file);  // the stream is let go either way
  } else {
    sound->source_opened_by_name[sound->source_count - 1] = 1;
  }
  (void)PrimeStreamHandle(handle);  // always 0
  ApplyLoopArea(settings, handle);
  return 0;
}

}  // namespace

namespace {

void LoadFileJob(ASyncLoadJob* job) {
  ASyncJobReader fields{job};
  auto settings = fields.Struct<SOUNDLOADSETTINGS>();
  const HandleValue handle = fields.Int();
  const char16_t* path = fields.WideString();
  const int buffer_count = fields.Int();
  const HandleValue union_handle = fields.Int();
  const int result = LoadFileBody(settings, path, buffer_count, handle, union_handle);
  EndHandleASyncJob(handle, result, result != 0);
}

}  // namespace

HandleValue LoadSoundMemFromFileWithSettings(SOUNDLOADSETTINGS& settings, const char16_t* path, int buffer_count,
                                             HandleValue union_handle, int async) {
  const bool in_job = InLoadJob();
  const bool queue = async != 0 && !in_job;
  // The load names its file by its full path, so that a later change of folder opens no other file; a path that
  // cannot be made whole is refused.
  char16_t full[kPathUnits] = {};
  if (MakeFullPath(path, full, sizeof full, nullptr) != 0) return -1;
  const char16_t* used = full;
  // A load that is queued, or that runs inside another job, holds a load step open on its handle until it ends.
  const HandleValue handle = CreateSoundHandle(settings.is_3d, settings.keep_on_delete_all, queue || in_job ? 1 : 0);
  if (handle == -1) return -1;
  if (queue) {
    const auto pack = [&](ASyncJobPacker& job) {
      job.Struct(settings);
      job.Int(handle);
      job.WideString(used);
      job.Int(buffer_count);
      job.Int(union_handle);
    };
    if (QueueHandleASyncJob(handle, LoadFileJob, pack)) return handle;
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  const int result = LoadFileBody(settings, used, buffer_count, handle, union_handle);
  if (in_job) (void)DetachHandleASyncJob(handle);  // the handle is live: its own job holds it
  if (result != 0) {
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return handle;
}

HandleValue LoadBackgroundSoundMemW(const char16_t* name) {
  const std::u16string_view text{name};
  auto& global = GetSoundSettings();
  const int saved = global.load_kind;
  const bool wave = text.size() >= 3 && (text[text.size() - 3] | 0x20) == u'w' &&
                    (text[text.size() - 2] | 0x20) == u'a' && (text[text.size() - 1] | 0x20) == u'v';
  global.load_kind = wave ? kSoundLoadFileStream : kSoundLoadMemoryImage;
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  const HandleValue handle = LoadSoundMemFromFileWithSettings(settings, name, 1, -1);
  global.load_kind = saved == 1 ? 0 : saved;
  return handle;
}

HandleValue LoadBackgroundSoundMem(const char* name) {
  char16_t wide[kPathUnits] = {};
  if (ConvertCharCodeString(name, -1, GetApiCharCode(), wide, sizeof wide, kCharCodeUtf16Le) <= 0) return -1;
  return LoadBackgroundSoundMemW(wide);
}

HandleValue CloneSoundMem(HandleValue handle, int buffer_count) {
  SOUNDHANDLE* source = GetSoundHandle(handle);
  if (!source || source->is_stream || !source->pcm) return -1;
  const HandleValue clone = CreateSoundHandle(0, source->keep_on_delete_all);
  if (clone == -1) return -1;
  SOUNDHANDLE& sound = *GetSoundHandle(clone);
  source = GetSoundHandle(handle);  // The table may have moved while the clone was made.
  sound.format = source->format;
  sound.pcm_size = source->pcm_size;
  sound.pcm = source->pcm;
  sound.pcm_reference_count = source->pcm_reference_count;
  ++*sound.pcm_reference_count;
  if (!CreateSoundBuffersOfHandle(sound, static_cast<uint32_t>(sound.pcm_size),
                                  std::clamp(buffer_count, 1, kMaxSoundBuffers), source) ||
      !FillBuffers(sound)) {
    (void)DeleteHandle(clone);  // the handle goes either way; it fails only when already gone
    return -1;
  }
  return clone;
}

}  // namespace ReZev
