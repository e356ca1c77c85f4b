#pragma once

namespace ReZev {

/// 0, or -1 when already started.
int InitBaseImageSystem();
/// 0, or -1 when not started.
int TermBaseImageSystem();

}  // namespace ReZev
