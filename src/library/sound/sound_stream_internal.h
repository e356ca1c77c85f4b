#pragma once

// What the loading and the playing of stream handles share. Private to library/sound/.

#include <cstdint>

#include "library/base/handle.h"
#include "library/sound/sound_handle.h"

namespace ReZev {

/// A stream's ring and how far ahead of the cursor it is kept filled, in bytes; the target in 512ths of the lead.
struct StreamSizes {
  int64_t buffer, lead, first_fill, target_512ths, step;
};

/// The ring of a stream whose first source is a file (about 13 seconds) or held in memory (one second).
[[nodiscard]] StreamSizes SizesOf(const SOUNDHANDLE& sound);
/// The record of a stream handle; null for any other handle.
[[nodiscard]] SOUNDHANDLE* StreamRecord(HandleValue handle);
/// The record whose buffer the stream plays through: its own, or the lender's while it borrows. Null when the
/// lender has gone.
[[nodiscard]] SOUNDHANDLE* BufferOwner(SOUNDHANDLE& sound);
/// The buffer the stream plays through.
[[nodiscard]] SOUNDBUFFER& StreamBuffer(SOUNDHANDLE& sound);

}  // namespace ReZev
