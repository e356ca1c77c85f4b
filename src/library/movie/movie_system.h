#pragma once

namespace ReZev {

/// 0, or -1 when already started.
int InitMovieSystem();
/// 0, or -1 when not started.
int TermMovieSystem();

}  // namespace ReZev
