#!/usr/bin/env python3
"""Lists what the emoji picture pack holds: one line "<key>\t<glyph>" for every catalogue emoji
(the key is its id) and, for an emoji with skin tones, one for each tone ("<id>/<tone>", the
variant with that one tone throughout), all from Unicode's emoji test data.

  emoji_sequences.py CATALOGUE_JSON OUT [--emoji-test FILE]
"""
import argparse
import json

import make_emoji

TONE_KEYS = {"light": "light", "medium-light": "medium_light", "medium": "medium",
             "medium-dark": "medium_dark", "dark": "dark"}


def read_sources(catalogue_path, emoji_test):
    """The catalogue's emoji and the glyph of each (id, tone) variant with that one tone."""
    with open(catalogue_path, encoding="utf-8") as f:
        catalogue = json.load(f)["emoji"]
    _, rows = make_emoji.read_test(emoji_test)
    toned = {}
    for _, glyph, name in rows:
        base, tones = make_emoji.split_tones(name)
        if tones and len(set(tones)) == 1:
            toned.setdefault((make_emoji.kebab(base), tones[0]), glyph)
    return catalogue, toned


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("catalogue")
    ap.add_argument("out")
    ap.add_argument("--emoji-test", default="/usr/share/unicode/emoji/emoji-test.txt")
    args = ap.parse_args()
    catalogue, toned = read_sources(args.catalogue, args.emoji_test)
    lines = []
    for e in catalogue:
        lines.append(f"{e['id']}\t{e['glyph']}")
        if e["tones"]:
            for tone, key in TONE_KEYS.items():
                lines.append(f"{e['id']}/{key}\t{toned[(e['id'], tone)]}")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
