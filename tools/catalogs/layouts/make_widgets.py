#!/usr/bin/env python3
"""Makes the widget designs of the comment, audio-card and small-element catalogues and the
before-and-after layouts (libs/qm-core/catalog/data/layouts/comment_overlay_styles.json,
audio_player_styles.json, ticker_styles.json, twin_layouts.json): each a few widget nodes
placed on the catalogue's board. Designs drawn by hand in the files are kept as they are; the
made ones are replaced.

Comments lie on a 360 x 640 board, audio cards on 640 x 360 (h) and 360 x 640 (v), small
elements on 472 x 266, before-and-after boards on 640 x 360 (wide) and 360 x 640 (tall). Each
design's main colour is ACCENT, the colour the recipes replace with the call's accent.

  make_widgets.py FOLDER          rewrites the four files in FOLDER
  make_widgets.py --check FOLDER  fails when a file differs from what it makes
"""

import json
import pathlib
import sys

ACCENT = "#2F6BFF"
WHITE = "#FFFFFF"
INK = "#14151A"
GREY = "#5B6170"
MUTED = "#A4A9B6"
DARK = "#15161C"
RED = "#E5484D"
HANDLE = "@maya.codes"
COMMENT = "How did you make the captions pop like that?"

ICON_SET = pathlib.Path(__file__).resolve().parents[3] / "libs" / "qm-core" / "catalog" / \
    "data" / "icons" / "icons.json"
ICONS = set(json.loads(ICON_SET.read_text())["icons"])


# ---- nodes ----

def T(tx, sz, c=WHITE, wt=600, field=None, mw=None, lines=None, fn="Inter", time=None):
    node = {"c": c, "fn": fn, "k": "t", "sz": sz, "tx": tx, "wt": wt}
    if field:
        node["field"] = field
    if mw:
        node["mw"] = mw
    if lines:
        node["lines"] = lines
    if time:
        node["time"] = time
    return node


def B(kids, row=False, gap=0, pad=(0, 0, 0, 0), cross="s", w=None, h=None, f=None, r=0, sh=0,
      bw=0, bc=None, between=0, live=0, grow=None, pct=None, of=0):
    node = {"cross": cross, "gap": gap, "k": "b", "kids": list(kids), "pad": list(pad),
            "row": row}
    for key, value in (("w", w), ("h", h), ("f", f), ("bc", bc), ("grow", grow), ("pct", pct)):
        if value is not None:
            node[key] = value
    for key, value in (("r", r), ("sh", sh), ("bw", bw), ("between", between), ("live", live),
                       ("of", of)):
        if value:
            node[key] = value
    return node


def IC(name, size, c=WHITE):
    if name not in ICONS:
        raise SystemExit(f"the icon set has no icon {name}")
    return {"c": c, "k": "ic", "name": name, "size": size}


def AV(size, n=0, r=None):
    return {"h": size, "k": "i", "n": n, "r": float(size / 2 if r is None else r), "w": size}


def G(gen, w, h, n=1, c=WHITE, a=ACCENT):
    return {"a": a, "c": c, "gen": gen, "h": h, "k": "g", "n": n, "w": w}


def L(w, h, kids, f=None, r=0, bw=0, bc=None):
    node = {"bw": bw, "h": h, "k": "l", "kids": [{"n": n, "x": x, "y": y} for x, y, n in kids],
            "r": r, "w": w}
    if f:
        node["f"] = f
    if bc:
        node["bc"] = bc
    return node


def root(node, x, y, w, h, rot=0):
    return {"h": h, "node": node, "rot": rot, "w": w, "x": x, "y": y}


def style(kind, roots, bg=None, backdrop=0, wall=()):
    out = {"bg": bg, "kind": kind, "roots": roots, "wall": list(wall)}
    if backdrop:
        out["backdrop"] = 1
    return out


def badge(tx, f=ACCENT, c=WHITE, sz=10, field=None, icon=None):
    kids = ([IC(icon, sz + 2, c)] if icon else []) + [T(tx, sz, c, 800, field)]
    return B(kids, row=True, gap=4, pad=(3, 8, 3, 8), cross="c", f=f, r=10)


def comment_card(handle=HANDLE, comment=COMMENT, dark=False, n=0, extra=(), top=(), fields=("handle", "comment"), mw=220, w=None):
    ink, soft = (WHITE, MUTED) if dark else (INK, GREY)
    words = B(list(top) + [T(handle, 12, soft, 700, fields[0]),
                           T(comment, 15, ink, 600, fields[1], mw=mw, lines=3)] + list(extra),
              gap=3)
    return B([AV(36, n), words], row=True, gap=10, pad=(10, 14, 10, 14), cross="c",
             f="#1C1D22" if dark else WHITE, r=16, sh=1, w=w)


# ---- comments (360 x 640) ----

def reply_chip():
    return B([IC("corner-down-right", 12, ACCENT), T("Reply", 11, ACCENT, 800)], row=True,
             gap=4, cross="c")


COMMENTS = {
    "dark_bubble": lambda: style("rise", [root(comment_card(dark=True), 180, 470, 300, 84)]),
    "quote_bar": lambda: style("rise", [root(B([
        B([], w=4, h=64, f=ACCENT, r=2),
        B([T(HANDLE, 12, "#FFFFFFCC", 700, "handle"),
           T(COMMENT, 16, WHITE, 700, "comment", mw=240, lines=3)], gap=4)],
        row=True, gap=12, cross="s"), 180, 470, 290, 70)]),
    "full_comment_card": lambda: style("rise", [root(B([
        B([AV(32), B([T(HANDLE, 12, INK, 800, "handle"), T("2 h ago", 11, GREY, 500)], gap=1)],
          row=True, gap=8, cross="c"),
        T(COMMENT, 15, INK, 600, "comment", mw=250, lines=3),
        B([IC("heart", 14, RED), T("1.2K", 12, GREY, 700, "likes"), reply_chip()], row=True,
          gap=8, cross="c")], gap=8, pad=(14, 16, 14, 16), f=WHITE, r=18, sh=1), 180, 450,
        290, 140)]),
    "thread_reply": lambda: style("rise", [
        root(comment_card(), 180, 400, 300, 84),
        root(B([B([], w=2, h=60, f="#FFFFFF66"), comment_card(
            "@quillmont", "Auto captions, then the pop preset. Two clicks!", n=1,
            top=[badge("CREATOR")], fields=("reply_handle", "reply"), mw=180)], row=True,
            gap=14, cross="c"), 200, 500, 280, 100)]),
    "question_sticker": lambda: style("rise", [root(B([
        B([T("Ask me anything", 14, WHITE, 800, "title")], pad=(10, 14, 10, 14), cross="c",
          f=ACCENT, r=0),
        B([T(COMMENT, 17, INK, 700, "comment", mw=230, lines=3)], pad=(14, 16, 16, 16),
          cross="c")], gap=0, cross="c", f=WHITE, r=18, sh=1, w=260), 180, 320, 260, 140)]),
    "pinned_comment": lambda: style("rise", [root(comment_card(top=[
        B([IC("pin", 11, GREY), T("Pinned by the creator", 10, GREY, 700)], row=True, gap=4,
          cross="c")]), 180, 470, 300, 100)]),
    "top_comment": lambda: style("rise", [
        root(badge("TOP COMMENT", icon="trophy", sz=11), 180, 405, 130, 24),
        root(comment_card(), 180, 470, 300, 84)]),
    "tilted_screenshot": lambda: style("tilt", [root(comment_card(), 180, 330, 300, 84,
                                                     rot=-5)]),
    "comment_stack": lambda: style("stack", [
        root(comment_card("@sam.edits", "Saving this for my next video", n=1,
                          fields=("handle_2", "comment_2")), 180, 300, 300, 84),
        root(comment_card(), 180, 400, 300, 84),
        root(comment_card("@jo_makes", "Tutorial please!", n=2,
                          fields=("handle_3", "comment_3")), 180, 500, 300, 84)]),
    "hot_take": lambda: style("rise", [root(B([
        B([IC("flame", 16, "#F97316"), T("HOT TAKE", 13, "#F97316", 900)], row=True, gap=6,
          cross="c"),
        T("Captions matter more than the camera.", 20, WHITE, 800, "comment", mw=260,
          lines=3),
        T(HANDLE, 12, MUTED, 700, "handle")], gap=8, pad=(16, 18, 16, 18), f="#1C1D22",
        r=18, sh=1, bw=2, bc=ACCENT), 180, 330, 300, 150)]),
    "big_quote": lambda: style("rise", [root(B([
        T("“", 72, ACCENT, 900, None, fn="Playfair Display"),
        T(COMMENT, 22, WHITE, 800, "comment", mw=280, lines=4),
        T("— " + HANDLE, 13, MUTED, 700, "handle")], gap=4, cross="c"), 180, 320, 300, 220)],
        bg="#0E0F14"),
    "keyword_highlight": lambda: style("rise", [root(B([
        T(HANDLE, 12, GREY, 700, "handle"),
        B([T("Comment", 18, INK, 800), B([T("GUIDE", 18, WHITE, 900, "keyword")],
                                        pad=(2, 8, 2, 8), f=ACCENT, r=6),
           T("for the link", 18, INK, 800)], row=True, gap=6, cross="c")],
        gap=6, pad=(14, 16, 14, 16), f=WHITE, r=16, sh=1), 180, 470, 300, 84)]),
    "reply_field": lambda: style("type", [
        root(comment_card(), 180, 420, 300, 84),
        root(B([AV(28, 1), T("Reply to " + HANDLE + "…", 13, GREY, 500, "reply"),
                IC("send", 16, ACCENT)], row=True, gap=10, pad=(8, 12, 8, 12), cross="c",
               f=WHITE, r=22, sh=1, between=1, w=300), 180, 510, 300, 44)]),
    "comment_panel": lambda: style("rise", [root(B([
        B([T("Comments", 15, INK, 800, "title"), T("248", 13, GREY, 700, "count")], row=True,
          gap=6, cross="c"),
        B([AV(28), B([T(HANDLE, 11, GREY, 700, "handle"),
                      T(COMMENT, 13, INK, 600, "comment", mw=220, lines=2)], gap=1)],
          row=True, gap=8, cross="s"),
        B([AV(28, 1), B([T("@sam.edits", 11, GREY, 700, "handle_2"),
                         T("Saving this for later", 13, INK, 600, "comment_2", mw=220,
                           lines=2)], gap=1)], row=True, gap=8, cross="s"),
        B([AV(28, 2), B([T("@jo_makes", 11, GREY, 700, "handle_3"),
                         T("Tutorial please!", 13, INK, 600, "comment_3", mw=220, lines=2)],
                        gap=1)], row=True, gap=8, cross="s")],
        gap=12, pad=(16, 16, 16, 16), f=WHITE, r=18, sh=1, w=300), 180, 440, 300, 240)]),
    "comment_of_the_week": lambda: style("rise", [
        root(B([IC("award", 30, WHITE), T("COMMENT OF THE WEEK", 14, WHITE, 900, "title")],
               gap=4, pad=(12, 16, 12, 16), cross="c", f=ACCENT, r=14, sh=1), 180, 360, 220,
             80),
        root(comment_card(), 180, 470, 300, 84)]),
    "you_all_asked": lambda: style("rise", [
        root(T("You all asked,", 30, WHITE, 900, "heading"), 180, 380, 300, 40),
        root(comment_card(), 180, 470, 300, 84)]),
    "reply_series": lambda: style("rise", [
        root(badge("REPLY 1 / 3", sz=11, field="part"), 180, 410, 100, 24),
        root(comment_card(), 180, 470, 300, 84)]),
}


# ---- audio cards (640 x 360 and 360 x 640) ----

def times():
    return B([T("0:00", 11, MUTED, 600, time="cur"), T("0:00", 11, MUTED, 600, time="total")],
             row=True, between=1, w=260)


def progress(w=260):
    return B([B([], h=4, f=ACCENT, r=2, grow="time", pct="progress", of=w)], h=4,
             f="#FFFFFF26", r=2, w=w)


def card(kids, row=False, w=None, pad=16, f=DARK, cross="s", gap=14):
    return B(kids, row=row, gap=gap, pad=(pad, pad, pad, pad), cross=cross, f=f, r=18, sh=1,
             w=w)


def both(make):
    """An audio card for each board: the landscape one centred on 640 x 360, the portrait one
    on 360 x 640."""
    def made():
        h_node, h_size = make(False)
        v_node, v_size = make(True)
        return {"h": style("rise", [root(h_node, 320, 180, *h_size)]),
                "v": style("rise", [root(v_node, 180, 320, *v_size)])}
    return made


def play_button(size=44):
    return B([IC("play", size // 2, WHITE)], cross="c", pad=(size // 4,) * 4, f=ACCENT,
             r=size / 2)


def waveform_player(tall):
    wave = G("audio_wave", 220 if tall else 300, 40, 1)
    body = [play_button(), B([T("Episode 12", 15, WHITE, 800, "title"), wave, times()], gap=6)]
    return card(body, row=not tall, cross="c"), ((300, 200) if tall else (400, 110))


def now_playing(tall):
    art = B([IC("disc-3", 40, WHITE)], cross="c", pad=(20, 20, 20, 20), f=ACCENT, r=12)
    words = B([T("NOW PLAYING", 10, MUTED, 800), T("Late Night Drive", 18, WHITE, 800, "track"),
               T("The Midnight Crew", 13, MUTED, 500, "artist"), progress(200), times()],
              gap=5)
    return card([art, words], row=not tall, cross="c"), ((280, 300) if tall else (400, 140))


def audiogram(tall):
    kids = [B([AV(56), B([T("The Build Log", 18, WHITE, 800, "show"),
                         T("Ep. 42 · Shipping on Fridays", 12, MUTED, 500, "episode")], gap=3)],
              row=True, gap=12, cross="c"),
            G("audio_wave", 260 if tall else 360, 70, 2), progress(260 if tall else 360)]
    return card(kids, gap=16), ((300, 240) if tall else (400, 210))


def radial_visualizer(tall):
    ring = L(180, 180, [(0, 0, G("audio_ring", 180, 180, 1)), (50, 50, AV(80))])
    words = B([T("Maya Lindqvist", 18, WHITE, 800, "name"), T("Live now", 12, MUTED, 600,
                                                               "detail")], gap=3, cross="c")
    return B([ring, words], gap=12, cross="c"), ((220, 260) if tall else (220, 260))


def speaker_grid(tall):
    def speaker(n, name, lit):
        return B([AV(64, n), T(name, 12, WHITE, 700, f"speaker_{n + 1}")], gap=6, cross="c",
                 pad=(10, 10, 10, 10), f="#FFFFFF0F", r=14, bw=2 if lit else 0,
                 bc=ACCENT if lit else None)
    rows = [B([speaker(0, "Maya", True), speaker(1, "Sam", False)], row=True, gap=10),
            B([speaker(2, "Jo", False), speaker(3, "Ari", False)], row=True, gap=10)]
    return card(rows, gap=10, cross="c"), (220, 260)


def two_way_call(tall):
    def side(n, name):
        return B([AV(72, n), T(name, 14, WHITE, 800, f"name_{n + 1}"),
                  G("audio_meter", 60, 16, 1)], gap=6, cross="c")
    link = IC("phone", 22, ACCENT)
    body = [side(0, "Maya"), link, side(1, "Sam")]
    return card(body, row=not tall, cross="c", gap=24), ((200, 340) if tall else (380, 170))


def stage_audience(tall):
    listeners = B([AV(28, n) for n in range(1, 6)], row=True, gap=6)
    body = [B([badge("LIVE", RED), T("1.4K listening", 12, MUTED, 600, "count")], row=True,
              gap=8, cross="c"),
            AV(90), T("Maya on stage", 18, WHITE, 800, "name"), listeners]
    return card(body, cross="c", gap=10), (260, 260)


def on_air_lower_third(tall):
    body = [badge("ON AIR", RED, sz=12), B([T("The Build Log", 16, WHITE, 800, "show"),
                                            T("with Maya Lindqvist", 12, MUTED, 500, "host")],
                                           gap=2),
            G("audio_meter", 60, 18, 1)]
    node = B(body, row=True, gap=14, pad=(12, 16, 12, 16), cross="c", f=DARK, r=14, sh=1)
    return node, ((320, 70) if tall else (420, 70))


def live_transcript(tall):
    lines = [T("So we started with the captions,", 15, MUTED, 600, "line_1", mw=260),
             T("and that changed everything.", 17, WHITE, 800, "line_2", mw=260),
             T("Views doubled in a week.", 15, MUTED, 600, "line_3", mw=260)]
    body = [B([IC("captions", 16, ACCENT), T("LIVE TRANSCRIPT", 11, ACCENT, 800)], row=True,
              gap=6, cross="c")] + lines
    return card(body, gap=8), (300, 170)


def caller_on_line(tall):
    body = [B([IC("phone-call", 16, ACCENT), T("CALLER ON THE LINE", 11, ACCENT, 800)],
              row=True, gap=6, cross="c"),
            B([AV(48, 1), B([T("Sam from Leeds", 16, WHITE, 800, "caller"),
                             T("0:00", 12, MUTED, 600, time="cur")], gap=2),
               G("audio_meter", 50, 16, 1)], row=True, gap=12, cross="c")]
    return card(body, gap=10), (300, 120)


AUDIO = {
    "waveform_player": both(waveform_player),
    "now_playing": both(now_playing),
    "audiogram": both(audiogram),
    "radial_visualizer": both(radial_visualizer),
    "speaker_grid": both(speaker_grid),
    "two_way_call": both(two_way_call),
    "stage_audience": both(stage_audience),
    "on_air_lower_third": both(on_air_lower_third),
    "live_transcript": both(live_transcript),
    "caller_on_line": both(caller_on_line),
}


# ---- small elements (472 x 266) ----

def small(kind, node, x, y, w, h):
    return lambda: {"h": style(kind, [root(node, x, y, w, h)])}


TICKERS = {
    "chapter_progress": small("slide", B([
        T("Chapter 2 · Setting up", 13, WHITE, 800, "title"),
        B([B([], w=70, h=6, f=ACCENT, r=3), B([], w=70, h=6, f=ACCENT, r=3),
           B([], w=70, h=6, f="#FFFFFF40", r=3), B([], w=70, h=6, f="#FFFFFF40", r=3)],
          row=True, gap=6)], gap=8), 236, 230, 300, 40),
    "sound_on_prompt": small("rise", B([IC("volume-2", 18, WHITE),
                                        T("Sound on", 15, WHITE, 800, "label")], row=True,
                                       gap=8, pad=(8, 16, 8, 16), cross="c", f=ACCENT, r=20,
                                       sh=1), 236, 200, 150, 40),
    "logo_bug": small("rise", B([B([IC("zap", 14, WHITE)], pad=(5, 5, 5, 5), cross="c",
                                   f=ACCENT, r=8),
                                 T("quillmont", 13, WHITE, 800, "brand")], row=True, gap=6,
                                cross="c", pad=(5, 10, 5, 6), f="#00000066", r=12),
                        400, 30, 120, 34),
    "step_dots": small("rise", B([
        B([B([], w=8, h=8, f="#FFFFFF66", r=4), B([], w=24, h=8, f=ACCENT, r=4),
           B([], w=8, h=8, f="#FFFFFF66", r=4), B([], w=8, h=8, f="#FFFFFF66", r=4),
           B([], w=8, h=8, f="#FFFFFF66", r=4)], row=True, gap=6, cross="c"),
        T("Step 2 of 5", 12, WHITE, 700, "label")], row=True, gap=12, cross="c",
        pad=(8, 14, 8, 14), f="#00000080", r=16), 236, 230, 200, 34),
    "reaction_bar": small("rise", B([
        B([IC(name, 18, colour), T(count, 12, WHITE, 700, f"count_{i + 1}")], row=True, gap=4,
          cross="c")
        for i, (name, colour, count) in enumerate([("heart", RED, "2.1K"),
                                                   ("thumbs-up", ACCENT, "860"),
                                                   ("flame", "#F97316", "412"),
                                                   ("face-grinning", "#F5B301", "97")])],
        row=True, gap=14, pad=(8, 16, 8, 16), cross="c", f="#000000A6", r=20, sh=1),
        236, 220, 300, 40),
    "music_credit": small("slide", B([
        IC("list-music", 16, ACCENT),
        T("Late Night Drive", 13, WHITE, 800, "track"),
        T("The Midnight Crew", 12, "#FFFFFFB3", 500, "artist")], row=True, gap=8, cross="c",
        pad=(7, 12, 7, 12), f="#00000080", r=14), 130, 230, 240, 32),
}


# ---- before-and-after layouts ----

def tag_node(field, words):
    return B([T(words, 12, WHITE, 800, field)], row=True, pad=(4, 10, 4, 10), cross="c",
             f="#000000B3", r=13)


def node_layer(node, x, y, w, h, hold="cc"):
    return {"h": h, "hold": hold, "k": "n", "node": node, "w": w, "x": x, "y": y}


def slot(which, x, y, w, h, rot=0, r=14):
    layer = {"h": h, "k": "s", "r": r, "slot": which, "w": w, "x": x, "y": y}
    if rot:
        layer["rot"] = rot
    return layer


def heading_layer(x, y, words="Before & after", sz=22, field="heading"):
    return node_layer(B([T(words, sz, WHITE, 800, field)], cross="c"), x, y, 300, 40)


def twin_boards(place):
    """The four boards of a layout from `place(tall, horizontal)`, which returns its layers."""
    def board(tall, horizontal):
        return {"bg": "#101216", "layers": place(tall, horizontal)}
    return {"tall": {"horizontal": board(True, True), "vertical": board(True, False)},
            "wide": {"horizontal": board(False, True), "vertical": board(False, False)}}


def pair(tall, horizontal, cy, gap=20, scale=1.0):
    """Where the two clips go: side by side, or one over the other on a portrait board."""
    if tall:
        if horizontal:
            w, h = 300 * scale, 169 * scale
            return (180, cy - (h + gap) / 2, w, h), (180, cy + (h + gap) / 2, w, h)
        w, h = 150 * scale, 266 * scale
        return (180 - (w + gap) / 2, cy, w, h), (180 + (w + gap) / 2, cy, w, h)
    if horizontal:
        w, h = 270 * scale, 152 * scale
    else:
        w, h = 120 * scale, 213 * scale
    return (320 - (w + gap) / 2, cy, w, h), (320 + (w + gap) / 2, cy, w, h)


def title_clips(tall, horizontal):
    cx = 180 if tall else 320
    b, a = pair(tall, horizontal, 350 if tall else 200, 24, 0.9)
    out = [heading_layer(cx, 90 if tall else 40, "Same shot, new edit", 24),
           node_layer(B([T("Two clips, one story", 13, MUTED, 500, "subheading")], cross="c"),
                      cx, 125 if tall else 72, 300, 24),
           slot("before", *b), slot("after", *a)]
    for which, (x, y, w, h), words in (("before_tag", b, "BEFORE"), ("after_tag", a, "AFTER")):
        out.append(node_layer(B([T(words, 14, WHITE, 900, which)], cross="c"), x, y + h / 2 + 18,
                              120, 24))
    return out


def overlap(tall, horizontal):
    cx, cy = (180, 340) if tall else (320, 195)
    b, a = pair(tall, horizontal, cy, -40, 0.95)
    bx, by, bw, bh = b
    ax, ay, aw, ah = a
    return [heading_layer(cx, 80 if tall else 36),
            slot("before", bx - 10, by - 10, bw, bh, rot=-5),
            slot("after", ax + 10, ay + 10, aw, ah, rot=4),
            node_layer(tag_node("before_tag", "BEFORE"), bx - bw / 2 + 40, by - bh / 2 + 6, 90,
                       26, "tl"),
            node_layer(B([T("AFTER", 12, WHITE, 800, "after_tag")], row=True,
                         pad=(4, 10, 4, 10), cross="c", f=ACCENT, r=13),
                       ax + aw / 2 - 30, ay + ah / 2 - 2, 90, 26, "tl")]


def changes_list(w):
    rows = [B([IC("check", 14, ACCENT), T(words, 13, WHITE, 600, f"change_{i + 1}")], row=True,
              gap=8, cross="c")
            for i, words in enumerate(["Brighter colour", "Tighter cuts", "Captions added"])]
    return B([T("What changed", 15, WHITE, 800, "heading")] + rows, gap=8, pad=(12, 14, 12, 14),
             f="#FFFFFF0F", r=12, w=w)


def what_changed(tall, horizontal):
    if tall:
        b, a = pair(True, horizontal, 270, 16, 0.85)
        return [slot("before", *b), slot("after", *a),
                node_layer(tag_node("before_tag", "BEFORE"), b[0] - b[2] / 2 + 50,
                           b[1] - b[3] / 2 + 20, 90, 26, "tl"),
                node_layer(tag_node("after_tag", "AFTER"), a[0] - a[2] / 2 + 50,
                           a[1] - a[3] / 2 + 20, 90, 26, "tl"),
                node_layer(changes_list(280), 180, 530, 280, 130)]
    if horizontal:
        w, h = 200, 113
    else:
        w, h = 100, 178
    b = (90 + w / 2, 180, w, h) if horizontal else (80 + w / 2, 180, w, h)
    a = (b[0] + w + 16, 180, w, h)
    return [slot("before", *b), slot("after", *a),
            node_layer(tag_node("before_tag", "BEFORE"), b[0] - w / 2 + 50, 180 - h / 2 + 20,
                       90, 26, "tl"),
            node_layer(tag_node("after_tag", "AFTER"), a[0] - w / 2 + 50, 180 - h / 2 + 20, 90,
                       26, "tl"),
            node_layer(changes_list(170), a[0] + w / 2 + 100, 180, 170, 130)]


def results(tall, horizontal):
    cx = 180 if tall else 320
    b, a = pair(tall, horizontal, 300 if tall else 170, 20, 0.85)
    stat = B([T("+38%", 34, WHITE, 900, "result"), T("watch time", 12, "#FFFFFFCC", 700,
                                                     "result_label")],
             gap=0, pad=(8, 18, 8, 18), cross="c", f=ACCENT, r=14, sh=1)
    return [heading_layer(cx, 70 if tall else 30, "The results"),
            slot("before", *b), slot("after", *a),
            node_layer(tag_node("before_tag", "BEFORE"), b[0] - b[2] / 2 + 50,
                       b[1] - b[3] / 2 + 20, 90, 26, "tl"),
            node_layer(tag_node("after_tag", "AFTER"), a[0] - a[2] / 2 + 50,
                       a[1] - a[3] / 2 + 20, 90, 26, "tl"),
            node_layer(stat, cx, 560 if tall else 318, 150, 70)]


TWINS = {"title_clips": lambda: twin_boards(title_clips),
         "overlap": lambda: twin_boards(overlap),
         "what_changed": lambda: twin_boards(what_changed),
         "results": lambda: twin_boards(results)}

FILES = [("comment_overlay_styles.json", COMMENTS), ("audio_player_styles.json", AUDIO),
         ("ticker_styles.json", TICKERS), ("twin_layouts.json", TWINS)]


def make(existing, made):
    out = {k: v for k, v in existing.items() if k not in made}
    for key, build in made.items():
        out[key] = build()
    return json.dumps(dict(sorted(out.items())), ensure_ascii=False, sort_keys=True,
                      separators=(",", ":")) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    folder = pathlib.Path(args[0])
    for name, made in FILES:
        target = folder / name
        existing = json.loads(target.read_text())
        text_ = make(existing, made)
        if check:
            if target.read_text() != text_:
                sys.exit(f"{target} is not what make_widgets.py makes: run it again")
        else:
            target.write_text(text_)
        print(f"{name}: {len(json.loads(text_))} designs" + (", as made" if check else ""))


if __name__ == "__main__":
    main(sys.argv)
