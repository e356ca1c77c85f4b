#pragma once

// What the circle and the oval draw through: clipped points, and clipped rows that a filled shape paints once.

#include <algorithm>
#include <cstdint>
#include <source_location>

#include "library/base/memory.h"
#include "library/raster/constant_colour.h"

namespace ReZev::raster {

class ShapeCanvas {
 public:
  ShapeCanvas(const MemImgRect& area, const ConstantPaint& paint) : area_(area), paint_(paint) {}
  ShapeCanvas(const ShapeCanvas&) = delete;
  ShapeCanvas& operator=(const ShapeCanvas&) = delete;
  ~ShapeCanvas() { MemFree(marks_); }

  /// Nothing can be drawn: the area is empty.
  [[nodiscard]] bool Empty() const { return area_.x1 >= area_.x2 || area_.y1 >= area_.y2; }

  /// Takes one mark per row down to the area's bottom, all clear, recorded with the shape's own call site; false
  /// when no memory can be had. The area must not be empty.
  [[nodiscard]] bool TakeRowMarks(std::source_location where = std::source_location::current()) {
    marks_ = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(area_.y2), where));
    return marks_ != nullptr;
  }

  void Point(int64_t x, int64_t y) const {
    if (x >= area_.x1 && x < area_.x2 && y >= area_.y1 && y < area_.y2) Paint(x, y, 1);
  }

  /// Paints columns a to b (inclusive) of row n, unless the row was painted before: the first request wins.
  void Row(int64_t n, int64_t a, int64_t b) {
    if (n < area_.y1 || n >= area_.y2 || b < area_.x1 || a >= area_.x2) return;
    if (marks_[n]) return;
    marks_[n] = 1;
    a = std::max<int64_t>(a, area_.x1), b = std::min<int64_t>(b, area_.x2 - 1);
    if (a <= b) Paint(a, n, b - a + 1);
  }

 private:
  void Paint(int64_t x, int64_t y, int64_t count) const {
    paint_.Run(paint_.At(static_cast<int>(x), static_cast<int>(y)), static_cast<int>(count));
  }

  MemImgRect area_;
  const ConstantPaint& paint_;
  uint8_t* marks_ = nullptr;
};

}  // namespace ReZev::raster
