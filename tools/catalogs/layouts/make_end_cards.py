"""The end cards of the board catalogue: the last shot of a video, each the brand's name, one
line, a button or an address and a reason to stay, in twelve looks (a product window, a poster,
a watch-next card, a wordmark, a split screen, a glass card; each in two variants), once for
landscape canvases (592 x 333) and once for portrait ones (360 x 640). make_board_elements.py
writes them into the catalogue as the designs "end_card_<look>"; make_presets.py makes their
catalogue items from END_CARDS.
"""

from make_board_elements import INK, WHITE, centred, path
from make_board_scenes import (ACCENT, BG, DROP, GLOW, LINE, MUTED, PANEL, PANEL_2, TITLE_SIZE,
                               bar, box, button, col, dot, icon, layer, at, root, row, size, t,
                               window)

PAPER = "#F6F4EF"
LIGHT_PANEL = "#FFFFFF"
LIGHT_LINE = [1, "#14151A1F"]
GREY = "#5B6170"

BRAND = "Quillmont"
LINE_TEXT = "Make videos people finish."
URL = "quillmont.app"


def mark(s, f=ACCENT, colour=WHITE):
    """The brand's square mark: a rounded tile with a play sign."""
    return row(s, s, [path("M8 5v14l11-7z", round(s * 0.5), round(s * 0.5), [0, 0, 24, 24],
                           fill=colour)], f=f, r=round(s * 0.26), sh=GLOW if f == ACCENT else None)


def url_line(colour=MUTED, sz=14):
    return row(None, 20, [icon("link", 14, colour), t(URL, sz, colour, "url", 600)], gap=6)


def _fit(node):
    # A row sized by its kids (its width is the sum of theirs, estimated).
    if node.get("w") is None:
        node["w"] = round(sum(k.get("w", 0) for k in node["kids"]) + 6 * (len(node["kids"]) - 1)
                          + 4, 1)
    return node


def window_card(tall, light):
    w, h = size(tall, 430, 300), size(tall, 250, 360)
    ink, soft = (INK, GREY) if light else (WHITE, MUTED)
    body = [row(w - 30, 50, [mark(44), t(BRAND, 24, ink, "brand", 900)], gap=12,
                justify="flex-start"),
            t("Start making videos today", size(tall, 22, 21), ink, "heading", 800,
              w=w - 30, wrap=True),
            t(LINE_TEXT, 14, soft, "subheading", 500, w=w - 30, wrap=True),
            row(w - 30, 40, [button("Try it free", 130, 38), _fit(url_line(soft))], gap=14,
                justify="flex-start")]
    win = window(w, h, body, gap=size(tall, 10, 16))
    if light:
        win["f"] = LIGHT_PANEL
        win["line"] = LIGHT_LINE
        win["kids"][0]["f"] = "#ECEEF3"
    return root(tall, [win], bg=PAPER if light else BG)


def poster(tall, serif):
    font = "Playfair Display" if serif else "Anton"
    big = size(tall, 58, 64)
    words = centred(t("MAKE IT MOVE" if not serif else "Make it move", big, INK, "heading",
                      900 if serif else 400, font=font, w=size(tall, 520, 300), wrap=True))
    return root(tall, [
        row(110, 26, [t("NEW SEASON", 12, WHITE, "kicker", 800)], f=INK, r=13),
        words,
        bar(size(tall, 140, 120), 6, ACCENT),
        centred(t(LINE_TEXT, 16, INK, "subheading", 600 if serif else 700,
                  font="Playfair Display" if serif else None, w=size(tall, 400, 300),
                  wrap=True)),
        button("Shop the look", 160, 42)], gap=size(tall, 10, 18), bg=ACCENT if not serif else PAPER)


def thumbnail(w, h, tint, title, field, ink, soft):
    shot = box(w, round(h * 0.62), [row(34, 34, [path("M8 5v14l11-7z", 16, 16, [0, 0, 24, 24],
                                                      fill=WHITE)], f="#00000088", r=17)],
               f=tint, r=10)
    return col(w, h, [shot, t(title, 13, ink, field, 700, w=w, wrap=True),
                      t("4:12 · 12K views", 11, soft, None, 500)], gap=5, align="flex-start",
               justify="flex-start")


def watch_next(tall, dark):
    bg, card, ink, soft = (("#050506", PANEL, WHITE, MUTED) if dark else
                           ("#0F1115", PANEL_2, WHITE, MUTED))
    tw, th = size(tall, 190, 280), size(tall, 160, 190)
    thumbs = box(size(tall, 400, 300), size(tall, 170, 400), [
        thumbnail(tw, th, ACCENT + "AA", "Ten edits in ten minutes", "video_1", ink, soft),
        thumbnail(tw, th, "#A855F7AA", "Colour like a pro", "video_2", ink, soft)],
        row=not tall, gap=16, f=card if dark else None, r=16 if dark else None,
        pad=(12, 12, 12, 12) if dark else (0, 0, 0, 0), line=LINE if dark else None)
    subscribe = row(150, 38, [icon("bell", 16, WHITE), t("Subscribe", 15, WHITE, "button", 800)],
                    gap=8, f="#EF4444", r=19)
    return root(tall, [t("WATCH NEXT", 14, ACCENT, "heading", 900), thumbs, subscribe],
                gap=size(tall, 12, 22), bg=bg)


def wordmark(tall, with_mark):
    s = size(tall, 60, 72)
    name = t(BRAND.lower(), size(tall, 64, 52), WHITE, "brand", 900)
    top = row(None, s, [mark(s), name], gap=14) if with_mark else centred(name)
    if with_mark:
        _fit(top)
    return root(tall, [top, bar(size(tall, 120, 100), 6, ACCENT),
                       centred(t(LINE_TEXT, 17, MUTED, "subheading", 500,
                                 w=size(tall, 420, 300), wrap=True)),
                       _fit(url_line(WHITE, 15))],
                gap=size(tall, 14, 20),
                grad=["radial", 0, "#1E2A55", BG] if with_mark else None)


def split(tall, right):
    w, h = (360, 640) if tall else (592, 333)
    half_w, half_h = (w, h // 2) if tall else (w // 2, h)
    words = col(half_w, half_h, [
        t(BRAND.upper(), 13, WHITE, "brand", 800),
        t("Your next video starts here", size(tall, 26, 28), WHITE, "heading", 900,
          w=half_w - 48, wrap=True),
        t(LINE_TEXT, 14, "#FFFFFFCC", "subheading", 500, w=half_w - 48, wrap=True),
        button("Get started", 140, 40, f=WHITE, colour=INK)],
        gap=10, align="flex-start", pad=(24, 24, 24, 24), f=ACCENT)
    frame = box(round(half_w * 0.62), round(half_h * 0.62), [
        row(48, 48, [path("M8 5v14l11-7z", 24, 24, [0, 0, 24, 24], fill=WHITE)],
            f=ACCENT, r=24, sh=GLOW)], f=PANEL_2, r=14, line=LINE, sh=DROP)
    picture = col(half_w, half_h, [frame, _fit(url_line(MUTED, 13))], gap=12, f=BG)
    kids = [picture, words] if right else [words, picture]
    return box(w, h, kids, row=not tall, gap=0, f=BG)


def glass(tall, solid):
    w, h = size(tall, 400, 300), size(tall, 230, 330)
    card = col(w, h, [
        mark(52),
        t("Thanks for watching", size(tall, 26, 24), WHITE if not solid else INK, "heading", 800,
          w=w - 40, wrap=True),
        t(LINE_TEXT, 14, "#FFFFFFCC" if not solid else GREY, "subheading", 500, w=w - 40,
          wrap=True),
        row(w - 40, 40, [button("Follow", 110, 38),
                         row(110, 38, [t("Share", 15, WHITE if not solid else INK, "share", 700)],
                             r=10, line=[1.5, "#FFFFFF88" if not solid else "#14151A33"])],
            gap=12)],
        gap=12, f="#FFFFFF1F" if not solid else LIGHT_PANEL, r=22,
        line=[1, "#FFFFFF55"] if not solid else None, sh=DROP, pad=(20, 20, 20, 20))
    blobs_w, blobs_h = (360, 640) if tall else (592, 333)
    blobs = [at(dot(size(tall, 220, 240), ACCENT + "CC"), size(tall, 40, -40), size(tall, -60, 60)),
             at(dot(size(tall, 180, 220), "#A855F7BB"), size(tall, 380, 180), size(tall, 170, 420)),
             at(dot(size(tall, 120, 140), "#F43F5EAA"), size(tall, 250, 40), size(tall, -30, 300))]
    pad_x, pad_y = (blobs_w - w) / 2, (blobs_h - h) / 2
    return box(blobs_w, blobs_h, [layer(blobs_w, blobs_h, blobs + [at(card, pad_x, pad_y)])],
               f="#101225" if not solid else "#1B1D2A")


# (look, name, use_when, tags, build)
END_CARDS = [
    ("window", "Product window",
     "The brand, a line and a button in a product window: the last shot of a software video.",
     ["window", "product"], lambda tall: window_card(tall, False)),
    ("window_light", "Product window, light",
     "The product window on a light ground.", ["window", "light"],
     lambda tall: window_card(tall, True)),
    ("poster", "Poster", "A bold poster: big words in the accent, a line and a button.",
     ["poster", "bold"], lambda tall: poster(tall, False)),
    ("poster_serif", "Serif poster", "The poster in a serif face on paper.",
     ["poster", "serif", "elegant"], lambda tall: poster(tall, True)),
    ("watch_next", "Watch next", "Two videos to watch next and a subscribe button.",
     ["youtube", "next video", "subscribe"], lambda tall: watch_next(tall, False)),
    ("watch_next_dark", "Watch next, dark", "The two next videos on a dark panel.",
     ["youtube", "next video", "dark"], lambda tall: watch_next(tall, True)),
    ("wordmark", "Wordmark", "The brand's name, big, with its line and address.",
     ["logo", "brand", "minimal"], lambda tall: wordmark(tall, False)),
    ("wordmark_brand", "Wordmark and mark", "The brand's mark beside its name on a glow.",
     ["logo", "brand"], lambda tall: wordmark(tall, True)),
    ("split", "Split", "The words on the accent, the picture beside them.",
     ["split", "two halves"], lambda tall: split(tall, False)),
    ("split_right", "Split, words right", "The split with the words on the other side.",
     ["split", "two halves"], lambda tall: split(tall, True)),
    ("glass", "Glass card", "A frosted card over soft colours: thanks, follow and share.",
     ["glass", "thanks", "follow"], lambda tall: glass(tall, False)),
    ("glass_solid", "Solid card", "The glass card made solid white.",
     ["card", "thanks", "follow"], lambda tall: glass(tall, True)),
]


def designs():
    out = {}
    for look, _, _, _, build in END_CARDS:
        out["end_card_" + look] = {"accent": ACCENT, "kind": "scene", "tall": build(True),
                                   "title": WHITE, "title_size": TITLE_SIZE,
                                   "wide": build(False)}
    return out
