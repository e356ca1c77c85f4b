// Stream handles playing: one looping ring buffer kept filled ahead of the play cursor from up to three sources,
// with repeats, loop areas, silence after a sound that ends, and the play position tracked across all of it.

#include "library/sound/sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/sound/sound_active_3d.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_loop_file.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_play.h"
#include "library/sound/sound_state.h"
#include "library/sound/sound_stream_internal.h"

namespace ReZev {

[[nodiscard]] int64_t FramesDown(int64_t bytes, int block) { return bytes / block * block; }
[[nodiscard]] int64_t FramesUp(int64_t bytes, int block) { return (bytes + block - 1) / block * block; }

StreamSizes SizesOf(const SOUNDHANDLE& sound) {
  const int block = std::max<int>(sound.format.nBlockAlign, 1);
  // Below eight frames a second the step, and with it the silence after the end, would round down to no frame, and
  // the ring would hold too few frames to keep the one after the cursor filled: the cursor would run on into frames
  // played before. Such a sound is sized as one of eight frames a second; every other keeps its own rate. A format
  // without bytes a second gets no ring at all.
  const int64_t given = sound.format.nAvgBytesPerSec;
  const int64_t a = given > 0 ? std::max<int64_t>(given, int64_t{8} * block) : 0;
  // The ring is sized by its first source; later sources of the other kind keep to the ring they found, or the
  // lead would reach past a one-second ring.
  const bool file = sound.stream_buffer_size > 0 ? sound.stream_buffer_size >= FramesUp(a * 3328 / 256, block)
                                                 : sound.has_file_source != 0;
  return {FramesUp(a * (file ? 3328 : 256) / 256, block), FramesUp(a * (file ? 3264 : 192) / 256, block),
          FramesDown(a * (file ? 3264 : 192) / 256, block), file ? 6144 : 192, FramesDown(a / 8, block)};
}

SOUNDHANDLE* StreamRecord(HandleValue handle) {
  SOUNDHANDLE* sound = GetSoundHandle(handle);
  return sound && sound->is_stream ? sound : nullptr;
}

/// The record whose buffer the stream plays through: its own, or the lender's while it borrows. Null when the
/// lender has gone.
SOUNDHANDLE* BufferOwner(SOUNDHANDLE& sound) {
  return sound.shared_buffer_owner == -1 ? &sound : GetSoundHandle(sound.shared_buffer_owner);
}

SOUNDBUFFER& StreamBuffer(SOUNDHANDLE& sound) {
  SOUNDHANDLE* owner = BufferOwner(sound);
  return owner ? owner->buffers[0] : sound.buffers[0];
}

namespace {

constexpr int32_t kLoopAreaRepeat = 255;
constexpr int kLoopPlayType = 3;

/// Whether `at` lies on the way forward from `from` to `to` around the ring.
[[nodiscard]] bool InForwardRange(int64_t at, int64_t from, int64_t to) {
  return from <= to ? from <= at && at <= to : at >= from || at <= to;
}

struct LockState {
  int64_t offset = 0;
  unsigned char* region[2] = {};
  uint32_t length[2] = {};
  uint32_t written[2] = {};

  // Bytes written into this lock when the last jump back was queued in it; -1 before that.
  int64_t last_jump_at = -1;

  int64_t Free() const { return int64_t{length[0]} - written[0] + length[1] - written[1]; }
  [[nodiscard]] int64_t Written() const { return int64_t{written[0]} + written[1]; }
  /// The buffer offset just after what has been written.
  int64_t End() const { return written[0] < length[0] ? offset + written[0] : written[1]; }
  [[nodiscard]] unsigned char* At(int64_t index) const {
    return index < length[0] ? region[0] + index : region[1] + (index - length[0]);
  }
  /// Writes again the `bytes` written last, which lie whole in this lock.
  void RepeatLast(int64_t bytes) {
    for (int64_t from = Written() - bytes; bytes > 0;) {
      const int64_t to = Written();
      const auto run_of = [this](int64_t index) { return index < length[0] ? length[0] - index : Written() - index; };
      const int64_t run =
          std::min({bytes, run_of(from), to < length[0] ? length[0] - to : int64_t{length[1]} - written[1]});
      std::memcpy(At(to), At(from), static_cast<size_t>(run));
      written[to < length[0] ? 0 : 1] += static_cast<uint32_t>(run);
      from += run;
      bytes -= run;
    }
  }
};

struct StreamLockGuard {
  explicit StreamLockGuard(TracedLock* lock) : lock_{lock} {
    if (lock_) (void)TracedLockEnter(*lock_);  // always 0
  }
  ~StreamLockGuard() {
    if (lock_) (void)TracedLockLeave(*lock_);  // always 0
  }
  TracedLock* lock_;
};

[[nodiscard]] StreamLockGuard SoundLock() { return StreamLockGuard{GetHandleTypeLock(kHandleTypeSound)}; }

void Halt(SOUNDHANDLE& sound, int flag);

/// Makes this handle the one that plays through the buffer. Another handle holding it makes this fail, or with
/// `steal` is stopped first.
[[nodiscard]] bool ClaimStreamBuffer(SOUNDHANDLE& sound, bool steal) {
  SOUNDHANDLE* owner = BufferOwner(sound);
  if (!owner) return false;
  const HandleValue self = sound.head.handle;
  const HandleValue user = owner->current_buffer_user;
  if (user != -1 && user != self) {
    if (!steal) return false;
    // What it queued is lost once this handle fills the buffer (`Prime`).
    if (SOUNDHANDLE* other = GetSoundHandle(user); other && other->is_stream) Halt(*other, 0);
  }
  if (user != self) owner->current_buffer_user = self;
  return true;
}

[[nodiscard]] int64_t Cursor(SOUNDHANDLE& sound) {
  uint32_t play = 0, write = 0;
  (void)GetSndBufPosition(&StreamBuffer(sound), &play, &write);  // a buffer that cannot tell reads as at 0
  return play;
}

/// Decodes into what is left of the locked regions, at most `limit` bytes.
[[nodiscard]] int64_t DecodeIntoLockedRegions(SOUNDCONV& decoder, LockState& lock, int64_t limit) {
  int64_t got = 0;
  for (int r = 0; r < 2 && limit > 0; ++r) {
    const int64_t room = std::min<int64_t>(lock.length[r] - lock.written[r], limit);
    if (room <= 0) continue;
    const int64_t piece = DecodeSound(decoder, lock.region[r] + lock.written[r], room);
    lock.written[r] += static_cast<uint32_t>(piece);
    got += piece;
    limit -= piece;
    if (piece < room) break;  // The decoder has ended.
  }
  return got;
}

void WriteSilence(const SOUNDHANDLE& sound, LockState& lock, int64_t bytes) {
  // 8-bit silence is 127, as the data made by the library's own tools has it.
  const int fill = sound.format.wBitsPerSample == 8 ? 0x7F : 0;
  for (int r = 0; r < 2 && bytes > 0; ++r) {
    const int64_t room = std::min<int64_t>(lock.length[r] - lock.written[r], bytes);
    if (room <= 0) continue;
    std::memset(lock.region[r] + lock.written[r], fill, static_cast<size_t>(room));
    lock.written[r] += static_cast<uint32_t>(room);
    bytes -= room;
  }
}

void Rewind(SOUNDHANDLE& sound) {
  sound.loop_jump_pending = 0;
  sound.repeat_jump_pending = 0;
  sound.end_reached = 0;
  sound.bytes_decoded_from_source = 0;
  sound.play_position = 0;
  sound.repeat_counter = 0;
  sound.current_source = 0;
  sound.prepared = 0;
}

void SeekCurrentSource(SOUNDHANDLE& sound) {
  SoundStreamSource& source = sound.sources[sound.current_source];
  // Every seek here says where the next byte must come from: a jump back by a few frames must not be skipped as
  // near enough. A decoder that cannot seek goes on from where it stands, as the front end's seek of every decoder
  // does.
  static_cast<void>(SeekSoundDecoderExactly(
      source.decoder, sound.bytes_decoded_from_source / std::max<int>(sound.format.nBlockAlign, 1)));
}

/// The bytes queued ahead of `cursor` up to what `lock` has written.
[[nodiscard]] int64_t QueuedAhead(const SOUNDHANDLE& sound, const LockState& lock, int64_t cursor) {
  const int64_t size = sound.stream_buffer_size;
  return ((lock.End() - cursor) % size + size) % size;
}

/// Whether a jump back waits for the cursor to pass the one pending: while a step's worth lies queued ahead of the
/// cursor, the next refill comes before the cursor runs out of it. A pass shorter than that is queued again instead.
[[nodiscard]] bool JumpWaits(const SOUNDHANDLE& sound, const LockState& lock, int64_t cursor) {
  return sound.loop_jump_pending && QueuedAhead(sound, lock, cursor) >= SizesOf(sound).step;
}

/// Marks the jump back that `lock` has just queued: the first one pending, or, while that is pending, one more pass
/// queued behind it.
void QueueJump(SOUNDHANDLE& sound, LockState& lock, int64_t base, int64_t cursor) {
  sound.loop_pass_empty = 1;
  if (!sound.loop_jump_pending) {
    sound.loop_base = base;
    sound.loop_jump_pending = 1;
    sound.jump_offset = static_cast<int32_t>(lock.End());
    sound.repeat_before_jump = sound.repeat_jump_pending;
    lock.last_jump_at = lock.Written();
    return;
  }
  // The cursor has not reached the first jump yet and would run on into what the ring held before: the pass is
  // queued again. It runs from the jump queued last, which is less than a ring away.
  const int64_t previous =
      sound.repeat_jump_pending && !sound.repeat_before_jump ? sound.repeat_jump_offset : sound.jump_offset;
  const int64_t size = sound.stream_buffer_size;
  const int64_t pass = ((lock.End() - previous) % size + size) % size;
  sound.repeat_pass_bytes = static_cast<int32_t>(pass);
  sound.repeat_jump_pending = 1;
  sound.repeat_before_jump = 0;
  // A pass that lies whole in this lock is written again from there while another fits: decoding it anew each time
  // would cost a seek per pass, without end for an area of a few frames.
  if (lock.last_jump_at >= 0 && pass > 0 && lock.Written() - lock.last_jump_at == pass) {
    const int64_t step = SizesOf(sound).step;
    while (lock.Free() >= pass && QueuedAhead(sound, lock, cursor) < step) lock.RepeatLast(pass);
  }
  sound.repeat_jump_offset = static_cast<int32_t>(lock.End());
  lock.last_jump_at = lock.Written();
}

/// Queues the end of the sound: a step of silence after the data written, which stops the sound once played.
void QueueEnd(SOUNDHANDLE& sound, LockState& lock, int64_t cursor) {
  sound.end_reached = 1;
  sound.end_data_written = 1;
  sound.end_offset = static_cast<int32_t>(lock.End());
  sound.end_cursor = static_cast<int32_t>(cursor);
  WriteSilence(sound, lock, SizesOf(sound).step);
  sound.current_source = sound.source_count - 1;
}

[[nodiscard]] int NextSourceOrLoop(SOUNDHANDLE& sound, LockState& lock, int64_t cursor) {
  const int block = sound.format.nBlockAlign;
  const int count = sound.repeat_counter;
  sound.repeat_counter = count + 1;
  SoundStreamSource& source = sound.sources[sound.current_source];
  if (!sound.end_after_this_pass && (source.repeat_count & 0xFF) == kLoopAreaRepeat) {
    if (JumpWaits(sound, lock, cursor)) return -1;
    // A loop that brought nothing since it last jumped back brings nothing again: the sound has ended.
    if (sound.loop_pass_empty) {
      QueueEnd(sound, lock, cursor);
      return 0;
    }
    sound.bytes_decoded_from_source = source.loop_start_sample * block;
    QueueJump(sound, lock, sound.bytes_decoded_from_source, cursor);
  } else if (sound.end_after_this_pass || source.repeat_count < count + 1) {
    const bool last = sound.current_source + 1 >= sound.source_count;
    if (last && sound.stream_play_type == kLoopPlayType && JumpWaits(sound, lock, cursor)) return -1;
    sound.repeat_counter = 0;
    ++sound.current_source;
    if (last) {
      if (sound.stream_play_type != kLoopPlayType || sound.loop_pass_empty) {
        QueueEnd(sound, lock, cursor);
        return 0;
      }
      sound.end_reached = 1;
      sound.current_source = 0;
      QueueJump(sound, lock, 0, cursor);
    }
    sound.bytes_decoded_from_source = 0;
  } else {
    sound.bytes_decoded_from_source = 0;
  }
  SeekCurrentSource(sound);
  return 0;
}

void UpdateStreamPosition(SOUNDHANDLE& sound, int64_t cursor) {
  if (!sound.prepared || !ClaimStreamBuffer(sound, false)) return;
  if (cursor < 0) cursor = Cursor(sound);
  const int64_t last = sound.last_cursor;
  if (cursor == last) return;
  const int64_t size = sound.stream_buffer_size;
  const auto forward = [size](int64_t from, int64_t to) { return to >= from ? to - from : to + size - from; };
  const auto passed = [&](int64_t jump) {
    return last < cursor ? last < jump && jump <= cursor : jump > last || jump <= cursor;
  };
  // The pending jumps in the order the cursor meets them; the last one passed sets the position.
  struct Jump {
    uint8_t* pending;
    int64_t offset;
  } jumps[2] = {{&sound.loop_jump_pending, sound.jump_offset}, {&sound.repeat_jump_pending, sound.repeat_jump_offset}};
  if (sound.repeat_before_jump) std::swap(jumps[0], jumps[1]);
  bool jumped = false;
  for (const Jump& jump : jumps) {
    if (!*jump.pending || !passed(jump.offset)) continue;
    sound.play_position = sound.loop_base + forward(jump.offset, cursor);
    *jump.pending = 0;
    jumped = true;
  }
  if (!jumped) sound.play_position += forward(last, cursor);
  // Before the last of several queued passes, the cursor plays passes that no jump marks.
  const int64_t pass = sound.repeat_pass_bytes;
  if (sound.repeat_jump_pending && pass > 0 && sound.play_position >= sound.loop_base + pass)
    sound.play_position = sound.loop_base + (sound.play_position - sound.loop_base) % pass;
  sound.last_cursor = static_cast<int32_t>(cursor);
}

[[nodiscard]] int Refill(SOUNDHANDLE& sound) {
  if (!sound.prepared || !ClaimStreamBuffer(sound, false) || !StreamBuffer(sound).valid) return -1;
  UpdateStreamPosition(sound, -1);
  SOUNDBUFFER& buffer = StreamBuffer(sound);
  const StreamSizes sizes = SizesOf(sound);
  const int64_t cursor = Cursor(sound);
  const int block = sound.format.nBlockAlign;
  LockState lock;
  int64_t size = 0;
  bool silence_only = false;
  if (sound.end_data_written) {
    if (!InForwardRange(cursor, sound.end_cursor, sound.end_offset)) {
      (void)StopSndBuf(&buffer, 0);  // the end is passed either way; a voice that will not stop plays silence
      sound.end_data_written = 0;
      Rewind(sound);
      return 0;
    }
    if (!InForwardRange(cursor, sound.refill_limit_offset, sound.write_offset)) return -1;
    lock.offset = sound.write_offset;
    size = sizes.step;
    silence_only = true;
  } else if (IsSndBufPlaying(&buffer) != 1) {
    if (sound.write_offset != kStreamNotFilled) return 0;
    lock.offset = 0;
    size = sizes.first_fill;
  } else {
    if (!InForwardRange(cursor, sound.refill_limit_offset, sound.write_offset)) return -1;
    const int64_t queued = ((sound.write_offset - cursor) % sound.stream_buffer_size + sound.stream_buffer_size) %
                           sound.stream_buffer_size;
    const int64_t a = sound.format.nAvgBytesPerSec;
    const int64_t queued_512ths = queued * 512 / a;
    // A top-up is one frame at least: at a few frames a second less would round to nothing for ever.
    size = queued_512ths < sizes.target_512ths
               ? std::max<int64_t>(FramesDown((sizes.target_512ths - queued_512ths) * a / 512, block), block)
               : sizes.step;
    lock.offset = sound.write_offset;
  }
  size = std::clamp<int64_t>(size, 0, sound.stream_buffer_size);
  if (size == 0) return -1;
  void* first = nullptr;
  void* second = nullptr;
  if (LockSndBuf(&buffer, static_cast<uint32_t>(lock.offset), static_cast<uint32_t>(size), &first, &lock.length[0],
                 &second, &lock.length[1]) != 0) {
    return -1;
  }
  lock.region[0] = static_cast<unsigned char*>(first);
  lock.region[1] = static_cast<unsigned char*>(second);
  if (!second) lock.length[1] = 0;

  if (silence_only) WriteSilence(sound, lock, size);
  int turns_without_data = 0;
  while (lock.Free() > 0 && !sound.end_data_written) {
    const int current = sound.current_source;
    SoundStreamSource& source = sound.sources[current];
    int64_t limit = lock.Free();
    bool at_loop_end = false;
    // A sound asked to end after this pass runs on past its loop end to the end of its data. A loop end at or
    // before the loop start leaves no loop area: jumping back there would play nothing, every refill would write
    // nothing and the ring would go round with what it held, so such an end counts as none.
    const bool empty_area =
        (source.repeat_count & 0xFF) == kLoopAreaRepeat && source.loop_end_sample <= source.loop_start_sample;
    const bool loop_end = source.loop_end_sample >= 0 && !sound.end_after_this_pass && !empty_area;
    if (loop_end && sound.bytes_decoded_from_source + limit > source.loop_end_sample * block) {
      limit = std::max<int64_t>(source.loop_end_sample * block - sound.bytes_decoded_from_source, 0);
      at_loop_end = true;
    }
    const int64_t got = DecodeIntoLockedRegions(source.decoder, lock, limit);
    sound.bytes_decoded_from_source += got;
    if (got > 0) {
      turns_without_data = 0;
      sound.loop_pass_empty = 0;
    }
    if ((got == 0 && IsSoundDecoderAtEnd(source.decoder)) || at_loop_end) {
      // Turns that bring nothing go once through the sources, so that a loop whose data will not come is seen to
      // end; empty repeats without end would hold the sound locked, and wait for the next refill.
      if (turns_without_data > sound.source_count || NextSourceOrLoop(sound, lock, cursor) != 0) break;
      ++turns_without_data;
    } else if (got == 0) {
      break;
    }
    if (sound.current_source == current && loop_end &&
        sound.bytes_decoded_from_source >= source.loop_end_sample * block && !at_loop_end) {
      break;
    }
  }
  static_cast<void>(UnlockSndBuf(&buffer, first, lock.length[0], second, lock.length[1]));  // written either way
  const int64_t written = lock.written[0] + lock.written[1];
  if (sound.write_offset == kStreamNotFilled) {
    sound.write_offset = static_cast<int32_t>(written % sound.stream_buffer_size);
    sound.refill_limit_offset = 0;
    return 0;
  }
  sound.write_offset = static_cast<int32_t>((sound.write_offset + written) % sound.stream_buffer_size);
  int64_t limit = sound.write_offset - sizes.lead;
  if (limit < 0) limit += sound.stream_buffer_size;
  sound.refill_limit_offset = static_cast<int32_t>(limit);
  return 0;
}

/// The sound of one source is filled anew from `bytes` into it the next time it is started.
void GoOnFrom(SOUNDHANDLE& sound, int64_t bytes) {
  sound.repeat_counter = 0;
  sound.loop_jump_pending = 0;
  sound.repeat_jump_pending = 0;
  sound.current_source = 0;
  sound.play_position = sound.bytes_decoded_from_source = FramesDown(bytes, std::max<int>(sound.format.nBlockAlign, 1));
  sound.prepared = 0;
}

/// The other handles that play through `sound`'s buffer are no longer ready in it: what they queued is about to be
/// overwritten, so started again they fill the buffer anew. A handle that stopped itself leaves the buffer free
/// with its sound still queued, so a steal does not see every handle whose sound is lost.
void ForgetOtherFillings(SOUNDHANDLE& sound) {
  const SOUNDHANDLE* owner = BufferOwner(sound);
  SoundLists& lists = GetSoundLists();
  TracedLockScope scope{lists.stream_lock};
  for (HANDLELINK* node = lists.stream_first.next; node && node != &lists.stream_last; node = node->next) {
    auto& other = *static_cast<SOUNDHANDLE*>(node->data);
    if (&other == &sound || BufferOwner(other) != owner || !other.prepared) continue;
    // Its jumps back lay in the ring that is lost: one left pending would be met at an offset of the new filling.
    // A sound of one source goes on from where it played, as a seek there does.
    if (other.source_count <= 1 &&
        other.play_position / std::max<int>(other.format.nBlockAlign, 1) <= other.total_samples) {
      GoOnFrom(other, other.play_position);
    } else {
      other.prepared = 0;
    }
  }
}

void Prime(SOUNDHANDLE& sound) {
  if (IsSndBufPlaying(&StreamBuffer(sound)) == 1 || !ClaimStreamBuffer(sound, false) || sound.prepared) return;
  ForgetOtherFillings(sound);
  static_cast<void>(SetSndBufPosition(&StreamBuffer(sound), 0));  // 0 lies inside every buffer
  sound.write_offset = kStreamNotFilled;
  sound.refill_limit_offset = -1;
  sound.last_cursor = 0;
  sound.end_data_written = 0;
  sound.repeat_jump_pending = 0;  // The ring is filled anew.
  sound.loop_pass_empty = 0;
  SeekCurrentSource(sound);
  sound.prepared = 1;
  (void)Refill(sound);  // a prepared stream that could not be filled yet is filled by the next service pass
}

void Halt(SOUNDHANDLE& sound, int flag) {
  UpdateStreamPosition(sound, -1);
  if (!ClaimStreamBuffer(sound, false)) return;  // Another handle plays through the buffer now.
  if (flag == 1) {
    sound.end_after_this_pass = 1;
    if (sound.stream_play_type == kLoopPlayType) sound.stream_play_type = 1;
    return;
  }
  if (sound.shared_buffer_owner != -1) {
    if (SOUNDHANDLE* lender = BufferOwner(sound)) lender->current_buffer_user = -1;
  }
  // A voice that will not stop plays on; the stream is halted either way.
  if (IsSndBufPlaying(&StreamBuffer(sound)) == 1) (void)StopSndBuf(&StreamBuffer(sound), 1);
  sound.paused_by_deactivation[0] = 0;
  sound.playing_at_deactivation[0] = 0;
}

}  // namespace

int StartStreamHandle(HandleValue handle, int play_type, int top_position) {
  {
    auto lock = SoundLock();
    SOUNDHANDLE* sound = StreamRecord(handle);
    if (!sound || !ClaimStreamBuffer(*sound, true)) return -1;
    SOUNDBUFFER& buffer = StreamBuffer(*sound);
    if (!top_position && IsSndBufPlaying(&buffer) == 1) return -1;
    Halt(*sound, 0);
    if (((play_type ^ sound->stream_play_type) & 2) && sound->end_reached) Rewind(*sound);
    if (top_position == 1) {
      sound->end_reached = 0;
      if (sound->play_position != 0) Rewind(*sound);
    }
    sound->stream_play_type = play_type;
    sound->end_after_this_pass = 0;
    Prime(*sound);
    GiveSoundSettingsToBuffer(*sound, buffer);
    if (PlaySndBuf(&buffer, 1) != 0) return -1;
    if (sound->is_3d) static_cast<void>(JoinActive3DSounds(sound));  // refuses only a null sound
  }
  if (play_type == kPlayToEnd) WaitForSoundEnd(handle);
  return 0;
}

int HaltStreamHandle(HandleValue handle, int flag) {
  auto lock = SoundLock();
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound) return -1;
  Halt(*sound, flag);
  return 0;
}

int IsStreamHandlePlaying(HandleValue handle) {
  auto lock = SoundLock();  // Who holds a shared buffer changes on the service thread.
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound) return -1;
  const SOUNDHANDLE* owner = BufferOwner(*sound);
  if (!owner || (owner->current_buffer_user != -1 && owner->current_buffer_user != handle)) return 0;
  if (sound->paused_by_deactivation[0]) return sound->playing_at_deactivation[0];
  return IsSndBufPlaying(&StreamBuffer(*sound)) == 0 ? 0 : 1;
}

int PrimeStreamHandle(HandleValue handle) {
  auto lock = SoundLock();
  if (SOUNDHANDLE* sound = StreamRecord(handle)) Prime(*sound);
  return 0;
}

int RefillStreamHandle(HandleValue handle) {
  auto lock = SoundLock();
  SOUNDHANDLE* sound = StreamRecord(handle);
  return sound ? Refill(*sound) : -1;
}

int64_t ReadStreamPlayPosition(HandleValue handle) {
  auto lock = SoundLock();
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound) return -1;
  UpdateStreamPosition(*sound, -1);
  return sound->play_position;
}

int SeekStreamHandle(int64_t bytes, HandleValue handle) {
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound || bytes < 0) return -1;
  const bool playing = IsStreamHandlePlaying(handle) == 1;
  static_cast<void>(HaltStreamHandle(handle, 0));  // a stream record, checked above
  int result = 0;
  {
    auto lock = SoundLock();
    if (bytes / sound->format.nBlockAlign > sound->total_samples || sound->source_count > 1) {
      result = -1;  // Refused; a sound that played goes on from where it stopped.
    } else {
      GoOnFrom(*sound, bytes);
    }
  }
  if (playing && StartStreamHandle(handle, sound->stream_play_type, 0) != 0) result = -1;
  return result;
}

int SeekStreamHandleMs(int64_t ms, HandleValue handle) {
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound || ms < 0) return -1;
  return SeekStreamHandle(MsToBytes(sound->format.nSamplesPerSec, ms, sound->format.nBlockAlign), handle);
}

int64_t ReadStreamPlayTime(HandleValue handle) {
  SOUNDHANDLE* sound = StreamRecord(handle);
  const int64_t position = ReadStreamPlayPosition(handle);
  if (!sound || position < 0 || sound->format.nBlockAlign == 0) return -1;
  // The silence played after the end counts no further than the sound's length.
  const int64_t ms = SamplesToMs(sound->format.nSamplesPerSec, position / sound->format.nBlockAlign);
  return std::min(ms, GetSoundMemTotalTime(handle));
}

int SetStreamLoopStartSample(int64_t sample, HandleValue handle) {
  auto lock = SoundLock();
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound || sample >= sound->total_samples) return -1;
  if (sound->source_count > 1) {
    (void)LogWriteUtf16(
        u"二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません\n");
    return -1;
  }
  SoundStreamSource& source = sound->sources[0];
  const int block = sound->format.nBlockAlign;
  // A pass shorter than a refill's step lies queued several times over, its position told from the start it jumped
  // back to; passes to another start queued behind it would be told from that one too, and the position run past
  // the new area. What is queued is decoded again from where the sound plays now instead.
  const int64_t end = sample >= 0 && source.loop_end_sample >= 0 ? source.loop_end_sample : sound->total_samples;
  const int64_t base = std::max<int64_t>(sample, 0) * block;
  const bool requeue =
      sound->prepared && base != sound->loop_base &&
      (sound->repeat_jump_pending || (sound->loop_jump_pending && end * block - base < SizesOf(*sound).step));
  if (sample < 0) {
    source.loop_start_sample = 0;
    source.repeat_count &= ~0xFF;
    // The decoder no longer keeps a second reader on its way to a loop point that nothing jumps back to.
    if (SetSoundDecoderLoopPosition(source.decoder, 0) != 0) return -1;
  } else {
    source.loop_start_sample = sample;
    source.repeat_count = (source.repeat_count & ~0xFF) | kLoopAreaRepeat;
    if (SetSoundDecoderLoopPosition(source.decoder, sample) != 0) return -1;
  }
  if (!requeue) return 0;
  UpdateStreamPosition(*sound, -1);
  return SeekStreamHandle(sound->play_position, handle);
}

int SetStreamLoopEndSample(int64_t sample, HandleValue handle) {
  auto lock = SoundLock();
  SOUNDHANDLE* sound = StreamRecord(handle);
  if (!sound || sample > sound->total_samples) return -1;
  if (sound->source_count > 1) {
    (void)LogWriteUtf16(
        u"二つ以上の音声ファイルから作成されたサウンドハンドルにループ開始位置を指定する事は出来ません\n");
    return -1;
  }
  sound->sources[0].loop_end_sample = sample < 0 ? -1 : sample;
  if (sample >= 0 && sound->bytes_decoded_from_source > sample * sound->format.nBlockAlign) {
    // What lies beyond the new end is already queued: decode again from where the sound plays now.
    UpdateStreamPosition(*sound, -1);
    return SeekStreamHandle(sound->play_position, handle);
  }
  return 0;
}

int ServiceSoundStreams() {
  if (!IsSoundOutputReady()) return -1;
  auto lock = SoundLock();
  SoundLists& lists = GetSoundLists();
  {
    TracedLockScope scope{lists.stream_lock};
    for (HANDLELINK* node = lists.stream_first.next; node && node != &lists.stream_last; node = node->next) {
      auto& sound = *static_cast<SOUNDHANDLE*>(node->data);
      if (sound.prepared) (void)Refill(sound);  // one stream that cannot be filled leaves the others to be
    }
  }
  ServiceToneBuffers();
  return 0;
}

int TrackStreamPlayPositions() {
  if (!IsSoundOutputReady()) return -1;
  auto lock = SoundLock();
  SoundLists& lists = GetSoundLists();
  TracedLockScope scope{lists.stream_lock};
  for (HANDLELINK* node = lists.stream_first.next; node && node != &lists.stream_last; node = node->next) {
    UpdateStreamPosition(*static_cast<SOUNDHANDLE*>(node->data), -1);
  }
  return 0;
}

}  // namespace ReZev
