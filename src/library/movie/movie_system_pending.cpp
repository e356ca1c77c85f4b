// Interim bodies until the movie module lands.
#include "library/movie/movie_system.h"

namespace ReZev {

int InitMovieSystem() { return -1; }
int TermMovieSystem() { return -1; }

}  // namespace ReZev
