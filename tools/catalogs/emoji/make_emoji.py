#!/usr/bin/env python3
"""Writes the built-in emoji catalogue from Unicode's emoji test data and CLDR's English
annotations (Debian's unicode-data and unicode-cldr-core).

  make_emoji.py [--emoji-test FILE] [--cldr DIR] [--out FILE | --check FILE] [--count]

Every fully-qualified emoji outside the "Component" group becomes one entry, in the test data's
order; its skin-tone variants are folded into the `tones` flag of the plain emoji. The ids are the
names in kebab case (letters without their accents, "#" and "*" spelled out). An emoji is `moving`
when one of the motions of `motion_of` suits it (moving_emoji.py writes those motions). `--check` compares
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


def _has(id_, words):
    parts = id_.split("-")
    return any(w in parts for w in words)


HANDS = ("hand", "hands", "fist", "thumbs", "fingers", "finger", "salute", "gesture", "horns",
         "index", "handshake", "biceps", "palms")
FLYERS = ("bird", "bat", "butterfly", "honeybee", "fly", "mosquito", "eagle", "dove", "owl",
          "wing", "feather", "duck", "swan", "parrot", "flamingo", "peacock", "goose", "dodo",
          "beetle", "cricket", "cockroach")
SWIMMERS = ("fish", "whale", "dolphin", "seal", "shark", "octopus", "jellyfish", "blowfish",
            "coral", "shell", "crab", "lobster", "shrimp", "squid", "oyster")
PLANTS = ("bouquet", "blossom", "flower", "lotus", "rosette", "rose", "hibiscus", "sunflower",
          "tulip", "hyacinth", "seedling", "plant", "tree", "cactus", "rice", "herb",
          "shamrock", "clover", "leaf", "nest", "mushroom")
VEHICLES = ("locomotive", "car", "train", "metro", "rail", "tram", "monorail", "bus", "minibus",
            "ambulance", "engine", "taxi", "automobile", "vehicle", "truck", "lorry", "tractor",
            "motorcycle", "scooter", "wheelchair", "rickshaw", "bicycle", "skateboard",
            "sailboat", "canoe", "speedboat", "ship", "ferry", "boat", "airplane", "helicopter",
            "saucer", "rocket", "parachute", "satellite")
SKY = ("sun", "moon", "star", "stars", "cloud", "rain", "snowflake", "snowman", "lightning",
       "tornado", "fog", "rainbow", "umbrella", "fire", "droplet", "comet", "sparkles", "zap",
       "high-voltage", "glowing", "dizzy", "sparkle")
SPINNERS = ("globe", "ball", "football", "baseball", "softball", "basketball", "volleyball",
            "tennis", "disc", "coin", "yo", "cyclone", "wheel")
POPPERS = ("fireworks", "sparkler", "firecracker", "balloon", "popper", "confetti", "gift",
           "trophy", "medal", "collision", "hundred", "kiss", "speech", "thought", "zzz",
           "anger", "bubble", "droplets", "dashing", "exclamation", "question", "bullseye")
TICKERS = ("hourglass", "watch", "clock", "stopwatch", "timer", "bell", "megaphone",
           "loudspeaker", "alarm")
GLOWERS = ("light-bulb", "candle", "flashlight", "lantern", "lamp", "gem", "crystal", "magic",
           "money", "battery", "crown")
NOTES = ("note", "notes", "guitar", "saxophone", "trumpet", "violin", "drum", "maracas",
         "microphone", "headphone", "radio", "accordion", "banjo", "flute")


def motion_of(group, id_):
    """How an emoji moves by itself, or None for one that stays still: a face bobs and blinks, a
    heart beats, a hand waves, a person sways, an animal hops, flies or swims, a plant sways in
    the wind, food wobbles, a vehicle drives, the sky glows, a ball spins, a party thing pops, a
    clock or bell ticks, a lamp or gem glows, music bobs and a flag flutters."""
    if "heart" in id_.split("-") or id_.endswith("hearts"):
        return "beat"
    if group == "smileys":
        return "pop" if _has(id_, POPPERS) or id_ == "hole" else "face"
    if group == "people":
        if _has(id_, HANDS) or id_ in ("selfie", "writing-hand", "nail-polish"):
            return "wave"
        if _has(id_, ("leg", "foot", "ear", "nose", "brain", "lungs", "tooth", "bone", "eyes",
                      "eye", "tongue", "mouth", "lip", "footprints")):
            return "pop"
        return "sway"
    if group == "animals":
        if _has(id_, PLANTS) or "leaf" in id_:
            return "sway"
        if _has(id_, SWIMMERS):
            return "swim"
        if _has(id_, FLYERS):
            return "flap"
        return "hop"
    if group == "food":
        return "wobble"
    if group == "travel":
        if _has(id_, VEHICLES):
            return "drive"
        if _has(id_, ("globe",)) or id_ == "cyclone":
            return "spin"
        if _has(id_, SKY) or any(w in id_ for w in ("high-voltage", "water-wave")):
            return "glow"
        if _has(id_, TICKERS):
            return "tick"
        return None
    if group == "activities":
        if _has(id_, POPPERS) or id_ in ("sparkles", "party-popper"):
            return "pop"
        if _has(id_, SPINNERS):
            return "spin"
        if _has(id_, ("kite", "lantern", "jack", "tree", "streamer", "chime")):
            return "sway"
        return None
    if group == "objects":
        if _has(id_, TICKERS):
            return "tick"
        if _has(id_, NOTES):
            return "bob"
        if _has(id_, GLOWERS) or id_.startswith("light-bulb"):
            return "glow"
        if _has(id_, ("coin",)):
            return "spin"
        return None
    if group == "symbols":
        if _has(id_, ("star", "sparkle", "radioactive", "biohazard", "warning")):
            return "glow"
        if _has(id_, ("exclamation", "question", "check", "cross")):
            return "pop"
        return None
    if group == "flags":
        return None if id_.startswith("flag-") else "flutter"
    return None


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
            "moving": motion_of(GROUPS[group], kebab(name)) is not None,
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
