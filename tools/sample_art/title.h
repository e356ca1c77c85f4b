#pragma once

#include <string_view>

#include "canvas.h"

namespace art {

/// `text` in gold block letters of `scale` pixels with a drop shadow, centred on `cx`, its top at `y`; letters
/// outside the title's alphabet leave a gap.
void BlockText(Canvas& c, std::string_view text, int cx, int y, int scale);

/// A landscape of hills and a village under an evening sky, with `title` in block letters across the top.
Canvas TitleImage(int width, int height, std::string_view title);

}  // namespace art
