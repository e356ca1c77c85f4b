// Interim bodies until the movie module lands.
#include "library/movie/movie_system.h"

namespace ReZev {

int InitMovieHandleType() { return -1; }
int TermMovieHandleType() { return -1; }

}  // namespace ReZev
