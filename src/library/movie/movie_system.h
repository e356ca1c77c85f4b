#pragma once

namespace ReZev {

/// Registers the "Movie" handle type at library start. 0, or -1 when already registered.
int InitMovieHandleType();
/// Ends movies and tears the type down at library end. 0, or -1 when not registered.
int TermMovieHandleType();

}  // namespace ReZev
