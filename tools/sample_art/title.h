#pragma once

#include <string_view>

#include "canvas.h"

namespace art {

/// A landscape of hills and a village under an evening sky, with `title` in block letters across the top.
Canvas TitleImage(int width, int height, std::string_view title);

}  // namespace art
