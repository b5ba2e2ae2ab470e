#!/usr/bin/env python3
"""Writes the built-in emoji catalogue from the pinned emoji set (package.json beside this file:
its names, characters and skin tones), Unicode's emoji test data (the groups and the order) and
CLDR's English annotations (the search words), the last two from Debian's unicode-data and
unicode-cldr-core.

  make_emoji.py MODULES [--emoji-test FILE] [--cldr DIR] [--out FILE | --check FILE] [--count]

MODULES is the node_modules folder the packages are installed in. Every emoji of the set is one
entry, in the test data's order (an emoji newer than the test data follows the one it is made
from); its id is its name in kebab case and `tones` says the set draws it in the five skin tones.
An emoji is `moving` when one of the motions of `motion_of` suits it (emoji_packs.py writes
those motions). The revision is the SHA-1 of the set's list. `--check` compares with a written
catalogue and fails when they differ; `--count` prints the number of entries.
"""

import argparse
import hashlib
import json
import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

EMOJI_VERSION = "15.0"
CLDR_VERSION = "41"
SET_LIST = "fluentui-emoji-js/emojiData.json"
SOURCE = "Fluent Emoji"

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

# The set's tone folders and the tone names the program uses.
TONES = {"Light": "light", "Medium-Light": "medium_light", "Medium": "medium",
         "Medium-Dark": "medium_dark", "Dark": "dark"}
MOST_KEYWORDS = 9

LINE = re.compile(r"^([0-9A-F ]+?)\s*;\s*([a-z-]+)\s*#\s*(\S+)\s+E\d+\.\d+\s+(.+)$")


def kebab(name):
    text = name.replace("#", " number sign ").replace("*", " asterisk ")
    text = text.replace("\u2019", "").replace("'", "")
    text = unicodedata.normalize("NFKD", text)
    text = "".join(c for c in text if not unicodedata.combining(c)).lower()
    text = re.sub(r"[^a-z0-9]+", "-", text).strip("-")
    return text


def read_set(modules):
    """The set's emoji in its own order: (name, plain glyph, {tone: glyph}) and the list's
    SHA-1."""
    with open(f"{modules}/{SET_LIST}", "rb") as f:
        raw = f.read()
    emoji = {}
    for e in json.loads(raw):
        parts = e["folder"].strip("/").split("/")
        name = parts[0]
        entry = emoji.setdefault(name, {"glyph": None, "tones": {}})
        if len(parts) == 1 or parts[1] == "Default":
            entry["glyph"] = e["glyph"]
        elif parts[1] in TONES:
            entry["tones"][TONES[parts[1]]] = e["glyph"]
        else:
            sys.exit(f"make_emoji: unknown variant {e['folder']}")
    out = []
    for name, entry in emoji.items():
        if entry["glyph"] is None:
            sys.exit(f"make_emoji: {name} has no plain glyph")
        if entry["tones"] and len(entry["tones"]) != len(TONES):
            sys.exit(f"make_emoji: {name} has only some skin tones")
        out.append((name, entry["glyph"], entry["tones"]))
    return out, hashlib.sha1(raw).hexdigest()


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
    heart beats, a hand waves, a person (the plain one, not its man or woman forms) sways, an animal hops, flies or swims, a plant sways in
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
        return "sway" if id_.startswith("person") else None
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


def known_part(glyph, known):
    """The glyph itself when the test data knows it, else the longest start of its joined parts
    that it knows (a newer emoji is a known one with more joined on); none when no part is."""
    parts = glyph.split("\u200d")
    while parts:
        head = "\u200d".join(parts)
        for g in (head, head + "\ufe0f", head.replace("\ufe0f", "")):
            if g in known:
                return g
        parts.pop()
    return None


def keywords_of(glyph, name, annotations):
    found = list(annotations.get(glyph.replace("\ufe0f", ""), []))
    # Flags, keycaps and emoji newer than the annotations carry one word or none: the words of
    # the name find them too.
    if len(found) < 2:
        found += [w for w in re.split(r"[^\w]+", name.lower()) if w]
    out = []
    for w in found:
        w = w.lower()
        if w not in out:
            out.append(w)
    return out[:MOST_KEYWORDS]


def build(modules, test_path, cldr_dir):
    version, rows = read_test(test_path)
    if version != EMOJI_VERSION:
        sys.exit(f"make_emoji: {test_path} is emoji version {version}, not {EMOJI_VERSION}")
    cldr = cldr_version(cldr_dir)
    if cldr != CLDR_VERSION:
        sys.exit(f"make_emoji: {cldr_dir} is CLDR {cldr}, not {CLDR_VERSION}")
    annotations = read_annotations(f"{cldr_dir}/common/annotationsDerived/en.xml")
    annotations.update(read_annotations(f"{cldr_dir}/common/annotations/en.xml"))
    place = {}
    for position, (group, glyph, _) in enumerate(rows):
        place.setdefault(glyph, (position, group))

    emoji, revision = read_set(modules)
    entries = []
    for order, (name, glyph, tones) in enumerate(emoji):
        known = known_part(glyph, place)
        if known is None:
            sys.exit(f"make_emoji: the test data knows no part of {name}")
        position, group = place[known]
        if group not in GROUPS:
            sys.exit(f"make_emoji: {name} is in the group {group}")
        id_ = kebab(name)
        entry = {
            "id": id_,
            "name": name,
            "group": GROUPS[group],
            "keywords": keywords_of(glyph, name, annotations),
            "glyph": glyph,
            "tones": bool(tones),
            "moving": motion_of(GROUPS[group], id_) is not None,
        }
        # A newer emoji follows the one it is made from; the set's order breaks ties.
        entries.append(((position, known != glyph, order), entry))
    entries = [e for _, e in sorted(entries, key=lambda p: p[0])]

    ids = [e["id"] for e in entries]
    if len(set(ids)) != len(ids):
        twice = sorted({i for i in ids if ids.count(i) > 1})
        sys.exit(f"make_emoji: ids made twice: {twice}")
    return {"source": SOURCE, "revision": revision, "emoji": entries}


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
    p.add_argument("modules")
    p.add_argument("--emoji-test", default="/usr/share/unicode/emoji/emoji-test.txt")
    p.add_argument("--cldr", default="/usr/share/unicode/cldr")
    p.add_argument("--out")
    p.add_argument("--check")
    p.add_argument("--count", action="store_true")
    a = p.parse_args()
    catalogue = build(a.modules, a.emoji_test, a.cldr)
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
                         "re-run tools/catalogs/emoji/make_emoji.py MODULES --out it")
        print(f"{a.check} is what the sources make")


if __name__ == "__main__":
    main()
