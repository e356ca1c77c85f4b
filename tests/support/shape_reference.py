"""The shape walks written out step by step, plainly, as a reference for the software renderer's lines, circles
and ovals: each function returns how often every pixel inside the draw area (left, top, right, bottom; right and
bottom exclusive) is changed."""

from collections import Counter


def _trunc(value):
    return int(value)  # toward zero, as the walks' intersections are cut


def line(x1, y1, x2, y2, area):
    left, top, right, bottom = area
    counts = Counter()
    if min(y1, y2) >= bottom or min(x1, x2) >= right or max(y1, y2) < top or max(x1, x2) < left:
        return counts
    kx = float(x2 - x1) / float(y2 - y1) if y1 != y2 else 0.0
    ky = float(y2 - y1) / float(x2 - x1) if x1 != x2 else 0.0
    bx = x1 - y1 * kx
    by = y1 - x1 * ky

    def x_at(y):
        return _trunc(y * kx + bx)

    def y_at(x):
        return _trunc(x * ky + by)

    if x1 < left:
        x1, y1 = left, y_at(left)
    elif x1 >= right:
        x1, y1 = right - 1, y_at(right - 1)
    if x2 < left:
        x2, y2 = left - 1, y_at(left - 1)
    elif x2 >= right:
        x2, y2 = right, y_at(right)
    if y1 < top:
        y1, x1 = top, x_at(top)
    elif y1 >= bottom:
        y1, x1 = bottom - 1, x_at(bottom - 1)
    if y2 < top:
        y2, x2 = top - 1, x_at(top - 1)
    elif y2 >= bottom:
        y2, x2 = bottom, x_at(bottom)
    x1 = min(max(x1, left), right - 1)
    y1 = min(max(y1, top), bottom - 1)
    x2 = min(max(x2, left - 1), right)
    y2 = min(max(y2, top - 1), bottom)
    dx, dy = x2 - x1, y2 - y1
    if dx == 0 and dy == 0:
        return counts
    sx = -1 if dx < 0 else 1
    sy = -1 if dy < 0 else 1
    dx, dy = abs(dx), abs(dy)
    major, minor = (dx, dy) if dx >= dy else (dy, dx)
    e = major // 2
    x, y = x1, y1
    for _ in range(major):
        if left <= x < right and top <= y < bottom:
            counts[(x, y)] += 1
        if dx >= dy:
            x += sx
        else:
            y += sy
        e += minor
        if e >= major:
            if dx >= dy:
                y += sy
            else:
                x += sx
            e -= major
    return counts


class _Canvas:
    def __init__(self, area):
        self.left, self.top, self.right, self.bottom = area
        self.counts = Counter()
        self.marks = set()

    def point(self, px, py):
        if self.left <= px <= self.right - 1 and self.top <= py <= self.bottom - 1:
            self.counts[(px, py)] += 1

    def row(self, n, a, b, skip_reversed):
        if n < self.top or n > self.bottom - 1 or b < self.left or a > self.right - 1:
            return
        if skip_reversed and b < a:
            return
        if n in self.marks:
            return
        self.marks.add(n)
        for px in range(max(a, self.left), min(b, self.right - 1) + 1):
            self.counts[(px, n)] += 1


def circle(cx, cy, r, fill, right_inset, bottom_inset, area):
    c = _Canvas(area)
    fx = 1 if right_inset else 0
    fy = 1 if bottom_inset else 0
    x, y, f = 0, r, 3 - 2 * r
    if fill:
        if fy == 0:
            c.row(cy, cx - r, cx - fx + r, True)
        if f >= 0:
            c.row(cy - fy + r, cx, cx - fx, True)
            c.row(cy - r, cx, cx - fx, True)
    else:
        if fy == 0:
            c.point(cx - r, cy)
            c.point(cx - fx + r, cy)
        if fx == 0:
            c.point(cx, cy - fy + r)
            c.point(cx, cy - r)
    if f >= 0:
        y = r - 1
        f -= 4 * y
    f += 6
    x = 1
    while y >= 1 and y >= x:
        if fill:
            c.row(cy - fy + x, cx - y, cx - fx + y, True)
            c.row(cy - x, cx - y, cx - fx + y, True)
            if f >= 0:
                c.row(cy - fy + y, cx - x, cx - fx + x, True)
                c.row(cy - y, cx - x, cx - fx + x, True)
        else:
            for px, py in ((cx - y, cy - fy + x), (cx - fx + y, cy - fy + x), (cx - y, cy - x), (cx - fx + y, cy - x),
                           (cx - x, cy - fy + y), (cx - fx + x, cy - fy + y), (cx - x, cy - y), (cx - fx + x, cy - y)):
                c.point(px, py)
        if f >= 0:
            y -= 1
            f -= 4 * y
        x += 1
        f += 4 * x + 2
    return c.counts


def oval(x, y, radius_x, radius_y, fill, ri, bi, area):
    c = _Canvas(area)
    if radius_x == 0 or radius_y == 0:
        return c.counts
    rx, ry = abs(radius_x), abs(radius_y)
    wide = rx >= ry
    big, small = (rx, ry) if wide else (ry, rx)
    s = {'u': big, 'v': 0, 'd': 3 - 2 * big, 'e': 3 - 4 * big, 'm': 0}
    q = big * big // small

    def advance():
        s['m'] += small
        if s['m'] >= q:
            s['m'] -= q
            s['v'] += 1
            return True
        return False

    def step():  # returns (moved, v advanced)
        if s['d'] < 0:
            up = advance()
            s['d'] += 4 * s['v'] + 2
            s['e'] += 4 * s['v']
            return up, up
        s['u'] -= 1
        if s['e'] >= 0:
            s['d'] -= 4 * s['u']
            s['e'] += 2 - 4 * s['u']
            return True, False
        up = advance()
        s['d'] += 4 * (s['v'] - s['u']) + 2
        s['e'] += 4 * (s['v'] - s['u']) + 2
        return True, up

    if fill and wide:
        if bi == 0:
            c.row(y, x - big, x + big - ri, False)
        while True:
            _, up = step()
            if s['u'] < 0:
                break
            if up:
                c.row(y + s['v'] - bi, x - s['u'], x + s['u'] - ri, False)
                c.row(y - s['v'], x - s['u'], x + s['u'] - ri, False)
    elif fill:
        while True:
            if s['d'] >= 0:
                c.row(y - s['u'], x - s['v'], x + s['v'] - ri, False)
                c.row(y + s['u'] - bi, x - s['v'], x + s['v'] - ri, False)
            step()
            if s['u'] < 0:
                break
    elif wide:
        if bi == 0:
            c.point(x - big, y)
            c.point(x + big - ri, y)
        while True:
            moved, _ = step()
            if s['u'] <= 0:
                break
            if moved:
                u, v = s['u'], s['v']
                c.point(x - u, y + v - bi)
                c.point(x + u - ri, y + v - bi)
                c.point(x - u, y - v)
                c.point(x + u - ri, y - v)
        if ri == 0:
            c.point(x, y - s['v'])
            c.point(x, y + s['v'] - bi)
    else:
        if ri == 0:
            c.point(x, y - big)
            c.point(x, y + big - bi)
        while True:
            moved, _ = step()
            if s['u'] <= 0:
                break
            if moved:
                u, v = s['u'], s['v']
                c.point(x + v - ri, y - u)
                c.point(x + v - ri, y + u - bi)
                c.point(x - v, y - u)
                c.point(x - v, y + u - bi)
        if bi == 0:
            c.point(x - s['v'], y)
            c.point(x + s['v'] - ri, y)
    return c.counts


def circle_pixels(cx, cy, r, fill, area):
    """The pixels of a midpoint circle without insets, found pixel by pixel from the rule the walk follows
    rather than by walking it, so that circles of any radius can be checked: at column x of the first octant
    the walk's y is the largest with 4 x^2 + (2y - 1)^2 < 4 r^2 - 1. Returns the set of (x, y) inside the area."""
    from math import isqrt
    left, top, right, bottom = area

    def row_at(x):  # the walk's y at column x, or -1 past the circle's side
        room = 4 * r * r - 2 - 4 * x * x
        return (isqrt(room) + 1) // 2 if room >= 0 else -1

    def last_column_of_row(y):  # the widest x whose row is y, or -1 when the octant has none
        lo, hi = 0, y
        if row_at(0) < y:
            return -1
        while lo < hi:  # the largest x <= y with row_at(x) >= y
            mid = (lo + hi + 1) // 2
            if row_at(mid) >= y:
                lo = mid
            else:
                hi = mid - 1
        return lo if row_at(lo) == y else -1

    def on_outline(a, b):  # a, b >= 0: a point of some octant
        return (a <= b and row_at(a) == b) or (b <= a and row_at(b) == a)

    def half_width(k):  # of the disc's row at distance k
        widths = [last_column_of_row(k)]
        if row_at(k) >= k:
            widths.append(row_at(k))
        return max(widths)

    pixels = set()
    for y in range(top, bottom):
        k = abs(y - cy)
        h = half_width(k) if fill else None
        for x in range(left, right):
            if fill:
                if k <= r and abs(x - cx) <= h:
                    pixels.add((x, y))
            elif on_outline(abs(x - cx), k):
                pixels.add((x, y))
    return pixels


def oval_faults(cx, cy, a, b, fill, area, lit):
    """Checks the pixels `lit` of an oval of radii a, b against the true ellipse, in exact integer arithmetic, for
    ovals too large to walk here: a filled oval lights every pixel a pixel or more inside the curve and none a
    pixel or more outside it; an outline lights only pixels within a pixel of the curve, and near every pixel the
    curve passes through. Returns the faults found, as text."""
    left, top, right, bottom = area
    lit = set(lit)
    faults = []

    def f(dx2, dy2):  # in half pixels: the sign of the ellipse's equation at (dx2 / 2, dy2 / 2)
        return dx2 * dx2 * b * b + dy2 * dy2 * a * a - 4 * a * a * b * b

    def box_signs(x, y, half):  # the signs of f at the corners of the box of `half` half pixels around (x, y)
        dx2, dy2 = 2 * (x - cx), 2 * (y - cy)
        return {(f(dx2 + i, dy2 + j) > 0) - (f(dx2 + i, dy2 + j) < 0) for i in (-half, half) for j in (-half, half)}

    for y in range(top, bottom):
        for x in range(left, right):
            if fill:
                # The shapes checked are far larger than a pixel, so the curve is straight across a box.
                inside, outside = box_signs(x, y, 2) == {-1}, box_signs(x, y, 2) == {1}
                if inside and (x, y) not in lit:
                    faults.append('(%d, %d) inside but not lit' % (x, y))
                if outside and (x, y) in lit:
                    faults.append('(%d, %d) outside but lit' % (x, y))
            else:
                if (x, y) in lit and len(box_signs(x, y, 2)) == 1:
                    faults.append('(%d, %d) lit away from the curve' % (x, y))
                crossed = len(box_signs(x, y, 1)) > 1
                near = any((x + i, y + j) in lit for i in (-1, 0, 1) for j in (-1, 0, 1))
                if crossed and not near:
                    faults.append('(%d, %d) on the curve with nothing lit near' % (x, y))
    return faults
