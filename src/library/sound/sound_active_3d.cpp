// The sounds with per-step 3D work, walked by the service thread or the message step.
#include "library/sound/sound_active_3d.h"

#include "library/base/traced_lock.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_platform_buffer.h"

namespace ReZev {
namespace {

struct Active3DList {
  TracedLock lock;
  HANDLELINK first;
  HANDLELINK last;
  Active3DList() {
    // always 0
    (void)TracedLockInit(lock);
    (void)InitHandleLinkList(&first, &last);
  }
};

[[nodiscard]] Active3DList& List() {
  static Active3DList list;
  return list;
}

void Leave(SOUNDHANDLE& sound) {
  (void)UnlinkHandleLink(&sound.active_3d_node);  // always 0
  sound.in_active_3d_list = 0;
}

/// True while one of the sound's buffers still has work to do.
[[nodiscard]] bool HasWork(SOUNDHANDLE& sound) {
  if (sound.buffer_count <= 0 || GetSoundOutputState().own_mixing) return false;
  bool work = false;
  for (int i = 0; i < sound.buffer_count && i < kMaxSoundBuffers; ++i) {
    SOUNDBUFFER& buffer = sound.buffers[i];
    if (buffer.valid && SoundBufferPlatformCycle(&buffer) == 0) work = true;
  }
  return work;
}

}  // namespace

int JoinActive3DSounds(SOUNDHANDLE* sound) {
  if (sound == nullptr) return -1;
  Active3DList& list = List();
  TracedLockScope scope{list.lock};
  if (!sound->in_active_3d_list) {
    (void)InsertHandleLink(&list.first, &sound->active_3d_node, sound->head.handle, sound);  // always 0
    sound->in_active_3d_list = 1;
  }
  return 0;
}

int LeaveActive3DSounds(SOUNDHANDLE* sound) {
  if (sound == nullptr) return -1;
  Active3DList& list = List();
  TracedLockScope scope{list.lock};
  if (sound->in_active_3d_list) Leave(*sound);
  return 0;
}

int ProcessActive3DSounds() {
  if (!IsSoundOutputReady()) return -1;
  Active3DList& list = List();
  TracedLockScope scope{list.lock};
  for (HANDLELINK* node = list.first.next; node != &list.last;) {
    auto& sound = *static_cast<SOUNDHANDLE*>(node->data);
    if (HasWork(sound)) {
      node = node->next;
      continue;
    }
    Leave(sound);
    node = list.first.next;  // The walk starts again from the head after every departure.
  }
  return 0;
}

}  // namespace ReZev
