#include "game/picture/picture_effect.h"

// The graph-filter layer is not part of the library yet: every filter reports that it could not run, and a
// filtered picture shows its private copy unchanged.
int ApplyGraphFilterInPlace(int, int, std::span<const int>) { return -1; }
