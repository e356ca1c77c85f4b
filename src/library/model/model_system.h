#pragma once

namespace ReZev {

/// 0; a negative result fails the library start.
int InitModelSystem();
int InitLive2DSystem();
int TermModelSystem();
int TermLive2DSystem();

}  // namespace ReZev
