// Interim bodies until the base-image module lands.
#include "library/image/base_image_system.h"

namespace ReZev {

int InitBaseImageSystem() { return -1; }
int TermBaseImageSystem() { return -1; }

}  // namespace ReZev
