#!/usr/bin/env python3
"""Draws the built-in stickers that are made from a few shapes and letters, and writes the
sticker catalogue.

The pictures written here and the hand-drawn ones beside them in the art folder are ours (see
the data folder's NOTICE.md). Each drawing is an SVG of plain shapes; letters are strokes of a
small stroke alphabet below, so nothing depends on the fonts of the machine that draws them.
The catalogue lists every sticker that has a drawing, in the built-in order, with the drawing's
size.

  make_stickers.py ART_DIR CATALOGUE_JSON          write the drawings and the catalogue
  make_stickers.py --check ART_DIR CATALOGUE_JSON  fail when a checked-in file differs
"""
import json
import os
import re
import sys

INK = "#1B1B1F"
FACE = "#FFC83D"
BLUE = "#2F6BFF"
ORANGE = "#FF7A1A"
YELLOW = "#FFD400"
SKY = "#5FD3F3"
RED = "#E5484D"
GREEN = "#22B573"
GREY = "#9AA0AE"
WHITE = "#FFFFFF"
PINK = "#FF8FB1"

GROUPS = [
    ("Reactions", ["happy", "mind-blown", "thinking", "shocked", "laughing", "sad", "love",
                   "cool", "frustrated", "sleepy"]),
    ("Attention & emphasis", ["swoop-arrow", "down-arrow", "loop-arrow", "pointing-hand",
                              "thumbs-up", "applause", "click", "highlight-ring", "sparkles",
                              "lightning"]),
    ("Ideas & storytelling", ["idea", "launch", "goal", "win", "reward", "attract", "connect",
                              "value", "send", "announce"]),
    ("Bold callouts", ["wow", "wait", "aha", "why", "pro-tip", "new", "boom", "done", "really",
                       "look"]),
    ("Time, typing & feedback", ["countdown-3", "countdown-2", "countdown-1", "time-running-out",
                                 "stopwatch", "typing", "prompt-cursor", "yes", "no",
                                 "celebration"]),
]


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n' + "".join(f"  {line}\n" for line in body) + "</svg>\n")


def n(v):
    s = f"{v:.1f}"
    return s[:-2] if s.endswith(".0") else s


# ---- the stroke alphabet: each letter a width and strokes in a cell one unit tall ----

def _lines(*pts):
    return "M" + " L".join(f"{n(x)} {n(y)}" for x, y in pts)


LETTERS = {
    "W": (1.0, ["M0 0 L0.2 1 L0.5 0.35 L0.8 1 L1 0"]),
    "O": (0.8, ["M0.4 0 C0.93 0 0.93 1 0.4 1 C-0.13 1 -0.13 0 0.4 0 Z"]),
    "A": (0.8, ["M0 1 L0.4 0 L0.8 1", "M0.16 0.62 L0.64 0.62"]),
    "I": (0.0, ["M0 0 L0 1"]),
    "T": (0.8, ["M0 0 L0.8 0", "M0.4 0 L0.4 1"]),
    "H": (0.7, ["M0 0 L0 1", "M0.7 0 L0.7 1", "M0 0.5 L0.7 0.5"]),
    "Y": (0.8, ["M0 0 L0.4 0.5 L0.8 0", "M0.4 0.5 L0.4 1"]),
    "P": (0.62, ["M0 1 L0 0 L0.32 0 C0.72 0 0.72 0.55 0.32 0.55 L0 0.55"]),
    "R": (0.66, ["M0 1 L0 0 L0.32 0 C0.72 0 0.72 0.55 0.32 0.55 L0 0.55", "M0.3 0.55 L0.66 1"]),
    "E": (0.62, ["M0.62 0 L0 0 L0 1 L0.62 1", "M0 0.5 L0.5 0.5"]),
    "L": (0.58, ["M0 0 L0 1 L0.58 1"]),
    "N": (0.7, ["M0 1 L0 0 L0.7 1 L0.7 0"]),
    "Z": (0.7, ["M0 0 L0.7 0 L0 1 L0.7 1"]),
    "-": (0.4, ["M0 0.55 L0.4 0.55"]),
    "!": (0.0, ["M0 0 L0 0.62", "M0 0.97 L0 0.98"]),
    "?": (0.6, ["M0 0.22 C0 -0.06 0.6 -0.06 0.6 0.24 C0.6 0.46 0.3 0.44 0.3 0.66",
                "M0.3 0.97 L0.3 0.98"]),
}


def _scale_path(d, s, ox, oy):
    # Numbers come in x, y pairs after every command letter of the alphabet (M, L, C).
    nums = iter(re.findall(r"-?\d*\.?\d+|[A-Za-z]", d))
    out = []
    for tok in nums:
        if tok.isalpha():
            out.append(tok)
            continue
        x = float(tok) * s + ox
        y = float(next(nums)) * s + oy
        out.append(f"{n(x)} {n(y)}")
    return re.sub(r" ?([A-Z]) ?", r" \1", " ".join(out)).strip().replace("M ", "M").replace(
        "L ", "L").replace("C ", "C")


def word_width(text, size, gap):
    return sum(LETTERS[c][0] * size for c in text) + gap * (len(text) - 1)


def word(text, size, cx, top, colour, weight, gap=None):
    """A word centred on cx: an ink outline under the coloured strokes."""
    gap = gap if gap is not None else size * 0.22
    x = cx - word_width(text, size, gap) / 2
    paths = []
    for c in text:
        w, strokes = LETTERS[c]
        for d in strokes:
            paths.append(_scale_path(d, size, x, top))
        x += w * size + gap
    d = " ".join(paths)
    cap = 'stroke-linecap="round" stroke-linejoin="round"'
    return [f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="{n(weight + 26)}" {cap}/>',
            f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{n(weight)}" {cap}/>']


# ---- drawings ----

def face(cx=332, cy=332, r=300, fill=FACE):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{INK}" stroke-width="22"/>'


def ink_path(d, width, fill="none"):
    return (f'<path d="{d}" fill="{fill}" stroke="{INK}" stroke-width="{width}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def burst(cx, cy, r_out, r_in, points, fill, stroke_width=20):
    import math
    pts = []
    for k in range(points * 2):
        a = math.pi * k / points - math.pi / 2
        r = r_out if k % 2 == 0 else r_in
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    d = _lines(*pts) + " Z"
    return (f'<path d="{d}" fill="{fill}" stroke="{INK}" stroke-width="{stroke_width}" '
            'stroke-linejoin="round"/>')


def bubble(w, h, fill):
    """A rounded speech bubble with its tail at the lower left, filling w x h."""
    body = h - 90
    return (f'<path d="M60 20 L{w - 60} 20 C{w - 30} 20 {w - 20} 30 {w - 20} 60 '
            f'L{w - 20} {body - 40} C{w - 20} {body - 10} {w - 30} {body} {w - 60} {body} '
            f'L200 {body} L90 {h - 20} L110 {body} L60 {body} C30 {body} 20 {body - 10} 20 '
            f'{body - 40} L20 60 C20 30 30 20 60 20 Z" fill="{fill}" stroke="{INK}" '
            'stroke-width="22" stroke-linejoin="round"/>')


def drawings():
    d = {}
    d["mind-blown"] = svg(664, 664, [
        burst(332, 190, 180, 100, 9, ORANGE),
        burst(332, 190, 100, 55, 9, YELLOW, 14),
        face(332, 420, 230),
        '<circle cx="255" cy="390" r="46" fill="#FFFFFF" stroke="#1B1B1F" stroke-width="16"/>',
        '<circle cx="409" cy="390" r="46" fill="#FFFFFF" stroke="#1B1B1F" stroke-width="16"/>',
        '<circle cx="255" cy="390" r="16" fill="#1B1B1F"/>',
        '<circle cx="409" cy="390" r="16" fill="#1B1B1F"/>',
        '<ellipse cx="332" cy="530" rx="44" ry="52" fill="#1B1B1F"/>',
    ])
    d["thinking"] = svg(664, 664, [
        face(290, 374, 260),
        '<ellipse cx="215" cy="320" rx="26" ry="40" fill="#1B1B1F"/>',
        '<ellipse cx="355" cy="320" rx="26" ry="40" fill="#1B1B1F"/>',
        ink_path("M160 250 L250 230 M320 225 L400 245", 20),
        ink_path("M210 490 L370 460", 26),
        f'<circle cx="520" cy="140" r="36" fill="{WHITE}" stroke="{INK}" stroke-width="14"/>',
        f'<circle cx="585" cy="70" r="24" fill="{WHITE}" stroke="{INK}" stroke-width="12"/>',
        f'<circle cx="490" cy="215" r="18" fill="{WHITE}" stroke="{INK}" stroke-width="10"/>',
    ])
    d["shocked"] = svg(664, 664, [
        face(),
        '<circle cx="232" cy="275" r="58" fill="#FFFFFF" stroke="#1B1B1F" stroke-width="18"/>',
        '<circle cx="432" cy="275" r="58" fill="#FFFFFF" stroke="#1B1B1F" stroke-width="18"/>',
        '<circle cx="232" cy="275" r="20" fill="#1B1B1F"/>',
        '<circle cx="432" cy="275" r="20" fill="#1B1B1F"/>',
        ink_path("M170 170 C200 140 260 140 290 160 M374 160 C404 140 464 140 494 170", 22),
        '<ellipse cx="332" cy="470" rx="70" ry="90" fill="#1B1B1F"/>',
    ])
    d["laughing"] = svg(664, 664, [
        face(),
        ink_path("M180 270 C200 220 270 220 290 270 M374 270 C394 220 464 220 484 270", 26),
        f'<path d="M160 360 L504 360 C504 470 430 540 332 540 C234 540 160 470 160 360 Z" '
        f'fill="{INK}"/>',
        f'<path d="M240 470 C280 440 384 440 424 470 C400 510 370 530 332 530 C294 530 264 510 '
        f'240 470 Z" fill="{PINK}"/>',
        f'<path d="M120 300 C90 340 90 380 120 380 C150 380 150 340 120 300 Z" fill="{SKY}" '
        f'stroke="{INK}" stroke-width="10"/>',
        f'<path d="M544 300 C514 340 514 380 544 380 C574 380 574 340 544 300 Z" fill="{SKY}" '
        f'stroke="{INK}" stroke-width="10"/>',
    ])
    d["cool"] = svg(664, 664, [
        face(),
        f'<path d="M120 240 L544 240 L530 280 C520 360 430 370 400 330 L360 280 L304 280 '
        f'L264 330 C234 370 144 360 134 280 Z" fill="{INK}"/>',
        f'<path d="M170 270 L240 270" stroke="{WHITE}" stroke-width="14" stroke-linecap="round"/>',
        ink_path("M220 450 C270 500 394 500 444 440", 28),
    ])
    d["frustrated"] = svg(664, 664, [
        face(fill=ORANGE),
        ink_path("M170 220 L290 270 M494 220 L374 270", 26),
        '<ellipse cx="245" cy="320" rx="28" ry="34" fill="#1B1B1F"/>',
        '<ellipse cx="419" cy="320" rx="28" ry="34" fill="#1B1B1F"/>',
        ink_path("M200 480 L250 440 L300 480 L350 440 L400 480 L450 440", 24),
    ])
    d["sleepy"] = svg(664, 664, [
        face(300, 364, 280),
        ink_path("M170 330 C200 360 250 360 280 330 M330 330 C360 360 410 360 440 330", 24),
        '<ellipse cx="305" cy="490" rx="36" ry="28" fill="#1B1B1F"/>',
        *word("Z", 90, 560, 40, SKY, 22),
        *word("Z", 60, 480, 150, SKY, 18),
    ])
    d["pointing-hand"] = svg(664, 400, [
        f'<rect x="24" y="100" width="330" height="276" rx="90" fill="{FACE}" stroke="{INK}" '
        'stroke-width="22"/>',
        f'<rect x="250" y="100" width="390" height="110" rx="55" fill="{FACE}" stroke="{INK}" '
        'stroke-width="22"/>',
        ink_path("M110 190 L260 190 M110 250 L300 250 M110 310 L290 310", 16),
        f'<rect x="60" y="24" width="190" height="96" rx="48" fill="{FACE}" stroke="{INK}" '
        'stroke-width="22"/>',
    ])
    d["thumbs-up"] = svg(560, 664, [
        f'<rect x="30" y="300" width="110" height="334" rx="26" fill="{BLUE}" stroke="{INK}" '
        'stroke-width="22"/>',
        f'<path d="M150 310 L270 150 C290 120 290 60 310 40 C360 20 400 60 390 120 L360 260 '
        f'L470 260 C520 260 540 300 530 340 L490 580 C480 620 450 634 410 634 L150 634 Z" '
        f'fill="{FACE}" stroke="{INK}" stroke-width="22" stroke-linejoin="round"/>',
        ink_path("M400 360 L520 360 M390 450 L505 450 M380 540 L490 540", 16),
    ])
    d["applause"] = svg(664, 664, [
        f'<rect x="140" y="180" width="200" height="420" rx="100" fill="{FACE}" stroke="{INK}" '
        'stroke-width="22" transform="rotate(-18 240 390)"/>',
        f'<rect x="324" y="180" width="200" height="420" rx="100" fill="{FACE}" stroke="{INK}" '
        'stroke-width="22" transform="rotate(18 424 390)"/>',
        ink_path("M332 110 L332 30 M220 130 L170 60 M444 130 L494 60 M130 210 L50 180 "
                 "M534 210 L614 180", 24),
    ])
    d["launch"] = svg(520, 664, [
        f'<path d="M180 440 C170 520 200 580 260 640 C320 580 350 520 340 440 Z" fill="{ORANGE}" '
        f'stroke="{INK}" stroke-width="18" stroke-linejoin="round"/>',
        f'<path d="M260 30 C370 110 400 260 360 460 L160 460 C120 260 150 110 260 30 Z" '
        f'fill="{WHITE}" stroke="{INK}" stroke-width="22" stroke-linejoin="round"/>',
        f'<path d="M160 330 L40 470 L170 460 Z" fill="{RED}" stroke="{INK}" stroke-width="18" '
        'stroke-linejoin="round"/>',
        f'<path d="M360 330 L480 470 L350 460 Z" fill="{RED}" stroke="{INK}" stroke-width="18" '
        'stroke-linejoin="round"/>',
        f'<circle cx="260" cy="230" r="62" fill="{SKY}" stroke="{INK}" stroke-width="18"/>',
    ])
    d["win"] = svg(600, 664, [
        ink_path("M150 120 C30 120 30 320 190 330 M450 120 C570 120 570 320 410 330", 30),
        f'<path d="M130 40 L470 40 L470 180 C470 300 400 370 300 380 C200 370 130 300 130 180 Z" '
        f'fill="{YELLOW}" stroke="{INK}" stroke-width="22" stroke-linejoin="round"/>',
        f'<rect x="255" y="375" width="90" height="130" fill="{YELLOW}" stroke="{INK}" '
        'stroke-width="20"/>',
        f'<rect x="150" y="500" width="300" height="130" rx="20" fill="{BLUE}" stroke="{INK}" '
        'stroke-width="22"/>',
        burst(300, 185, 80, 34, 5, WHITE, 12),
    ])
    d["reward"] = svg(520, 664, [
        f'<path d="M120 30 L230 30 L300 300 L190 300 Z" fill="{BLUE}" stroke="{INK}" '
        'stroke-width="18" stroke-linejoin="round"/>',
        f'<path d="M400 30 L290 30 L220 300 L330 300 Z" fill="{RED}" stroke="{INK}" '
        'stroke-width="18" stroke-linejoin="round"/>',
        f'<circle cx="260" cy="440" r="200" fill="{YELLOW}" stroke="{INK}" stroke-width="22"/>',
        f'<circle cx="260" cy="440" r="140" fill="none" stroke="{INK}" stroke-width="12"/>',
        burst(260, 445, 105, 45, 5, ORANGE, 14),
    ])
    d["attract"] = svg(664, 664, [
        f'<path d="M90 60 L290 60 L290 340 C290 400 374 400 374 340 L374 60 L574 60 L574 340 '
        f'C574 510 470 610 332 610 C194 610 90 510 90 340 Z" fill="{RED}" stroke="{INK}" '
        'stroke-width="22" stroke-linejoin="round"/>',
        f'<rect x="90" y="60" width="200" height="110" fill="{GREY}" stroke="{INK}" '
        'stroke-width="22"/>',
        f'<rect x="374" y="60" width="200" height="110" fill="{GREY}" stroke="{INK}" '
        'stroke-width="22"/>',
    ])
    d["announce"] = svg(664, 520, [
        f'<path d="M60 200 L200 200 L440 60 L440 460 L200 320 L60 320 Z" fill="{BLUE}" '
        f'stroke="{INK}" stroke-width="22" stroke-linejoin="round"/>',
        f'<rect x="40" y="180" width="90" height="160" rx="30" fill="{WHITE}" stroke="{INK}" '
        'stroke-width="20"/>',
        f'<path d="M200 320 L250 480 L320 480 L290 360" fill="{WHITE}" stroke="{INK}" '
        'stroke-width="20" stroke-linejoin="round"/>',
        ink_path("M520 180 C560 220 560 300 520 340 M580 120 C650 200 650 320 580 400", 24),
    ])
    callouts = {
        "wow": ("WOW!", YELLOW, ORANGE, 664, 440),
        "wait": ("WAIT", WHITE, RED, 664, 440),
        "aha": ("AHA!", SKY, YELLOW, 664, 440),
        "why": ("WHY?", WHITE, BLUE, 664, 440),
        "pro-tip": ("PRO-TIP", YELLOW, BLUE, 664, 440),
        "new": ("NEW", GREEN, WHITE, 664, 440),
        "really": ("REALLY?", WHITE, ORANGE, 664, 440),
    }
    for name, (text, fill, ink, w, h) in callouts.items():
        body = h - 90
        size = min(180.0, (w - 150) / max(word_width(text, 1, 0.22), 1e-6))
        top = 20 + (body - 20 - size) / 2
        d[name] = svg(w, h, [bubble(w, h, fill), *word(text, size, w / 2, top, ink,
                                                        max(18.0, size * 0.16))])
    return d


def catalogue_text(art, pictures):
    """The catalogue of every sticker with a picture, in built-in order, sized from its SVG."""
    stickers = []
    for group, ids in GROUPS:
        for sid in ids:
            head = pictures.get(sid)
            if head is None:
                path = os.path.join(art, sid + ".svg")
                if not os.path.exists(path):
                    continue
                head = open(path, encoding="utf-8").read()
            w = int(re.search(r'width="(\d+)"', head).group(1))
            h = int(re.search(r'height="(\d+)"', head).group(1))
            name = sid.replace("-", " ")
            stickers.append({"id": sid, "name": name[0].upper() + name[1:], "group": group,
                             "width": w, "height": h})
    return json.dumps({"stickers": stickers}, indent=2, ensure_ascii=False) + "\n"


def main():
    check = len(sys.argv) == 4 and sys.argv[1] == "--check"
    art, catalogue = sys.argv[-2], sys.argv[-1]
    pictures = drawings()
    wanted = {os.path.join(art, k + ".svg"): v for k, v in pictures.items()}
    wanted[catalogue] = catalogue_text(art, pictures)
    differs = []
    for path, text in wanted.items():
        if check:
            have = open(path, encoding="utf-8").read() if os.path.exists(path) else None
            if have != text:
                differs.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for path in differs:
        print(f"{path} differs from what make_stickers.py writes", file=sys.stderr)
    return 1 if differs else 0


if __name__ == "__main__":
    sys.exit(main())
