#!/usr/bin/env python3
"""Writes the emoji aliases: for every id of an earlier catalogue that the catalogue no longer
has, the id of the nearest emoji it has, so that projects that stored the old id still show an
emoji. The nearest is the emoji with the same characters (with or without the emoji-style
selector), else the emoji of the same kind named in KINDS.

  make_emoji_aliases.py OLD_CATALOGUE CATALOGUE OUT

The earlier catalogue was the one made from Unicode's emoji test data alone:
  git show dc15e87a:libs/qm-core/catalog/data/emoji/emoji.json
"""
import json
import sys

# A word of the old id, and the emoji that stands in for the kind it names.
KINDS = [
    ("holding-hands", "people-hugging"),
    ("couple", "people-hugging"),
    ("family", "busts-in-silhouette"),
    ("kiss", "kiss-mark"),
    ("flag", "triangular-flag"),
]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_emoji_aliases.py OLD_CATALOGUE CATALOGUE OUT")
    with open(sys.argv[1], encoding="utf-8") as f:
        old = json.load(f)["emoji"]
    with open(sys.argv[2], encoding="utf-8") as f:
        new = json.load(f)["emoji"]
    ids = {e["id"] for e in new}
    by_glyph = {}
    for e in new:
        by_glyph.setdefault(e["glyph"], e["id"])
        by_glyph.setdefault(e["glyph"].replace("\ufe0f", ""), e["id"])
    aliases = {}
    for e in old:
        if e["id"] in ids:
            continue
        found = by_glyph.get(e["glyph"]) or by_glyph.get(e["glyph"].replace("\ufe0f", ""))
        if not found:
            found = next((to for word, to in KINDS if word in e["id"]), None)
        if not found or found not in ids:
            sys.exit(f"make_emoji_aliases: nothing stands in for {e['id']}")
        aliases[e["id"]] = found
    with open(sys.argv[3], "w", encoding="utf-8") as f:
        f.write("{\n" + ",\n".join(f"  {json.dumps(k)}: {json.dumps(v)}"
                                   for k, v in sorted(aliases.items())) + "\n}\n")
    print(f"{len(aliases)} aliases")


if __name__ == "__main__":
    main()
