#!/usr/bin/env python3
"""Writes the built-in emoji catalogue from Unicode's emoji test data and CLDR's English
annotations (Debian's unicode-data and unicode-cldr-core).

  make_emoji.py [--emoji-test FILE] [--cldr DIR] [--out FILE | --check FILE] [--count]

Every fully-qualified emoji outside the "Component" group becomes one entry, in the test data's
order; its skin-tone variants are folded into the `tones` flag of the plain emoji. The ids are the
names in kebab case (letters without their accents, "#" and "*" spelled out). `--check` compares
with a written catalogue and fails when they differ; `--count` prints the number of entries.
"""

import argparse
import json
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

EMOJI_VERSION = "15.0"
CLDR_VERSION = "41"

GROUPS = {
    "Smileys & Emotion": "smileys",
    "People & Body": "people",
    "Animals & Nature": "animals",
    "Food & Drink": "food",
    "Travel & Places": "travel",
    "Activities": "activities",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}

TONES = ["light", "medium-light", "medium", "medium-dark", "dark"]
TONE_ITEMS = {t + " skin tone": t for t in TONES}

LINE = re.compile(r"^([0-9A-F ]+?)\s*;\s*([a-z-]+)\s*#\s*(\S+)\s+E\d+\.\d+\s+(.+)$")


def kebab(name):
    text = name.replace("#", " number sign ").replace("*", " asterisk ")
    text = text.replace("\u2019", "").replace("'", "")
    text = unicodedata.normalize("NFKD", text)
    text = "".join(c for c in text if not unicodedata.combining(c)).lower()
    text = re.sub(r"[^a-z0-9]+", "-", text).strip("-")
    return text


def split_tones(name):
    """The name without its skin-tone items, and the tones named (empty for a plain emoji)."""
    if ": " not in name:
        return name, []
    head, tail = name.split(": ", 1)
    items = tail.split(", ")
    tones = [TONE_ITEMS[i] for i in items if i in TONE_ITEMS]
    rest = [i for i in items if i not in TONE_ITEMS]
    return (head + ": " + ", ".join(rest)) if rest else head, tones


def read_test(path):
    version = None
    group = None
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# Version:"):
                version = line.split(":", 1)[1].strip()
            elif line.startswith("# group:"):
                group = line.split(":", 1)[1].strip()
            elif line and not line.startswith("#"):
                m = LINE.match(line)
                if not m:
                    sys.exit(f"make_emoji: unreadable line: {line}")
                if m.group(2) == "fully-qualified":
                    rows.append((group, m.group(3), m.group(4)))
    return version, rows


def read_annotations(path):
    words = {}
    for node in ET.parse(path).getroot().iter("annotation"):
        if node.get("type") == "tts" or not node.text:
            continue
        words[node.get("cp")] = [w.strip() for w in node.text.split("|") if w.strip()]
    return words


def cldr_version(cldr_dir):
    with open(f"{cldr_dir}/common/dtd/ldml.dtd", encoding="utf-8") as f:
        m = re.search(r'cldrVersion CDATA #FIXED "([^"]+)"', f.read())
    return m.group(1) if m else None


def keywords_of(glyph, name, annotations):
    found = list(annotations.get(glyph.replace("\ufe0f", ""), []))
    # Flags and keycaps carry one word ("flag"): the words of the name find them too.
    if len(found) < 2:
        found += [w for w in re.split(r"[^\w]+", name.lower()) if w]
    out = []
    for w in found:
        w = w.lower()
        if w not in out:
            out.append(w)
    return out


def build(test_path, cldr_dir):
    version, rows = read_test(test_path)
    if version != EMOJI_VERSION:
        sys.exit(f"make_emoji: {test_path} is emoji version {version}, not {EMOJI_VERSION}")
    cldr = cldr_version(cldr_dir)
    if cldr != CLDR_VERSION:
        sys.exit(f"make_emoji: {cldr_dir} is CLDR {cldr}, not {CLDR_VERSION}")
    annotations = read_annotations(f"{cldr_dir}/common/annotationsDerived/en.xml")
    annotations.update(read_annotations(f"{cldr_dir}/common/annotations/en.xml"))

    entries = []
    by_name = {}
    tones_seen = {}
    for group, glyph, name in rows:
        if group == "Component":
            continue
        if group not in GROUPS:
            sys.exit(f"make_emoji: unknown group {group}")
        base, tones = split_tones(name)
        if tones:
            # A variant with one tone throughout stands for that tone of the plain emoji.
            if len(set(tones)) == 1:
                tones_seen.setdefault(base, set()).add(tones[0])
            continue
        entry = {
            "id": kebab(name),
            "name": name[:1].upper() + name[1:],
            "group": GROUPS[group],
            "keywords": keywords_of(glyph, name, annotations),
            "glyph": glyph,
            "tones": False,
            "moving": False,
        }
        by_name[name] = entry
        entries.append(entry)
    for base, tones in tones_seen.items():
        if base in by_name and len(tones) == len(TONES):
            by_name[base]["tones"] = True

    ids = [e["id"] for e in entries]
    if len(set(ids)) != len(ids):
        twice = sorted({i for i in ids if ids.count(i) > 1})
        sys.exit(f"make_emoji: ids made twice: {twice}")
    return {
        "source": "Unicode emoji test data and CLDR English annotations",
        "revision": f"unicode-emoji {EMOJI_VERSION}; cldr {CLDR_VERSION}",
        "emoji": entries,
    }


def write(catalogue):
    # One entry a line: the file stays readable and its changes reviewable.
    head = {k: v for k, v in catalogue.items() if k != "emoji"}
    lines = ["{"]
    for key, value in head.items():
        lines.append(f"  {json.dumps(key)}: {json.dumps(value, ensure_ascii=False)},")
    lines.append('  "emoji": [')
    rows = [json.dumps(e, ensure_ascii=False, separators=(", ", ": ")) for e in catalogue["emoji"]]
    lines.append(",\n".join("    " + r for r in rows))
    lines.append("  ]")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--emoji-test", default="/usr/share/unicode/emoji/emoji-test.txt")
    p.add_argument("--cldr", default="/usr/share/unicode/cldr")
    p.add_argument("--out")
    p.add_argument("--check")
    p.add_argument("--count", action="store_true")
    a = p.parse_args()
    catalogue = build(a.emoji_test, a.cldr)
    text = write(catalogue)
    if a.count:
        print(len(catalogue["emoji"]))
    if a.out:
        with open(a.out, "w", encoding="utf-8") as f:
            f.write(text)
    if a.check:
        with open(a.check, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit(f"make_emoji: {a.check} differs from what the sources make; "
                         "re-run tools/catalogs/emoji/make_emoji.py --out it")
        print(f"{a.check} is what the sources make")


if __name__ == "__main__":
    main()
