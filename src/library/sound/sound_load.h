#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/sound/sound_load_settings.h"

namespace ReZev {

/// A new Sound handle over a sound file image (the caller keeps the image), or -1. Queued as the library's
/// asynchronous-load setting says.
[[nodiscard]] HandleValue LoadSoundMemFromMemImage(const void* image, int64_t size, int buffer_count = 1,
                                                   HandleValue union_handle = -1);
/// With a create flag of 1 a new handle is made and returned; with 0 `handle` is loaded and 0 returned. -1 on failure.
/// With `async` set (and not called from a load job) the load is queued and the handle returned at once, still
/// loading; the caller keeps the image until it is ready. A failed queued load deletes a handle it made.
[[nodiscard]] int LoadSoundMemFromMemImageWithSettings(SOUNDLOADSETTINGS& settings, int create, HandleValue handle,
                                                       const void* image, int64_t size, int buffer_count,
                                                       HandleValue union_handle, int async = 0);
[[nodiscard]] int LoadSoundMemByMemImageBase(SOUNDLOADSETTINGS& settings, HandleValue handle, const void* image,
                                             int64_t size, int buffer_count, HandleValue union_handle);
/// A new Sound handle over a sound file (UTF-16 path, made absolute), with its "_loop.txt" side file, or -1. With
/// `async` set the load is queued as for an image.
[[nodiscard]] HandleValue LoadSoundMemFromFileWithSettings(SOUNDLOADSETTINGS& settings, const char16_t* path,
                                                           int buffer_count, HandleValue union_handle, int async = 0);
/// Streams a wave file from the file and any other sound from its image in memory.
[[nodiscard]] HandleValue LoadBackgroundSoundMemW(const char16_t* name);
/// The name in the API char code.
[[nodiscard]] HandleValue LoadBackgroundSoundMem(const char* name);
/// A handle that plays the same PCM as `handle`, with up to `buffer_count` overlapping plays. Streams cannot be
/// duplicated.
[[nodiscard]] HandleValue CloneSoundMem(HandleValue handle, int buffer_count = 1);

}  // namespace ReZev
