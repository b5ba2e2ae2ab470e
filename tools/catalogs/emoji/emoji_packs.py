#!/usr/bin/env python3
"""Lists what the emoji packs hold, from the catalogue and the pinned emoji set (package.json
beside this file), for qm_pack_emoji to pack. Each list has one line "<key>\t<what>" per entry:
the key is an emoji's id, or "<id>/<tone>" for each skin tone of one that has them.

  emoji_packs.py MODULES CATALOGUE OUT_DIR

writes, in OUT_DIR:
- color.tsv: the Color look, an SVG document drawn from the set's vectors;
- 3d.tsv: the 3D look, "file:<path>" of the set's 256 px WebP picture; for an emoji the 3D
  pictures lack, "mirror:<path>" (a "facing right" emoji is its left-facing picture turned
  round) or "draw:<svg>" (the Color look's drawing stands in);
- moving.tsv: for each `moving` emoji, the JSON text the emoji player page reads: the Color
  look's SVG document and the name of its motion (make_emoji.motion_of).
"""
import json
import os
import sys

import make_emoji

VECTORS = "@iconify-json/fluent-emoji/icons.json"
PICTURES = "@lobehub/fluent-emoji-3d/assets"
# Ids whose vectors the icon set names otherwise (it drops the letters it can't spell).
VECTOR_NAMES = {"pinata": "piata"}
# The side of a Color look document, in pixels (its vectors scale to any size).
COLOR_SIDE = 512
FACING_RIGHT = "-facing-right"
# The 3D pictures' files of the medium-light and the medium tone hold each other's picture (the
# medium-light one is the darker): each is taken from the other's file.
PICTURE_TONES = {"medium_light": "medium", "medium": "medium_light"}


def codepoints(glyph):
    return "-".join(f"{ord(c):x}" for c in glyph)


class Vectors:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.icons = data["icons"]
        self.aliases = data.get("aliases", {})
        self.side = (data.get("width", 16), data.get("height", 16))

    def document(self, name):
        """The SVG document of an icon of the set, its aliases' turns applied."""
        turns = []
        while name in self.aliases:
            alias = self.aliases[name]
            turns.append(alias)
            name = alias["parent"]
        icon = self.icons.get(name)
        if icon is None:
            return None
        w, h = icon.get("width", self.side[0]), icon.get("height", self.side[1])
        body = icon["body"]
        for turn in turns:
            if turn.get("hFlip"):
                body = f'<g transform="matrix(-1 0 0 1 {w} 0)">{body}</g>'
            if turn.get("vFlip"):
                body = f'<g transform="matrix(1 0 0 -1 0 {h})">{body}</g>'
            if turn.get("rotate"):
                sys.exit(f"emoji_packs: {name} is turned, which no emoji should be")
        if "\t" in body or "\n" in body:
            sys.exit(f"emoji_packs: {name}'s drawing has a tab or a line break")
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{COLOR_SIDE}" '
                f'height="{COLOR_SIDE}" viewBox="0 0 {w} {h}">{body}</svg>')


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: emoji_packs.py MODULES CATALOGUE OUT_DIR")
    modules, catalogue_path, out = sys.argv[1:]
    with open(catalogue_path, encoding="utf-8") as f:
        catalogue = json.load(f)["emoji"]
    emoji_set, _ = make_emoji.read_set(modules)
    glyphs = {}
    for name, glyph, tones in emoji_set:
        glyphs[make_emoji.kebab(name)] = {None: glyph, **tones}
    vectors = Vectors(f"{modules}/{VECTORS}")
    pictures = f"{modules}/{PICTURES}"
    have = {f[:-5] for f in os.listdir(pictures) if f.endswith(".webp")}

    def picture(id_, tone):
        glyph = glyphs[id_][PICTURE_TONES.get(tone, tone)]
        for cps in (codepoints(glyph), codepoints(glyph.replace("\ufe0f", ""))):
            if cps in have:
                return f"{pictures}/{cps}.webp"
        return None

    color, three_d, moving = [], [], []
    for e in catalogue:
        id_ = e["id"]
        if id_ not in glyphs:
            sys.exit(f"emoji_packs: the set has no {id_}")
        motion = make_emoji.motion_of(e["group"], id_)
        if e["moving"] and motion is None:
            sys.exit(f"emoji_packs: {id_} is marked moving but has no motion")
        for tone in [None] + (list(make_emoji.TONES.values()) if e["tones"] else []):
            key = id_ if tone is None else f"{id_}/{tone}"
            vector = VECTOR_NAMES.get(id_, id_)
            if tone is not None:
                vector += "-" + tone.replace("_", "-")
            svg = vectors.document(vector)
            if svg is None:
                sys.exit(f"emoji_packs: the vectors have no {vector}")
            color.append(f"{key}\t{svg}")
            if e["moving"]:
                text = json.dumps({"svg": svg, "motion": motion}, ensure_ascii=False,
                                  separators=(",", ":"))
                moving.append(f"{key}\t{text}")
            found = picture(id_, tone)
            if found:
                three_d.append(f"{key}\tfile:{found}")
            elif id_.endswith(FACING_RIGHT) and picture(id_[: -len(FACING_RIGHT)], tone):
                three_d.append(f"{key}\tmirror:{picture(id_[: -len(FACING_RIGHT)], tone)}")
            else:
                three_d.append(f"{key}\tdraw:{svg}")
    os.makedirs(out, exist_ok=True)
    for name, lines in (("color", color), ("3d", three_d), ("moving", moving)):
        with open(f"{out}/{name}.tsv", "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
