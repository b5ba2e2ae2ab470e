#!/usr/bin/env python3
"""Writes the picture a colour emoji font itself stores for a character sequence: hb-shape
chooses the glyph, fontTools reads the glyph's PNG out of the font's colour bitmap table.

  font_picture.py FONT TEXT OUT_PNG
"""
import re
import subprocess
import sys

from fontTools.ttLib import TTFont


def main():
    font_path, text, out = sys.argv[1:4]
    shaped = subprocess.run(["hb-shape", "--no-positions", "--no-clusters", font_path, text],
                            capture_output=True, text=True, check=True).stdout.strip()
    glyphs = shaped.strip("[]").split("|")
    if len(glyphs) != 1:
        sys.exit(f"font_picture: {text!r} shapes to {len(glyphs)} glyphs")
    font = TTFont(font_path)
    m = re.fullmatch(r"gid(\d+)", glyphs[0])
    name = font.getGlyphName(int(m.group(1))) if m else glyphs[0]
    bitmap = font["CBDT"].strikeData[0][name]
    with open(out, "wb") as f:
        f.write(bitmap.imageData)


if __name__ == "__main__":
    main()
