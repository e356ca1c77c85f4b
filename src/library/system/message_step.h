#pragma once

namespace ReZev {

/// The library's per-frame message step: window messages, sound and loading. -1 when the program must end.
int ProcessLibraryMessages();

}  // namespace ReZev
