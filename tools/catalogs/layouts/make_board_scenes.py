"""The whole scenes of the board catalogue: each a small product story (a problem, a launch, a
feature, proof, a local business) laid out as design nodes, once for landscape canvases
(592 x 333) and once for portrait ones (360 x 640). make_board_elements.py writes them into
the catalogue beside the elements; make_presets.py makes their catalogue items from SCENES.

Every scene draws its main colour in ACCENT (the colour an accent given by the person replaces)
and its headings in white at TITLE_SIZE (the title colour's texts).
"""

import json
import math
import pathlib

from make_board_elements import INK, WHITE, box, centred, circle_path, path, star_path, text

ICON_SET = pathlib.Path(__file__).resolve().parents[3] / "libs" / "qm-core" / "catalog" / \
    "data" / "icons" / "icons.json"
ICONS = set(json.loads(ICON_SET.read_text())["icons"])

BG = "#0E0F14"
PANEL = "#1A1C24"
PANEL_2 = "#242733"
LINE = [1, "#FFFFFF26"]
MUTED = "#A4A9B6"
SOFT = "#C9CED8"
ACCENT = "#2F6BFF"
GOOD = "#22C55E"
BAD = "#EF4444"
WARM = "#F5B301"
TITLE_SIZE = 28
GLOW = [0, 6, 18, ACCENT + "66"]
DROP = [0, 10, 28, "#00000066"]


# ---- pieces ----

def icon(name, size, colour=WHITE):
    if name not in ICONS:
        raise SystemExit(f"the icon set has no icon {name}")
    return {"c": colour, "h": size, "icon": name, "k": "icon", "w": size}


def t(tx, sz, colour=WHITE, field=None, wt=700, font=None, w=None, wrap=False, al=None):
    # A line of words keeps room a fifth wider than the design tool's estimate as its wrap
    # width, so heavy letters that run wider than the estimate stay on one line.
    if w is None:
        w = round(len(tx) * sz * (0.62 if wt >= 700 else 0.55) * 1.2 + 4, 1)
        wrap = True
    node = text(tx, sz, colour, field, wt, font, w=w, wrap=wrap)
    if al:
        node["al"] = al
    return node


def heading(tx, tall, sz=TITLE_SIZE, field="heading"):
    # Portrait headings wrap inside the narrow canvas.
    if tall:
        return centred(t(tx, sz, WHITE, field, 800, w=300, wrap=True))
    return centred(t(tx, sz, WHITE, field, 800))


def sub(tx, tall, field="subheading", sz=15):
    if tall:
        return centred(t(tx, sz, MUTED, field, 500, w=300, wrap=True))
    return t(tx, sz, MUTED, field, 500)


def col(w, h, kids, gap=10, align="center", justify="center", pad=(0, 0, 0, 0), **look):
    return box(w, h, kids, row=False, gap=gap, align=align, justify=justify, pad=pad, **look)


def row(w, h, kids, gap=10, align="center", justify="center", pad=(0, 0, 0, 0), **look):
    return box(w, h, kids, row=True, gap=gap, align=align, justify=justify, pad=pad, **look)


def flow(tall, w, h, kids, gap=12, **look):
    """A row on landscape canvases, a column on portrait ones."""
    return box(w, h, kids, row=not tall, gap=gap, **look)


def panel(w, h, kids=(), row_=False, gap=10, align="center", justify="center",
          pad=(14, 14, 14, 14), f=PANEL, r=14, line=LINE, **look):
    return box(w, h, kids, f=f, r=r, line=line, row=row_, gap=gap, align=align,
               justify=justify, pad=pad, **look)


def at(node, x, y):
    node = dict(node)
    node["abs"] = 1
    node["at"] = [x, y]
    return node


def layer(w, h, kids, **look):
    """A box whose kids sit where `at` put them."""
    return box(w, h, kids, **look)


def button(tx, w=130, h=40, field="button", f=ACCENT, colour=WHITE, sz=15):
    return row(w, h, [t(tx, sz, colour, field, 700)], f=f, r=10, sh=GLOW if f == ACCENT else None)


def chip(tx, f, colour=WHITE, w=None, h=24, sz=11, field=None):
    w = w or round(len(tx) * sz * 0.72 + 20)
    return row(w, h, [t(tx, sz, colour, field, 800)], f=f, r=h // 2)


def dot(size, f):
    return box(size, size, f=f, r=size / 2)


def bar(w, h, f, r=None):
    return box(w, h, f=f, r=h / 2 if r is None else r)


def meter(w, share, h=8, f=ACCENT, track="#FFFFFF1A"):
    return row(w, h, [bar(round(w * share), h, f)], justify="flex-start", f=track, r=h / 2)


def tile(name, size=44, f=PANEL_2, colour=WHITE, r=12):
    return row(size, size, [icon(name, round(size * 0.5), colour)], f=f, r=r, line=LINE)


def avatar(size, f):
    return box(size, size, f=f, r=size / 2, line=[2, BG])


def stars(n, size=14, colour=WARM):
    return row(n * (size + 3), size, [path(star_path(12, 12, 11, 5, 5), size, size,
                                            [0, 0, 24, 24], fill=colour) for _ in range(n)],
               gap=3)


def root(tall, kids, gap=16, bg=BG, row_=False, pad=None, grad=None):
    w, h = (360, 640) if tall else (592, 333)
    pad = pad or ((70, 24, 70, 24) if tall else (28, 28, 28, 28))
    return box(w, h, kids, f=bg, row=row_, gap=gap, pad=pad, grad=grad)


def size(tall, wide, tall_):
    return tall_ if tall else wide


# ---- hook and problem ----

def stepped_cards(tall):
    cards = []
    for i, (title, h) in enumerate([("Record", 90), ("Edit", 120), ("Share", 150)]):
        cards.append(panel(size(tall, 150, 220 + 40 * i), size(tall, h, 84),
                           [row(30, 30, [t(str(i + 1), 14, WHITE, None, 800)], f=ACCENT, r=15),
                            t(title, 18, WHITE, f"step_{i + 1}", 700)],
                           row_=tall, align="center" if tall else "flex-start",
                           justify="flex-start" if tall else "flex-end"))
    steps = box(size(tall, 490, 312), size(tall, 150, 290), cards, row=not tall, gap=14,
                align="flex-end" if not tall else "flex-start", justify="center")
    return root(tall, [heading("Three steps to a finished video", tall), steps])


def command_palette(tall):
    rows = [row(size(tall, 392, 284), 36,
                [icon(name, 16, ACCENT if i == 0 else SOFT),
                 t(label, 14, WHITE if i == 0 else SOFT, f"item_{i + 1}", 600)],
                justify="flex-start", pad=(0, 10, 0, 10), f=ACCENT + "33" if i == 0 else None,
                r=8)
            for i, (name, label) in enumerate([("file-plus", "New project"),
                                               ("scissors", "Cut at playhead"),
                                               ("captions", "Add captions")])]
    search = row(size(tall, 392, 284), 40,
                 [icon("search", 18, MUTED), t("Type a command…", 15, SOFT, "query", 500),
                  chip("⌘K", PANEL_2, MUTED)],
                 justify="space-between", pad=(0, 10, 0, 10))
    return root(tall, [panel(size(tall, 420, 312), size(tall, 220, 250), [search] + rows, gap=6,
                             sh=DROP)])


def word_swap_headline(tall):
    words = flow(tall, size(tall, 536, 312), size(tall, 60, 130),
                 [t("Edit videos", 36, WHITE, "heading", 900),
                  row(170, 56, [t("faster", 34, WHITE, "word", 900)], f=ACCENT, r=12,
                      sh=GLOW)])
    return root(tall, [words, sub("The editor that keeps up with your ideas.", tall)])


def integrations_hub(tall):
    w, h = size(tall, 360, 300), size(tall, 190, 300)
    cx, cy = w / 2, h / 2
    names = ["mail", "calendar", "message-square", "cloud", "database", "git-branch"]
    kids = [path("".join(f"M{cx} {cy}L{cx + math.cos(i * math.pi / 3) * (w * 0.4):.1f} "
                         f"{cy + math.sin(i * math.pi / 3) * (h * 0.38):.1f}" for i in range(6)),
                 w, h, stroke=ACCENT + "88", sw=2, at=(0, 0))]
    for i, name in enumerate(names):
        x = cx + math.cos(i * math.pi / 3) * (w * 0.4) - 22
        y = cy + math.sin(i * math.pi / 3) * (h * 0.38) - 22
        kids.append(at(tile(name), round(x), round(y)))
    kids.append(at(row(64, 64, [icon("zap", 30)], f=ACCENT, r=32, sh=GLOW), cx - 32, cy - 32))
    return root(tall, [heading("Works with the tools you use", tall), layer(w, h, kids)])


def workflow_builder(tall):
    steps = []
    for i, (name, label) in enumerate([("zap", "New sign-up"), ("mail", "Send welcome"),
                                       ("circle-check", "Tag as active")]):
        if i:
            steps.append(icon("arrow-down" if tall else "arrow-right", 20, MUTED))
        steps.append(panel(150, 84, [tile(name, 34, ACCENT if i == 0 else PANEL_2),
                                     t(label, 14, WHITE, f"step_{i + 1}", 600)], gap=6,
                           pad=(8, 8, 8, 8)))
    return root(tall, [heading("Build the flow once", tall),
                       flow(tall, size(tall, 536, 312), size(tall, 90, 330), steps, gap=10,
                            align="center")])


def generating_state(tall):
    lines = [bar(w, 10, "#FFFFFF1A") for w in (size(tall, 300, 240), size(tall, 260, 200),
                                                size(tall, 180, 150))]
    return root(tall, [panel(size(tall, 380, 300), size(tall, 220, 260), [
        row(size(tall, 340, 270), 30, [icon("sparkles", 22, ACCENT),
                                       t("Generating your video…", 17, WHITE, "status", 700)],
            justify="flex-start"),
        meter(size(tall, 340, 270), 0.62),
        col(size(tall, 340, 270), 60, lines, gap=8, align="flex-start"),
        t("62%", 13, MUTED, "progress", 600)], align="flex-start", gap=14, pad=(20, 20, 20, 20),
        sh=DROP)])


def window(w, h, kids, gap=10):
    bar_ = row(w - 2, 26, [dot(9, "#FF5F57"), dot(9, "#FEBC2E"), dot(9, "#28C840")], gap=6,
               justify="flex-start", pad=(0, 12, 0, 12), f=PANEL_2, r=[12, 12, 0, 0])
    body = col(w - 2, h - 28, kids, gap=gap, pad=(12, 14, 12, 14), align="flex-start",
               justify="flex-start")
    return box(w, h, [bar_, body], f=PANEL, r=12, line=LINE, row=False, gap=0,
               justify="flex-start", sh=DROP)


def product_window_click(tall):
    w, h = size(tall, 420, 300), size(tall, 240, 330)
    win = window(w, h, [t("Your projects", 16, WHITE, "title", 700),
                        row(w - 30, 70, [box((w - 50) // 3, 70, f=c, r=8)
                                         for c in ("#2F6BFF55", "#FFFFFF14", "#FFFFFF14")],
                            justify="flex-start"),
                        bar(w - 120, 10, "#FFFFFF1A"),
                        button("Export", 110, 34)])
    cursor = path("M4 3l14 8-6 2-2 6z", 30, 30, [0, 0, 24, 24], fill=WHITE, stroke=INK, sw=1.5)
    bx = 14 + 55
    by = h - 12 - 20
    return root(tall, [layer(w + 30, h + 20, [at(win, 0, 0), at(cursor, bx + 30, by + 8)])])


def testimonial(tall):
    card = col(size(tall, 440, 300), size(tall, 230, 330), [
        stars(5, 16),
        centred(t("“We cut our editing time in half. The team actually enjoys making videos "
                  "now.”", 18, INK, "quote", 700, w=size(tall, 390, 260), wrap=True)),
        row(size(tall, 390, 260), 44, [
            avatar(40, ACCENT),
            col(200, 40, [t("Priya Shah", 14, INK, "name", 800),
                          t("Head of Growth, Northwind", 12, "#5B6170", "role", 500)], gap=2,
                align="flex-start")], justify="center")],
        gap=14, f=WHITE, r=18, pad=(22, 24, 22, 24), sh=DROP)
    return root(tall, [card])


def toggle(on):
    knob = dot(18, WHITE)
    return row(42, 24, [knob], justify="flex-end" if on else "flex-start", pad=(0, 3, 0, 3),
               f=ACCENT if on else "#FFFFFF26", r=12)


def feature_toggles(tall):
    rows = [row(size(tall, 340, 270), 40, [t(label, 15, WHITE, f"toggle_{i + 1}", 600),
                                            toggle(on)], justify="space-between",
                pad=(0, 4, 0, 4))
            for i, (label, on) in enumerate([("Auto captions", True), ("Silence removal", True),
                                             ("Background music", False)])]
    return root(tall, [heading("Turn on what you need", tall),
                       panel(size(tall, 380, 300), size(tall, 170, 190), rows, gap=8,
                             pad=(14, 20, 14, 20))])


def question_hook(tall):
    return root(tall, [centred(t("Still editing videos by hand?", size(tall, 40, 36), WHITE,
                                 "heading", 900, w=size(tall, 520, 300), wrap=True)),
                       bar(80, 6, ACCENT),
                       sub("There's a faster way.", tall)], gap=18)


def chapter_card(tall):
    return root(tall, [chip("CHAPTER 02", ACCENT, WHITE, field="chapter", h=28, sz=12),
                       centred(t("Getting set up", size(tall, 48, 40), WHITE, "heading", 900,
                                 w=size(tall, 520, 300), wrap=True)),
                       sub("Five minutes, start to finish", tall)], gap=14)


def tab_chaos(tall):
    w, h = size(tall, 520, 300), size(tall, 170, 300)
    kids = []
    names = ["Docs", "Sheet v7", "Chat", "Mail (213)", "Drive", "Final_final", "Tasks",
             "Notes", "Calendar"]
    for i, name in enumerate(names):
        x = (i * 97) % (w - 150) if not tall else (i * 53) % (w - 150)
        y = (i * 37) % (h - 40)
        top = i == len(names) - 1
        kids.append(at(dict(row(150, 34, [icon("globe", 14, WHITE if top else MUTED),
                                          t(name, 13, WHITE if top else SOFT, None, 600)],
                                justify="flex-start", pad=(0, 10, 0, 10),
                                f=ACCENT if top else PANEL_2,
                                r=[10, 10, 0, 0], line=LINE, sh=DROP),
                            rot=((i * 7) % 11) - 5), x, y))
    kids.append(at(chip("47 tabs", BAD, WHITE, h=30, sz=14, field="count"), w - 100, h - 30))
    return root(tall, [heading("Too many tabs, too many tools", tall), layer(w, h, kids)])


def spreadsheet_hell(tall):
    cols_, rows_ = size(tall, 7, 4), size(tall, 6, 11)
    cw, ch = size(tall, 66, 66), 24
    grid = []
    for r_ in range(rows_):
        cells = []
        for c in range(cols_):
            red = (r_ * 3 + c * 5) % 7 == 0
            cells.append(row(cw, ch, [t("#REF!" if red else str((r_ + 3) * (c + 7) % 97), 11,
                                        BAD if red else SOFT, None, 600)],
                             f=BAD + "26" if red else (ACCENT + "40" if r_ == 0 else "#FFFFFF0D"),
                             line=[1, "#FFFFFF1A"]))
        grid.append(row(cols_ * cw, ch, cells, gap=0))
    return root(tall, [heading("Still living in spreadsheets?", tall),
                       col(cols_ * cw, rows_ * ch, grid, gap=0, sh=DROP)])


def error_popup_cascade(tall):
    w, h = size(tall, 440, 300), size(tall, 200, 330)
    kids = []
    for i in range(4):
        kids.append(at(panel(250, 84, [
            row(222, 24, [icon("circle-alert", 18, BAD),
                          t("Something went wrong", 14, WHITE, "error" if i == 3 else None, 700)],
                justify="flex-start"),
            row(222, 26, [chip("Retry", ACCENT, WHITE), chip("OK", BAD)], justify="flex-end",
                gap=6)], align="flex-start", gap=8, pad=(12, 14, 12, 14), sh=DROP),
            i * size(tall, 60, 16), i * size(tall, 36, 78)))
    return root(tall, [heading("Errors. Again.", tall), layer(w, h, kids)])


def inbox_overload(tall):
    rows = [row(size(tall, 380, 290), 32,
                [dot(8, ACCENT), t(sender, 13, WHITE, None, 700),
                 t(subject, 13, MUTED, None, 500)], justify="flex-start", gap=10,
                pad=(0, 8, 0, 8))
            for sender, subject in [("Billing", "Invoice overdue"), ("Jordan", "Re: Re: notes"),
                                    ("Alerts", "Build failed"), ("Team", "Standup moved"),
                                    ("Maya", "Quick question")]]
    top = row(size(tall, 380, 290), 30, [t("Inbox", 17, WHITE, "title", 800),
                                         chip("2,413", BAD, WHITE, field="count", h=26, sz=12)],
              justify="space-between")
    return root(tall, [panel(size(tall, 420, 320), size(tall, 240, 280), [top] + rows, gap=4,
                             align="flex-start", sh=DROP)])


def arc(cx, cy, r, share):
    """The part of a circle from the top, clockwise, as short straight steps."""
    steps = max(2, round(72 * share))
    pts = []
    for i in range(steps + 1):
        a = share * 2 * math.pi * i / steps - math.pi / 2
        pts.append(f"{cx + r * math.cos(a):.1f} {cy + r * math.sin(a):.1f}")
    return "M" + "L".join(pts)


def time_lost_ring(tall):
    s = size(tall, 190, 240)
    ring = layer(s, s, [path(arc(s / 2, s / 2, s / 2 - 10, 1) + "Z", s, s, stroke="#FFFFFF1A",
                             sw=14, at=(0, 0)),
                        path(arc(s / 2, s / 2, s / 2 - 10, 0.7), s, s, stroke=ACCENT, sw=14,
                             at=(0, 0)),
                        at(centred(t("12h", 48, WHITE, "value", 900, w=s - 40)), 20,
                           s / 2 - 34)])
    words = col(size(tall, 280, 300), 110, [heading("Lost every week", tall, 26),
                                            sub("to busywork nobody sees", tall)], gap=8,
                align="center" if tall else "flex-start")
    return root(tall, [flow(tall, 536 if not tall else 312, size(tall, s, 420), [ring, words],
                            gap=28)])


def verdict_column(title, items, good, tall):
    mark = "check" if good else "x"
    colour = ACCENT if good else "#6B7080"
    rows = [row(size(tall, 230, 290), 28, [icon(mark, 16, GOOD if good else BAD),
                                           t(item, 14, WHITE if good else MUTED,
                                             f"{'new' if good else 'old'}_{i + 1}", 600)],
                justify="flex-start") for i, item in enumerate(items)]
    return panel(size(tall, 250, 312), size(tall, 190, 190),
                 [chip(title, colour, WHITE, h=28, sz=12)] + rows, align="flex-start",
                 line=[2, colour] if good else LINE)


def old_way_new_way(tall):
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 200, 400), [
        verdict_column("OLD WAY", ["Five tools", "Hours of exports", "Manual captions"], False,
                       tall),
        verdict_column("NEW WAY", ["One editor", "Minutes to publish", "Captions on their own"],
                       True, tall)], gap=16)])


def tool_sprawl_receipt(tall):
    lines = [row(220, 22, [t(name, 13, "#444444", None, 600), t(price, 13, "#444444", None, 600)],
                 justify="space-between")
             for name, price in [("Recorder", "$15"), ("Editor", "$29"), ("Captions", "$12"),
                                 ("Stock music", "$19"), ("Hosting", "$25")]]
    receipt = col(250, size(tall, 250, 300), [t("YOUR TOOLS", 15, INK, "title", 900)] + lines + [
        bar(220, 2, ACCENT, 0),
        row(220, 26, [t("TOTAL", 16, INK, None, 900), t("$100/mo", 16, ACCENT, "total", 900)],
            justify="space-between")], gap=6, f="#FBFBF7", pad=(16, 20, 16, 20), rot=-3,
        sh=DROP)
    words = col(size(tall, 240, 300), 110, [heading("Your tools add up", tall, 26),
                                            sub("Replace them all with one.", tall)], gap=8,
                align="center" if tall else "flex-start")
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 262, 460), [receipt, words],
                            gap=26)])


# ---- launch ----

def introducing(tall):
    return root(tall, [t("INTRODUCING", 14, ACCENT, "kicker", 800),
                       centred(t("Quillmont 2", size(tall, 56, 48), WHITE, "heading", 900,
                                 w=size(tall, 520, 300), wrap=True)),
                       bar(120, 6, ACCENT),
                       sub("Video editing that feels like drawing.", tall)], gap=12)


def logo_burst(tall):
    s = size(tall, 200, 260)
    rays = "".join(f"M{s / 2 + math.cos(a) * s * 0.3:.1f} {s / 2 + math.sin(a) * s * 0.3:.1f}"
                   f"L{s / 2 + math.cos(a) * s * 0.48:.1f} {s / 2 + math.sin(a) * s * 0.48:.1f}"
                   for a in [i * math.pi / 6 for i in range(12)])
    burst = layer(s, s, [path(rays, s, s, stroke=ACCENT, sw=5, at=(0, 0)),
                         at(row(s * 0.5, s * 0.5, [icon("zap", round(s * 0.24))], f=ACCENT,
                                r=s * 0.14, sh=GLOW), s * 0.25, s * 0.25)])
    return root(tall, [burst, heading("Quillmont", tall, 34)], gap=10)


def launch_countdown(tall):
    units = []
    for i, (value, unit) in enumerate([("03", "DAYS"), ("12", "HRS"), ("45", "MIN")]):
        units.append(col(size(tall, 110, 96), size(tall, 120, 116), [
            row(size(tall, 100, 90), 80, [t(value, 44, WHITE, f"value_{i + 1}", 900, "Anton")],
                f=PANEL_2, r=12, line=LINE),
            bar(40, 4, ACCENT),
            t(unit, 12, MUTED, None, 800)], gap=6))
    return root(tall, [heading("Launching in", tall),
                       row(size(tall, 380, 312), 130, units, gap=size(tall, 16, 8))])


def tape_cross(tall):
    w, h = size(tall, 592, 360), size(tall, 333, 640)

    def tape(f, field):
        # The same words four times along the tape; every copy takes the label.
        words = [text("NOW LIVE", 24, INK, field, 900, "Anton") for _ in range(4)]
        return row(w + 160, 50, words, gap=36, f=f)
    return box(w, h, [at(dict(tape(ACCENT, "label"), rot=-12), -80, h / 2 - 80),
                      at(dict(tape(WARM, "label"), rot=10), -80, h / 2 + 10)], f=BG)


def launch_leaderboard(tall):
    rows = []
    for i, (name, votes) in enumerate([("Quillmont", "1,284"), ("Notely", "932"),
                                       ("Shipfast", "811"), ("Tidy", "640")]):
        first = i == 0
        rows.append(row(size(tall, 400, 290), 40, [
            t(f"#{i + 1}", 15, ACCENT if first else MUTED, None, 900),
            tile("rocket" if first else "box", 28, ACCENT if first else PANEL_2),
            t(name, 15, WHITE, "product" if first else None, 700),
            row(70, 28, [icon("chevron-up", 14, WHITE), t(votes, 12, WHITE, "votes" if first
                                                           else None, 700)],
                gap=4, f=ACCENT if first else PANEL_2, r=8)],
            justify="flex-start", gap=12, pad=(0, 10, 0, 10),
            f=ACCENT + "22" if first else None, r=10, line=[1, ACCENT] if first else None))
    return root(tall, [heading("#1 Product of the day", tall, 24),
                       col(size(tall, 400, 290), size(tall, 190, 200), rows, gap=6)])


def waitlist_counter(tall):
    faces = row(130, 36, [avatar(34, c) for c in ("#F97316", "#22C55E", "#A855F7", ACCENT)],
                gap=2)
    return root(tall, [t("12,480", size(tall, 64, 56), WHITE, "count", 900),
                       sub("people on the waitlist", tall, "label", 16),
                       faces, button("Join them", 150, 42)], gap=12)


def what_s_new(tall):
    rows = [row(size(tall, 380, 290), 34, [chip(tag_, colour, WHITE, w=86),
                                           t(words, 14, WHITE, f"item_{i + 1}", 600)],
                justify="flex-start", gap=12)
            for i, (tag_, colour, words) in enumerate([("NEW", ACCENT, "Auto reframe"),
                                                       ("IMPROVED", "#8B5CF6", "Faster export"),
                                                       ("FIXED", GOOD, "Audio drift")])]
    return root(tall, [heading("What's new", tall),
                       panel(size(tall, 420, 320), size(tall, 160, 180), rows, gap=10,
                             align="flex-start", pad=(16, 20, 16, 20))])


def big_cta_click(tall):
    cursor = path("M4 3l14 8-6 2-2 6z", 34, 34, [0, 0, 24, 24], fill=WHITE, stroke=INK, sw=1.5)
    holder = layer(280, 110, [at(button("Start free", 240, 72, sz=26), 0, 0),
                              at(cursor, 180, 50)])
    return root(tall, [heading("Ready when you are", tall), holder], gap=24)


def spotlight_focus(tall):
    cells = []
    n = size(tall, 5, 3)
    for r_ in range(size(tall, 2, 4)):
        items = []
        for c in range(n):
            lit = r_ == size(tall, 0, 1) and c == n // 2
            items.append(col(size(tall, 92, 90), 76, [icon("sparkles" if lit else "square", 22,
                                                           WHITE if lit else "#FFFFFF40"),
                                                      t("Smart cut" if lit else "Feature", 12,
                                                        WHITE if lit else "#FFFFFF40",
                                                        "feature" if lit else None, 700)],
                             gap=6, f=ACCENT if lit else "#FFFFFF0D", r=12,
                             sh=GLOW if lit else None))
        cells.append(row(n * size(tall, 100, 98), 76, items, gap=8))
    return root(tall, [col(size(tall, 520, 300), size(tall, 170, 340), cells, gap=8),
                       sub("The one feature you'll use every day", tall, "caption")], gap=14)


def feature_mosaic(tall):
    def cell(w, h, name, label, i, f=PANEL):
        return col(w, h, [icon(name, 24, WHITE), t(label, 14, WHITE, f"feature_{i}", 700)],
                   gap=8, f=f, r=14, line=LINE)
    if tall:
        grid = col(312, 420, [cell(312, 130, "captions", "Captions", 1, ACCENT),
                              row(312, 130, [cell(150, 130, "scissors", "Smart cuts", 2),
                                             cell(150, 130, "list-music", "Music", 3)], gap=12),
                              cell(312, 130, "languages", "Translate", 4)], gap=12)
    else:
        grid = row(536, 230, [cell(220, 230, "captions", "Captions", 1, ACCENT),
                              col(150, 230, [cell(150, 109, "scissors", "Smart cuts", 2),
                                             cell(150, 109, "list-music", "Music", 3)], gap=12),
                              cell(142, 230, "languages", "Translate", 4)], gap=12)
    return root(tall, [grid], gap=0)


def kanban_drag(tall):
    def column(title, cards, lit=None):
        items = [t(title, 13, MUTED, None, 800)]
        for i, words in enumerate(cards):
            items.append(row(size(tall, 150, 96), 40, [t(words, 12, WHITE, None, 600)],
                             f=ACCENT if lit == i else PANEL_2, r=8,
                             rot=-4 if lit == i else None, sh=GLOW if lit == i else None))
        return col(size(tall, 166, 104), size(tall, 200, 240), items, gap=8, f="#FFFFFF0A",
                   r=12, pad=(10, 8, 10, 8), justify="flex-start")
    board = row(size(tall, 530, 320), size(tall, 200, 240), [
        column("TO DO", ["Script", "Storyboard"]),
        column("DOING", ["Record voice", "Edit cut"], lit=1),
        column("DONE", ["Brief"])], gap=size(tall, 12, 4), align="flex-start")
    return root(tall, [heading("Move work forward", tall), board])


def drag_drop_upload(tall):
    zone = col(size(tall, 420, 300), size(tall, 170, 260), [
        row(56, 56, [icon("upload", 28, WHITE)], f=ACCENT, r=28, sh=GLOW),
        t("Drop your footage here", 17, WHITE, "heading", 700),
        t("MP4, MOV or WebM", 12, MUTED, "detail", 500)], gap=10, f="#2F6BFF14", r=16,
        line=[2, ACCENT + "AA"])
    file_ = row(200, 40, [icon("file-video-camera", 18, ACCENT), t("launch_cut.mp4", 13, WHITE,
                                                                   "file", 600)],
                gap=8, f=PANEL_2, r=10, line=LINE, sh=DROP)
    return root(tall, [zone, file_], gap=14)


def cross_device(tall):
    def screen(w, h):
        return col(w, h, [bar(w * 0.6, 8, ACCENT), bar(w * 0.8, 6, "#FFFFFF26"),
                          box(w * 0.8, h * 0.35, f="#FFFFFF14", r=6)], gap=6, f=PANEL_2, r=6)
    laptop = col(size(tall, 300, 280), size(tall, 190, 190), [
        row(size(tall, 280, 260), size(tall, 166, 166), [screen(size(tall, 264, 244),
                                                                size(tall, 150, 150))],
            f=PANEL, r=12, line=LINE),
        bar(size(tall, 300, 280), 10, "#3A3D48", 4)], gap=0)
    phone = row(96, size(tall, 190, 190), [screen(80, 170)], f=PANEL, r=18, line=LINE)
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 200, 400), [laptop, phone],
                            gap=20, align="flex-end"),
                       sub("Start on your laptop, finish on your phone.", tall, "caption")],
                gap=14)


def ai_rewrite_toolbar(tall):
    para = col(size(tall, 420, 300), size(tall, 110, 150), [
        t("Our app helps you to make", 16, SOFT, None, 500),
        row(size(tall, 300, 260), 26, [t("really very good videos", 16, WHITE, "selection", 600)],
            justify="flex-start", f=ACCENT + "55", r=4),
        t("in less time.", 16, SOFT, None, 500)], gap=6, align="flex-start")
    bar_ = row(size(tall, 320, 300), 40, [icon("sparkles", 16, ACCENT),
                                          t("Rewrite", 13, WHITE, "action_1", 700),
                                          t("Shorter", 13, SOFT, "action_2", 600),
                                          t("Friendlier", 13, SOFT, "action_3", 600)],
               gap=14, f=PANEL_2, r=10, line=LINE, sh=DROP)
    return root(tall, [bar_, panel(size(tall, 460, 312), size(tall, 140, 190), [para],
                                   align="flex-start")], gap=10)


def agent_steps(tall):
    rows = []
    for i, (words, done) in enumerate([("Read the brief", True), ("Found 12 clips", True),
                                       ("Cut a first draft", True), ("Adding captions…", False)]):
        rows.append(row(size(tall, 360, 290), 34, [
            row(24, 24, [icon("check" if done else "loader", 14, WHITE)],
                f=GOOD if done else ACCENT, r=12),
            t(words, 14, WHITE if done else SOFT, f"step_{i + 1}", 600)],
            justify="flex-start", gap=12))
    return root(tall, [row(size(tall, 400, 312), 30, [icon("bot", 22, ACCENT),
                                                      heading("Agent at work", tall, 22)],
                           gap=10),
                       panel(size(tall, 400, 312), size(tall, 190, 200), rows, gap=8,
                             align="flex-start", pad=(16, 20, 16, 20))])


def voice_orb(tall):
    s = size(tall, 150, 200)
    orb = box(s, s, f=ACCENT, r=s / 2, sh=[0, 0, 60, ACCENT + "AA"],
              grad=["radial", 0, "#9BB8FF", ACCENT])
    return root(tall, [orb, row(200, 30, [icon("audio-lines", 20, ACCENT),
                                          t("Listening…", 18, WHITE, "status", 700)], gap=8),
                       sub("Just say what you want to make.", tall)], gap=16)


def many_to_one(tall):
    inputs = col(60, 206, [tile(n, 40) for n in ("video", "image", "mic", "file-text")], gap=10)
    hub = row(96, 96, [icon("layers", 44, WHITE)], f=ACCENT, r=24, sh=GLOW)
    arrows = icon("arrow-down" if tall else "arrow-right", 30, MUTED)
    if tall:
        inputs = row(240, 60, [tile(n, 44) for n in ("video", "image", "mic", "file-text")],
                     gap=12)
    return root(tall, [heading("Everything in one place", tall),
                       flow(tall, size(tall, 400, 312), size(tall, 210, 300),
                            [inputs, arrows, hub], gap=24)])


def terminal_deploy(tall):
    mono = "JetBrains Mono"
    lines = [t("$ quill deploy", 14, WHITE, "command", 600, mono),
             t("✓ built in 2.1s", 14, GOOD, None, 500, mono),
             t("✓ 48 clips uploaded", 14, GOOD, None, 500, mono),
             row(size(tall, 400, 280), 20, [t("→ live at quill.video/launch", 14, ACCENT, "result",
                                              600, mono), box(9, 17, f=ACCENT)],
                 gap=4, justify="flex-start")]
    return root(tall, [box(size(tall, 440, 312), size(tall, 210, 230), [
        row(size(tall, 438, 310), 26, [dot(9, "#FF5F57"), dot(9, "#FEBC2E"), dot(9, "#28C840")],
            gap=6, justify="flex-start", pad=(0, 12, 0, 12), f=PANEL_2, r=[12, 12, 0, 0]),
        col(size(tall, 438, 310), size(tall, 180, 200), lines, gap=10, align="flex-start",
            pad=(14, 18, 14, 18))], f="#0A0B0F", r=12, line=LINE, row=False, gap=0,
        justify="flex-start", sh=DROP)])


def prompt_to_output(tall):
    prompt = panel(size(tall, 220, 300), size(tall, 120, 110), [
        icon("sparkles", 18, ACCENT),
        t("A 15 s teaser for our app", 14, WHITE, "prompt", 600, w=size(tall, 190, 260),
          wrap=True)], align="flex-start")
    output = col(size(tall, 220, 300), size(tall, 150, 190), [
        box(size(tall, 200, 280), size(tall, 100, 140), r=10,
            grad=["linear", 135, ACCENT, "#8B5CF6"]),
        t("teaser_v1.mp4", 12, SOFT, "output", 600)], gap=8, f=PANEL, r=14, line=LINE,
        pad=(10, 10, 10, 10))
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 200, 420),
                            [prompt, icon("arrow-down" if tall else "arrow-right", 28, MUTED),
                             output], gap=18)])


def roadmap_timeline(tall):
    stops = []
    for i, (when, what) in enumerate([("Q1", "Editor"), ("Q2", "Captions"), ("Q3", "Teams"),
                                      ("Q4", "Mobile")]):
        now = i == 1
        stops.append(col(size(tall, 110, 300), size(tall, 96, 80), [
            t(when, 13, ACCENT if now else MUTED, None, 800),
            dot(22 if now else 16, ACCENT if now else "#FFFFFF40"),
            t(what, 15, WHITE, f"milestone_{i + 1}", 700)], gap=6,
            f=ACCENT + "1A" if now else None, r=12))
    track = flow(tall, size(tall, 470, 312), size(tall, 96, 360), stops, gap=6,
                 justify="space-between")
    line = bar(size(tall, 470, 312), 4, "#FFFFFF26")
    return root(tall, [heading("The road ahead", tall), track, line], gap=12)


# ---- proof ----

def logo_wall(tall):
    names = ["Northwind", "Acme", "Globex", "Initech", "Umbrella", "Stark", "Wayne", "Hooli",
             "Vandelay"]
    n = size(tall, 3, 2)
    rows = []
    for r_ in range(0, 9, n):
        rows.append(row(size(tall, 480, 300), 44, [
            row(size(tall, 150, 140), 44, [t(name, 16, "#FFFFFFB3", f"logo_{r_ + i + 1}", 800)],
                f="#FFFFFF0D", r=10, line=[1, ACCENT] if r_ + i == 4 else None)
            for i, name in enumerate(names[r_:r_ + n])], gap=12))
    return root(tall, [sub("Trusted by teams at", tall, "heading", 15),
                       col(size(tall, 480, 300), size(tall, 170, 280), rows, gap=12)])


def review_wall(tall):
    quotes = ["Saved us hours", "So easy to use", "Our go-to editor", "Captions are magic",
              "Worth every cent", "Love the exports"]
    cards = []
    for i, q in enumerate(quotes[:size(tall, 6, 6)]):
        cards.append(col(size(tall, 160, 148), 80, [stars(5, 11), t(q, 13, INK,
                                                                    f"review_{i + 1}", 700)],
                         gap=6, f=WHITE, r=12, sh=DROP, rot=[-2, 1, -1, 2, -1, 1][i],
                         line=[2, ACCENT] if i == 1 else None))
    n = size(tall, 3, 2)
    rows = [row(size(tall, 520, 312), 84, cards[i:i + n], gap=12) for i in range(0, 6, n)]
    return root(tall, [heading("Loved by creators", tall),
                       col(size(tall, 520, 312), size(tall, 180, 280), rows, gap=12)])


def dot_globe(tall):
    s = size(tall, 200, 260)
    c = s / 2
    dots = []
    for lat in range(-75, 90, 15):
        r_ = math.cos(math.radians(lat)) * (c - 6)
        y = c + math.sin(math.radians(lat)) * (c - 6)
        n = max(1, int(r_ / 9))
        for k in range(-n, n + 1):
            x = c + k * 9
            if abs(x - c) <= r_:
                dots.append(f"M{x - 1.6:.1f} {y - 1.6:.1f}h3.2v3.2h-3.2Z")
    globe = layer(s, s, [path("".join(dots), s, s, fill="#FFFFFF66", at=(0, 0)),
                         at(dot(14, ACCENT), c * 0.55, c * 0.7),
                         at(dot(14, ACCENT), c * 1.3, c * 0.9),
                         at(dot(14, ACCENT), c * 0.9, c * 1.35)])
    words = col(size(tall, 250, 312), 110, [t("120", 54, WHITE, "count", 900),
                                            sub("countries use it every day", tall, "label")],
                gap=4, align="center" if tall else "flex-start")
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 230, 440), [globe, words],
                            gap=30)])


def us_vs_them(tall):
    rows = [row(size(tall, 440, 312), 34, [
        t(label, 14, WHITE, f"row_{i + 1}", 600, w=size(tall, 200, 150)),
        row(size(tall, 100, 70), 30, [icon("check", 18, GOOD)], f=ACCENT + "22", r=8),
        row(size(tall, 100, 70), 30, [icon("x" if not them else "check", 18,
                                           BAD if not them else MUTED)])],
        justify="space-between")
        for i, (label, them) in enumerate([("Auto captions", False), ("One-click export", True),
                                           ("Brand kits", False), ("Team review", False)])]
    top = row(size(tall, 440, 312), 30, [box(size(tall, 200, 150), 28),
                                         chip("US", ACCENT, WHITE, w=size(tall, 100, 70), h=28),
                                         chip("THEM", PANEL_2, MUTED, w=size(tall, 100, 70),
                                              h=28)],
              justify="space-between")
    return root(tall, [panel(size(tall, 480, 312), size(tall, 230, 250), [top] + rows, gap=6,
                             pad=(16, 20, 16, 20))])


def trust_shield(tall):
    badges = row(size(tall, 300, 300), 30, [chip(b, PANEL_2, SOFT, h=28, sz=12)
                                           for b in ("SOC 2", "GDPR", "SSO")], gap=8)
    return root(tall, [row(100, 100, [icon("shield-check", 52, WHITE)], f=ACCENT, r=50,
                           sh=GLOW),
                       heading("Your footage stays yours", tall, 26), badges], gap=14)


def colour_block_stats(tall):
    blocks = []
    for i, (value, label, f) in enumerate([("3x", "faster edits", ACCENT),
                                           ("40%", "more views", "#8B5CF6"),
                                           ("10k", "teams", "#F97316")]):
        blocks.append(col(size(tall, 160, 312), size(tall, 200, 140), [
            t(value, 44, WHITE, f"value_{i + 1}", 900),
            t(label, 14, "#FFFFFFCC", f"label_{i + 1}", 600)], gap=4, f=f, r=16))
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 220, 460), blocks, gap=14)])


def pricing_spotlight(tall):
    def plan(name, price, lit, i):
        return col(size(tall, 150, 300), size(tall, 200 if lit else 170, 150 if lit else 110), [
            t(name, 14, WHITE if lit else MUTED, f"plan_{i}", 700),
            t(price, 32, WHITE, f"price_{i}", 900),
            chip("Most popular", WHITE, ACCENT) if lit else t("per month", 11, MUTED, None, 500)],
            gap=6, f=ACCENT if lit else PANEL, r=16, line=None if lit else LINE,
            sh=GLOW if lit else None)
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 220, 450),
                            [plan("Starter", "$0", False, 1), plan("Pro", "$12", True, 2),
                             plan("Team", "$29", False, 3)], gap=14, align="center")])


# ---- local ----

def street_map(w, h, pins=(), ring=None):
    streets = "".join(f"M0 {y}H{w}" for y in range(30, int(h), 46)) + \
        "".join(f"M{x} 0V{h}" for x in range(40, int(w), 58)) + f"M0 {h * 0.8}L{w} {h * 0.2}"
    kids = [path(streets, w, h, stroke="#FFFFFF1F", sw=3, at=(0, 0))]
    if pins and not ring:
        # The way to the first pin, in the accent.
        x, y = pins[0]
        kids.append(path(f"M{w * 0.08:.0f} {h * 0.92:.0f}L{w * 0.08:.0f} {y:.0f}L{x:.0f} {y:.0f}",
                         w, h, stroke=ACCENT, sw=4, at=(0, 0)))
    if ring:
        cx, cy, r_ = ring
        kids.append(path(circle_path(cx, cy, r_), w, h, fill=ACCENT + "33", at=(0, 0)))
        kids.append(path(circle_path(cx, cy, r_), w, h, stroke=ACCENT, sw=2, at=(0, 0)))
    for x, y in pins:
        kids.append(at(icon("map-pin", 34, ACCENT), x - 17, y - 34))
    return layer(w, h, kids, f="#161922", r=14, line=LINE)


def map_pin_drop(tall):
    w, h = size(tall, 360, 312), size(tall, 240, 300)
    card = col(size(tall, 170, 312), 90, [t("Visit our studio", 16, WHITE, "heading", 800),
                                          t("12 Market Street", 13, MUTED, "address", 500),
                                          chip("Open today", GOOD)], gap=6,
               align="flex-start", f=PANEL_2, r=12, pad=(12, 14, 12, 14), line=LINE)
    return root(tall, [flow(tall, size(tall, 550, 312), size(tall, 250, 420),
                            [street_map(w, h, [(w * 0.55, h * 0.55)]), card], gap=14)])


def locations_map(tall):
    w, h = size(tall, 300, 312), size(tall, 240, 240)
    pins = [(w * 0.3, h * 0.4), (w * 0.65, h * 0.3), (w * 0.55, h * 0.75)]
    rows = [row(size(tall, 200, 312), 30, [icon("map-pin", 16, ACCENT),
                                           t(name, 14, WHITE, f"location_{i + 1}", 600)],
                justify="flex-start", gap=8)
            for i, name in enumerate(["Downtown", "Riverside", "Old Town"])]
    return root(tall, [flow(tall, size(tall, 536, 312), size(tall, 250, 380), [
        street_map(w, h, pins), col(size(tall, 210, 312), 130,
                                    [heading("Three places to find us", tall, 20)] + rows,
                                    gap=6, align="flex-start")], gap=20)])


def service_area(tall):
    w, h = size(tall, 380, 312), size(tall, 210, 300)
    return root(tall, [street_map(w, h, [(w / 2, h / 2)], ring=(w / 2, h / 2, min(w, h) * 0.38)),
                       heading("We come to you within 25 km", tall, 20)], gap=12)


def opening_hours(tall):
    days = [("Mon – Fri", "8:00 – 18:00", True), ("Saturday", "9:00 – 14:00", False),
            ("Sunday", "Closed", False)]
    rows = [row(size(tall, 320, 280), 34, [t(d, 14, WHITE, f"days_{i + 1}", 600),
                                           t(hrs, 14, ACCENT if now else SOFT,
                                             f"hours_{i + 1}", 700)],
                justify="space-between", pad=(0, 10, 0, 10), f=ACCENT + "1A" if now else None,
                r=8)
            for i, (d, hrs, now) in enumerate(days)]
    top = row(size(tall, 320, 280), 30, [row(160, 30, [icon("clock", 18, ACCENT),
                                                       t("Opening hours", 17, WHITE, "heading",
                                                         800)], gap=8, justify="flex-start"),
                                         chip("OPEN NOW", GOOD)], justify="space-between")
    return root(tall, [panel(size(tall, 360, 312), size(tall, 200, 220), [top] + rows, gap=6,
                             pad=(16, 18, 16, 18), sh=DROP)])


def book_a_call(tall):
    cells = []
    for r_ in range(4):
        cells.append(row(7 * 30, 26, [row(26, 26, [t(str(r_ * 7 + c + 1), 11,
                                                     WHITE if r_ * 7 + c == 11 else SOFT, None,
                                                     600)],
                                          f=ACCENT if r_ * 7 + c == 11 else None, r=13)
                                      for c in range(7)], gap=4))
    calendar = panel(240, 170, [t("March", 14, WHITE, "month", 800)] + cells, gap=4)
    slots = col(150, 170, [row(150, 36, [t(s, 13, WHITE if i == 1 else SOFT, f"slot_{i + 1}",
                                           700)],
                               f=ACCENT if i == 1 else PANEL_2, r=8, line=LINE)
                           for i, s in enumerate(["10:00", "11:30", "15:00"])] +
                [button("Book a call", 150, 36, sz=13)], gap=8)
    return root(tall, [flow(tall, size(tall, 420, 312), size(tall, 180, 380), [calendar, slots],
                            gap=16, align="center")])


def qr(size_, seed=7):
    cell = size_ / 21
    d = []
    for y in range(21):
        for x in range(21):
            finder = (x < 7 and y < 7) or (x > 13 and y < 7) or (x < 7 and y > 13)
            if finder:
                on = x in (0, 6, 14, 20) or y in (0, 6, 14, 20) or (
                    (2 <= x % 14 <= 4 or 16 <= x <= 18) and (2 <= y % 14 <= 4 or 16 <= y <= 18))
            else:
                on = (x * 7 + y * 13 + x * y * seed) % 5 < 2
            if on:
                d.append(f"M{x * cell:.1f} {y * cell:.1f}h{cell:.1f}v{cell:.1f}h-{cell:.1f}Z")
    return box(size_ + 20, size_ + 20, [path("".join(d), size_, size_, fill=INK, at=(10, 10))],
               f=WHITE, r=12, line=[3, ACCENT])


def contact_qr(tall):
    rows = [row(220, 28, [icon(name, 16, ACCENT), t(words, 14, WHITE, f"contact_{i + 1}", 600)],
                justify="flex-start", gap=8)
            for i, (name, words) in enumerate([("phone", "+1 555 0134"),
                                               ("mail", "hello@quill.video"),
                                               ("globe", "quill.video")])]
    words = col(230, 150, [heading("Scan to get in touch", tall, 20)] + rows, gap=6,
                align="center" if tall else "flex-start")
    return root(tall, [flow(tall, size(tall, 480, 312), size(tall, 190, 420),
                            [qr(size(tall, 150, 180)), words], gap=26)])


# (design, group, name, use_when, tags, builder)
SCENES = [
    ("stepped_cards", "SaaS · Product", "Stepped cards",
     "Three cards step up one after another: a how-it-works in three steps.",
     ["steps", "how it works"], stepped_cards),
    ("command_palette", "SaaS · Product", "Command palette",
     "A command palette opens with its first result picked: keyboard-first products.",
     ["command", "search", "keyboard"], command_palette),
    ("word_swap_headline", "SaaS · Hook & Problem", "Word swap headline",
     "A headline whose last word sits in a bright block: the promise in one line.",
     ["headline", "hook"], word_swap_headline),
    ("integrations_hub", "SaaS · Product", "Integrations hub",
     "App tiles wired to the product in the middle: it works with everything.",
     ["integrations", "apps"], integrations_hub),
    ("workflow_builder", "SaaS · Product", "Workflow builder",
     "Three steps of an automation joined by arrows.", ["automation", "workflow"],
     workflow_builder),
    ("generating_state", "SaaS · Product", "Generating state",
     "A card that shows the product at work: a status, a bar filling, lines to come.",
     ["ai", "loading", "progress"], generating_state),
    ("product_window_click", "SaaS · Product", "Product window click",
     "An app window with a pointer on its button: show where to click.",
     ["window", "click", "demo"], product_window_click),
    ("testimonial", "SaaS · Proof", "Testimonial",
     "A customer's words on a card with their name, role and five stars.",
     ["quote", "review", "proof"], testimonial),
    ("feature_toggles", "SaaS · Product", "Feature toggles",
     "Switches for the features, two on and one off.", ["settings", "toggles"],
     feature_toggles),
    ("question_hook", "SaaS · Hook & Problem", "Question hook",
     "A big question to open on: name the viewer's problem.", ["question", "hook"],
     question_hook),
    ("chapter_card", "SaaS · Hook & Problem", "Chapter card",
     "A chapter number, its title and a line: between the parts of a video.",
     ["chapter", "section"], chapter_card),
    ("tab_chaos", "SaaS · Hook & Problem", "Tab chaos",
     "Browser tabs piled every which way with a count: too many tools.",
     ["problem", "tabs", "chaos"], tab_chaos),
    ("spreadsheet_hell", "SaaS · Hook & Problem", "Spreadsheet hell",
     "A grid of cells with errors in red: the old way of keeping track.",
     ["problem", "spreadsheet"], spreadsheet_hell),
    ("error_popup_cascade", "SaaS · Hook & Problem", "Error popup cascade",
     "Error dialogs cascade one over another: what the viewer puts up with today.",
     ["problem", "errors"], error_popup_cascade),
    ("inbox_overload", "SaaS · Hook & Problem", "Inbox overload",
     "An inbox with thousands unread: the problem of too many messages.",
     ["problem", "email"], inbox_overload),
    ("time_lost_ring", "SaaS · Hook & Problem", "Time lost ring",
     "A ring fills to the hours lost each week beside the words.",
     ["problem", "time", "stat"], time_lost_ring),
    ("old_way_new_way", "SaaS · Hook & Problem", "Old way, new way",
     "Two lists side by side: the old way crossed out, the new way ticked.",
     ["compare", "before and after"], old_way_new_way),
    ("tool_sprawl_receipt", "SaaS · Hook & Problem", "Tool sprawl receipt",
     "A receipt of monthly tools and their total: what the product replaces.",
     ["problem", "price", "tools"], tool_sprawl_receipt),
    ("introducing", "SaaS · Launch", "Introducing",
     "A small kicker and the product's name, underlined: a launch opener.",
     ["launch", "title"], introducing),
    ("logo_burst", "SaaS · Launch", "Logo burst",
     "The product's mark with rays bursting round it and its name.", ["launch", "logo"],
     logo_burst),
    ("launch_countdown", "SaaS · Launch", "Launch countdown",
     "Days, hours and minutes to the launch on three tiles.", ["launch", "countdown"],
     launch_countdown),
    ("tape_cross", "SaaS · Launch", "Tape cross",
     "Two tapes cross the frame with the news on them: now live.", ["launch", "tape"],
     tape_cross),
    ("launch_leaderboard", "SaaS · Launch", "Launch leaderboard",
     "A ranking of the day's products with yours on top.", ["launch", "ranking", "proof"],
     launch_leaderboard),
    ("waitlist_counter", "SaaS · Launch", "Waitlist counter",
     "The number of people waiting, faces and a button to join them.",
     ["launch", "waitlist", "count"], waitlist_counter),
    ("what_s_new", "SaaS · Launch", "What's new",
     "A changelog card: new, improved and fixed, one line each.", ["changelog", "update"],
     what_s_new),
    ("big_cta_click", "SaaS · Launch", "Big button click",
     "One big button with the pointer on it: the call to act at the end.",
     ["cta", "button", "click"], big_cta_click),
    ("spotlight_focus", "SaaS · Product", "Spotlight focus",
     "A grid of dimmed features with one lit: the feature that matters.",
     ["feature", "focus"], spotlight_focus),
    ("feature_mosaic", "SaaS · Product", "Feature mosaic",
     "Features in a bento grid of tiles, the main one in the accent.", ["features", "bento"],
     feature_mosaic),
    ("kanban_drag", "SaaS · Product", "Kanban drag",
     "A task board with one card lifted as it is dragged.", ["kanban", "tasks"], kanban_drag),
    ("drag_drop_upload", "SaaS · Product", "Drag and drop upload",
     "A drop zone with a file on its way in.", ["upload", "files"], drag_drop_upload),
    ("cross_device", "SaaS · Product", "Cross device",
     "A laptop and a phone showing the same screen.", ["devices", "sync"], cross_device),
    ("ai_rewrite_toolbar", "SaaS · Product", "AI rewrite toolbar",
     "A selected line of text with a toolbar of rewrites over it.", ["ai", "writing"],
     ai_rewrite_toolbar),
    ("agent_steps", "SaaS · Product", "Agent steps",
     "An assistant's steps ticking off one by one, the last still running.",
     ["ai", "agent", "steps"], agent_steps),
    ("voice_orb", "SaaS · Product", "Voice orb",
     "A glowing orb that listens: voice products.", ["ai", "voice"], voice_orb),
    ("many_to_one", "SaaS · Product", "Many to one",
     "Many kinds of input flow into one product.", ["all in one", "merge"], many_to_one),
    ("terminal_deploy", "SaaS · Product", "Terminal deploy",
     "A terminal runs the deploy and prints where it went live.", ["developer", "terminal"],
     terminal_deploy),
    ("prompt_to_output", "SaaS · Product", "Prompt to output",
     "A prompt, an arrow and what it made.", ["ai", "prompt", "result"], prompt_to_output),
    ("logo_wall", "SaaS · Proof", "Logo wall",
     "The names of customers in a wall of tiles.", ["customers", "logos", "proof"], logo_wall),
    ("review_wall", "SaaS · Proof", "Review wall",
     "Short reviews with stars on scattered cards.", ["reviews", "proof"], review_wall),
    ("dot_globe", "SaaS · Proof", "Dot globe",
     "A globe of dots with pins and the count of countries.", ["global", "stat"], dot_globe),
    ("us_vs_them", "SaaS · Proof", "Us vs them",
     "A comparison table: ticks for you, crosses for the other one.", ["compare", "table"],
     us_vs_them),
    ("trust_shield", "SaaS · Proof", "Trust shield",
     "A shield, a promise and the badges that back it.", ["security", "trust"], trust_shield),
    ("colour_block_stats", "SaaS · Proof", "Colour block stats",
     "Three numbers on three colour blocks.", ["stats", "numbers"], colour_block_stats),
    ("pricing_spotlight", "SaaS · Proof", "Pricing spotlight",
     "Three plans with the middle one raised and lit.", ["pricing", "plans"],
     pricing_spotlight),
    ("roadmap_timeline", "SaaS · Product", "Roadmap timeline",
     "Milestones along a line, the current one lit.", ["roadmap", "timeline"],
     roadmap_timeline),
    ("success_confetti", "SaaS · Launch", "Success confetti",
     "A big tick and confetti: it worked.", ["success", "celebrate"], None),
    ("map_pin_drop", "SaaS · Local", "Map pin drop",
     "A pin on a street map beside the address card.", ["map", "address"], map_pin_drop),
    ("locations_map", "SaaS · Local", "Locations map",
     "A map with a pin for each place and their names.", ["map", "locations"], locations_map),
    ("service_area", "SaaS · Local", "Service area",
     "The circle a business serves around its pin.", ["map", "service area"], service_area),
    ("opening_hours", "SaaS · Local", "Opening hours",
     "The week's hours with today lit and an open sign.", ["hours", "local"], opening_hours),
    ("book_a_call", "SaaS · Local", "Book a call",
     "A calendar with a day picked, times and a button.", ["booking", "calendar"],
     book_a_call),
    ("contact_qr", "SaaS · Local", "Contact QR",
     "A code to scan beside the phone, mail and site.", ["qr", "contact"], contact_qr),
]


def success_confetti(tall):
    w, h = size(tall, 420, 312), size(tall, 240, 360)
    colours = ["#F43F5E", WARM, GOOD, ACCENT, "#A855F7"]
    bits = []
    for i in range(18):
        a = i * 2.4
        x = w / 2 + math.cos(a) * (w * 0.42) * ((i % 3) + 2) / 4
        y = h / 2 + math.sin(a) * (h * 0.42) * ((i % 3) + 2) / 4
        bits.append(path(f"M{x:.0f} {y:.0f}l10 4-4 10z", w, h, fill=colours[i % 5], at=(0, 0)))
    middle = col(w, h, [row(90, 90, [icon("check", 48, WHITE)], f=ACCENT, r=45, sh=GLOW),
                        t("Payment received", 22, WHITE, "heading", 800),
                        t("Welcome aboard!", 14, MUTED, "subheading", 500)], gap=10)
    return root(tall, [layer(w, h, bits + [at(middle, 0, 0)])])


SCENES = [s if s[5] else s[:5] + (success_confetti,) for s in SCENES]


def designs():
    out = {}
    for key, _, _, _, _, build in SCENES:
        out[key] = {"accent": ACCENT, "kind": "scene", "tall": build(True),
                    "title": WHITE, "title_size": TITLE_SIZE, "wide": build(False)}
    return out
