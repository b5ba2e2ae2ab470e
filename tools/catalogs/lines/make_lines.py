#!/usr/bin/env python3
"""Writes the built-in line catalogue (lines.json) from the designs below.

Every design is SVG path data (M, L, C and Z only) in its own units. The view box is computed
here: the exact bounds of the path (cubic extrema included) grown on every side by half the
stroke width plus one unit, or by one unit for a filled design, so strokes are never clipped.

  make_lines.py OUT        write the catalogue to OUT
  make_lines.py --check F  fail when F differs from what this script writes
"""
import json
import math
import sys

LIGHT = "#F5F5F2"
MARKER = "#FFD400"


def num(v):
    v = round(v, 1)
    if v == int(v):
        return str(int(v))
    return repr(v)


def pt(p):
    return num(p[0]) + " " + num(p[1])


def head(tip, frm, length=35.0, spread=35.0):
    """Two barbs of an arrow head at `tip`, pointing away from `frm`."""
    dx, dy = tip[0] - frm[0], tip[1] - frm[1]
    d = math.hypot(dx, dy)
    ux, uy = dx / d, dy / d
    bx, by = tip[0] - ux * length, tip[1] - uy * length
    a = (bx - uy * spread, by + ux * spread)
    b = (bx + uy * spread, by - ux * spread)
    return f"M{pt(tip)}L{pt(a)}M{pt(tip)}L{pt(b)}"


def arc(cx, cy, rx, ry, a0, a1, move=True):
    """An elliptical arc from angle a0 to a1 (degrees, y down) as cubics of at most 90 degrees."""
    steps = max(1, math.ceil(abs(a1 - a0) / 90 - 1e-9))
    out = ""
    for i in range(steps):
        t0 = math.radians(a0 + (a1 - a0) * i / steps)
        t1 = math.radians(a0 + (a1 - a0) * (i + 1) / steps)
        k = 4 / 3 * math.tan((t1 - t0) / 4)
        p0 = (cx + rx * math.cos(t0), cy + ry * math.sin(t0))
        p3 = (cx + rx * math.cos(t1), cy + ry * math.sin(t1))
        c1 = (p0[0] - k * rx * math.sin(t0), p0[1] + k * ry * math.cos(t0))
        c2 = (p3[0] + k * rx * math.sin(t1), p3[1] - k * ry * math.cos(t1))
        if i == 0 and move:
            out += f"M{pt(p0)}"
        out += f"C{pt(c1)} {pt(c2)} {pt(p3)}"
    return out


def ellipse(cx, cy, rx, ry):
    return arc(cx, cy, rx, ry, 0, 360) + "Z"


def arc_point(cx, cy, rx, ry, a):
    return (cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))


def dashes_on_arc(cx, cy, r, a0, a1, count):
    out = ""
    span = (a1 - a0) / count
    for i in range(count):
        s = arc_point(cx, cy, r, r, a0 + span * i)
        e = arc_point(cx, cy, r, r, a0 + span * (i + 0.5))
        out += f"M{pt(s)}L{pt(e)}"
    return out


def rounded_corner(corner, dx, dy, r=30.0, arm=60.0):
    """An open corner mark: arms along dx and dy from `corner`, the corner rounded."""
    x, y = corner
    a = (x + dx * arm, y)
    b = (x + dx * r, y)
    c = (x, y + dy * r)
    d = (x, y + dy * arm)
    k = 0.5523
    c1 = (x + dx * r * (1 - k), y)
    c2 = (x, y + dy * r * (1 - k))
    return f"M{pt(a)}L{pt(b)}C{pt(c1)} {pt(c2)} {pt(c)}L{pt(d)}"


# (id, path, stroke, stroke_width, fill, join); the group is given by the table below.
# "right", "solid-right" and "marker-highlight" are the published designs; the rest are ours.
DIRECTIONAL = [
    ("right", "M0 35L200 35M200 35L165 0M200 35L165 70", LIGHT, 7, None, "round"),
    ("left", "M200 35L0 35M0 35L35 0M0 35L35 70", LIGHT, 7, None, "round"),
    ("up", "M35 200L35 0M35 0L0 35M35 0L70 35", LIGHT, 7, None, "round"),
    ("down", "M35 0L35 200M35 200L0 165M35 200L70 165", LIGHT, 7, None, "round"),
    ("up-right", "M0 160L160 0M160 0L110 0M160 0L160 50", LIGHT, 7, None, "round"),
    ("down-right", "M0 0L160 160M160 160L110 160M160 160L160 110", LIGHT, 7, None, "round"),
    ("horizontal-span", "M0 35L240 35M0 35L35 0M0 35L35 70M240 35L205 0M240 35L205 70",
     LIGHT, 7, None, "round"),
    ("vertical-span", "M35 0L35 240M35 0L0 35M35 0L70 35M35 240L0 205M35 240L70 205",
     LIGHT, 7, None, "round"),
    ("solid-right", "M0 25L80 25L80 0L150 45L80 90L80 65L0 65L0 25Z", None, 0, LIGHT, "miter"),
    ("fine-right", "M0 20L220 20M220 20L200 0M220 20L200 40", LIGHT, 7, None, "round"),
]

CURVED = [
    ("arc-down-right", "M0 20C60 -10 160 20 200 100" + head((200, 100), (160, 20)),
     LIGHT, 7, None, "round"),
    ("arc-down-left", "M200 20C140 -10 40 20 0 100" + head((0, 100), (40, 20)),
     LIGHT, 7, None, "round"),
    ("swoop-up-right", "M0 150C40 150 120 130 200 20" + head((200, 20), (120, 130)),
     LIGHT, 7, None, "round"),
    ("swoop-up-left", "M200 150C160 150 80 130 0 20" + head((0, 20), (80, 130)),
     LIGHT, 7, None, "round"),
    ("elbow-right", "M0 0L0 100L200 100" + head((200, 100), (0, 100)), LIGHT, 7, None, "miter"),
    ("elbow-down", "M0 0L150 0L150 150" + head((150, 150), (150, 0)), LIGHT, 7, None, "miter"),
    ("u-turn", "M0 0L120 0C180 0 180 110 120 110L20 110" + head((20, 110), (120, 110)),
     LIGHT, 7, None, "round"),
    ("circular", arc(80, 80, 80, 80, -60, 210) + head(arc_point(80, 80, 80, 80, 210),
                                                     arc_point(80, 80, 80, 80, 180)),
     LIGHT, 7, None, "round"),
    ("s-curve", "M0 110C70 110 70 10 140 10C210 10 210 110 280 110" + head((280, 110), (210, 110)),
     LIGHT, 7, None, "round"),
    ("loop", "M0 130C80 130 150 90 150 50C150 0 80 0 80 50C80 100 150 130 250 130"
     + head((250, 130), (150, 130)), LIGHT, 7, None, "round"),
]

HIGHLIGHTS = [
    ("oval", ellipse(150, 70, 150, 70), MARKER, 7, None, "round"),
    ("double-oval", ellipse(150, 70, 150, 70) + ellipse(156, 74, 142, 64), MARKER, 7, None,
     "round"),
    ("open-circle", arc(90, 90, 90, 90, -70, 250), MARKER, 7, None, "round"),
    ("bracket-underline", "M0 0L0 20L300 20L300 0", MARKER, 7, None, "miter"),
    ("double-underline", "M0 0L300 0M10 20L290 20", MARKER, 7, None, "round"),
    ("swoosh-underline", "M0 40C80 0 200 0 300 25", MARKER, 7, None, "round"),
    ("marker-highlight",
     "M1 2L41 0L89 2L138 0L183 2L220 1L214 13L219 21L214 30L218 42L213 52L177 54L131 52L85 54"
     "L38 52L0 54L5 42L0 33L6 23L2 13L1 2Z", None, 0, "#FFD40066", "miter"),
    ("emphasis-rays", "M10 0L30 40M0 75L40 75M10 150L30 110", MARKER, 7, None, "round"),
    ("attention-ticks", "M0 30L20 55M35 0L42 45M80 10L62 50", MARKER, 7, None, "round"),
    ("outline-box", "M0 0L300 0L300 150L0 150Z", MARKER, 7, None, "miter"),
]

CONNECTORS = [
    ("leader-right", "M0 100L60 0L240 0", LIGHT, 6, None, "round"),
    ("leader-left", "M240 100L180 0L0 0", LIGHT, 6, None, "round"),
    ("dot-connector", ellipse(10, 10, 10, 10) + "M20 10L220 10" + ellipse(230, 10, 10, 10),
     LIGHT, 6, None, "round"),
    ("dotted-arrow", "".join(f"M{x} 30L{x + 10} 30" for x in range(0, 170, 25))
     + head((220, 30), (180, 30), 30, 30), LIGHT, 6, None, "round"),
    ("dashed-curve", dashes_on_arc(150, 150, 150, 200, 340, 9), LIGHT, 6, None, "round"),
    ("branch", "M0 60L80 60M80 60L160 0M80 60L160 120", LIGHT, 6, None, "round"),
    ("merge", "M0 0L80 60M0 120L80 60M80 60L160 60", LIGHT, 6, None, "round"),
    ("width-bracket", "M0 0L0 30M0 15L300 15M300 0L300 30", LIGHT, 6, None, "miter"),
    ("height-bracket", "M0 0L30 0M15 0L15 300M0 300L30 300", LIGHT, 6, None, "miter"),
    ("three-stop-path", "M0 80L100 80L150 0L250 0", LIGHT, 6, None, "miter"),
]

FRAMING = [
    ("corner-frame", "M0 40L0 0L40 0M260 0L300 0L300 40M300 130L300 170L260 170M40 170L0 170L0 130",
     LIGHT, 6, None, "miter"),
    ("rounded-corners", rounded_corner((0, 0), 1, 1) + rounded_corner((300, 0), -1, 1)
     + rounded_corner((300, 170), -1, -1) + rounded_corner((0, 170), 1, -1),
     LIGHT, 6, None, "round"),
    ("side-brackets", "M30 0L0 0L0 170L30 170M270 0L300 0L300 170L270 170", LIGHT, 6, None,
     "miter"),
    ("crosshair", ellipse(60, 60, 40, 40) + "M60 0L60 40M60 80L60 120M0 60L40 60M80 60L120 60",
     LIGHT, 6, None, "round"),
    ("focus-rings", ellipse(60, 60, 60, 60) + ellipse(60, 60, 30, 30), LIGHT, 6, None, "round"),
    ("baseline", "M0 0L300 0", LIGHT, 6, None, "round"),
    ("chevrons", "M0 0L30 30L0 60M40 0L70 30L40 60M80 0L110 30L80 60", LIGHT, 6, None, "miter"),
    ("motion-streaks", "M0 0L120 0M30 30L150 30M0 60L100 60", LIGHT, 6, None, "round"),
    ("click-cursor", "M0 0L0 100L28 74L46 116L62 109L44 68L80 68Z", LIGHT, 6, None, "miter"),
    ("opposite-corners", "M0 50L0 0L50 0M250 170L300 170L300 120", LIGHT, 6, None, "miter"),
]

GROUPS = [
    ("Directional arrows", DIRECTIONAL),
    ("Curved & routed arrows", CURVED),
    ("Highlights & emphasis", HIGHLIGHTS),
    ("Connectors & callouts", CONNECTORS),
    ("Framing & focus", FRAMING),
]


def tokens(path):
    out, cur = [], ""
    for ch in path:
        if ch.isalpha():
            if cur:
                out.append(float(cur))
                cur = ""
            out.append(ch)
        elif ch in " ,":
            if cur:
                out.append(float(cur))
                cur = ""
        elif ch == "-" and cur:
            out.append(float(cur))
            cur = ch
        else:
            cur += ch
    if cur:
        out.append(float(cur))
    return out


def cubic_extent(p0, p1, p2, p3):
    vals = [p0, p3]
    a = -p0 + 3 * p1 - 3 * p2 + p3
    b = 2 * (p0 - 2 * p1 + p2)
    c = p1 - p0
    roots = []
    if abs(a) < 1e-12:
        if abs(b) > 1e-12:
            roots.append(-c / b)
    else:
        disc = b * b - 4 * a * c
        if disc >= 0:
            s = math.sqrt(disc)
            roots += [(-b + s) / (2 * a), (-b - s) / (2 * a)]
    for t in roots:
        if 0 < t < 1:
            u = 1 - t
            vals.append(u ** 3 * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t ** 3 * p3)
    return min(vals), max(vals)


def bounds(path):
    toks = tokens(path)
    xs, ys = [], []
    i, cmd, cur, start = 0, None, (0.0, 0.0), (0.0, 0.0)
    while i < len(toks):
        if isinstance(toks[i], str):
            cmd = toks[i]
            i += 1
            if cmd == "Z":
                cur = start
                continue
        if cmd in ("M", "L"):
            cur = (toks[i], toks[i + 1])
            if cmd == "M":
                start = cur
            xs.append(cur[0])
            ys.append(cur[1])
            i += 2
        elif cmd == "C":
            c1, c2, end = (toks[i], toks[i + 1]), (toks[i + 2], toks[i + 3]), (toks[i + 4], toks[i + 5])
            for axis, acc in ((0, xs), (1, ys)):
                lo, hi = cubic_extent(cur[axis], c1[axis], c2[axis], end[axis])
                acc += [lo, hi]
            cur = end
            i += 6
        else:
            raise ValueError(f"command {cmd} in {path}")
    return min(xs), min(ys), max(xs), max(ys)


def entry(group, design):
    ident, path, stroke, width, fill, join = design
    x0, y0, x1, y1 = bounds(path)
    grow = (width / 2 + 1) if stroke else 1
    box = [round(v, 3) for v in (x0 - grow, y0 - grow, x1 - x0 + 2 * grow, y1 - y0 + 2 * grow)]
    name = ident.replace("-", " ")
    return {
        "id": ident,
        "name": name[0].upper() + name[1:],
        "group": group,
        "path": path,
        "view_box": [float(v) for v in box],
        "stroke": stroke,
        "stroke_width": width,
        "fill": fill,
        "join": join,
        "cap": "round",
    }


def catalogue():
    lines = [entry(g, d) for g, designs in GROUPS for d in designs]
    return json.dumps({"lines": lines}, indent=2, ensure_ascii=False) + "\n"


def main(argv):
    text = catalogue()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != text:
                print(f"{argv[2]} differs from what {argv[0]} writes; run it again", file=sys.stderr)
                return 1
        print("1 passed, 0 failed")
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
