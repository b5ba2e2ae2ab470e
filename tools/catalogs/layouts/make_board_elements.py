#!/usr/bin/env python3
"""Makes the element designs of the board catalogue
(libs/qm-core/catalog/data/layouts/board_designs.json): small single graphics (badges, buttons,
tags, notes, marks, cards) laid out as design nodes, each from one of a few shapes with its own
words and colours. Designs drawn by hand in the file (the scenes and the hand-made elements)
are kept as they are; the made ones are replaced.

  make_board_elements.py FILE          rewrites the file
  make_board_elements.py --check FILE  fails when FILE differs from what it makes
"""

import json
import math
import pathlib
import sys

HAND_MADE = {"sale_seal", "selection_box", "typed_prompt"}  # the scenes: make_board_scenes.py

INK = "#14151A"
WHITE = "#FFFFFF"


def text(tx, sz, colour, field=None, wt=800, font=None, at=None, wrap=False, w=None):
    # A text that hugs its words; the width is the design tool's estimate (0.56 em a letter).
    width = w if w else round(len(tx) * sz * (0.62 if wt >= 700 else 0.55), 1)
    node = {"c": colour, "h": round(sz * 1.3, 1), "hm": "hug", "k": "text", "sz": sz, "tx": tx,
            "w": width, "wm": "fixed" if w else "hug", "wt": wt}
    if field:
        node["field"] = field
        node["nm"] = field
    if font:
        node["font"] = font
    if at is not None:
        node["abs"] = 1
        node["at"] = list(at)
    if wrap:
        node["wrap"] = 1
    return node


def centred(node):
    node["al"] = "center"
    return node


def path(d, w, h, vb=None, fill=None, stroke=None, sw=0, at=None):
    node = {"d": d, "fill": fill, "h": h, "k": "path", "stroke": stroke, "sw": sw,
            "vb": vb or [0, 0, w, h], "w": w}
    if stroke:
        node["cap"] = "round"
        node["join"] = "round"
    if at is not None:
        node["abs"] = 1
        node["at"] = list(at)
    return node


def box(w, h, kids=(), f=None, r=None, row=True, gap=8, pad=(0, 0, 0, 0), align="center",
        justify="center", line=None, sh=None, at=None, rot=None, grad=None):
    node = {"h": h, "k": "box", "kids": list(kids), "w": w}
    if f:
        node["f"] = f
    if r is not None:
        node["r"] = r if isinstance(r, list) else [r, r, r, r]
    if kids and not any(k.get("abs") for k in kids):
        node["flex"] = {"align": align, "gap": gap, "justify": justify, "pad": list(pad),
                        "row": row, "wrap": 0}
    if line:
        node["line"] = list(line)
    if sh:
        node["sh"] = list(sh)
    if at is not None:
        node["abs"] = 1
        node["at"] = list(at)
    if rot:
        node["rot"] = rot
    if grad:
        node["grad"] = grad
    return node


SHADOW = [0, 8, 24, "#00000055"]


def star_path(cx, cy, outer, inner, points):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / points - math.pi / 2
        pts.append(f"{cx + r * math.cos(a):.1f} {cy + r * math.sin(a):.1f}")
    return "M" + "L".join(pts) + "Z"


def circle_path(cx, cy, r):
    return f"M{cx - r} {cy}a{r} {r} 0 1 0 {2 * r} 0a{r} {r} 0 1 0 {-2 * r} 0Z"


# ---- the shapes ----


def seal(big, small, colour, points=0, size=180, big_size=34, text_colour=WHITE, rot=0):
    """A round seal or a starburst with two lines of words."""
    c = size / 2
    outline = (star_path(c, c, c - 2, c * 0.82, points) if points
               else circle_path(c, c, c - 3))
    kids = [path(outline, size, size, fill=colour, at=(0, 0)),
            path(circle_path(c, c, c * 0.72), size, size, stroke="#FFFFFF88", sw=2, at=(0, 0)),
            centred(text(big, big_size, text_colour, "headline", 900, "Anton",
                         at=(size * 0.08, c - big_size * 0.9), w=size * 0.84, wrap=True)),
            centred(text(small, 14, text_colour, "detail", 800,
                         at=(size * 0.08, c + big_size * 0.45), w=size * 0.84, wrap=True))]
    return box(size, size, kids, rot=rot, sh=SHADOW)


def pill(words, colour, icon=None, text_colour=WHITE, h=56, outline=None, field="label"):
    kids = []
    if icon:
        kids.append(path(icon, 22, 22, [0, 0, 24, 24], stroke=text_colour, sw=2.2))
    kids.append(text(words, 20, text_colour, field, 800))
    # Capitals and the bold face run wider than the estimate of a lower-case word.
    w = round(len(words) * 20 * (0.78 if words.isupper() else 0.66) + (34 if icon else 0) + 56)
    return box(w, h, kids, f=colour, r=h // 2, pad=(0, 24, 0, 24), line=outline, sh=SHADOW)


def card(title, detail, colour, avatar=True, button=None, w=320):
    column = box(w - (96 if avatar else 40) - (90 if button else 0), 52,
                 [text(title, 18, INK if avatar or button else colour, "title", 800),
                  text(detail, 13, "#5B6170", "detail", 500)],
                 row=False, gap=4, align="flex-start")
    kids = []
    if avatar:
        kids.append(box(48, 48, f=colour, r=24))
    elif not button:
        kids.append(box(6, 48, f=colour, r=3))
    kids.append(column)
    if button:
        kids.append(box(80, 34, [text(button, 13, WHITE, "button", 800)], f=colour, r=17))
    return box(w, 84, kids, f=WHITE, r=18, pad=(0, 18, 0, 18), gap=14, justify="flex-start",
               sh=SHADOW)


def note(words, colour="#FFE066", rot=-4, w=200, h=170):
    return box(w, h, [text(words, 22, INK, "note", 700, "Caveat", wrap=True, w=w - 36)],
               f=colour, r=4, rot=rot, pad=(18, 18, 18, 18), align="flex-start",
               justify="flex-start", sh=SHADOW)


def stamp(words, colour, rot=-8, w=240, h=90, size=None):
    size = size or min(30, round((w - 28) / (len(words) * 0.85)))
    return box(w, h, [centred(text(words, size, colour, "headline", 900, "Anton",
                                   at=(14, h / 2 - size * 0.65), w=w - 28, wrap=True))],
               r=10, line=[4, colour], rot=rot)


def mark(d, w, h, colour, sw=6, fill=None):
    return box(w, h, [path(d, w, h, stroke=None if fill else colour, sw=0 if fill else sw,
                           fill=fill, at=(0, 0))])


def tag(words, colour, w=220, h=90):
    d = (f"M{h / 2} 0H{w - 8}a8 8 0 0 1 8 8V{h - 8}a8 8 0 0 1-8 8H{h / 2}L0 {h / 2}Z")
    kids = [path(d, w, h, fill=colour, at=(0, 0)),
            path(circle_path(h / 2 + 6, h / 2, 7), w, h, fill=WHITE, at=(0, 0)),
            text(words, 30, WHITE, "price", 900, "Anton", at=(h / 2 + 26, h / 2 - 20))]
    return box(w, h, kids, sh=SHADOW)


def ribbon(words, colour, w=320, h=70):
    d = (f"M0 10L24 {h / 2}L0 {h - 10}H40V{h}H{w - 40}V{h}H{w}L{w - 24} {h / 2}L{w} 10H{w - 40}"
         f"V0H40V10Z")
    kids = [path(d, w, h, fill=colour, at=(0, 0)),
            text(words, 24, WHITE, "headline", 900, at=(w / 2 - len(words) * 24 * 0.31,
                                                          h / 2 - 16))]
    return box(w, h, kids, sh=SHADOW)


def tape(colour, w=220, h=56, stripes=False, words=None):
    kids = []
    if stripes:
        for i in range(0, w, 40):
            kids.append(path(f"M{i} {h}L{i + 20} 0H{i + 40}L{i + 20} {h}Z", w, h, fill=INK,
                             at=(0, 0)))
    if words:
        kids.append(box(w - 60, h - 20, [text(words, 18, INK, "label", 900)], f=colour,
                        at=(30, 10)))
    return box(w, h, kids, f=colour + ("" if stripes else "CC"), rot=-3, sh=SHADOW)


# Icons as 24-unit paths.
PLAY = "M8 5v14l11-7z"
BELL = "M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10 21a2 2 0 0 0 4 0"
HEART = "M12 21s-8-5.5-8-11a4.5 4.5 0 0 1 8-2.8A4.5 4.5 0 0 1 20 10c0 5.5-8 11-8 11z"
CART = "M3 4h2l2.5 11h11L21 7H6.2M9 20a1 1 0 1 0 0-2M18 20a1 1 0 1 0 0-2"
PHONE = "M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2"
CHAT = "M4 5h16v11H8l-4 4z"
CAL = "M4 6h16v14H4zM4 10h16M8 3v5M16 3v5"
SEND = "M3 11l18-8-8 18-2-8z"
SAVE = "M6 3h12v18l-6-5-6 5z"
PLUS = "M12 5v14M5 12h14"
CHECK = "M5 12l5 5 9-10"
TRUCK = "M2 6h12v10H2zM14 10h4l3 3v3h-7M6 19a2 2 0 1 0 0-4M17 19a2 2 0 1 0 0-4"
GIFT = "M4 10h16v10H4zM3 7h18v3H3zM12 7v13M12 7c-2-4-6-3-5 0M12 7c2-4 6-3 5 0"
PIN = "M12 21s-7-6-7-11a7 7 0 0 1 14 0c0 5-7 11-7 11zM12 7a3 3 0 1 0 0 6"
CURSOR = "M4 3l14 8-6 2-2 6z"
ARROW_R = "M4 12h14M13 6l6 6-6 6"


def cursor_on(base, at):
    kids = list(base.get("kids", []))
    base = dict(base)
    holder = box(base["w"] + 40, base["h"] + 40,
                 [dict(base, abs=1, at=[0, 0]),
                  path(CURSOR, 34, 34, [0, 0, 24, 24], fill=WHITE, stroke=INK, sw=1.5, at=at)])
    del kids
    return holder


ELEMENTS = {
    "50_off_burst": lambda: seal("50%", "OFF TODAY", "#FF3B30", points=14),
    "flash_sale": lambda: pill("FLASH SALE", "#FF2D55", "M13 2L4 14h7l-1 8 9-12h-7z"),
    "free_delivery_badge": lambda: pill("Free delivery", "#16A34A", TRUCK),
    "new_seal": lambda: seal("NEW", "JUST IN", "#7C3AED", points=16),
    "price_tag": lambda: tag("$49", "#FF6B00"),
    "buy_2_get_1": lambda: seal("2+1", "BUY 2 GET 1", "#F59E0B", points=12, text_colour=INK),
    "receipt_strip": lambda: box(220, 200, [
        text("RECEIPT", 16, INK, "title", 900), text("Plan ........ $12", 14, "#444444", "line_1",
                                                     500),
        text("Seats ........ $8", 14, "#444444", "line_2", 500),
        box(184, 2, f="#16A34A"),
        text("TOTAL  $20", 18, "#16A34A", "total", 900)], f="#FBFBF7", row=False, gap=10,
        pad=(18, 18, 18, 18), sh=SHADOW),
    "flip_countdown": lambda: box(260, 110, [
        box(70, 90, [text("0", 56, WHITE, "digit_1", 900, "Anton")], f="#1F2330", r=10),
        box(70, 90, [text("3", 56, WHITE, "digit_2", 900, "Anton")], f="#1F2330", r=10),
        text("DAYS", 18, INK, "unit", 800)], gap=10),
    "ribbon_banner": lambda: ribbon("LIMITED EDITION", "#E11D48"),
    "corner_ribbon": lambda: box(200, 200, [
        path("M0 0H70L200 130V200Z", 200, 200, fill="#E11D48", at=(0, 0)),
        text("NEW", 26, WHITE, "headline", 900, "Anton", at=(96, 70))]),
    "award_rosette": lambda: box(160, 220, [
        path("M50 120L30 215L70 190L80 215L90 120Z", 160, 220, fill="#B91C1C", at=(0, 0)),
        path("M110 120L130 215L90 190L80 215L70 120Z", 160, 220, fill="#DC2626", at=(0, 0)),
        dict(seal("1st", "PLACE", "#F5B301", points=20, size=160, big_size=40,
                  text_colour=INK), abs=1, at=[0, 0])]),
    "laurel_award": lambda: box(300, 140, [
        path("M60 130C20 100 20 40 60 10M70 130C34 100 34 50 66 20", 300, 140, stroke="#C9A227",
             sw=6, at=(0, 0)),
        path("M240 130C280 100 280 40 240 10M230 130C266 100 266 50 234 20", 300, 140,
             stroke="#C9A227", sw=6, at=(0, 0)),
        text("BEST APP", 28, INK, "headline", 900, "Anton", at=(96, 40)),
        text("of the year", 16, "#6B5A1E", "detail", 700, at=(112, 84))]),
    "caution_tape": lambda: tape("#FFD400", 320, 60, stripes=True, words="CAUTION"),
    "bookmark_flag": lambda: box(120, 180, [
        path("M0 0H120V180L60 140L0 180Z", 120, 180, fill="#2563EB", at=(0, 0)),
        text("SAVE", 24, WHITE, "label", 900, at=(28, 50))], sh=SHADOW),
    "link_below_badge": lambda: pill("Link below", "#111827", "M12 4v14M6 12l6 6 6-6"),
    "approved_stamp": lambda: stamp("APPROVED", "#16A34A"),
    "since_badge": lambda: seal("1998", "SINCE", "#0F172A", size=170, big_size=38),
    "postage_stamp": lambda: box(170, 210, [
        box(140, 180, [text("EST.", 16, "#7C2D12", "detail", 800),
                       text("2026", 40, "#7C2D12", "headline", 900, "Anton")],
            f="#FDE68A", row=False, gap=4)], f=WHITE, line=[3, "#E5E7EB"], rot=4, sh=SHADOW),
    "verified_seal": lambda: box(240, 70, [
        path(star_path(12, 12, 11, 9, 10), 34, 34, [0, 0, 24, 24], fill="#1D9BF0"),
        text("Verified", 26, INK, "label", 800)], f=WHITE, r=35, pad=(0, 22, 0, 16),
        sh=SHADOW),
    "curly_arrow": lambda: mark("M20 30C120 0 180 60 120 90C80 110 90 40 150 50C200 58 230 100 "
                                "250 130M250 130L225 122M250 130L246 104", 280, 150, WHITE),
    "look_here_note": lambda: note("Look here!"),
    "scribble_circle": lambda: mark("M40 80C40 30 250 20 270 70C290 120 60 150 30 100C10 60 120 "
                                    "25 220 40", 300, 150, "#FF3B30", 5),
    "scribble_underline": lambda: mark("M10 30C80 10 160 40 290 18M30 44C110 30 200 50 270 36",
                                       300, 60, "#FF3B30", 6),
    "marker_highlight": lambda: box(300, 70, [text("the part that matters", 24, INK, "label",
                                                   800)], f="#FDE04788", r=6),
    "emphasis_lines": lambda: mark("M20 60L60 20M90 50L100 8M150 60L150 4M210 50L200 8M280 60L240"
                                   " 20", 300, 70, "#FFD400", 7),
    "click_here_cursor": lambda: cursor_on(pill("Click here", "#2563EB"), (150, 34)),
    "visit_us_pin": lambda: box(240, 80, [
        path(PIN, 36, 36, [0, 0, 24, 24], fill="#EF4444"),
        box(160, 52, [text("Visit us", 20, INK, "title", 800),
                      text("12 Market St", 13, "#5B6170", "detail", 500)], row=False, gap=2,
            align="flex-start")], f=WHITE, r=16, pad=(0, 16, 0, 16), sh=SHADOW),
    "radar_pin": lambda: box(200, 200, [
        path(circle_path(100, 100, 90), 200, 200, stroke="#EF444455", sw=3, at=(0, 0)),
        path(circle_path(100, 100, 60), 200, 200, stroke="#EF444488", sw=3, at=(0, 0)),
        path(circle_path(100, 100, 30), 200, 200, fill="#EF4444", at=(0, 0)),
        path(PIN, 40, 40, [0, 0, 24, 24], fill=WHITE, at=(80, 78))]),
    "press_button_cursor": lambda: cursor_on(pill("Press", "#111827", PLAY), (100, 34)),
    "comic_speech_bubble": lambda: box(280, 170, [
        path("M20 10H260a10 10 0 0 1 10 10V110a10 10 0 0 1-10 10H110L60 165L74 120H20a10 10 0 0 "
             "1-10-10V20a10 10 0 0 1 10-10Z", 280, 170, fill=WHITE, stroke=INK, sw=4, at=(0, 0)),
        text("WOW!", 44, INK, "headline", 900, "Bangers", at=(86, 30))]),
    "pow_burst": lambda: seal("POW!", "", "#FFD400", points=12, size=200, big_size=48,
                              text_colour="#E11D48"),
    "likes_bubble": lambda: box(160, 70, [
        path(HEART, 28, 28, [0, 0, 24, 24], fill=WHITE),
        text("1.2K", 24, WHITE, "count", 900)], f="#FF3B5C", r=35, pad=(0, 20, 0, 20),
        sh=SHADOW),
    "star_rating_card": lambda: box(280, 110, [
        box(240, 30, [path(star_path(12, 12, 11, 5, 5), 26, 26, [0, 0, 24, 24], fill="#F5B301")
                      for _ in range(5)], gap=6),
        text("4.9 from 2,300 reviews", 15, "#5B6170", "detail", 600)], f=WHITE, r=18,
        row=False, gap=10, sh=SHADOW),
    "avatar_proof_stack": lambda: box(320, 70, [
        box(120, 48, [box(48, 48, f=c, r=24) for c in ("#F97316", "#22C55E", "#3B82F6")],
            gap=4),
        text("Loved by 10,000+", 18, INK, "label", 800)], f=WHITE, r=35, pad=(0, 16, 0, 16),
        sh=SHADOW),
    "washi_tape": lambda: tape("#F9A8D4", 240, 50),
    "polaroid_tape": lambda: box(220, 250, [
        box(190, 170, f="#CBD5E1", at=(15, 15)),
        text("summer '26", 20, INK, "caption", 600, "Caveat", at=(60, 200)),
        dict(tape("#FDE68A", 110, 34), abs=1, at=[55, -14])], f=WHITE, rot=-3, sh=SHADOW),
    "sparkle_cluster": lambda: box(200, 160, [
        path(star_path(60, 70, 50, 10, 4), 200, 160, fill="#FFE066", at=(0, 0)),
        path(star_path(140, 40, 28, 6, 4), 200, 160, fill="#FFFFFF", at=(0, 0)),
        path(star_path(150, 120, 20, 4, 4), 200, 160, fill="#FFE066", at=(0, 0))]),
    "confetti_burst": lambda: box(240, 200, [
        path(f"M{120 + 60 * math.cos(a):.0f} {100 + 60 * math.sin(a):.0f}l10 4-4 10z", 240, 200,
             fill=c, at=(0, 0))
        for a, c in zip([i * 0.7 for i in range(9)],
                        ["#F43F5E", "#F59E0B", "#10B981", "#3B82F6", "#A855F7"] * 2)]),
    "sticky_note": lambda: note("Don't forget: ship on Friday", "#FEF08A", 3),
    "neon_open_sign": lambda: box(260, 110, [text("OPEN", 56, "#FF4FD8", "headline", 900,
                                                  "Monoton")],
                                  f="#12061A", r=20, line=[4, "#FF4FD8"], sh=[0, 0, 30,
                                                                              "#FF4FD8AA"]),
    "subscribe_button": lambda: pill("SUBSCRIBE", "#FF0033", PLAY),
    "subscribed_state": lambda: pill("Subscribed", "#E5E7EB", CHECK, text_colour=INK),
    "channel_subscribe_card": lambda: card("Your Channel", "120K subscribers", "#FF0033",
                                           button="Subscribe", w=400),
    "hit_the_bell": lambda: pill("Hit the bell", "#F59E0B", BELL, text_colour=INK),
    "follow_avatar": lambda: box(120, 140, [
        box(100, 100, f="#6366F1", r=50, line=[4, WHITE], at=(10, 0)),
        box(36, 36, [path(PLUS, 20, 20, [0, 0, 24, 24], stroke=WHITE, sw=3)], f="#FF3B5C",
            r=18, at=(42, 84))]),
    "follow_handle": lambda: pill("@yourhandle", "#111827", PLUS, field="handle"),
    "send_to_a_friend": lambda: pill("Send to a friend", "#2563EB", SEND),
    "save_this": lambda: pill("Save this", "#111827", SAVE),
    "comment_keyword": lambda: card("Comment “GUIDE”", "and I'll send you the link", "#8B5CF6",
                                    avatar=False),
    "big_like": lambda: box(170, 170, [path("M7 10v11H3V10zM7 10l4-7a2 2 0 0 1 3 2l-1 5h6a2 2 0 0"
                                            " 1 2 2l-2 7a2 2 0 0 1-2 2H7", 110, 110,
                                            [0, 0, 24, 24], stroke=WHITE, sw=2)],
                            f="#2563EB", r=85, sh=SHADOW),
    "heart_burst": lambda: box(200, 180, [
        path(HEART, 120, 120, [0, 0, 24, 24], fill="#FF3B5C", at=(40, 30)),
        path(HEART, 40, 40, [0, 0, 24, 24], fill="#FF7A90", at=(10, 10)),
        path(HEART, 34, 34, [0, 0, 24, 24], fill="#FF7A90", at=(160, 20))]),
    "view_counter": lambda: pill("1,204,553 views", "#111827",
                                 "M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12zM12 9a3 3 0 1 0 0 6",
                                 field="count"),
    "follower_milestone": lambda: seal("100K", "FOLLOWERS", "#0EA5E9", size=190, big_size=44),
    "new_order_toast": lambda: card("New order!", "Sam bought 2 items · just now", "#22C55E"),
    "big_play_button": lambda: box(160, 160, [path(PLAY, 80, 80, [0, 0, 24, 24], fill=WHITE)],
                                   f="#FF0033", r=80, sh=SHADOW),
    "wait_for_it": lambda: pill("Wait for it…", "#111827"),
    "watch_till_the_end": lambda: pill("Watch till the end", "#7C3AED", PLAY),
    "part_2_sticker": lambda: stamp("PART 2", "#F97316", rot=-6, w=200),
    "step_number": lambda: box(220, 90, [
        box(70, 70, [text("1", 40, WHITE, "number", 900, "Anton")], f="#2563EB", r=35),
        text("STEP", 30, INK, "label", 900)], f=WHITE, r=45, pad=(0, 20, 0, 10),
        justify="flex-start", sh=SHADOW),
    "pause_here": lambda: pill("Pause here", "#111827", "M8 5v14M16 5v14"),
    "bold_arrow": lambda: mark("M10 60H200V20L290 80L200 140V100H10Z", 300, 160, "#FF3B30",
                               fill="#FF3B30"),
    "bold_scribble_circle": lambda: mark("M50 90C40 20 280 10 290 80C300 150 50 170 30 100C15 50 "
                                         "140 20 250 40", 320, 170, "#FF3B30", 10),
    "yes_no_marks": lambda: box(260, 110, [
        box(100, 100, [path(CHECK, 60, 60, [0, 0, 24, 24], stroke=WHITE, sw=3.5)], f="#22C55E",
            r=50),
        box(100, 100, [path("M6 6l12 12M18 6L6 18", 60, 60, [0, 0, 24, 24], stroke=WHITE,
                            sw=3.5)], f="#EF4444", r=50)], gap=30),
    "before_after_tags": lambda: box(340, 60, [
        box(140, 48, [text("BEFORE", 20, WHITE, "before", 900)], f="#475569", r=10),
        box(140, 48, [text("AFTER", 20, INK, "after", 900)], f="#FACC15", r=10)], gap=30),
    "spoiler_alert": lambda: stamp("SPOILER ALERT", "#E11D48", rot=-5, w=340, size=22),
    "hot_take": lambda: pill("HOT TAKE", "#F97316", "M12 2c1 4 6 6 6 12a6 6 0 0 1-12 0c0-3 2-5 3-6 0 2 1 3 2 3 0-3-1-6 1-9z"),
    "order_now_button": lambda: pill("Order now", "#16A34A", CART),
    "add_to_cart": lambda: pill("Add to cart", "#111827", CART),
    "only_3_left": lambda: pill("Only 3 left!", "#DC2626"),
    "free_gift": lambda: pill("Free gift", "#DB2777", GIFT),
    "sold_out_stamp": lambda: stamp("SOLD OUT", "#DC2626", rot=-12),
    "cash_on_delivery": lambda: pill("Cash on delivery", "#0F766E",
                                     "M3 7h18v10H3zM12 9a3 3 0 1 0 0 6"),
    "message_us": lambda: pill("Message us", "#22C55E", CHAT),
    "call_now": lambda: pill("Call now", "#2563EB", PHONE),
    "book_now": lambda: pill("Book now", "#7C3AED", CAL),
    "grand_opening": lambda: ribbon("GRAND OPENING", "#B91C1C"),
    "we_re_hiring": lambda: pill("We're hiring", "#111827", ARROW_R),
    "best_price": lambda: seal("BEST", "PRICE", "#16A34A", points=18, size=170),
}

ACCENTS = {"#FF3B30", "#FF2D55", "#16A34A", "#7C3AED", "#FF6B00", "#F59E0B", "#E11D48",
           "#2563EB", "#111827", "#0F172A", "#1D9BF0", "#FF0033", "#DC2626", "#22C55E",
           "#0EA5E9", "#F97316", "#DB2777", "#0F766E", "#B91C1C", "#8B5CF6", "#FF3B5C"}


# Colours that are the ground or the ink of an element, never its own colour.
NEUTRALS = {WHITE, INK, "#5B6170", "#444444", "#FBFBF7", "#CBD5E1", "#000000", "#E5E7EB"}

# Elements drawn in ink or white whose ink or white is their colour: the arrow's stroke, the
# bubble's outline, the grey of the subscribed state.
OWN_ACCENT = {"curly_arrow": WHITE, "comic_speech_bubble": INK, "subscribed_state": "#E5E7EB"}


def strong_colour(node):
    """The first strong fill or stroke below the node."""
    if isinstance(node, dict):
        for key in ("f", "fill", "stroke"):
            c = node.get(key)
            if isinstance(c, str) and c in ACCENTS:
                return c
        for kid in node.get("kids", []):
            found = strong_colour(kid)
            if found:
                return found
    return None


def own_colour(node):
    """The first colour below the node that isn't a ground or an ink: an outline's, a fill's or
    a text's, for elements whose colour is in their words or their outline (stamps, tapes, signs,
    pointers)."""
    if isinstance(node, dict):
        line = node.get("line")
        for c in ([line[1]] if isinstance(line, list) and len(line) == 2 else []) + [
                node.get(k) for k in ("stroke", "fill", "f", "c")]:
            if isinstance(c, str) and len(c) >= 7 and c[:7].upper() not in NEUTRALS:
                return c[:7]
        for kid in node.get("kids", []):
            found = own_colour(kid)
            if found:
                return found
    return None


def first_colour(node):
    """The design's main colour, as the accent (the colour an accent given by the person
    replaces): the first strong fill or stroke, else the element's own colour."""
    return strong_colour(node) or own_colour(node)


def make(existing):
    out = {k: v for k, v in existing.items() if k in HAND_MADE}
    for key, build in ELEMENTS.items():
        root = build()
        # A design with none of the accent colours has no accent to swap.
        design = {"kind": "element", "title": WHITE, "title_size": 20, "wide": root}
        accent = OWN_ACCENT.get(key) or first_colour(root)
        if accent:
            design["accent"] = accent
        out[key] = design
    import make_board_scenes  # noqa: E402  (it builds on the pieces here)
    out.update(make_board_scenes.designs())
    import make_end_cards  # noqa: E402
    out.update(make_end_cards.designs())
    return json.dumps(dict(sorted(out.items())), ensure_ascii=False, sort_keys=True,
                      separators=(",", ":")) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    target = pathlib.Path(args[0])
    existing = json.loads(target.read_text())
    text_ = make(existing)
    if check:
        if target.read_text() != text_:
            sys.exit(f"{target} is not what make_board_elements.py makes: run it again")
        print(f"{len(json.loads(text_))} designs, as made")
        return
    target.write_text(text_)
    print(f"{len(json.loads(text_))} designs")


if __name__ == "__main__":
    main(sys.argv)
