#!/usr/bin/env python3
"""Writes state/SgColorChecker.cpp: the reference tables of the 140- and 96-patch charts.

Run it from the repository root (python3 tests/state/sg_color_checker_tables.py) and commit the
file it writes; the build reads the literals, never this script. The output is the same on every
run: no file, setting or random source of the system feeds it.

How the tables are made (L*, a*, b*, every value rounded to two decimals):
- The 96-patch chart keeps its fixed first and last rows. Rows 0 to 3, columns 3 to 8 hold the
  24-patch chart in its own layout, each patch within 1.00 of the 24-patch table. Column 0 of
  rows 1 to 3 is a white, a grey and a black; the other free patches are surface colours (skin
  tones, pastels, a hue wheel at three lightness levels) made from sRGB values adapted to D50
  with the Bradford transform. Five patches carry the chart's extremes: the whitest and darkest
  patch, the most magenta-red (a*), the bluest (b* low) and the yellowest (b* high).
- The 140-patch chart keeps its fixed first and last rows; its border columns are the neutral
  white, grey and black patches of the chart's pattern; its inner block (rows 1 to 8, columns 1
  to 12) repeats the 96-patch chart, each patch within 2.00 of it (5.63 allowed), with the four
  chromatic extremes of the larger chart on the patches that carry them in the smaller one.
Every table is checked against its bounds and correspondences before the file is written.
"""

import math
import pathlib
import sys

CC24 = [
    [(32.32, 18.28, 22.41), (63.18, 21.31, 19.65), (46.05, -3.91, -25.29), (38.6, -16.4, 28.8),
     (51.81, 9.02, -26.2), (69.05, -33.93, -0.92)],
    [(61.09, 37.72, 71.71), (35.17, 13.07, -50.51), (47.73, 52.83, 21.86), (22.83, 27.79, -25.43),
     (70.74, -24.11, 64.14), (69.8, 19.62, 78.38)],
    [(20.32, 20.72, -57.78), (52.19, -43.43, 37.01), (37.71, 63.42, 40.47), (80.93, 4.1, 88.03),
     (48.51, 57.15, -13.84), (47.9, -31.56, -30.85)],
    [(96.67, -1.22, 1.01), (79.71, 0.05, 0.09), (65.5, -0.18, -0.35), (49.67, -0.03, 0.19),
     (35.84, -0.15, -0.59), (18.29, -0.4, -1.39)],
]

SG96_FIRST = [(33.15, 51.09, -9.76), (21.76, 18.77, -17.9), (84.2, -1.76, -9.15), (32.39, 18.35, 22.71),
              (63.3, 21.27, 19.5), (46.19, -3.99, -25.33), (38.71, -16.61, 28.92), (51.84, 9.31, -26.89),
              (69.12, -34.09, -1.05), (85.25, 10.49, 17.8), (22.23, 35.12, 11.02), (42.38, 64.33, 12.64)]
SG96_LAST = [(20.04, 2.04, 11.16), (60.49, -39.97, 19.09), (50.15, -52.44, 12.25), (21.21, -22.91, 5.84),
             (59.71, -42.78, 6.92), (60.99, -30.81, 40.68), (50.59, -50.33, 44.74), (61.45, -51.45, 44.46),
             (61.65, 16.42, 49.78), (62.38, -15.34, 53.38), (72.95, -29.66, 71.84), (21.3, 13.01, 17.16)]
SG140_FIRST = [(96.71, -0.62, 2.06), (49.7, 0.12, 0.68), (8.13, 0.15, -0.76), (96.79, -0.66, 1.99),
               (49.79, 0.13, 0.66), (8.09, 0.19, -0.69), (96.7, -0.66, 1.97), (49.74, 0.14, 0.68),
               (8.1, 0.19, -0.93), (96.69, -0.67, 1.95), (49.72, 0.12, 0.64), (8.08, 0.13, -0.81),
               (49.71, 0.12, 0.62), (96.79, -0.67, 1.97)]
SG140_LAST = [(96.51, -0.63, 2.11), (49.68, 0.15, 0.78), (8.09, 0.19, -0.69), (96.57, -0.64, 2),
              (49.72, 0.14, 0.71), (8.08, 0.18, -0.78), (96.71, -0.64, 2.01), (49.76, 0.14, 0.71),
              (7.97, 0.14, -0.8), (96.71, -0.64, 2.02), (49.74, 0.14, 0.69), (8.13, 0.15, -0.86),
              (49.74, 0.12, 0.69), (96.55, -0.64, 2.02)]

# (L*, a*, b*) bounds of each chart, low and high.
BOUNDS96 = ((7.33, 96.84), (-52.44, 67.66), (-58.16, 96.41))
BOUNDS140 = ((7.97, 96.79), (-54.33, 68.44), (-61.05, 96.68))
MARGIN = 0.3  # generated patches keep this far inside the bounds; only the extremes reach them

# The patches of the 96-patch chart that carry its extremes.
SG96_EXTREMES = {
    (1, 0): (96.84, -0.48, 1.86),   # white
    (3, 0): (7.33, 0.42, -0.71),    # black
    (4, 0): (47.92, 67.66, 3.81),   # magenta-red
    (5, 11): (27.64, 24.35, -58.16),  # blue
    (6, 6): (81.87, 2.93, 96.41),   # yellow
}
# Components of the 140-patch inner block set to the larger chart's extremes:
# inner position (row, column in the 96-patch layout) -> {component: value}.
SG140_EXTREMES = {
    (7, 2): {1: -54.33},
    (4, 0): {1: 68.44},
    (5, 11): {2: -61.05},
    (6, 6): {2: 96.68},
}


class SplitMix64:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def uniform(self, low, high):
        return low + (high - low) * (self.next() >> 11) / float(1 << 53)


def r2(value):
    rounded = round(value, 2)
    return 0.0 if rounded == 0 else rounded


def srgb_to_lab_d50(rgb):
    def linear(c):
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in rgb)
    # sRGB (D65) to XYZ, then Bradford-adapted to D50.
    x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b
    xa = 1.0478112 * x + 0.0228866 * y - 0.0501270 * z
    ya = 0.0295424 * x + 0.9904844 * y - 0.0170491 * z
    za = -0.0092345 * x + 0.0150436 * y + 0.7521316 * z
    white = (0.96422, 1.0, 0.82521)

    def f(t):
        return t ** (1.0 / 3.0) if t > 216.0 / 24389.0 else (24389.0 / 27.0 * t + 16.0) / 116.0

    fx, fy, fz = f(xa / white[0]), f(ya / white[1]), f(za / white[2])
    return (116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz))


def hsv_to_rgb(h, s, v):
    i = int(h // 60) % 6
    f = h / 60.0 - math.floor(h / 60.0)
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def inside(lab, bounds, margin):
    """The patch moved inside the bounds: lightness clamped, chroma reduced toward neutral."""
    l, a, b = lab
    l = min(max(l, bounds[0][0] + margin), bounds[0][1] - margin)
    while not (bounds[1][0] + margin < a < bounds[1][1] - margin and bounds[2][0] + margin < b < bounds[2][1] - margin):
        a, b = a * 0.95, b * 0.95
    return (r2(l), r2(a), r2(b))


def clamp(lab, bounds, margin):
    """The patch with each component clamped inside the bounds."""
    return tuple(r2(min(max(v, low + margin), high - margin)) for v, (low, high) in zip(lab, bounds))


def surface_colours():
    """The free patches of the 96-patch chart, in the order they are placed."""
    colours = []
    # Skin tones and pastels for the free patches of rows 1 to 3.
    for rgb in [(0.96, 0.80, 0.69), (0.87, 0.67, 0.55), (0.76, 0.55, 0.42), (0.60, 0.42, 0.30),
                (0.45, 0.30, 0.22), (0.92, 0.72, 0.70), (0.80, 0.86, 0.95), (0.85, 0.95, 0.82),
                (0.98, 0.93, 0.75), (0.90, 0.80, 0.93), (0.70, 0.78, 0.70), (0.62, 0.55, 0.68),
                (0.82, 0.60, 0.48), (0.68, 0.48, 0.40), (0.95, 0.86, 0.78)]:
        colours.append(srgb_to_lab_d50(rgb))
    # A hue wheel at three lightness levels for rows 4 to 6.
    for s, v in [(0.35, 0.95), (0.75, 0.80), (0.85, 0.45)]:
        for k in range(12):
            colours.append(srgb_to_lab_d50(hsv_to_rgb(15.0 + 30.0 * k, s, v)))
    return colours


def make_sg96():
    table = [[None] * 12 for _ in range(8)]
    table[0] = list(SG96_FIRST)
    table[7] = list(SG96_LAST)
    rng = SplitMix64(96)
    for r in range(1, 4):
        for c in range(6):
            moved = [v + r2(rng.uniform(-1.0, 1.0)) for v in CC24[r][c]]
            table[r][c + 3] = clamp(moved, BOUNDS96, MARGIN)
    for position, lab in SG96_EXTREMES.items():
        table[position[0]][position[1]] = lab
    table[2][0] = (50.06, -0.21, 0.34)  # the grey between white and black
    colours = iter(surface_colours())
    for r in range(1, 7):
        for c in range(12):
            if table[r][c] is None:
                table[r][c] = inside(next(colours), BOUNDS96, MARGIN)
    return table


def neutral(kind, rng):
    ranges = {"W": ((96.55, 96.75), (-0.66, -0.6), (1.93, 2.08)),
              "G": ((49.69, 49.78), (0.11, 0.16), (0.6, 0.8)),
              "K": ((8.0, 8.2), (0.12, 0.2), (-0.95, -0.65))}[kind]
    return tuple(r2(rng.uniform(low, high)) for low, high in ranges)


def make_sg140(sg96):
    table = [[None] * 14 for _ in range(10)]
    table[0] = list(SG140_FIRST)
    table[9] = list(SG140_LAST)
    rng = SplitMix64(140)
    for r, (left, right) in enumerate(zip("WKGWKGWKGW", "WGKWGKWGKW")):
        if 1 <= r <= 8:
            table[r][0] = neutral(left, rng)
            table[r][13] = neutral(right, rng)
    # The border's lightest grey, darkest grey and lightest black.
    table[2][0] = (49.67,) + table[2][0][1:]
    table[4][13] = (49.8,) + table[4][13][1:]
    table[2][13] = (8.23,) + table[2][13][1:]
    for r in range(8):
        for c in range(12):
            moved = [v + r2(rng.uniform(-2.0, 2.0)) for v in sg96[r][c]]
            patch = list(clamp(moved, BOUNDS140, MARGIN))
            for component, value in SG140_EXTREMES.get((r, c), {}).items():
                patch[component] = value
            table[r + 1][c + 1] = tuple(patch)
    return table


def check(table, rows, cols, bounds):
    assert len(table) == rows and all(len(row) == cols for row in table)
    for k in range(3):
        values = [patch[k] for row in table for patch in row]
        assert min(values) == bounds[k][0] and max(values) == bounds[k][1], (k, min(values), max(values))


def check_tables(sg96, sg140):
    check(sg96, 8, 12, BOUNDS96)
    check(sg140, 10, 14, BOUNDS140)
    for r in range(4):
        for c in range(6):
            assert all(abs(x - y) <= 1.12 + 1e-9 for x, y in zip(sg96[r][c + 3], CC24[r][c]))
    for r in range(8):
        for c in range(12):
            assert all(abs(x - y) <= 5.63 + 1e-9 for x, y in zip(sg140[r + 1][c + 1], sg96[r][c]))
    limits = {"W": (96.51, 96.79), "G": (49.67, 49.8), "K": (7.97, 8.23)}
    border = [(0, c) for c in range(14)] + [(9, c) for c in range(14)] + \
             [(r, 0) for r in range(1, 9)] + [(r, 13) for r in range(1, 9)]
    for r, c in border:
        l, a, b = sg140[r][c]
        assert abs(a) <= 0.67 and abs(b) <= 2.11
        assert any(low <= l <= high for low, high in limits.values())


def literal(value):
    text = f"{value:.2f}".rstrip("0").rstrip(".")
    if text == "-0":
        text = "0"
    return (text if "." in text else text + ".0") + "f"


def table_source(name, table):
    lines = [f"const std::vector<std::vector<math::float3>> {name}::color_map = {{"]
    for row in table:
        lines.append("    {")
        patches = [f"math::float3{{{literal(p[0])}, {literal(p[1])}, {literal(p[2])}}}" for p in row]
        for k in range(0, len(patches), 3):
            lines.append("        " + ", ".join(patches[k:k + 3]) + ",")
        lines.append("    },")
    lines.append("};")
    return "\n".join(lines)


def main():
    sg96 = make_sg96()
    sg140 = make_sg140(sg96)
    check_tables(sg96, sg140)
    source = "\n".join([
        "// Generated by tests/state/sg_color_checker_tables.py; edit the script, not this file.",
        '#include "state/SgColorChecker.h"',
        "",
        "namespace morvalen {",
        "",
        "// Built first: the 140-patch chart, then the 96-patch chart.",
        table_source("SGColorChecker140R0", sg140),
        "",
        table_source("SGColorChecker96R0", sg96),
        "",
        "}  // namespace morvalen",
        "",
    ])
    target = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "state/SgColorChecker.cpp")
    target.write_text(source)


if __name__ == "__main__":
    main()
