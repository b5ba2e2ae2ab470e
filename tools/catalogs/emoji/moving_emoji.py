#!/usr/bin/env python3
"""Lists the moving emoji's artwork texts: one line "<key>\t<text>" for every catalogue emoji
marked `moving` (the key is its id) and, for one with skin tones, one for each tone
("<id>/<tone>"). The text is the JSON object the emoji player page reads: the emoji's character
sequence (drawn from the colour emoji font, the one the colour look is drawn from) and the name
of its motion (make_emoji.motion_of). pack_moving_emoji packs the lines into the program's
moving-emoji container.

  moving_emoji.py CATALOGUE_JSON OUT [--emoji-test FILE]
"""
import argparse
import json

import make_emoji
from emoji_sequences import TONE_KEYS, read_sources


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("catalogue")
    ap.add_argument("out")
    ap.add_argument("--emoji-test", default="/usr/share/unicode/emoji/emoji-test.txt")
    args = ap.parse_args()
    catalogue, toned = read_sources(args.catalogue, args.emoji_test)

    def text(glyph, motion):
        return json.dumps({"glyph": glyph, "motion": motion}, ensure_ascii=False,
                          separators=(",", ":"))

    lines = []
    for e in catalogue:
        if not e["moving"]:
            continue
        motion = make_emoji.motion_of(e["group"], e["id"])
        if motion is None:
            raise SystemExit(f"moving_emoji: {e['id']} is marked moving but has no motion")
        lines.append(f"{e['id']}\t{text(e['glyph'], motion)}")
        if e["tones"]:
            for tone, key in TONE_KEYS.items():
                lines.append(f"{e['id']}/{key}\t{text(toned[(e['id'], tone)], motion)}")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
