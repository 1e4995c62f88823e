#!/usr/bin/env python3
"""Independent reference of the zero-line fit objective and of the Gaussian
window, written from the description of the method, standard library only.

Input (argument 1), one record per line, numbers separated by blanks:
  fit  minT minC minS maxS tw  nref refx... refy...  ndata x... y...  nnodes x... y...
  gauss width n x... y...
  missed nnodes x... y...  nprof x... y...
Output, one line per record:
  fit: ext_count ext_x... ext_y... nweights weights... fit short slopes long displacement
  gauss: mean
  missed: D (largest accumulated deviation)
All numbers are printed with repr (17 significant digits).
"""
import math
import sys

LARGEST = sys.float_info.max


def line_through(p1, p2):
    (x1, y1), (x2, y2) = p1, p2
    a = y1 - y2
    if a != 0:
        b = x2 - x1
        c = x1 * y2 - y1 * x2
    else:
        b = -1.0
        c = y1
    return a, b, c


def line_y(line, x):
    a, b, c = line
    return -(a * x + c) / b


def line_slope(line):
    a, b, c = line
    return 0.0 if b == 0 else -a / b


class Regression:
    def __init__(self):
        self.pts = []
        self.sx = self.sy = self.sxx = self.sxy = 0.0

    def put(self, p):
        x, y = p
        self.pts.append(p)
        self.sy += y
        self.sx += x
        self.sxx += x * x
        self.sxy += x * y

    def pop(self):
        x, y = self.pts.pop(0)
        self.sy -= y
        self.sx -= x
        self.sxx -= x * x
        self.sxy -= x * y

    def line(self):
        n = float(len(self.pts))
        a = n * self.sxy - self.sx * self.sy
        b = -(n * self.sxx - self.sx * self.sx)
        if b == 0:
            b = 2.220446049250313e-16
        c = self.sxx * self.sy - self.sxy * self.sx
        return a, b, c


def extend(data):
    first, last = data[0][0], data[-1][0]
    b, e = min(first, last) - 50, max(first, last) + 50
    d = (last - first) / (len(data) - 1)
    out = list(data)
    while b <= out[0][0] <= e:
        out.insert(0, (out[0][0] - d, 0.0))
    while b <= out[-1][0] <= e:
        out.append((out[-1][0] + d, 0.0))
    return out


def slope_weights(data):
    n = len(data)
    m = 50 / (abs(data[0][0] - data[-1][0]) / n)
    reg = Regression()
    w = []
    for p in data:
        reg.put(p)
        if len(reg.pts) > m:
            w.append(abs(line_slope(reg.line())) * 10 + 1)
            reg.pop()
    front = True
    while w and len(w) < n:
        if front:
            w.insert(0, w[0])
        else:
            w.append(w[-1])
        front = not front
    return w


def piece_lines(nodes):
    """The pieces of the node line with the flat ends: (start, end, line)."""
    pts = [(-LARGEST, nodes[0][1])] + list(nodes) + [(LARGEST, nodes[-1][1])]
    return [(pts[i][0], pts[i + 1][0], line_through(pts[i], pts[i + 1]))
            for i in range(len(pts) - 1)]


class Piecewise:
    """The piece used at x: the last one found while it still covers x,
    else the first whose (closed) end is not below x."""

    def __init__(self, nodes):
        self.pieces = piece_lines(nodes)
        self.last = None

    def piece(self, x):
        if self.last is not None:
            s, e, _ = self.pieces[self.last]
            if s <= x <= e:
                return self.pieces[self.last]
        for i, (s, e, ln) in enumerate(self.pieces):
            if e >= x:
                self.last = i
                return self.pieces[i]
        self.last = None
        return None


def fit_error(data, nodes, weights, tw):
    if not data or len(nodes) < 2:
        return 0.0
    f = Piecewise(nodes)
    total = 0.0
    for i, (x, y) in enumerate(data):
        s, e, ln = f.piece(x)
        t = tw if line_slope(ln) != 0 else 1.0
        w = weights[i] if len(weights) == len(data) else 1.0
        r = line_y(ln, x) - y
        total += w * t * r * r
    return math.sqrt(total / len(data))


def div(a, b):
    if b == 0:
        if a == 0 or a != a:
            return float('nan')
        return math.copysign(float('inf'), a) * (1 if math.copysign(1, b) > 0 else -1)
    return a / b


def objective_terms(data, nodes, weights, minT, minC, minS, maxS, tw, ref):
    n = len(nodes)
    x = [p[0] for p in nodes]
    y = [p[1] for p in nodes]
    fit = 0.125 * fit_error(data, nodes, weights, tw)
    short = 0.0
    for i in range(1, n):
        a = minT if i % 2 == 1 else minC
        if i >= 2 and i + 1 < n and y[i - 1] == y[i]:
            lo, hi = min(y[i - 2], y[i + 1]), max(y[i - 2], y[i + 1])
            if y[i] < lo or y[i] > hi:
                inside = [p[1] for p in data if x[i - 1] <= p[0] <= x[i]]
                if inside:
                    a = a / (abs(sum(inside) / len(inside)) / 89.175 + 1)
        length = abs(x[i] - x[i - 1])
        if length < a:
            short += div(a, math.ceil(length))
    slopes = 0.0
    for k in range(1, n, 2):
        s = div(abs(y[k - 1] - y[k]), abs(x[k - 1] - x[k]))
        if s > maxS:
            slopes += s / maxS
        w = 1.0 if k == 1 or k == n - 1 else 0.1
        if s < w * minS:
            slopes += div(w * minS, s)
    long_ = 0.0
    for i in range(1, n - 2, 2):
        if (abs(y[i + 2] - y[i + 1]) + abs(y[i] - y[i - 1])) * abs(x[i + 1] - x[i]) * 0.5 < 500:
            f = div(x[i] - x[i - 1], x[i + 1] - x[i])
            g = div(x[i + 2] - x[i + 1], x[i + 1] - x[i])
            if f > 5:
                long_ += f / 10
            if g > 5:
                long_ += g / 10
    disp = 0.0
    if ref and len(ref) == n:
        disp = math.sqrt(sum((ref[k][0] - x[k]) ** 2 for k in range(n)) / n) / 300
    return [fit, short, slopes, long_, disp]


def gauss(width, pairs):
    if not pairs:
        return 0.0
    c = (pairs[0][0] + pairs[-1][0]) * 0.5
    ys = [p[1] for p in pairs]
    r = abs(max(ys) - min(ys))
    num = den = 0.0
    for x, y in pairs:
        if r == 0:
            t = 1.0
        else:
            s = width / r
            t = math.exp(-(x - c) ** 2 / (2 * s * s)) / (2.5066282746310002 * s)
        num += t * y
        den += t
    return num / den


def missed(nodes, profile):
    if not profile or len(nodes) < 2:
        return 0.0
    f = Piecewise(nodes)
    best = 0.0
    total = 0.0
    prev = None
    for k, (x, y) in enumerate(profile):
        s, e, ln = f.piece(x)
        r = y - line_y(ln, x)
        sign = 1 if r >= 0 else -1
        if k > 0 and sign != prev:
            best = max(best, abs(total) * abs(profile[0][0] - profile[k - 1][0]) / k)
        total += r
        prev = sign
    k = len(profile)
    best = max(best, abs(total) * abs(profile[0][0] - profile[k - 1][0]) / k)
    return best


def take(nums, pos, count):
    return nums[pos:pos + count], pos + count


def points(nums, pos):
    n = int(nums[pos])
    pos += 1
    xs, pos = take(nums, pos, n)
    ys, pos = take(nums, pos, n)
    return list(zip(xs, ys)), pos


def main():
    out = []
    with open(sys.argv[1]) as f:
        for raw in f:
            parts = raw.split()
            if not parts:
                continue
            kind, nums = parts[0], [float(v) for v in parts[1:]]
            if kind == 'fit':
                minT, minC, minS, maxS, tw = nums[:5]
                ref, pos = points(nums, 5)
                data, pos = points(nums, pos)
                nodes, pos = points(nums, pos)
                ext = extend(data)
                w = slope_weights(ext)
                terms = objective_terms(ext, nodes, w, minT, minC, minS, maxS, tw, ref)
                row = [len(ext)] + [p[0] for p in ext] + [p[1] for p in ext]
                row += [len(w)] + w + [fit_error(ext, nodes, w, tw)] + terms
                out.append(' '.join(repr(float(v)) for v in row))
            elif kind == 'gauss':
                width = nums[0]
                pairs, pos = points(nums, 1)
                out.append(repr(gauss(width, pairs)))
            elif kind == 'missed':
                nodes, pos = points(nums, 0)
                profile, pos = points(nums, pos)
                out.append(repr(missed(nodes, profile)))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
